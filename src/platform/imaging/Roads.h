#pragma once

// The roads that hand a file's contents to a decoding or metadata library, as one function of the
// request and the open file: what a road is asked and what it answers. The same function serves a
// reader process, which runs it on the descriptor it was handed, and the program when it reads in
// its own process; whether a road runs here or in a reader is decided in one place
// (platform/readers/ReadingDoor.h), never at the road.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>

namespace platform::imaging {

// The roads a reader runs.
enum class Road : quint8 {
    TypeIdentifier = 1,
    Properties,
    PropertiesByImageReaders,
    MetadataTags,
    Thumbnail,
    ComparableThumbnail,
    EmbeddedThumbnail,
    Region,
    VideoCheck,
    VideoFrame,
    VideoFrameOfChecked,
    StoredPng,     // the file handed over is PNG data the program stored itself
    HashThumbnail, // the embedded thumbnail reduced to maxPixel, else the comparable thumbnail
};
inline constexpr Road kLastRoad = Road::HashThumbnail;

// True for the roads that read a file as video (through FFmpeg).
inline constexpr bool readsVideo(Road road)
{
    return road == Road::VideoCheck || road == Road::VideoFrame || road == Road::VideoFrameOfChecked;
}

struct Request {
    Road road = Road::TypeIdentifier;
    QString path;
    int maxPixel = 0;
    bool applyOrientation = false;
    QRect rect;
    QSize size;
};

// A road's result: which fields mean something depends on the road.
struct Answer {
    bool has = false; // the optional result is present
    QString text;     // the type identifier
    QVariant value;   // the properties (a map) or the tags (a list)
    QImage image;     // a picture
    int reason = -1;  // a decode outcome's reason when it has no picture
    QSize pixels;     // with it: the size of a picture too large for its pixels
    // A video's check.
    bool isVideo = false;
    bool otherFormat = false;
    QByteArray refusal;
    QByteArray containerName;
    double frameRate = 0;
    QSize frameSize;
    // A library reported damage while the road ran, in a way that wrote no warning (an exception it
    // threw and the road caught): the reader that ran it reads no other file.
    bool libraryComplained = false;
};

// Tells the road running on this thread that a library reported damage it caught quietly.
void noteLibraryComplaint();

// Runs `request` on the file open at `fd` (the file `request.path` names, checked by the caller;
// for Road::StoredPng the program's own PNG data), asking `shouldStop` (may be empty) as the
// decoders do. Never throws for a damaged file: what went wrong is in the log and the answer.
Answer runRoad(const Request &request, int fd, const std::function<bool()> &shouldStop = {});

} // namespace platform::imaging
