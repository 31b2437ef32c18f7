#include "platform/readers/ReaderPool.h"

#include "platform/imaging/DecodeBudget.h"
#include "platform/readers/ReaderBudgets.h"
#include "platform/readers/ReaderLauncher.h"
#include "platform/readers/ReaderMain.h"
#include "platform/readers/ReaderNotes.h"
#include "platform/readers/ReaderSandbox.h"
#include "platform/readers/ReaderWatchdog.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <poll.h>
#include <set>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::readers {

namespace {

constexpr qint64 kMegabyte = 1024 * 1024;
constexpr int kPollMilliseconds = 10;
constexpr qsizetype kMaxLibraryOutput = 16 * 1024;
constexpr int kExitOutOfMemory = 3;
// Files that stopped a reader are remembered up to this many; past it the memory starts over.
constexpr qsizetype kMaxRemembered = 100000;
// How long a file that finds every reader busy waits for one while another starts, before it
// starts one of its own.
constexpr auto kStartPatience = std::chrono::milliseconds(20);
// At most this many readers are forked ahead of need, in the places of retired ones.
constexpr int kMostSpares = 2;
// A reader is retired after this many files: a fresh one (a fork of the reader parent, some 3 ms)
// starts with none of what the libraries kept of the files before. Its fork and teardown, some 4 ms
// of CPU time, are then about 2 % of a similar scan of thumbnail-sized photos (after 256 files,
// some 15 %).
constexpr int kFilesPerReader = 1024;
// Reads of the socket between two looks of the watchdog, so a flood of frames cannot hide a stop.
constexpr int kReadsPerLook = 64;

thread_local ReaderStopScope *innermostScope = nullptr;

// Set once the program is ending: every wait on a reader gives up, and no reader starts.
std::atomic<bool> ending = false;

// The readers alive, for endReaders to kill: a pid stays here until just before it is reaped, so
// it is never one the system gave to another process.
// Never destroyed: a road that ends as the program exits may still take its reader out.
std::mutex liveLock;
std::set<pid_t> &live = *new std::set<pid_t>;

double environmentNumber(const char *name, double fallback)
{
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    return ok && value > 0 ? value : fallback;
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV");
    case SIGBUS:
        return QStringLiteral("SIGBUS");
    case SIGKILL:
        return QStringLiteral("SIGKILL");
    case SIGABRT:
        return QStringLiteral("SIGABRT");
    case SIGFPE:
        return QStringLiteral("SIGFPE");
    case SIGILL:
        return QStringLiteral("SIGILL");
    case SIGSYS:
        return QStringLiteral("SIGSYS");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

QString secondsText(qint64 milliseconds)
{
    return QString::number(double(milliseconds) / 1000.0);
}

// The memory the system had available when first asked (/proc/meminfo), in bytes; 0 when unknown.
qint64 memoryAvailable()
{
    static const qint64 available = [] {
        QFile info(QStringLiteral("/proc/meminfo"));
        if (!info.open(QIODevice::ReadOnly))
            return qint64(0);
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (line.startsWith("MemAvailable:"))
                return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return qint64(0);
    }();
    return available;
}

// Reaps readers killed when retired, on a thread of its own: the system takes a process holding
// every library down in a millisecond or more, which the worker that retired it does not wait for.
// Until then the reader is a zombie, its pid given to no other process.
void reapLater(pid_t pid)
{
    // Never destroyed, as the thread that waits on them is not.
    struct Queue {
        std::mutex lock;
        std::condition_variable queued;
        std::vector<pid_t> pids;
    };
    static Queue &queue = *[] {
        auto *made = new Queue;
        std::thread([made] {
            std::unique_lock<std::mutex> held(made->lock);
            for (;;) {
                made->queued.wait(held, [made] { return !made->pids.empty(); });
                const pid_t next = made->pids.back();
                made->pids.pop_back();
                held.unlock();
                int status = 0;
                while (::waitpid(next, &status, 0) < 0 && errno == EINTR) { }
                held.lock();
            }
        }).detach();
        return made;
    }();
    {
        std::lock_guard<std::mutex> held(queue.lock);
        queue.pids.push_back(pid);
    }
    queue.queued.notify_one();
}

// One reader process and the program's ends of its socket, its standard error and its bell.
struct Reader {
    pid_t pid = -1;
    int socket = -1;
    int output = -1;
    int bell = -1;
    // Its standard error or its bell closed while it runs (a reader may close its own ends): no
    // longer watched, or every wait would end at once.
    bool outputClosed = false;
    bool bellClosed = false;
    ReaderLimits limits; // those in force when it started
    qint64 softLimit = 0;
    int files = 0;                                   // files it was handed
    bool video = false;                              // it can read video
    std::chrono::steady_clock::time_point idleSince; // when it was last given back

    ~Reader()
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
            if (!ending)
                reapLater(pid);
        }
    }

