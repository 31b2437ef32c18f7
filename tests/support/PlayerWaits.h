#pragma once

#include "platform/Dispatch.h"

#include <QMediaPlayer>

#include <cstdio>
#include <functional>

namespace fixtures {

// Runs the main loop until `settled`, at most a minute. Qt 6.4's FFmpeg player now and then opens a
// clip and neither renders a frame nor fails, on a busy machine (about once in forty runs of the
// preview tests side by side): when `player` holds a source and nothing settled after 20 s, it is
// restarted on that same source, as a user pressing play again would.
inline bool settlesWithPlayer(QMediaPlayer *player, const std::function<bool()> &settled)
{
    if (platform::Dispatch::runMainLoopUntil(settled, 20000))
        return true;
    if (player->source().isEmpty())
        return false;
    std::fprintf(stderr, "the player stalled on %s: restarted\n", qPrintable(player->source().toString()));
    player->stop();
    player->play();
    return platform::Dispatch::runMainLoopUntil(settled, 40000);
}

} // namespace fixtures
