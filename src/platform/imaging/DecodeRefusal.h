#pragma once

// Why a decoder of ours gave no picture, as it told the log: the reason, its detail, and for a
// picture left out for its pixel count, its size. The decoders tell it through their own interface;
// the thread's SkipRecord (Log.h) stays the bridge for Qt's readers, which tell nothing.

#include "platform/Log.h"

#include <QSize>
#include <QString>

namespace platform::imaging {

struct DecodeRefusal {
    SkipReason reason = SkipReason::Damaged;
    QString detail;
    QSize pixels;
};

} // namespace platform::imaging
