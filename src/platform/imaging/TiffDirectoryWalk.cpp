/*
 * Walks the raw directories of a TIFF, classic or BigTIFF, held at `base` within a TiffBytes
 * source, without libtiff. The first constructor reads the header for the byte order, the layout
 * and the first directory's offset. The second starts from a byte order and directory already
 * known. entryCount(), entry() and nextDirectory() then step through a directory's entries and its
 * link to the next one, and integer() and integerAt() read entry values. Every read goes through
 * read(), which keeps it inside `length`, and every offset taken from the file is clamped to
 * `length`, so a bad offset makes later reads fail instead of reaching outside.
 */
#include "platform/imaging/TiffDirectoryWalk.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform::imaging {

namespace {

constexpr quint64 kMaxEntries = 65535;

} // namespace

// Gives the size of one value of a TIFF field type. An unknown type gives 0, so its entry counts
// no bytes, reads as inlined, and integerAt() gives nothing for it.
qint64 tiffTypeBytes(quint16 type)
{
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1; // BYTE, ASCII, SBYTE, UNDEFINED
    case 3:
    case 8:
        return 2; // SHORT, SSHORT
    case 4:
    case 9:
    case 11:
    case 13:
        return 4; // LONG, SLONG, FLOAT, IFD
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
        return 8; // RATIONAL, SRATIONAL, DOUBLE, LONG8, SLONG8, IFD8
    default:
        return 0;
    }
}

TiffDirectoryWalk::TiffDirectoryWalk(TiffBytes &bytes, qint64 base, qint64 length)
    : bytes_(bytes)
    , base_(base)
    , length_(std::max<qint64>(length, 0))
{
    const char *p = nullptr;
    if (!read(0, 8, p))
        return;
    // The first two bytes name the byte order. Anything else leaves the walk without a first
    // directory.
    if (std::memcmp(p, "II", 2) == 0)
        little_ = true;
    else if (std::memcmp(p, "MM", 2) == 0)
        little_ = false;
    else
        return;
    const quint64 version = number(p + 2, 2);
    if (version == 42) {
        first_ = qint64(number(p + 4, 4));
    } else if (version == 43 && number(p + 4, 2) == 8 && number(p + 6, 2) == 0 && read(8, 8, p)) {
        big_ = true;
        const quint64 first = number(p, 8);
        // An offset past qint64's range becomes `length_`, where every read fails.
        first_ = first > quint64(std::numeric_limits<qint64>::max()) ? length_ : qint64(first);
    }
}

TiffDirectoryWalk::TiffDirectoryWalk(TiffBytes &bytes, qint64 base, qint64 length, bool little, qint64 firstDirectory)
    : bytes_(bytes)
    , base_(base)
    , length_(std::max<qint64>(length, 0))
    , little_(little)
    , first_(std::clamp<qint64>(firstDirectory, 0, length_))
{
}

bool TiffDirectoryWalk::read(qint64 offset, qint64 length, const char *&out)
{
    // Compares against `length_ - length` so that `offset + length` cannot overflow. With
    // `length_` 100, read(96, 8) fails because 96 > 92.
    if (offset < 0 || offset > length_ - length)
        return false;
    return bytes_.read(base_ + offset, length, out);
}

quint64 TiffDirectoryWalk::number(const char *p, int size) const
{
    switch (size) {
    case 1:
        return quint8(*p);
    case 2:
        return little_ ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    case 4:
        return little_ ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    default:
        return little_ ? qFromLittleEndian<quint64>(p) : qFromBigEndian<quint64>(p);
    }
}

qint64 TiffDirectoryWalk::entryCount(qint64 directory)
{
    const char *p = nullptr;
    if (!read(directory, countSize(), p))
        return -1;
    const quint64 count = number(p, int(countSize()));
    // A classic directory holds at most 65,535 entries; no writer gives a BigTIFF's more, and a
    // directory stating millions is no directory (libtiff takes it for none).
    if (count > kMaxEntries)
        return -1;
    // Clamped to `length_`, since no more entries than bytes can fit.
    return count > quint64(length_) ? length_ : qint64(count);
}

bool TiffDirectoryWalk::entry(qint64 directory, qint64 index, TiffEntry &out)
{
    const qint64 at = directory + countSize() + index * entrySize();
    const char *p = nullptr;
    if (index < 0 || index > length_ / entrySize() || !read(at, entrySize(), p))
        return false;
    out.tag = quint16(number(p, 2));
    out.type = quint16(number(p + 2, 2));
    out.count = big_ ? number(p + 4, 8) : number(p + 4, 4);
    const qint64 size = tiffTypeBytes(out.type);
    // Caps the byte count near 2^62 so it stays in range. For example, a LONG entry with count
    // 2^62 gives min(2^62, 2^60) * 4, which is 2^62.
    constexpr quint64 most = quint64(1) << 62;
    out.bytes = size == 0 ? 0 : qint64(std::min<quint64>(out.count, most / quint64(size)) * quint64(size));
    // When the values fit the entry's value field, the data sits in the entry itself: 8 bytes in
    // from a classic entry (tag 2, type 2, count 4) and 12 in from a BigTIFF one.
    out.inlined = out.bytes <= offsetSize();
    const qint64 value = at + (big_ ? 12 : 8);
    if (out.inlined) {
        out.data = value;
    } else {
        const quint64 offset = number(p + (big_ ? 12 : 8), int(offsetSize()));
        out.data = offset > quint64(length_) ? length_ : qint64(offset);
    }
    return true;
}

qint64 TiffDirectoryWalk::nextDirectory(qint64 directory, qint64 entries)
{
    const std::optional<qint64> next = offsetAt(directory + countSize() + entries * entrySize());
    // An unreadable link reads as 0, which TIFF uses to end the chain.
    return next.value_or(0);
}

std::optional<qint64> TiffDirectoryWalk::offsetAt(qint64 at)
{
    const char *p = nullptr;
    if (!read(at, offsetSize(), p))
        return std::nullopt;
    const quint64 offset = number(p, int(offsetSize()));
    return offset > quint64(length_) ? length_ : qint64(offset);
}

std::optional<qint64> TiffDirectoryWalk::integer(const TiffEntry &entry)
{
    // Only inlined entries are read here, and only their first value.
    return entry.inlined ? integerAt(entry, 0) : std::nullopt;
}

std::optional<qint64> TiffDirectoryWalk::integerAt(const TiffEntry &entry, quint64 index)
{
    const qint64 size = tiffTypeBytes(entry.type);
    const char *p = nullptr;
    // The index must lie within both the count and the capped byte length. FLOAT, RATIONAL and
    // DOUBLE values give nothing.
    if (index >= entry.count || size == 0 || qint64(index) > (entry.bytes - size) / size
        || !read(entry.data + qint64(index) * size, size, p))
        return std::nullopt;
    switch (entry.type) {
    case 1:
    case 6:
        return qint64(number(p, 1));
    case 3:
    case 8:
        return qint64(number(p, 2));
    case 4:
    case 9:
    case 13: // IFD
        return qint64(number(p, 4));
    case 16:
    case 17:
    case 18: { // IFD8
        const quint64 value = number(p, 8);
        return value > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(value);
    }
    default:
        return std::nullopt;
    }
}

qint64 TiffDirectoryWalk::within(qint64 offset, qint64 bytes) const
{
    if (offset < 0 || offset >= length_)
        return 0;
    // Gives how much of [offset, offset + bytes) lies inside the data. With `length_` 100,
    // within(90, 20) is 10 and within(100, 5) is 0.
    return std::clamp<qint64>(std::min(bytes, length_ - offset), 0, bytes);
}

} // namespace platform::imaging
