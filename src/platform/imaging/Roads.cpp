/*
 * Runs one road of a Request on a file and packs its result into an Answer. runRoad clears a
 * thread-local flag, runs runRoadOnly, then copies the flag into the answer, so a complaint noted
 * through noteLibraryComplaint on that thread during the road reaches the caller. runRoadOnly
 * dispatches on the road to a decoder or metadata reader and fills only the fields that road uses,
 * through putPicture, putValue or putVideo. Only StoredPng reads the descriptor; every other road
 * works from the path.
 */
#include "platform/imaging/Roads.h"

#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/imaging/AreaReduction.h"
#include "platform/imaging/DecodeOutcome.h"
#include "platform/imaging/DecodeRefusal.h"
#include "platform/imaging/ImageMetadata.h"
#include "platform/imaging/ImagePreviews.h"
#include "platform/imaging/ImageThumbnails.h"
#include "platform/imaging/JpegDecoding.h"
#include "platform/imaging/Libraries.h"
#include "platform/imaging/PngDecoder.h"
#include "platform/imaging/VideoDecoding.h"

#include <unistd.h>

namespace platform::imaging {

namespace {

// A null image counts as no picture: `has` stays false and `image` keeps its default.
void putPicture(Answer &answer, std::optional<QImage> picture)
{
    answer.has = picture && !picture->isNull();
    if (answer.has)
        answer.image = std::move(*picture);
}

// The whole of the file at `fd` (PNG data the program stored), read with its size bounded.
QByteArray storedData(int fd)
{
    // The size is checked before each read, so the data can pass 16 MiB by less than one piece: at
    // 16 MiB minus one byte, one more full piece makes 16 MiB plus 64 KiB minus one.
    constexpr qint64 kMaxStoredBytes = 16 * 1024 * 1024;
    QByteArray data;
    char piece[64 * 1024];
    for (qint64 at = 0; data.size() < kMaxStoredBytes;) {
        // Reading at an explicit offset leaves the descriptor's own position unused; an error or
        // end of file ends the loop with what was read so far.
        const ssize_t got = ::pread(fd, piece, sizeof piece, at);
        if (got <= 0)
            break;
        data.append(piece, got);
        at += got;
    }
    return data;
}

// The thumbnail of the file at `path` with the reason when there is none: what a decoder of ours
// told of its refusal, else the reason the log heard (the bridge for Qt's readers), else a stop,
// else the refusal of the file's open.
DecodeOutcome thumbnailOutcome(const QString &path, int maxPixel, bool applyOrientation,
                               const std::function<bool()> &shouldStop)
{
    // Made before the decode, so that it hears the skip line the decode writes through the log.
    const SkipRecord record;
    std::optional<DecodeRefusal> refusal;
    std::optional<QImage> picture =
        decodeThumbnail(path, maxPixel, applyOrientation, DecoderShrink::ToTheTarget, shouldStop, &refusal);
    if (picture && !picture->isNull())
        return DecodeOutcome(std::move(*picture));
    // A refusal our decoder reported outranks what the log heard, which outranks a stop; a decode
    // refused before the switch was set keeps its reason.
    if (refusal)
        return DecodeOutcome(DecodeOutcome::reasonOf(refusal->reason), refusal->pixels);
    if (const std::optional<SkipReason> &reason = record.reason())
        return DecodeOutcome(DecodeOutcome::reasonOf(*reason), record.pixels());
    // No line: a decode the stop switch ended, or a file that vanished (refused quietly).
    if (shouldStop && shouldStop())
        return DecodeOutcome(DecodeOutcome::Reason::Stopped);
    // The path is compared so that an open refused for another file is never taken for this one.
    if (const auto opened = RegularFile::lastScannedRefusal(); opened && opened->path == path)
        return DecodeOutcome(DecodeOutcome::reasonOf(opened->reason));
    return DecodeOutcome(DecodeOutcome::Reason::Damaged);
}

std::optional<QVariantMap> properties(const QString &path)
{
    // A file that does not open gives no properties; a JPEG is read by our own walk, anything else
    // by Qt's readers.
    const std::optional<RegularFile> file = RegularFile::openScanned(path);
    if (!file)
        return std::nullopt;
    JpegReading jpeg = jpegProperties(path, *file);
    if (jpeg.isJpeg)
        return std::move(jpeg.props);
    return propertiesByImageReaders(path);
}

// The picture the perceptual hash starts from: the thumbnail the file embeds, when it has one
// (it spares decoding the picture), reduced to fit within `maxPixel`; else the picture decoded at
// reduced size for comparing (and never at full size when it is huge).
std::optional<QImage> hashThumbnail(const QString &path, int maxPixel, bool applyOrientation,
                                    const std::function<bool()> &shouldStop)
{
    // A target below one pixel has no picture.
    if (maxPixel < 1)
        return std::nullopt;
    if (std::optional<QImage> embedded = embeddedThumbnail(path, applyOrientation)) {
        const QSize size = embedded->size();
        // Only a larger embedded thumbnail is reduced: 4000 x 3000 with maxPixel 256 scales to 256
        // x 192; a 10000 x 1 strip scales to 256 x 0, raised to 256 x 1.
        if (size.isValid() && (size.width() > maxPixel || size.height() > maxPixel)) {
            QSize target = size.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio);
            target = QSize(std::max(1, target.width()), std::max(1, target.height()));
            *embedded = AreaReduction::reduced(*embedded, target);
        }
        return embedded;
    }
    // No embedded thumbnail: the picture is decoded at up to twice the target, the same road
    // ComparableThumbnail takes.
    return decodeThumbnail(path, maxPixel, applyOrientation, DecoderShrink::ToTwiceTheTarget, shouldStop);
}

template <typename Value>
void putValue(Answer &answer, std::optional<Value> value)
{
    answer.has = value.has_value();
    if (value)
        answer.value = std::move(*value);
}

void putVideo(Answer &answer, const VideoDemuxer &video)
{
    answer.isVideo = video.isVideo();
    answer.otherFormat = video.isOtherFormat();
    answer.refusal = QByteArray(video.refusal());
    // The container's name is given only for a video; otherwise it stays empty.
    answer.containerName = video.isVideo() ? QByteArray(video.containerName()) : QByteArray();
    answer.frameRate = video.averageFrameRate();
    answer.frameSize = video.frameSize();
}

} // namespace

