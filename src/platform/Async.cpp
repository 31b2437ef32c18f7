/*
 * Routes the work of the chain, loop and group helpers onto the main loop, the shared worker pool
 * or a caller's queue, with the four service classes mapped to pool priorities 3 down to 0.
 * Delayed work that is not for the main queue goes to one timer thread, started on first use,
 * which at the due time submits it like undelayed work; when that thread cannot start, the main
 * loop's timer stands in. WorkItem runs its body at most once, then wakes waiters and runs the
 * follow-ups that notify collected. AsyncGroup copies share one counter: submit raises it before
 * queuing, the wrapped block lowers it after running, and wait blocks until it is zero.
 */
#include "platform/Async.h"
#include "platform/Log.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <system_error>
#include <thread>

namespace platform {

// The lambda holds the queue by reference, so every call through the returned function needs the
// queue still alive; the bool from async is discarded.
CustomQueue queueOf(Dispatch::SerialQueue &queue)
{
    // Work the queue could not take (it has no thread and the system refused one) is dropped; the
    // queue logs why.
    return [&queue](std::function<void()> fn) { (void)queue.async(std::move(fn)); };
}

QoSClass qosClassMain()
{
    return QoSClass::userInteractive;
}

QString qosDescription(int rawClassValue)
{
    // Main is tested first: qosClassMain is userInteractive (5), so a raw 5 yields "Main" and the
    // userInteractive case below is never reached.
    if (rawClassValue == static_cast<int>(qosClassMain()))
        return QStringLiteral("Main");
    switch (rawClassValue) {
    case static_cast<int>(QoSClass::userInteractive):
        return QStringLiteral("User Interactive");
    case static_cast<int>(QoSClass::userInitiated):
        return QStringLiteral("User Initiated");
    case static_cast<int>(QoSClass::defaultClass):
        return QStringLiteral("Default");
    case static_cast<int>(QoSClass::utility):
        return QStringLiteral("Utility");
    case static_cast<int>(QoSClass::background):
        return QStringLiteral("Background");
    case static_cast<int>(QoSClass::unspecified):
        return QStringLiteral("Unspecified");
    default:
        return QStringLiteral("Unknown");
    }
}

QString qosDescription(QoSClass qosClass)
{
    return qosDescription(static_cast<int>(qosClass));
}

namespace async_detail {

namespace {

// Higher numbers are more urgent; the pool's start puts a task before the first queued task of
// lower priority. Background and every other choice get 0.
int poolPriority(QueueChoice choice)
{
    switch (choice) {
    case QueueChoice::userInteractive:
        return 3;
    case QueueChoice::userInitiated:
        return 2;
    case QueueChoice::utility:
        return 1;
    default:
        return 0;
    }
}

// One thread that hands delayed work to its queue when the delay has passed. The thread is started
// by the first delay; while the system refuses it (the user's task quota is full), a delay is
// timed on the main loop instead, and without one the work is dropped with a log line.
class DelayThread
{
public:
    static DelayThread &shared()
    {
        static DelayThread thread;
        return thread;
    }

    // False when there is no thread to time the delay: fn was not taken.
    bool schedule(double seconds, std::function<void()> &fn)
    {
        // A negative delay is clamped to zero, and the due time is fixed before taking the lock.
        const auto due = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(std::max(0.0, seconds)));
        {
            std::lock_guard lock(m_mutex);
            // The thread is started on the first delay. After a refusal it stays unjoinable, so
            // the next schedule tries again.
            if (!m_thread.joinable()) {
                try {
                    m_thread = std::thread([this] { run(); });
                } catch (const std::system_error &error) {
                    logWarning(lcPlatform) << "The system refused the thread that times delayed work:" << error.what();
                    // fn is only moved from once the thread exists, so on false the caller still
                    // holds the work and can pass it to the main loop.
                    return false;
                }
            }
            // The multimap keeps entries sorted by due time, with equal times in insertion order,
            // so begin() is always the earliest.
            m_pending.emplace(due, std::move(fn));
        }
        m_wake.notify_one();
        return true;
    }

    ~DelayThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    DelayThread() = default;

