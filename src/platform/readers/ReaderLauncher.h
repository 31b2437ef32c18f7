#pragma once

// Starts reader processes (ReaderMain.h): the one place that knows how a reader comes to be. The
// pool (ReaderPool.h) asks it for a reader and from then on owns the reader's pid and ends.

#include "platform/readers/ReaderPool.h"

#include <optional>
#include <sys/types.h>

namespace platform::readers {

// A reader just started: its pid (a child of the calling thread, which the reader dies with), the
// program's end of its socket and the read end of its standard output and error (non-blocking).
struct StartedReader {
    pid_t pid = -1;
    int socket = -1;
    int output = -1;
};

// Starts one reader under `limits` on one thread that lives as long as the program (a reader dies
// with the thread that started it); absent, with a line in the log, when none could be started.
std::optional<StartedReader> startReaderProcess(const ReaderLimits &limits);

} // namespace platform::readers
