/*
 * Symbol-rate decisions that branch on whether the NIM profile is dual-path. The minimum rate, the
 * low-symbol-rate box, the tuning-range item, the ring capacity, the bandwidth bar and the scan
 * width are pure functions of the rate. WriteSymbolRateRange, ProgramSymbolRate and
 * ApplyLowSymbolRateMode carry these values to the demodulator. ApplyLowSymbolRateMode takes its
 * values from LowSymbolRateModeValues, so the two agree on what a mode change gives.
 */
#include "common/tuning/SymbolRate.h"

#include <algorithm>

#include "common/tuning/FrequencyPlan.h"
#include "common/tuning/TuningMath.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/regmaps/Registers.h"

namespace vortle::tuning {

namespace {
bool DualPath(hw::NimType nimType) { return hw::ProfileOf(nimType).dualPath; }
}  // namespace

std::optional<std::uint32_t> ParseSymbolRateKs(std::string_view text) { return ParseKHz(text); }

std::uint32_t MinSymbolRateFor(hw::NimType nimType, bool lowSymbolRateMode, bool debugPanelVisible) {
    // Only dual-path NIMs with the mode on get a lower minimum; e.g. with the debug panel hidden
    // the minimum is 25000.
    if (DualPath(nimType) && lowSymbolRateMode) return debugPanelVisible ? 22000 : 25000;
    return kDefaultMinSymbolRate;
}

LowSrBox LowSrBoxFor(hw::NimType nimType, std::uint32_t sr, LowSrBox box, const LowSrRules& rules) {
    // Cleared on every call, so a forced item 2 only comes from this entry.
    box.forceSrMaxItem2 = false;
    if (DualPath(nimType)) {
        // Below dualOnBelow the box is forced on and locked. Above 2000000 it is unchecked but
        // stays enabled; in between its check is kept.
        if (sr < rules.dualOnBelow) {
            box.checked = true;
            box.enabled = false;
        } else {
            box.enabled = true;
            if (sr > 2000000) box.checked = false;
        }
        return box;
    }
    // Under the scanner rules, single-path boxes keep their state; only the force is cleared.
    if (!rules.singlePathRules) return box;
    // A checked box up to 6500000 forces item 2 and can be unchecked only from 180000. Above
    // 6500000 it is cleared, and the next block then disables it again.
    if (box.checked) {
        if (sr <= 6500000) {
            box.forceSrMaxItem2 = true;
            box.enabled = sr >= 180000;
        } else {
            box.checked = false;
            box.enabled = false;
        }
    }
    if (!box.checked) {
        // E.g. 150000 on an unchecked box gives checked, disabled and item 2.
        if (sr < 180000) {
            box.checked = true;
            box.enabled = false;
            box.forceSrMaxItem2 = true;
        } else {
            box.enabled = sr <= 6500000;
        }
    }
    return box;
}

int SrMaxTuningItem(std::uint32_t sr, hw::NimType nimType, bool lowSrChecked) {
    const bool low = DualPath(nimType) && lowSrChecked;
    // The low mode halves both limits; e.g. 10000000 gives item 1 with the box on and item 2
    // without it.
    const std::uint32_t t2 = low ? 6000000 : 12000000, t1 = low ? 12000000 : 25000000;
    return sr <= t2 ? 2 : sr <= t1 ? 1 : 0;
}

std::optional<std::uint8_t> WriteSymbolRateRange(hw::StvDemod& demod, int srMaxItem, bool bit4) {
    // The address is relative to the demodulator's path offset.
    const auto reg = static_cast<std::uint16_t>(hw::reg::DMDCFGMD - demod.PathOffset);
    std::uint8_t old = 0;
    // A failed read ends before the write, so no bits change.
    if (!demod.ReadSTVRegister(reg, old)) return std::nullopt;
    const std::uint8_t v = DmdcfgmdWithRange(old, srMaxItem, bit4);
    if (!demod.WriteSTVRegister(reg, v)) return std::nullopt;
    return v;
}

bool ProgramSymbolRate(hw::StvDemod& demod, hw::NimType nimType, std::uint32_t symbolRateKs, bool wideScan) {
    std::uint32_t sfrInit = 0;
    if (DualPath(nimType)) return hw::SetSymbolRateP2(demod, symbolRateKs, wideScan ? 50 : 5, sfrInit);
    return hw::SetSymbolRate(demod, symbolRateKs, wideScan, sfrInit, demod.PathOffset);
}

std::uint16_t AnalysisRingCapacity(std::uint32_t sr) {
    // E.g. 3000 kS/s gives 3000 / 6 = 500 blocks; 30000 kS/s gives 10000, which is held at 9360.
    const std::uint32_t blocks = sr <= 500 ? sr / 4 : sr <= 5000 ? sr / 6 : sr / 3;
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(blocks, 9360));
}

int BandwidthBarPosition(std::uint32_t symbolRateKs, hw::NimType nimType, int barMax) {
    // E.g. 8000 kS/s with k = 5: x = 18000. The loop passes i = 4 (18000 is not below 18000) and
    // stops at i = 5 (20000).
    const std::int64_t x = RoundToInt64(symbolRateKs * 2.25L);
    const int k = hw::ProfileOf(nimType).symbolRateBarBaseMHz / 2;
    int i = 0;
    while (i <= barMax && !(x < static_cast<std::int64_t>(i + k) * 2000)) ++i;
    // When no i matches, the loop ends at barMax + 1, and min brings the result back to barMax.
    return std::min(i, barMax);
}

int ScanWidthItem(std::uint32_t sr) {
    // The first threshold at or below the rate wins; e.g. 300 gives item 4.
    if (sr >= 4000) return 0;
    if (sr >= 2000) return 1;
    if (sr >= 1000) return 2;
    if (sr >= 500) return 3;
    if (sr >= 250) return 4;
    if (sr >= 125) return 5;
    return 6;
}

LowSrModeResult LowSymbolRateModeValues(hw::NimType nimType, bool on, bool debugPanelVisible, int dvbModeItem) {
    LowSrModeResult r;
    if (DualPath(nimType)) r.minSymbolRate = MinSymbolRateFor(nimType, on, debugPanelVisible);
    // Off always gives 56. On with a DVB mode item outside 0..2 leaves agc2RefBar empty.
    if (!on) r.agc2RefBar = 56;
    else if (dvbModeItem >= 0 && dvbModeItem <= 2) r.agc2RefBar = dvbModeItem == 0 ? 211 : dvbModeItem == 1 ? 56 : 87;
    return r;
}

LowSrModeResult ApplyLowSymbolRateMode(hw::StvDemod& demod, hw::NimType nimType, bool on, bool debugPanelVisible,
                                       int dvbModeItem) {
    // 2 x 30 MHz x 6 / 8 = 45 MHz; any divider outside 6..9 gives the normal 135 MHz.
    if (DualPath(nimType)) hw::SetLowSymbolRateModePaths(demod, nimType, on ? 6 : 1);
    else if (!hw::SetLowSymbolRateMode(demod, nimType, on)) return {};
    // Reached after either clock change. The dual-path change's result is not checked; only a
    // failed single-path change returns early, with ok false and no values.
    LowSrModeResult r = LowSymbolRateModeValues(nimType, on, debugPanelVisible, dvbModeItem);
    r.ok = true;
    return r;
}

}  // namespace vortle::tuning
