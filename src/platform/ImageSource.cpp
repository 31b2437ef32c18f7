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

#include <memory>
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

std::optional<QString> ImageSource::typeIdentifier() const
{
    return imaging::typeIdentifier(path_);
}

bool ImageSource::hasJpegFrameHeader(const QString &path)
{
    return imaging::hasJpegFrameHeader(path);
}

std::optional<QVariantMap> ImageSource::properties() const
{
    const std::optional<RegularFile> file = RegularFile::openScanned(path_);
    if (!file)
        return std::nullopt;
    JpegReading jpeg = jpegProperties(path_, *file);
    if (jpeg.isJpeg)
        return std::move(jpeg.props);
    return propertiesByImageReaders();
}

std::optional<QVariantMap> ImageSource::propertiesByImageReaders() const
{
    return imaging::propertiesByImageReaders(path_);
}

std::optional<QVariantList> ImageSource::metadataTags() const
{
    return imaging::metadataTags(path_);
}

std::optional<QImage> ImageSource::thumbnail(int maxPixel, bool applyOrientation) const
{
    return thumbnailOutcome(maxPixel, applyOrientation).toOptional();
}

DecodeOutcome ImageSource::thumbnailOutcome(int maxPixel, bool applyOrientation) const
{
    return outcomeOf([&] {
        return imaging::decodeThumbnail(path_, maxPixel, applyOrientation, imaging::DecoderShrink::ToTheTarget,
                                        shouldStop_);
    });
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
    return imaging::decodeThumbnail(path_, maxPixel, applyOrientation, imaging::DecoderShrink::ToTwiceTheTarget,
                                    shouldStop_);
}

std::optional<QImage> ImageSource::embeddedThumbnail(bool applyOrientation) const
{
    return imaging::embeddedThumbnail(path_, applyOrientation);
}

std::optional<QImage> ImageSource::region(const QRect &rect, QSize size, bool applyOrientation) const
{
    return imaging::decodeRegion(path_, rect, size, applyOrientation, shouldStop_);
}

std::shared_ptr<void> ImageSource::reserveDecodeMemory(qint64 bytes)
{
    return std::make_shared<imaging::DecodeBudget>(bytes);
}

qint64 ImageSource::maxFullDecodePixels()
{
    return imaging::kMaxFullDecodePixels;
}

} // namespace platform
