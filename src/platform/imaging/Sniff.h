#pragma once

// What a picture file is, told once from its first bytes: the ladder every road climbs (the
// thumbnails, the previews, the properties and the type), and the one format Qt's readers are
// handed for the files none of our own readers takes. Internal to ImageSource.

#include "platform/imaging/ContainerChecks.h"
#include "platform/imaging/PngDecoder.h"

#include <QByteArray>

#include <optional>

class QIODevice;
class QImageReader;

namespace platform {
class RegularFile;
}

namespace platform::imaging {

// Bytes of a file's head that tell its kind.
inline constexpr qint64 kSniffLength = 64;

enum class PictureKind {
    Heif,    // libheif reads it (HeifContext)
    Png,     // PngDecoder
    PngIcon, // an icon or cursor whose entry shown is PNG data: PngDecoder at that entry
    Tiff,    // TiffDecoder
    Jpeg,    // starts with the JPEG signature: Qt's JPEG reader, behind our walk of its markers
    Other,   // a format Qt's readers are allowed (qtFormat), or none
};

struct Sniffed {
    PictureKind kind = PictureKind::Other;
    std::optional<PngExtent> iconEntry; // PngIcon: where its PNG lies in the file
    IcnsLayout icns;                    // an Apple icon's entries, walked once (isIcns otherwise false)
};

// The kind of the picture data that starts with `head` (at least kSniffLength bytes where it has
// them), icons apart: Heif, Png, Tiff, Jpeg or Other.
PictureKind kindOfHead(const QByteArray &head);

// The kind of `file`, told from `head` (its first bytes, at least kSniffLength of them where the
// file has them) and, for an icon, from its first entry.
Sniffed sniff(const RegularFile &file, const QByteArray &head);
Sniffed sniff(const RegularFile &file);

// The format among those Qt's readers are allowed (the formats the scan collects as photos and the
// previews show, by Qt's name) whose reader accepts the data `device` holds; absent when none does.
// No other installed reader is ever asked, so a file named .jpg holding what only another reader
// reads (MNG, XPM, PBM) is no picture.
std::optional<QByteArray> qtFormat(QIODevice *device);
std::optional<QByteArray> qtFormat(const RegularFile &file);

// Loads the Qt readers of those formats (and of TGA), and no other installed one: a process that
// cannot load a library later (a reader in its sandbox) loads them first.
void loadQtReaders();

// Points `reader` at `device` with the reader of `format` alone: Qt never looks further among its
// readers.
void pointReaderAt(QImageReader &reader, QIODevice *device, const QByteArray &format);

} // namespace platform::imaging
