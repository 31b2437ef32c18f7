#include "platform/imaging/MetadataBound.h"

#include "platform/imaging/ContainerChecks.h"
#include "platform/imaging/FileWindow.h"

#include "platform/Log.h"
#include "platform/imaging/PngChunks.h"
#include "platform/RegularFile.h"
#include "platform/imaging/TiffDirectoryWalk.h"

#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace platform::imaging {

namespace {

bool pastBound(const MetadataExtent &extent)
{
    return extent.blocks > kMaxMetadataBlocks || extent.bytes > kMaxMetadataBytes;
}

// Bytes of a block of `length` from `offset` that lie within the file.
qint64 within(qint64 offset, qint64 length, qint64 size)
{
    return std::clamp<qint64>(std::min(length, size - offset), 0, length);
}

// The chunks of a PNG besides its picture data that a decoder may read and exiv2 does not.
bool isPngPictureChunk(const char *type)
{
    static const char *const kinds[] = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "cHRM", "sRGB",
                                        "bKGD", "pHYs", "sBIT", "hIST", "sPLT", "tIME", "oFFs", "pCAL",
                                        "sCAL", "sTER", "acTL", "fcTL", "fdAT", "cICP", "mDCv", "cLLi"};
    return std::any_of(std::begin(kinds), std::end(kinds),
                       [type](const char *kind) { return std::memcmp(type, kind, 4) == 0; });
}

void walkExif(FileWindow &file, qint64 offset, qint64 length, MetadataExtent &extent);

void walkPng(FileWindow &file, MetadataExtent &extent)
{
    PngChunkWalk walk(
        [&file](qint64 offset, qint64 length) {
            const char *p = nullptr;
            return file.read(offset, length, p) ? p : nullptr;
        },
        file.size());
    PngChunk chunk;
    while (!pastBound(extent) && walk.next(chunk)) {
        // Critical chunks (the picture's own) and the ancillary ones a decoder reads are passed
        // over by exiv2 as here.
        if (!chunk.isCritical() && !isPngPictureChunk(chunk.type)) {
            ++extent.blocks;
            extent.bytes += within(chunk.dataOffset(), chunk.length, file.size());
        }
        if (chunk.is("eXIf"))
            walkExif(file, chunk.dataOffset(), chunk.length, extent);
    }
    // exiv2 walks every chunk to the end chunk, picture data and all.
    if (walk.end() == PngChunkWalk::End::PastBound)
        extent.structure = walk.reason();
}

// A WebP's metadata chunks as its one walk (webpChunks) found them, and the Exif block of each.
void walkWebp(FileWindow &file, const WebpChunks &webp, MetadataExtent &extent)
{
    extent.blocks += webp.metadataBlocks;
    extent.bytes += webp.metadataBytes;
    for (const FileExtent &exif : webp.exif)
        if (!pastBound(extent))
            walkExif(file, exif.offset, exif.length, extent);
}

// The markers of a JPEG up to its first scan, and the Exif block of the first APP1 segment that
// holds one (the one exiv2 reads), counted as walkTiff counts it.
void walkJpeg(const RegularFile &source, FileWindow &file, MetadataExtent &extent)
{
    JpegSegmentWalk walk([&source](qint64 offset, qint64 length) { return source.readAt(offset, length); }, file.size(),
                         JpegExtent::BeforeScan);
    JpegSegment segment;
    const char *p = nullptr;
    while (walk.next(segment)) {
        if (segment.marker == 0xE1 && segment.length >= 8 && file.read(segment.offset + 2, 6, p)
            && std::memcmp(p, "Exif\0\0", 6) == 0) {
            walkExif(file, segment.offset + 2, segment.length - 2, extent);
            return;
        }
    }
}

// The most directories a walk reads; past them the structure is taken as past the bounds (a chain
// of directories that loops, or a tree of sub-images with no end).
constexpr int kMaxTiffDirectories = 256;
// exiv2 reads no directory of more entries than this.
constexpr qint64 kMaxExivEntries = 256;

// The makers whose maker note links directories of its own, which exiv2 reads as it reads the
// Exif directory: Olympus its equipment, camera settings, raw development, image processing, focus
// and other directories (tags 0x2010 to 0x5000), Nikon and Samsung a preview directory (tags
// 0x0011, 0x0035), Sony a directory in Minolta's manner (tag 0xB028).
enum class Maker { None, Olympus, Nikon, Samsung, Sony };

