#include "receiver/DemodDetection.h"

#include <algorithm>

namespace receiver {

DemodDetection::DemodDetection(DemodDetectionContext context, QWidget* panel) : ctx_(std::move(context)) {
    ResetNIM = makeButton(panel, "ResetNIM", "Reset NIM");
    zGradBtn3 = makeButton(panel, "zGradBtn3", "reset TS");
    QObject::connect(ResetNIM, &controls::TzGradBtn::OnClick, [this] { ResetNIMClick(); });
    QObject::connect(zGradBtn3, &controls::TzGradBtn::OnClick, [this] { ResetSTV0903Hardware(); });
}

void DemodDetection::ResetSTV0903Hardware() { ctx_.core.box().ResetSTV0903Hardware(); }

void DemodDetection::ResetNIMClick() {
    ReceiverCore& core = ctx_.core;
    if (!core.hardware()) return;
    ReceiverState& st = core.state();
    // The threads are stopped before the chips are touched.
    if (ctx_.stopWorkers) ctx_.stopWorkers();
    if (ctx_.enableTick) ctx_.enableTick();
    // The pulse, the detection and the chips' start values and settings.
    if (!core.box().resetNimChips()) return;
    // The symbol rate and mode shown, the settings and the start-up's presets applied.
    st.SymbolRate = 4000000;
    core.measurement().AfficheDemodMode();
    if (ctx_.applySettings) ctx_.applySettings();
    // The threads, the tick, the expert mode and the layout as after a start-up.
    if (ctx_.restartWorkers) ctx_.restartWorkers();
    if (ctx_.enableTick) ctx_.enableTick();
    core.expert().setExpertOn(true);
    if (ctx_.showLayout) ctx_.showLayout();
    // The analysis ring's target follows the symbol rate.
    const std::uint32_t target = (st.SymbolRate / 1000) / 4;
    st.AnalysisRingTarget = static_cast<std::uint16_t>(std::min<std::uint32_t>(target, 9360));
}

}  // namespace receiver
