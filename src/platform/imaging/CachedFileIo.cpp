/*
 * Serves Exiv2's reads of one file through a descriptor without moving the descriptor's own
 * position: bytes come from `head_` held in memory, from a window of up to 64 KiB read with pread
 * at the offset asked, or straight into the caller's buffer for large reads outside both. The
 * stream's position, end-of-file flag and error live in the object, and `open` resets them without
 * touching the file. `mmap` builds a private anonymous copy, filled from the head and then from
 * the file's data regions, skipping holes and the ranges in `unread_`. Writes do nothing.
 */
#include "platform/imaging/CachedFileIo.h"

#include <exiv2/error.hpp>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {
// Reads of at least this many bytes that start outside the head and the window go directly to the
// caller rather than through the window.
constexpr qint64 kWindow = 64 * 1024;
}

CachedFileIo::CachedFileIo(const std::string &path, int fd, qint64 fileSize, QByteArray head)
    : Exiv2::FileIo(path)
    , fd_(fd)
    , fileSize_(std::max<qint64>(0, fileSize))
    , head_(std::move(head))
{
    // With `fileSize_` clamped at 0, a negative size leaves an empty head.
    if (head_.size() > fileSize_)
        head_.truncate(fileSize_);
}

CachedFileIo::~CachedFileIo()
{
    munmap();
}

// Repeats pread until `length` bytes arrive, retrying on EINTR, and returns how many it got. A
// file that ends early lowers `fileSize_`; for example, offset 100 and length 50 on a file now 120
// bytes long return 20 and set `fileSize_` to 120.
qint64 CachedFileIo::readFile(qint64 offset, char *out, qint64 length)
{
    qint64 have = 0;
    while (have < length) {
        const ssize_t got = ::pread(fd_, out + have, size_t(length - have), off_t(offset + have));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error_ = 1;
            break;
        }
        if (got == 0) {
            // The file is shorter than it was: what is there is all there is.
            fileSize_ = std::min(fileSize_, offset + have);
            break;
        }
        have += got;
    }
    return have;
}

bool CachedFileIo::inWindow(qint64 offset) const
{
    return offset >= windowStart_ && offset < windowStart_ + window_.size();
}

// Head first, then the window, refilled at `offset` when it does not cover it. `count` receives
// the contiguous bytes held from `offset`: with a 4096-byte head and a 10000-byte file, offset
// 5000 reads a window of 5000 bytes and gives `count` 5000. Null at or past `fileSize_`, or when
// nothing could be read.
const char *CachedFileIo::held(qint64 offset, qint64 &count)
{
    if (offset < head_.size()) {
        count = head_.size() - offset;
        return head_.constData() + offset;
    }
    if (!inWindow(offset)) {
        if (offset >= fileSize_)
            return nullptr;
        // The second resize trims the window to what pread actually returned.
        window_.resize(qsizetype(std::min(kWindow, fileSize_ - offset)));
        window_.resize(qsizetype(readFile(offset, window_.data(), window_.size())));
        windowStart_ = offset;
        if (window_.isEmpty())
            return nullptr;
    }
    count = windowStart_ + window_.size() - offset;
    return window_.constData() + (offset - windowStart_);
}

int CachedFileIo::open()
{
    // FileIo::open closes and reopens the file: a fresh stream at the start.
    munmap();
    open_ = true;
    position_ = 0;
    eof_ = false;
    error_ = 0;
    return 0;
}

int CachedFileIo::close()
{
    munmap();
    open_ = false;
    return 0;
}

Exiv2::DataBuf CachedFileIo::read(exiv::IoCount rcount)
{
    // A request for more than the whole file is refused before anything is allocated.
    if (size_t(rcount) > size())
        throw Exiv2::Error(Exiv2::ErrorCode::kerInvalidMalloc);
    Exiv2::DataBuf buf(rcount);
    const exiv::IoCount readCount = read(exiv::bytes(buf), exiv::IoCount(exiv::byteCount(buf)));
    if (exiv::kEmptyReadThrows && readCount == 0)
        throw Exiv2::Error(Exiv2::ErrorCode::kerInputDataReadFailed);
    exiv::shrink(buf, size_t(readCount));
    return buf;
}

exiv::IoCount CachedFileIo::read(Exiv2::byte *buf, exiv::IoCount rcount)
{
    if (!open_ || rcount <= 0)
        return 0;
    // `seek` may leave the position past the end.
    if (position_ >= fileSize_) {
        eof_ = true;
        return 0;
    }
    char *out = reinterpret_cast<char *>(buf);
    const qint64 wanted = std::min<qint64>(qint64(rcount), fileSize_ - position_);
    qint64 done = 0;
    while (done < wanted) {
        const qint64 at = position_ + done;
        const qint64 left = wanted - done;
        // Only when none of the bytes at `at` is held and a full window or more is still wanted;
        // smaller pieces go through the window so the reads after them find it filled.
        if (at >= head_.size() && !inWindow(at) && left >= kWindow) {
            done += readFile(at, out + done, left);
            break;
        }
        qint64 count = 0;
        const char *from = held(at, count);
        if (!from)
            break;
        const qint64 step = std::min(count, left);
        std::memcpy(out + done, from, size_t(step));
        done += step;
    }
    position_ += done;
    // Any short count sets the flag, whether from the file's end or a failed pread.
    if (done < qint64(rcount))
        eof_ = true;
    return exiv::IoCount(done);
}