// Whether `entry` of a maker note's directory of `maker` links directories: an offset (LONG, SLONG
// or IFD) in a tag the maker gives one.
bool linksDirectories(Maker maker, const TiffEntry &entry)
{
    if (entry.count == 0 || (entry.type != 4 && entry.type != 9 && entry.type != 13))
        return false;
    return (maker == Maker::Olympus && entry.tag >= 0x2010 && entry.tag <= 0x5000)
        || (maker == Maker::Nikon && entry.tag == 0x0011) || (maker == Maker::Samsung && entry.tag == 0x0035)
        || (maker == Maker::Sony && entry.tag == 0xB028);
}

// Where a maker note's directory starts past the header its maker writes (as exiv2 tells the
// kinds apart, by its signature or, for a note without one, by the camera's Make), whether it
// holds a TIFF header of its own, and whether its offsets count from the note's start (its byte
// order then at `orderAt`, little-endian where that is kLittle, the outer one where it is kOuter).
struct MakerNoteStart {
    static constexpr qint64 kLittle = -1;
    static constexpr qint64 kOuter = -2;
    qint64 skip = 0;
    bool ownHeader = false;
    bool ownBase = false;
    qint64 orderAt = kLittle;
    Maker maker = Maker::None;
};

MakerNoteStart makerNoteStart(const char *head, qint64 length, const QByteArray &make)
{
    struct Kind {
        const char *signature;
        int size;
        MakerNoteStart start;
    };
    static const Kind kinds[] = {{"Nikon\0\x02", 7, {10, true, false, MakerNoteStart::kLittle, Maker::Nikon}},
                                 {"Nikon\0\x01", 7, {8}},
                                 {"OLYMPUS\0", 8, {12, false, true, 8, Maker::Olympus}},
                                 {"OM SYSTEM\0", 10, {16, false, true, 12, Maker::Olympus}},
                                 {"OLYMP\0", 6, {8, false, false, MakerNoteStart::kLittle, Maker::Olympus}},
                                 {"FUJIFILM", 8, {12, false, true, MakerNoteStart::kLittle}},
                                 {"SIGMA\0", 6, {10}},
                                 {"FOVEON\0", 7, {10}},
                                 {"SONY DSC ", 9, {12, false, false, MakerNoteStart::kLittle, Maker::Sony}},
                                 {"PENTAX ", 7, {10}},
                                 {"AOC\0", 4, {6}},
                                 {"Panasonic", 9, {12}},
                                 {"QVC\0", 4, {6}},
                                 {"Apple iOS", 9, {14}},
                                 {"LEICA", 5, {8}}};
    for (const Kind &kind : kinds)
        if (length >= kind.size && std::memcmp(head, kind.signature, size_t(kind.size)) == 0)
            return kind.start;
    // A directory right at its start (Canon, Minolta, Samsung and others); Samsung's offsets count
    // from there.
    if (make.startsWith("SAMSUNG"))
        return {0, false, true, MakerNoteStart::kOuter, Maker::Samsung};
    return {};
}

