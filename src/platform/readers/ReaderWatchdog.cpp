#include "platform/readers/ReaderWatchdog.h"

#include "platform/ProcessStat.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform::readers {

namespace {

// CPU time the process has used (user and system), in milliseconds; -1 when it cannot be read.
qint64 cpuMilliseconds(pid_t pid)
{
    // The process's CPU clock as clock_getcpuclockid names it (the kernel's encoding of a process
    // clock: the pid's complement shifted by three, and 2 for the scheduler's time), without the
    // call it makes to check the pid: a reader gone makes clock_gettime fail the same.
    const clockid_t clock = clockid_t((~unsigned(pid) << 3) | 2U);
    timespec used{};
    if (pid <= 0 || ::clock_gettime(clock, &used) != 0)
        return -1;
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1'000'000;
}

// The state is read every this many checks (some 50 ms): reading it costs an open of /proc.
constexpr int kStateEvery = 5;
// However long the program makes it wait, a road ends after this many deadlines in all.
constexpr int kDeadlinesInAll = 10;
// The longest time between two looks that is counted (fifty looks): a longer gap is time the
// program itself did not run.
constexpr auto kLongestGap = std::chrono::milliseconds(500);
// A reader seen stopped this long (two looks at least) is stalled: a stop and a continue that
// follow each other (job control, a tool looking at it) pass.
constexpr auto kStoppedAtMost = std::chrono::milliseconds(500);

} // namespace

char processState(pid_t pid)
{
    ProcessStat stat;
    return readProcessStat(pid, &stat) ? stat.state : 0;
}

qint64 readerCpuMilliseconds(pid_t pid)
{
    return cpuMilliseconds(pid);
}

ReaderWatchdog::ReaderWatchdog(pid_t pid, qint64 cpuLimit, qint64 deadline, std::function<bool()> stopped,
                               std::function<bool()> ending, qint64 cpuStart)
    : pid_(pid)
    , cpuLimit_(cpuLimit)
    , deadline_(deadline)
    , stopped_(std::move(stopped))
    , ending_(std::move(ending))
    , cpuStart_(cpuStart == -2 ? cpuMilliseconds(pid) : cpuStart)
    , lastLook_(std::chrono::steady_clock::now())
{
}

qint64 ReaderWatchdog::cpuUsed() const
{
    const qint64 now = cpuMilliseconds(pid_);
    return now < 0 || cpuStart_ < 0 ? -1 : now - cpuStart_;
}

qint64 ReaderWatchdog::elapsed() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(own_).count();
}

void ReaderWatchdog::advance()
{
    const auto now = std::chrono::steady_clock::now();
    const auto gap = std::clamp<std::chrono::steady_clock::duration>(now - lastLook_, {}, kLongestGap);
    lastLook_ = now;
    total_ += gap;
    if (!waiting_)
        own_ += gap;
}

void ReaderWatchdog::programWaitStarts()
{
    advance();
    waiting_ = true;
}

void ReaderWatchdog::programWaitEnds()
{
    advance();
    waiting_ = false;
}

ReaderWatchdog::Verdict ReaderWatchdog::check()
{
    if (ending_ && ending_())
        return Verdict::Ending;
    if (stopped_ && stopped_())
        return Verdict::Stopped;
    if (cpuLimit_ > 0 && cpuUsed() > cpuLimit_)
        return Verdict::PastCpu;
    advance();
    if (deadline_ > 0 && own_ > std::chrono::milliseconds(deadline_)) {
        lateAfter_ = deadline_;
        return Verdict::Late;
    }
    if (deadline_ > 0 && total_ > std::chrono::milliseconds(deadline_) * kDeadlinesInAll) {
        lateAfter_ = deadline_ * kDeadlinesInAll;
        return Verdict::Late;
    }
    if (checks_++ % kStateEvery == 0) {
        // T is a stop by a signal; t (a debugger's stop) is left alone, so that a reader can be followed.
        const char state = processState(pid_);
        if (state != 'T')
            stoppedSince_.reset();
        switch (state) {
        case 'T':
            if (!stoppedSince_)
                stoppedSince_ = total_;
            else if (total_ - *stoppedSince_ >= kStoppedAtMost)
                return Verdict::Halted;
            break;
        case 'Z':
        case 'X':
            return Verdict::Ended;
        default:
            break;
        }
    }
    return Verdict::Going;
}

} // namespace platform::readers
