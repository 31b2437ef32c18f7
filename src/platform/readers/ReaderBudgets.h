#pragma once

// The decode budget one reader holds while it runs one road, held for it in the program's one
// budget (imaging::DecodeBudget), so that decodes across the pool share it as threads do (a decode
// of at most 16 MB asks for none: the reader's own memory limit holds it, ReaderMain.cpp). A reader
// holds at most one share at a time, as a thread does (a second would wait for itself): a second
// share wanted, a growth or a release of none is a malformed answer. The wait for a share asks
// `giveUp` every few milliseconds (the pool's watchdog: the asker, the program's end, the reader's
// death, CPU and state), and the share is let go the moment the reader is done with, whatever
// ended it.

#include "platform/imaging/DecodeBudget.h"

#include <functional>
#include <memory>

namespace platform::readers {

class ReaderBudgets
{
public:
    enum class Outcome { Granted, GaveUp, Malformed };

    Outcome want(qint64 bytes, const std::function<bool()> &giveUp);
    Outcome grow(qint64 bytes, const std::function<bool()> &giveUp);
    // False when none is held.
    bool release();
    void releaseAll();
    // The memory the share adds to the reader's limit: its own size, or the largest decode that
    // runs alone for a share of the whole budget.
    qint64 room() const { return room_; }

private:
    std::unique_ptr<imaging::DecodeBudget> held_;
    qint64 room_ = 0;
};

// The memory the program gives the answers it is receiving from all its readers at once: a payload
// past kRoomyPayloadBytes (a large picture) waits until it fits beside the others in 192 MB, or
// comes alone, so that readers answering at once never hold more than that (and the few small
// payloads) of the program's memory. Held while the answer is read and checked.
class AnswerRoom
{
public:
    AnswerRoom() = default;
    ~AnswerRoom();
    AnswerRoom(const AnswerRoom &) = delete;
    AnswerRoom &operator=(const AnswerRoom &) = delete;

    // Takes room for `bytes` more (asking `giveUp` every few milliseconds while it waits); false
    // when `giveUp` ended the wait.
    bool take(qint64 bytes, const std::function<bool()> &giveUp);
    void releaseAll();

private:
    qint64 held_ = 0;
};

} // namespace platform::readers
