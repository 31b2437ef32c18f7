#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>

namespace platform {

class RegularFile;

// A file checked as a video (imaging/VideoDecoding.h: a regular file, one of the real video
// containers, a stream of a video decoder, a frame size within the decode cap), through the
// video-check road: what the check found, and the checked file itself, still open.
class VideoContainer
{
public:
    explicit VideoContainer(const QString &path);
    ~VideoContainer();
    VideoContainer(const VideoContainer &) = delete;
    VideoContainer &operator=(const VideoContainer &) = delete;

    // The path it was opened by.
    const QString &path() const { return m_path; }
    // True when the file passed every check.
    bool isVideo() const { return m_passed; }
    // True when the file is no video container at all (a picture, text, unknown bytes): a file
    // with a video's name that may still be read as a picture. False for a video container that
    // failed a later check.
    bool isOtherFormat() const { return m_otherFormat; }
    // Why the file failed (empty when it passed).
    const char *refusal() const { return m_refusal.constData(); }
    // The video stream's frame size; empty when the file failed.
    QSize frameSize() const { return m_frameSize; }
    // The demuxer's name ("mov,mp4,m4a,3gp,3g2,mj2", "ogg", ...) and the video stream's average
    // frame rate (0 when the container does not tell it). Null and 0 when the file failed.
    const char *containerName() const;
    double averageFrameRate() const;
    // The checked file itself, still open: whoever reads it after the check (the player, the
    // frame road) is given this descriptor (its /proc/self/fd path), never the path again, so a
    // file put in the path's place after the check is never read. Stays open while a holder keeps
    // it, also after this object is gone. Null when the file failed.
    std::shared_ptr<const RegularFile> file() const;

private:
    void check(const QString &path);
    void refuse(const QByteArray &reason, bool otherFormat = false);

    QString m_path;
    std::shared_ptr<RegularFile> m_file;
    bool m_passed = false;
    bool m_otherFormat = false;
    QByteArray m_refusal;
    QByteArray m_container;
    double m_frameRate = 0.0;
    QSize m_frameSize;
};

} // namespace platform
