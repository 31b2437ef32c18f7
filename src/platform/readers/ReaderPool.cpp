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
    class Run;

    Pool()
        : capacity_(readerCapacity())
    {
        startHelpers();
        // At exit the readers end first: Qt runs its post routines before ~QCoreApplication waits
        // for its thread pool (whose threads may wait on a reader), and std::atexit covers a
        // program without a QCoreApplication.
        qAddPostRoutine(endReaders);
        std::atexit(endReaders);
    }

    // An idle reader, or a new one; `fresh`: one that has read no file yet.
    std::unique_ptr<Reader> take(const std::function<bool()> &stopped, bool *gaveUp, bool video, bool fresh);
    void giveBack(std::unique_ptr<Reader> reader);
    void retire(std::unique_ptr<Reader> reader);
    // Starts a reader (and those files waiting want, `withWaiting`); none when the start failed or
    // was given up (its deadline passed, or `stopped` answered true).
    std::unique_ptr<Reader> start(bool withWaiting, bool video = false, const std::function<bool()> &stopped = {});
    std::unique_ptr<Reader> adopt(const StartedReader &started, const ReaderLimits &limits);
    [[noreturn]] void trimIdle();
    [[noreturn]] void replenish();
    // Starts the threads that end idle readers and start spares, those not running yet: where the
    // system refuses a thread, the pool goes on without it (idle readers then wait for the
    // program's end, and no spare is started), and tries again at the next run.
    void startHelpers();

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
    std::mutex helpersLock_;
    std::atomic<bool> trimmerRuns_ = false;
    std::atomic<bool> replenisherRuns_ = false;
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

std::unique_ptr<Reader> Pool::start(bool withWaiting, bool video, const std::function<bool()> &stopped)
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
    const std::vector<StartedReader> started = startReaderProcesses(limits, more, video, stopped);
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

