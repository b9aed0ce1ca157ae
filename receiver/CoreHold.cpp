#include "receiver/CoreHold.h"

#include <atomic>
#include <exception>

#include "controls/StartupProgress.h"

namespace receiver {

using vortle::rx::WindowRelay;

// Work under way on the bus thread.
struct CoreHold::Held {
    vortle::MainThreadCalls* calls = nullptr;
    std::unique_ptr<StartupProgress> progress;
    std::size_t logListener = 0;
    // The timers held for the work (their ticks dropped until it has ended).
    std::vector<QTimer*> heldTimers;
    std::function<void()> ended;
    // Set by the job once its work has ended (read after `done`).
    std::exception_ptr failure;
    std::atomic<bool> done{false};
};

CoreHold::CoreHold(Context context) : ctx_(std::move(context)) {}

CoreHold::~CoreHold() = default;

void CoreHold::UntilEnded(vortle::WorkerThread& t) {
    if (WindowRelay::active()) t.AwaitFinished();
    else t.WaitFor();
}

void CoreHold::MadeHere(const Work& work) {
    work([](const std::function<void()>& step) { step(); });
}

StartupProgress* CoreHold::progress() const { return held_ ? held_->progress.get() : nullptr; }

bool CoreHold::Post(vortle::BusWorker& bus, int steps, Work work, std::function<void()> ended) {
    if (held_ || !bus.Threaded()) return false;
    auto h = std::make_shared<Held>();
    h->calls = &ctx_.core.mainThreadCalls();
    h->ended = std::move(ended);
    for (QTimer* t : ctx_.coreTimers) {
        if (!t || t->signalsBlocked()) continue;
        t->blockSignals(true);
        h->heldTimers.push_back(t);
    }
    h->progress = std::make_unique<StartupProgress>(QStringLiteral("MiniVortle"), steps, [this] {
        if (ctx_.quitAsked) ctx_.quitAsked();
    }, StartupProgress::OnClose::StaysUntilFinished);
    h->logListener = ctx_.core.logged.connect([p = h->progress.get()](const std::string& line) { p->showLogLine(line); });
    held_ = h;
    if (ctx_.coreHeld) ctx_.coreHeld(true);
    h->progress->show();
    const bool posted = bus.Post(vortle::BusWorker::kAlways, [this, h, work = std::move(work)]() -> std::function<void()> {
        {
            // What the core says on the way goes to the window's thread. The first hand-over comes
            // after the results of the jobs before this one were used there (and after the
            // handler that posted it has returned): the work starts from what they left.
            vortle::MainThreadCalls* calls = h->calls;
            WindowRelay::Scope handOver([calls](const std::function<void()>& fn) { calls->call(fn); });
            WindowRelay::run([] {});
            const Hand window = [p = h->progress.get()](const std::function<void()>& step) {
                WindowRelay::run([&] {
                    step();
                    p->stepPassed();
                });
            };
            try {
                work(window);
            } catch (...) {
                h->failure = std::current_exception();
            }
        }
        h->done = true;
        return [this, h] {
            if (held_ == h) takeEnd();
        };
    });
    if (posted) return true;
    // The bus thread has stopped since: nothing was done.
    h->ended = nullptr;
    h->done = true;
    takeEnd();
    return false;
}

void CoreHold::Wait() {
    while (held_) {
        vortle::MainThreadCalls& calls = *held_->calls;
        if (held_->done) {
            // Its result may have been dropped (the bus thread stopped): the end is taken here.
            calls.serve();
            if (held_) takeEnd();
            return;
        }
        calls.serve();
        if (held_ && !held_->done) calls.waitForWork(1000);
    }
}

void CoreHold::takeEnd() {
    if (!held_ || !held_->done) return;
    const std::shared_ptr<Held> h = std::move(held_);
    // The timers given back as the work left them.
    for (QTimer* t : h->heldTimers) t->blockSignals(false);
    ctx_.core.logged.disconnect(h->logListener);
    h->progress->finished();
    h->progress.reset();
    if (ctx_.coreHeld) ctx_.coreHeld(false);
    if (h->failure) std::rethrow_exception(h->failure);
    if (h->ended) h->ended();
}

}  // namespace receiver
