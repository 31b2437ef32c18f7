#pragma once

#include "platform/imaging/DecodeOutcome.h"
#include "platform/imaging/ImageProperties.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Reads one image file: what it is, its properties and metadata (exiv2), and decoded pictures
// (Qt image readers; libheif for HEIC/HEIF). Nothing is read until asked. Each call asks its road
// (platform/imaging/Roads.h) through the one door (platform/readers/ReadingDoor.h) on the file
// opened here: in a reader process, whose answer comes back by value, or in this process when the
// program reads there; a reader that fails leaves the call without a result, with a line in the log.
class ImageSource
{
public:
    // `shouldStop`, when given, is the stop switch of the work that asks (a scan's): a PNG's
    // decode asks it as it reads and gives up, absent and without a line in the log, once it
    // answers true.
    explicit ImageSource(const QString &path, std::function<bool()> shouldStop = {});

    const QString &path() const { return path_; }
    // A type identifier such as "public.jpeg", "public.png", "public.tiff", "public.heic", told from
    // the file's contents; absent when the file is missing or no known image format.
    std::optional<QString> typeIdentifier() const;
    // Properties of image 0 (keys above); absent when the file is not an image, or is a JPEG whose
    // frame header (its pixel size) cannot be read. A JPEG is read through one open (format from
    // its first bytes, frame header parsed, from memory when the file is small; metadata from the
    // same descriptor); other files as by propertiesByImageReaders, with the same result either way.
    // A PNG, TIFF or WebP with more metadata than exiv2 is given (16 MB, 2,000 blocks:
    // MetadataBound), or a JPEG whose Exif block would have it copy as much, has its picture's
    // properties without the metadata, and a line in the log.
    std::optional<QVariantMap> properties() const;
    // The same properties read the plain way: the format told by Qt's image readers probing the
    // contents, the header by a Qt reader for that format, the metadata by exiv2 opening the file
    // itself. Slower; the baseline the faster reading is held to.
    std::optional<QVariantMap> propertiesByImageReaders() const;
    // Metadata tags of image 0 (Exif, IPTC and XMP), each a map with "namespace", "prefix", "name",
    // "value", "type" and, when it has any, "qualifiers". Absent when the file is not a readable
    // image; empty when it carries none, or more than exiv2 is given (as for properties()).
    std::optional<QVariantList> metadataTags() const;
    // The whole image decoded at a size whose longer side is at most maxPixel (never enlarged),
    // turned upright by its orientation when applyOrientation. Absent when it cannot be decoded.
    // The cost is bounded: a JPEG is always decoded at reduced scale from its compressed data; no
    // picture is decoded at full size above 50 megapixels. Decodes running at once on several
    // threads share a memory budget; one whose decoder needs more than 100 MB (a progressive JPEG
    // keeps all its coefficients: some 146 MB at 48 MP) runs alone, and one that would need more than
    // 1 GB (or a quarter of the machine's memory) is not decoded: such a picture gives its largest
    // embedded preview instead, or nothing, and a line naming it goes to the log. A JPEG (or an
    // embedded one) with more marker segments or metadata than any camera writes, anywhere up to
    // its end, is refused before any decoder sees it, with a line in the log.
    std::optional<QImage> thumbnail(int maxPixel, bool applyOrientation) const;
    // As thumbnail(), with the reason when there is no picture.
    DecodeOutcome thumbnailOutcome(int maxPixel, bool applyOrientation) const;
    // As thumbnail(), for comparing pictures (the perceptual hash): a JPEG is shrunk by its decoder
    // only down to twice the thumbnail's size, so that the averaging that follows does most of the
    // reduction, as it does for a lossless copy of the JPEG's pixels (PNG, TIFF) decoded whole.
    std::optional<QImage> comparableThumbnail(int maxPixel, bool applyOrientation) const;
    // The picture the perceptual hash starts from, in one read: the Exif thumbnail the file embeds
    // (embeddedThumbnail) reduced by area averaging to fit within maxPixel, when it has one, else
    // comparableThumbnail(maxPixel, applyOrientation). Absent when neither gives a picture.
    std::optional<QImage> hashThumbnail(int maxPixel, bool applyOrientation) const;
    // The Exif thumbnail the file embeds (read by exiv2 without decoding the picture), turned upright
    // by the picture's orientation when applyOrientation. Absent when there is none, or when its
    // proportions differ from the picture's (a thumbnail with black bands, or a stale one).
    std::optional<QImage> embeddedThumbnail(bool applyOrientation) const;
    // The part `rect` of the picture (in the pixels of its full size, turned upright when
    // applyOrientation; clipped to the picture) decoded at `size` or less: the part's own
    // proportions, never larger than its own pixels. Bounded as thumbnail() is: a JPEG decodes
    // only the rows down to the part, at the smallest reduced scale that still gives `size`, under
    // the shared memory budget; another picture is decoded whole, up to 50 megapixels. Absent when
    // it cannot be decoded, or when the part lies outside the picture.
    std::optional<QImage> region(const QRect &rect, QSize size, bool applyOrientation) const;

