#include "platform/readers/ReaderLauncher.h"

#include "platform/Log.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/readers/ReaderMain.h"
#include "platform/readers/ReaderSandbox.h"

#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace platform::readers {

namespace {

// Runs `spawn` on one thread that lives as long as the program: a reader is told to die with the
// thread that started it (PR_SET_PDEATHSIG), and a scan's worker threads come and go.
template <typename Spawn>
auto onKeeperThread(Spawn spawn) -> decltype(spawn())
{
    struct Keeper {
        std::mutex lock;
        std::condition_variable wake;
        std::vector<std::function<void()>> jobs;
        Keeper()
        {
            std::thread([this] {
                for (;;) {
                    std::function<void()> job;
                    {
                        std::unique_lock<std::mutex> held(lock);
                        wake.wait(held, [this] { return !jobs.empty(); });
                        job = std::move(jobs.front());
                        jobs.erase(jobs.begin());
                    }
                    job();
                }
            }).detach();
        }
    };
    static Keeper *keeper = new Keeper; // never destroyed: its thread runs until the program ends
    std::promise<decltype(spawn())> done;
    auto result = done.get_future();
    {
        std::lock_guard<std::mutex> held(keeper->lock);
        keeper->jobs.push_back([&] { done.set_value(spawn()); });
    }
    keeper->wake.notify_one();
    return result.get();
}

std::optional<StartedReader> startHere(const ReaderLimits &limits)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return std::nullopt;
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return std::nullopt;
    }
    StartedReader reader;
    reader.socket = pair[0];
    reader.output = output[0];
    ::fcntl(reader.output, F_SETFL, O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);

    const QByteArray parent = QByteArray::number(qint64(::getpid()));
    const qint64 ceiling = limits.memoryBytes > 0 ? limits.memoryBytes + imaging::maxAloneDecodeBytes() : 0;
    const QByteArray memory = QByteArray::number(limits.memoryBytes);
    const QByteArray ceilingText = QByteArray::number(ceiling);
    char name[] = "twinsift-reader";
    char *argv[] = {name,
                    const_cast<char *>(kReaderArgument),
                    const_cast<char *>(parent.constData()),
                    const_cast<char *>(memory.constData()),
                    const_cast<char *>(ceilingText.constData()),
                    nullptr};
    pid_t pid = -1;
    // Under the sanitizers a reader dies of a fault as it does without them (its signal is the
    // verdict), rather than the sanitizer turning a signal into a report of its own.
    static const std::vector<QByteArray> sanitizedEnvironment = [] {
        std::vector<QByteArray> entries;
        for (char **entry = environ; *entry; ++entry) {
            const QByteArray text(*entry);
            if (!text.startsWith("ASAN_OPTIONS=") && !text.startsWith("TSAN_OPTIONS="))
                entries.emplace_back(text);
        }
        for (const char *name : {"ASAN_OPTIONS", "TSAN_OPTIONS"})
            entries.push_back(name + ("=" + qgetenv(name)) + ":handle_segv=0:handle_sigbus=0:handle_abort=0");
        return entries;
    }();
    std::vector<char *> environment;
    if (sanitizedBuild()) {
        for (const QByteArray &entry : sanitizedEnvironment)
            environment.push_back(const_cast<char *>(entry.constData()));
        environment.push_back(nullptr);
    }
    const int spawned =
        ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, sanitizedBuild() ? environment.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(reader.socket);
        ::close(reader.output);
        logWarning(lcPlatform) << "A reader process could not be started:" << std::strerror(spawned);
        return std::nullopt;
    }
    reader.pid = pid;
    return reader;
}

} // namespace

std::optional<StartedReader> startReaderProcess(const ReaderLimits &limits)
{
    return onKeeperThread([&limits] { return startHere(limits); });
}

} // namespace platform::readers
