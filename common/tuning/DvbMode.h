// DVB mode, modulation and code-rate choices as register words and table rows: the DMDCFGMD mode
// words, the Viterbi puncture mask, the code-rate texts, the modulation and code-rate items that
// a measured MODCOD selects, and the parameter step's carrier-loop and AGC rows by symbol rate.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hwaccess/nim/NimProfile.h"

namespace vortle::tuning {

// DVBmodeRg items.
enum DvbModeItem : int { DvbModeS = 0, DvbModeS2 = 1, DvbModeAuto = 2 };

// The fixed DMDCFGMD words: 0x59 DVB-S, 0x99 DVB-S2, 0xD9 both; nothing for no item.
std::optional<std::uint8_t> DmdcfgmdForDvbMode(int dvbModeItem);

// The scanner's "blind" words: the current bit boxes with bit 3 set, bit 4 = not rounded, and
// bits 7 (S2) and 6 (S) from the mode.
std::optional<std::uint8_t> BlindDmdcfgmd(std::uint8_t currentBits, int dvbModeItem, bool roundedSr);

// AGC2 reference bar for a DVB mode: 211 for DVB-S with the low-symbol-rate box checked, else 56.
constexpr int Agc2RefForDvbMode(int dvbModeItem, bool lowSrChecked) {
    return dvbModeItem == DvbModeS && lowSrChecked ? 211 : 56;
}

// ---- DVB-S code rate (FecSQPSKrg: 0 'All', 1 '1/2' ... 6 '7/8', -1 no item) ----

// PRVIT: 0x40 + 2^(i-1) for items 1 to 6, 0x7F for no item. 'All' enables every rate (0x7F)
// unless allItemWritesNoRate, which writes the bare 0x40 as the scanner does.
std::uint8_t PunctureMask(int item, bool allItemWritesNoRate = false);

// The puncture read-back as the scanner's FEC texts show it: "$%.2x" of PRVIT bits 5..0.
std::string PunctureReadbackText(std::uint8_t prvit);

// "1/2", "2/3", "3/4", "5/6", "6/7", "7/8" for items 1 to 6; nothing otherwise.
std::optional<std::string_view> DvbsCodeRateText(int item);
// Settings key of the C/N a DVB-S rate needs: "CNRmini_S_12" ... "CNRmini_S_78".
std::optional<std::string> DvbsCnSettingKey(int item);
// The C/N in a required-C/N text: the text without its last two characters ("4.5dB" -> 4.5),
// read with "." as the decimal point; nothing when that does not read.
std::optional<double> CnNeededFromText(std::string_view text);

// The DVB-S rates in the order they are preferred (7/8 first) as FecSQPSKrg items.
// checked[i] tells whether the box of item i (1..6) is checked; nothing when none is.
std::optional<int> HighestCheckedDvbsItem(const std::array<bool, 7>& checked);

// ---- DVB-S2 ----

enum Modulation : int { QPSK = 0, PSK8 = 1, APSK16 = 2, APSK32 = 3 };

// Highest ModulationRg item of a NIM type (3 on types 5 to 7, else 1); an item above it becomes
// no item (-1).
inline int HighestModulationItem(hw::NimType nimType) { return hw::ProfileOf(nimType).highestModulationItem; }
inline int AllowedModulationItem(int item, hw::NimType nimType) {
    return item > HighestModulationItem(nimType) ? -1 : item;
}

// Code rates of the four FEC groups, in item order.
std::span<const std::string_view> CodeRatesOf(int modulation);

// The group item of a measured MODCOD (1-11 QPSK, 12-17 8PSK, 18-23 16APSK, 24-28 32APSK).
struct ModcodItem {
    int modulation;
    int item;
};
std::optional<ModcodItem> ModcodToItem(unsigned modcod);
// FrameRg ('Long' 0, 'Short' 1) and PilotsRg ('On' 0, 'Off' 1) from the measured frame type.
struct FrameItems {
    int frame;
    int pilots;
};
constexpr FrameItems FrameItemsFor(unsigned frameType) {
    return {frameType == 2 || frameType == 3 ? 1 : 0, frameType == 1 || frameType == 3 ? 0 : 1};
}
// The item of the highest code rate that a modulation's group lists and whose box is checked.
// Boxes by rate text ("1/4" ... "9/10"); nothing when none is.
std::optional<int> HighestCheckedS2Item(int modulation, const std::array<bool, 13>& checkedByRate);
// The thirteen rates of the code-rate boxes in box order (1/4, 1/3, 2/5, 1/2, 3/5, 2/3, 3/4, 4/5,
// 5/6, 6/7, 7/8, 8/9, 9/10).
extern const std::array<std::string_view, 13> kCodeRateBoxes;

// The MODCOD list as the FEC read-back logs it: MODCODLST1 .. MODCODLSTF in the logged order, each
// with the text that precedes its "$"-prefixed hexadecimal value.
struct ModcodReadbackLabel {
    int index;  // MODCODLST register 1..15
    std::string_view text;
};
extern const std::array<ModcodReadbackLabel, 15> kModcodReadbackLabels;

// ---- parameter step (OptimiseParametres) ----

struct OptimiseRow {
    int aclc = 9;
    int bclc = 9;
    std::uint16_t agc1Ceiling = 0;
    std::uint16_t agc1Floor = 0;
    std::uint16_t agc2Ceiling = 0;
    // Track bars: TrackBarACLCe, TrackBarBCLCe, TBarPllcorrQPSK (9 each unless "auto" is checked).
    int trackBarACLCe = 9, trackBarBCLCe = 9, tbarPllcorrQPSK = 9;
};
// symbolRate in S/s.
OptimiseRow OptimiseParametres(std::uint32_t symbolRate, hw::NimType nimType, bool lowSrChecked, bool autoPllCorr);

}  // namespace vortle::tuning
