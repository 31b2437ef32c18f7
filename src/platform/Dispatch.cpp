/*
 * Runs work later in three ways: on the Qt main loop, at once or after a delay; on a SerialQueue,
 * which runs its work in order on one thread of its own; and on a WorkerPool, whose threads take
 * tasks highest priority first. Both start threads only when work arrives. On a refused thread the
 * serial queue reports failure to its caller, while the pool keeps the work and retries from the
 * main loop once a second as long as it has no thread. Pool threads exit after 30 seconds without
 * work; the pool's destructor waits for them, and the shared pool is also drained at application
 * quit.
 */
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace platform::Dispatch {

void mainAsync(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    // With no application, or an empty fn, the call does nothing.
    if (!app || !fn)
        return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void mainAfter(double seconds, std::function<void()> fn, QObject *context)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !fn)
        return;
    // Rounded to the nearest millisecond: 0.0015 s gives 2 ms and 0.0004 s gives 0.
    const int ms = seconds <= 0 ? 0 : static_cast<int>(seconds * 1000.0 + 0.5);
    QPointer<QObject> guard(context);
    // A null QPointer cannot tell "no context given" from "context destroyed", so the flag records
    // which case applies.
    const bool guarded = context != nullptr;
    auto schedule = [ms, guard, guarded, fn = std::move(fn), app]() mutable {
        QTimer::singleShot(ms, app, [guard, guarded, fn = std::move(fn)] {
            if (guarded && guard.isNull())
                return;
            fn();
        });
    };
    // The timer is always started on the application's thread; from any other thread the
    // scheduling itself is posted there first.
    if (QThread::currentThread() == app->thread())
        schedule();
    else
        QMetaObject::invokeMethod(app, std::move(schedule), Qt::QueuedConnection);
}

bool isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool runMainLoopUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        // The predicate is checked once more at the deadline, so a condition met during the last
        // pass still counts as success.
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

namespace {

QString threadRefusal(const std::system_error &error)
{
    return QString::fromLocal8Bit(error.what());
}

} // namespace

SerialQueue::SerialQueue() = default;

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // run returns only when stopping and the queue is empty, so the join waits for all queued work
    // to run.
    if (m_thread.joinable())
        m_thread.join();
}

bool SerialQueue::async(std::function<void()> fn)
{
    // Notified under the lock: the work may run, and its owner destroy the queue, as soon as the
    // lock is released, so nothing of the queue may be touched after that.
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { run(); });
            // A successful start clears the failure left by an earlier refusal.
            m_startFailure.clear();
        } catch (const std::system_error &error) {
            m_startFailure = threadRefusal(error);
            logWarning(lcPlatform) << "The system refused a thread for background work:" << m_startFailure;
            return false;
        }
    }
    m_work.push_back(std::move(fn));
    m_wake.notify_one();
    return true;
}

QString SerialQueue::lastStartFailure() const
{
    std::lock_guard lock(m_mutex);
    return m_startFailure;
}

void SerialQueue::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    // Busy covers the item already popped but still running, so an empty queue alone does not
    // count as idle.
    m_idle.wait(lock, [this] { return m_work.empty() && !m_busy; });
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_work.empty(); });
            // Woken by stopping with work still queued: that work runs before the thread exits.
            if (m_work.empty()) {
                if (m_stopping)
                    return;
                continue;
            }
            fn = std::move(m_work.front());
            m_work.pop_front();
            m_busy = true;
        }
        if (fn)
            fn();
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_idle.notify_all();
    }
}

WorkerPool::WorkerPool(int maxThreads)
    : m_maxThreads(std::max(1, maxThreads))
{
}

WorkerPool::~WorkerPool()
{
    std::deque<Task> dropped;
    {
        std::unique_lock lock(m_mutex);
        // Resetting alive first makes a pending retry timer find its weak pointer expired and
        // leave the pool untouched.
        m_alive.reset();
        m_stopping = true;
        dropped.swap(m_work);
        m_wake.notify_all();
        // Threads see stopping, finish their current task and exit; the pool waits until the last
        // one has counted itself out.
        m_changed.wait(lock, [this] { return m_threads == 0; });
    }
    if (!dropped.empty())
        logWarning(lcPlatform) << dropped.size() << "pieces of background work never got a thread and are dropped";
}

