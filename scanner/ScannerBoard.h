// The scanner's decisions about the box that need no window: its own reading of the box model
// (the scanner logs other lines than the receiver and knows the Express boards with a small user
// area), the boards it can drive, the names and notice of each NIM type, and the spectrum
// position of the scan path's "S" AGC mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/box/BoxLogic.h"
#include "common/box/BoxState.h"
#include "hwaccess/nim/NimProfile.h"

namespace scanner {

// Smallest EEPROM user area of the boards the scanner drives.
inline constexpr std::uint32_t kMinUserArea = 150;

// The box model as the scanner reads it. Express marks an Express board with a small user area.
vortle::box::BoxModelFlags DecideScannerBoxModel(const vortle::box::BoxModelInput& in,
                                                 const vortle::box::LogFunction& log);

// The hardware gate: Pro, Pro2, V2, V2+ or S with a user area of at least 150 bytes.
bool BoardAccepted(const vortle::box::BoxModelFlags& flags, std::uint32_t userAreaSize);
std::string GateMessage(const std::string& boxName);

// What each NIM type puts on the window.
struct ScannerNaming {
    std::string MemoLine;
    std::optional<std::string> NimName;   // ScanNimNameTxt
    std::optional<std::string> BoxName;   // MiniVortlexNameTxt
    std::optional<bool> ScanRgLNBEnabled;
    std::optional<bool> ScanRg22kHzEnabled;
    bool SetV1 = false;
    bool HardwareIncompatible = false;    // type 5 on a board the scanner does not know
    std::string Notice;                   // the loading notice, lines joined by "\n\r"
};
ScannerNaming NameTheBox(hw::NimType nimState, const vortle::box::BoxModelFlags& flags);

// Spectrum position of the scan path's "S" AGC mode when the low-rate mode is off, as the NIM
// table gives it for the type found at start-up; nothing for the types without one (the bar
// keeps its position).
std::optional<int> SpectrumPositionForAgcS(hw::NimType nimState, std::int64_t lnbOffsetKHz,
                                           std::uint32_t centreIFkHz);

}  // namespace scanner
