/*
 * Gives readers shares of the program's one decode budget and rations the memory of the answers
 * they send back. ReaderBudgets keeps at most one DecodeBudget share per reader (want, then grow,
 * then release) and records the room it adds to the reader's limit. AnswerRoom draws on a
 * process-wide byte count guarded by one mutex, waiting in 10 ms slices while polling giveUp.
 */
#include "platform/readers/ReaderBudgets.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform::readers {

namespace {

constexpr qint64 kAnswerRoomBytes = 192 * 1024 * 1024;
std::mutex roomLock;
std::condition_variable roomFreed;
qint64 roomUsed = 0;

qint64 roomOf(qint64 bytes)
{
    // A share as large as the whole budget counts as the largest decode that runs alone; anything
    // smaller counts as itself.
    return bytes >= imaging::kDecodeBudgetBytes ? imaging::maxAloneDecodeBytes() : bytes;
}

} // namespace

ReaderBudgets::Outcome ReaderBudgets::want(qint64 bytes, const std::function<bool()> &giveUp)
{
    if (held_ || bytes < 0 || bytes > imaging::kDecodeBudgetBytes)
        return Outcome::Malformed;
    auto budget = std::make_unique<imaging::DecodeBudget>(bytes, giveUp);
    if (!budget->held())
        return Outcome::GaveUp;
    held_ = std::move(budget);
    room_ = roomOf(bytes);
    return Outcome::Granted;
}

ReaderBudgets::Outcome ReaderBudgets::grow(qint64 bytes, const std::function<bool()> &giveUp)
{
    if (!held_ || bytes < 0 || bytes > imaging::kDecodeBudgetBytes)
        return Outcome::Malformed;
    if (!held_->growTo(bytes, giveUp))
        return Outcome::GaveUp;
    // Room never shrinks here, so growing to fewer bytes keeps the larger room.
    room_ = std::max(room_, roomOf(bytes));
    return Outcome::Granted;
}

bool ReaderBudgets::release()
{
    if (!held_)
        return false;
    releaseAll();
    return true;
}

void ReaderBudgets::releaseAll()
{
    held_.reset();
    room_ = 0;
}

AnswerRoom::~AnswerRoom()
{
    releaseAll();
}

bool AnswerRoom::take(qint64 bytes, const std::function<bool()> &giveUp)
{
    std::unique_lock<std::mutex> lock(roomLock);
    // With nothing held, any payload passes alone: 300 MB against a 192 MB room is taken when
    // roomUsed is 0.
    while (roomUsed > 0 && roomUsed + bytes > kAnswerRoomBytes) {
        if (giveUp())
            return false;
        roomFreed.wait_for(lock, std::chrono::milliseconds(10));
    }
    roomUsed += bytes;
    held_ += bytes;
    return true;
}

void AnswerRoom::releaseAll()
{
    if (held_ == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(roomLock);
        roomUsed -= held_;
        held_ = 0;
    }
    // Waiters wake at once rather than at the end of their 10 ms wait.
    roomFreed.notify_all();
}

} // namespace platform::readers
