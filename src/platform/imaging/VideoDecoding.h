#pragma once

// Video files over FFmpeg, as the roads read them (imaging/Roads.h): the container's checks and
// the first frame. Callers outside the roads use VideoContainer and VideoFrames, which ask a road.

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

struct AVCodec;
struct AVFormatContext;
struct AVIOContext;

namespace platform {
class RegularFile;
}

namespace platform::imaging {

// A file opened as a video, with every check a file passes before a decoder gets it:
// - it is a regular file, not a link to one, and only that file is read (through its own
//   descriptor; the demuxer may open nothing else, so a playlist or a reference cannot lead to
//   another file);
// - its container is one of the real video containers (by format name, also as the demuxer
//   whitelist): never a picture demuxer, a pipe, a playlist or a concatenation;
// - it holds a stream decoded by a video decoder (not a cover picture, not a still-picture codec);
// - that stream's frame size is known and within the picture decode cap.
// Looking at the streams decodes a few frames, with video decoders only and the same pixel cap.
class VideoDemuxer
{
public:
    explicit VideoDemuxer(const QString &path);
    ~VideoDemuxer();
    VideoDemuxer(const VideoDemuxer &) = delete;
    VideoDemuxer &operator=(const VideoDemuxer &) = delete;

    const QString &path() const { return m_path; }
    // True when the file passed every check above.
    bool isVideo() const { return m_stream >= 0; }
    // True when the file is no video container at all (a picture, text, unknown bytes); false for
    // a video container that failed a later check.
    bool isOtherFormat() const { return m_otherFormat; }
    // Why the file failed (empty when it passed).
    const char *refusal() const { return m_refusal; }
    // The passed file's demuxer (streams looked at), its video stream, that stream's decoder and
    // frame size; null, -1 and empty when the file failed.
    AVFormatContext *format() const { return m_format; }
    int streamIndex() const { return m_stream; }
    const AVCodec *decoder() const { return m_decoder; }
    QSize frameSize() const { return m_frameSize; }
    // The demuxer's name ("mov,mp4,m4a,3gp,3g2,mj2", "ogg", ...) and the video stream's average
    // frame rate (0 when the container does not tell it); null and 0 when the file failed.
    const char *containerName() const;
    double averageFrameRate() const;

private:
    void open(const QString &path);
    void refuse(const char *reason, bool otherFormat = false);

    QString m_path;
    std::shared_ptr<RegularFile> m_file;
    AVIOContext *m_io = nullptr;
    AVFormatContext *m_format = nullptr;
    int m_stream = -1;
    const AVCodec *m_decoder = nullptr;
    QSize m_frameSize;
    bool m_otherFormat = false;
    const char *m_refusal = "";
};

// The first frame of the first video stream of the file at `path` (time 0), turned by the
// stream's display rotation; a picture with a video's name is read as a picture, at a bounded
// cost. Absent, with a line in the log, when the file has no decodable video frame.
std::optional<QImage> videoFrameAtZero(const QString &path);
// The same from a file that passed the checks (read on from where the check left it).
std::optional<QImage> videoFrameAtZero(const VideoDemuxer &video);

} // namespace platform::imaging