namespace {
// One flag per thread, so roads running at once on different threads do not mix their complaints.
thread_local bool libraryComplained = false;
} // namespace

static Answer runRoadOnly(const Request &request, int fd, const std::function<bool()> &shouldStop);

void noteLibraryComplaint()
{
    libraryComplained = true;
}

Answer runRoad(const Request &request, int fd, const std::function<bool()> &shouldStop)
{
    // Cleared first, or a complaint from an earlier road on this thread would be reported for this
    // one.
    libraryComplained = false;
    Answer answer = runRoadOnly(request, fd, shouldStop);
    answer.libraryComplained = libraryComplained;
    return answer;
}

static Answer runRoadOnly(const Request &request, int fd, const std::function<bool()> &shouldStop)
{
    Answer answer;
    const QString &path = request.path;
    initializeImageLibraries();
    switch (request.road) {
    case Road::TypeIdentifier:
        if (const std::optional<QString> type = typeIdentifier(path)) {
            answer.has = true;
            answer.text = *type;
        }
        break;
    case Road::Properties:
        putValue(answer, properties(path));
        break;
    case Road::PropertiesByImageReaders:
        putValue(answer, propertiesByImageReaders(path));
        break;
    case Road::MetadataTags:
        putValue(answer, metadataTags(path));
        break;
    case Road::Thumbnail: {
        // The only road that sets reason and pixels, so a caller learns why no thumbnail came and
        // a too-large picture's size.
        DecodeOutcome outcome = thumbnailOutcome(path, request.maxPixel, request.applyOrientation, shouldStop);
        answer.reason = int(outcome.reason());
        answer.pixels = outcome.pixels();
        putPicture(answer, outcome.takePicture());
        break;
    }
    case Road::ComparableThumbnail:
        putPicture(answer,
                   decodeThumbnail(path, request.maxPixel, request.applyOrientation, DecoderShrink::ToTwiceTheTarget,
                                   shouldStop));
        break;
    case Road::EmbeddedThumbnail:
        putPicture(answer, embeddedThumbnail(path, request.applyOrientation));
        break;
    case Road::Region:
        putPicture(answer, decodeRegion(path, request.rect, request.size, request.applyOrientation, shouldStop));
        break;
    case Road::VideoCheck:
    case Road::VideoFrameOfChecked: {
        // One demuxer serves both roads: VideoFrameOfChecked takes its frame from the file already
        // checked rather than opening it again.
        const VideoDemuxer video(path);
        putVideo(answer, video);
        if (request.road == Road::VideoFrameOfChecked)
            putPicture(answer, videoFrameAtZero(video));
        break;
    }
    case Road::VideoFrame:
        putPicture(answer, videoFrameAtZero(path));
        break;
    case Road::StoredPng:
        // maxPixel is the largest side the stored picture's header may state; a larger one gives
        // no picture.
        putPicture(answer, storedPngPicture(storedData(fd), request.maxPixel));
        break;
    case Road::HashThumbnail:
        putPicture(answer, hashThumbnail(path, request.maxPixel, request.applyOrientation, shouldStop));
        break;
    }
    return answer;
}

} // namespace platform::imaging
