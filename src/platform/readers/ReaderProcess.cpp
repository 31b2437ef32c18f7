#include "platform/readers/ReaderProcess.h"

#include "platform/Log.h"
#include "platform/imaging/DecodeBudget.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <set>
#include <system_error>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::readers {

std::atomic<bool> readersEnding = false;

namespace {

// The readers alive, for endReaders to kill: a pid stays here until just before it is reaped, so
// it is never one the system gave to another process.
// Never destroyed: a road that ends as the program exits may still take its reader out.
std::mutex liveLock;
std::set<pid_t> &live = *new std::set<pid_t>;

// Reaps readers killed when retired, on a thread of its own: the system takes a process holding
// every library down in a millisecond or more, which the worker that retired it does not wait for.
// Until then the reader is a zombie, its pid given to no other process. Where the thread cannot be
// started, the reader is reaped at once.
void reapLater(pid_t pid)
{
    // Never destroyed, as the thread that waits on them is not.
    struct Queue {
        std::mutex lock;
        std::condition_variable queued;
        std::vector<pid_t> pids;
        bool reaping = false; // the thread runs
    };
    static Queue &queue = *new Queue;
    std::unique_lock<std::mutex> held(queue.lock);
    if (!queue.reaping) {
        queue.reaping = startHelperThread(
            [] {
                std::unique_lock<std::mutex> held(queue.lock);
                for (;;) {
                    queue.queued.wait(held, [] { return !queue.pids.empty(); });
                    const pid_t next = queue.pids.back();
                    queue.pids.pop_back();
                    held.unlock();
                    int status = 0;
                    while (::waitpid(next, &status, 0) < 0 && errno == EINTR) { }
                    held.lock();
                }
            },
            "readers are reaped as they are retired");
    }
    if (!queue.reaping) {
        held.unlock();
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        return;
    }
    queue.pids.push_back(pid);
    held.unlock();
    queue.queued.notify_one();
}

} // namespace

Reader::Reader(pid_t started)
    : pid(started)
{
    std::lock_guard<std::mutex> lock(liveLock);
    live.insert(pid);
}

Reader::~Reader()
{
    if (socket >= 0)
        ::close(socket);
    if (output >= 0)
        ::close(output);
    if (bell >= 0)
        ::close(bell);
    if (pid > 0) {
        {
            std::lock_guard<std::mutex> lock(liveLock);
            ::kill(pid, SIGKILL);
            live.erase(pid);
        }
        // As the program ends it does not wait for the system to take the reader down (a
        // millisecond or so each): the reader is gone with the signal, and the program's end
        // reaps it. Before, it is reaped beside the work.
        if (!readersEnding)
            reapLater(pid);
    }
}

int Reader::end(std::chrono::milliseconds grace, bool *killedHere)
{
    int status = 0;
    if (killedHere)
        *killedHere = false;
    const auto until = std::chrono::steady_clock::now() + grace;
    while (pid > 0) {
        {
            // Reaped under the lock, so that no kill of the program's end lands on a pid reused.
            std::lock_guard<std::mutex> lock(liveLock);
            const pid_t got = ::waitpid(pid, &status, WNOHANG);
            if (got == pid || (got < 0 && errno == ECHILD)) {
                live.erase(pid);
                pid = -1;
                return status;
            }
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
        ::usleep(500);
    }
    if (killedHere)
        *killedHere = pid > 0;
    if (pid > 0) {
        {
            std::lock_guard<std::mutex> lock(liveLock);
            ::kill(pid, SIGKILL);
            live.erase(pid);
        }
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        pid = -1;
    }
    return status;
}

bool Reader::stillThere()
{
    int status = 0;
    {
        std::lock_guard<std::mutex> lock(liveLock);
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            live.erase(pid);
            pid = -1;
            return false;
        }
    }
    pollfd watched[2] = {{socket, POLLIN, 0}, {output, POLLIN, 0}};
    return ::poll(watched, 2, 0) == 0;
}

void Reader::setSoftLimit(qint64 bytes)
{
    if (limits.memoryBytes <= 0 || sanitizedBuild() || bytes == softLimit)
        return;
    const qint64 ceiling = limits.memoryBytes + imaging::maxAloneDecodeBytes();
    const rlimit limit{rlim_t(std::min(bytes, ceiling)), rlim_t(ceiling)};
    if (::prlimit(pid, RLIMIT_DATA, &limit, nullptr) == 0)
        softLimit = std::min(bytes, ceiling);
}

void killLiveReaders()
{
    std::lock_guard<std::mutex> lock(liveLock);
    for (const pid_t pid : live)
        ::kill(pid, SIGKILL);
}

bool startHelperThread(std::function<void()> body, const char *purpose)
{
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error &error) {
        static std::mutex lock;
        static std::set<QByteArray> &told = *new std::set<QByteArray>;
        std::lock_guard<std::mutex> held(lock);
        if (told.insert(QByteArray(purpose)).second)
            logWarning(lcPlatform) << QStringLiteral("A thread could not be started (%1): going on without it; %2")
                                          .arg(QString::fromLocal8Bit(error.what()), QLatin1String(purpose));
        return false;
    }
}

QString signalName(int signal)
{
    // The C library's own abbreviation ("SEGV"), for every signal the system knows.
    if (const char *name = ::sigabbrev_np(signal))
        return QStringLiteral("SIG") + QLatin1String(name);
    return QStringLiteral("signal %1").arg(signal);
}

} // namespace platform::readers