    // Kills and reaps it now; its exit status.
    int end()
    {
        int status = 0;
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
};

// What a file was when it stopped a reader: it is left out again only while it is still that.
struct Failure {
    qint64 size = -1;
    qint64 modified = -1; // nanoseconds
    SkipReason reason = SkipReason::Damaged;
    QString detail;
};

std::optional<Failure> fileFacts(int fd)
{
    struct stat facts {
    };
    if (::fstat(fd, &facts) != 0)
        return std::nullopt;
    Failure failure;
    failure.size = facts.st_size;
    failure.modified = qint64(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec;
    return failure;
}

// How one road in one reader ended.
struct Outcome {
    enum Kind { Answered, Failed, Stopped, Stale, Unsent };
    Kind kind = Failed;
    Answer answer;
    SkipReason reason = SkipReason::Damaged;
    QString detail;
    bool troubled = false; // the reader's library complained: it gets no other file
};

class Pool;

// One road run in one reader: its frames read and checked, its budget held, its lines written, and
// the watchdog asked between reads.
class Exchange
{
public:
    // `lastOfFrame`: no other request of the frame follows this one, so the reader spends no CPU
    // time after its answer.
    // `cpuStart`: the reader's CPU time when it took up this request (-2: now).
    Exchange(Pool &pool, Reader &reader, const Request &request, quint64 id, const std::function<bool()> &stopped,
             bool lastOfFrame, qint64 cpuStart);
    Outcome run();

private:
    std::optional<Outcome> handle(ReceivedFrame &frame);
    Outcome verdict(ReaderWatchdog::Verdict verdict);
    Outcome died();
    Outcome failed(SkipReason reason, const QString &detail);
    Outcome malformed(const QString &why);
    std::optional<Outcome> budgetChanged(ReaderBudgets::Outcome outcome, const char *what);
    // Reads the frames already waiting: the outcome once this request has one, else nothing (none
    // waits, or the reads of one look are done while more wait: `more` then says so).
    std::optional<Outcome> readWaiting(bool *more);
    bool moreWaiting() const;
    void drainOutput();
    bool socketClosed() const;
    // Asked while the program makes the reader wait (for a decode budget, for room for its answer):
    // true once the watchdog's verdict, kept in waitVerdict_, ends the wait.
    bool programWaits();

    Pool &pool_;
    Reader &reader_;
    const Request &request_;
    const quint64 id_;
    const bool lastOfFrame_;
    ReaderWatchdog watchdog_;
    AnswerRoom room_; // let go after the frame it gave room to
    FrameReader frames_;
    ReaderBudgets budgets_;
    ReaderNotes notes_;
    QByteArray output_;
    bool outOfMemory_ = false;
    bool troubled_ = false;
    ReaderWatchdog::Verdict waitVerdict_ = ReaderWatchdog::Verdict::Going;
};

class Pool
{
public:
    static Pool &instance()
    {
        // Never destroyed: its trimming thread runs until the program ends, and the readers end
        // with the program (PR_SET_PDEATHSIG), or before it (endReaders).
        static Pool *pool = [] {
            auto *made = new Pool;
            created = made;
            return made;
        }();
        return *pool;
    }
    // The pool when a road has asked for it; null before.
    static std::atomic<Pool *> created;

    std::vector<RoadResult> runMany(const std::vector<Request> &requests, const std::vector<int> &fds,
                                    const std::function<bool()> &shouldStop);
    void setSoftLimit(Reader &reader, qint64 bytes);
    void forgetFailures();
    void endAll();

private:
    Pool()
        : capacity_(readerCapacity())
    {
        std::thread([this] { trimIdle(); }).detach();
        std::thread([this] { replenish(); }).detach();
        // At exit the readers end first: Qt runs its post routines before ~QCoreApplication waits
        // for its thread pool (whose threads may wait on a reader), and std::atexit covers a
        // program without a QCoreApplication.
        qAddPostRoutine(endReaders);
        std::atexit(endReaders);
    }

    std::unique_ptr<Reader> take(const std::function<bool()> &stopped, bool *gaveUp, bool video);
    void giveBack(std::unique_ptr<Reader> reader);
    void retire(std::unique_ptr<Reader> reader);
    std::unique_ptr<Reader> start(bool withWaiting, bool video = false);
    std::unique_ptr<Reader> adopt(const StartedReader &started, const ReaderLimits &limits);
    [[noreturn]] void trimIdle();
    [[noreturn]] void replenish();

    const int capacity_;
    std::mutex lock_;
    std::condition_variable freed_;
    std::condition_variable gaveBack_;
    std::vector<std::unique_ptr<Reader>> idle_;
    int running_ = 0;
    int starting_ = 0;         // readers being started
    int waiting_ = 0;          // files waiting for a reader while one starts
    int startingTogether_ = 0; // readers started with another for files waiting (not yet idle)
    int replenishing_ = 0;     // spares being started in retired readers' places
    int sparesWanted_ = 0;
    std::condition_variable spareWanted_;
    std::atomic<quint64> nextId_ = 1;
    // Files that stopped a reader since the scan began, by path, with what they were then.
    QHash<QString, Failure> failures_;
};

std::atomic<Pool *> Pool::created = nullptr;

std::unique_ptr<Reader> Pool::adopt(const StartedReader &started, const ReaderLimits &limits)
{
    auto reader = std::make_unique<Reader>();
    reader->limits = limits;
    {
        std::lock_guard<std::mutex> lock(liveLock);
        live.insert(started.pid);
    }
    reader->pid = started.pid;
    reader->socket = started.socket;
    reader->output = started.output;
    reader->bell = started.bell;
    reader->softLimit = limits.memoryBytes;
    reader->video = started.video;
    if (ending) // started as the program ends: gone at once
        return nullptr;
    return reader;
}

std::unique_ptr<Reader> Pool::start(bool withWaiting, bool video)
{
    const ReaderLimits limits = readerLimits();
    // The files waiting for a reader when the parent is ready to fork get theirs in the same go,
    // within the capacity: they are forked side by side.
    int together = 0;
    std::function<int()> more;
    if (withWaiting)
        more = [this, &together] {
            std::lock_guard<std::mutex> lock(lock_);
            const int room = capacity_ - running_ - int(idle_.size()) - replenishing_ - startingTogether_;
            together = std::clamp(std::min(waiting_, room), 0, kMostStartedTogether - 1);
            startingTogether_ += together;
            return together;
        };
    const std::vector<StartedReader> started = startReaderProcesses(limits, more, video);
    std::unique_ptr<Reader> first = started.empty() ? nullptr : adopt(started.front(), limits);
    std::vector<std::unique_ptr<Reader>> others;
    for (size_t i = 1; i < started.size(); ++i)
        others.push_back(adopt(started[i], limits));
    if (together > 0) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            startingTogether_ -= together;
            for (std::unique_ptr<Reader> &other : others) {
                if (other && !ending) {
                    other->idleSince = std::chrono::steady_clock::now();
                    idle_.push_back(std::move(other));
                }
            }
        }
        freed_.notify_all();
        gaveBack_.notify_one();
    }
    return first;
}

