#include "platform/readers/ReaderPool.h"

#include "platform/imaging/DecodeBudget.h"
#include "platform/readers/ReaderExchange.h"
#include "platform/readers/ReaderLauncher.h"
#include "platform/readers/ReaderMain.h"
#include "platform/readers/ReaderProcess.h"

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

thread_local ReaderStopScope *innermostScope = nullptr;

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
    auto reader = std::make_unique<Reader>(started.pid);
    reader->limits = limits;
    reader->socket = started.socket;
    reader->output = started.output;
    reader->bell = started.bell;
    reader->softLimit = limits.memoryBytes;
    reader->video = started.video;
    if (readersEnding) // started as the program ends: gone at once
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
                if (other && !readersEnding) {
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
                *gaveUp = readersEnding;
            }
            return reader;
        }
        // A reader started under other limits (an idle one, or one forked ahead, before they
        // changed) is not handed the file: the limits in force are the new ones.
        if (reader->stillThere() && reader->limits == readerLimits())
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
        if (reader && !readersEnding) {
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
        if (readersEnding || running_ + starting_ + startingTogether_ + int(idle_.size()) >= capacity_)
            continue;
        ++starting_;
        ++replenishing_;
        lock.unlock();
        std::unique_ptr<Reader> reader = start(false);
        lock.lock();
        --starting_;
        --replenishing_;
        if (reader && !readersEnding) {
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

void Pool::forgetFailures()
{
    std::lock_guard<std::mutex> lock(lock_);
    failures_.clear();
}

void Pool::endAll()
{
    readersEnding = true;
    std::vector<std::unique_ptr<Reader>> idle;
    {
        std::lock_guard<std::mutex> lock(lock_);
        idle.swap(idle_);
    }
    // The readers at work: their roads see the end at their next look and reap them.
    killLiveReaders();
    idle.clear();
    freed_.notify_all();
}

std::vector<RoadResult> Pool::runMany(const std::vector<Request> &requests, const std::vector<int> &fds,
                                      const std::function<bool()> &shouldStop)
{
    const auto stopped = [&] {
        return readersEnding || (shouldStop && shouldStop()) || ReaderStopScope::stopRequested();
    };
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
                        Exchange(*reader, request, firstId + k, stopped, k + 1 == batch, k == 0 ? cpuBefore : -2).run();
                } catch (const std::bad_alloc &) {
                    outcome.kind = Outcome::Failed;
                    outcome.detail = QStringLiteral("the reader stopped: a malformed answer (too large to hold)");
                }
            } else {
                outcome.kind = Outcome::Unsent;
            }
            // A reader killed because the program is readersEnding tells nothing of the file.
            if (readersEnding && outcome.kind != Outcome::Answered)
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

void forgetReaderFailures()
{
    Pool::instance().forgetFailures();
}

void endReaders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        readersEnding = true;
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

} // namespace platform::readers
