// The frequency and symbol-rate presets of the settings file, applied through the tuning's own
// operations.
#include "common/receiver/ExpertCore.h"
#include "common/receiver/ReceiverState.h"
#include "common/receiver/TuningCore.h"
#include "common/settings/Numbers.h"
#include "common/receiver/TuningJobs.h"
#include "common/receiver/settings/ReceiverSettings.h"

#include <memory>

namespace vortle::rx {

using vortle::settings::FormatZeroPadded;

void TuningCore::applyFrequencyPreset(int n) {
    if (n < 1 || n > 8) return;
    // The preset's request and the choices after it reach the chip in order: one job (or made
    // here when no job can be posted).
    handlerWork([this, n] { frequencyPreset(n); });
}

void TuningCore::frequencyPreset(int n) {
    const std::string f = "Freq" + std::to_string(n);
    ReceiverState& st = state_;
    // The preset remembered (the web report names it) and a new tuning announced.
    st.LastFreqPreset = static_cast<std::uint8_t>(n);
    st.NewTuningFlag = true;
    // The LNB offset and its sign, unless the operator keeps them.
    if (!p_.keepOffset) {
        if (const auto offset = vortle::settings::ParseKilohertz(setting(f + "Offset"))) {
            const std::int64_t v = *offset;
            setOffsetSign(v <= 0);
            showFrequency(p_.frequencyText, FormatZeroPadded(v > 0 ? v : -v, 8));
        }
    }
    // An unreadable frequency (a negative one, one beyond the field) ends the preset here.
    const auto frequency = vortle::settings::ParseFrequencyKilohertz(setting(f + "Value"));
    if (!frequency) return;
    showFrequency(FormatZeroPadded(*frequency, 8), p_.offsetText);
    mskFrequencyChange();
    // Doppler, RF input, LNB supply and tone: each choice that changes runs its work.
    setDoppler(setting(f + "Doppler") == "yes");
    chooseRfInput(setting(f + "Fplug") == "B" ? 1 : 0);
    if (p_.lnb.enabled) {
        const std::string v = setting(f + "LNBvoltage");
        chooseLnbSupply(v == "18" ? 2 : v == "13" ? 1 : 0);
    }
    const std::string tone = setting(f + "_22kHz");
    chooseTone(tone == "TS" ? 2 : tone == "On" ? 1 : 0);
    // The tuner's bandwidth read back.
    ExpertCore& x = expert_;
    busStep([&x, a = x.BandWidthReadAsked()](box::BoxHardware*) -> BusStepDone {
        auto w = std::make_shared<ExpertCore::BandWidthWritten>(ExpertCore::WriteBandWidthOn(a));
        return {true, [&x, w](bool) { x.ShowBandWidthWritten(*w); }};
    });
}

void TuningCore::applySymbolRatePreset(int n) {
    if (n < 1 || n > 8) return;
    // Presets 1 and 6 keep the low 16 bits of the value.
    if (const auto v = vortle::settings::PresetSymbolRate(setting("SR" + std::to_string(n) + "Value"),
                                                          vortle::settings::PresetKeepsLow16(n)))
        showSymbolRate(FormatZeroPadded(*v, 5));
    // Also with a value it cannot use: the field as it was.
    mskSymbolRateChange();
}

bool TuningCore::applyQo100SymbolRatePreset(int n, const std::function<void()>& beforeChange) {
    if (n < 1 || n > 9) return false;
    const auto v = vortle::settings::PresetSymbolRate(setting("QO100SR" + std::to_string(n) + "Value"), true);
    if (!v) return false;
    if (beforeChange) beforeChange();
    showSymbolRate(FormatZeroPadded(*v, 5));
    mskSymbolRateChange();
    return true;
}

}  // namespace vortle::rx