// False when the idle reader has ended (killed from outside while it waited), or said something
// while it had no file (a late answer): it is not handed another file.
bool stillThere(Reader &reader)
{
    int status = 0;
    if (::waitpid(reader.pid, &status, WNOHANG) == reader.pid) {
        std::lock_guard<std::mutex> lock(liveLock);
        live.erase(reader.pid);
        reader.pid = -1;
        return false;
    }
    pollfd watched[2] = {{reader.socket, POLLIN, 0}, {reader.output, POLLIN, 0}};
    return ::poll(watched, 2, 0) == 0;
}

std::unique_ptr<Reader> Pool::take(const std::function<bool()> &stopped, bool *gaveUp, bool video)
{
    for (;;) {
        std::unique_ptr<Reader> reader;
        std::unique_ptr<Reader> unfit;
        {
            std::unique_lock<std::mutex> lock(lock_);
            // Readers are started as files need them: while one starts (some 2 ms), a file that
            // finds every reader busy waits for the first one given back, so a handful of files is
            // read by one or two readers. The files still waiting when the parent is ready to fork
            // have theirs forked in the same go, side by side, so a long scan has a reader a thread
            // within a few forks' time rather than one fork after another. A start that takes long
            // (a stopped reader parent) holds nobody for long.
            const auto since = std::chrono::steady_clock::now();
            while (idle_.empty()
                   && (running_ + startingTogether_ >= capacity_
                       || (starting_ > 0 && std::chrono::steady_clock::now() - since < kStartPatience))) {
                if (stopped()) {
                    *gaveUp = true;
                    return nullptr;
                }
                ++waiting_;
                freed_.wait_for(lock, std::chrono::milliseconds(1));
                --waiting_;
            }
            if (stopped()) {
                *gaveUp = true;
                return nullptr;
            }
            ++running_;
            // The reader given back last that can read the file; for video, when none idle can,
            // the one idle longest makes room for one that can.
            const auto fits = std::find_if(idle_.rbegin(), idle_.rend(), [video](const std::unique_ptr<Reader> &idle) {
                return !video || idle->video;
            });
            if (fits != idle_.rend()) {
                reader = std::move(*fits);
                idle_.erase(std::next(fits).base());
            } else {
                if (!idle_.empty()) {
                    unfit = std::move(idle_.front());
                    idle_.erase(idle_.begin());
                }
                ++starting_;
            }
        }
        unfit.reset(); // killed outside the lock
        if (!reader) {
            reader = start(true, video);
            {
                std::lock_guard<std::mutex> lock(lock_);
                --starting_;
            }
            freed_.notify_all();
            if (!reader) {
                giveBack(nullptr);
                *gaveUp = ending;
            }
            return reader;
        }
        // A reader started under other limits (an idle one, or one forked ahead, before they
        // changed) is not handed the file: the limits in force are the new ones.
        if (stillThere(*reader) && reader->limits == readerLimits())
            return reader;
        reader.reset();
        giveBack(nullptr);
    }
}

void Pool::giveBack(std::unique_ptr<Reader> reader)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        --running_;
        if (reader && !ending) {
            reader->idleSince = std::chrono::steady_clock::now();
            idle_.push_back(std::move(reader));
        }
    }
    freed_.notify_one();
    gaveBack_.notify_one();
}