    void run()
    {
        std::unique_lock lock(m_mutex);
        // Every wake-up goes back to the top: a new entry may be due earlier than the one being
        // waited for, and a wake-up may be spurious.
        while (!m_stopping) {
            if (m_pending.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const auto first = m_pending.begin();
            if (std::chrono::steady_clock::now() < first->first) {
                m_wake.wait_until(lock, first->first);
                continue;
            }
            std::function<void()> fn = std::move(first->second);
            m_pending.erase(first);
            // fn runs without the lock, so other threads can schedule while it runs.
            lock.unlock();
            fn();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_pending;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

void submit(QueueChoice choice, const CustomQueue &custom, std::function<void()> fn)
{
    switch (choice) {
    case QueueChoice::main:
        Dispatch::mainAsync(std::move(fn));
        return;
    case QueueChoice::custom:
        // A custom choice without a function falls back to pool priority 0 instead of dropping the
        // work.
        if (!custom) {
            logWarning(lcPlatform) << "No queue given for custom work; it runs on the background queue";
            Dispatch::WorkerPool::shared().start(std::move(fn), poolPriority(QueueChoice::background));
            return;
        }
        custom(std::move(fn));
        return;
    default:
        Dispatch::WorkerPool::shared().start(std::move(fn), poolPriority(choice));
        return;
    }
}

void submitAfter(QueueChoice choice, const CustomQueue &custom, double seconds, std::function<void()> fn)
{
    if (choice == QueueChoice::main) {
        Dispatch::mainAfter(seconds, std::move(fn));
        return;
    }
    // The wrapper runs submit only at the due time, so the work enters the pool, and gets its
    // priority there, only once the delay has passed.
    std::function<void()> delayed = [choice, custom, fn = std::move(fn)]() mutable {
        submit(choice, custom, std::move(fn));
    };
    if (DelayThread::shared().schedule(seconds, delayed))
        return;
    // The timer thread was refused: the main loop times the wrapper instead, which still sends the
    // work to the chosen queue.
    if (!QCoreApplication::instance()) {
        logWarning(lcPlatform) << "Delayed work is dropped: there is neither a thread nor a main loop to time it";
        return;
    }
    Dispatch::mainAfter(seconds, std::move(delayed));
}

void concurrentPerform(std::size_t count, const std::function<void(std::size_t)> &fn)
{
    if (count == 0)
        return;
    // hardware_concurrency may report 0, hence the floor of 1. For example, count 3 on 8 cores
    // gives 3 workers: 2 new threads plus the caller.
    const std::size_t workers = std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The atomic counter hands out each index exactly once; a worker stops at the first index
        // at or past count.
        for (std::size_t index = next++; index < count; index = next++)
            fn(index);
    };
    // The calling thread works too, so the loop runs whatever number of threads the system grants.
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    // If a thread is refused, the ones already started keep running and the shared counter still
    // covers every index.
    try {
        for (std::size_t i = 1; i < workers; ++i)
            threads.emplace_back(work);
    } catch (const std::system_error &error) {
        logWarning(lcPlatform)
            << QStringLiteral("The system refused a thread of a concurrent loop: %1; it runs on %2 of %3 threads")
                   .arg(QString::fromLocal8Bit(error.what()))
                   .arg(threads.size() + 1)
                   .arg(workers);
    }
    // work captures locals by reference, so every thread must be joined before returning.
    work();
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace async_detail

// ---- WorkItem ----

WorkItem::WorkItem(std::function<void()> body)
    : m_body(std::move(body))
{
}

void WorkItem::perform()
{
    bool run = false;
    {
        std::lock_guard lock(m_mutex);
        // Started is tested and set under one lock, so a second perform returns here and neither
        // the body nor the follow-ups run twice.
        if (m_started)
            return;
        m_started = true;
        run = !m_cancelled;
    }
    // The body runs outside the lock, so it may call cancel or isCancelled on this item.
    if (run && m_body)
        m_body();
    std::vector<std::function<void()>> followUps;
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        followUps.swap(m_followUps);
        // Clearing the body lets go of what it captured; follow-ups run after the waiters are
        // woken, outside the lock.
        m_body = nullptr;
    }
    m_done.notify_all();
    for (auto &followUp : followUps)
        followUp();
}

void WorkItem::cancel()
{
    std::lock_guard lock(m_mutex);
    // Has effect only until perform reads the flag; after that the body runs anyway.
    m_cancelled = true;
}

bool WorkItem::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool WorkItem::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

DispatchTimeoutResult WorkItem::wait(std::optional<double> seconds)
{
    std::unique_lock lock(m_mutex);
    if (!seconds) {
        m_done.wait(lock, [this] { return m_finished; });
        return DispatchTimeoutResult::success;
    }
    // A negative timeout is clamped to zero, which just checks the state once.
    const auto timeout = std::chrono::duration<double>(std::max(0.0, *seconds));
    return m_done.wait_for(lock, timeout, [this] { return m_finished; }) ? DispatchTimeoutResult::success
                                                                         : DispatchTimeoutResult::timedOut;
}

void WorkItem::notify(std::function<void()> fn)
{
    {
        std::lock_guard lock(m_mutex);
        // This test and perform's setting of finished share the lock, so fn is either queued for
        // perform or called here, never lost and never run twice.
        if (!m_finished) {
            m_followUps.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

// ---- Apply ----

void Apply::run(QueueChoice choice, const CustomQueue &queue, std::size_t count, std::function<void(std::size_t)> fn)
{
    // The loop runs inside one submitted task, which keeps its queue thread busy until all count
    // calls have returned.
    async_detail::submit(choice, queue, [count, fn = std::move(fn)] { async_detail::concurrentPerform(count, fn); });
}

// ---- AsyncGroup ----

AsyncGroup::AsyncGroup()
    : group(std::make_shared<State>())
{
}

void AsyncGroup::enter()
{
    std::lock_guard lock(group->mutex);
    ++group->count;
}

void AsyncGroup::leave()
{
    {
        std::lock_guard lock(group->mutex);
        if (group->count == 0) {
            logWarning(lcPlatform) << "AsyncGroup: leave without a matching enter is ignored";
            return;
        }
        // Waiters are woken only when the count reaches zero, and outside the lock.
        if (--group->count > 0)
            return;
    }
    group->empty.notify_all();
}

void AsyncGroup::submit(QueueChoice choice, CustomQueue queue, std::function<void()> fn)
{
    // Entering before submitting means wait cannot see zero while the block is queued; the copy
    // keeps the shared state alive until leave.
    enter();
    AsyncGroup self = *this;
    async_detail::submit(choice, queue, [self, fn = std::move(fn)]() mutable {
        fn();
        self.leave();
    });
}

DispatchTimeoutResult AsyncGroup::wait(std::optional<double> seconds)
{
    std::unique_lock lock(group->mutex);
    auto done = [this] { return group->count == 0; };
    if (!seconds) {
        group->empty.wait(lock, done);
        return DispatchTimeoutResult::success;
    }
    const auto timeout = std::chrono::duration<double>(std::max(0.0, *seconds));
    return group->empty.wait_for(lock, timeout, done) ? DispatchTimeoutResult::success
                                                      : DispatchTimeoutResult::timedOut;
}

} // namespace platform
