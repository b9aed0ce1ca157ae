// The symbol-rate entry's decisions and register steps: validation, the low-symbol-rate box, the
// minimum rate per NIM type, the upper tuning range and its DMDCFGMD bits, the analysis-ring
// capacity, the tuner bandwidth position, the scan width, and the low-symbol-rate mode (master
// clock changes through the demodulator's own operations).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "hwaccess/StvDemod.h"

namespace vortle::tuning {

inline constexpr std::uint32_t kDefaultMinSymbolRate = 65000;  // S/s

// The symbol-rate field as a decimal whole number of kS/s; nothing for other texts and
// negative numbers.
std::optional<std::uint32_t> ParseSymbolRateKs(std::string_view text);

// Lowest accepted rate (S/s): 65000, except in the low-symbol-rate mode of NIM types 5 to 7:
// 22000 while the debug panel is shown, 25000 otherwise.
std::uint32_t MinSymbolRateFor(hw::NimType nimType, bool lowSymbolRateMode, bool debugPanelVisible);

// The state of the low-symbol-rate box after the entry.
struct LowSrBox {
    bool checked = false;
    bool enabled = true;
    bool forceSrMaxItem2 = false;  // SRmaxTuningRange goes to item 2 here
};
// Receiver rules by default; the scanner's receive path switches the box on at or below 64 kS/s
// (dualOnBelow = 65000) and leaves the single-path types alone (singlePathRules = false).
struct LowSrRules {
    std::uint32_t dualOnBelow = 80000;
    bool singlePathRules = true;
};
inline constexpr LowSrRules kReceiverLowSrRules{};
inline constexpr LowSrRules kScannerLowSrRules{65000, false};
LowSrBox LowSrBoxFor(hw::NimType nimType, std::uint32_t symbolRate, LowSrBox current,
                     const LowSrRules& rules = kReceiverLowSrRules);

// SRmaxTuningRange item (0 mclk/2, 1 mclk/4, 2 mclk/8): item 2 up to 12 MS/s, 1 up to 25 MS/s,
// 0 above; on NIM types 5 to 7 with the low-symbol-rate box checked 6 and 12 MS/s.
int SrMaxTuningItem(std::uint32_t symbolRate, hw::NimType nimType, bool lowSrChecked);

// DMDCFGMD with the tuning range: bits 1..0 = item + 1, bit 4 = bit4 (symbol-rate scan; the
// scanner's "not rounded"), bits 7..5, 3 and 2 kept.
constexpr std::uint8_t DmdcfgmdWithRange(std::uint8_t old, int srMaxItem, bool bit4) {
    return static_cast<std::uint8_t>((old & 0xEC) | (bit4 ? 0x10 : 0) | ((srMaxItem + 1) & 3));
}
// The carrier search's DMDCFGMD: bit 2 = Doppler, then the range as above.
constexpr std::uint8_t DmdcfgmdForSearch(std::uint8_t old, bool doppler, int srMaxItem, bool bit4) {
    const auto withDoppler = static_cast<std::uint8_t>(doppler ? (old | 0x04) : (old & ~0x04));
    return DmdcfgmdWithRange(withDoppler, srMaxItem, bit4);
}

// Step of the entry: read DMDCFGMD (path offset of demod), write it with the range. The value
// written, or nothing when a transfer failed.
std::optional<std::uint8_t> WriteSymbolRateRange(hw::StvDemod& demod, int srMaxItem, bool bit4);

// The symbol-rate registers: SetSymbolRate (wide window when wideScan) on types below 5,
// SetSymbolRateP2 (margin 50 % when wideScan, else 5 %) on types 5 to 7.
bool ProgramSymbolRate(hw::StvDemod& demod, hw::NimType nimType, std::uint32_t symbolRateKs, bool wideScan);

// Capacity of the analysis ring in blocks: div 4 up to 500 kS/s, div 6 up to 5000, div 3 above,
// at most 9360.
std::uint16_t AnalysisRingCapacity(std::uint32_t symbolRateKs);

// Position of TBarBandWidth: the smallest i with round(SR x 2.25) < (i + k) x 2000, k = 6 on NIM
// type 2, 5 otherwise, no further than barMax.
int BandwidthBarPosition(std::uint32_t symbolRateKs, hw::NimType nimType, int barMax = 31);

// FreqScanWidthRg item: 0 from 4000 kS/s, 1 from 2000, 2 from 1000, 3 from 500, 4 from 250,
// 5 from 125, 6 below.
int ScanWidthItem(std::uint32_t symbolRateKs);

// Above 4000 kS/s the stream source is forced to '8USB' (item 1) and its group disabled.
constexpr bool StreamSourceForced(std::uint32_t symbolRateKs) { return symbolRateKs > 4000; }

// ---- low-symbol-rate mode ----

struct LowSrModeResult {
    bool ok = false;
    std::optional<std::uint32_t> minSymbolRate;  // new MinSymbolRate (types 5 to 7)
    std::optional<int> agc2RefBar;               // nothing for a DVB mode group without an item
};
// Master clock through the demodulator's operations: types 5 to 7 SetLowSymbolRateModePaths
// (45 MHz on, 135 MHz off), others SetLowSymbolRateMode. agc2RefBar: 211, 56 or 87 for DVB mode
// items 0, 1, 2 when on, 56 when off. ok false: the handler ends there (a failed clock
// change of the single-path types; the dual-path change does not stop it).
LowSrModeResult ApplyLowSymbolRateMode(hw::StvDemod& demod, hw::NimType nimType, bool on, bool debugPanelVisible,
                                       int dvbModeItem);
// What the mode's change gives when it goes through (ok left false): known before it is made.
LowSrModeResult LowSymbolRateModeValues(hw::NimType nimType, bool on, bool debugPanelVisible, int dvbModeItem);

}  // namespace vortle::tuning