std::unique_ptr<Reader> Pool::take(const std::function<bool()> &stopped, bool *gaveUp, bool video, bool fresh)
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
            // The reader given back last that can read the file; for video (or a file read again
            // alone, which wants a reader that has read nothing), when none idle can, the one idle
            // longest makes room for one that can.
            const auto fits =
                std::find_if(idle_.rbegin(), idle_.rend(), [video, fresh](const std::unique_ptr<Reader> &idle) {
                    return (!video || idle->video) && (!fresh || idle->files == 0);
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
            reader = start(true, video, stopped);
            {
                std::lock_guard<std::mutex> lock(lock_);
                --starting_;
            }
            freed_.notify_all();
            if (!reader) {
                giveBack(nullptr);
                *gaveUp = readersEnding || stopped();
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

void Pool::startHelpers()
{
    if (trimmerRuns_ && replenisherRuns_)
        return;
    std::lock_guard<std::mutex> held(helpersLock_);
    if (!trimmerRuns_)
        trimmerRuns_ = startHelperThread([this] { trimIdle(); }, "idle readers are not ended until the program ends");
    if (!replenisherRuns_)
        replenisherRuns_ = startHelperThread([this] { replenish(); }, "no reader is started ahead of need");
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

// One call of runRoads: its files, what each gave, and the steps that hand them to readers a frame
// at a time.
class Pool::Run
{
public:
    Run(Pool &pool, const std::vector<Request> &requests, const std::vector<int> &fds,
        const std::function<bool()> &shouldStop);
    std::vector<RoadResult> go();

private:
    // What the pool does after one request's outcome.
    enum class Next {
        SameReader, // the next request of the frame, in the same reader
        Retired,    // the reader is gone: the files not yet answered go to a fresh one
        Done,       // the run is over (stopped)
    };

    bool stopped() const;
    // Leaves out at once, with the line they gave, the files that stopped a reader earlier in the
    // scan and have not changed since; the others are pending.
    void skipRemembered();
    void leaveOut(size_t i, SkipReason reason, const QString &detail, bool readerStopped);
    void stopRest();
    // Sends `reader` the next files, as many as a frame holds and it may still take, and handles
    // each one's outcome in turn; what to do with the reader after.
    Next sendFrame(std::unique_ptr<Reader> &reader);
    Outcome exchange(Reader &reader, const Request &request, quint64 id, bool delivered, bool last, qint64 cpuStart);
    Next handle(std::unique_ptr<Reader> &reader, size_t i, Outcome &outcome);
    // Remembers that the file `i` stopped a reader, as it is now (its size and time).
    void remember(size_t i, const Outcome &outcome);

    Pool &pool_;
    const std::vector<Request> &requests_;
    const std::vector<int> &fds_;
    const std::function<bool()> &shouldStop_;
    const size_t count_;
    const bool video_;
    std::vector<RoadResult> results_;
    // What each file is (its size and time): a failure is remembered for the file as it was when
    // it failed.
    std::vector<std::optional<Failure>> facts_;
    std::vector<int> attempts_;
    // The files whose reader died on them once: each is read once more in a frame of its own.
    std::vector<bool> alone_;
    // The files still to run, in order; pending_[at_] is the next.
    std::vector<size_t> pending_;
    size_t at_ = 0;
};

Pool::Run::Run(Pool &pool, const std::vector<Request> &requests, const std::vector<int> &fds,
               const std::function<bool()> &shouldStop)
    : pool_(pool)
    , requests_(requests)
    , fds_(fds)
    , shouldStop_(shouldStop)
    , count_(std::min(requests.size(), fds.size()))
    , video_(std::any_of(requests.begin(), requests.end(),
                         [](const Request &request) { return imaging::readsVideo(request.road); }))
    , results_(count_)
    , facts_(count_)
    , attempts_(count_, 0)
    , alone_(count_, false)
{
}

bool Pool::Run::stopped() const
{
    return readersEnding || (shouldStop_ && shouldStop_()) || ReaderStopScope::stopRequested();
}

void Pool::Run::skipRemembered()
{
    // Looked at up front only while some failure is remembered (a scan's files, most often none),
    // and else when the file fails.
    bool remembered = false;
    {
        std::lock_guard<std::mutex> lock(pool_.lock_);
        remembered = !pool_.failures_.isEmpty();
    }
    pending_.reserve(count_);
    for (size_t i = 0; i < count_; ++i) {
        if (remembered && !requests_[i].path.isEmpty())
            facts_[i] = fileFacts(fds_[i]);
        if (facts_[i]) {
            std::lock_guard<std::mutex> lock(pool_.lock_);
            if (const auto it = pool_.failures_.constFind(requests_[i].path);
                it != pool_.failures_.cend() && it->size == facts_[i]->size && it->modified == facts_[i]->modified) {
                results_[i].reason = it->reason;
                results_[i].readerStopped = true;
                const SkipRecord heard;
                logSkippedFile(lcPlatform(), requests_[i].path, it->reason, it->detail);
                results_[i].heard = heard.reason();
                continue;
            }
        }
        pending_.push_back(i);
    }
}

// Every file's skips are heard apart: the asker learns what each one gave (SkipRecord::hear).
void Pool::Run::leaveOut(size_t i, SkipReason reason, const QString &detail, bool readerStopped)
{
    results_[i].reason = reason;
    results_[i].readerStopped = readerStopped;
    const SkipRecord heard;
    logSkippedFile(lcPlatform(), requests_[i].path, reason, detail);
    results_[i].heard = heard.reason();
}

void Pool::Run::stopRest()
{
    for (; at_ < pending_.size(); ++at_)
        results_[pending_[at_]].stopped = true;
}

void Pool::Run::remember(size_t i, const Outcome &outcome)
{
    if (!facts_[i] && !requests_[i].path.isEmpty())
        facts_[i] = fileFacts(fds_[i]);
    if (!facts_[i])
        return;
    std::lock_guard<std::mutex> lock(pool_.lock_);
    if (pool_.failures_.size() >= kMaxRemembered)
        pool_.failures_.clear();
    Failure failure = *facts_[i];
    failure.reason = outcome.reason;
    failure.detail = outcome.detail;
    pool_.failures_.insert(requests_[i].path, failure);
}

Outcome Pool::Run::exchange(Reader &reader, const Request &request, quint64 id, bool delivered, bool last,
                            qint64 cpuStart)
{
    const pid_t pid = reader.pid;
    Outcome outcome;
    if (!delivered) {
        outcome.kind = Outcome::Unsent;
    } else {
        try {
            outcome = Exchange(
                          reader, request, id, [this] { return stopped(); }, last, cpuStart)
                          .run();
        } catch (const std::bad_alloc &) {
            outcome.kind = Outcome::Failed;
            outcome.detail = QStringLiteral("the reader stopped: a malformed answer (too large to hold)");
        }
    }
    outcome.pid = pid; // read before the exchange: a reader it ended has none
    // A reader killed because the program is ending tells nothing of the file.
    if (readersEnding && outcome.kind != Outcome::Answered)
        outcome.kind = Outcome::Stopped;
    return outcome;
}

Pool::Run::Next Pool::Run::handle(std::unique_ptr<Reader> &reader, size_t i, Outcome &outcome)
{
    const Request &request = requests_[i];
    switch (outcome.kind) {
    case Outcome::Answered:
        results_[i].answer = std::move(outcome.answer);
        ++at_;
        // A reader whose library complained of a file, or that took more than a third of its
        // deadline on it, reads no other: the files after it in the frame go to a fresh reader.
        if (outcome.troubled || outcome.slow) {
            pool_.retire(std::move(reader));
            return Next::Retired;
        }
        return Next::SameReader;
    case Outcome::Stopped:
        pool_.retire(std::move(reader));
        stopRest();
        return Next::Done;
    case Outcome::Stale:
    case Outcome::Unsent:
        if (outcome.kind == Outcome::Stale)
            logWarning(lcPlatform) << QStringLiteral("reader %1 reading").arg(outcome.pid) << request.path
                                   << "answered an earlier file again: it is retired, and the file read anew";
        pool_.retire(std::move(reader));
        // A reader gone while it waited idle, or one that answered an earlier file late, costs this
        // file nothing: a fresh reader takes it, once.
        if (++attempts_[i] < 2 && !stopped())
            return Next::Retired;
        leaveOut(i, SkipReason::Unreadable, QStringLiteral("no reader took the file"), false);
        ++at_;
        return Next::Retired;
    case Outcome::Failed:
        pool_.retire(std::move(reader));
        // A reader that died may have died of the answer before (a reader that ends after it
        // answered, or one handed this file before its end was seen) as well as of this file: the
        // file is read once more, alone, in a fresh reader, and left out only when that one dies
        // of it too. A file that kills every reader costs two, never more.
        if (outcome.died && !alone_[i] && !stopped()) {
            alone_[i] = true;
            return Next::Retired;
        }
        remember(i, outcome);
        leaveOut(i, outcome.reason, outcome.detail, true);
        ++at_;
        return Next::Retired;
    }
    return Next::Retired;
}

Pool::Run::Next Pool::Run::sendFrame(std::unique_ptr<Reader> &reader)
{
    const size_t room = alone_[pending_[at_]] ? 1 : size_t(std::max(1, kFilesPerReader - reader->files));
    const size_t batch = std::min({pending_.size() - at_, size_t(kMaxRequestsPerFrame), room});
    std::vector<NumberedRequest> sent(batch);
    std::vector<int> handed(batch);
    const quint64 firstId = pool_.nextId_.fetch_add(batch);
    for (size_t k = 0; k < batch; ++k) {
        sent[k] = {firstId + k, requests_[pending_[at_ + k]]};
        handed[k] = fds_[pending_[at_ + k]];
    }
    reader->files += int(batch);
    // The first file's CPU time is counted from before the frame is sent: the reader starts on it
    // at once, however late this thread is scheduled again.
    const qint64 cpuBefore = readerCpuMilliseconds(reader->pid);
    const bool delivered = readers::sendFrame(reader->socket, Frame::Request, encodeRequests(sent), handed);
    for (size_t k = 0; k < batch; ++k) {
        const size_t i = pending_[at_];
        const SkipRecord heard;
        Outcome outcome =
            exchange(*reader, requests_[i], firstId + k, delivered, k + 1 == batch, k == 0 ? cpuBefore : -2);
        const Next next = handle(reader, i, outcome);
        if (next == Next::Done)
            return next;
        RoadResult &result = results_[i];
        if (!result.heard)
            result.heard = heard.reason();
        if (heard.pixels().isValid())
            result.heardPixels = heard.pixels();
        if (next != Next::SameReader)
            return next;
    }
    return Next::SameReader;
}

std::vector<RoadResult> Pool::Run::go()
{
    skipRemembered();
    while (at_ < pending_.size()) {
        if (stopped()) {
            stopRest();
            break;
        }
        bool gaveUp = false;
        std::unique_ptr<Reader> reader =
            pool_.take([this] { return stopped(); }, &gaveUp, video_, alone_[pending_[at_]]);
        if (!reader) {
            if (gaveUp) {
                stopRest();
                break;
            }
            for (; at_ < pending_.size(); ++at_)
                leaveOut(pending_[at_], SkipReason::Unreadable, QStringLiteral("no reader could be started"), false);
            break;
        }
        const Next next = sendFrame(reader);
        if (next == Next::Done)
            break;
        if (next == Next::SameReader) {
            if (reader->files >= kFilesPerReader)
                pool_.retire(std::move(reader));
            else
                pool_.giveBack(std::move(reader));
        }
    }
    return std::move(results_);
}

std::vector<RoadResult> Pool::runMany(const std::vector<Request> &requests, const std::vector<int> &fds,
                                      const std::function<bool()> &shouldStop)
{
    startHelpers();
    return Run(*this, requests, fds, shouldStop).go();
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
