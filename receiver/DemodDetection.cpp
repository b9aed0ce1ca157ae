#include "receiver/DemodDetection.h"

#include <algorithm>

#include "common/receiver/settings/ReceiverFullInitialisation.h"

namespace receiver {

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

void DemodDetection::ResetSTV0903Hardware() { ctx_.core.box().ResetSTV0903Hardware(); }

void DemodDetection::ResetNIMClick() {
    if (!ctx_.core.hardware() || (ctx_.hold && ctx_.hold->holding())) return;
    vortle::BusWorker* bus = ctx_.busThread ? ctx_.busThread() : nullptr;
    if (bus && ctx_.hold) {
        // The reset holds the core on the bus thread, after every job queued before it. Closing
        // its progress display (or a quit signal) asks for the quit, taken once it has ended.
        const int steps = 8 + static_cast<int>(vortle::settings::ReceiverFullInitialisation::Steps().size());
        resetting_ = ctx_.hold->Post(
            *bus, steps, [this](const Hand& window) { reset(window); },
            [this] { resetting_ = false; });
        if (resetting_) return;
    }
    // No bus thread running: all of it here, the threads stopped before the chips are touched.
    if (ctx_.stopBusThread) ctx_.stopBusThread();
    CoreHold::MadeHere([this](const Hand& window) { reset(window); });
}

void DemodDetection::reset(const Hand& window) {
    ReceiverCore& core = ctx_.core;
    ReceiverState& st = core.state();
    // The stream thread asked to end, let go of its hold half a second later, and forgotten once
    // it has ended.
    if (ctx_.endStreamThread) ctx_.endStreamThread({window, CoreHold::UntilEnded});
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

}  // namespace receiver
