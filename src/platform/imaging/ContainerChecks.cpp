#include "platform/imaging/ContainerChecks.h"

#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/FileWindow.h"
#include "platform/imaging/CodedPictureSizes.h"
#include "platform/imaging/Sniff.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>

namespace platform::imaging {

namespace {

quint32 little32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

qint64 little24(const char *p)
{
    return qint64(quint8(p[0])) | qint64(quint8(p[1])) << 8 | qint64(quint8(p[2])) << 16;
}

quint32 big32(const char *p)
{
    return qFromBigEndian<quint32>(p);
}

quint16 big16(const char *p)
{
    return qFromBigEndian<quint16>(p);
}

// An item's number, of 2 or 4 bytes.
quint32 itemNumber(const char *p, int bytes)
{
    return bytes == 2 ? big16(p) : big32(p);
}

bool isType(const char *type, const char *kind)
{
    return std::memcmp(type, kind, 4) == 0;
}

// ---- WebP

// The most chunks a WebP may hold, its animation frames' included (a frame takes two or three).
constexpr qint64 kMaxWebpChunks = 1 << 20;

// The chunks of a WebP from `from` to `end` (the RIFF container's end, or an animation frame's),
// each handed to `visit` (its type, where its data starts, its length) once it is known to lie
// within them; false, with `damage` told, at the first that does not or that `visit` refuses.
template <typename Visit>
bool walkWebpChunks(FileWindow &file, qint64 from, qint64 end, const QString &container, QString &damage,
                    qint64 &chunks, Visit visit)
{
    for (qint64 at = from; at <= end - 8;) {
        // A sparse gigabyte of empty chunks would take seconds to walk.
        if (++chunks > kMaxWebpChunks) {
            damage = QStringLiteral("more than %1 chunks").arg(kMaxWebpChunks);
            return false;
        }
        const char *p = file.read(at, 8);
        if (!p) {
            damage = QStringLiteral("a chunk that cannot be read");
            return false;
        }
        char type[4];
        std::memcpy(type, p, 4);
        const qint64 length = little32(p + 4);
        if (length > end - at - 8) {
            damage = QStringLiteral("its %1 chunk claims %2 bytes, more than %3 holds")
                         .arg(QString::fromLatin1(type, 4).trimmed())
                         .arg(length)
                         .arg(container);
            return false;
        }
        if (!visit(type, at + 8, length))
            return false;
        at += 8 + length + (length & 1);
    }
    return true;
}

// The pixels the VP8 or VP8L bitstream of `length` bytes at `at` states; 0 when it states none.
qint64 webpBitstreamPixels(FileWindow &file, const char *type, qint64 at, qint64 length)
{
    if (isType(type, "VP8L")) {
        // The signature byte, then the width and the height less one, 14 bits each.
        const char *p = length >= 5 ? file.read(at, 5) : nullptr;
        if (!p || quint8(p[0]) != 0x2F)
            return 0;
        const quint32 bits = little32(p + 1);
        return qint64((bits & 0x3FFF) + 1) * qint64(((bits >> 14) & 0x3FFF) + 1);
    }
    // A key frame's tag and start code, then the width and the height in 14 bits each.
    const char *p = length >= 10 ? file.read(at, 10) : nullptr;
    if (!p || std::memcmp(p + 3, "\x9d\x01\x2a", 3) != 0)
        return 0;
    return qint64(qFromLittleEndian<quint16>(p + 6) & 0x3FFF) * qint64(qFromLittleEndian<quint16>(p + 8) & 0x3FFF);
}

// The picture data of one frame of a WebP: its bitstream and its alpha chunk.
struct WebpFrame {
    qint64 stated = 0;    // pixels its header (an animation frame's) states
    qint64 bitstream = 0; // pixels its bitstream states
    qint64 bytes = 0;

