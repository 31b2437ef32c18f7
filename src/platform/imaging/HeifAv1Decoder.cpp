/*
 * A libheif decoder plug-in over dav1d. libheif picks it for AV1 by its priority, makes a Decoder
 * through newDecoder, hands it the coded bytes with pushData, asks decodeImage for a heif_image
 * and frees the Decoder with freeDecoder. The Decoder carries the dav1d context and the coded data
 * not yet sent between these calls. decodeImage copies dav1d's planes into planes libheif
 * allocates, so dav1d's picture is released before it returns.
 */
#include "platform/imaging/HeifAv1Decoder.h"

#include <cstdint>
#include <cstring>
#include <dav1d/dav1d.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

namespace platform::imaging {

namespace {

// Above libheif's own AV1 decoders (dav1d's at 150, aom's at 100).
constexpr int kPriority = 200;
// Also the message of every failure, so libheif's errors name this decoder.
constexpr const char *kName = "twinsift dav1d, one thread";

struct Decoder {
    Dav1dContext *context = nullptr;
    // Holds the coded bytes not yet taken by dav1d; its sz falls to zero once dav1d has taken them
    // all.
    Dav1dData data = {};
};

heif_error failure(heif_error_code code = heif_error_Decoder_plugin_error)
{
    return {code, heif_suberror_Unspecified, kName};
}

heif_error success()
{
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

heif_error newDecoder(void **made)
{
    auto *decoder = new Decoder;
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    // One thread and a frame delay of one keep the decode on the calling thread and hand out each
    // picture as soon as it is decoded; only the top spatial layer is output.
    settings.n_threads = 1;
    settings.max_frame_delay = 1;
    settings.all_layers = 0;
    // libheif's own limit on a picture's pixels; our checks of the file's boxes come first.
    settings.frame_size_limit = 32768U * 32768U;
    // On failure the half-built Decoder is deleted here, because libheif never receives it to
    // free.
    if (dav1d_open(&decoder->context, &settings) != 0) {
        delete decoder;
        return failure();
    }
    *made = decoder;
    return success();
}

void freeDecoder(void *made)
{
    auto *decoder = static_cast<Decoder *>(made);
    if (!decoder)
        return;
    if (decoder->data.sz)
        dav1d_data_unref(&decoder->data);
    if (decoder->context)
        dav1d_close(&decoder->context);
    delete decoder;
}

// libheif hands the coded picture whole, in one piece.
heif_error pushData(void *made, const void *bytes, size_t size)
{
    auto *decoder = static_cast<Decoder *>(made);
    // A second push drops the first push's bytes rather than holding both.
    if (decoder->data.sz)
        dav1d_data_unref(&decoder->data);
    // dav1d owns the buffer it creates, so the bytes from libheif are copied and need not outlive
    // this call.
    uint8_t *into = dav1d_data_create(&decoder->data, size);
    if (!into)
        return failure(heif_error_Memory_allocation_error);
    std::memcpy(into, bytes, size);
    return success();
}

heif_error decodeImage(void *made, heif_image **out)
{
    auto *decoder = static_cast<Decoder *>(made);
    Dav1dPicture picture = {};
    // The data is sent until dav1d takes it all, and the picture asked for until it gives one or
    // has nothing left to give.
    for (bool drained = false;;) {
        const int sent = dav1d_send_data(decoder->context, &decoder->data);
        // EAGAIN from sending means dav1d wants a picture taken first; any other negative value
        // ends the decode.
        if (sent < 0 && sent != DAV1D_ERR(EAGAIN))
            return failure();
        const int got = dav1d_get_picture(decoder->context, &picture);
        if (got == 0)
            break;
        // EAGAIN while data remains loops back to send more. If the first pass sends every byte,
        // drained becomes true, and a second EAGAIN fails, so the loop cannot spin.
        if (got != DAV1D_ERR(EAGAIN) || drained)
            return failure();
        drained = decoder->data.sz == 0;
    }
    heif_chroma chroma = heif_chroma_420;
    heif_colorspace colorspace = heif_colorspace_YCbCr;
    // dav1d's layout picks libheif's chroma, monochrome also changes the colourspace, and any
    // other layout is refused after the picture is released.
    switch (picture.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I420:
        break;
    case DAV1D_PIXEL_LAYOUT_I422:
        chroma = heif_chroma_422;
        break;
    case DAV1D_PIXEL_LAYOUT_I444:
        chroma = heif_chroma_444;
        break;
    case DAV1D_PIXEL_LAYOUT_I400:
        chroma = heif_chroma_monochrome;
        colorspace = heif_colorspace_monochrome;
        break;
    default:
        dav1d_picture_unref(&picture);
        return failure();
    }
    heif_image *image = nullptr;
    if (heif_image_create(picture.p.w, picture.p.h, colorspace, chroma, &image).code != heif_error_Ok) {
        dav1d_picture_unref(&picture);
        return failure(heif_error_Memory_allocation_error);
    }
    // The colours as the coded stream states them (the file's own colour box, where it has one,
    // takes their place in libheif).
    heif_color_profile_nclx *nclx = heif_nclx_color_profile_alloc();
    if (nclx) {
        heif_nclx_color_profile_set_color_primaries(nclx, uint16_t(picture.seq_hdr->pri));
        heif_nclx_color_profile_set_transfer_characteristics(nclx, uint16_t(picture.seq_hdr->trc));
        heif_nclx_color_profile_set_matrix_coefficients(nclx, uint16_t(picture.seq_hdr->mtrx));
        nclx->full_range_flag = picture.seq_hdr->color_range != 0;
        heif_image_set_nclx_color_profile(image, nclx);
        heif_nclx_color_profile_free(nclx);
    }
    const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    // Monochrome has only Y; otherwise Y, Cb and Cr are copied in the same order as picture.data.
    const int planes = chroma == heif_chroma_monochrome ? 1 : 3;
    // A sample wider than 8 bits takes two bytes: bpc 8 gives 1, while bpc 10 or 12 gives 2.
    const int bytesPerSample = (picture.p.bpc + 7) / 8;
    bool copied = true;
    for (int plane = 0; plane < planes && copied; ++plane) {
        int width = picture.p.w;
        int height = picture.p.h;
        // Chroma planes halve with rounding up, so a 1001×667 picture in 4:2:0 has 501×334 chroma
        // planes, and 4:2:2 halves only the width.
        if (plane > 0 && chroma != heif_chroma_444) {
            width = (width + 1) / 2;
            if (chroma == heif_chroma_420)
                height = (height + 1) / 2;
        }
        copied = heif_image_add_plane(image, channels[plane], width, height, picture.p.bpc).code == heif_error_Ok;
        int stride = 0;
        uint8_t *into = copied ? heif_image_get_plane(image, channels[plane], &stride) : nullptr;
        copied = into != nullptr;
        const auto *from = static_cast<const uint8_t *>(picture.data[plane]);
        // dav1d gives one stride for luma and a single stride shared by both chroma planes.
        const ptrdiff_t fromStride = picture.stride[plane > 0 ? 1 : 0];
        // Only width × bytes per sample is copied per row, so stride padding is left behind, and a
        // failed plane skips all later planes.
        for (int row = 0; copied && row < height; ++row)
            std::memcpy(into + ptrdiff_t(row) * stride, from + row * fromStride, size_t(width * bytesPerSample));
    }
    dav1d_picture_unref(&picture);
    if (!copied) {
        heif_image_release(image);
        return failure(heif_error_Memory_allocation_error);
    }
    *out = image;
    return success();
}

// Answers kPriority for AV1 and 0, which libheif treats as unsupported, for every other format;
// the init and deinit hooks do nothing.
const heif_decoder_plugin kDecoder = {
    1,
    [] { return kName; },
    [] {},
    [] {},
    [](heif_compression_format format) { return format == heif_compression_AV1 ? kPriority : 0; },
    newDecoder,
    freeDecoder,
    pushData,
    decodeImage,
    nullptr,
    nullptr,
};

} // namespace

void registerHeifAv1Decoder()
{
    // The table is static, so it outlives every use libheif makes of it.
    heif_register_decoder_plugin(&kDecoder);
}

} // namespace platform::imaging
