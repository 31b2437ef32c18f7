#pragma once

// The sandbox a reader process enters before it reads any file. What it holds: code that took
// over a library in a reader may spend the reader's own limits and write a wrong answer for the
// file in hand, and nothing else.
//
// - No new privileges, no capabilities (a reader of a program run as root has none either), no
//   core files, a memory limit the kernel enforces (the data segment, where every allocation
//   lands, and which the filter keeps the only kind of memory a reader can make; none under the
//   sanitizers, whose shadow memory would pass any), an 8 MB stack, 256 descriptors, and the first
//   place in line when the system runs out of memory (oom_score_adj 1000).
// - Landlock, where the kernel offers it: nothing on the file system may be written, created,
//   removed or run, and only the folders the libraries, their plug-ins, fonts and locales live in
//   may be read; the file in hand is read through the descriptor it was handed. From Landlock's
//   sixth version on, signals and abstract Unix sockets reach nothing outside the reader either.
//   Where it is offered but cannot be entered, the report says so and the program keeps the
//   barrier that stands without it.
// - Non-dumpable, with Landlock or without: no other process of the user reaches its memory or
//   descriptors through /proc, and (with the filter) it reaches nobody's.
// - A seccomp filter (ReaderFilter.h), entered while one thread runs, under which the calls a
//   reader never needs fail: networking, running a program, any new task (no thread either: every
//   road decodes on the one thread), memory its limit does not count, System V and POSIX IPC,
//   another process (ptrace, pidfds, reading or writing another's memory), signals to anything but
//   itself, the terminal, writing or changing a file (opening for writing, mode, owner, dates,
//   extended attributes, locks), the mount API, keyrings, changing its own limits, session, name,
//   death signal or dumpability.
// The reader parent enters the same barriers before it forks any reader, under a filter of its own
// that its readers inherit (they enter theirs on top).

#include <QString>

namespace platform::readers {

struct SandboxReport {
    bool entered = false;        // no-new-privileges and the seccomp filter are in force
    bool landlock = false;       // Landlock's barrier is in force (reading and writing)
    int landlockAbi = 0;         // the Landlock version entered, 0 without
    bool landlockFailed = false; // the kernel offers Landlock, but it could not be entered
    QString failure;             // why it was not entered
};

// Enters the sandbox for the calling process, for good. `memoryBytes` <= 0 sets no memory limit;
// `ceilingBytes` is the most the program may later raise that limit to (prlimit from outside: the
// process itself may not). Everything a road loads (libraries, plug-ins) must be loaded before.
SandboxReport enterReaderSandbox(qint64 memoryBytes, qint64 ceilingBytes = 0);

// Enters the reader parent's sandbox for good, after it loaded what readers need: the readers'
// barriers, its memory limit (the readers' own, which they inherit) and the parent's filter, which
// lets it fork readers and nothing more (readers inherit it under their own). Its own /proc entry
// stays readable to it.
SandboxReport enterParentSandbox(qint64 memoryBytes, qint64 ceilingBytes);

// Does ahead what every sandbox entered in this process (or in a fork of it) would do again: the
// reader parent calls it once, so the readers it forks enter theirs at once.
void prepareReaderSandbox();

// The Landlock ABI version readers use: the one the kernel offers (0 without Landlock), or 0 when
// TWINSIFT_READER_LANDLOCK=0 turns it off, or at most N when TWINSIFT_READER_LANDLOCK=N holds it
// to an older kernel's rights and scopes (for tests; read at each call, so readers started after
// it is set run under it).
int landlockAbi();
// The version the kernel offers, whatever the tests ask.
int offeredLandlockAbi();

} // namespace platform::readers
