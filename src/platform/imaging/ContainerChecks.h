#pragma once

// The checks of a container that every reader asks before a library sees the file: a WebP's
// chunks, a GIF's logical screen, an Apple icon's (ICNS) entries and a Windows icon's (ICO) first
// entry, a HEIF's items and the tiles its grids name. Each is one walk over the container's own
// structure, no picture data read; its result is kept by the caller and handed on (a WebP's walk
// also tells the metadata bound what exiv2 would copy), so no road walks a file twice. Internal
// to ImageSource.

#include "platform/Log.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace platform {
class RegularFile;
}

namespace platform::imaging {

// Where a block lies in a file: `length` bytes from `offset`.
struct FileExtent {
    qint64 offset = 0;
    qint64 length = 0;
};
using PngExtent = FileExtent;

// ---- WebP

// A WebP's chunks walked once: whether a reader may see it, and the metadata blocks exiv2 meets.
struct WebpChunks {
    bool isWebp = false;
    // Why no reader may see the file (its RIFF size or a chunk past what it holds; picture data
    // past what its pixels can take; past kMaxWebpOtherBytes of other chunks), for a log line;
    // empty when a reader may.
    SkipReason reason = SkipReason::Damaged;
    QString refusal;
    int metadataBlocks = 0;       // Exif, XMP, profile and unknown chunks at the top level
    qint64 metadataBytes = 0;     // their bytes within the file
    std::vector<FileExtent> exif; // the data of each EXIF chunk (at most kMaxWebpExifBlocks)
    static constexpr int kMaxWebpExifBlocks = 64;
};

// The chunks of `file` walked: the RIFF size and every chunk (an animation frame's too) within the
// bytes the file holds. Picture data (a frame's VP8 or VP8L bitstream and its alpha) may take four
// bytes for every pixel that can ever be decoded and a mebibyte of headers, more than any encoder
// writes: the pixels a still states counted at most to the full-decode cap, an animation frame's
// at most to its canvas; past that the file is damaged (a sparse gigabyte behind a canvas of
// 16384 x 16384, which Qt's reader would take whole into memory on every road). Not a WebP for
// any other file.
WebpChunks webpChunks(const RegularFile &file);

// Whether the WebP walked as `webp` may go to any reader (Qt's, exiv2); false with one line in the
// log naming `path` when it may not; true for a file that is no WebP.
bool webpMayBeRead(const QString &path, const WebpChunks &webp);
// The same, walking `file` first.
bool webpMayBeRead(const QString &path, const RegularFile &file);

// ---- GIF

// The logical screen a GIF's header states (every frame is painted on it); absent for a file that
// is no GIF.
std::optional<QSize> gifScreen(const RegularFile &file);

// Whether the GIF `file` at `path`, whose first frame Qt's reader states as `frame`, may be
// decoded: a frame of no area is damaged, and a screen (or frame) past the pixel cap too large,
// each with a line in the log.
bool gifMayBeDecoded(const QString &path, const RegularFile &file, QSize frame);

// ---- Icons

// An Apple icon's (ICNS) entries walked once.
struct IcnsEntry {
    QByteArray type;
    FileExtent extent; // the whole entry, its 8-byte header included
};
struct IcnsLayout {
    bool isIcns = false;
    // Laid out as one: its stated length within the file, and every entry, those its table of
    // contents names included, at least a header long and within that length (at most
    // kMaxIcnsEntries of them). Qt's icon reader takes those lengths as they stand, so an entry of
    // length 0 has it ask for gigabytes.
    bool wellFormed = false;
    std::vector<IcnsEntry> entries;
};
inline constexpr int kMaxIcnsEntries = 1000;
IcnsLayout icnsLayout(const RegularFile &file);

// The PNG the icon (ICO, or Apple's ICNS) or cursor (CUR) `file` shows: the entry Qt's reader for
// it shows (an ICO's first one, an ICNS's first of the type Qt's reader names), when that entry
// holds PNG data (which Qt's reader would read through Qt's PNG reader), as far as Qt's reader
// takes it; absent for any other file or entry, and for an ICNS that is not well formed. An ICNS's
// walk is kept in `icns` when given, for openReader to ask rather than walk it again.
std::optional<PngExtent> iconPngEntry(const RegularFile &file, IcnsLayout *icns = nullptr);

// ---- HEIF

// The most items a HEIF may hold, and the most tiles (or pictures of an overlay) one derived
// picture may name: a phone's 48 MP grid names some 200 tiles of 512 x 512, a 200 MP one under a
// thousand. libheif makes a record of every item and every reference as it opens the file, and
// looks every item's data up among all the item locations (8,000 items take it 2.5 s, 2,000 under
// 0.2 s), so these may name no more items either; a grid's decode decodes every tile it names.
inline constexpr qint64 kMaxHeifItems = 2048;
inline constexpr qint64 kMaxHeifTiles = 8192;
// The most references between items (of every kind), and the most boxes of properties.
inline constexpr qint64 kMaxHeifReferences = 32768;
// The most thumbnails and auxiliary pictures (depth, alpha, gain maps) the pictures of a HEIF may
// have in all, counted by their references: a phone writes a few. libheif gives a picture each
// one its references name, and finds each by a walk over all of them (7,999 thumbnails of one
// picture take it 3 s).
inline constexpr qint64 kMaxHeifThumbnails = 512;
// The smallest tile side a grid's picture is counted in: a grid naming more tiles than its
// picture holds tiles of this size, and more than kHeifTilesAnyPicture, is damaged.
inline constexpr qint64 kMinHeifTileSide = 128;
inline constexpr qint64 kHeifTilesAnyPicture = 256;

// Why libheif may not open the HEIF `file` (more items than kMaxHeifItems, more thumbnails and
// auxiliary pictures than kMaxHeifThumbnails, a derived picture naming more tiles than its
// picture needs or than kMaxHeifTiles), walked from its boxes (ftyp,
// meta and its iinf, iref and iprp) before libheif reads it; empty when it may, or when the file is
// no ISO media file.
struct HeifRefusal {
    SkipReason reason = SkipReason::Damaged;
    QString detail;
};
HeifRefusal heifRefusal(const RegularFile &file);

} // namespace platform::imaging
