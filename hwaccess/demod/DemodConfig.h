// Configuration operations of the demodulator unit: AGC, constellation output, search algorithm,
// stream output, error counters, code-rate and MODCOD lists, I/Q compensation, the master clock
// (low-symbol-rate mode), the symbol-rate search window and the stream LEDs.
//
// Each returns true when every register transfer succeeded and stops at the first failed one
// with false (registers written before stay written). Transfers go to demod.DemodAddress unless
// the operation names a fixed chip address; the path offset, where there is one, is the last
// parameter and is subtracted from the path-1 register address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "hwaccess/StvDemod.h"
#include "hwaccess/demod/RegisterForms.h"
#include "hwaccess/regmaps/RegisterMaps.h"

namespace hw {

// AGCRF1CFG bit 7 = not on (read-modify-write).
bool SetAGC1PushPull(StvDemod& demod, bool on, std::uint16_t pathOffset);
// AGC1CN = (old & 0xF0) | (pwm & 1) << 3 | (beta & 7); a failed read counts as old value 0.
bool SetAGC1CN(StvDemod& demod, std::uint8_t beta, std::uint8_t pwm, std::uint16_t pathOffset);
bool SetIQConst(StvDemod& demod, std::uint8_t mode, std::uint8_t point, std::uint16_t pathOffset);
bool SetNOSCFG(StvDemod& demod, std::uint8_t speed, std::uint16_t pathOffset);
// DMDISTATE: 0x1F (reset) first, then the algorithm.
bool SetDemodSearchAlgo(StvDemod& demod, std::uint8_t algorithm, std::uint16_t pathOffset);
bool SetDemodSearchAlgoP1(StvDemod& demod, std::uint8_t algorithm);
bool SetDemodSearchAlgoP2(StvDemod& demod, std::uint8_t algorithm);
// TSGENERAL of the demodulator at 0xD2: 0x0A crossed, 0x08 straight.
bool SetTSGeneral(StvDemod& demod, bool crossed);
bool SetAGC2O(StvDemod& demod, std::uint8_t coefficient, std::uint16_t pathOffset);
bool SetAGC2Ref(StvDemod& demod, std::uint8_t reference, std::uint16_t pathOffset);
// ERRCTRL1, ERRCTRL2, then FBERCPT4..0 cleared.
bool SetErrorCounterType(StvDemod& demod, std::uint8_t type1, std::uint8_t type2, std::uint16_t pathOffset);
bool SetModcodList(StvDemod& demod, const std::array<std::uint8_t, 16>& list, std::uint16_t pathOffset);
bool SetViterbiPunctures(StvDemod& demod, std::uint8_t value, std::uint16_t pathOffset);
// AGC1CFG fields (bits 5..4, 3..2, 7..6); written only when the byte changes.
bool SetIQAmplitudeComp(StvDemod& demod, std::uint8_t mode, std::uint16_t pathOffset);
bool SetIQQuadratureComp(StvDemod& demod, std::uint8_t mode, std::uint16_t pathOffset);
bool SetDCOffsetComp(StvDemod& demod, std::uint8_t mode, std::uint16_t pathOffset);

// Master clock of the single-path chips (NIM types 1 to 4), at the type's demodulator address:
// on = low-symbol-rate clock. Sets demod.MasterClock before the writes that follow it. Other
// types: false, nothing written.
bool SetLowSymbolRateMode(StvDemod& demod, NimType nimType, bool on);
// Master clock of the STV0910 (types 5 to 7): 2 x 30 MHz x n / 8 with n = ndiv for 6..9 (the low
// rate mode, both paths restarted), else n = 18 (only path 2 restarted). Other types: false.
bool SetLowSymbolRateModePaths(StvDemod& demod, NimType nimType, std::uint8_t ndiv);

// The master clock (Hz) that a chip's synthesiser registers give: the STV0903 (NCOARSE + 1) x
// crystal / 4 with SYNTCTRL bit 5 set, / 6 with it clear; the STV0913 and STV0910 2 x crystal x
// NCOARSE1 / 8 (NCOARSE and NCOARSE1 by their low five bits). 0: the synthesiser makes no clock.
std::uint32_t MasterClockFromSynthesiser(DemodChip chip, std::uint32_t crystalHz, std::uint8_t syntctrl,
                                         std::uint8_t ncoarse, std::uint8_t ncoarse1);
// The master clock the chip of a NIM type runs at, read back from its synthesiser registers into
// MasterClock (or MasterClockDual on the dual-path types). False, and the clock left as it was,
// when a read fails or the registers give no clock.
bool ReadMasterClock(StvDemod& demod, NimType nimType);

// The symbol-rate search window of the path given by the offset, MasterClock: SFRINIT for the
// rate (kS/s), SFRUP/SFRLOW for +50 %/-50 % (at least 65 kS/s) when wide, else +2 %/-2 %.
// Every register value saturates at 0x7FFF; sfrInit receives the value written. A rate above
// 45000 kS/s: false before any write.
bool SetSymbolRate(StvDemod& demod, std::uint32_t rateKs, bool wide, std::uint32_t& sfrInit,
                   std::uint16_t pathOffset);
// The same for path 2 of the STV0910 with MasterClockDual, rounded values and a margin in
// percent limited to 2..50; the lower limit is at least 65 kS/s above a 100 MHz clock, else
// 22 kS/s.
bool SetSymbolRateP2(StvDemod& demod, std::uint32_t rateKs, int marginPercent, std::uint32_t& sfrInit);

// The symbol-rate search window of the path given, counted in masterClockHz (MasterClockDual
// when not given): SFRINIT for the rate (kS/s), SFRUP/SFRLOW for the margin in percent (limited
// to 2..50) above and below, the upper limit at most 45000 kS/s, the lower one at least the
// form's floor (65 kS/s above a 100 MHz clock), all rounded; every register value saturates at
// 0x7FFF and sfrInit receives the value written. A rate above 45000 kS/s, or a clock too small to
// convert with: false before any write.
bool SetSymbolRateWindow(StvDemod& demod, std::uint32_t rateKs, int marginPercent, std::uint32_t& sfrInit,
                         std::uint16_t pathOffset, const SymbolRateWindowForm& form = {},
                         std::optional<std::uint32_t> masterClockHz = std::nullopt);

// AGCIQIN1:0 written with the attenuator value (high byte first), read back one register at a
// time, and the level of the read-back (AttenuatorLevel).
bool SetAGC1Attenuator(StvDemod& demod, std::uint16_t value, std::int32_t& level, std::uint16_t pathOffset);

// The high GPIO byte that lights the stream LEDs (active low; bit 0, the NIM reset, stays high).
constexpr std::uint8_t TSLedsValue(bool ts1, bool ts2) {
    return static_cast<std::uint8_t>(1 + (ts1 ? 0 : 32) + (ts2 ? 0 : 64));
}
// Stream LEDs through the GPIO side of the I2C master (anything with
// SetGPIOHighBits(value, takeLedBits, takeLnbBits)): only bits 5 and 6 change.
template <class GpioHigh>
bool SetTSLeds(GpioHigh& gpio, bool ts1, bool ts2) {
    return gpio.SetGPIOHighBits(TSLedsValue(ts1, ts2), true, false);
}

}  // namespace hw
