#pragma once

// HEIC/HEIF pictures through libheif: telling one from its first bytes, opening its primary
// picture from a checked file, and decoding a picture handle to RGBA. Internal to ImageSource.

#include "platform/imaging/DecodeBudget.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <libheif/heif.h>

#include <memory>
#include <optional>

namespace platform {
class RegularFile;
}

namespace platform::imaging {

// True when the first bytes (at least 12) are those of a HEIF file libheif decodes.
bool headIsHeif(const QByteArray &head);

// What libheif reads the file through: a copy of the checked descriptor, read by pread (its offset
// is nobody's), never a path.
struct HeifFileReader {
    int fd = -1;
    qint64 size = 0; // when the file was checked
    qint64 position = 0;
    HeifFileReader() = default;
    HeifFileReader(const HeifFileReader &) = delete;
    HeifFileReader &operator=(const HeifFileReader &) = delete;
    ~HeifFileReader();
};

// The primary picture of a HEIF file, released with this. Its share of the decode budget is taken
// before libheif opens the file and grown by decodeOrLog (see DecodeBudget).
struct HeifContext {
    std::unique_ptr<DecodeBudget> budget;   // let go last, after libheif's context
    std::unique_ptr<HeifFileReader> reader; // let go after libheif's context
    heif_context *ctx = nullptr;
    heif_image_handle *handle = nullptr;
    bool refused = false; // open refused the file before libheif saw it (and logged it)
    HeifContext() = default;
    HeifContext(const HeifContext &) = delete;
    HeifContext &operator=(const HeifContext &) = delete;
    ~HeifContext();
    // Opens the checked `file` at `path` (through its descriptor: the very file that was checked,
    // also in a reader, whose sandbox opens no path to the user's files); false when libheif
    // cannot read it or it has no primary picture. A file of more items or tiles than any picture
    // needs (heifRefusal, ContainerChecks) is not given to libheif: false, with a line in the log
    // naming it.
    bool open(const QString &path, const RegularFile &file);
    // As open, and tells the log when the picture at `path` cannot be read.
    bool openOrLog(const QString &path, const RegularFile &file);
    // The primary picture's stored size.
    QSize size() const;
    // decodeHeifOrLog of `picture` (the primary picture or one of its thumbnails), the share grown
    // to `bytes` first and held until this is let go: keep it as long as the picture.
    std::optional<QImage> decodeOrLog(const QString &path, heif_image_handle *picture, bool applyOrientation,
                                      qint64 bytes);
};

// The picture behind `handle` as RGBA, turned by its stored transformations when applyOrientation.
// Absent when it cannot be decoded.
std::optional<QImage> decodeHeifHandle(heif_image_handle *handle, bool applyOrientation);

// As decodeHeifHandle, and tells the log when the picture at `path` cannot be decoded.
std::optional<QImage> decodeHeifOrLog(const QString &path, heif_image_handle *handle, bool applyOrientation);

} // namespace platform::imaging
