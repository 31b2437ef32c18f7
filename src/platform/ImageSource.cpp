#include "platform/ImageSource.h"

// The one door to a picture file. The work is done by job: ImageMetadata (format, properties,
// tags) with MetadataBound (how much metadata exiv2 is given), JpegDecoding (the quick JPEG road), DecodeBudget (the
// cost bounds), ImageThumbnails (whole pictures reduced, embedded previews) and ImagePreviews (parts of a picture),
// with HeifContext for HEIF files. Here: setting up the libraries once and handing each call to its job.

#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/Libraries.h"
#include "platform/imaging/ExivCompat.h"
#include "platform/imaging/HeifContext.h"
#include "platform/imaging/ImageMetadata.h"
#include "platform/imaging/ImagePreviews.h"
#include "platform/imaging/ImageThumbnails.h"
#include "platform/imaging/JpegDecoding.h"
#include "platform/Log.h"
#include "platform/imaging/PngDecoder.h"
#include "platform/imaging/TiffDecoder.h"
#include "platform/RegularFile.h"
#include "platform/readers/ReaderPool.h"

#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <mutex>

namespace platform {

using namespace imaging;

namespace {

DecodeOutcome::Reason reasonOf(SkipReason reason)
{
    switch (reason) {
    case SkipReason::Unreadable:
    case SkipReason::NotRegularFile:
        return DecodeOutcome::Reason::Unreadable;
    case SkipReason::TooLarge:
        return DecodeOutcome::Reason::TooLarge;
    case SkipReason::RefusedFormat:
        return DecodeOutcome::Reason::RefusedKind;
    case SkipReason::Damaged:
        break;
    }
    return DecodeOutcome::Reason::Damaged;
}

} // namespace

ImageSource::ImageSource(const QString &path, std::function<bool()> shouldStop)
    : path_(path)
    , shouldStop_(std::move(shouldStop))
{
    initializeLibraries();
}

void ImageSource::initializeLibraries()
{
    initializeImageLibraries();
}

namespace {

// Runs `road` for the file at `path` in a reader process: the reader's answer, or absent when the
// file is refused here (its open logged it) or the reader gave none (the pool logged why).
std::optional<readers::Answer> inReader(const QString &path, readers::Road road,
                                        const std::function<bool()> &shouldStop, bool *stopped = nullptr,
                                        int maxPixel = 0, bool applyOrientation = false, const QRect &rect = {},
                                        QSize size = {})
{
    const std::optional<RegularFile> file = RegularFile::openScanned(path);
    if (!file)
        return std::nullopt;
    readers::Request request;
    request.road = road;
    request.path = path;
    request.maxPixel = maxPixel;
    request.applyOrientation = applyOrientation;
    request.rect = rect;
    request.size = size;
    readers::RoadResult result = readers::runRoad(request, file->descriptor(), shouldStop);
    if (stopped)
        *stopped = result.stopped;
    return std::move(result.answer);
}

std::optional<QImage> pictureOf(const std::optional<readers::Answer> &answer)
{
    if (!answer || !answer->has || answer->image.isNull())
        return std::nullopt;
    return answer->image;
}

} // namespace

std::optional<QString> ImageSource::typeIdentifier() const
{
    if (readers::readsInProcess())
        return imaging::typeIdentifier(path_);
    const std::optional<readers::Answer> answer = inReader(path_, readers::Road::TypeIdentifier, shouldStop_);
    if (!answer || !answer->has)
        return std::nullopt;
    return answer->text;
}

bool ImageSource::hasJpegFrameHeader(const QString &path)
{
    return imaging::hasJpegFrameHeader(path);
}

std::optional<QVariantMap> ImageSource::properties() const
{
    if (!readers::readsInProcess()) {
        const std::optional<readers::Answer> answer = inReader(path_, readers::Road::Properties, shouldStop_);
        if (!answer || !answer->has || answer->value.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return answer->value.toMap();
    }
    const std::optional<RegularFile> file = RegularFile::openScanned(path_);
    if (!file)
        return std::nullopt;
    JpegReading jpeg = jpegProperties(path_, *file);
    if (jpeg.isJpeg)
        return std::move(jpeg.props);
    return imaging::propertiesByImageReaders(path_);
}

std::optional<QVariantMap> ImageSource::propertiesByImageReaders() const
{
    if (readers::readsInProcess())
        return imaging::propertiesByImageReaders(path_);
    const std::optional<readers::Answer> answer = inReader(path_, readers::Road::PropertiesByImageReaders, shouldStop_);
    if (!answer || !answer->has || answer->value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return answer->value.toMap();
}

std::optional<QVariantList> ImageSource::metadataTags() const
{
    if (readers::readsInProcess())
        return imaging::metadataTags(path_);
    const std::optional<readers::Answer> answer = inReader(path_, readers::Road::MetadataTags, shouldStop_);
    if (!answer || !answer->has || answer->value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return answer->value.toList();
}

std::optional<QImage> ImageSource::thumbnail(int maxPixel, bool applyOrientation) const
{
    return thumbnailOutcome(maxPixel, applyOrientation).toOptional();
}

DecodeOutcome ImageSource::thumbnailOutcome(int maxPixel, bool applyOrientation) const
{
    if (readers::readsInProcess()) {
        std::optional<imaging::DecodeRefusal> refusal;
        DecodeOutcome outcome = outcomeOf([&] {
            return imaging::decodeThumbnail(path_, maxPixel, applyOrientation, imaging::DecoderShrink::ToTheTarget,
                                            shouldStop_, &refusal);
        });
        // What a decoder of ours told of its refusal stands; the log's record is the bridge for the others.
        if (!outcome.hasPicture() && refusal)
            return DecodeOutcome(reasonOf(refusal->reason), refusal->pixels);
        return outcome;
    }
    bool stopped = false;
    std::optional<readers::Answer> answer;
    DecodeOutcome outcome = outcomeOf([&]() -> std::optional<QImage> {
        answer = inReader(path_, readers::Road::Thumbnail, shouldStop_, &stopped, maxPixel, applyOrientation);
        return pictureOf(answer);
    });
    if (outcome.hasPicture() || stopped)
        return stopped ? DecodeOutcome(DecodeOutcome::Reason::Stopped) : outcome;
    // The reader's own outcome: the reason its log gave, with the pixels.
    if (answer && answer->reason >= int(DecodeOutcome::Reason::Unreadable)
        && answer->reason <= int(DecodeOutcome::Reason::Stopped))
        return DecodeOutcome(DecodeOutcome::Reason(answer->reason), answer->pixels);
    return outcome;
}

template <typename Decode>
DecodeOutcome ImageSource::outcomeOf(const Decode &decode) const
{
    const SkipRecord record;
    std::optional<QImage> picture = decode();
    if (picture && !picture->isNull())
        return DecodeOutcome(std::move(*picture));
    if (const std::optional<SkipReason> &reason = record.reason())
        return DecodeOutcome(reasonOf(*reason), record.pixels());
    // No line: a decode the stop switch ended, or a file that vanished (refused quietly).
    if (shouldStop_ && shouldStop_())
        return DecodeOutcome(DecodeOutcome::Reason::Stopped);
    if (const auto refusal = RegularFile::lastScannedRefusal(); refusal && refusal->path == path_)
        return DecodeOutcome(reasonOf(refusal->reason));
    return DecodeOutcome(DecodeOutcome::Reason::Damaged);
}

std::optional<QImage> ImageSource::comparableThumbnail(int maxPixel, bool applyOrientation) const
{
    if (readers::readsInProcess())
        return imaging::decodeThumbnail(path_, maxPixel, applyOrientation, imaging::DecoderShrink::ToTwiceTheTarget,
                                        shouldStop_);
    return pictureOf(
        inReader(path_, readers::Road::ComparableThumbnail, shouldStop_, nullptr, maxPixel, applyOrientation));
}

std::optional<QImage> ImageSource::embeddedThumbnail(bool applyOrientation) const
{
    if (readers::readsInProcess())
        return imaging::embeddedThumbnail(path_, applyOrientation);
    return pictureOf(inReader(path_, readers::Road::EmbeddedThumbnail, shouldStop_, nullptr, 0, applyOrientation));
}

std::optional<QImage> ImageSource::region(const QRect &rect, QSize size, bool applyOrientation) const
{
    if (readers::readsInProcess())
        return imaging::decodeRegion(path_, rect, size, applyOrientation, shouldStop_);
    return pictureOf(inReader(path_, readers::Road::Region, shouldStop_, nullptr, 0, applyOrientation, rect, size));
}

QImage ImageSource::storedPngPicture(const QByteArray &png, int maxSide)
{
    if (readers::readsInProcess())
        return imaging::storedPngPicture(png, maxSide);
    // The data reaches the reader as a file of its own in memory.
    const int fd = ::memfd_create("twinsift-stored-picture", MFD_CLOEXEC);
    if (fd < 0)
        return {};
    QImage picture;
    if (::write(fd, png.constData(), size_t(png.size())) == png.size()) {
        readers::Request request;
        request.road = readers::Road::StoredPng;
        request.maxPixel = maxSide;
        const readers::RoadResult result = readers::runRoad(request, fd, {});
        if (result.answer && result.answer->has)
            picture = result.answer->image;
    }
    ::close(fd);
    return picture;
}

} // namespace platform