namespace {

// The application waits for the shared pool's running work as it ends, while it still exists for
// that work to post to. Qt runs the routines added while it runs them after the others: this one
// puts itself last, behind the end of the readers that such work may be waiting on.
void waitForSharedPoolAtQuit()
{
    // The first call only re-registers the routine and returns; the second, now last in line,
    // waits and resets the flag.
    static bool putLast = false;
    if (!std::exchange(putLast, true)) {
        qAddPostRoutine(waitForSharedPoolAtQuit);
        return;
    }
    putLast = false;
    WorkerPool::shared().waitForDone();
}

} // namespace

WorkerPool &WorkerPool::shared()
{
    // Sized by Qt's ideal thread count; the quit routine is registered once, on first use.
    static WorkerPool pool(QThread::idealThreadCount());
    static const bool waitedForAtQuit = [] {
        qAddPostRoutine(waitForSharedPoolAtQuit);
        return true;
    }();
    (void)waitedForAtQuit;
    return pool;
}

void WorkerPool::start(std::function<void()> fn, int priority)
{
    if (!fn)
        return;
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return;
    // Inserting before the first lower priority keeps equal priorities in arrival order: a new 1
    // in [3, 1, 0] goes after the existing 1, before the 0.
    const auto at =
        std::find_if(m_work.begin(), m_work.end(), [&](const Task &task) { return task.priority < priority; });
    m_work.insert(at, Task{priority, std::move(fn)});
    m_wake.notify_one();
    if (!startThreadIfNeeded())
        retryLater();
}

int WorkerPool::threadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_threads;
}

bool WorkerPool::waitForDone(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // Work that no thread is left to take waits for a later start; it is not waited for here.
    const auto done = [this] { return m_running == 0 && (m_work.empty() || m_threads == 0); };
    if (timeoutMs < 0) {
        m_changed.wait(lock, done);
        return true;
    }
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

bool WorkerPool::startThreadIfNeeded()
{
    // A thread is started only when queued work outnumbers idle threads and the maximum is not
    // reached; otherwise nothing is needed and the result is true.
    if (m_stopping || m_work.size() <= size_t(m_idle) || m_threads >= m_maxThreads)
        return true;
    try {
        std::thread(&WorkerPool::run, this).detach();
    } catch (const std::system_error &error) {
        // Only the first refusal in a row is logged; the next successful start clears the flag and
        // logs the recovery.
        if (!m_refused) {
            logWarning(lcPlatform) << QStringLiteral("The system refused a thread for background work: %1; %2")
                                          .arg(threadRefusal(error),
                                               m_threads > 0
                                                   ? QStringLiteral("the work waits for a running thread")
                                                   : QStringLiteral("the work waits until a thread can be started"));
        }
        m_refused = true;
        return false;
    }
    ++m_threads;
    if (std::exchange(m_refused, false))
        logInfo(lcPlatform) << "Background work has a thread again";
    return true;
}

void WorkerPool::retryLater()
{
    // A retry is scheduled only when no thread is running (a running thread will take the work),
    // none is pending and an application exists.
    if (m_retryPending || m_threads > 0 || !QCoreApplication::instance())
        return;
    m_retryPending = true;
    const std::weak_ptr<bool> alive = m_alive;
    mainAfter(1.0, [this, alive] {
        if (!alive.lock())
            return;
        std::lock_guard lock(m_mutex);
        m_retryPending = false;
        if (!startThreadIfNeeded())
            retryLater();
    });
}

void WorkerPool::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_work.empty() && !m_stopping) {
            ++m_idle;
            const bool woken =
                m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_stopping || !m_work.empty(); });
            --m_idle;
            // Timed out with no work and not stopping: the thread exits.
            if (!woken)
                break; // idle for 30 s
        }
        if (m_stopping)
            break;
        // Another thread may have taken the work between the wake-up and this point.
        if (m_work.empty())
            continue;
        Task task = std::move(m_work.front());
        m_work.pop_front();
        ++m_running;
        lock.unlock();
        task.fn();
        task.fn = nullptr; // what the work held is let go outside the lock
        lock.lock();
        --m_running;
        m_changed.notify_all();
    }
    --m_threads;
    // Notified under the lock: the destructor may free the pool as soon as it is released.
    m_changed.notify_all();
}

} // namespace platform::Dispatch
