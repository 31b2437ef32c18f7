#pragma once

// One reader process as the program's pool holds it (ReaderPool.h): its pid, the program's ends of
// its socket, its output and its bell, and the limits it was started under. Every reader alive is
// known here until just before it is reaped, so that the program's end kills them all and a kill
// never lands on a pid the system has given to another process.

#include "platform/readers/ReaderLimits.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <sys/types.h>

namespace platform::readers {

// Set once the program is ending: every wait on a reader gives up, and no reader starts.
extern std::atomic<bool> readersEnding;

struct Reader {
    pid_t pid = -1;
    int socket = -1;
    int output = -1;
    int bell = -1;
    // Its standard error or its bell closed while it runs (a reader may close its own ends): no
    // longer watched, or every wait would end at once.
    bool outputClosed = false;
    bool bellClosed = false;
    ReaderLimits limits; // those in force when it started
    qint64 softLimit = 0;
    int files = 0;                                   // files it was handed
    bool video = false;                              // it can read video
    std::chrono::steady_clock::time_point idleSince; // when it was last given back

    // Counted among the readers alive from now on.
    explicit Reader(pid_t started);
    // Killed; reaped beside the work (or, as the program ends, by the program's end).
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Kills and reaps it now; its exit status. With a `grace`, a reader already ending (its socket
    // closed) is first given that long to end by itself; `killedHere` then tells whether the program
    // had to kill it, so that a SIGKILL in its status is the program's own or came from elsewhere
    // (the out-of-memory killer).
    int end(std::chrono::milliseconds grace = {}, bool *killedHere = nullptr);
    // False when the idle reader has ended (killed from outside while it waited), or said something
    // while it had no file (a late answer): it is not handed another file.
    bool stillThere();
    // Sets its memory limit to `bytes` (within its ceiling), from outside: a reader may not.
    void setSoftLimit(qint64 bytes);
};

// Kills every reader alive at once: the program is ending. Their roads see it at their next look.
void killLiveReaders();

// Starts `body` on a thread of its own, detached; false when the system refused the thread (the
// user's task quota is full), which is logged once for `purpose` ("idle readers are not ended"):
// the caller goes on without it.
bool startHelperThread(std::function<void()> body, const char *purpose);

// How a reader that died of `signal` is named in a line ("SIGSEGV").
QString signalName(int signal);

} // namespace platform::readers