    // True when the file at `path` is a regular file that starts with the JPEG signature (FF D8)
    // and whose frame header reads in the plain layout within its first 256 KiB: its properties()
    // are then never absent. Reads the first 8 KiB (more only when the header lies further on).
    static bool hasJpegFrameHeader(const QString &path);
    // True when the file at `path` is a regular file whose first bytes name a picture of a format
    // the program reads: a JPEG whose frame header reads (as hasJpegFrameHeader), or the signature
    // of a PNG, a TIFF, a HEIF, a WebP, a GIF or a BMP (of which a reader that answers always gives
    // properties). Only those bytes are read, here, through one open: no library is handed them.
    // When true and `head` is given, it receives the bytes read from the file's start: at least its
    // first 4 KiB (all of it when smaller), fewer only after a read error.
    static bool hasPictureHead(const QString &path, QByteArray *head = nullptr);

    // A picture the program stored itself as PNG data (a scan-list entry's icon), decoded whole in a
    // reader when its header states no side past `maxSide`; null otherwise and for damaged data.
    static QImage storedPngPicture(const QByteArray &png, int maxSide);

    // Sets up the metadata library once (HEIC metadata on, its log kept off the terminal, and the
    // image decoders' complaints about damaged files too). Called by every ImageSource; safe from
    // any thread.
    static void initializeLibraries();

private:
    QString path_;
    std::function<bool()> shouldStop_;
};

// Reads ahead, in one exchange with a reader for many files, what the work on this thread is about
// to ask of them one by one (a run of a scan's files): while it lives, an ImageSource call on this
// thread for one of those files and the same road takes what was read, once, and the thread's
// SkipRecord hears what reading it heard; the lines were written as it was read. A file whose open
// is refused is not read ahead (its call opens it again and is refused as before). When roads run
// in this process nothing is read ahead: there is no exchange to save. Scopes nest; the innermost
// one is asked first.
class ReadAhead
{
public:
    ReadAhead();
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // ImageSource(path, shouldStop).properties() of each path.
    void properties(const QStringList &paths, const std::function<bool()> &shouldStop = {});
    // ImageSource(path, shouldStop).hashThumbnail(maxPixel, applyOrientation) of each path.
    void hashThumbnails(const QStringList &paths, int maxPixel, bool applyOrientation,
                        const std::function<bool()> &shouldStop = {});
    // ImageSource(path, shouldStop).metadataTags() of each path.
    void metadataTags(const QStringList &paths, const std::function<bool()> &shouldStop = {});

    // How many of `count` files a run on one of `threads` threads should hold so that reading it
    // ahead pays (a frame per run, and few readers for a handful of files) while the threads still
    // share the work: 0 when nothing is read ahead (the work's own choice then stands). The runs of
    // all threads, open at once, hold at most a quarter of the files the program may open.
    static size_t runLength(size_t count, unsigned threads);
    // How many workers a pass of `threads` threads whose runs are read ahead should run: two more
    // when the reading is done by readers, so that while one worker works on what its reader
    // answered, another's reader reads (neither the reader nor the core waits for the other).
    static unsigned workers(unsigned threads);
    // The same for work that decodes each file, whose cost grows with its size: a run also holds
    // about kDecodeRunBytes of files (`bytes`, all `count` files together), so a run of large photos
    // is short and the threads stay balanced, and one of small photos long.
    static size_t runLength(size_t count, unsigned threads, quint64 bytes);
    static constexpr quint64 kDecodeRunBytes = 1024 * 1024;

    struct Entry;

private:
    friend struct ReadAheadAccess;
    std::vector<Entry> entries_;
    ReadAhead *outer_;
};

} // namespace platform
