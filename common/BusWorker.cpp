#include "common/BusWorker.h"

#include <chrono>

namespace vortle {

BusWorker::BusWorker(MainThreadCalls& calls, bool threaded) : WorkerThread(calls), threaded_(threaded) {}

BusWorker::~BusWorker() { Stop(); }

bool BusWorker::Pending(Kind kind) const {
    std::lock_guard lock(mutex_);
    return pending_.count(kind) > 0;
}

bool BusWorker::Post(Kind kind, std::function<std::function<void()>()> run) {
    return queue(kind, std::move(run), false);
}

bool BusWorker::PostHeld(Kind kind, std::function<std::function<void()>()> run) {
    if (kind == kAlways) return false;
    return queue(kind, std::move(run), false, true);
}

bool BusWorker::TakeResult(Kind kind) {
    std::function<void()> use;
    {
        std::lock_guard lock(mutex_);
        auto it = results_.find(kind);
        if (it == results_.end()) return false;
        use = std::move(it->second);
        results_.erase(it);
    }
    if (use) use();
    Done(kind);
    return true;
}

bool BusWorker::ResultWaiting(Kind kind) const {
    std::lock_guard lock(mutex_);
    return results_.count(kind) > 0;
}

bool BusWorker::Replace(Kind kind, std::function<std::function<void()>()> run) {
    return queue(kind, std::move(run), true);
}

bool BusWorker::queue(Kind kind, std::function<std::function<void()>()> run, bool replace, bool held) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return false;
        if (replace && kind != kAlways) {
            dropQueued(kind);
        } else if (kind != kAlways && pending_.count(kind) > 0) {
            return false;
        }
        pending_.insert(kind);
        if (Threaded()) {
            queue_.push_back(Job{kind, std::move(run), held});
            queued_.notify_one();
            return true;
        }
    }
    // Inline: the job and its continuation now, on the caller's thread.
    if (std::function<void()> use = run()) use();
    Done(kind);
    return true;
}

void BusWorker::dropQueued(Kind kind) {
    // The queued ones of that kind go, with their count.
    std::erase_if(queue_, [&](const Job& j) {
        if (j.kind != kind) return false;
        pending_.erase(pending_.find(kind));
        return true;
    });
}

void BusWorker::Forget(Kind kind) {
    if (kind == kAlways) return;
    std::lock_guard lock(mutex_);
    dropQueued(kind);
    if (results_.erase(kind) > 0) pending_.erase(pending_.find(kind));
    if (running_ == kind) dropRunning_ = true;  // heard only by a held job
}

void BusWorker::WaitWhileRunning(Kind kind) {
    std::unique_lock lock(mutex_);
    ran_.wait(lock, [&] { return running_ != kind; });
}

void BusWorker::Done(Kind kind) {
    std::lock_guard lock(mutex_);
    if (auto it = pending_.find(kind); it != pending_.end()) pending_.erase(it);
}

void BusWorker::Execute() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Slices, so that a Terminate() alone also ends the loop.
            while (queue_.empty() && !Terminated()) queued_.wait_for(lock, std::chrono::milliseconds(50));
        }
        // Held here between jobs (never inside one).
        if (PassGate()) return;
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) continue;
            job = std::move(queue_.front());
            queue_.pop_front();
            running_ = job.kind;
            dropRunning_ = false;
        }
        std::function<void()> use = job.run();
        bool left = false;
        {
            std::lock_guard lock(mutex_);
            running_.reset();
            if (job.held) {
                // Left for the main thread's next look, or gone with a Forget made meanwhile.
                if (dropRunning_ || stopped_) {
                    if (auto it = pending_.find(job.kind); it != pending_.end()) pending_.erase(it);
                } else {
                    results_[job.kind] = std::move(use);
                }
                left = true;
            }
        }
        ran_.notify_all();
        if (left) continue;
        std::weak_ptr<bool> alive = aliveSeen_;
        const Kind kind = job.kind;
        const bool posted = WorkerThread::Post([this, alive, kind, use = std::move(use)] {
            // The worker may have stopped (and gone) since: then nothing runs.
            if (alive.expired()) return;
            if (use) use();
            Done(kind);
        });
        if (!posted) Done(kind);
    }
}

void BusWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        queue_.clear();
        results_.clear();
        queued_.notify_all();
    }
    // Continuations still queued on the main thread (or served while joining) do nothing.
    alive_.reset();
    Terminate();
    Resume();
    WaitFor();
}

}  // namespace vortle
