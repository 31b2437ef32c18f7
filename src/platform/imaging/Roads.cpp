#include "platform/imaging/Roads.h"

#include "platform/ImageSource.h"
#include "platform/VideoContainer.h"
#include "platform/VideoFrames.h"
#include "platform/imaging/PngDecoder.h"

#include <unistd.h>

namespace platform::imaging {

namespace {

void putPicture(Answer &answer, std::optional<QImage> picture)
{
    answer.has = picture && !picture->isNull();
    if (answer.has)
        answer.image = std::move(*picture);
}

// The whole of the file at `fd` (PNG data the program stored), read with its size bounded.
QByteArray storedData(int fd)
{
    constexpr qint64 kMaxStoredBytes = 16 * 1024 * 1024;
    QByteArray data;
    char piece[64 * 1024];
    for (qint64 at = 0; data.size() < kMaxStoredBytes;) {
        const ssize_t got = ::pread(fd, piece, sizeof piece, at);
        if (got <= 0)
            break;
        data.append(piece, got);
        at += got;
    }
    return data;
}

} // namespace

Answer runRoad(const Request &request, int fd, const std::function<bool()> &shouldStop)
{
    Answer answer;
    const ImageSource source(request.path, shouldStop);
    switch (request.road) {
    case Road::TypeIdentifier:
        if (const std::optional<QString> type = source.typeIdentifier()) {
            answer.has = true;
            answer.text = *type;
        }
        break;
    case Road::Properties:
    case Road::PropertiesByImageReaders:
        if (const std::optional<QVariantMap> props =
                request.road == Road::Properties ? source.properties() : source.propertiesByImageReaders()) {
            answer.has = true;
            answer.value = *props;
        }
        break;
    case Road::MetadataTags:
        if (const std::optional<QVariantList> tags = source.metadataTags()) {
            answer.has = true;
            answer.value = *tags;
        }
        break;
    case Road::Thumbnail: {
        DecodeOutcome outcome = source.thumbnailOutcome(request.maxPixel, request.applyOrientation);
        answer.reason = int(outcome.reason());
        answer.pixels = outcome.pixels();
        putPicture(answer, outcome.takePicture());
        break;
    }
    case Road::ComparableThumbnail:
        putPicture(answer, source.comparableThumbnail(request.maxPixel, request.applyOrientation));
        break;
    case Road::EmbeddedThumbnail:
        putPicture(answer, source.embeddedThumbnail(request.applyOrientation));
        break;
    case Road::Region:
        putPicture(answer, source.region(request.rect, request.size, request.applyOrientation));
        break;
    case Road::VideoCheck:
    case Road::VideoFrameOfChecked: {
        const VideoContainer video(request.path);
        answer.isVideo = video.isVideo();
        answer.otherFormat = video.isOtherFormat();
        answer.refusal = QByteArray(video.refusal());
        answer.containerName = video.isVideo() ? QByteArray(video.containerName()) : QByteArray();
        answer.frameRate = video.averageFrameRate();
        answer.frameSize = video.frameSize();
        if (request.road == Road::VideoFrameOfChecked)
            putPicture(answer, VideoFrames::frameAtZero(video));
        break;
    }
    case Road::VideoFrame:
        putPicture(answer, VideoFrames::frameAtZero(request.path));
        break;
    case Road::StoredPng:
        putPicture(answer, imaging::storedPngPicture(storedData(fd), request.maxPixel));
        break;
    }
    return answer;
}

} // namespace platform::imaging
