// Thread machinery of the programs: a gate that holds a worker thread at a safe point,
// synchronised calls that run on the main thread while the worker waits, and a join that keeps
// serving those calls (the stream thread's last step is such a call, so a plain wait deadlocks).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vortle {

// Calls that worker threads want run on the main thread. The main thread runs them from its event
// loop (the program installs a wake-up that posts an event) or from MainThreadCalls::serve while
// it waits for a worker.
class MainThreadCalls {
public:
    // Called (from any thread) whenever a call was queued; the program posts an event to the main
    // thread that calls serve(). Without a wake-up, calls run only from serve().
    void setWakeUp(std::function<void()> wake);

    // Queues fn and blocks until the main thread has run it. Returns false (fn not run) when the
    // queue was shut or cancel() reported true before the call ran.
    bool call(std::function<void()> fn, const std::function<bool()>& cancel = {});

    // Queues fn to run on the main thread and returns at once (fn runs after the calls queued
    // before it). False when the queue was shut; a call still queued at shut() is dropped.
    bool post(std::function<void()> fn);

    // Runs every queued call; main thread only. Returns the number run.
    int serve();

    // Waits until something is queued or the time has passed (main thread, used by joins).
    void waitForWork(std::int64_t maxMicros);
    // Ends a waitForWork under way at once (a worker thread has ended).
    void wake();

    // After shut(), call() returns false at once.
    void shut();

    static MainThreadCalls& instance();

private:
    struct Pending {
        std::function<void()> fn;
        bool done = false;
        bool dropped = false;
    };
    std::mutex mutex_;
    std::condition_variable workQueued_;
    std::condition_variable workDone_;
    std::deque<std::shared_ptr<Pending>> queue_;
    std::function<void()> wake_;
    bool shut_ = false;
};

// Holds and releases a thread at the places where it passes the gate.
class ThreadGate {
public:
    explicit ThreadGate(bool held = false) : held_(held) {}
    void hold();
    void release();
    bool held() const { return held_.load(); }
    // Blocks while the gate is held and stop() reports false. Returns stop().
    bool pass(const std::function<bool()>& stop);
    // Wakes a thread waiting in pass() so it can look at its stop condition again: to be called
    // after every change of what stop() reports.
    void wake();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<bool> held_;
};

// A worker thread with the life cycle of the programs' threads: created held or running, held and
// resumed at its gate, asked to terminate, joined from the main thread while the main thread keeps
// serving its synchronised calls.
class WorkerThread {
public:
    explicit WorkerThread(MainThreadCalls& calls = MainThreadCalls::instance());
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; createHeld closes the gate first.
    void start(bool createHeld);
    void Suspend() { gate_.hold(); }
    void Resume() { gate_.release(); }
    bool Suspended() const { return gate_.held(); }
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    bool Finished() const { return finished_.load(); }
    bool Started() const { return started_; }
    // Main thread: waits for the end of the thread while serving synchronised calls. Returns false
    // when the thread did not end within the time given (negative: no limit).
    bool WaitFor(std::int64_t maxMicros = -1);
    // Another thread than the main thread: sleeps until the thread has ended (the main thread
    // serves its calls meanwhile). Does not join: WaitFor does that.
    void AwaitFinished();

protected:
    virtual void Execute() = 0;
    // For Execute: the hold point. Returns true when the thread should end.
    bool PassGate();
    // For Execute: runs fn on the main thread and waits; false when it could not run (terminating
    // and the main thread is not serving).
    bool Synchronize(std::function<void()> fn);
    // For Execute: has fn run on the main thread without waiting for it.
    bool Post(std::function<void()> fn) { return calls_.post(std::move(fn)); }
    MainThreadCalls& calls() { return calls_; }

private:
    MainThreadCalls& calls_;
    ThreadGate gate_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::mutex endMutex_;
    std::condition_variable ended_;
    bool started_ = false;
    std::thread thread_;
};

}  // namespace vortle
