/*
 * Checks a path as a video and keeps what the check found. The path must resolve to a native path
 * and open as a regular file; the open descriptor then goes through the reading door on the
 * video-check road, and the answer's container name, frame rate and frame size are recorded. Every
 * failure goes through refuse(), which stores the reason and clears the pass flag and frame size,
 * so the accessors give null, 0, empty or no file unless the whole check passed.
 */
#include "platform/VideoContainer.h"

#include "platform/PathSafety.h"
#include "platform/RegularFile.h"
#include "platform/readers/ReadingDoor.h"

namespace platform {

VideoContainer::VideoContainer(const QString &path)
    : m_path(path)
{
    check(path);
}

void VideoContainer::check(const QString &path)
{
    if (!PathSafety::nativePath(path))
        return refuse("no usable path");
    std::optional<RegularFile> opened = RegularFile::openScanned(path);
    if (!opened)
        return refuse("not a regular file");
    // Held before the reader runs so the descriptor it reads stays open afterwards; file() still
    // returns null unless the check passes.
    m_file = std::make_shared<RegularFile>(std::move(*opened));
    imaging::Request request;
    request.road = imaging::Road::VideoCheck;
    request.path = path;
    const readers::RoadResult result = readers::runThroughDoor(request, m_file->descriptor(), {});
    if (!result.answer)
        return refuse("the reader stopped");
    const imaging::Answer &answer = *result.answer;
    // Recorded even when the check then fails, but containerName() and averageFrameRate() hide
    // them behind isVideo().
    m_container = answer.containerName;
    m_frameRate = answer.frameRate;
    if (!answer.isVideo || answer.frameSize.isEmpty())
        return refuse(answer.refusal.isEmpty() ? QByteArray("the reader stopped") : answer.refusal, answer.otherFormat);
    m_passed = true;
    m_frameSize = answer.frameSize;
}

VideoContainer::~VideoContainer() = default;

const char *VideoContainer::containerName() const
{
    return isVideo() ? m_container.constData() : nullptr;
}

double VideoContainer::averageFrameRate() const
{
    return isVideo() ? m_frameRate : 0.0;
}

std::shared_ptr<const RegularFile> VideoContainer::file() const
{
    return isVideo() ? m_file : nullptr;
}

void VideoContainer::refuse(const QByteArray &reason, bool otherFormat)
{
    m_refusal = reason;
    m_otherFormat = otherFormat;
    m_passed = false;
    m_frameSize = QSize();
}

} // namespace platform
