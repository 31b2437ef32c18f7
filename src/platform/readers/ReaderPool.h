#pragma once

// The program's side of the reader processes: a pool of readers (this same executable started as a
// reader, see ReaderMain.h), each single-threaded and reused file after file, that run the roads
// which hand a file's contents to a decoding or metadata library. Roads are run by handing an idle
// reader a frame of numbered requests with the checked files' descriptors (one, or a run of a
// scan's files read ahead), and waiting for the answers, in order, each naming its number. No
// reader is trusted:
// - every frame is checked against the limit of its kind and of the request before anything is
//   allocated, and the answer against what was asked (a picture no larger than asked, a bounded
//   number of values, bounded texts); a second or stale answer is malformed (ReaderProtocol.h);
// - every wait has a deadline (ReaderWatchdog.h): the reader's CPU time for this file, a wall-clock
//   deadline of three times that, its state (a reader stopped by a signal is not waited for), the
//   asker's stop switch and the thread's ReaderStopScope, asked every few milliseconds, so Stop never
//   waits on a reader; at exit every wait gives up and every reader is killed before any thread
//   pool is waited for;
// - the decode budget it asks for is held here, in the program's one budget, one share at a time,
//   its memory limit raised for that decode, and let go the moment the reader is done with
//   (ReaderBudgets.h);
// - what it logs is written marked as the reader's ("reader 1234 reading PATH: ..."), cut, and at
//   most 100 lines a file; the files it leaves out are told to logSkippedFile on the asking thread
//   (so the asker's SkipRecord hears them), and only for the file in hand.
// A reader that dies, passes a limit, stalls or answers something malformed costs that one file,
// the file in hand (the first of its frame not answered): it is left out with one line naming the
// reason ("the reader stopped: crashed (SIGBUS)"), it is not handed to a reader again until the
// next scan (forgetReaderFailures) unless it changed, and a fresh reader takes the files after it.
// A reader that died may have died of something else than its file (right after the answer
// before, or killed from outside): the file is read once more, alone, in a fresh reader first.
// A reader is never handed another file after one its library complained of or one that took it
// more than a third of its deadline, and is retired after 1,024 files; one left idle for a minute
// is ended.

#include "platform/Log.h"
#include "platform/readers/ReaderLimits.h"
#include "platform/readers/ReaderProtocol.h"

#include <QSize>

#include <functional>
#include <optional>
#include <vector>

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
    bool readerStopped = false;              // the reader died, stalled, passed a limit or answered
                                             // nonsense on this file (now or earlier in this scan)
    // What a SkipRecord heard while this file was read (its line is written then): the asker's own
    // record is told with SkipRecord::hear.
    std::optional<SkipReason> heard;
    QSize heardPixels;
};

// Forgets which files stopped a reader: a new scan reads them once more. Until then such a file is
// left out again at once, as long as its size and modification time are those that were read.
void forgetReaderFailures();

// Makes every road waiting on a reader give up at once and kills every reader, for good: the
// program is ending. Registered to run before QCoreApplication waits for Qt's thread pool (and at
// exit in a program without one); safe to call again.
void endReaders();

// Runs `requests` in readers of the pool, each on its file open at the descriptor of `fds` in the
// same place (checked by the caller), asking `shouldStop` (may be empty) and the thread's
// ReaderStopScope while it waits; a result for each, in their order. The files go to a reader up
// to kMaxRequestsPerFrame in one frame, which it answers one by one and rings for once, so bulk
// work pays one exchange per frame rather than per file; each file keeps its own limits, deadline and budget,
// and one that costs a reader costs that file alone: the files after it go to a fresh reader.
std::vector<RoadResult> runRoads(const std::vector<Request> &requests, const std::vector<int> &fds,
                                 const std::function<bool()> &shouldStop);

} // namespace platform::readers
