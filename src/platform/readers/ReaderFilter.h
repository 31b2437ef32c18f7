#pragma once

// The seccomp filters of the reader parent and of each reader (ReaderSandbox.h), compiled to the
// classic BPF program the kernel runs: the calls the process never needs fail with an error,
// another architecture's calls end it, the rest are allowed. A reader runs under both: the parent's
// is inherited through the fork, and the kernel takes the strictest answer of the two.

#include <QString>

#include <linux/filter.h>
#include <sys/types.h>
#include <vector>

namespace platform::readers {

// The filter for a reader whose process id is `self`; empty (with the reason) when it cannot be made.
std::vector<sock_filter> compileReaderFilter(pid_t self, QString *failure);

// The filter for the reader parent whose process id is `self`: what the parent does (forking a
// reader with exactly CLONE_PARENT | SIGCHLD, handing the program its answers) and everything its
// readers do from their fork on (their entry into their sandbox, and every road), no more.
std::vector<sock_filter> compileParentFilter(pid_t self, QString *failure);

} // namespace platform::readers
