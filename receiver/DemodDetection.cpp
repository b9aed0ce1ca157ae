#include "receiver/DemodDetection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "common/receiver/settings/ReceiverFullInitialisation.h"
#include "receiver/StartupProgress.h"

namespace receiver {

using vortle::rx::WindowRelay;

// A reset under way on the bus thread.
struct DemodDetection::Resetting {
    vortle::MainThreadCalls* calls = nullptr;
    std::unique_ptr<StartupProgress> progress;
    std::size_t logListener = 0;
    // The timers held for the reset (their ticks dropped until it has ended).
    std::vector<QTimer*> heldTimers;
    // Set by the job once its work has ended (read after `ended`).
    std::exception_ptr failure;
    std::atomic<bool> ended{false};
};

namespace {

void made(const DemodDetectionContext::Hand& window, const std::function<void()>& step) {
    if (step) window(step);
}

}  // namespace

DemodDetection::DemodDetection(DemodDetectionContext context, QWidget* panel) : ctx_(std::move(context)) {
    ResetNIM = makeButton(panel, "ResetNIM", "Reset NIM");
    zGradBtn3 = makeButton(panel, "zGradBtn3", "reset TS");
    QObject::connect(ResetNIM, &controls::TzGradBtn::OnClick, [this] { ResetNIMClick(); });
    QObject::connect(zGradBtn3, &controls::TzGradBtn::OnClick, [this] { ResetSTV0903Hardware(); });
}

DemodDetection::~DemodDetection() = default;

void DemodDetection::ResetSTV0903Hardware() { ctx_.core.box().ResetSTV0903Hardware(); }

StartupProgress* DemodDetection::progress() const { return resetting_ ? resetting_->progress.get() : nullptr; }

void DemodDetection::ResetNIMClick() {
    if (!ctx_.core.hardware() || resetting_) return;
    vortle::BusWorker* bus = ctx_.busThread ? ctx_.busThread() : nullptr;
    if (bus && bus->Threaded() && postReset(*bus)) return;
    // No bus thread running: all of it here, the threads stopped before the chips are touched.
    if (ctx_.stopBusThread) ctx_.stopBusThread();
    reset([](const std::function<void()>& step) { step(); }, [](vortle::WorkerThread& t) { t.WaitFor(); });
}

void DemodDetection::reset(const Hand& window, const std::function<void(vortle::WorkerThread&)>& untilEnded) {
    ReceiverCore& core = ctx_.core;
    ReceiverState& st = core.state();
    // The stream thread asked to end, let go of its hold half a second later, and forgotten once
    // it has ended.
    vortle::WorkerThread* stream = nullptr;
    if (ctx_.endStreamThread) window([&] { stream = ctx_.endStreamThread(); });
    if (stream) {
        core.clock().waitMicroseconds(500000);
        made(window, ctx_.releaseStreamThread);
        untilEnded(*stream);
        made(window, ctx_.forgetStreamThread);
    }
    made(window, ctx_.enableTick);
    // The chips' work from here on is made in its place, on this thread (the bus thread when the
    // reset runs there): requests, searches and settings asked on the way wait for no other job.
    vortle::rx::TuningCore::BusWorkHere here(core.tuning());
    // The pulse, the detection and the chips' start values and settings.
    if (!core.box().resetNimChips()) return;
    // The symbol rate and mode shown, the settings and the start-up's presets applied.
    st.SymbolRate = 4000000;
    core.measurement().AfficheDemodMode();
    if (ctx_.applySettings) ctx_.applySettings(window);
    // The threads, the tick, the expert mode and the layout as after a start-up.
    made(window, ctx_.restartWorkers);
    made(window, ctx_.enableTick);
    core.expert().setExpertOn(true);
    made(window, ctx_.showLayout);
    // The analysis ring's target follows the symbol rate.
    const std::uint32_t target = (st.SymbolRate / 1000) / 4;
    st.AnalysisRingTarget = static_cast<std::uint16_t>(std::min<std::uint32_t>(target, 9360));
}

bool DemodDetection::postReset(vortle::BusWorker& bus) {
    // The reset holds the core on the bus thread, after every job queued before it; this thread
    // shows its progress (modal: no operator's handler runs meanwhile), its timers that touch the
    // core held, and takes the window steps the job hands over. Closing the display (or a quit
    // signal) asks for the quit, taken once the reset has ended.
    auto r = std::make_shared<Resetting>();
    r->calls = &ctx_.core.mainThreadCalls();
    for (QTimer* t : ctx_.coreTimers) {
        if (!t || t->signalsBlocked()) continue;
        t->blockSignals(true);
        r->heldTimers.push_back(t);
    }
    const int steps = 8 + static_cast<int>(vortle::settings::ReceiverFullInitialisation::Steps().size());
    r->progress = std::make_unique<StartupProgress>(steps, [this] {
        if (ctx_.quitAsked) ctx_.quitAsked();
    }, StartupProgress::OnClose::StaysUntilFinished);
    r->logListener = ctx_.core.logged.connect([p = r->progress.get()](const std::string& line) { p->showLogLine(line); });
    resetting_ = r;
    if (ctx_.coreHeld) ctx_.coreHeld(true);
    r->progress->show();
    const bool posted = bus.Post(vortle::BusWorker::kAlways, [this, r]() -> std::function<void()> {
        {
            // What the core says on the way goes to the window's thread. The first hand-over comes
            // after the results of the jobs before this one were used there: the reset starts
            // from what they left.
            vortle::MainThreadCalls* calls = r->calls;
            WindowRelay::Scope handOver([calls](const std::function<void()>& fn) { calls->call(fn); });
            WindowRelay::run([] {});
            const Hand window = [p = r->progress.get()](const std::function<void()>& step) {
                WindowRelay::run([&] {
                    step();
                    p->stepPassed();
                });
            };
            // The stream thread's end is watched here: the window's thread serves its last calls.
            const auto untilEnded = [](vortle::WorkerThread& t) {
                while (!t.Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            try {
                reset(window, untilEnded);
            } catch (...) {
                r->failure = std::current_exception();
            }
        }
        r->ended = true;
        return [this, r] {
            if (resetting_ == r) resetEnded();
        };
    });
    if (posted) return true;
    // The bus thread has stopped since: the reset is made here.
    resetting_->ended = true;
    resetEnded();
    return false;
}

void DemodDetection::WaitForReset() {
    while (resetting_) {
        vortle::MainThreadCalls& calls = *resetting_->calls;
        if (resetting_->ended) {
            // Its result may have been dropped (the bus thread stopped): the end is taken here.
            calls.serve();
            if (resetting_) resetEnded();
            return;
        }
        calls.serve();
        if (resetting_ && !resetting_->ended) calls.waitForWork(1000);
    }
}

void DemodDetection::resetEnded() {
    if (!resetting_ || !resetting_->ended) return;
    const std::shared_ptr<Resetting> r = std::move(resetting_);
    // The timers given back as the reset left them.
    for (QTimer* t : r->heldTimers) t->blockSignals(false);
    ctx_.core.logged.disconnect(r->logListener);
    r->progress->finished();
    r->progress.reset();
    if (ctx_.coreHeld) ctx_.coreHeld(false);
    if (r->failure) std::rethrow_exception(r->failure);
}

}  // namespace receiver
