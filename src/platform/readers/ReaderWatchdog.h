#pragma once

// Watches one reader while it runs one road, for the pool (ReaderPool.h): whether the asker
// stopped, the program is ending, or the reader used more CPU time than a file may take, ran past
// the request's wall-clock deadline, was found stopped (state T: SIGSTOP; at looks half a second
// apart, so that a stop and a continue that follow each other pass) or has ended. Asked every few
// milliseconds by the pool's wait for frames and by its wait for a decode budget; every wait on
// a reader ends by one of these.
//
// Its clock is the program's own running time: the time between two looks counts up to half a
// second (fifty looks), so time in which the program itself did not run (stopped with SIGSTOP or
// Ctrl+Z, a frozen cgroup, a suspended machine, a debugger) is not counted against the reader.

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace platform::readers {

// The CPU time (user and system) the process `pid` has used, in milliseconds; -1 when it cannot be
// read.
qint64 readerCpuMilliseconds(pid_t pid);

class ReaderWatchdog
{
public:
    enum class Verdict {
        Going,   // nothing to do
        Stopped, // the asker stopped (no line)
        Ending,  // the program is ending (no line)
        PastCpu, // more CPU time than one file may take
        Late,    // past the deadline
        Halted,  // stopped by a signal for half a second: it will not go on by itself
        Ended,   // it has ended (its status is the pool's to reap)
    };

    // `cpuLimit` and `deadline` in milliseconds (0: none); `stopped` answers true once the asker
    // stopped or the program is ending, `ending` once the program is ending. `cpuStart`: the
    // reader's CPU time when its work began (readerCpuMilliseconds before the request was sent),
    // or -2 to read it now.
    ReaderWatchdog(pid_t pid, qint64 cpuLimit, qint64 deadline, std::function<bool()> stopped,
                   std::function<bool()> ending, qint64 cpuStart = -2);

    // What the reader's state asks for now.
    Verdict check();
    // The time the reader waits for the program itself (a decode budget others hold) is not its
    // own: between these calls the deadline stands still (a file waiting behind many large decodes
    // is not late), though a road never runs past ten deadlines in all.
    void programWaitStarts();
    void programWaitEnds();

    // The reader's CPU time since its work began, in milliseconds; -1 when it cannot be read.
    qint64 cpuUsed() const;
    qint64 cpuLimit() const { return cpuLimit_; }
    // After Verdict::Late: the wall-clock time it passed, in milliseconds.
    qint64 lateAfter() const { return lateAfter_; }
    // The reader's own time on this road so far (not waiting for the program), in milliseconds.
    qint64 elapsed() const;

private:
    // Counts the time since the last look, up to its cap.
    void advance();

    pid_t pid_;
    qint64 cpuLimit_;
    qint64 deadline_;
    std::function<bool()> stopped_;
    std::function<bool()> ending_;
    qint64 cpuStart_;
    std::chrono::steady_clock::time_point lastLook_;
    std::chrono::steady_clock::duration own_{};   // counted while the reader works
    std::chrono::steady_clock::duration total_{}; // counted, the program's waits included
    bool waiting_ = false;
    int checks_ = 1; // the state is first read some 40 ms in: a quick file opens no /proc entry
    qint64 lateAfter_ = 0;
    std::optional<std::chrono::steady_clock::duration> stoppedSince_; // in total_
};

// The state letter /proc shows for `pid` (R, S, D, T, t, Z, X ...); 0 when it cannot be read.
char processState(pid_t pid);

} // namespace platform::readers
