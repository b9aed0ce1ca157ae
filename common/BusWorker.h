// The bus thread of a program: jobs that use the box's bus (a measurement's reads, a constellation
// sample, a sweep step) run one after another, in the order they were posted, on one thread of
// their own; each hands its result back to the main thread, where a continuation uses it (draws,
// decides). The main thread only queues jobs and never waits for one.
//
// A job of a kind that is still pending (queued, running, or its result not yet used on the main
// thread) is not queued twice: a slow bus drops jobs rather than piling them up.
//
// A job that comes often (a sample every 20 ms) may instead leave its results on the worker, and
// may repeat itself there at its own pace: the main thread takes what came at its own next tick,
// and is not woken for each result.
//
// Without a thread (tests, and a program that wants it so) every job and its continuation run at
// once on the caller's thread, in the same order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "common/Threads.h"

namespace vortle {

class BusWorker : public WorkerThread {
public:
    // threaded: the jobs run on the worker's thread once start() was called (until then, and
    // without a thread, they run inline).
    explicit BusWorker(MainThreadCalls& calls, bool threaded = true);
    ~BusWorker() override;

    // Kinds of jobs; a job of kind 0 is never dropped.
    using Kind = int;
    static constexpr Kind kAlways = 0;

    // Queues a job of that kind: `run` on the bus thread, then what it returns (may be empty) on
    // the main thread. False when dropped: a job of that kind is still pending, or the worker
    // was stopped.
    bool Post(Kind kind, std::function<std::function<void()>()> run);

    // A job reading a value on the bus thread and using it on the main thread.
    template <class R, class Read, class Use>
    bool Post(Kind kind, Read read, Use use) {
        return Post(kind, reading<R>(std::move(read), std::move(use)));
    }

    // Queues a held job of that kind: `run` on the bus thread `runs` times, `period` apart (the first
    // at once), each in turn with the other jobs; a run that comes due behind a long job is made
    // when that one ends (runs are never made up for). Each result is left on the worker, not
    // handed to the main thread: TakeResults(kind) uses them there when the main thread next looks
    // (its timer's tick). While runs of that kind are still to make (the last one included), a new
    // request renews them instead: `runs` more from now on, at the new request's pace and with its
    // `run`. Otherwise a kind still pending (results waiting) is not asked again: false, as when
    // the worker was stopped. Without a thread, one run now and its result used at once. (Not for
    // kAlways.)
    using Period = std::chrono::microseconds;
    bool PostHeld(Kind kind, std::function<std::function<void()>()> run, int runs = 1, Period period = Period{0});
    template <class R, class Read, class Use>
    bool PostHeld(Kind kind, Read read, Use use, int runs = 1, Period period = Period{0}) {
        return PostHeld(kind, reading<R>(std::move(read), std::move(use)), runs, period);
    }
    // Main thread: uses every result of held jobs of that kind that has come, oldest first; how
    // many (0: none asked for, or none made yet). The kind is no longer pending once its results
    // are taken and no run of it is left to make.
    std::size_t TakeResults(Kind kind);
    // How many results of held jobs of that kind wait to be taken.
    std::size_t ResultWaiting(Kind kind) const;

    // Queues a job of that kind in place of one of that kind not yet started (dropped, its
    // continuation never runs): the latest request wins. A job of that kind under way, or whose
    // result is still to be used, is left to finish; the new one follows it. False when the worker
    // was stopped. (Jobs of kind kAlways are never dropped: for them it is Post.)
    bool Replace(Kind kind, std::function<std::function<void()>()> run);
    template <class R, class Read, class Use>
    bool Replace(Kind kind, Read read, Use use) {
        return Replace(kind, reading<R>(std::move(read), std::move(use)));
    }

    // Jobs of that kind not yet started are dropped (their results never used); one under way is
    // left to finish. A held job's results, waiting or still under way, and its runs still to make
    // are dropped too. (Not for kAlways.)
    void Forget(Kind kind);

    // `waits` on the bus thread, in turn with its other work, then `then` with their result on
    // the main thread. False (nothing posted) without a running bus thread: the caller waits.
    static bool PostWaits(BusWorker* bus, std::function<bool()> waits, std::function<void(bool)> then) {
        if (!bus || !bus->Threaded()) return false;
        return bus->Post<bool>(kAlways, std::move(waits), std::move(then));
    }

    // Main thread: until no job of that kind is under way on the thread (its bus work done; its
    // result may still be to use), so that the caller's own bus work follows it. Only for kinds
    // whose jobs never wait for the main thread.
    void WaitWhileRunning(Kind kind);

    // Main thread: jobs still queued are dropped, the one under way finishes (its result is not
    // used), and the thread is joined while the main thread serves the calls made to it. After
    // Stop, Post drops every job. Safe to call more than once.
    void Stop();
    // Stop without the join: the thread is asked to end after the job under way, while the caller
    // goes on with other steps of its shut-down; Stop then joins it. Safe to call more than once.
    void RequestStop();
    // The thread ends once the jobs queued have run (their results used on the main thread as
    // ever); held jobs make no more runs, and later posts are dropped. WaitFor then joins it while
    // the main thread serves the calls made to it (Stop would drop the jobs still queued).
    void FinishQueued();

    // Whether jobs run on the thread (false: inline).
    bool Threaded() const { return threaded_ && Started(); }
    // Whether a job of that kind is pending.
    bool Pending(Kind kind) const;

protected:
    void Execute() override;

private:
    template <class R, class Read, class Use>
    static std::function<std::function<void()>()> reading(Read read, Use use) {
        return [read = std::move(read), use = std::move(use)]() mutable -> std::function<void()> {
            auto r = std::make_shared<R>(read());
            return [use, r] { use(std::move(*r)); };
        };
    }
    bool queue(Kind kind, std::function<std::function<void()>()> run, bool replace);
    void dropQueued(Kind kind);  // under mutex_
    struct Job {
        Kind kind = kAlways;
        std::function<std::function<void()>()> run;
        bool held = false;  // its result waits on the worker for TakeResults
    };
    using Clock = std::chrono::steady_clock;
    // A held job's runs still to make (the one queued or under way included).
    struct Repeat {
        int left = 0;
        Period period{0};
        Clock::time_point due;
        bool queued = false;  // its next run is in the queue, or under way
        std::function<std::function<void()>()> run;
    };
    // Queues the held runs that have come due; the time the next one comes due (at most `limit`).
    Clock::time_point queueDueRuns(Clock::time_point now, Clock::time_point limit);  // under mutex_
    void erasePending(Kind kind);                                                    // under mutex_
    // Runs on the main thread once the job's result was used (or dropped).
    void Done(Kind kind);

    const bool threaded_;
    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable ran_;
    std::optional<Kind> running_;  // the kind of the job under way
    bool dropRunning_ = false;     // the held job under way was forgotten: its result goes
    std::map<Kind, std::deque<std::function<void()>>> results_;  // held jobs' results, waiting to be taken
    std::map<Kind, Repeat> repeats_;
    std::deque<Job> queue_;
    std::multiset<Kind> pending_;
    bool stopped_ = false;
    bool finishing_ = false;  // FinishQueued: the thread ends once the queue is empty
    // Cleared by Stop: continuations still waiting on the main thread then do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The thread's view of it (set once, only read after).
    const std::weak_ptr<bool> aliveSeen_ = alive_;
};

}  // namespace vortle
