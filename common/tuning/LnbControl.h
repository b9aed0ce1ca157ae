// The LNB controls of the receive window as decisions: which GPIO lines or demodulator registers a
// choice writes, with which values, and what state the choice leaves stored. Apply* run a
// decision against the hardware.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hwaccess/StvDemod.h"

namespace vortle::tuning {

// The box-model flags the LNB controls look at: Pro2 and S boards carry a second LNB supply and
// let the controls follow the chosen RF input.
struct LnbBoardFlags {
    bool Pro2 = false;
    bool S = false;
    bool dualLnb() const { return Pro2 || S; }
};

enum class LnbInput { A, B };

// Stored LNB state of the two inputs (supply in volts, 22 kHz item: 0 'OFF', 1 'ON', 2 'TS').
struct LnbState {
    std::uint8_t supplyA = 0, supplyB = 0;
    std::uint8_t toneA = 0, toneB = 0;
};

// ---- supply ----

struct SupplyWrite {
    LnbInput input = LnbInput::A;
    // Input A: SetGPIOHighBits(value, false, true) (bit 4 supply on, bit 7 18 V);
    // input B: SetGPIOLowNibble(value).
    std::uint8_t value = 0;
    std::optional<std::uint8_t> storedVolts;  // the supply stored for `input`, when stored
};
// RgLNB item (0 = 0 V, 1 = 13 V, 2 = 18 V) and the group's caption ("A_Volt" or "B_Volt" on
// dual-LNB boards). Nothing for an item outside 0..2.
std::optional<SupplyWrite> SupplyDecision(int item, const LnbBoardFlags& board, std::string_view caption);
// Writes the decision through anything with SetGPIOHighBits / SetGPIOLowNibble and stores the
// supply into state.
template <class Gpio>
bool ApplySupply(Gpio& gpio, const SupplyWrite& w, LnbState& state) {
    const bool ok = w.input == LnbInput::A ? gpio.SetGPIOHighBits(w.value, false, true) : gpio.SetGPIOLowNibble(w.value);
    if (w.storedVolts) (w.input == LnbInput::A ? state.supplyA : state.supplyB) = *w.storedVolts;
    return ok;
}

// ---- 22 kHz tone ----

struct ToneWrite {
    std::uint16_t dividerRegister = 0;  // absolute address (no path offset)
    std::uint8_t divider = 0;           // low byte of round(master clock / 704000)
    std::uint16_t modeRegister = 0;
    std::uint8_t mode = 2;              // 2 off, 0 on
    std::optional<LnbInput> storedFor;  // the input whose 22 kHz item is stored
    int item = 0;
};
// Rg22kHz item (0 'OFF', 1 'ON', 2 'TS': on while the stream thread delivers), the group's caption
// ("B_22kHz" selects path 1's generator on dual-LNB boards). Type 2 (STV0913) uses its own
// DISTXF22 / DISTXCFG. Nothing for an item outside 0..2.
std::optional<ToneWrite> ToneDecision(hw::NimType nimType, int item, bool streamDelivering, const LnbBoardFlags& board,
                                      std::string_view caption, std::uint32_t masterClock,
                                      std::uint32_t masterClockDual);
// Divider, then mode: a failed divider write ends without the mode write; a failed mode write is
// not reported. Stores the item into state.
bool ApplyTone(hw::StvDemod& demod, const ToneWrite& w, LnbState& state);

// ---- RF input (FplugChoiceRg) ----

struct RfInputDecision {
    int fplugItem = 0;            // the group's item afterwards
    bool applies = false;         // false: NIM type below 5, nothing else happens
    bool lnaB = false, lnaC = false;  // LNABonoff, LNAConoff
    int rfInputPath1 = 0, rfInputPath2 = 1;
    // Dual-LNB boards: the LNB controls follow the input.
    bool followLnb = false;
    std::string lnbCaption, toneCaption;  // "A_Volt"/"B_Volt", "A_22kHz"/"B_22kHz"
    std::optional<int> lnbItem;           // from the stored supply (0, 13, 18); other values leave it
    int toneItem = 0;
    bool stv6120Paths = false;  // the tuner routes the inputs: apply the STV6120 input path and amplifier set-up
    std::string digoleText, oledText;  // "TUNER A " / "Tuner A "
};
RfInputDecision RfInputChoice(hw::NimType nimType, int item, const LnbBoardFlags& board, const LnbState& state);

}  // namespace vortle::tuning
