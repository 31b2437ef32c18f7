#include "platform/readers/ReaderLauncher.h"

#include "platform/Log.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/readers/ReaderMain.h"
#include "platform/readers/ReaderProcess.h"
#include "platform/readers/ReaderProtocol.h"
#include "platform/readers/ReaderSandbox.h"
#include "platform/readers/ReaderWatchdog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace platform::readers {

namespace {

using Clock = std::chrono::steady_clock;

// How long the program waits for the parent to load, and for its answer to a request. A parent
// seen stopped or gone is given up at once; these bound the rest (a parent that hangs). Under the
// sanitizers everything runs several times slower.
std::chrono::milliseconds readyDeadline()
{
    return std::chrono::milliseconds(sanitizedBuild() ? 20000 : 5000);
}
std::chrono::milliseconds answerDeadline()
{
    return std::chrono::milliseconds(sanitizedBuild() ? 10000 : 2000);
}
// Parents that failed one after another before the program stops starting them for this run.
constexpr int kMaxParentFailures = 3;

// One thread that lives as long as the program starts every reader and the parent: a reader is
// told to die with the thread that started it (PR_SET_PDEATHSIG), a reader forked by the parent is
// the child of the thread that started the parent, and a scan's worker threads come and go. Every
// job runs there in turn, so the parent's state below is the keeper's alone.
//
// No one waits on the keeper without a deadline: a start can be held up where no deadline of its
// own reaches (a child stopped between vfork and exec, a debugger), and a wait that gives up leaves
// the job to clean up after itself once it ends (it is skipped if it had not begun).
class Keeper
{
public:
    static Keeper &instance()
    {
        static Keeper *keeper = new Keeper; // never destroyed: its thread runs until the program ends
        return *keeper;
    }

    // Queues `job`; false (and not queued) when the keeper's thread cannot be started (the user's
    // task quota is full): it is tried again at the next job.
    bool post(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> held(lock_);
            if (!running_) {
                running_ = startHelperThread([this] { work(); }, "readers are started on the thread that asks");
                if (!running_)
                    return false;
            }
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
        return true;
    }

    // What a job run on the keeper gives, for a caller that may stop waiting for it.
    template <typename Value>
    struct Handover {
        std::mutex lock;
        std::condition_variable done;
        std::optional<Value> value;
        bool abandoned = false; // the caller gave up: the job cleans up what it made
    };

    // Runs `job(handover)` on the keeper and waits for its value up to `deadline`, giving up at
    // once when `stop` answers true (may be empty); nothing when it gave up. A job that ends after
    // the wait gave up hands its value to `abandon` (on the keeper), and one not begun by then is
    // not run. The job may hold the handover's lock to ask the caller's frame for something only
    // while the caller still waits (`abandoned` false).
    template <typename Value, typename Job>
    std::optional<Value> run(Job job, std::chrono::milliseconds deadline, const std::function<bool()> &stop,
                             std::function<void(Value)> abandon = {})
    {
        auto handover = std::make_shared<Handover<Value>>();
        const bool queued = post([handover, job, abandon = std::move(abandon)]() mutable {
            {
                std::lock_guard<std::mutex> held(handover->lock);
                if (handover->abandoned)
                    return;
            }
            Value value = job(*handover);
            std::unique_lock<std::mutex> held(handover->lock);
            if (handover->abandoned) {
                held.unlock();
                if (abandon)
                    abandon(std::move(value));
                return;
            }
            handover->value = std::move(value);
            handover->done.notify_all();
        });
        if (!queued) // no keeper thread: the job runs here, with no deadline but its own
            return job(*handover);
        const auto until = Clock::now() + deadline;
        std::unique_lock<std::mutex> held(handover->lock);
        while (!handover->value) {
            if ((stop && stop()) || Clock::now() >= until) {
                handover->abandoned = true;
                return std::nullopt;
            }
            handover->done.wait_for(held, std::chrono::milliseconds(10));
        }
        return std::move(handover->value);
    }

private:
    Keeper() = default;

