#pragma once

// The sandbox a reader process enters before it reads any file: no new privileges, a memory limit
// the kernel enforces (the data segment, where every allocation lands; none under the sanitizers,
// whose shadow memory would pass any), no core files, Landlock taking away every right to write to
// the file system where the kernel offers it, and a seccomp filter under which a call to open a
// network socket, run a program, fork, open a file for writing, trace a process or change the
// process's own limits fails with EPERM. Threads a library starts stay allowed.

#include <QString>

namespace platform::readers {

struct SandboxReport {
    bool entered = false;  // no-new-privileges and the seccomp filter are in force
    bool landlock = false; // the file system is read-only through Landlock too
    QString failure;       // why it was not entered
};

// Enters the sandbox for the calling process, for good. `memoryBytes` <= 0 sets no memory limit;
// `ceilingBytes` is the most the program may later raise that limit to (prlimit from outside: the
// process itself may not).
SandboxReport enterReaderSandbox(qint64 memoryBytes, qint64 ceilingBytes = 0);

// The Landlock ABI version the kernel offers (0 without Landlock), or 0 when
// TWINSIFT_READER_LANDLOCK=0 turns it off (for tests of the barriers that stand without it).
int landlockAbi();

// True in a build with AddressSanitizer or ThreadSanitizer (where no memory limit is set).
bool sanitizedBuild();

} // namespace platform::readers
