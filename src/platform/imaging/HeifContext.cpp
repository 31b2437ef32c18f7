#include "platform/imaging/HeifContext.h"

#include "platform/imaging/ContainerChecks.h"
#include "platform/imaging/Libraries.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// libheif's HEVC decoder starts one worker thread of libde265's for each picture it decodes, and
// libde265 takes no for an answer badly: where the thread cannot start (a reader starts none), it
// still hands its worker the deblocking and waits for it forever. Defined here, this takes the
// place of libde265's own for the whole process (the executable's symbols come first, and libheif,
// or its plug-in on newer systems, asks for it by name): no worker is started, and libde265 decodes
// on the calling thread, as it does when asked for none. Readers and the program alike, so both
// roads decode the same way.
extern "C" int de265_start_worker_threads(void * /*decoder*/, int /*threads*/)
{
    return 0; // DE265_OK
}

namespace platform::imaging {

bool headIsHeif(const QByteArray &head)
{
    if (head.size() < 12)
        return false;
    return heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size()))
        == heif_filetype_yes_supported;
}

HeifFileReader::~HeifFileReader()
{
    if (fd >= 0)
        ::close(fd);
}

namespace {

// libheif keeps this table and the reader for as long as its context lives.
const heif_reader kFileReading = {
    1,
    [](void *reader) -> int64_t { return static_cast<HeifFileReader *>(reader)->position; },
    [](void *data, size_t size, void *userdata) -> int {
        auto *reader = static_cast<HeifFileReader *>(userdata);
        auto *into = static_cast<char *>(data);
        while (size > 0) {
            const ssize_t got = ::pread(reader->fd, into, size, off_t(reader->position));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return -1; // a read error, or the file cut short since it was checked
            into += got;
            size -= size_t(got);
            reader->position += got;
        }
        return 0;
    },
    [](int64_t position, void *reader) -> int {
        if (position < 0 || position > static_cast<HeifFileReader *>(reader)->size)
            return -1;
        static_cast<HeifFileReader *>(reader)->position = position;
        return 0;
    },
    [](int64_t target, void *reader) {
        return target <= static_cast<HeifFileReader *>(reader)->size ? heif_reader_grow_status_size_reached
                                                                     : heif_reader_grow_status_size_beyond_eof;
    },
};

} // namespace

HeifContext::~HeifContext()
{
    if (handle)
        heif_image_handle_release(handle);
    if (ctx)
        heif_context_free(ctx);
}

bool HeifContext::open(const QString &path, const RegularFile &file)
{
    // libheif makes a record of every item and reference as it opens the file, and decodes every
    // tile a grid names: counted first from the boxes.
    if (const HeifRefusal refusal = heifRefusal(file); !refusal.detail.isEmpty()) {
        logSkippedFile(lcPlatform(), path, refusal.reason, refusal.detail);
        refused = true;
        return false;
    }
    initializeImageLibraries();
    // libheif reads the file's boxes as it opens it (not the picture data): no more than the file.
    budget = std::make_unique<DecodeBudget>(budgetShare(std::min<qint64>(file.size(), kMaxDecodeBytes)));
    reader = std::make_unique<HeifFileReader>();
    reader->fd = ::fcntl(file.descriptor(), F_DUPFD_CLOEXEC, 0);
    reader->size = file.size();
    ctx = reader->fd >= 0 ? heif_context_alloc() : nullptr;
    if (!ctx)
        return false;
    // The tiles of a grid are decoded one after another on this thread: a reader starts no thread.
    heif_context_set_max_decoding_threads(ctx, 0);
    if (heif_context_read_from_reader(ctx, &kFileReading, reader.get(), nullptr).code != heif_error_Ok)
        return false;
    return heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok && handle;
}

std::optional<QImage> decodeHeifHandle(heif_image_handle *handle, bool applyOrientation)
{
    heif_decoding_options *options = heif_decoding_options_alloc();
    options->ignore_transformations = applyOrientation ? 0 : 1;
    heif_image *image = nullptr;
    const heif_error error =
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options);
    heif_decoding_options_free(options);
    if (error.code != heif_error_Ok || !image)
        return std::nullopt;
    int stride = 0;
    const uint8_t *data = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    std::optional<QImage> result;
    if (data && width > 0 && height > 0)
        result = QImage(data, width, height, stride, QImage::Format_RGBA8888).copy();
    heif_image_release(image);
    return result;
}

namespace {

void logHeifUnreadable(const QString &path)
{
    logSkippedFile(lcPlatform(), path, SkipReason::Damaged, QStringLiteral("libheif cannot decode it"));
}

} // namespace

bool HeifContext::openOrLog(const QString &path, const RegularFile &file)
{
    if (open(path, file))
        return true;
    if (!refused)
        logHeifUnreadable(path);
    return false;
}

QSize HeifContext::size() const
{
    return QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
}

std::optional<QImage> HeifContext::decodeOrLog(const QString &path, heif_image_handle *picture, bool applyOrientation,
                                               qint64 bytes)
{
    budget->growTo(bytes);
    return decodeHeifOrLog(path, picture, applyOrientation);
}

std::optional<QImage> decodeHeifOrLog(const QString &path, heif_image_handle *handle, bool applyOrientation)
{
    std::optional<QImage> image = decodeHeifHandle(handle, applyOrientation);
    if (!image)
        logHeifUnreadable(path);
    return image;
}

} // namespace platform::imaging
