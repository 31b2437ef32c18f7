/*
 * Reads what the kernel reports about a process from its /proc stat text: the process state, the
 * thread count and the four addresses that bound its starting command line and environment.
 * readProcessStat picks the file (its own when `pid` is not positive), reads it into a stack
 * buffer and hands the bytes to parseProcessStat. The parser skips the name by searching for the
 * last ')' in the text, because the name itself may hold blanks and brackets.
 */
#include "platform/ProcessStat.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool parseProcessStat(const char *text, long length, ProcessStat *stat)
{
    *stat = ProcessStat();
    long close = -1;
    for (long i = 0; i < length; ++i)
        if (text[i] == ')')
            close = i;
    // The state must sit one blank after the ')', so at least two bytes must follow it.
    if (close < 0 || close + 2 >= length || text[close + 1] != ' ')
        return false;
    stat->state = text[close + 2];
    unsigned long long layout[4] = {};
    // Each counted field increments this first, so it always holds the number of the field being
    // read; the loop stops once field 51 is read.
    int field = 3; // the state
    long at = close + 3;
    while (at < length && field < 51) {
        while (at < length && text[at] == ' ')
            ++at;
        if (at >= length || text[at] == '\n')
            break;
        ++field;
        bool negative = false;
        // Only the thread count keeps its sign; a negative address would simply lose its minus.
        if (text[at] == '-') {
            negative = true;
            ++at;
        }
        unsigned long long value = 0;
        while (at < length && text[at] >= '0' && text[at] <= '9')
            value = value * 10 + unsigned(text[at++] - '0');
        while (at < length && text[at] != ' ' && text[at] != '\n')
            ++at;
        if (field == 20)
            stat->threads = negative ? -(long long)value : (long long)value;
        else if (field >= 48)
            layout[field - 48] = value;
    }
    // The layout is trusted only when all four address fields were read and each end lies at or
    // above its start.
    if (field >= 51 && layout[1] >= layout[0] && layout[3] >= layout[2]) {
        stat->argumentsStart = layout[0];
        stat->argumentsEnd = layout[1];
        stat->environmentStart = layout[2];
        stat->environmentEnd = layout[3];
        stat->hasLayout = true;
    }
    return true;
}

bool readProcessStat(pid_t pid, ProcessStat *stat)
{
    char name[64];
    if (pid > 0)
        std::snprintf(name, sizeof name, "/proc/%d/stat", int(pid));
    else
        std::snprintf(name, sizeof name, "/proc/self/stat");
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text);
    ::close(fd);
    return got > 0 && parseProcessStat(text, long(got), stat);
}

} // namespace platform