    [[noreturn]] void work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> held(lock_);
                wake_.wait(held, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    bool running_ = false;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
};

// How long a start may take in all before its asker gives it up: the parent's own deadlines to
// come up and to answer, and a direct start after them.
std::chrono::milliseconds startDeadline()
{
    return readyDeadline() + answerDeadline() + std::chrono::milliseconds(sanitizedBuild() ? 10000 : 3000);
}

// How long the program's end waits for the keeper to finish what it is doing.
constexpr auto kEndDeadline = std::chrono::seconds(2);

// Says why no reader could be started, once while the reason holds: a scan that meets the process
// or descriptor limit would otherwise write the same line for every file.
void warnNoReader(const QString &why)
{
    static std::mutex lock;
    static QString lastWarned;
    std::lock_guard<std::mutex> held(lock);
    if (why == lastWarned)
        return;
    lastWarned = why;
    if (!why.isEmpty())
        logWarning(lcPlatform) << "A reader process could not be started:" << why;
}

QString errorText(int error)
{
    switch (error) {
    case EMFILE:
    case ENFILE:
        return QStringLiteral("too many open files (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
    case EAGAIN:
        return QStringLiteral("the limit of processes is reached (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// The environment of readers and their parent: what their libraries read and nothing else (no
// token, no session bus, no display, no home). The locale and the time zone (dates), where Qt and
// libheif find their plug-ins, Qt's switches that change what a decode gives or tell why a plug-in
// did not load, the library path, the readers' own settings, and the sanitizers' options. Qt's
// logging rules stay out: a reader forwards every line of ours and the program's rules decide.
// Under the sanitizers a reader dies of a fault as it does without them (its signal is the
// verdict), rather than the sanitizer turning a signal into a report of its own. The environment
// is read as it is now (a test changes the readers' settings between roads); the program changes
// its own only before it starts a thread (MediaBackend), so nothing writes it while this reads.
std::vector<QByteArray> readerEnvironment()
{
    static const char *const kept[] = {"LANG",
                                       "LANGUAGE",
                                       "TZ",
                                       "QT_PLUGIN_PATH",
                                       "QT_DEBUG_PLUGINS",
                                       "QT_NO_CPU_FEATURE",
                                       "LD_LIBRARY_PATH",
                                       "LIBHEIF_PLUGIN_PATH",
                                       "UBSAN_OPTIONS",
                                       "LSAN_OPTIONS"};
    static const char *const keptPrefixes[] = {"LC_", "TWINSIFT_READER_"};
    static const char *const adjusted[] = {"ASAN_OPTIONS", "TSAN_OPTIONS"};
    std::vector<QByteArray> entries;
    for (char **entry = environ; *entry; ++entry) {
        const QByteArray text(*entry);
        const qsizetype equals = text.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = text.left(equals);
        const bool keep = std::any_of(std::begin(kept), std::end(kept), [&](const char *k) { return name == k; })
            || std::any_of(std::begin(keptPrefixes), std::end(keptPrefixes),
                           [&](const char *prefix) { return name.startsWith(prefix); })
            || (!sanitizedBuild()
                && std::any_of(std::begin(adjusted), std::end(adjusted), [&](const char *k) { return name == k; }));
        if (keep)
            entries.push_back(text);
    }
    if (sanitizedBuild()) {
        for (const char *name : adjusted)
            entries.push_back(name + ("=" + qgetenv(name)) + ":handle_segv=0:handle_sigbus=0:handle_abort=0");
    }
    return entries;
}

// Spawns this executable with `arguments` in a session of its own, with default signal handling,
// the environment `environment`, descriptor 0 on /dev/null and descriptors `outputFd` (1 and 2),
// `socketFd` (3) and, when given, `bellFd` (4); nothing else open. A reader's ends lie above 4
// (ReaderEnds), so no copy overwrites one still to be copied. The spawn's error number, 0 on
// success.
int spawnSelf(pid_t *pid, const std::vector<QByteArray> &arguments, const std::vector<QByteArray> &environment,
              int outputFd, int socketFd, const char *executable = "/proc/self/exe", int bellFd = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputFd != 1)
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    if (outputFd != 2)
        posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    posix_spawn_file_actions_adddup2(&actions, socketFd, 3);
    if (bellFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, bellFd, 4);
    posix_spawn_file_actions_addclosefrom_np(&actions, bellFd >= 0 ? 5 : 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const QByteArray &entry : environment)
        envp.push_back(const_cast<char *>(entry.constData()));
    envp.push_back(nullptr);
    const int spawned = ::posix_spawn(pid, executable, &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

// A socket pair and two pipes for one reader (its output and its bell): the program's ends (the
// pipes' non-blocking) and the reader's (the bell's non-blocking too: a reader whose bell is full
// has rung already). Every descriptor is closed on exec; the reader's lie above 4.
struct ReaderEnds {
    StartedReader program;
    int readerSocket = -1;
    int readerOutput = -1;
    int readerBell = -1;

    void closeReaderEnds()
    {
        for (int *fd : {&readerSocket, &readerOutput, &readerBell}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
    void closeAll()
    {
        closeReaderEnds();
        for (int *fd : {&program.socket, &program.output, &program.bell}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
};

std::optional<ReaderEnds> makeReaderEnds(int *error)
{
    ReaderEnds ends;
    const auto fail = [&] {
        *error = errno;
        ends.closeAll();
        return std::nullopt;
    };
    int pair[2];
    int output[2];
    int bell[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return fail();
    ends.program.socket = pair[0];
    ends.readerSocket = pair[1];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return fail();
    ends.program.output = output[0];
    ends.readerOutput = output[1];
    if (::pipe2(bell, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail();
    ends.program.bell = bell[0];
    ends.readerBell = bell[1];
    ::fcntl(ends.program.output, F_SETFL, O_NONBLOCK);
    // A program started with a standard descriptor closed hands out low numbers: the reader's ends
    // are moved above the ones they are copied to.
    for (int *fd : {&ends.readerSocket, &ends.readerOutput, &ends.readerBell}) {
        if (*fd > 4)
            continue;
        const int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, 5);
        if (moved < 0)
            return fail();
        ::close(*fd);
        *fd = moved;
    }
    return ends;
}

qint64 ceilingOf(const ReaderLimits &limits)
{
    return limits.memoryBytes > 0 ? limits.memoryBytes + imaging::maxAloneDecodeBytes() : 0;
}

// The executable a test suite starts in place of the reader (TWINSIFT_READER_EXECUTABLE: a program
// that speaks the protocol as a hostile reader would); empty for the program itself. The program
// never sets it.
QByteArray otherReaderExecutable()
{
    return qgetenv("TWINSIFT_READER_EXECUTABLE");
}

// The reader started on its own, as before the parent: its libraries load in it.
std::optional<StartedReader> spawnReader(const ReaderLimits &limits, ReaderEnds ends,
                                         const std::vector<QByteArray> &environment, bool video)
{
    std::vector<QByteArray> arguments = {kReaderProcessName, kReaderArgument, QByteArray::number(qint64(::getpid())),
                                         QByteArray::number(limits.memoryBytes), QByteArray::number(ceilingOf(limits))};
    if (video)
        arguments.push_back(kReaderVideoArgument);
    pid_t pid = -1;
    const QByteArray executable = otherReaderExecutable();
    const int spawned = spawnSelf(&pid, arguments, environment, ends.readerOutput, ends.readerSocket,
                                  executable.isEmpty() ? "/proc/self/exe" : executable.constData(), ends.readerBell);
    ends.closeReaderEnds();
    if (spawned != 0) {
        ends.closeAll();
        warnNoReader(errorText(spawned));
        return std::nullopt;
    }
    ends.program.pid = pid;
    ends.program.video = video;
    return ends.program;
}

// True when `pid` is a child of this program (running or ended, not yet waited for).
bool isOurChild(pid_t pid)
{
    siginfo_t info{};
    return pid > 0 && ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// True when the process is stopped (SIGSTOP, a debugger) or gone.
bool stoppedOrGone(pid_t pid)
{
    const char state = processState(pid);
    return state == 0 || state == 'T' || state == 't' || state == 'Z' || state == 'X';
}

// The reader parent as the keeper thread knows it.
struct Parent {
    pid_t pid = -1;
    int socket = -1; // SOCK_SEQPACKET
    int output = -1; // the read end of its standard output and error (non-blocking)
    bool ready = false;
    std::vector<QByteArray> environment; // the environment it was started with
};
Parent &parent = *new Parent; // the keeper thread's alone; never destroyed, as the keeper is not
int parentFailures = 0;       // the keeper thread's alone
bool parentRefused = false;
// The parent's pid for endReaderParent, on any thread. The keeper clears it under the lock before it
// reaps the parent, so a kill never lands on a pid the system has given to another process.
std::mutex parentPidLock;
pid_t parentPid = -1;
std::atomic<bool> madeUndumpable = false;

// What the parent wrote on its standard output and error (its libraries, as they loaded), as debug
// lines of the log: a pipe's worth at a time, so a parent writing without end holds nobody up.
void drainParentOutput()
{
    if (parent.output < 0)
        return;
    QByteArray text;
    char chunk[4096];
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t got = ::read(parent.output, chunk, sizeof chunk);
        if (got <= 0)
            break;
        text.append(chunk, got);
    }
    for (const QByteArray &line : text.split('\n'))
        if (!line.trimmed().isEmpty())
            logDebug(lcPlatform) << "The reader parent wrote:" << QString::fromUtf8(line);
}

// `reap`: waits for the system to take it down; as the program ends it does not (a millisecond or
// more for a process holding every library), and the program's end reaps it.
void endParent(bool reap = true)
{
    if (parent.pid > 0) {
        {
            std::lock_guard<std::mutex> held(parentPidLock);
            parentPid = -1;
        }
        ::kill(parent.pid, SIGKILL);
        int status = 0;
        while (reap && ::waitpid(parent.pid, &status, 0) < 0 && errno == EINTR) { }
    }
    drainParentOutput();
    if (parent.socket >= 0)
        ::close(parent.socket);
    if (parent.output >= 0)
        ::close(parent.output);
    parent = Parent();
}

// Whether the last reader started was forked by the parent (a start of a few milliseconds).
std::atomic<bool> lastStartForked = false;

// Ends a parent that failed (did not load, stopped, answered nonsense); after a few in a row the
// program stops starting one for this run and starts every reader on its own.
void parentFailed(const char *why)
{
    lastStartForked = false;
    logDebug(lcPlatform) << "The reader parent failed:" << why << "- readers start on their own until it is back";
    endParent();
    if (++parentFailures >= kMaxParentFailures && !parentRefused) {
        parentRefused = true;
        logInfo(lcPlatform) << "The reader parent failed" << parentFailures
                            << "times in a row; readers start on their own for the rest of this run";
    }
}

// Where the kernel has no Landlock (or a reader or the parent could not enter it), a reader that
// took over a library has seccomp alone between it and the program's /proc entries: the program
// keeps itself non-dumpable while readers run (its memory, environment and descriptors then open
// only to root), and says so once.
void keepProgramUndumpable(const char *why)
{
    static std::once_flag warned;
    std::call_once(warned, [why] {
        logWarning(lcPlatform) << why
                               << "- readers run without its barriers, and the program keeps itself "
                                  "non-dumpable while they run";
    });
    if (!madeUndumpable.exchange(true))
        ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

// The switches of the tests that weaken what the program ships, each said once when in force: a
// reader of the test suite in place of the reader, and Landlock off or held to an older version.
void warnTestSwitches()
{
    static std::once_flag warned;
    std::call_once(warned, [] {
        if (!otherReaderExecutable().isEmpty())
            logWarning(lcPlatform) << "TWINSIFT_READER_EXECUTABLE is set: files are read by"
                                   << QString::fromLocal8Bit(otherReaderExecutable()) << "in place of the reader";
        if (!qEnvironmentVariableIsEmpty("TWINSIFT_READER_LANDLOCK") && landlockAbi() < offeredLandlockAbi())
            logWarning(lcPlatform) << "TWINSIFT_READER_LANDLOCK is set: readers use Landlock version" << landlockAbi()
                                   << "of the" << offeredLandlockAbi() << "the kernel offers";
    });
}

void guardProgramWithoutLandlock()
{
    warnTestSwitches();
    if (landlockAbi() == 0)
        keepProgramUndumpable("Landlock is not available (or TWINSIFT_READER_LANDLOCK=0)");
}

// Starts the parent (without waiting for it) unless one runs with the environment readers now
// get; false when none could be started.
bool ensureParent(const std::vector<QByteArray> &environment)
{
    if (parentRefused)
        return false;
    if (parent.pid > 0 && parent.environment == environment)
        return true;
    endParent();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    // Its standard output and error are a pipe the program reads into its log, never the program's
    // own (a terminal the user types in).
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    // Its memory limit is the readers' own, which the readers it forks inherit.
    const ReaderLimits limits = readerLimits();
    const std::vector<QByteArray> arguments = {
        kReaderProcessName, kReaderParentArgument, QByteArray::number(qint64(::getpid())),
        QByteArray::number(limits.memoryBytes), QByteArray::number(ceilingOf(limits))};
    pid_t pid = -1;
    const int spawned = spawnSelf(&pid, arguments, environment, output[1], pair[1]);
    ::close(pair[1]);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(pair[0]);
        ::close(output[0]);
        logDebug(lcPlatform) << "The reader parent could not be started:" << errorText(spawned);
        return false;
    }
    parent.pid = pid;
    parent.socket = pair[0];
    parent.output = output[0];
    parent.environment = environment;
    std::lock_guard<std::mutex> held(parentPidLock);
    parentPid = pid;
    return true;
}

// The parent's next message, read whole (a datagram of another size, descriptors it sent, a wrong
// mark: nonsense); absent, with `why`, when the deadline passes, the parent stops or dies, or it
// says nonsense.
std::optional<ParentMessage> awaitParent(std::chrono::milliseconds deadline, const char **why)
{
    const Clock::time_point until = Clock::now() + deadline;
    *why = "it said something malformed";
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            *why = "it did not answer in time";
            return std::nullopt;
        }
        pollfd watched{parent.socket, POLLIN, 0};
        const int ready = ::poll(&watched, 1, int(std::min<qint64>(left, 10)));
        drainParentOutput();
        if (ready < 0 && errno != EINTR) {
            *why = "its socket failed";
            return std::nullopt;
        }
        if (ready > 0 && (watched.revents & POLLIN)) {
            // One byte more than a message: a longer datagram shows as longer (or truncated).
            char bytes[sizeof(ParentMessage) + 1];
            // Descriptors a parent sent are closed by the kernel: no control buffer is given.
            const ssize_t got = ::recv(parent.socket, bytes, sizeof bytes, MSG_DONTWAIT | MSG_TRUNC);
            if (got != ssize_t(sizeof(ParentMessage)))
                return std::nullopt;
            ParentMessage message;
            std::memcpy(&message, bytes, sizeof message);
            if (message.magic != ParentMessage::kMagic)
                return std::nullopt;
            return message;
        }
        if ((ready > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL))) || stoppedOrGone(parent.pid)) {
            *why = "it stopped or ended";
            return std::nullopt;
        }
    }
}

// True once the parent said it is ready (waiting for it if need be); a parent that cannot serve is
// not started again in this run.
bool parentReady()
{
    if (parent.ready)
        return true;
    const char *why = nullptr;
    const std::optional<ParentMessage> message = awaitParent(readyDeadline(), &why);
    if (message && message->kind == ParentMessage::Unusable) {
        if (message->error < 0)
            logDebug(lcPlatform) << "The reader parent could not enter its sandbox; readers start on their own";
        else
            logDebug(lcPlatform) << "The reader parent cannot fork readers here (threads in it:" << message->error
                                 << "- or ThreadSanitizer watches it); readers start on their own";
        endParent();
        parentRefused = true;
        return false;
    }
    if (!message || message->kind != ParentMessage::Ready || message->pid != parent.pid) {
        parentFailed(message ? "it did not say it was ready" : why);
        return false;
    }
    if (message->landlock < 0 || (message->landlock == 0 && landlockAbi() > 0))
        keepProgramUndumpable("The reader parent could not enter Landlock");
    parent.ready = true;
    return true;
}

// What asking the parent for readers gave.
enum class Asked { Started, Refused, ParentFailed };

// Numbers the program's starts, so that every answer names one asked for and not yet answered.
quint32 lastStartNumber = 0; // the keeper thread's alone

// Sends the ready parent a start for each of `ends`; the number of those it took (the reader's
// ends of each are then the parent's), 0 with `asked` saying why when it took none.
size_t sendStarts(const ReaderLimits &limits, bool video, std::vector<ReaderEnds> &ends, std::vector<quint32> &numbers,
                  Asked *asked, int *error)
{
    size_t sent = 0;
    for (ReaderEnds &end : ends) {
        ParentMessage request;
        request.kind = ParentMessage::Start;
        request.memoryBytes = limits.memoryBytes;
        request.ceilingBytes = ceilingOf(limits);
        request.number = ++lastStartNumber;
        request.together = quint32(ends.size());
        request.video = video ? 1 : 0;
        MessageWithRights<3> message(&request, sizeof request);
        message.hand({end.readerSocket, end.readerOutput, end.readerBell});
        ssize_t written = -1;
        do
            written = ::sendmsg(parent.socket, &message.message, MSG_NOSIGNAL | MSG_DONTWAIT);
        while (written < 0 && errno == EINTR);
        if (written != ssize_t(sizeof request)) {
            if (sent > 0)
                break; // those it took are answered; the others are not asked for now
            if (written < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == ENOBUFS)) {
                *error = errno;
                *asked = Asked::Refused;
            } else {
                parentFailed("it took no request");
                *asked = Asked::ParentFailed;
            }
            break;
        }
        // The reader's ends are the reader's now (or nobody's): the program keeps its own.
        end.closeReaderEnds();
        numbers.push_back(request.number);
        ++sent;
    }
    return sent;
}

// Asks the ready parent to fork a reader on each of `ends`; each one started has its
// `program.pid` set, the others keep -1. Started when at least one started.
Asked askParent(const ReaderLimits &limits, bool video, std::vector<ReaderEnds> &ends, int *error)
{
    // Anything waiting from before is nonsense: every answer was read with its request.
    char stale[sizeof(ParentMessage) + 1];
    if (const ssize_t got = ::recv(parent.socket, stale, sizeof stale, MSG_DONTWAIT); got >= 0) {
        parentFailed(got == 0 ? "it has ended" : "it said something unasked");
        return Asked::ParentFailed;
    }
    std::vector<quint32> numbers;
    Asked asked = Asked::Started;
    const size_t sent = sendStarts(limits, video, ends, numbers, &asked, error);
    if (sent == 0)
        return asked;
    bool anyStarted = false;
    for (size_t answered = 0; answered < sent; ++answered) {
        const char *why = nullptr;
        const std::optional<ParentMessage> answer = awaitParent(answerDeadline(), &why);
        const auto slot = answer ? std::find(numbers.begin(), numbers.end(), answer->number) : numbers.end();
        if (!answer || answer->kind != ParentMessage::Started || answer->number == 0 || slot == numbers.end()) {
            parentFailed(!answer                                      ? why
                             : answer->kind != ParentMessage::Started ? "it answered something else"
                                                                      : "it answered a start not asked for");
            break;
        }
        ReaderEnds &end = ends[size_t(slot - numbers.begin())];
        *slot = 0; // answered
        if (answer->pid == 0) {
            // The fork failed: the process limit or memory, which a reader spawned on its own meets
            // too.
            if (answer->error == EAGAIN || answer->error == ENOMEM) {
                *error = answer->error;
                continue;
            }
            parentFailed("it could not fork");
            break;
        }
        // The pool will wait for and kill this pid: it must be a child of ours, not the parent, and
        // not a reader named before.
        const bool named = std::any_of(ends.begin(), ends.end(),
                                       [&](const ReaderEnds &other) { return other.program.pid == answer->pid; });
        if (answer->pid == parent.pid || named || !isOurChild(answer->pid)) {
            parentFailed("it named a process that is not its reader");
            break;
        }
        end.program.pid = answer->pid;
        end.program.video = answer->video != 0;
        anyStarted = true;
    }
    if (anyStarted)
        return Asked::Started;
    return parent.pid > 0 ? Asked::Refused : Asked::ParentFailed;
}

std::vector<StartedReader> startHere(const ReaderLimits &limits, const std::function<int()> &more, bool video)
{
    guardProgramWithoutLandlock();
    const std::vector<QByteArray> environment = readerEnvironment();
    int error = 0;
    std::vector<StartedReader> started;
    if (otherReaderExecutable().isEmpty() && ensureParent(environment) && parentReady()) {
        // Asked only now: while the parent loaded, more files may have come to need a reader.
        const int count = 1 + std::clamp(more ? more() : 0, 0, kMostStartedTogether - 1);
        std::vector<ReaderEnds> ends;
        for (int i = 0; i < count; ++i) {
            std::optional<ReaderEnds> made = makeReaderEnds(&error);
            if (!made)
                break;
            ends.push_back(std::move(*made));
        }
        if (ends.empty()) {
            warnNoReader(errorText(error));
            return started;
        }
        const Asked asked = askParent(limits, video, ends, &error);
        for (ReaderEnds &end : ends) {
            if (end.program.pid > 0)
                started.push_back(end.program);
            else
                end.closeAll();
        }
        if (asked == Asked::Started) {
            if (parent.pid > 0)
                parentFailures = 0;
            lastStartForked = true;
            warnNoReader({});
            return started;
        }
        if (asked == Asked::Refused) {
            warnNoReader(errorText(error));
            return started;
        }
    }
    std::optional<ReaderEnds> ends = makeReaderEnds(&error);
    if (!ends) {
        warnNoReader(errorText(error));
        return started;
    }
    if (std::optional<StartedReader> one = spawnReader(limits, std::move(*ends), environment, video)) {
        warnNoReader({});
        started.push_back(*one);
    }
    return started;
}

} // namespace

std::vector<StartedReader> startReaderProcesses(const ReaderLimits &limits, const std::function<int()> &more,
                                                bool video, const std::function<bool()> &stopped)
{
    using Started = std::vector<StartedReader>;
    // `more` asks the caller's frame: only while the caller still waits.
    std::optional<Started> started = Keeper::instance().run<Started>(
        [limits, more, video](Keeper::Handover<Started> &handover) {
            std::function<int()> asked;
            if (more)
                asked = [&handover, &more] {
                    std::lock_guard<std::mutex> held(handover.lock);
                    return handover.abandoned ? 0 : more();
                };
            return startHere(limits, asked, video);
        },
        startDeadline(), [stopped] { return readersEnding || (stopped && stopped()); },
        [](Started late) {
            // Given up while it ran: no one takes these readers.
            for (const StartedReader &reader : late) {
                ::kill(reader.pid, SIGKILL);
                while (::waitpid(reader.pid, nullptr, 0) < 0 && errno == EINTR) { }
                for (const int fd : {reader.socket, reader.output, reader.bell})
                    if (fd >= 0)
                        ::close(fd);
            }
        });
    if (!started && !readersEnding && !(stopped && stopped()))
        warnNoReader(QStringLiteral("a start did not finish in %1 s").arg(startDeadline().count() / 1000));
    return started.value_or(Started{});
}

void prestartReaderParent()
{
    if (readsInProcess())
        return;
    // Skipped where the keeper's thread cannot start: the parent is then started on first need.
    Keeper::instance().post([] {
        guardProgramWithoutLandlock();
        ensureParent(readerEnvironment());
    });
}

namespace {

void endReaderParent(bool reap)
{
    {
        // At once, whatever the keeper is waiting for (a parent that stopped answering).
        std::lock_guard<std::mutex> held(parentPidLock);
        if (parentPid <= 0)
            return; // none runs (one still starting ends with the program, PR_SET_PDEATHSIG)
        ::kill(parentPid, SIGKILL);
    }
    // A keeper held up in a start does not hold the program's end for long: the job is then
    // skipped, and the parent, killed above, goes with the program.
    Keeper::instance().run<int>(
        [reap](Keeper::Handover<int> &) {
            endParent(reap);
            return 0;
        },
        kEndDeadline, {});
}

} // namespace

void endReaderParent()
{
    endReaderParent(true);
}

void readersEnded()
{
    // The keeper finishes what it is doing (a start the pool asked for) before the program's
    // statics go: it touches them.
    endReaderParent(false);
    if (madeUndumpable.exchange(false))
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

void landlockMissingInReader()
{
    keepProgramUndumpable("A reader could not enter Landlock");
}

bool readerStartsAreForks()
{
    return lastStartForked && otherReaderExecutable().isEmpty();
}

} // namespace platform::readers