// Counts into `extent` what exiv2 copies of the TIFF structure `tiff`: an entry, and a record of
// it, for every field of every directory it reads, and each field's data once for every entry that
// names it (entries that all point at one large block cost that block each time). The directories:
// the chain from IFD0 to IFD3, up to nine sub-images of each, the Exif, GPS and interoperability
// directories wherever they are linked, and the maker note, which exiv2 parses as a directory of
// its own, with the directories it links in turn (up to nine from each entry that names them). A
// structure that is a maker note's of `maker` starts with that directory.
void walkTiff(TiffDirectoryWalk &tiff, TiffBytes &bytes, qint64 base, MetadataExtent &extent, Maker maker = Maker::None)
{
    if (!tiff.isTiff())
        return;
    struct Directory {
        qint64 offset;
        int chain;   // place in the chain from IFD0 (0 to 3), or -1 for a linked directory
        Maker maker; // the maker whose maker note this directory is, if any
    };
    std::vector<Directory> pending{{tiff.firstDirectory(), 0, maker}};
    QSet<qint64> seen;
    QByteArray make; // the camera's Make, as IFD0 states it (read before the Exif directory)
    while (!pending.empty() && !pastBound(extent)) {
        const Directory directory = pending.back();
        pending.pop_back();
        if (seen.contains(directory.offset))
            continue;
        if (seen.size() >= kMaxTiffDirectories) {
            extent.blocks = std::max(extent.blocks, kMaxMetadataBlocks + 1);
            return;
        }
        seen.insert(directory.offset);
        const qint64 entries = tiff.entryCount(directory.offset);
        if (entries < 0 || (!tiff.isBig() && entries > kMaxExivEntries))
            continue;
        extent.blocks += int(entries);
        extent.bytes +=
            tiff.within(directory.offset, tiff.countSize() + tiff.entrySize() * entries + tiff.offsetSize());
        for (qint64 i = 0; i < entries && !pastBound(extent); ++i) {
            TiffEntry entry;
            if (!tiff.entry(directory.offset, i, entry))
                return;
            // exiv2 takes no data that claims more than the whole structure, and cuts the rest at its end.
            const bool held = entry.bytes <= tiff.length();
            if (!entry.inlined && held)
                extent.bytes += tiff.within(entry.data, entry.bytes);
            if (entry.tag == 271 && directory.chain == 0 && entry.count > 0) {
                const char *text = nullptr;
                const qint64 length = std::min<qint64>(entry.bytes, 16);
                if (bytes.read(base + entry.data, length, text))
                    make = QByteArray(text, length);
            }
            if (directory.maker != Maker::None) {
                // Offsets in the entry or where it points, as for the sub-images.
                if (linksDirectories(directory.maker, entry))
                    for (qint64 k = 0; k < std::min<qint64>(qint64(entry.count), 9); ++k)
                        if (const std::optional<qint64> linked = tiff.offsetAt(entry.data + tiff.offsetSize() * k))
                            pending.push_back({*linked, -1, Maker::None});
            } else if (entry.tag == 34665 || entry.tag == 34853 || entry.tag == 40965) {
                if (const std::optional<qint64> linked = tiff.integer(entry))
                    pending.push_back({*linked, -1, Maker::None});
            } else if (entry.tag == 330 && entry.count > 0) {
                // SubIFDs: the offsets of the sub-images, in the entry or where it points.
                for (qint64 k = 0; k < std::min<qint64>(qint64(entry.count), 9); ++k)
                    if (const std::optional<qint64> linked = tiff.offsetAt(entry.data + tiff.offsetSize() * k))
                        pending.push_back({*linked, -1, Maker::None});
            } else if (entry.tag == 37500 && !entry.inlined && held && entry.bytes >= 14) {
                // The maker note: a directory after its maker's header, counted from the outer
                // header, from a TIFF header of its own or from the note's start.
                const char *head = nullptr;
                if (!bytes.read(base + entry.data, 16, head))
                    continue;
                const MakerNoteStart start = makerNoteStart(head, entry.bytes, make);
                if (start.ownHeader || start.ownBase) {
                    const bool little = start.orderAt == MakerNoteStart::kOuter ? tiff.isLittleEndian()
                        : start.orderAt == MakerNoteStart::kLittle              ? true
                                                                   : std::memcmp(head + start.orderAt, "MM", 2) != 0;
                    const qint64 from = start.ownHeader ? entry.data + start.skip : entry.data;
                    const qint64 length = tiff.within(from, entry.bytes - (from - entry.data));
                    TiffDirectoryWalk inner = start.ownHeader
                        ? TiffDirectoryWalk(bytes, base + from, length)
                        : TiffDirectoryWalk(bytes, base + from, length, little, start.skip);
                    MetadataExtent note;
                    walkTiff(inner, bytes, base + from, note, start.maker);
                    extent.blocks += note.blocks;
                    extent.bytes += note.bytes;
                } else {
                    pending.push_back({entry.data + start.skip, -1, start.maker});
                }
            }
        }
        const qint64 next = tiff.nextDirectory(directory.offset, entries);
        if (directory.chain >= 0 && directory.chain < 3 && next != 0)
            pending.push_back({next, directory.chain + 1, Maker::None});
    }
}

// The Exif block (a TIFF structure, after an "Exif\0\0" signature where one stands) of `length`
// bytes at `offset`, counted as walkTiff counts it.
void walkExif(FileWindow &file, qint64 offset, qint64 length, MetadataExtent &extent)
{
    const char *p = nullptr;
    if (length >= 6 && file.read(offset, 6, p) && std::memcmp(p, "Exif\0\0", 6) == 0) {
        offset += 6;
        length -= 6;
    }
    TiffDirectoryWalk tiff(file, offset, std::min(length, file.size() - offset));
    walkTiff(tiff, file, offset, extent);
}

} // namespace

