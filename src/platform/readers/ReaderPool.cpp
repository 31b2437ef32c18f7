#include "platform/readers/ReaderPool.h"

#include "platform/imaging/DecodeBudget.h"
#include "platform/readers/ReaderLauncher.h"
#include "platform/readers/ReaderMain.h"
#include "platform/readers/ReaderSandbox.h"

#include <QHash>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <thread>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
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

thread_local ReaderStopScope *innermostScope = nullptr;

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

// CPU time the process has used (user and system), in milliseconds; -1 when it cannot be read.
qint64 cpuMilliseconds(pid_t pid)
{
    clockid_t clock;
    timespec used{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0)
        return -1;
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1'000'000;
}

// One reader process and the program's ends of its socket and its standard error.
struct Reader {
    pid_t pid = -1;
    int socket = -1;
    int output = -1;
    ReaderLimits limits; // those in force when it started
    qint64 softLimit = 0;
    std::chrono::steady_clock::time_point idleSince; // when it was last given back

    ~Reader()
    {
        if (socket >= 0)
            ::close(socket);
        if (output >= 0)
            ::close(output);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        }
    }
};

class Pool
{
public:
    static Pool &instance()
    {
        // Never destroyed: its trimming thread runs until the program ends, and the readers end
        // with the program (PR_SET_PDEATHSIG).
        static Pool *pool = new Pool;
        return *pool;
    }

    RoadResult run(const Request &request, int fd, const std::function<bool()> &shouldStop);

private:
    Pool()
        : capacity_(std::max(2, QThread::idealThreadCount() + 2))
    {
        std::thread([this] { trimIdle(); }).detach();
    }

    std::unique_ptr<Reader> take(const std::function<bool()> &stopped, bool *gaveUp);
    void giveBack(std::unique_ptr<Reader> reader);
    std::unique_ptr<Reader> start();
    std::unique_ptr<Reader> startHere();
    void setSoftLimit(Reader &reader, qint64 bytes);
    [[noreturn]] void trimIdle();

    const int capacity_;
    std::mutex lock_;
    std::condition_variable freed_;
    std::condition_variable gaveBack_;
    std::vector<std::unique_ptr<Reader>> idle_;
    int running_ = 0;
    // Files that stopped a reader in this run, with why: never handed to a reader again.
    QHash<QString, std::pair<SkipReason, QString>> stoppers_;
};

std::unique_ptr<Reader> Pool::start()
{
    return startHere();
}

std::unique_ptr<Reader> Pool::startHere()
{
    auto reader = std::make_unique<Reader>();
    reader->limits = readerLimits();
    const std::optional<StartedReader> started = startReaderProcess(reader->limits);
    if (!started)
        return nullptr;
    reader->pid = started->pid;
    reader->socket = started->socket;
    reader->output = started->output;
    reader->softLimit = reader->limits.memoryBytes;
    return reader;
}

