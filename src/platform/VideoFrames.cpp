/*
 * Fetches the first frame of a video through the reading door. From a bare path the file is opened
 * here as a regular file and read on the video-frame road; from a VideoContainer that passed its
 * check, its already open descriptor is read on a separate road, so the path is not opened again.
 * Both give nullopt when no image comes back.
 */
#include "platform/VideoFrames.h"

#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/VideoContainer.h"
#include "platform/readers/ReadingDoor.h"

namespace platform {

namespace {

// Nullopt when the reader stopped, answered without an image, or gave a null one.
std::optional<QImage> frameOf(imaging::Road road, const QString &path, const RegularFile &file)
{
    imaging::Request request;
    request.road = road;
    request.path = path;
    const readers::RoadResult result = readers::runThroughDoor(request, file.descriptor(), {});
    if (!result.answer || !result.answer->has || result.answer->image.isNull())
        return std::nullopt;
    return result.answer->image;
}

} // namespace

std::optional<QImage> VideoFrames::frameAtZero(const QString &path)
{
    const std::optional<RegularFile> file = RegularFile::openScanned(path);
    if (!file) {
        logSkippedFile(lcPlatform(), path, SkipReason::NotRegularFile, QStringLiteral("not a regular file"));
        return std::nullopt;
    }
    return frameOf(imaging::Road::VideoFrame, path, *file);
}

std::optional<QImage> VideoFrames::frameAtZero(const VideoContainer &video)
{
    if (!video.isVideo())
        return std::nullopt;
    // file() is not null here, as isVideo() was checked above; the path goes along only as the
    // request's path, the descriptor is what the door is given.
    return frameOf(imaging::Road::VideoFrameOfChecked, video.path(), *video.file());
}

} // namespace platform
