#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::Dispatch {

// Runs fn on the main thread's event loop, after the work already queued there.
void mainAsync(std::function<void()> fn);

// Runs fn on the main thread after the given delay. With a context object the call is dropped when
// the context is destroyed first.
void mainAfter(double seconds, std::function<void()> fn, QObject *context = nullptr);

bool isMainThread();

// Spins the main event loop until pred() holds or the time-out passes; returns pred(). For tests and
// for bounded waits that must keep the interface responsive.
bool runMainLoopUntil(const std::function<bool()> &pred, int timeoutMs);

// One background thread that runs submitted work in order. The thread is started by the first
// submission; when the system refuses it (the user's task quota is full), that submission is not
// taken and the next one tries again.
class SerialQueue
{
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    // False when the queue has no thread and the system refused to start one: fn is not run, and the
    // refusal is logged with the system's reason (lastStartFailure()).
    [[nodiscard]] bool async(std::function<void()> fn);
    // Blocks until everything submitted so far has run.
    void waitUntilIdle();
    // Why the last start of the queue's thread was refused (empty when it was not).
    QString lastStartFailure() const;

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_work;
    bool m_busy = false;
    bool m_stopping = false;
    QString m_startFailure;
    std::thread m_thread;
};

// Threads that run submitted work, the highest priority first and in order of submission within a
// priority. A thread is started when work waits and no thread of the pool is free, up to
// maxThreads; one left idle for 30 s ends. When the system refuses a thread (the user's task quota
// is full), the refusal is logged and the work waits for a thread of the pool that runs; when none
// runs, for the next start the system allows, tried again at every submission and, where there is
// an event loop, every second. Work is never run on the submitting thread. The destructor waits for
// the work that is running; work that never got a thread is dropped then, with a log line.
class WorkerPool
{
public:
    explicit WorkerPool(int maxThreads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // The program's shared pool, as many threads as the machine has cores.
    static WorkerPool &shared();

    void start(std::function<void()> fn, int priority = 0);
    int maxThreadCount() const { return m_maxThreads; }
    // Threads of the pool alive now.
    int threadCount() const;
    // Blocks until no work runs and none waits (or what waits has no thread left to take it), or the
    // time-out (in ms; negative: none) passed; false then.
    bool waitForDone(int timeoutMs = -1);

private:
    struct Task {
        int priority = 0;
        std::function<void()> fn;
    };
    // Starts one more thread when work waits, no thread is free and there is room; the caller holds
    // m_mutex. False when the system refused it.
    bool startThreadIfNeeded();
    // Arranges a try to start a thread in a second, on the main loop (once at a time).
    void retryLater();
    void run();

    const int m_maxThreads;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_changed;
    std::deque<Task> m_work;
    int m_threads = 0;
    int m_idle = 0;
    int m_running = 0;
    bool m_stopping = false;
    bool m_refused = false; // the last start was refused (logged once until one succeeds)
    bool m_retryPending = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // checked by the main loop's retries
};

} // namespace platform::Dispatch