void Pool::retire(std::unique_ptr<Reader> reader)
{
    reader.reset(); // killed and reaped
    if (readerStartsAreForks()) {
        // A fresh reader is forked in its place at once, beside the work: a scan meeting many
        // damaged files in a row does not wait for a start at each.
        {
            std::lock_guard<std::mutex> lock(lock_);
            sparesWanted_ = std::min(sparesWanted_ + 1, kMostSpares);
        }
        spareWanted_.notify_one();
    }
    giveBack(nullptr);
}

// Starts the readers that take retired ones' places and leaves them idle for the next file.
void Pool::replenish()
{
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        spareWanted_.wait(lock, [this] { return sparesWanted_ > 0; });
        --sparesWanted_;
        if (ending || running_ + starting_ + startingTogether_ + int(idle_.size()) >= capacity_)
            continue;
        ++starting_;
        ++replenishing_;
        lock.unlock();
        std::unique_ptr<Reader> reader = start(false);
        lock.lock();
        --starting_;
        --replenishing_;
        if (reader && !ending) {
            reader->idleSince = std::chrono::steady_clock::now();
            idle_.push_back(std::move(reader));
        }
        freed_.notify_all();
        gaveBack_.notify_one();
        if (reader) { // started as the program ends: killed outside the lock
            lock.unlock();
            reader.reset();
            lock.lock();
        }
    }
}

// Ends the readers left idle longer than the limits allow, so that a program left alone after a
// scan holds no readers (a fresh one starts when next needed). Readers are taken from the back of
// the idle list and given back to it: the front ones have waited longest.
void Pool::trimIdle()
{
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        if (idle_.empty()) {
            gaveBack_.wait(lock);
            continue;
        }
        const auto longest = std::chrono::milliseconds(readerLimits().idleMilliseconds);
        gaveBack_.wait_for(lock,
                           std::clamp(longest / 2, std::chrono::milliseconds(10), std::chrono::milliseconds(1000)));
        const auto now = std::chrono::steady_clock::now();
        const auto fresh = std::find_if(idle_.begin(), idle_.end(), [&](const std::unique_ptr<Reader> &reader) {
            return now - reader->idleSince < longest;
        });
        std::vector<std::unique_ptr<Reader>> ended(std::make_move_iterator(idle_.begin()),
                                                   std::make_move_iterator(fresh));
        idle_.erase(idle_.begin(), fresh);
        lock.unlock();
        ended.clear(); // each killed and reaped
        lock.lock();
    }
}

void Pool::setSoftLimit(Reader &reader, qint64 bytes)
{
    if (reader.limits.memoryBytes <= 0 || sanitizedBuild() || bytes == reader.softLimit)
        return;
    const qint64 ceiling = reader.limits.memoryBytes + imaging::maxAloneDecodeBytes();
    const rlimit limit{rlim_t(std::min(bytes, ceiling)), rlim_t(ceiling)};
    if (::prlimit(reader.pid, RLIMIT_DATA, &limit, nullptr) == 0)
        reader.softLimit = std::min(bytes, ceiling);
}

void Pool::forgetFailures()
{
    std::lock_guard<std::mutex> lock(lock_);
    failures_.clear();
}

void Pool::endAll()
{
    ending = true;
    std::vector<std::unique_ptr<Reader>> idle;
    {
        std::lock_guard<std::mutex> lock(lock_);
        idle.swap(idle_);
    }
    {
        // The readers at work: their roads see the end at their next look and reap them.
        std::lock_guard<std::mutex> lock(liveLock);
        for (const pid_t pid : live)
            ::kill(pid, SIGKILL);
    }
    idle.clear();
    freed_.notify_all();
}

Exchange::Exchange(Pool &pool, Reader &reader, const Request &request, quint64 id, const std::function<bool()> &stopped,
                   bool lastOfFrame, qint64 cpuStart)
    : pool_(pool)
    , reader_(reader)
    , request_(request)
    , id_(id)
    , lastOfFrame_(lastOfFrame)
    , watchdog_(
          reader.pid, reader.limits.cpuMilliseconds, reader.limits.deadlineMilliseconds, stopped,
          [] { return ending.load(); }, cpuStart)
    , frames_(frameLimitOfRequest, &request)
    , notes_(reader.pid, request.path)
{
    frames_.askRoomWith([this](qint64 bytes) { return room_.take(bytes, [this] { return programWaits(); }); });
}

bool Exchange::programWaits()
{
    watchdog_.programWaitStarts();
    waitVerdict_ = watchdog_.check();
    if (waitVerdict_ == ReaderWatchdog::Verdict::Going && socketClosed())
        waitVerdict_ = ReaderWatchdog::Verdict::Ended;
    return waitVerdict_ != ReaderWatchdog::Verdict::Going;
}

void Exchange::drainOutput()
{
    // A pipe's worth at a time: a reader writing without end cannot hold the watchdog off.
    char chunk[4096];
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t got = ::read(reader_.output, chunk, sizeof chunk);
        if (got <= 0)
            break;
        if (output_.size() < kMaxLibraryOutput)
            output_.append(chunk, std::min<qsizetype>(got, kMaxLibraryOutput - output_.size()));
    }
}

