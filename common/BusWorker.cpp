/*
 * Runs bus jobs either inline or on one worker thread, under one mutex that guards the queue, the
 * pending kinds, the held jobs' repeats and their waiting results. Post and Replace go through
 * queue(), which marks the kind pending and then either queues the job or runs it and its
 * continuation at once. Execute pops jobs in order and runs them outside the lock. It hands an
 * ordinary job's continuation to the main thread, which ends it with Done, or files a held job's
 * result for TakeResults. queueDueRuns feeds held jobs into the queue as their due times pass, and
 * a kind stays pending until its result is used or taken, or it is forgotten or dropped.
 */
#include "common/BusWorker.h"

#include <algorithm>
#include <chrono>

namespace vortle {

BusWorker::BusWorker(MainThreadCalls& calls, bool threaded) : WorkerThread(calls), threaded_(threaded) {}

// Stop ends with WaitFor, so the thread is joined before the members it reads are destroyed.
BusWorker::~BusWorker() { Stop(); }

bool BusWorker::Pending(Kind kind) const {
    std::lock_guard lock(mutex_);
    return pending_.count(kind) > 0;
}

bool BusWorker::Post(Kind kind, std::function<std::function<void()>()> run) {
    return queue(kind, std::move(run), false);
}

bool BusWorker::PostHeld(Kind kind, std::function<std::function<void()>()> run, int runs, Period period) {
    if (kind == kAlways || runs < 1) return false;
    {
        std::lock_guard lock(mutex_);
        if (stopped_ || finishing_) return false;
        // A kind with runs still to make is renewed, not refused: its count, pace and run are
        // replaced, but its due time is kept.
        if (auto it = repeats_.find(kind); it != repeats_.end()) {
            it->second.left = runs;
            it->second.period = period;
            it->second.run = std::move(run);
            return true;
        }
        if (pending_.count(kind) > 0) return false;
        // The first run is due at once; the notify wakes Execute so it need not wait out its 50 ms
        // slice.
        if (Threaded()) {
            pending_.insert(kind);
            repeats_[kind] = Repeat{runs, period, Clock::now(), false, std::move(run)};
            queued_.notify_one();
            return true;
        }
    }
    // Inline: one run, and its result used, now.
    if (std::function<void()> use = run()) use();
    return true;
}

std::size_t BusWorker::TakeResults(Kind kind) {
    std::deque<std::function<void()>> uses;
    {
        std::lock_guard lock(mutex_);
        auto it = results_.find(kind);
        if (it == results_.end()) return 0;
        // Results are taken out under the lock and used after it, so a continuation may post again
        // without deadlocking on mutex_.
        uses.swap(it->second);
        results_.erase(it);
        // While runs remain the kind stays pending; its count goes only when the last run's
        // results are taken.
        if (repeats_.count(kind) == 0) erasePending(kind);
    }
    for (const std::function<void()>& use : uses)
        if (use) use();
    return uses.size();
}

std::size_t BusWorker::ResultWaiting(Kind kind) const {
    std::lock_guard lock(mutex_);
    const auto it = results_.find(kind);
    return it == results_.end() ? 0 : it->second.size();
}

bool BusWorker::Replace(Kind kind, std::function<std::function<void()>()> run) {
    return queue(kind, std::move(run), true);
}

bool BusWorker::queue(Kind kind, std::function<std::function<void()>()> run, bool replace) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_ || finishing_) return false;
        // Replace drops queued jobs of the kind with their counts, then adds its own; one under
        // way keeps its count, so the kind stays pending until both are used.
        if (replace && kind != kAlways) {
            dropQueued(kind);
        } else if (kind != kAlways && pending_.count(kind) > 0) {
            return false;
        }
        pending_.insert(kind);
        if (Threaded()) {
            queue_.push_back(Job{kind, std::move(run), false});
            queued_.notify_one();
            return true;
        }
    }
    // Inline: the job and its continuation now, on the caller's thread.
    if (std::function<void()> use = run()) use();
    Done(kind);
    return true;
}

void BusWorker::erasePending(Kind kind) {
    // Erases one count only: pending_ is a multiset, and each kAlways job holds its own count.
    if (auto it = pending_.find(kind); it != pending_.end()) pending_.erase(it);
}

void BusWorker::dropQueued(Kind kind) {
    // The queued ones of that kind go, with their count (a held run's count is its repetition's).
    std::erase_if(queue_, [&](const Job& j) {
        if (j.kind != kind) return false;
        if (!j.held) erasePending(kind);
        return true;
    });
}

