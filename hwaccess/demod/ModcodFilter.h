// The DVB-S2 MODCOD filter of the demodulator (MODCODLST0..F) and the switching of its LDPC
// decoder. A MODCOD m (1..28) has one 4-bit field in MODCODLST(15 − m div 2), high nibble for odd
// m; each bit stands for one frame and pilot combination and a set bit excludes it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "hwaccess/StvDemod.h"

namespace hw {

// Registers of the filter and of the decoder's switches not in the register maps.
namespace modcodreg {
inline constexpr std::uint16_t ACLC = 0xF439;
inline constexpr std::uint16_t PDELCTRL1 = 0xF550;
inline constexpr std::uint16_t STOPCLK1 = 0xF1C2;   // fixed address
inline constexpr std::uint16_t STOPCLK2 = 0xF1C3;   // fixed address
inline constexpr std::uint16_t LDPCERR1 = 0xFA96;   // fixed address
inline constexpr std::uint16_t LDPCERR0 = 0xFA97;   // fixed address
inline constexpr std::uint16_t BCHERR = 0xFA98;     // fixed address
}  // namespace modcodreg

using ModcodList = std::array<std::uint8_t, 16>;

// Every MODCOD excluded (the reserved fields keep their set values).
ModcodList AllOffModcodList();
// Every MODCOD allowed on the single-path chips.
ModcodList FullModcodListSinglePath();
// Every MODCOD allowed on the STV0910 (MODCODLST0, absent there, written 0x00).
ModcodList FullModcodListDual();
// The order in which the single-path chips get the full list.
inline constexpr std::array<int, 16> kFullListOrderSinglePath = {0, 1, 2, 3, 4, 5, 6, 7, 0xA, 8, 9, 0xB, 0xC, 0xD, 0xE, 0xF};

// The frame and pilot code: one clear bit each (0xD long with pilots, 0xE long without, 0x7 short
// with, 0xB short without). pilotsItem: 0 on, 1 off.
std::uint8_t FramePilotCode(bool shortFrame, int pilotsItem);

// The one register write that allows a single MODCOD: modulation 0 QPSK .. 3 32APSK, rateItem the
// item of that modulation's code-rate list; none for an item outside its list.
struct ModcodWrite {
    int index = 0;  // MODCODLST index 0..15
    std::uint8_t value = 0;
    bool operator==(const ModcodWrite&) const = default;
};
std::optional<ModcodWrite> SingleModcodWrite(int modulation, int rateItem, std::uint8_t code);

// Writes the all-off list in register order; false at the first failed write.
bool Stop_modcod(StvDemod& demod, std::uint16_t pathOffset);
// Writes the full list of the chip family; false at the first failed write.
bool WriteFullModcodList(StvDemod& demod, bool dualPath, std::uint16_t pathOffset);

// What switching the LDPC decoder left to show.
struct LdpcSwitchResult {
    bool ok = false;
    std::optional<std::uint8_t> stopClk2;  // STOPCLK2 read back
    std::optional<std::uint8_t> stopClk1;  // STOPCLK1 (switching off only)
};
// LDPC on: all-off list, TSTRES0 bit 7 pulse, activate (the list of the FEC mode), PDELCTRL1 bit 0
// pulse, STOPCLK2 with 0x0D (STV0910) or 0x04 set and read back. Each step ends it when it fails;
// the waits are the demodulator's 5 ms. dualStopBits: the STOPCLK2 bits set on the STV0910 (the
// scanner sets 0x0C).
LdpcSwitchResult SetLdpcMode(StvDemod& demod, bool dualPath, const std::function<bool()>& activate,
                             std::uint16_t pathOffset, std::uint8_t dualStopBits = 0x0D);
// LDPC off: all-off list, STOPCLK2 bit 2 cleared (bits 3 and 0 too on the STV0910) and read back,
// then STOPCLK1 read.
LdpcSwitchResult StopLdpcMode(StvDemod& demod, bool dualPath, std::uint16_t pathOffset);

}  // namespace hw