int CachedFileIo::getb()
{
    if (!open_)
        return EOF;
    qint64 count = 0;
    const char *from = position_ < fileSize_ ? held(position_, count) : nullptr;
    if (!from) {
        eof_ = true;
        return EOF;
    }
    ++position_;
    return int(static_cast<unsigned char>(*from));
}

int CachedFileIo::seek(exiv::IoOffset offset, Position pos)
{
    qint64 base = 0;
    switch (pos) {
    case BasicIo::cur:
        base = position_;
        break;
    case BasicIo::beg:
        base = 0;
        break;
    case BasicIo::end:
        base = fileSize_;
        break;
    }
    // fseek clears the end-of-file flag whether or not it succeeds; a position before the start
    // is refused.
    eof_ = false;
    // A target past the end is accepted; reads there return nothing and set end-of-file.
    const qint64 target = base + qint64(offset);
    if (target < 0)
        return -1;
    position_ = target;
    return 0;
}

Exiv2::byte *CachedFileIo::mmap(bool isWriteable)
{
    if (isWriteable || size() == 0)
        throw Exiv2::Error(Exiv2::ErrorCode::kerCallFailed, path(), std::strerror(EINVAL), "mmap");
    munmap();
    const qint64 stated = fileSize_;
    // Pages of an anonymous mapping cost nothing until they are written: the holes of a sparse
    // file (a gigabyte of nothing behind a small picture) stay so.
    void *map =
        ::mmap(nullptr, size_t(stated), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED)
        throw Exiv2::Error(Exiv2::ErrorCode::kerCallFailed, path(), std::strerror(errno), "mmap");
    map_ = static_cast<char *>(map);
    mapSize_ = stated;
    const qint64 fromHead = std::min<qint64>(head_.size(), stated);
    std::memcpy(map_, head_.constData(), size_t(fromHead));
    // The library takes the mapping to hold every byte of the size it asked: a file that shrank
    // under the read is damaged.
    if (!readData(fromHead, stated)) {
        munmap();
        throw Exiv2::Error(Exiv2::ErrorCode::kerFailedToReadImageData);
    }
    return reinterpret_cast<Exiv2::byte *>(map_);
}

bool CachedFileIo::readData(qint64 from, qint64 end)
{
    // The descriptor's own position is left as it was: only the data and the holes are asked.
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    bool whole = true;
    for (qint64 at = from; at < end && whole;) {
        // SEEK_DATA and SEEK_HOLE walk the file's data regions; bytes in holes are not read and
        // stay zero in the anonymous mapping.
        off_t data = ::lseek(fd_, off_t(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // a hole to the end, or a file now shorter: told below
        if (data < 0)
            data = off_t(at); // no holes known: all of it read
        off_t hole = ::lseek(fd_, data, SEEK_HOLE);
        // A hole beyond the range asked, or none found, ends the region at `end`.
        if (hole < 0 || hole > end)
            hole = off_t(end);
        if (data >= hole) {
            at = end;
            break;
        }
        whole = readAllBut(data, hole);
        at = hole;
    }
    if (position >= 0)
        ::lseek(fd_, position, SEEK_SET);
    struct stat status {
    };
    // The size check also catches a file that shrank, including the ENXIO break above.
    return whole && ::fstat(fd_, &status) == 0 && status.st_size >= end;
}

bool CachedFileIo::readAllBut(qint64 from, qint64 end)
{
    // Reads [from, end) into the mapping at the same offsets, except the ranges in `unread_`,
    // which stay zero. For example, from 0 to 100 with (40, 20) listed reads 0–40 and 60–100. The
    // list is walked in order, stopping at the first range starting at or past `end`.
    const auto read = [this](qint64 a, qint64 b) { return readFile(a, map_ + a, b - a) == b - a; };
    qint64 at = from;
    for (const auto &[offset, length] : unread_) {
        if (offset + length <= at)
            continue;
        if (offset >= end)
            break;
        if (offset > at && !read(at, offset))
            return false;
        at = std::max(at, offset + length);
        if (at >= end)
            return true;
    }
    return read(at, end);
}

int CachedFileIo::munmap()
{
    if (map_)
        ::munmap(map_, size_t(mapSize_));
    // Cleared so that the destructor, `close` and `open` never unmap the same pages twice.
    map_ = nullptr;
    mapSize_ = 0;
    return 0;
}

exiv::IoPosition CachedFileIo::tell() const
{
    return exiv::IoPosition(position_);
}

size_t CachedFileIo::size() const
{
    return size_t(fileSize_);
}

bool CachedFileIo::isopen() const
{
    return open_;
}

int CachedFileIo::error() const
{
    return error_;
}

bool CachedFileIo::eof() const
{
    return eof_;
}

// Writing is not supported: zero bytes are reported, `putb` returns EOF and `transfer` throws.
exiv::IoCount CachedFileIo::write(const Exiv2::byte *, exiv::IoCount)
{
    return 0;
}

exiv::IoCount CachedFileIo::write(Exiv2::BasicIo &)
{
    return 0;
}

int CachedFileIo::putb(Exiv2::byte)
{
    return EOF;
}

void CachedFileIo::transfer(Exiv2::BasicIo &)
{
    throw Exiv2::Error(Exiv2::ErrorCode::kerFailedToReadImageData);
}

} // namespace platform
