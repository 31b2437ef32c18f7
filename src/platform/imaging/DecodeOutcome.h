#pragma once

#include "platform/Log.h"

#include <QImage>
#include <QSize>

#include <optional>

namespace platform {

// What a decode of a picture gave: the picture, or why there is none. The reason is the one the log
// gives the file, taken where its line is written (also when that line was written before and stays
// quiet now), so that a preview says what the log says.
class DecodeOutcome
{
public:
    enum class Reason {
        Unreadable,  // the file cannot be opened or read, or is no regular file
        Damaged,     // its contents cannot be decoded
        TooLarge,    // past a size, pixel or decode bound
        RefusedKind, // a kind of file never handed to a decoder
        Stopped,     // the work that asked for it was stopped (no line in the log)
        // The reader process died, stalled or passed a limit on this file: this read failed, not
        // necessarily the file; the next scan reads it again.
        ReaderStopped,
    };

    // A picture; a null one stands for a damaged file.
    explicit DecodeOutcome(QImage picture);
    // No picture, for `reason`; `pixels`: the size of a picture too large for its pixel count.
    explicit DecodeOutcome(Reason reason, QSize pixels = {});

    // The reason of an outcome for a file the log left out for `reason`.
    static Reason reasonOf(SkipReason reason);

    bool hasPicture() const { return !picture_.isNull(); }
    // The picture; null when there is none.
    const QImage &picture() const { return picture_; }
    QImage takePicture() { return std::move(picture_); }
    std::optional<QImage> toOptional() &&;
    // Why there is no picture (meaningful only then).
    Reason reason() const { return reason_; }
    // For a picture left out for its pixel count: its size, as its decoder read it; else empty.
    QSize pixels() const { return pixels_; }

private:
    QImage picture_;
    Reason reason_ = Reason::Damaged;
    QSize pixels_;
};

} // namespace platform