TiffOpening tiffOpening(const RegularFile &file)
{
    FileWindow window(file);
    return tiffOpening(window, window.size());
}

TiffOpening tiffOpening(TiffBytes &bytes, qint64 length)
{
    TiffOpening opening;
    TiffDirectoryWalk tiff(bytes, 0, length);
    if (!tiff.isTiff())
        return opening;
    opening.isTiff = true;
    const qint64 directory = tiff.firstDirectory();
    opening.entries = tiff.entryCount(directory);
    const qint64 entries = std::clamp<qint64>(opening.entries, 0, kMaxTiffEntries);
    // libtiff takes the samples a pixel in any integer type, and the first of a field given twice.
    std::optional<qint64> samples;
    qint64 largest = 0;
    for (qint64 i = 0; i < entries; ++i) {
        TiffEntry entry;
        if (!tiff.entry(directory, i, entry))
            break;
        if (entry.tag == 277 && !samples)
            samples = tiff.integer(entry);
        if (entry.tag == 273 || entry.tag == 324) // StripOffsets, TileOffsets
            opening.strips = std::max(opening.strips, qint64(std::min<quint64>(entry.count, quint64(1) << 62)));
        if (entry.inlined)
            continue; // the value lies within its entry
        const qint64 present = tiff.within(entry.data, entry.bytes);
        opening.fieldBytes += present;
        largest = std::max(largest, present);
    }
    opening.fieldBytes += largest;
    opening.samples = samples.value_or(1);
    return opening;
}

namespace {

// The NewSubfileType of the directory at `directory`, bit 0 of which marks a reduced copy of the
// first picture; 0 (a picture of its own) when the directory does not state one, absent when it
// does not read.
std::optional<qint64> subfileType(TiffDirectoryWalk &tiff, qint64 directory, qint64 entries)
{
    for (qint64 i = 0; i < entries; ++i) {
        TiffEntry entry;
        if (!tiff.entry(directory, i, entry))
            return std::nullopt;
        if (entry.tag == 254)
            return tiff.integer(entry).value_or(0);
    }
    return 0;
}

} // namespace

bool tiffSecondDirectoryIsReducedCopy(const RegularFile &file)
{
    FileWindow window(file);
    TiffDirectoryWalk tiff(window, 0, window.size());
    if (!tiff.isTiff())
        return false;
    const qint64 first = tiff.firstDirectory();
    const qint64 second = tiff.nextDirectory(first, std::max<qint64>(tiff.entryCount(first), 0));
    const qint64 entries = second > 0 ? tiff.entryCount(second) : -1;
    return entries >= 0 && (subfileType(tiff, second, entries).value_or(0) & 1) != 0;
}

bool tiffPreviewsShowTheFirstPicture(const RegularFile &file)
{
    // Past this many, a file is a document of pages, never a picture with its reductions.
    constexpr int kMostDirectories = 64;
    FileWindow window(file);
    TiffDirectoryWalk tiff(window, 0, window.size());
    if (!tiff.isTiff())
        return true;
    const qint64 first = tiff.firstDirectory();
    const qint64 firstEntries = tiff.entryCount(first);
    if (firstEntries < 0)
        return false;
    std::vector<qint64> others;
    // The first directory's sub-images (SubIFDs).
    for (qint64 i = 0; i < firstEntries; ++i) {
        TiffEntry entry;
        if (!tiff.entry(first, i, entry))
            return false;
        if (entry.tag != 330)
            continue;
        if (entry.count > quint64(kMostDirectories))
            return false;
        for (quint64 k = 0; k < entry.count; ++k) {
            const std::optional<qint64> offset = tiff.integerAt(entry, k);
            if (!offset)
                return false;
            others.push_back(*offset);
        }
    }
    // The directories after it.
    std::vector<qint64> chain{first};
    for (qint64 at = tiff.nextDirectory(first, firstEntries); at > 0;) {
        if (std::find(chain.begin(), chain.end(), at) != chain.end())
            break; // a loop back
        if (int(chain.size()) > kMostDirectories)
            return false;
        chain.push_back(at);
        others.push_back(at);
        const qint64 entries = tiff.entryCount(at);
        if (entries < 0)
            return false;
        at = tiff.nextDirectory(at, entries);
    }
    for (const qint64 directory : others) {
        const qint64 entries = tiff.entryCount(directory);
        const std::optional<qint64> type = entries < 0 ? std::nullopt : subfileType(tiff, directory, entries);
        if (!type || (*type & 1) == 0)
            return false;
    }
    return true;
}

