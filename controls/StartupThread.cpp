#include "controls/StartupThread.h"

#include <atomic>
#include <thread>

#include "common/Threads.h"
#include "common/receiver/WindowRelay.h"
#include "controls/StartupProgress.h"

namespace controls {

using vortle::rx::WindowRelay;

struct StartupThread::Run {
    vortle::MainThreadCalls* calls = nullptr;
    std::unique_ptr<StartupProgress> progress;
    std::function<void(std::exception_ptr)> ended;
    std::thread thread;
    // Set by the start-up's thread once its work has ended (read after `over`).
    std::exception_ptr failure;
    std::atomic<bool> over{false};
};

StartupThread::~StartupThread() {
    if (!run_) return;
    run_->ended = nullptr;
    Wait();
}

StartupProgress* StartupThread::progress() const { return run_ ? run_->progress.get() : nullptr; }

void StartupThread::stepPassed() {
    if (StartupProgress* p = progress()) p->stepPassed();
}

void StartupThread::Start(vortle::MainThreadCalls& calls, std::unique_ptr<StartupProgress> progress,
                          std::function<void()> work, std::function<void(std::exception_ptr)> ended) {
    run_ = std::make_shared<Run>();
    Run& r = *run_;
    r.calls = &calls;
    r.progress = std::move(progress);
    r.ended = std::move(ended);
    if (r.progress) r.progress->show();
    // The call that takes the end finds nothing to do when the end was taken already (a wait took
    // it) or its owner has gone: it holds no more than a token of this start-up.
    const std::weak_ptr<Run> token = run_;
    r.thread = std::thread([this, &r, token, work = std::move(work)] {
        {
            WindowRelay::Scope handOver([calls = r.calls](const std::function<void()>& fn) { calls->call(fn); });
            try {
                work();
            } catch (...) {
                r.failure = std::current_exception();
            }
        }
        vortle::MainThreadCalls& calls = *r.calls;
        r.over = true;
        calls.post([this, token] {
            if (const std::shared_ptr<Run> now = token.lock(); now && now == run_) takeEnd();
        });
    });
}

void StartupThread::Wait() {
    while (run_) {
        vortle::MainThreadCalls& calls = *run_->calls;
        if (run_->over) {
            takeEnd();
            return;
        }
        calls.serve();
        if (run_ && !run_->over) calls.waitForWork(1000);
    }
}

void StartupThread::takeEnd() {
    if (!run_ || !run_->over) return;
    const std::shared_ptr<Run> r = std::move(run_);
    if (r->thread.joinable()) r->thread.join();
    if (r->progress) {
        r->progress->finished();
        r->progress.reset();
    }
    if (r->ended) r->ended(r->failure);
}

}  // namespace controls
