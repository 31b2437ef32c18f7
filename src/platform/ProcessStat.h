#pragma once

// What /proc/PID/stat says of a process, parsed in one place. The name (field 2) may hold blanks and
// brackets, so the fields after it are counted from the last ')'. Reading and parsing allocate
// nothing: a process just forked, or a reader about to enter its sandbox, may call them.

#include <sys/types.h>

namespace platform {

struct ProcessStat {
    char state = 0;                          // R, S, D, T, t, Z, X ... (field 3)
    long long threads = 0;                   // field 20
    unsigned long long argumentsStart = 0;   // field 48: where the command line was laid out
    unsigned long long argumentsEnd = 0;     // field 49
    unsigned long long environmentStart = 0; // field 50: where the starting environment was
    unsigned long long environmentEnd = 0;   // field 51
    bool hasLayout = false;                  // fields 48 to 51 were there and in order
};

// Parses the text of a stat file (`length` bytes, not necessarily ended by a zero); false when it
// has no state.
bool parseProcessStat(const char *text, long length, ProcessStat *stat);

// Reads and parses /proc/PID/stat (`pid` 0: this process's own); false when it cannot be read.
bool readProcessStat(pid_t pid, ProcessStat *stat);

} // namespace platform
