#pragma once

// The reader process: this same executable started by the program with the argument
// "--twinsift-reader". It sets the libraries up, enters its sandbox (ReaderSandbox.h) and then runs
// the roads it is asked for, file after file, on descriptors the program hands it, until the
// program closes its end. Every executable that reads pictures (the program, its test programs,
// its benches) calls runReaderIfAsked first thing in main().

#include <optional>

namespace platform::readers {

// The argument that makes this executable a reader.
inline constexpr const char *kReaderArgument = "--twinsift-reader";

// When the process was started as a reader: serves until the program is gone, then returns the
// exit status for main() to return. Absent otherwise, at once.
std::optional<int> runReaderIfAsked(int argc, char **argv);

// True in a reader process.
bool isReaderProcess();

} // namespace platform::readers
