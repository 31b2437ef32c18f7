#pragma once

// The program's side of the reader processes: a pool of readers (this same executable started as a
// reader, see ReaderMain.h), each single-threaded and reused file after file, that run the roads
// which hand a file's contents to a decoding or metadata library. A road is run by handing an idle
// reader the checked file's descriptor and the request, and waiting for its answer while
// - what it logs is written to our log in its category and level, and the files it leaves out are
//   told to logSkippedFile on the asking thread (so the asker's SkipRecord hears them);
// - the decode budget it asks for is held here, in the program's one budget, so the budget holds
//   across the pool as it holds across threads, and its memory limit is raised for that decode;
// - its CPU time for this file is watched: past the limit it is killed;
// - the asker's stop switch (and the thread's ReaderStopScope) is asked every few milliseconds: a
//   stopped road kills its reader at once, so Stop never waits on a reader.
// A reader that dies, passes a limit or answers something malformed costs that one file: it is
// left out with one line naming the reason ("the reader stopped: crashed (SIGBUS)"), it is never
// handed to a reader again in this run, and a fresh reader takes the next file. A reader left idle
// for a minute is ended.

#include "platform/Log.h"
#include "platform/readers/ReaderProtocol.h"

#include <functional>
#include <optional>

namespace platform::readers {

// The stop switch of the work running on this thread while the scope lives (a scan's worker):
// every road run on the thread gives up, and its reader is killed, once it answers true. Scopes
// nest; every one is asked.
class ReaderStopScope
{
public:
    explicit ReaderStopScope(std::function<bool()> stop);
    ~ReaderStopScope();
    ReaderStopScope(const ReaderStopScope &) = delete;
    ReaderStopScope &operator=(const ReaderStopScope &) = delete;

    // True when a scope on this thread answers true.
    static bool stopRequested();

private:
    std::function<bool()> stop_;
    ReaderStopScope *outer_;
};

// What running a road gave.
struct RoadResult {
    std::optional<Answer> answer;            // absent when the reader gave none
    bool stopped = false;                    // the asker stopped it
    SkipReason reason = SkipReason::Damaged; // why there is no answer (logged)
    bool readerStopped = false;              // the reader died, stalled or passed a limit on this file
};

// The limits every reader runs under.
struct ReaderLimits {
    qint64 memoryBytes = 0;      // the data segment outside a granted decode budget (0: none)
    qint64 cpuMilliseconds = 0;  // CPU time for one file
    qint64 idleMilliseconds = 0; // how long a reader waits for its next file before it is ended
};

// The limits in force: 512 MB, 10 s of CPU (40 s in a build with the sanitizers) and 60 s idle, or
// what TWINSIFT_READER_MEMORY_MB, TWINSIFT_READER_CPU_SECONDS and TWINSIFT_READER_IDLE_SECONDS say.
ReaderLimits readerLimits();

// Runs `request` in a reader of the pool on the file open at `fd` (checked by the caller), asking
// `shouldStop` (may be empty) and the thread's ReaderStopScope while it waits.
RoadResult runRoad(const Request &request, int fd, const std::function<bool()> &shouldStop);

// True when the roads run in this process: inside a reader, or when TWINSIFT_READ_IN_PROCESS=1 (for
// a debugger, and as the yardstick the readers' results are held to).
bool readsInProcess();

} // namespace platform::readers
