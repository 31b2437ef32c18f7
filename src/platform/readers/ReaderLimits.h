#pragma once

// The limits readers run under and where roads run: what the pool (ReaderPool.h) and the launcher
// (ReaderLauncher.h) both read, below either of them.

#include <QtGlobal>

namespace platform::readers {

// The limits every reader runs under.
struct ReaderLimits {
    qint64 memoryBytes = 0;          // the data segment outside a granted decode budget (0: none)
    qint64 cpuMilliseconds = 0;      // CPU time for one file
    qint64 idleMilliseconds = 0;     // how long a reader waits for its next file before it is ended
    qint64 deadlineMilliseconds = 0; // wall-clock time for one file (0: none)
    bool operator==(const ReaderLimits &) const = default;
};

// The limits in force, or what TWINSIFT_READER_MEMORY_MB, TWINSIFT_READER_CPU_SECONDS,
// TWINSIFT_READER_DEADLINE_SECONDS and TWINSIFT_READER_IDLE_SECONDS say: 10 s of CPU (40 s in a
// build with the sanitizers), a deadline of three times that, 60 s idle, and 512 MB of memory, or
// less where half the memory available when first asked (MemAvailable, or what the program's
// memory cgroup leaves when that is less), shared among as many readers as may run at once, is
// less (never below 192 MB).
ReaderLimits readerLimits();

// How many readers may run at once: the machine's threads plus two.
int readerCapacity();

// True when the roads run in this process: inside a reader, or when TWINSIFT_READ_IN_PROCESS=1 (for
// a debugger, and as the yardstick the readers' results are held to).
bool readsInProcess();

// True in a build with AddressSanitizer or ThreadSanitizer (where no memory limit is set).
bool sanitizedBuild();

} // namespace platform::readers
