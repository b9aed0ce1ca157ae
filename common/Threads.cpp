/*
 * Hands work from worker threads to the main thread and back, and runs a worker's life cycle
 * around that. Workers queue Pending records in MainThreadCalls under one mutex. The main thread
 * runs them in serve(), marks each done and notifies workDone_, while call() waits in 5 ms slices
 * so it can poll its cancel. ThreadGate parks a worker in pass() until it is released or woken to
 * look at stop(). WorkerThread joins through WaitFor, which alternates serve() and waitForWork()
 * so that a worker blocked in Synchronize can still finish.
 */
#include "common/Threads.h"

#include <chrono>

namespace vortle {

void MainThreadCalls::setWakeUp(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = std::move(wake);
}

// The record is shared by the queue and this caller, so serve() or shut() can still mark it after
// it was popped.
bool MainThreadCalls::call(std::function<void()> fn, const std::function<bool()>& cancel) {
    auto pending = std::make_shared<Pending>();
    pending->fn = std::move(fn);
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shut_) return false;
        queue_.push_back(pending);
        wake = wake_;
    }
    workQueued_.notify_all();
    // The program's wake-up runs after the mutex is released, so it may lock or queue without
    // deadlocking here.
    if (wake) wake();
    std::unique_lock<std::mutex> lock(mutex_);
    // Polls in 5 ms slices so cancel() is looked at even when no call finishes. Once serve() has
    // popped this call, cancel can no longer take it back, and this waits until it has run.
    while (!pending->done) {
        if (cancel && cancel()) {
            // Not run yet: take it back so the main thread never runs it after we left.
            for (auto it = queue_.begin(); it != queue_.end(); ++it) {
                if (*it == pending) {
                    queue_.erase(it);
                    pending->dropped = true;
                    return false;
                }
            }
        }
        workDone_.wait_for(lock, std::chrono::milliseconds(5));
    }
    // False only when shut() dropped the call while it was still queued.
    return !pending->dropped;
}

bool MainThreadCalls::post(std::function<void()> fn) {
    auto pending = std::make_shared<Pending>();
    pending->fn = std::move(fn);
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shut_) return false;
        queue_.push_back(std::move(pending));
        wake = wake_;
    }
    workQueued_.notify_all();
    if (wake) wake();
    return true;
}

// Each call runs with the mutex released, so it may queue more. Those run in this same loop,
// because the queue is looked at afresh each turn.
int MainThreadCalls::serve() {
    int n = 0;
    for (;;) {
        std::shared_ptr<Pending> next;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) break;
            next = queue_.front();
            queue_.pop_front();
        }
        next->fn();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the mutex so a caller between its done check and its wait cannot miss the
            // notify.
            next->done = true;
        }
        workDone_.notify_all();
        ++n;
    }
    return n;
}

void MainThreadCalls::waitForWork(std::int64_t maxMicros) {
    std::unique_lock<std::mutex> lock(mutex_);
    // There is no predicate, so a spurious wake returns early; the WaitFor loop simply waits
    // again.
    if (!queue_.empty()) return;
    workQueued_.wait_for(lock, std::chrono::microseconds(maxMicros));
}

void MainThreadCalls::wake() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    workQueued_.notify_all();
}

void MainThreadCalls::shut() {
    std::lock_guard<std::mutex> lock(mutex_);
    shut_ = true;
    // Queued callers are marked done and dropped, so each call() blocked on them returns false.
    for (auto& p : queue_) {
        p->dropped = true;
        p->done = true;
    }
    queue_.clear();
    workDone_.notify_all();
}

MainThreadCalls& MainThreadCalls::instance() {
    static MainThreadCalls calls;
    return calls;
}

void ThreadGate::hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.store(true);
}

void ThreadGate::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.store(false);
    }
    cv_.notify_all();
}

void ThreadGate::wake() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    cv_.notify_all();
}

bool ThreadGate::pass(const std::function<bool()>& stop) {
    // Sleeps until released or woken to look at stop() (whoever changes what stop() reports
    // calls wake()): a held thread takes no time.
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return !held_.load() || (stop && stop()); });
    return stop && stop();
}

WorkerThread::WorkerThread(MainThreadCalls& calls) : calls_(calls) {}

// Terminate then Resume, so a thread parked at a held gate wakes and sees the stop. WaitFor then
// serves its calls while it ends, so this runs serve() and belongs on the main thread.
WorkerThread::~WorkerThread() {
    if (thread_.joinable()) {
        Terminate();
        Resume();
        WaitFor();
    }
}

void WorkerThread::start(bool createHeld) {
    if (started_) return;
    // The gate is closed before the thread exists, so Execute's first PassGate holds.
    if (createHeld) gate_.hold();
    started_ = true;
    thread_ = std::thread([this] {
        Execute();
        {
            std::lock_guard<std::mutex> lock(endMutex_);
            // Set under endMutex_ so AwaitFinished cannot check, miss this and then sleep past the
            // notify.
            finished_.store(true);
        }
        ended_.notify_all();
        // A join under way on the main thread looks again at once.
        calls_.wake();
    });
}

void WorkerThread::Terminate() {
    terminated_.store(true);
    // Wakes a thread held in PassGate so that it returns true at once.
    gate_.wake();
}

bool WorkerThread::PassGate() {
    return gate_.pass([this] { return terminated_.load(); });
}

bool WorkerThread::Synchronize(std::function<void()> fn) {
    return calls_.call(std::move(fn));
}

void WorkerThread::AwaitFinished() {
    if (!started_) return;
    std::unique_lock<std::mutex> lock(endMutex_);
    ended_.wait(lock, [this] { return finished_.load(); });
}

bool WorkerThread::WaitFor(std::int64_t maxMicros) {
    if (!thread_.joinable()) return true;
    const auto start = std::chrono::steady_clock::now();
    while (!finished_.load()) {
        // Served before the time check, so even a limit of 0 runs what is queued once before
        // returning false.
        calls_.serve();
        if (maxMicros >= 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            if (spent >= maxMicros) return false;
        }
        // Waits up to 2 ms, cut short by a newly queued call or by the thread's end through
        // calls_.wake().
        calls_.waitForWork(2000);
    }
    // Runs the calls the thread queued just before it finished, then joins. thread_ is then not
    // joinable, so a later WaitFor returns true at once.
    calls_.serve();
    thread_.join();
    return true;
}

}  // namespace vortle