bool Exchange::socketClosed() const
{
    pollfd watched{reader_.socket, 0, 0};
    return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLHUP | POLLERR | POLLNVAL));
}

Outcome Exchange::failed(SkipReason reason, const QString &detail)
{
    drainOutput();
    reader_.end();
    budgets_.releaseAll();
    notes_.output(output_, true);
    Outcome outcome;
    outcome.kind = Outcome::Failed;
    outcome.reason = reason;
    outcome.detail = detail;
    return outcome;
}

Outcome Exchange::malformed(const QString &why)
{
    return failed(SkipReason::Damaged, QStringLiteral("the reader stopped: a malformed answer (%1)").arg(why));
}

Outcome Exchange::died()
{
    drainOutput();
    // The socket closed: the reader has ended or is ending; make sure and learn how.
    const int status = reader_.end();
    budgets_.releaseAll();
    drainOutput();
    // A sanitizer's report from a reader fails the run that made it, as one from the program would.
    if (sanitizedBuild() && (output_.contains("Sanitizer") || output_.contains("runtime error:"))) {
        logCritical(lcPlatform) << "Reading" << request_.path << "a reader's sanitizer reported:" << output_;
        std::abort();
    }
    notes_.output(output_, true);
    Outcome outcome;
    outcome.kind = Outcome::Failed;
    if (outOfMemory_ || (WIFEXITED(status) && WEXITSTATUS(status) == kExitOutOfMemory)) {
        outcome.reason = SkipReason::TooLarge;
        outcome.detail = QStringLiteral("the reader stopped: more than %1 MB").arg(reader_.softLimit / kMegabyte);
    } else if (WIFSIGNALED(status)) {
        outcome.detail = QStringLiteral("the reader stopped: crashed (%1)").arg(signalName(WTERMSIG(status)));
    } else {
        outcome.detail = QStringLiteral("the reader stopped: it ended with status %1").arg(WEXITSTATUS(status));
    }
    return outcome;
}

Outcome Exchange::verdict(ReaderWatchdog::Verdict verdict)
{
    switch (verdict) {
    case ReaderWatchdog::Verdict::Going:
    case ReaderWatchdog::Verdict::Stopped:
    case ReaderWatchdog::Verdict::Ending:
        break;
    case ReaderWatchdog::Verdict::PastCpu:
        return failed(
            SkipReason::TooLarge,
            QStringLiteral("the reader stopped: more than %1 s of CPU").arg(secondsText(watchdog_.cpuLimit())));
    case ReaderWatchdog::Verdict::Late:
        return failed(SkipReason::TooLarge,
                      QStringLiteral("the reader did not answer in %1 s").arg(secondsText(watchdog_.lateAfter())));
    case ReaderWatchdog::Verdict::Halted:
        return failed(SkipReason::Damaged, QStringLiteral("the reader stopped: halted by a signal, not waited for"));
    case ReaderWatchdog::Verdict::Ended:
        return died();
    }
    reader_.end();
    budgets_.releaseAll();
    Outcome outcome;
    outcome.kind = Outcome::Stopped;
    return outcome;
}

std::optional<Outcome> Exchange::budgetChanged(ReaderBudgets::Outcome outcome, const char *what)
{
    watchdog_.programWaitEnds();
    switch (outcome) {
    case ReaderBudgets::Outcome::Malformed:
        return malformed(QString::fromLatin1(what));
    case ReaderBudgets::Outcome::GaveUp:
        return verdict(waitVerdict_);
    case ReaderBudgets::Outcome::Granted:
        break;
    }
    pool_.setSoftLimit(reader_, reader_.limits.memoryBytes + budgets_.room());
    if (!sendFrame(reader_.socket, Frame::BudgetGranted, {}))
        return died();
    return std::nullopt;
}