std::vector<FileSpan> tiffPictureData(const RegularFile &file)
{
    constexpr quint64 kMostSpans = 65'536;
    FileWindow window(file);
    TiffDirectoryWalk tiff(window, 0, window.size());
    if (!tiff.isTiff())
        return {};
    const qint64 directory = tiff.firstDirectory();
    const qint64 entries = tiff.entryCount(directory);
    TiffEntry offsets, counts;
    for (qint64 i = 0; i < entries; ++i) {
        TiffEntry entry;
        if (!tiff.entry(directory, i, entry))
            return {};
        if (entry.tag == 254 && (tiff.integer(entry).value_or(0) & 1) != 0)
            return {}; // NewSubfileType: a reduced copy
        if ((entry.tag == 273 || entry.tag == 324) && offsets.tag == 0)
            offsets = entry;
        if ((entry.tag == 279 || entry.tag == 325) && counts.tag == 0)
            counts = entry;
    }
    const qint64 size = tiffTypeBytes(offsets.type);
    if (offsets.tag == 0 || offsets.count != counts.count || offsets.count > kMostSpans || size < 2
        || size != tiffTypeBytes(counts.type))
        return {};
    std::vector<FileSpan> spans;
    for (qint64 k = 0; k < qint64(offsets.count); ++k) {
        const std::optional<qint64> offset = tiff.integerAt(offsets, quint64(k)),
                                    length = tiff.integerAt(counts, quint64(k));
        if (!offset || !length)
            return {};
        const qint64 held = tiff.within(*offset, *length);
        if (held > 0)
            spans.push_back({*offset, held});
    }
    std::sort(spans.begin(), spans.end(), [](FileSpan a, FileSpan b) { return a.offset < b.offset; });
    std::vector<FileSpan> merged;
    for (const FileSpan &span : spans) {
        if (!merged.empty() && span.offset <= merged.back().offset + merged.back().length)
            merged.back().length = std::max(merged.back().length, span.offset + span.length - merged.back().offset);
        else
            merged.push_back(span);
    }
    return merged;
}

QString MetadataExtent::refusal() const
{
    if (!structure.isEmpty())
        return structure;
    if (blocks > kMaxMetadataBlocks)
        return QStringLiteral("more than %1 metadata blocks").arg(kMaxMetadataBlocks);
    if (bytes > kMaxMetadataBytes)
        return QStringLiteral("more than %1 MB of metadata").arg(kMaxMetadataBytes / (1024 * 1024));
    return {};
}

MetadataExtent metadataExtent(const RegularFile &file, const WebpChunks *webp)
{
    MetadataExtent extent;
    FileWindow window(file);
    const char *head = nullptr;
    if (!window.read(0, 12, head))
        return extent;
    if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0)
        walkPng(window, extent);
    else if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
        walkWebp(window, webp ? *webp : webpChunks(file), extent);
    else if (std::memcmp(head, "II", 2) == 0 || std::memcmp(head, "MM", 2) == 0)
        walkExif(window, 0, window.size(), extent);
    else if (quint8(head[0]) == 0xFF && quint8(head[1]) == 0xD8)
        walkJpeg(file, window, extent);
    return extent;
}

bool metadataMayBeRead(const QString &path, const RegularFile &file, const WebpChunks *webp)
{
    // A damaged WebP goes to no library, the metadata library included; its one walk tells both.
    std::optional<WebpChunks> walked;
    if (!webp) {
        walked = webpChunks(file);
        webp = &*walked;
    }
    if (!webpMayBeRead(path, *webp))
        return false;
    const QString refusal = metadataExtent(file, webp->isWebp ? webp : nullptr).refusal();
    if (refusal.isEmpty())
        return true;
    logSkippedMetadata(lcPlatform(), path, SkipReason::TooLarge, refusal);
    return false;
}

} // namespace platform::imaging
