#pragma once

// The seccomp filter every thread of a reader runs under (ReaderSandbox.h), compiled to the classic
// BPF program the kernel runs: the calls a reader never needs fail with an error, another
// architecture's calls end it, the rest are allowed.

#include <QString>

#include <linux/filter.h>
#include <sys/types.h>
#include <vector>

namespace platform::readers {

// The filter for a reader whose process id is `self`; empty (with the reason) when it cannot be made.
std::vector<sock_filter> compileReaderFilter(pid_t self, QString *failure);

// The filter of the reader parent whose process id is `self`: it may fork readers (which inherit
// it) and nothing more; empty (with the reason) when it cannot be made.
std::vector<sock_filter> compileParentFilter(pid_t self, QString *failure);

} // namespace platform::readers