    bool add(FileWindow &file, const char *type, qint64 at, qint64 length)
    {
        const bool isBitstream = isType(type, "VP8 ") || isType(type, "VP8L");
        if (!isBitstream && !isType(type, "ALPH"))
            return false;
        if (isBitstream)
            bitstream = std::max(bitstream, webpBitstreamPixels(file, type, at, length));
        bytes += length;
        return true;
    }
    // No encoder writes more than four bytes a pixel (the pixels as they stand, uncompressed) and
    // some headers, and no more pixels are ever decoded than `most`: a frame whose data passes
    // that is no picture.
    bool withinBound(qint64 most, QString &damage) const
    {
        const qint64 pixels = std::min(std::max(stated, bitstream), most);
        if (bytes <= 4 * pixels + kMaxWebpHeaderBytes)
            return true;
        damage = QStringLiteral("%1 bytes of picture data for %2 pixels").arg(bytes).arg(pixels);
        return false;
    }
    static constexpr qint64 kMaxWebpHeaderBytes = 1024 * 1024;
};

// Qt's reader takes a WebP whole into memory before it decodes a pixel, whatever its chunks hold:
// past its picture data, no more than this (four times the metadata exiv2 is given, beyond which
// the metadata alone is left out).
constexpr qint64 kMaxWebpOtherBytes = 4 * 16 * 1024 * 1024;

// ---- HEIF

// An ISO media box: its type, and where its body lies.
struct Box {
    char type[4] = {};
    qint64 body = 0; // where its body starts (past the size, the type and any large size)
    qint64 end = 0;  // where it ends
};

// The boxes from `from` to `end`, each handed to `visit`; false at the first that does not lie
// within them (a box of size 0 runs to `end`), when `visit` says so, or (with `crowded` set) past
// `most` boxes.
template <typename Visit>
bool walkBoxes(FileWindow &file, qint64 from, qint64 end, qint64 most, bool &crowded, Visit visit)
{
    qint64 count = 0;
    for (qint64 at = from; at <= end - 8; ++count) {
        if (count >= most) {
            crowded = true;
            return false;
        }
        const char *p = file.read(at, 8);
        if (!p)
            return false;
        Box box;
        std::memcpy(box.type, p + 4, 4);
        qint64 size = big32(p);
        box.body = at + 8;
        if (size == 1) {
            const char *large = file.read(at + 8, 8);
            if (!large)
                return false;
            const quint64 wide = qFromBigEndian<quint64>(large);
            size = wide > quint64(end - at) ? end - at + 1 : qint64(wide);
            box.body += 8;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < box.body - at || size > end - at)
            return false;
        box.end = at + size;
        if (!visit(box))
            return false;
        at = box.end;
    }
    return true;
}

// Where an item's data lies, as the item locations (iloc) state it: in the file (construction 0)
// or in the item data box (1), in extents read one after another.
struct ItemData {
    int construction = 0;
    qint64 base = 0;
    std::vector<std::pair<qint64, qint64>> extents; // offset, length (0: to the end)
};

// The most extents of one item libheif reads; an item of more it refuses.
constexpr quint32 kMaxHeifItemExtents = 32;

// The item locations of `iloc` into `items`; false where the box does not walk. The extents of
// version 1 have an index when `indexInVersion1`: some versions of libheif read it there, others
// only in version 2.
bool walkIloc(FileWindow &window, const Box &iloc, std::map<quint32, ItemData> &items, bool indexInVersion1)
{
    const char *head = window.read(iloc.body, 6);
    if (!head)
        return false;
    const int version = quint8(head[0]);
    if (version > 2)
        return false;
    const int offsetBytes = quint8(head[4]) >> 4, lengthBytes = quint8(head[4]) & 15;
    const int baseBytes = quint8(head[5]) >> 4, indexBytes = version >= 1 + !indexInVersion1 ? quint8(head[5]) & 15 : 0;
    // Fields of 0, 4 or 8 bytes, and libheif reads 1 and 2 as well.
    const auto sane = [](int bytes) { return bytes <= 2 || bytes == 4 || bytes == 8; };
    if (!sane(offsetBytes) || !sane(lengthBytes) || !sane(baseBytes) || !sane(indexBytes))
        return false;
    qint64 at = iloc.body + 6;
    const auto number = [&](int bytes, quint64 &value) {
        const char *p = bytes ? window.read(at, bytes) : "";
        if (!p || at + bytes > iloc.end)
            return false;
        value = bytes == 8 ? qFromBigEndian<quint64>(p)
            : bytes == 4   ? big32(p)
            : bytes == 2   ? big16(p)
            : bytes == 1   ? quint8(p[0])
                           : 0;
        at += bytes;
        return true;
    };
    const int idBytes = version < 2 ? 2 : 4;
    quint64 count = 0;
    if (!number(idBytes, count))
        return false;
    for (quint64 i = 0; i < count && i < quint64(kMaxHeifItems); ++i) {
        quint64 id = 0, construction = 0, reference = 0, base = 0, extents = 0;
        if (!number(idBytes, id) || (version >= 1 && !number(2, construction)) || !number(2, reference)
            || !number(baseBytes, base) || !number(2, extents) || extents > kMaxHeifItemExtents)
            return false;
        ItemData data;
        data.construction = int(construction & 15);
        data.base = qint64(std::min<quint64>(base, quint64(1) << 62));
        for (quint64 e = 0; e < extents; ++e) {
            quint64 index = 0, offset = 0, length = 0;
            if (!number(indexBytes, index) || !number(offsetBytes, offset) || !number(lengthBytes, length))
                return false;
            data.extents.emplace_back(qint64(std::min<quint64>(offset, quint64(1) << 62)),
                                      qint64(std::min<quint64>(length, quint64(1) << 62)));
        }
        // An item stored elsewhere than this file is not read here.
        if (reference == 0)
            items[quint32(id)] = std::move(data);
    }
    return true;
}

// An item's data as libheif reads it: its extents one after another, from the file or from the
// item data box whose body starts at `idat` (as libheif does, an extent is read on past the item
// data box's end, to the file's).
class ItemStream
{
public:
    ItemStream(FileWindow &window, const ItemData &data, qint64 idat)
        : window_(window)
    {
        qint64 from = 0;
        if (data.construction == 1 && idat > 0)
            from = idat;
        else if (data.construction != 0)
            return;
        for (const auto &[offset, length] : data.extents) {
            const qint64 at = from + data.base + offset;
            if (at < from || at >= window.size())
                break;
            const qint64 available = window.size() - at;
            parts_.emplace_back(at, length == 0 ? available : std::min(length, available));
            size_ += parts_.back().second;
            if (length > available)
                break;
        }
    }