std::optional<Outcome> Exchange::handle(ReceivedFrame &frame)
{
    // The wait for a share of the budget watches the reader as the wait for frames does.
    const auto giveUp = [this] { return programWaits(); };
    switch (frame.type) {
    case Frame::Log: {
        const std::optional<LogNote> note = decodeLog(frame.payload);
        if (!note)
            return malformed(QStringLiteral("a log line"));
        if (note->type == QtWarningMsg || note->type == QtCriticalMsg || note->type == QtFatalMsg)
            troubled_ = true;
        notes_.line(*note);
        break;
    }
    case Frame::Skip:
    case Frame::SkipPixels: {
        const std::optional<SkipNotice> notice = decodeSkip(frame.payload);
        if (!notice || (notice->kind == SkipNotice::Kind::Pixels) != (frame.type == Frame::SkipPixels))
            return malformed(QStringLiteral("a notice of a file left out"));
        troubled_ = true;
        if (notice->kind != SkipNotice::Kind::Pixels && notice->path != request_.path)
            notes_.otherFile(*notice);
        else
            notes_.skip(*notice);
        break;
    }
    case Frame::BudgetWanted: {
        const std::optional<qint64> bytes = decodeBudget(frame.payload);
        if (!bytes)
            return malformed(QStringLiteral("a decode budget"));
        return budgetChanged(budgets_.want(*bytes, giveUp), "a second decode budget while one is held");
    }
    case Frame::BudgetGrow: {
        const std::optional<qint64> bytes = decodeBudget(frame.payload);
        if (!bytes)
            return malformed(QStringLiteral("a decode budget"));
        return budgetChanged(budgets_.grow(*bytes, giveUp), "a decode budget grown while none is held");
    }
    case Frame::BudgetReleased:
        if (!decodeBudget(frame.payload) || !budgets_.release())
            return malformed(QStringLiteral("a decode budget released while none is held"));
        pool_.setSoftLimit(reader_, reader_.limits.memoryBytes);
        break;
    case Frame::OutOfMemory:
        outOfMemory_ = true;
        break;
    case Frame::Answer: {
        QString why;
        std::optional<NumberedAnswer> answer = decodeAnswer(std::move(frame.payload), answerLimitsFor(request_), &why);
        if (!answer)
            return malformed(why);
        if (answer->id != id_) {
            if (answer->id >= id_)
                return malformed(QStringLiteral("an answer to no request"));
            // A late answer to an earlier file: the reader is retired, and the file given to another.
            reader_.end();
            budgets_.releaseAll();
            Outcome outcome;
            outcome.kind = Outcome::Stale;
            return outcome;
        }
        // An answer that came past the reader's CPU limit, before the program looked (a busy
        // machine kept it from looking), is held to the limit all the same: whether a file is left
        // out does not depend on when the program was scheduled. A reader with another request of
        // the frame in hand is already spending time on that one, so only the last is held so.
        if (lastOfFrame_ && watchdog_.cpuLimit() > 0 && watchdog_.cpuUsed() > watchdog_.cpuLimit())
            return verdict(ReaderWatchdog::Verdict::PastCpu);
        budgets_.releaseAll();
        pool_.setSoftLimit(reader_, reader_.limits.memoryBytes);
        // What the reader wrote before this answer is of this file; once later frames wait, it has
        // gone on to the next file, whose request takes what it wrote since.
        if (!moreWaiting())
            drainOutput();
        Outcome outcome;
        outcome.kind = Outcome::Answered;
        outcome.answer = std::move(answer->answer);
        // Troubled: a library complained (a warning, a file left out, its own output) or the video
        // probe refused the file. A file that is simply no picture (a road with nothing to give and
        // nothing said) is no sign of a library gone wrong, and costs no fresh reader.
        const bool refused = request_.road == Road::VideoCheck && !outcome.answer.refusal.isEmpty();
        outcome.troubled = troubled_ || refused || outcome.answer.libraryComplained || !output_.isEmpty();
        notes_.output(output_, false);
        return outcome;
    }
    case Frame::Request:
    case Frame::BudgetGranted:
        return malformed(QStringLiteral("a frame only the program sends"));
    }
    if (notes_.flooded())
        return malformed(QStringLiteral("more log lines than any file gives"));
    return std::nullopt;
}

