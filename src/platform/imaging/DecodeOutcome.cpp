/*
 * Builds the outcome of a decode, either a picture or a reason without one, and maps the log's
 * skip reasons onto outcome reasons.
 */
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

DecodeOutcome::Reason DecodeOutcome::reasonOf(SkipReason reason)
{
    // Both unreadable and non-regular files become Unreadable, and Damaged falls through to the
    // final return.
    switch (reason) {
    case SkipReason::Unreadable:
    case SkipReason::NotRegularFile:
        return Reason::Unreadable;
    case SkipReason::TooLarge:
        return Reason::TooLarge;
    case SkipReason::RefusedFormat:
        return Reason::RefusedKind;
    case SkipReason::Damaged:
        break;
    }
    return Reason::Damaged;
}

std::optional<QImage> DecodeOutcome::toOptional() &&
{
    // A null picture gives nullopt, matching hasPicture().
    if (picture_.isNull())
        return std::nullopt;
    return std::move(picture_);
}

} // namespace platform