    qint64 size() const { return size_; }

    // `length` bytes from `position` (fewer where the data ends first).
    QByteArray read(qint64 position, qint64 length) const
    {
        QByteArray bytes;
        for (const auto &[at, partLength] : parts_) {
            if (bytes.size() >= length)
                break;
            if (position >= partLength) {
                position -= partLength;
                continue;
            }
            const qint64 take = std::min<qint64>(partLength - position, length - bytes.size());
            const char *p = window_.read(at + position, take);
            if (!p)
                break;
            bytes.append(p, take);
            position = 0;
        }
        return bytes;
    }

private:
    FileWindow &window_;
    std::vector<std::pair<qint64, qint64>> parts_; // where in the file, how long
    qint64 size_ = 0;
};

// The most coded units the walk of a HEIF's coded pictures reads: a phone's photo holds a few
// hundred, one a tile.
constexpr qint64 kMaxHeifCodedUnits = 1 << 18;
// How much of a sequence parameter set is read: its size comes within its first hundred bytes.
constexpr qint64 kSequenceHeadBytes = 512;
// How much larger than its stated picture a coded picture may be: coded sizes are whole coding
// blocks (of up to 64 x 64), cropped to the picture's.
constexpr int kCodedMargin = 64;

// The larger of `largest` and `size`, when a unit states one.
QSize withSize(QSize largest, const std::optional<QSize> &size)
{
    return size ? largest.expandedTo(*size) : largest;
}

// The largest picture the sequence parameter sets of a decoder configuration (hvcC: its fixed
// fields, then arrays of units, each after a length of 2 bytes) state; invalid where none does.
QSize hevcConfiguredSequenceSize(FileWindow &window, const Box &hvcC)
{
    QSize largest;
    const char *count = window.read(hvcC.body + 22, 1);
    qint64 at = hvcC.body + 23;
    for (int array = 0, arrays = count ? quint8(count[0]) : 0; array < arrays; ++array) {
        const char *head = at + 3 <= hvcC.end ? window.read(at, 3) : nullptr;
        if (!head)
            break;
        at += 3;
        for (int unit = 0, units = big16(head + 1); unit < units; ++unit) {
            const char *length = at + 2 <= hvcC.end ? window.read(at, 2) : nullptr;
            if (!length || at + 2 + big16(length) > hvcC.end)
                return largest;
            const qint64 take = std::min<qint64>(big16(length), kSequenceHeadBytes);
            if (const char *p = window.read(at + 2, take))
                largest = withSize(largest, hevcSequenceSize(QByteArray(p, take)));
            at += 2 + big16(length);
        }
    }
    return largest;
}

// The largest picture the AV1 sequence headers among the units from `from` to `end` state, each
// unit read by `read` (where it starts, how much); `units` counts the units walked.
template <typename Read>
QSize av1UnitsSequenceSize(Read read, qint64 from, qint64 end, qint64 &units)
{
    QSize largest;
    for (qint64 at = from; at < end && units < kMaxHeifCodedUnits; ++units) {
        // The unit's header, its extension byte and its size (LEB128), when it has them.
        const QByteArray head = read(at, std::min<qint64>(end - at, 10));
        if (head.isEmpty())
            break;
        qint64 header = 1 + ((quint8(head[0]) & 0x04) ? 1 : 0);
        quint64 length = 0;
        if (quint8(head[0]) & 0x02) {
            int shift = 0;
            for (;; ++header, shift += 7) {
                if (header >= head.size() || shift > 56)
                    return largest;
                length |= quint64(quint8(head[header]) & 0x7F) << shift;
                if (!(quint8(head[header]) & 0x80))
                    break;
            }
            ++header;
        } else {
            length = quint64(std::max<qint64>(0, end - at - header));
        }
        if (length > quint64(end - at - header))
            break;
        if (av1UnitType(head[0]) == kAv1SequenceHeader)
            largest = withSize(
                largest, av1SequenceSize(read(at, std::min<qint64>(header + qint64(length), kSequenceHeadBytes))));
        at += header + qint64(length);
    }
    return largest;
}

// The largest picture the sequence headers of a coded item's data state: HEVC units each after a
// length of 4 bytes (as libheif hands them to its decoder), or AV1 units; `units` counts the units
// walked.
QSize streamedSequenceSize(const char type[4], const ItemStream &stream, qint64 &units)
{
    const auto read = [&stream](qint64 at, qint64 length) { return stream.read(at, length); };
    if (isType(type, "av01"))
        return av1UnitsSequenceSize(read, 0, stream.size(), units);
    QSize largest;
    for (qint64 at = 0; at <= stream.size() - 6 && units < kMaxHeifCodedUnits; ++units) {
        const QByteArray head = stream.read(at, 6);
        if (head.size() < 6)
            break;
        const qint64 length = big32(head.constData());
        if (length > stream.size() - at - 4)
            break;
        if (length >= 2 && hevcUnitType(head.constData() + 4) == kHevcSequenceParameterSet)
            largest = withSize(largest, hevcSequenceSize(stream.read(at + 4, std::min(length, kSequenceHeadBytes))));
        at += 4 + length;
    }
    return largest;
}

// The largest picture the sequence headers of a decoder configuration state: an AV1 one's units
// after its four bytes of fields, or an HEVC one's (hevcConfiguredSequenceSize).
QSize configuredSequenceSize(FileWindow &window, const Box &configuration, qint64 &units)
{
    if (isType(configuration.type, "hvcC"))
        return hevcConfiguredSequenceSize(window, configuration);
    const auto read = [&window](qint64 at, qint64 length) {
        const char *p = window.read(at, length);
        return p ? QByteArray(p, length) : QByteArray();
    };
    return av1UnitsSequenceSize(read, configuration.body + 4, configuration.end, units);
}

// The bytes a derived item's data states its size within.
constexpr int kDerivedHeadBytes = 2 + 4 * 2 + 2 * 4;

// The size of the picture a derived item's data states: a grid's (a byte each of version, flags,
// rows and columns, then its width and height, 32 bits each when flags bit 0 is set, else 16), or
// an overlay's (version and flags, four fill values of 16 bits, then its width and height the same
// way); empty for any other item, or data too short to state one.
QSize derivedPictureSize(const char type[4], const QByteArray &data)
{
    if (data.size() < 2)
        return {};
    const bool wide = quint8(data[1]) & 1;
    const int field = wide ? 4 : 2;
    qint64 at = 0;
    if (isType(type, "grid"))
        at = 4;
    else if (isType(type, "iovl"))
        at = 2 + 4 * 2;
    else
        return {};
    if (data.size() < at + 2 * field)
        return {};
    const auto value = [&](qint64 from) {
        const quint32 v = wide ? big32(data.constData() + from) : big16(data.constData() + from);
        return int(std::min<quint32>(v, 1u << 30));
    };
    return QSize(value(at), value(at + field));
}

} // namespace

WebpChunks webpChunks(const RegularFile &file)
{
    WebpChunks webp;
    FileWindow window(file);
    const char *p = window.read(0, 12);
    if (!p || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WEBP", 4) != 0)
        return webp;
    webp.isWebp = true;
    const qint64 end = 8 + qint64(little32(p + 4));
    if (end > window.size()) {
        webp.refusal = QStringLiteral("its RIFF header claims %1 bytes, more than the file holds").arg(end);
        return webp;
    }
    QString damage;
    qint64 chunks = 0;
    qint64 canvas = 0;
    qint64 other = 0; // bytes of the chunks that are no picture data
    WebpFrame still;
    const bool walked = walkWebpChunks(
        window, 12, end, QStringLiteral("the file"), damage, chunks, [&](const char *type, qint64 at, qint64 length) {
            if (isType(type, "ANMF")) {
                // An animation frame: its offset, size less one and duration, then its chunks.
                const char *header = length >= 16 ? window.read(at, 16) : nullptr;
                if (!header) {
                    damage = QStringLiteral("an animation frame without its header");
                    return false;
                }
                WebpFrame frame;
                frame.stated = (little24(header + 6) + 1) * (little24(header + 9) + 1);
                // No frame is decoded past its canvas.
                const qint64 most = std::min(canvas > 0 ? canvas : kMaxFullDecodePixels, kMaxFullDecodePixels);
                return walkWebpChunks(window, at + 16, at + length, QStringLiteral("its frame"), damage, chunks,
                                      [&](const char *inner, qint64 innerAt, qint64 innerLength) {
                                          if (!frame.add(window, inner, innerAt, innerLength))
                                              other += 8 + innerLength;
                                          return true;
                                      })
                    && frame.withinBound(most, damage);
            }
            if (isType(type, "VP8X") && length >= 10) {
                if (const char *size = window.read(at + 4, 6))
                    canvas = (little24(size) + 1) * (little24(size + 3) + 1);
            }
            if (still.add(window, type, at, length) || isType(type, "VP8X") || isType(type, "ANIM"))
                return true;
            other += 8 + length;
            // exiv2 copies every other chunk at the top level, and parses an Exif block.
            ++webp.metadataBlocks;
            webp.metadataBytes += length;
            if (isType(type, "EXIF") && webp.exif.size() < size_t(WebpChunks::kMaxWebpExifBlocks))
                webp.exif.push_back({at, length});
            return true;
        });
    if (!walked) {
        webp.refusal = damage;
        return webp;
    }
    // A still is decoded at its canvas (a bitstream of another size does not decode).
    still.stated = canvas;
    if (canvas > 0)
        still.bitstream = 0;
    if (!still.withinBound(kMaxFullDecodePixels, damage)) {
        webp.refusal = damage;
        return webp;
    }
    if (other > kMaxWebpOtherBytes) {
        webp.reason = SkipReason::TooLarge;
        webp.refusal =
            QStringLiteral("more than %1 MB besides its picture data").arg(kMaxWebpOtherBytes / (1024 * 1024));
    }
    return webp;
}

bool webpMayBeRead(const QString &path, const WebpChunks &webp)
{
    if (webp.refusal.isEmpty())
        return true;
    logSkippedFile(lcPlatform(), path, webp.reason, webp.refusal);
    return false;
}

bool webpMayBeRead(const QString &path, const RegularFile &file)
{
    return webpMayBeRead(path, webpChunks(file));
}

std::optional<QSize> gifScreen(const RegularFile &file)
{
    const QByteArray head = file.readAt(0, 10);
    if (head.size() < 10 || !head.startsWith("GIF"))
        return std::nullopt;
    return QSize(qFromLittleEndian<quint16>(head.constData() + 6), qFromLittleEndian<quint16>(head.constData() + 8));
}

bool gifMayBeDecoded(const QString &path, const RegularFile &file, QSize frame)
{
    // Qt's GIF reader tells the size of the first frame but paints every frame on the logical
    // screen the header states: a screen of 8000 x 8000 behind a frame of 33 x 0 takes 256 MB.
    const std::optional<QSize> screen = gifScreen(file);
    if (!screen || frame.isEmpty()) {
        logSkippedFile(lcPlatform(), path, SkipReason::Damaged, QStringLiteral("a frame of no area"));
        return false;
    }
    const QSize painted = screen->expandedTo(frame);
    if (qint64(painted.width()) * painted.height() > kMaxFullDecodePixels) {
        logTooManyPixels(path, painted.width(), painted.height());
        return false;
    }
    return true;
}

IcnsLayout icnsLayout(const RegularFile &file)
{
    IcnsLayout layout;
    FileWindow window(file);
    const char *head = window.read(0, 8);
    if (!head || std::memcmp(head, "icns", 4) != 0)
        return layout;
    layout.isIcns = true;
    // The stated length lies within the file. Qt's reader takes blocks on to the file's end
    // whatever length the header states, so the walk goes there too.
    const qint64 stated = big32(head + 4);
    if (stated < 8 || stated > window.size())
        return layout;
    const qint64 end = window.size();
    // Every entry (a type and a length that counts its own 8 bytes) lies within it; so does every
    // entry the table of contents names, since Qt's reader takes their lengths from there.
    std::vector<IcnsEntry> contents; // what the table of contents names
    size_t contentsFrom = 0;         // the entry that follows it
    for (qint64 at = 8; at < end;) {
        const char *header = window.read(at, 8);
        if (!header || layout.entries.size() >= size_t(kMaxIcnsEntries))
            return layout;
        const qint64 length = big32(header + 4);
        if (length < 8 || length > end - at)
            return layout;
        layout.entries.push_back({QByteArray(header, 4), {at, length}});
        if (isType(header, "TOC ")) {
            if ((length - 8) % 8 != 0 || !contents.empty())
                return layout;
            qint64 named = 0;
            for (qint64 i = at + 8; i < at + length; i += 8) {
                const char *item = window.read(i, 8);
                const qint64 entry = item ? qint64(big32(item + 4)) : 0;
                if (entry < 8 || entry > end)
                    return layout;
                named += entry;
                contents.push_back({QByteArray(item, 4), {0, entry}});
            }
            if (named > end - at - length)
                return layout;
            contentsFrom = layout.entries.size();
        }
        at += length;
    }
    // Qt's reader takes the entries where the table of contents puts them, one after another
    // behind it: they must be the entries that stand there, or it reads what no walk of ours saw.
    if (contentsFrom + contents.size() > layout.entries.size())
        return layout;
    for (size_t i = 0; i < contents.size(); ++i) {
        const IcnsEntry &standing = layout.entries[contentsFrom + i];
        if (standing.type != contents[i].type || standing.extent.length != contents[i].extent.length)
            return layout;
    }
    layout.wellFormed = true;
    return layout;
}

std::optional<PngExtent> iconPngEntry(const RegularFile &file, IcnsLayout *icns)
{
    const QByteArray head = file.readAt(0, 22);
    if (head.startsWith("icns")) {
        // The entry Qt's icon reader reads first (its type named by the reader, which only walks
        // the entries to tell it), when it holds PNG data; the entries within a variant container
        // are left to Qt's reader.
        IcnsLayout walked;
        IcnsLayout &layout = icns ? *icns : walked;
        layout = icnsLayout(file);
        if (!layout.wellFormed)
            return std::nullopt;
        const std::unique_ptr<QFile> device = file.device();
        QImageReader reader;
        pointReaderAt(reader, device.get(), "icns");
        const QByteArray type = reader.subType();
        for (const IcnsEntry &entry : layout.entries) {
            if (entry.type != type)
                continue;
            const FileExtent data{entry.extent.offset + 8, entry.extent.length - 8};
            if (file.readAt(data.offset, 8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
                return std::nullopt;
            return data;
        }
        return std::nullopt;
    }
    // The directory (reserved 0, type 1 or 2, a count) and its first entry, whose last 8 bytes are
    // the entry's length and offset.
    if (head.size() < 22 || qFromLittleEndian<quint16>(head.constData()) != 0)
        return std::nullopt;
    const quint16 type = qFromLittleEndian<quint16>(head.constData() + 2);
    if ((type != 1 && type != 2) || qFromLittleEndian<quint16>(head.constData() + 4) == 0)
        return std::nullopt;
    const qint64 offset = qFromLittleEndian<quint32>(head.constData() + 18);
    if (file.readAt(offset, 8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return std::nullopt;
    return PngExtent{offset, file.size() - offset};
}

HeifRefusal heifRefusal(const RegularFile &file)
{
    FileWindow window(file);
    const char *head = window.read(0, 8);
    if (!head || !isType(head + 4, "ftyp"))
        return {};
    // The boxes a reader needs lie at the top level; a file of thousands of them is no picture.
    constexpr int kMaxBoxes = 1024;
    qint64 items = 0;
    // The derived pictures (a grid, an overlay): the tiles each names, and the picture sizes the
    // properties state, with the properties each item is given.
    std::map<quint32, qint64> tiles;
    std::vector<QSize> sizes;
    std::vector<Box> propertyBoxes;
    std::map<quint32, std::vector<int>> associated;
    // The derived picture each tile belongs to.
    std::map<quint32, quint32> tileOf;
    // Each item's type and where its data lies (the derived pictures' data states their size).
    std::map<quint32, std::array<char, 4>> types;
    // Where each item's data lies: one reading of the item locations, or two where libheif's
    // versions read them in two ways.
    std::vector<std::map<quint32, ItemData>> readings;
    qint64 idat = 0;
    // References of every kind (libheif keeps a record of each), and whether a box held more
    // boxes than any picture needs.
    qint64 references = 0;
    qint64 thumbnails = 0; // thumbnail and auxiliary references
    qint64 locations = 0;  // items the item locations name
    bool crowded = false;
    const auto fullBox = [&window](const Box &box, int &version) {
        const char *p = window.read(box.body, 4);
        version = p ? quint8(p[0]) : -1;
        return p ? quint32(big32(p)) & 0xFFFFFF : 0;
    };
    const auto walkIref = [&](const Box &iref) {
        int version = 0;
        fullBox(iref, version);
        const int idBytes = version == 0 ? 2 : 4;
        return walkBoxes(window, iref.body + 4, iref.end, kMaxHeifReferences, crowded, [&](const Box &reference) {
            const char *p = window.read(reference.body, idBytes + 2);
            if (!p)
                return false;
            // The references the box holds, as libheif reads them: no more than it has room for.
            const qint64 room = std::max<qint64>(0, (reference.end - reference.body - idBytes - 2) / idBytes);
            const qint64 count = std::min<qint64>(big16(p + idBytes), room);
            references += count;
            if (references > kMaxHeifReferences) {
                crowded = true;
                return false;
            }
            if (isType(reference.type, "thmb") || isType(reference.type, "auxl"))
                thumbnails += count;
            if (isType(reference.type, "dimg")) {
                const quint32 derived = itemNumber(p, idBytes);
                tiles[derived] += count;
                for (qint64 i = 0; i < count; ++i)
                    if (const char *tile = window.read(reference.body + idBytes + 2 + i * idBytes, idBytes))
                        tileOf[itemNumber(tile, idBytes)] = derived;
            }
            return true;
        });
    };
    const auto walkIprp = [&](const Box &iprp) {
        return walkBoxes(window, iprp.body, iprp.end, 16, crowded, [&](const Box &box) {
            if (isType(box.type, "ipco")) {
                // The properties, numbered from 1 in their order; the picture sizes among them.
                return walkBoxes(window, box.body, box.end, kMaxHeifReferences, crowded, [&](const Box &property) {
                    propertyBoxes.push_back(property);
                    const char *p = isType(property.type, "ispe") ? window.read(property.body + 4, 8) : nullptr;
                    sizes.push_back(p ? QSize(int(std::min<quint32>(big32(p), 1u << 30)),
                                              int(std::min<quint32>(big32(p + 4), 1u << 30)))
                                      : QSize());
                    return true;
                });
            }
            if (!isType(box.type, "ipma"))
                return true;
            int version = 0;
            const quint32 flags = fullBox(box, version);
            const char *count = window.read(box.body + 4, 4);
            if (!count)
                return false;
            // The entries as far as the box holds them, as libheif reads them.
            qint64 at = box.body + 8;
            for (quint32 i = 0, entries = big32(count); i < entries && i < quint32(kMaxHeifItems); ++i) {
                const int idBytes = version < 1 ? 2 : 4;
                const char *p = at + idBytes + 1 <= box.end ? window.read(at, idBytes + 1) : nullptr;
                if (!p)
                    break;
                const quint32 item = itemNumber(p, idBytes);
                const int associations = quint8(p[idBytes]);
                const int each = (flags & 1) ? 2 : 1;
                const qint64 listAt = at + idBytes + 1;
                const char *list =
                    listAt + associations * each <= box.end ? window.read(listAt, associations * each) : nullptr;
                if (!list)
                    break;
                std::vector<int> &properties = associated[item];
                for (int k = 0; k < associations; ++k)
                    properties.push_back(each == 2 ? big16(list + 2 * k) & 0x7FFF : quint8(list[k]) & 0x7F);
                at += idBytes + 1 + associations * each;
            }
            return true;
        });
    };
    // The walk ends at the first meta box, the one libheif reads.
    walkBoxes(window, 0, window.size(), kMaxBoxes, crowded, [&](const Box &top) {
        if (!isType(top.type, "meta"))
            return true;
        walkBoxes(window, top.body + 4, top.end, kMaxBoxes, crowded, [&](const Box &box) {
            if (isType(box.type, "iinf")) {
                int version = 0;
                fullBox(box, version);
                const int countBytes = version == 0 ? 2 : 4;
                const char *p = window.read(box.body + 4, countBytes);
                items = p ? itemNumber(p, countBytes) : 0;
                if (items > kMaxHeifItems)
                    return false;
                // Each item's type (item information of version 2 and 3: its number, its protection,
                // its type).
                walkBoxes(window, box.body + 4 + countBytes, box.end, kMaxHeifItems, crowded, [&](const Box &infe) {
                    int infeVersion = 0;
                    fullBox(infe, infeVersion);
                    const int idBytes = infeVersion == 2 ? 2 : 4;
                    const char *entry = infeVersion >= 2 ? window.read(infe.body + 4, idBytes + 6) : nullptr;
                    if (entry)
                        std::memcpy(types[itemNumber(entry, idBytes)].data(), entry + idBytes + 2, 4);
                    return true;
                });
                return true;
            }
            if (isType(box.type, "iloc")) {
                // libheif looks each item's data up among every location it holds, items or not.
                const char *version = window.read(box.body, 1);
                const char *count = version ? window.read(box.body + 6, quint8(version[0]) < 2 ? 2 : 4) : nullptr;
                if (count)
                    locations = std::max<qint64>(locations, itemNumber(count, quint8(version[0]) < 2 ? 2 : 4));
                readings.resize(readings.size() + 1);
                walkIloc(window, box, readings.back(), false);
                const char *fields = window.read(box.body, 6);
                if (fields && fields[0] == 1 && (quint8(fields[5]) & 15) != 0) {
                    readings.resize(readings.size() + 1);
                    walkIloc(window, box, readings.back(), true);
                }
                return true;
            }
            if (isType(box.type, "idat")) {
                idat = box.body;
                return true;
            }
            // A box that does not walk to its end leaves the others to walk: every reference to a
            // tile counts.
            if (isType(box.type, "iref"))
                return walkIref(box) || !crowded;
            if (isType(box.type, "iprp"))
                return walkIprp(box) || !crowded;
            return true;
        });
        return false;
    });
    if (items > kMaxHeifItems || locations > kMaxHeifItems)
        return {SkipReason::TooLarge, QStringLiteral("more than %1 items").arg(kMaxHeifItems)};
    if (crowded)
        return {SkipReason::TooLarge, QStringLiteral("more than %1 references or properties").arg(kMaxHeifReferences)};
    if (thumbnails > kMaxHeifThumbnails)
        return {SkipReason::TooLarge,
                QStringLiteral("more than %1 thumbnails and auxiliary pictures").arg(kMaxHeifThumbnails)};
    // A picture's size as its properties state it.
    const auto statedSize = [&](quint32 item) {
        std::optional<QSize> size;
        for (const int property : associated[item])
            if (property >= 1 && size_t(property) <= sizes.size() && sizes[size_t(property - 1)].isValid())
                size = sizes[size_t(property - 1)];
        return size;
    };
    // Every derived picture, whether or not its references read here (libheif reads a reference
    // box that overruns its parent, which the walk above stops at): libheif makes it the size its
    // data states.
    for (const auto &[item, type] : types)
        if (isType(type.data(), "grid") || isType(type.data(), "iovl"))
            tiles.try_emplace(item, 0);
    for (const auto &[item, named] : tiles) {
        // The picture's size as its properties state it (none: a single tile's worth).
        const std::optional<QSize> statedAs = statedSize(item);
        const bool stated = statedAs.has_value();
        const QSize size = statedAs.value_or(QSize(1, 1));
        const qint64 needed = ((size.width() + kMinHeifTileSide - 1) / kMinHeifTileSide)
            * ((size.height() + kMinHeifTileSide - 1) / kMinHeifTileSide);
        if (named > std::max(needed, kHeifTilesAnyPicture))
            return {SkipReason::Damaged,
                    QStringLiteral("a picture of %1 x %2 made of %3 tiles")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(named)};
        if (named > kMaxHeifTiles)
            return {SkipReason::TooLarge, QStringLiteral("a picture made of more than %1 tiles").arg(kMaxHeifTiles)};
        // libheif makes a derived picture the size its data states, whatever size its properties
        // state and the picture is read as: a larger one, or one of no stated size, is damaged.
        const auto type = types.find(item);
        if (type == types.end())
            continue;
        QSize made;
        for (const std::map<quint32, ItemData> &locations : readings)
            if (const auto location = locations.find(item); location != locations.end())
                made = made.expandedTo(derivedPictureSize(
                    type->second.data(), ItemStream(window, location->second, idat).read(0, kDerivedHeadBytes)));
        if (!made.isValid() || (stated && made.width() <= size.width() && made.height() <= size.height()))
            continue;
        const QString derived =
            isType(type->second.data(), "grid") ? QStringLiteral("grid") : QStringLiteral("overlay");
        const QString makes = QStringLiteral("%1 x %2").arg(made.width()).arg(made.height());
        return {SkipReason::Damaged,
                stated ? QStringLiteral("a picture of %1 x %2 whose %3 makes %4")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(derived, makes)
                       : QStringLiteral("a picture of no stated size whose %1 makes %2").arg(derived, makes)};
    }
    // libheif's decoders (HEVC, AV1) make each coded picture the size its sequence headers state
    // (in its configuration and in its data), whatever size the properties state: one larger than
    // its picture's stated size (a tile's own, or else its grid's) is damaged.
    qint64 units = 0;
    std::map<int, QSize> configured; // by property
    for (const auto &[item, type] : types) {
        if (!isType(type.data(), "hvc1") && !isType(type.data(), "av01"))
            continue;
        QSize coded;
        for (const int property : associated[item]) {
            if (property < 1 || size_t(property) > propertyBoxes.size()
                || !(isType(propertyBoxes[size_t(property - 1)].type, "hvcC")
                     || isType(propertyBoxes[size_t(property - 1)].type, "av1C")))
                continue;
            if (!configured.count(property))
                configured[property] = configuredSequenceSize(window, propertyBoxes[size_t(property - 1)], units);
            coded = coded.expandedTo(configured[property]);
        }
        for (const std::map<quint32, ItemData> &locations : readings)
            if (const auto location = locations.find(item); location != locations.end())
                coded = coded.expandedTo(
                    streamedSequenceSize(type.data(), ItemStream(window, location->second, idat), units));
        if (units >= kMaxHeifCodedUnits)
            return {SkipReason::TooLarge, QStringLiteral("more than %1 coded units").arg(kMaxHeifCodedUnits)};
        std::optional<QSize> stated = statedSize(item);
        if (!stated && tileOf.count(item))
            stated = statedSize(tileOf[item]);
        if (!coded.isValid()
            || (stated && coded.width() <= stated->width() + kCodedMargin
                && coded.height() <= stated->height() + kCodedMargin))
            continue;
        const QString codedAs = QStringLiteral("%1 x %2").arg(coded.width()).arg(coded.height());
        return {SkipReason::Damaged,
                stated ? QStringLiteral("a picture of %1 x %2 coded as %3")
                             .arg(stated->width())
                             .arg(stated->height())
                             .arg(codedAs)
                       : QStringLiteral("a picture of no stated size coded as %1").arg(codedAs)};
    }
    // A structure that does not walk otherwise is left to libheif, which refuses what it cannot read.
    return {};
}

} // namespace platform::imaging