bool Exchange::moreWaiting() const
{
    char next = 0;
    return ::recv(reader_.socket, &next, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

std::optional<Outcome> Exchange::readWaiting(bool *more)
{
    *more = false;
    for (int reads = 0; reads < kReadsPerLook; ++reads) {
        const auto [at, room] = frames_.space();
        const ssize_t got = ::recv(reader_.socket, at, size_t(room), MSG_DONTWAIT);
        if (got == 0)
            return died();
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return std::nullopt;
            return died();
        }
        if (!frames_.advance(got)) {
            watchdog_.programWaitEnds();
            if (waitVerdict_ != ReaderWatchdog::Verdict::Going)
                return verdict(waitVerdict_);
            return malformed(frames_.why());
        }
        watchdog_.programWaitEnds();
        if (std::optional<ReceivedFrame> frame = frames_.take()) {
            try {
                if (std::optional<Outcome> done = handle(*frame))
                    return std::move(*done);
            } catch (const std::bad_alloc &) {
                return malformed(QStringLiteral("an answer too large to hold"));
            }
        }
    }
    *more = true;
    return std::nullopt;
}

Outcome Exchange::run()
{
    // The socket is read when the reader rings, when the watchdog looks and while a frame is partly
    // read (the reader is sending it): a frame's answers wake this thread once, not once each.
    // What waits there is read before anything else: it was all sent before what the reader does now.
    bool outputWaits = false;
    for (;;) {
        bool more = false;
        if (std::optional<Outcome> done = readWaiting(&more))
            return std::move(*done);
        // No frame of this request waits: what the reader wrote is of the file in hand.
        if (outputWaits)
            drainOutput();
        if (const ReaderWatchdog::Verdict now = watchdog_.check(); now != ReaderWatchdog::Verdict::Going) {
            // What it sent before it ended counts.
            if (now == ReaderWatchdog::Verdict::Ended) {
                if (std::optional<Outcome> done = readWaiting(&more))
                    return std::move(*done);
            }
            return verdict(now);
        }
        const bool prompt = more || frames_.midFrame();
        pollfd watched[3] = {{reader_.socket, short(prompt ? POLLIN : 0), 0},
                             {reader_.outputClosed ? -1 : reader_.output, POLLIN, 0},
                             {reader_.bellClosed ? -1 : reader_.bell, POLLIN, 0}};
        const int ready = ::poll(watched, 3, kPollMilliseconds);
        if (ready < 0 && errno != EINTR)
            return died();
        outputWaits = watched[1].revents & POLLIN;
        if ((watched[1].revents & (POLLHUP | POLLERR | POLLNVAL)) && !outputWaits)
            reader_.outputClosed = true;
        if (watched[2].revents & POLLIN) {
            char rung[64];
            while (::read(reader_.bell, rung, sizeof rung) == ssize_t(sizeof rung)) { }
        } else if (watched[2].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            reader_.bellClosed = true;
        }
        // A socket closed is read to its end at the top: the answers sent before it closed count.
    }
}

std::vector<RoadResult> Pool::runMany(const std::vector<Request> &requests, const std::vector<int> &fds,
                                      const std::function<bool()> &shouldStop)
{
    const auto stopped = [&] { return ending || (shouldStop && shouldStop()) || ReaderStopScope::stopRequested(); };
    const size_t count = std::min(requests.size(), fds.size());
    std::vector<RoadResult> results(count);
    const bool video = std::any_of(requests.begin(), requests.end(),
                                   [](const Request &request) { return imaging::readsVideo(request.road); });
    // What each file is (its size and time): a failure is remembered for the file as it was when
    // it failed. Looked at up front only while some failure is remembered (a scan's files, most
    // often none), and else when the file fails.
    std::vector<std::optional<Failure>> facts(count);
    bool remembered = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        remembered = !failures_.isEmpty();
    }
    // The files still to run, in order; pending[at] is the next.
    std::vector<size_t> pending;
    pending.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (remembered && !requests[i].path.isEmpty())
            facts[i] = fileFacts(fds[i]);
        if (facts[i]) {
            std::lock_guard<std::mutex> lock(lock_);
            if (const auto it = failures_.constFind(requests[i].path);
                it != failures_.cend() && it->size == facts[i]->size && it->modified == facts[i]->modified) {
                results[i].reason = it->reason;
                results[i].readerStopped = true;
                const SkipRecord heard;
                logSkippedFile(lcPlatform(), requests[i].path, it->reason, it->detail);
                results[i].heard = heard.reason();
                continue;
            }
        }
        pending.push_back(i);
    }
    // Every file's skips are heard apart: the asker learns what each one gave (SkipRecord::hear).
    const auto leaveOut = [&](size_t i, SkipReason reason, const QString &detail, bool readerStopped) {
        results[i].reason = reason;
        results[i].readerStopped = readerStopped;
        const SkipRecord heard;
        logSkippedFile(lcPlatform(), requests[i].path, reason, detail);
        results[i].heard = heard.reason();
    };
    std::vector<int> attempts(count, 0);
    size_t at = 0;
    const auto stopRest = [&] {
        for (; at < pending.size(); ++at)
            results[pending[at]].stopped = true;
    };
    while (at < pending.size()) {
        if (stopped()) {
            stopRest();
            break;
        }
        bool gaveUp = false;
        std::unique_ptr<Reader> reader = take(stopped, &gaveUp, video);
        if (!reader) {
            if (gaveUp) {
                stopRest();
                break;
            }
            for (; at < pending.size(); ++at)
                leaveOut(pending[at], SkipReason::Unreadable, QStringLiteral("no reader could be started"), false);
            break;
        }
        // The next files, as many as a frame holds and the reader may still take.
        const size_t room = size_t(std::max(1, kFilesPerReader - reader->files));
        const size_t batch = std::min({pending.size() - at, size_t(kMaxRequestsPerFrame), room});
        std::vector<NumberedRequest> sent(batch);
        std::vector<int> handed(batch);
        const quint64 firstId = nextId_.fetch_add(batch);
        for (size_t k = 0; k < batch; ++k) {
            sent[k] = {firstId + k, requests[pending[at + k]]};
            handed[k] = fds[pending[at + k]];
        }
        reader->files += int(batch);
        bool retired = false;
        // The first file's CPU time is counted from before the frame is sent: the reader starts on it
        // at once, however late this thread is scheduled again.
        const qint64 cpuBefore = readerCpuMilliseconds(reader->pid);
        const bool delivered = sendFrame(reader->socket, Frame::Request, encodeRequests(sent), handed);
        for (size_t k = 0; k < batch && !retired; ++k) {
            const size_t i = pending[at];
            const Request &request = requests[i];
            const SkipRecord heard;
            Outcome outcome;
            if (delivered) {
                try {
                    outcome =
                        Exchange(*this, *reader, request, firstId + k, stopped, k + 1 == batch, k == 0 ? cpuBefore : -2)
                            .run();
                } catch (const std::bad_alloc &) {
                    outcome.kind = Outcome::Failed;
                    outcome.detail = QStringLiteral("the reader stopped: a malformed answer (too large to hold)");
                }
            } else {
                outcome.kind = Outcome::Unsent;
            }
            // A reader killed because the program is ending tells nothing of the file.
            if (ending && outcome.kind != Outcome::Answered)
                outcome.kind = Outcome::Stopped;
            RoadResult &result = results[i];
            switch (outcome.kind) {
            case Outcome::Answered:
                // A reader whose library complained of a file reads no other: the files after it
                // in the frame go to a fresh reader.
                if (outcome.troubled) {
                    retire(std::move(reader));
                    retired = true;
                }
                result.answer = std::move(outcome.answer);
                ++at;
                break;
            case Outcome::Stopped:
                retire(std::move(reader));
                stopRest();
                return results;
            case Outcome::Stale:
            case Outcome::Unsent:
                if (outcome.kind == Outcome::Stale)
                    logWarning(lcPlatform) << QStringLiteral("reader %1 reading").arg(reader->pid) << request.path
                                           << "answered an earlier file again: it is retired, and the file read anew";
                retire(std::move(reader));
                retired = true;
                // A reader gone while it waited idle, or one that answered an earlier file late,
                // costs this file nothing: a fresh reader takes it, once.
                if (++attempts[i] < 2 && !stopped())
                    break;
                leaveOut(i, SkipReason::Unreadable, QStringLiteral("no reader took the file"), false);
                ++at;
                break;
            case Outcome::Failed:
                retire(std::move(reader));
                retired = true;
                if (!facts[i] && !request.path.isEmpty())
                    facts[i] = fileFacts(fds[i]);
                if (facts[i]) {
                    std::lock_guard<std::mutex> lock(lock_);
                    if (failures_.size() >= kMaxRemembered)
                        failures_.clear();
                    Failure failure = *facts[i];
                    failure.reason = outcome.reason;
                    failure.detail = outcome.detail;
                    failures_.insert(request.path, failure);
                }
                leaveOut(i, outcome.reason, outcome.detail, true);
                ++at;
                break;
            }
            if (!result.heard)
                result.heard = heard.reason();
            if (heard.pixels().isValid())
                result.heardPixels = heard.pixels();
        }
        if (!retired) {
            if (reader->files >= kFilesPerReader)
                retire(std::move(reader));
            else
                giveBack(std::move(reader));
        }
    }
    return results;
}

} // namespace

