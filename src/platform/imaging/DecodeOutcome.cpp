#include "platform/imaging/DecodeOutcome.h"

namespace platform {

DecodeOutcome::DecodeOutcome(QImage picture)
    : picture_(std::move(picture))
{
}

DecodeOutcome::DecodeOutcome(Reason reason, QSize pixels)
    : reason_(reason)
    , pixels_(reason == Reason::TooLarge ? pixels : QSize())
{
}

std::optional<QImage> DecodeOutcome::toOptional() &&
{
    if (picture_.isNull())
        return std::nullopt;
    return std::move(picture_);
}

} // namespace platform