void BusWorker::Forget(Kind kind) {
    if (kind == kAlways) return;
    std::lock_guard lock(mutex_);
    dropQueued(kind);
    const bool held = repeats_.erase(kind) + results_.erase(kind) > 0;
    if (running_ == kind) dropRunning_ = true;  // heard only by a held job, whose end drops the count
    else if (held) erasePending(kind);
}

void BusWorker::WaitWhileRunning(Kind kind) {
    std::unique_lock lock(mutex_);
    ran_.wait(lock, [&] { return running_ != kind; });
}

void BusWorker::Done(Kind kind) {
    std::lock_guard lock(mutex_);
    erasePending(kind);
}

BusWorker::Clock::time_point BusWorker::queueDueRuns(Clock::time_point now, Clock::time_point limit) {
    Clock::time_point next = limit;
    for (auto& [kind, r] : repeats_) {
        if (r.queued) continue;
        // A repeat already queued or running was skipped above, so one held kind never has two
        // runs in the queue. Example: now t, limit t+50 ms, one repeat due at t+20 ms: nothing
        // queued, t+20 ms returned as the wake time.
        if (r.due <= now) {
            queue_.push_back(Job{kind, r.run, true});
            r.queued = true;
        } else {
            next = std::min(next, r.due);
        }
    }
    return next;
}

void BusWorker::Execute() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Slices, so that a Terminate() alone also ends the loop.
            for (;;) {
                const Clock::time_point now = Clock::now();
                const Clock::time_point next = queueDueRuns(now, now + std::chrono::milliseconds(50));
                if (!queue_.empty() || Terminated() || finishing_) break;
                queued_.wait_until(lock, next);
            }
        }
        // Held here between jobs (never inside one).
        if (PassGate()) return;
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                // A FinishQueued thread ends here once its queue has run dry.
                if (finishing_) return;
                continue;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
            running_ = job.kind;
            dropRunning_ = false;
        }
        const Clock::time_point started = Clock::now();
        // The job runs outside the lock, so the main thread can post, forget or take results
        // meanwhile.
        std::function<void()> use = job.run();
        {
            std::lock_guard lock(mutex_);
            running_.reset();
            if (job.held) {
                // Left for the main thread's next look, or gone with a Forget made meanwhile.
                if (dropRunning_ || stopped_) {
                    erasePending(job.kind);
                } else {
                    results_[job.kind].push_back(std::move(use));
                    if (auto it = repeats_.find(job.kind); it != repeats_.end()) {
                        Repeat& r = it->second;
                        r.queued = false;
                        // The period counts from the run's start: at 20 ms, a 5 ms run started at
                        // t is next due at t+20 ms; a 30 ms run leaves it already due, and none is
                        // made up.
                        r.due = started + r.period;
                        if (--r.left <= 0) repeats_.erase(it);
                    }
                }
            }
        }
        // Wakes WaitWhileRunning callers, whose predicate now sees running_ cleared.
        ran_.notify_all();
        if (job.held) continue;
        std::weak_ptr<bool> alive = aliveSeen_;
        const Kind kind = job.kind;
        // The continuation checks the weak copy of alive_, which RequestStop resets, before
        // touching this; Done follows the use, so the kind stays pending until its result was
        // used.
        const bool posted = WorkerThread::Post([this, alive, kind, use = std::move(use)] {
            // The worker may have stopped (and gone) since: then nothing runs.
            if (alive.expired()) return;
            if (use) use();
            Done(kind);
        });
        // A continuation the main thread would not take still frees the kind.
        if (!posted) Done(kind);
    }
}

void BusWorker::Stop() {
    RequestStop();
    WaitFor();
}

void BusWorker::RequestStop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // pending_ is left as it is, since stopped_ refuses every later post.
        queue_.clear();
        results_.clear();
        repeats_.clear();
        queued_.notify_all();
    }
    // Continuations still queued on the main thread (or served while joining) do nothing.
    alive_.reset();
    Terminate();
    Resume();
}

void BusWorker::FinishQueued() {
    {
        std::lock_guard lock(mutex_);
        // results_ is kept, so results already made can still be taken; only further held runs
        // stop.
        finishing_ = true;
        repeats_.clear();
        queued_.notify_all();
    }
    Resume();
}

}  // namespace vortle
