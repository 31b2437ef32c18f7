#pragma once

// What the fuzz targets share: their LLVMFuzzerInitialize (FuzzInput.cpp: Qt's core application,
// and the log kept quiet, since a damaged input is logged as such on every road; TWINSIFT_FUZZ_LOG=1
// shows the lines), and the input's file, checked for what a library writes past the log. The roads take paths, so each
// input is written to one private file on a memory file system (/dev/shm, else the temporary folder), named after the
// process and reused for every input; it is removed when the process ends (or by the next process,
// when it was killed).

#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace platform {
class ImageSource;
}

namespace fuzz {

// The size the picture's properties state (64 x 64 when they state none), where the preview's
// region is taken from. Every road runs on every input: the fuzz build decodes at most 4 MP in full
// (kMaxFullDecodePixels), so a picture claiming more is refused, or shown by a preview, at once;
// the GIF's logical screen among them, which the product reads before Qt's reader paints on it.
QSize claimedSize(const platform::ImageSource &source);

// One input: written into the private file for the roads to read. What a library prints on
// standard error itself stays in the target's output: some print with no hook a program can set
// (libde265 and dav1d under libheif, libpng under Qt's PNG reader), and in the program those lines
// reach a reader's standard error, which the program reads and logs naming the file.
class Input
{
public:
    Input(const uint8_t *data, size_t size);
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // Empty when the input could not be written.
    const QString &path() const { return path_; }

private:
    QString path_;
};

} // namespace fuzz