ReaderStopScope::ReaderStopScope(std::function<bool()> stop)
    : stop_(std::move(stop))
    , outer_(innermostScope)
{
    innermostScope = this;
}

ReaderStopScope::~ReaderStopScope()
{
    innermostScope = outer_;
}

bool ReaderStopScope::stopRequested()
{
    for (const ReaderStopScope *scope = innermostScope; scope; scope = scope->outer_) {
        if (scope->stop_ && scope->stop_())
            return true;
    }
    return false;
}

int readerCapacity()
{
    return std::max(2, QThread::idealThreadCount() + 2);
}

ReaderLimits readerLimits()
{
    // Every reader that may run at once under its limit stays within half the memory available:
    // 512 MB each where that holds, down to 192 MB, below which a reader cannot load a photo.
    static const qint64 share = [] {
        constexpr qint64 most = 512 * kMegabyte;
        constexpr qint64 least = 192 * kMegabyte;
        const qint64 available = memoryAvailable();
        if (available <= 0)
            return most;
        return std::clamp(available / 2 / readerCapacity(), least, most);
    }();
    ReaderLimits limits;
    limits.memoryBytes =
        qint64(environmentNumber("TWINSIFT_READER_MEMORY_MB", double(share) / kMegabyte) * double(kMegabyte));
    limits.cpuMilliseconds =
        qint64(environmentNumber("TWINSIFT_READER_CPU_SECONDS", sanitizedBuild() ? 40 : 10) * 1000);
    // A reader working alone on a core takes no more wall-clock time than CPU time, plus its reads:
    // three times the CPU time leaves room for a machine busy with all its readers at once and for
    // slow disks, and no photo or clip a camera or phone writes comes near it. Time spent waiting
    // for a decode budget others hold is not counted.
    limits.deadlineMilliseconds = qint64(
        environmentNumber("TWINSIFT_READER_DEADLINE_SECONDS", 3 * double(limits.cpuMilliseconds) / 1000.0) * 1000);
    limits.idleMilliseconds = qint64(environmentNumber("TWINSIFT_READER_IDLE_SECONDS", 60) * 1000);
    return limits;
}

void forgetReaderFailures()
{
    Pool::instance().forgetFailures();
}

void endReaders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ending = true;
        // The pool exists only once a road asked for it; with none, no reader runs.
        if (Pool *pool = Pool::created)
            pool->endAll();
        readersEnded();
    });
}

std::vector<RoadResult> runRoads(const std::vector<Request> &requests, const std::vector<int> &fds,
                                 const std::function<bool()> &shouldStop)
{
    return Pool::instance().runMany(requests, fds, shouldStop);
}

bool readsInProcess()
{
    static const bool asked = qEnvironmentVariable("TWINSIFT_READ_IN_PROCESS") == QLatin1String("1");
    return asked || isReaderProcess();
}

} // namespace platform::readers
