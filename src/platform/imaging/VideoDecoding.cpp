#include "platform/imaging/VideoDecoding.h"

#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/PathSafety.h"
#include "platform/RegularFile.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/FFmpeg.h"
#include "platform/imaging/ImageThumbnails.h"

#include <QTransform>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string_view>
#include <vector>

namespace platform::imaging {

namespace {

// FFmpeg's functions: asked only of a file VideoDemuxer opened, which it does only once they are
// loaded.
const FFmpeg &av()
{
    return *ffmpeg();
}

// How much of a file is read, and how much of its time looked at, to learn its streams.
constexpr const char *kProbeBytes = "5000000";
constexpr const char *kAnalyzeMicroseconds = "5000000";
constexpr int kReadBufferBytes = 64 * 1024;

// The containers camera, phone and web video comes in, as FFmpeg names their demuxers: QuickTime
// and MP4 (3GP, M4V), AVI (DivX, Xvid), MPEG program and transport streams and raw MPEG, H.264
// and HEVC streams, Matroska and WebM, DV, Flash video, Windows Media (ASF) and Ogg. Picture
// demuxers (image2, *_pipe), playlists (hls), concatenation scripts (concat) and every other
// demuxer are not among them.
constexpr const char *kContainerNames = "mov,mp4,avi,mpeg,mpegts,mpegvideo,matroska,webm,dv,flv,asf,ogg,h264,hevc,m4v";

// The codecs of camera, phone and web video. Still-picture codecs (PNG, BMP, TIFF, GIF, WebP and
// the like) are not among them: a picture is read through the picture decoders, whose cost is
// bounded, never by FFmpeg as a frame.
bool isVideoCodec(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_AV1:
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_MSMPEG4V1:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_WMV3:
    case AV_CODEC_ID_VC1:
    case AV_CODEC_ID_THEORA:
    case AV_CODEC_ID_DVVIDEO:
    case AV_CODEC_ID_PRORES:
    case AV_CODEC_ID_DNXHD:
    case AV_CODEC_ID_FLV1:
    case AV_CODEC_ID_SVQ1:
    case AV_CODEC_ID_SVQ3:
    case AV_CODEC_ID_CINEPAK:
    case AV_CODEC_ID_MJPEG: // motion JPEG of older cameras; a JPEG file is refused by its demuxer
        return true;
    default:
        return false;
    }
}

// The names of the decoders of those codecs, comma-separated.
const QByteArray &videoDecoderNames()
{
    static const QByteArray names = [] {
        QByteArray list;
        void *state = nullptr;
        while (const AVCodec *codec = av().av_codec_iterate(&state)) {
            if (av().av_codec_is_decoder(codec) && isVideoCodec(codec->id))
                list += (list.isEmpty() ? "" : ",") + QByteArray(codec->name);
        }
        return list;
    }();
    return names;
}

// A stream worth a frame: video of a video codec, not a cover picture attached to the file.
bool isVideoStream(const AVStream *stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
        && isVideoCodec(stream->codecpar->codec_id);
}

// True when one of the demuxer's names (a demuxer may have several, comma-separated) is a real
// video container's.
bool isContainerName(const char *names)
{
    return names && av().av_match_list(names, kContainerNames, ',') > 0;
}

int readFile(void *opaque, uint8_t *buffer, int size)
{
    const int fd = static_cast<const RegularFile *>(opaque)->descriptor();
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size_t(size));
        if (got > 0)
            return int(got);
        if (got == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int64_t seekFile(void *opaque, int64_t offset, int whence)
{
    const int fd = static_cast<const RegularFile *>(opaque)->descriptor();
    if (whence & AVSEEK_SIZE) {
        struct stat st = {};
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// The demuxer never opens a second file: not a playlist's segments, a reference of a QuickTime
// movie, nor anything a crafted file names.
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}

// Frees its entries when it goes, so it is never copied.
struct Dictionary {
    AVDictionary *dict = nullptr;
    Dictionary() = default;
    Dictionary(const Dictionary &) = delete;
    Dictionary &operator=(const Dictionary &) = delete;
    ~Dictionary() { av().av_dict_free(&dict); }
};

// The FFmpeg holders free what they hold when they go, so none is ever copied.
struct CodecContext {
    AVCodecContext *ctx = nullptr;
    CodecContext() = default;
    CodecContext(const CodecContext &) = delete;
    CodecContext &operator=(const CodecContext &) = delete;
    ~CodecContext()
    {
        if (ctx)
            av().avcodec_free_context(&ctx);
    }
};

struct Frame {
    AVFrame *frame = av().av_frame_alloc();
    Frame() = default;
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;
    ~Frame() { av().av_frame_free(&frame); }
};

struct Packet {
    AVPacket *packet = av().av_packet_alloc();
    Packet() = default;
    Packet(const Packet &) = delete;
    Packet &operator=(const Packet &) = delete;
    ~Packet() { av().av_packet_free(&packet); }
};

// A picture held in a file with a video's name is decoded at most this large (longer side). The
// fuzz build, whose reductions run under the sanitizers, takes the grid's size instead: the same
// roads, at a cost an input's time allows.
#ifdef TWINSIFT_FUZZ
constexpr int kMaxStillPixel = 512;
#else
constexpr int kMaxStillPixel = 4096;
#endif
// Decoder memory for one frame, per pixel: the decoded picture and the frames it refers to, and the
// RGB copy.
constexpr qint64 kDecodeBytesPerPixel = 12;

// The log's reason for a container the video reader refused.
SkipReason skipReasonOf(const char *refusal)
{
    const std::string_view text(refusal);
    if (text == "not a regular file")
        return SkipReason::NotRegularFile;
    if (text == "the frame is too large")
        return SkipReason::TooLarge;
    if (text == "no usable path" || text == "not a known format")
        return SkipReason::RefusedFormat;
    return SkipReason::Damaged;
}

// Clockwise rotation in degrees that shows the stream upright.
double displayRotation(const AVStream *stream)
{
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100)
    // FFmpeg 6.1 and later keep a stream's side data with its codec parameters.
    const AVPacketSideData *side = av().av_packet_side_data_get(
        stream->codecpar->coded_side_data, stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    const uint8_t *matrix = side ? side->data : nullptr;
    const size_t size = side ? side->size : 0;
#else
    size_t size = 0;
    const uint8_t *matrix = av().av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
#endif
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0.0;
    const double angle = -av().av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    if (std::isnan(angle))
        return 0.0;
    return angle;
}

std::optional<QImage> toImage(const AVFrame *frame)
{
    if (frame->width <= 0 || frame->height <= 0)
        return std::nullopt;
    SwsContext *sws = av().sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                          frame->height, AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws)
        return std::nullopt;
    // The scaler's vector code may write past the end of a line and expects aligned lines, so it
    // gets a buffer of its own (aligned, padded) and the picture is copied out of it.
    uint8_t *buffer[4] = {nullptr, nullptr, nullptr, nullptr};
    int lines[4] = {0, 0, 0, 0};
    if (av().av_image_alloc(buffer, lines, frame->width + 64, frame->height + 2, AV_PIX_FMT_RGB32, 64) < 0) {
        av().sws_freeContext(sws);
        return std::nullopt;
    }
    const int rows = av().sws_scale(sws, frame->data, frame->linesize, 0, frame->height, buffer, lines);
    av().sws_freeContext(sws);
    std::optional<QImage> image;
    if (rows > 0)
        image = QImage(buffer[0], frame->width, frame->height, lines[0], QImage::Format_RGB32).copy();
    av().av_freep(&buffer[0]);
    return image;
}

} // namespace

VideoDemuxer::VideoDemuxer(const QString &path)
{
    m_path = path;
    if (ffmpeg())
        open(path);
    else
        refuse("videos cannot be read here");
}

VideoDemuxer::~VideoDemuxer()
{
    if (m_format)
        av().avformat_close_input(&m_format);
    if (m_io) {
        av().av_freep(&m_io->buffer);
        av().avio_context_free(&m_io);
    }
}

const char *VideoDemuxer::containerName() const
{
    return isVideo() && m_format->iformat ? m_format->iformat->name : nullptr;
}

double VideoDemuxer::averageFrameRate() const
{
    if (!isVideo())
        return 0.0;
    const AVRational rate = m_format->streams[m_stream]->avg_frame_rate;
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

void VideoDemuxer::refuse(const char *reason, bool otherFormat)
{
    m_refusal = reason;
    m_otherFormat = otherFormat;
    m_stream = -1;
    m_decoder = nullptr;
    m_frameSize = QSize();
}

void VideoDemuxer::open(const QString &path)
{
    const std::optional<QByteArray> native = PathSafety::nativePath(path);
    if (!native)
        return refuse("no usable path");
    // Opened without following a link and without waiting, and checked on the descriptor, so
    // that what is read is the regular file that was checked.
    std::optional<RegularFile> opened = RegularFile::openScanned(path);
    if (!opened)
        return refuse("not a regular file");
    m_file = std::make_shared<RegularFile>(std::move(*opened));

    auto *buffer = static_cast<uint8_t *>(av().av_malloc(kReadBufferBytes));
    if (!buffer)
        return refuse("out of memory");
    m_io = av().avio_alloc_context(buffer, kReadBufferBytes, 0, m_file.get(), readFile, nullptr, seekFile);
    if (!m_io) {
        av().av_free(buffer);
        return refuse("out of memory");
    }
    m_format = av().avformat_alloc_context();
    if (!m_format)
        return refuse("out of memory");
    m_format->pb = m_io;
    m_format->io_open = refuseNestedOpen;

    // The container is told by its content, and refused by name unless it is a real video one.
    const AVInputFormat *container = nullptr;
    if (av().av_probe_input_buffer2(m_io, &container, native->constData(), nullptr, 0, 0) < 0 || !container) {
        av().avformat_free_context(m_format);
        m_format = nullptr;
        return refuse("not a known format", true);
    }
    if (!isContainerName(container->name)) {
        av().avformat_free_context(m_format);
        m_format = nullptr;
        return refuse("not a video container", true);
    }
    {
        // Only video decoders may run while the streams are looked at, a cover picture, a
        // still-picture codec or sound never; and no demuxer but the video ones, whatever the
        // probe said.
        Dictionary options;
        av().av_dict_set(&options.dict, "probesize", kProbeBytes, 0);
        av().av_dict_set(&options.dict, "analyzeduration", kAnalyzeMicroseconds, 0);
        av().av_dict_set(&options.dict, "codec_whitelist", videoDecoderNames().constData(), 0);
        av().av_dict_set(&options.dict, "format_whitelist", kContainerNames, 0);
        av().av_dict_set(&options.dict, "protocol_whitelist", "file", 0);
        // On failure the context is freed (and set to null); the file's reader stays ours.
        if (av().avformat_open_input(&m_format, native->constData(), container, &options.dict) < 0)
            return refuse("the container cannot be read");
    }
    if (!isContainerName(m_format->iformat ? m_format->iformat->name : nullptr))
        return refuse("not a video container", true);

    // Every decoder refuses frames above the pixel cap.
    const QByteArray maxPixels = QByteArray::number(kMaxFullDecodePixels);
    std::vector<AVDictionary *> streamOptions(m_format->nb_streams, nullptr);
    for (AVDictionary *&options : streamOptions)
        av().av_dict_set(&options, "max_pixels", maxPixels.constData(), 0);
    const int found = av().avformat_find_stream_info(m_format, streamOptions.empty() ? nullptr : streamOptions.data());
    for (AVDictionary *&options : streamOptions)
        av().av_dict_free(&options);
    if (found < 0)
        return refuse("the streams cannot be read");

    const AVCodec *decoder = nullptr;
    int index = av().av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index >= 0 && !isVideoStream(m_format->streams[index]))
        index = -1;
    for (unsigned i = 0; index < 0 && i < m_format->nb_streams; ++i) {
        if (isVideoStream(m_format->streams[i])) {
            index = int(i);
            decoder = av().avcodec_find_decoder(m_format->streams[i]->codecpar->codec_id);
        }
    }
    if (index < 0 || !decoder)
        return refuse("no video stream");
    const AVCodecParameters *codec = m_format->streams[index]->codecpar;
    const qint64 pixels = qint64(codec->width) * codec->height;
    if (codec->width <= 0 || codec->height <= 0)
        return refuse("the frame size is unknown");
    if (pixels > kMaxFullDecodePixels)
        return refuse("the frame is too large");
    m_stream = index;
    m_decoder = decoder;
    m_frameSize = QSize(codec->width, codec->height);
}

std::optional<QImage> videoFrameAtZero(const QString &path)
{
    const VideoDemuxer video(path);
    if (!video.isVideo()) {
        // A picture with a video's name is read as a picture, at a bounded cost; anything else
        // gives no frame.
        if (video.isOtherFormat() && FileManager::isRegularFile(path)) {
            if (auto still = decodeThumbnail(path, kMaxStillPixel, true))
                return still;
        }
        logSkippedFile(lcPlatform(), path, skipReasonOf(video.refusal()), QString::fromUtf8(video.refusal()));
        return std::nullopt;
    }
    return videoFrameAtZero(video);
}

std::optional<QImage> videoFrameAtZero(const VideoDemuxer &video)
{
    if (!video.isVideo())
        return std::nullopt;
    AVFormatContext *format = video.format();
    const int streamIndex = video.streamIndex();
    const AVCodec *decoder = video.decoder();
    AVStream *stream = format->streams[streamIndex];
    const qint64 pixels = qint64(video.frameSize().width()) * video.frameSize().height();
    // Frames decoded at once on several threads (thumbnails, the video hash) share the budget of
    // the picture decodes.
    const DecodeBudget budget(pixels * kDecodeBytesPerPixel);

    CodecContext codec;
    codec.ctx = av().avcodec_alloc_context3(decoder);
    if (!codec.ctx || av().avcodec_parameters_to_context(codec.ctx, stream->codecpar) < 0)
        return std::nullopt;
    codec.ctx->max_pixels = kMaxFullDecodePixels;
    // One thread, the caller's: a reader starts no other.
    codec.ctx->thread_count = 1;
    if (av().avcodec_open2(codec.ctx, decoder, nullptr) < 0)
        return std::nullopt;

    Frame frame;
    Packet packet;
    if (!frame.frame || !packet.packet)
        return std::nullopt;
    bool got = false;
    bool flushing = false;
    // Bounded: a file whose first packets decode to nothing must not keep us reading forever.
    for (int reads = 0; !got && reads < 2000; ++reads) {
        if (!flushing) {
            const int read = av().av_read_frame(format, packet.packet);
            if (read < 0) {
                flushing = true;
                av().avcodec_send_packet(codec.ctx, nullptr);
            } else {
                if (packet.packet->stream_index == streamIndex)
                    av().avcodec_send_packet(codec.ctx, packet.packet);
                av().av_packet_unref(packet.packet);
            }
        }
        const int received = av().avcodec_receive_frame(codec.ctx, frame.frame);
        if (received == 0)
            got = true;
        else if (received == AVERROR_EOF || (flushing && received != AVERROR(EAGAIN)))
            break;
        else if (flushing && received == AVERROR(EAGAIN))
            break;
    }
    if (!got)
        return std::nullopt;

    auto image = toImage(frame.frame);
    if (!image)
        return std::nullopt;
    const double rotation = displayRotation(stream);
    if (std::fabs(rotation) > 0.5)
        *image = image->transformed(QTransform().rotate(rotation));
    return image;
}

} // namespace platform::imaging