// False when the idle reader has ended (killed from outside while it waited); it is reaped then.
bool stillThere(Reader &reader)
{
    int status = 0;
    if (::waitpid(reader.pid, &status, WNOHANG) == reader.pid) {
        reader.pid = -1;
        return false;
    }
    pollfd watched{reader.socket, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 0;
}

std::unique_ptr<Reader> Pool::take(const std::function<bool()> &stopped, bool *gaveUp)
{
    for (;;) {
        std::unique_ptr<Reader> reader;
        {
            std::unique_lock<std::mutex> lock(lock_);
            while (idle_.empty() && running_ >= capacity_) {
                if (stopped()) {
                    *gaveUp = true;
                    return nullptr;
                }
                freed_.wait_for(lock, std::chrono::milliseconds(kPollMilliseconds));
            }
            ++running_;
            if (!idle_.empty()) {
                reader = std::move(idle_.back());
                idle_.pop_back();
            }
        }
        if (!reader) {
            reader = start();
            if (!reader)
                giveBack(nullptr);
            return reader;
        }
        if (stillThere(*reader))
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
        if (reader) {
            reader->idleSince = std::chrono::steady_clock::now();
            idle_.push_back(std::move(reader));
        }
    }
    freed_.notify_one();
    gaveBack_.notify_one();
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

// What a reader said while it ran one road, as the program writes it.
void writeLogFrame(const QString &path, const QByteArray &payload)
{
    MessageReader in(payload);
    const qint64 type = in.takeInt();
    const QByteArray categoryName = in.takeBytes();
    const QString text = in.takeText();
    if (!in.ok())
        return;
    if (type < QtDebugMsg || type > QtInfoMsg || !replayLine(categoryName, QtMsgType(type), text)) {
        // A library's own message (Qt's readers and plug-ins): the file it is about is named.
        logDebug(lcPlatform) << "Reading" << path << "the library said:" << QString::fromUtf8(categoryName) << text;
    }
}

std::optional<SkipNotice> skipOf(const QByteArray &payload)
{
    MessageReader in(payload);
    SkipNotice notice;
    const qint64 kind = in.takeInt();
    notice.category = in.takeBytes();
    notice.path = in.takeText();
    const qint64 reason = in.takeInt();
    notice.detail = in.takeText();
    notice.pixels = in.takeSize();
    if (!in.ok() || kind < 0 || kind > int(SkipNotice::Kind::Pixels) || reason < 0
        || reason > int(SkipReason::RefusedFormat))
        return std::nullopt;
    notice.kind = SkipNotice::Kind(kind);
    notice.reason = SkipReason(reason);
    return notice;
}

RoadResult Pool::run(const Request &request, int fd, const std::function<bool()> &shouldStop)
{
    const auto stopped = [&] { return (shouldStop && shouldStop()) || ReaderStopScope::stopRequested(); };
    RoadResult result;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (const auto it = stoppers_.constFind(request.path); it != stoppers_.cend()) {
            result.reason = it->first;
            logSkippedFile(lcPlatform(), request.path, it->first, it->second);
            return result;
        }
    }
    if (stopped()) {
        result.stopped = true;
        return result;
    }
    bool gaveUp = false;
    std::unique_ptr<Reader> reader = take(stopped, &gaveUp);
    if (!reader) {
        result.stopped = gaveUp;
        if (!gaveUp) {
            result.reason = SkipReason::Unreadable;
            logSkippedFile(lcPlatform(), request.path, SkipReason::Unreadable,
                           QStringLiteral("no reader could be started"));
        }
        return result;
    }

    // Ends the road without an answer: the reader is killed (a fresh one takes the next file).
    const auto fail = [&](SkipReason reason, const QString &detail, bool remember) {
        reader.reset();
        giveBack(nullptr);
        result.reason = reason;
        if (remember) {
            std::lock_guard<std::mutex> lock(lock_);
            if (stoppers_.size() >= kMaxRemembered)
                stoppers_.clear();
            stoppers_.insert(request.path, {reason, detail});
        }
        logSkippedFile(lcPlatform(), request.path, reason, detail);
        return result;
    };
    const auto stop = [&] {
        reader.reset();
        giveBack(nullptr);
        result.stopped = true;
        return result;
    };

    if (!sendFrame(reader->socket, Frame::Request, encodeRequest(request), fd)) {
        // An idle reader that is gone (killed from outside while it waited): a fresh one takes the file.
        reader.reset();
        giveBack(nullptr);
        reader = take(stopped, &gaveUp);
        if (!reader || !sendFrame(reader->socket, Frame::Request, encodeRequest(request), fd)) {
            if (reader) {
                reader.reset();
                giveBack(nullptr);
            }
            result.stopped = gaveUp;
            result.reason = SkipReason::Unreadable;
            if (!gaveUp)
                logSkippedFile(lcPlatform(), request.path, SkipReason::Unreadable,
                               QStringLiteral("no reader could be started"));
            return result;
        }
    }

    // The budgets held for the reader's decode in hand, each with the memory it adds to its limit.
    std::vector<std::pair<std::unique_ptr<imaging::DecodeBudget>, qint64>> budgets;
    qint64 granted = 0;
    FrameBuffer frames;
    QByteArray output;
    bool outOfMemory = false;
    const qint64 cpuStart = cpuMilliseconds(reader->pid);
    const auto libraryOutput = [&](bool warn) {
        if (output.isEmpty())
            return;
        const QString text = QString::fromUtf8(output).trimmed();
        if (warn)
            logWarning(lcPlatform) << "Reading" << request.path << "the reader wrote:" << text;
        else
            logDebug(lcPlatform) << "Reading" << request.path << "the reader wrote:" << text;
        output.clear();
    };
    const auto drainOutput = [&] {
        char piece[4096];
        for (;;) {
            const ssize_t got = ::read(reader->output, piece, sizeof piece);
            if (got <= 0)
                break;
            if (output.size() < kMaxLibraryOutput)
                output.append(piece, std::min<qsizetype>(got, kMaxLibraryOutput - output.size()));
        }
    };
    const auto died = [&]() -> RoadResult {
        drainOutput();
        // The socket closed: the reader has ended or is ending; make sure and learn how.
        ::kill(reader->pid, SIGKILL);
        int status = 0;
        while (::waitpid(reader->pid, &status, 0) < 0 && errno == EINTR) { }
        reader->pid = -1;
        // A sanitizer's report from a reader fails the run that made it, as one from the program would.
        if (sanitizedBuild() && (output.contains("Sanitizer") || output.contains("runtime error:"))) {
            logCritical(lcPlatform) << "Reading" << request.path << "a reader's sanitizer reported:" << output;
            std::abort();
        }
        libraryOutput(true);
        if (outOfMemory || (WIFEXITED(status) && WEXITSTATUS(status) == kExitOutOfMemory))
            return fail(SkipReason::TooLarge,
                        QStringLiteral("the reader stopped: more than %1 MB").arg(reader->softLimit / kMegabyte), true);
        if (WIFSIGNALED(status))
            return fail(SkipReason::Damaged,
                        QStringLiteral("the reader stopped: crashed (%1)").arg(signalName(WTERMSIG(status))), true);
        return fail(SkipReason::Damaged,
                    QStringLiteral("the reader stopped: it ended with status %1").arg(WEXITSTATUS(status)), true);
    };

    for (int tick = 0;; ++tick) {
        pollfd watched[2] = {{reader->socket, POLLIN, 0}, {reader->output, POLLIN, 0}};
        const int ready = ::poll(watched, 2, kPollMilliseconds);
        if (ready < 0 && errno != EINTR)
            return died();
        if (watched[1].revents & POLLIN)
            drainOutput();
        if (watched[0].revents & POLLIN) {
            char piece[64 * 1024];
            const ssize_t got = ::read(reader->socket, piece, sizeof piece);
            if (got <= 0)
                return died();
            frames.append(piece, got);
            bool malformed = false;
            while (std::optional<ReceivedFrame> frame = frames.next(&malformed)) {
                switch (frame->type) {
                case Frame::Log:
                    writeLogFrame(request.path, frame->payload);
                    break;
                case Frame::Skip:
                case Frame::SkipPixels:
                    if (const std::optional<SkipNotice> notice = skipOf(frame->payload))
                        replaySkip(*notice);
                    break;
                case Frame::BudgetWanted: {
                    MessageReader in(frame->payload);
                    const qint64 bytes = in.takeInt();
                    if (!in.ok() || bytes < 0 || bytes > imaging::kDecodeBudgetBytes)
                        return fail(SkipReason::Damaged, QStringLiteral("the reader stopped: a malformed answer"),
                                    true);
                    auto budget = std::make_unique<imaging::DecodeBudget>(bytes, stopped);
                    if (!budget->held())
                        return stop();
                    // A share of the whole budget is a decode that runs alone, up to the largest.
                    const qint64 room = bytes >= imaging::kDecodeBudgetBytes ? imaging::maxAloneDecodeBytes() : bytes;
                    granted += room;
                    budgets.emplace_back(std::move(budget), room);
                    setSoftLimit(*reader, reader->limits.memoryBytes + granted);
                    if (!sendFrame(reader->socket, Frame::BudgetGranted, {}))
                        return died();
                    break;
                }
                case Frame::BudgetGrow: {
                    MessageReader in(frame->payload);
                    const qint64 bytes = in.takeInt();
                    if (!in.ok() || bytes < 0 || bytes > imaging::kDecodeBudgetBytes || budgets.empty())
                        return fail(SkipReason::Damaged, QStringLiteral("the reader stopped: a malformed answer"),
                                    true);
                    if (!budgets.back().first->growTo(bytes, stopped))
                        return stop();
                    const qint64 room = bytes >= imaging::kDecodeBudgetBytes ? imaging::maxAloneDecodeBytes() : bytes;
                    if (room > budgets.back().second) {
                        granted += room - budgets.back().second;
                        budgets.back().second = room;
                        setSoftLimit(*reader, reader->limits.memoryBytes + granted);
                    }
                    if (!sendFrame(reader->socket, Frame::BudgetGranted, {}))
                        return died();
                    break;
                }
                case Frame::BudgetReleased:
                    if (!budgets.empty()) {
                        granted -= budgets.back().second;
                        budgets.pop_back();
                        setSoftLimit(*reader, reader->limits.memoryBytes + granted);
                    }
                    break;
                case Frame::OutOfMemory:
                    outOfMemory = true;
                    break;
                case Frame::Answer: {
                    std::optional<Answer> answer = decodeAnswer(frame->payload);
                    if (!answer)
                        return fail(SkipReason::Damaged, QStringLiteral("the reader stopped: a malformed answer"),
                                    true);
                    drainOutput();
                    libraryOutput(false);
                    budgets.clear();
                    setSoftLimit(*reader, reader->limits.memoryBytes);
                    result.answer = std::move(answer);
                    giveBack(std::move(reader));
                    return result;
                }
                default:
                    return fail(SkipReason::Damaged, QStringLiteral("the reader stopped: a malformed answer"), true);
                }
            }
            if (malformed)
                return fail(SkipReason::Damaged, QStringLiteral("the reader stopped: a malformed answer"), true);
        } else if (watched[0].revents & (POLLHUP | POLLERR)) {
            return died();
        }
        if (stopped())
            return stop();
        if (reader->limits.cpuMilliseconds > 0 && tick % 5 == 0 && cpuStart >= 0) {
            const qint64 used = cpuMilliseconds(reader->pid) - cpuStart;
            if (used > reader->limits.cpuMilliseconds) {
                drainOutput();
                libraryOutput(false);
                return fail(SkipReason::TooLarge,
                            QStringLiteral("the reader stopped: more than %1 s of CPU")
                                .arg(double(reader->limits.cpuMilliseconds) / 1000.0),
                            true);
            }
        }
    }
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

ReaderLimits readerLimits()
{
    ReaderLimits limits;
    limits.memoryBytes = qint64(environmentNumber("TWINSIFT_READER_MEMORY_MB", 512) * double(kMegabyte));
    limits.cpuMilliseconds =
        qint64(environmentNumber("TWINSIFT_READER_CPU_SECONDS", sanitizedBuild() ? 40 : 10) * 1000);
    limits.idleMilliseconds = qint64(environmentNumber("TWINSIFT_READER_IDLE_SECONDS", 60) * 1000);
    return limits;
}

RoadResult runRoad(const Request &request, int fd, const std::function<bool()> &shouldStop)
{
    return Pool::instance().run(request, fd, shouldStop);
}

bool readsInProcess()
{
    static const bool asked = qEnvironmentVariable("TWINSIFT_READ_IN_PROCESS") == QLatin1String("1");
    return asked || isReaderProcess();
}

} // namespace platform::readers
