#pragma once

// A task quota that is full or nearly so: the system refuses this process new threads
// (RLIMIT_NPROC). It does not bind the super-user, so the checks that use it run as an
// unprivileged user (tests/CMakeLists.txt "unprivileged_checks").

#include <QDir>
#include <QFile>
#include <QString>

#include <system_error>
#include <thread>
#include <utility>
#include <sys/resource.h>
#include <unistd.h>

namespace testsupport {

// The tasks (the threads of every process) of the user who runs this program, all of which
// RLIMIT_NPROC counts: those of every other program that user runs on the machine too.
inline long tasksOfThisUser()
{
    const uid_t uid = getuid();
    long tasks = 0;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit())
            continue;
        QFile status(proc.filePath(pid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue; // gone since the listing
        bool ours = false;
        long threads = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Uid:"))
                ours = line.mid(4).simplified().split(' ').value(0).toLong() == long(uid);
            else if (line.startsWith("Threads:"))
                threads = line.mid(8).trimmed().toLong();
        }
        if (ours)
            tasks += threads;
    }
    return tasks;
}

inline bool threadStarts()
{
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

// Lowers this process's RLIMIT_NPROC, and puts it back when it goes. With room for `room` more
// tasks, to the user's count of tasks (taken from /proc) plus that; the count moves as the user's
// other programs come and go, so a few more or fewer starts may pass. With no room (a negative
// `room`), to 1: while the user has any task, the system refuses every new one, whatever else the
// user runs. applied() tells whether the limit was set, and refused() whether a thread start is
// refused now.
class TaskQuota
{
public:
    explicit TaskQuota(long room)
    {
        if (getrlimit(RLIMIT_NPROC, &old_) != 0)
            return;
        rlimit lowered = old_;
        lowered.rlim_cur = room < 0 ? 1 : rlim_t(tasksOfThisUser() + room);
        if (lowered.rlim_cur > old_.rlim_max)
            lowered.rlim_cur = old_.rlim_max;
        applied_ = setrlimit(RLIMIT_NPROC, &lowered) == 0;
    }
    ~TaskQuota() { release(); }
    TaskQuota(const TaskQuota &) = delete;
    TaskQuota &operator=(const TaskQuota &) = delete;

    bool applied() const { return applied_; }
    static bool refused() { return !threadStarts(); }
    void release()
    {
        if (std::exchange(applied_, false))
            setrlimit(RLIMIT_NPROC, &old_);
    }

private:
    rlimit old_{};
    bool applied_ = false;
};

} // namespace testsupport
