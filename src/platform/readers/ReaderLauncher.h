#pragma once

// Starts reader processes (ReaderMain.h): the one place that knows how a reader comes to be. The
// pool (ReaderPool.h) asks it for a reader and from then on owns the reader's pid and ends.
//
// A reader is forked by the reader parent: a process started once (early, through
// prestartReaderParent, while the window comes up; else on first need) by exec of this same
// executable, so that it shares neither the program's addresses nor its random bytes, which has
// loaded what readers need and entered a sandbox of its own, so a reader starts in a few
// milliseconds rather than the tens a fresh process spends in the dynamic loader. The parent forks
// with CLONE_PARENT, so every reader is still a child of the program's keeper thread, which started
// the parent: the pool waits for it, and it dies with that thread (PR_SET_PDEATHSIG). Where the
// parent cannot be started, dies, stops or answers nonsense, the reader is started directly as
// before and the parent is started again on next need. Every wait on the parent has a deadline.
//
// The parent runs in a session of its own (no controlling terminal) and its readers stay in it,
// under the name "twinsift-reader", with an environment cleared to what their libraries read; what
// the parent writes on its standard output and error reaches the program's log through a pipe.
// Where the kernel has no Landlock (or a reader or the parent could not enter it), the program
// says so once and keeps itself non-dumpable while readers run, so a reader cannot open the
// program's memory, environment or descriptors through /proc.

#include "platform/readers/ReaderLimits.h"

#include <QtGlobal>

#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace platform::readers {

// A reader just started: its pid (a child of the program, which the reader dies with), the
// program's end of its socket, the read end of its standard output and error, and the read end of
// its bell (both non-blocking; a reader rings when it wants the program to read its socket now:
// after the last answer of a frame, when its socket is full, and when it waits for or gives back
// a decode budget).
struct StartedReader {
    pid_t pid = -1;
    int socket = -1;
    int output = -1;
    int bell = -1;
    bool video = false; // it can read video (FFmpeg was loaded before it entered its sandbox)
};

// Starts one reader under `limits`, and as many more as `more` says when asked (just before the
// parent is asked to fork, once it is ready; at most kMostStartedTogether - 1): the readers asked
// for together are forked side by side. With `video` they can read video too. Empty, with one line in the log saying
// why (not repeated while the reason holds), when none could be started.
// The wait for the start has a deadline (some 10 s), and gives up at once when `stopped` (may be
// empty) answers true or the program is ending; a start given up that way is logged as above,
// unless stopped, and the readers it makes after are ended.
std::vector<StartedReader> startReaderProcesses(const ReaderLimits &limits, const std::function<int()> &more,
                                                bool video = false, const std::function<bool()> &stopped = {});
constexpr int kMostStartedTogether = 16;

// True while readers are forked by the reader parent (the last start was): a start then costs a
// few milliseconds, cheap enough to make ahead of need.
bool readerStartsAreForks();

// Starts the reader parent now, without waiting for it, so the first file does not wait for it to
// load. Does nothing when roads run in this process (readsInProcess()).
void prestartReaderParent();

// Called when a reader says it could not enter Landlock although the kernel offers it: the program
// keeps the barrier that stands without it, as where the kernel has none.
void landlockMissingInReader();

// Kills and reaps the reader parent at once (readers already forked are not touched).
void endReaderParent();

// Called once the pool has ended its readers (at exit): ends the parent, once the keeper thread is
// done with what it was doing, and makes the program dumpable again if it was made non-dumpable
// for them.
void readersEnded();

// What the program and the reader parent say to each other: one fixed-size message per datagram of
// a SOCK_SEQPACKET socket, read whole and checked. The program's "start" carries the reader's ends
// of its socket, of its output pipe and of its bell (SCM_RIGHTS). Several starts may be sent at once: a reader
// just forked, still the parent's copy, takes those waiting and forks them beside the parent, and
// the answers come in any order, each naming its start's number.
struct ParentMessage {
    enum Kind : quint32 {
        Ready = 1,    // parent: loaded; `pid` is its own
        Unusable = 2, // parent: cannot fork readers safely here; `error` is how many threads it runs
                      // (-1: it could not enter its sandbox)
        Start = 3,    // program: fork a reader under these limits
        Started = 4,  // parent: `pid` is the reader, or 0 with `error` (errno of the fork), for the
                      // start of the same `number`
    };
    static constexpr quint32 kMagic = 0x54535250; // "PRST"
    quint32 magic = kMagic;
    quint32 kind = 0;
    qint64 memoryBytes = 0;
    qint64 ceilingBytes = 0;
    qint32 pid = 0;
    qint32 error = 0;
    quint32 number = 0;   // the program's number for a start, named again in its answer
    quint32 together = 0; // how many starts the program sent at once with this one
    quint32 video = 0;    // a start: the reader reads video too; an answer: it can (FFmpeg loaded)
    qint32 landlock = 0;  // ready: the Landlock version the parent entered, 0 none, -1 offered but failed
};

} // namespace platform::readers
