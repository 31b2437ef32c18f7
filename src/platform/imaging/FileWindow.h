#pragma once

// A file read through one short window, replaced by the next read: no block a walk passes over is
// kept, or read when it is longer than the window (the picture data of a PNG comes in chunks of a
// few kilobytes: a walk reads about as much of it as a library's own walk over the chunks would).
// The container gates and the metadata walks read files this way.

#include "platform/RegularFile.h"
#include "platform/imaging/TiffDirectoryWalk.h"

#include <QByteArray>

#include <algorithm>

namespace platform::imaging {

class FileWindow final : public TiffBytes
{
public:
    explicit FileWindow(const RegularFile &file)
        : file_(file)
        , size_(file.size())
    {
    }

    qint64 size() const { return size_; }

    // `length` bytes (at most kWindow) from `offset`; false when the file ends first.
    bool read(qint64 offset, qint64 length, const char *&out) override
    {
        if (offset < 0 || length < 0 || length > kWindow || offset > size_ - length)
            return false;
        if (offset < start_ || offset + length > start_ + bytes_.size()) {
            bytes_ = file_.readAt(offset, std::min(kWindow, size_ - offset));
            start_ = offset;
            if (bytes_.size() < length)
                return false;
        }
        out = bytes_.constData() + (offset - start_);
        return true;
    }
    // The same, as the bytes or nullptr.
    const char *read(qint64 offset, qint64 length)
    {
        const char *out = nullptr;
        return read(offset, length, out) ? out : nullptr;
    }

    static constexpr qint64 kWindow = 4096;

private:
    const RegularFile &file_;
    const qint64 size_;
    QByteArray bytes_;
    qint64 start_ = 0;
};

} // namespace platform::imaging
