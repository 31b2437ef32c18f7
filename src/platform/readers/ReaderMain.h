#pragma once

// The reader process: this same executable, with its socket to the program on descriptor 3. It
// sets the libraries up, enters its sandbox (ReaderSandbox.h) and then runs the roads it is asked
// for, file after file, on descriptors the program hands it, until the program closes its end.
// A reader comes to be in one of two ways (ReaderLauncher.h): forked by the reader parent, a
// process started once with "--twinsift-reader-parent" that has loaded what readers need and
// never reads a file; or, where no parent answers, started on its own with "--twinsift-reader".
// Both go by the name "twinsift-reader"; the parent runs in a session of its own, without a
// controlling terminal, and the readers it forks stay in it (one scheduler group), while a reader
// started on its own takes a session of its own. Every executable that reads
// pictures (the program, its test programs, its benches) calls runReaderIfAsked first thing in
// main().

#include <QByteArray>

#include <optional>
#include <sys/types.h>
#include <vector>

namespace platform::readers {

// The argument that makes this executable a reader (the one argument a reader's command line holds
// that is exactly this, whichever way it started).
inline constexpr const char *kReaderArgument = "--twinsift-reader";
// The last argument of a reader started on its own that is to read video too (FFmpeg loaded).
inline constexpr const char *kReaderVideoArgument = "--video";
// The argument that makes this executable the reader parent.
inline constexpr const char *kReaderParentArgument = "--twinsift-reader-parent";
// The name readers and their parent go by (their comm: what top and pgrep show).
inline constexpr const char *kReaderProcessName = "twinsift-reader";

// When the process was started as a reader or as the reader parent: serves until the program is
// gone, then returns the exit status for main() to return. Absent otherwise, at once.
std::optional<int> runReaderIfAsked(int argc, char **argv);

// True in a reader process (and in the reader parent).
bool isReaderProcess();

} // namespace platform::readers
