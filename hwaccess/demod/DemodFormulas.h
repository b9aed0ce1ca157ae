// The arithmetic of the demodulator operations, free of register traffic: symbol-rate and
// carrier conversions, stream clocks, the AGC2 level correction, code-rate and MODCOD names.
// The operations use these; a simulated chip uses them (and the inverses given here) to put
// readings into its registers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hwaccess/demod/RegisterForms.h"
#include "hwaccess/nim/NimProfile.h"

namespace hw {

// The master clock an operation taking the NIM type uses: MasterClockDual on the dual-path chip.
inline std::uint32_t ClockForNim(NimType nimType, std::uint32_t masterClock, std::uint32_t masterClockDual) {
    return ProfileOf(nimType).dualPath ? masterClockDual : masterClock;
}

// The low `bits` bits of v as a two's-complement number.
constexpr std::int32_t SignExtend(std::uint32_t v, int bits) {
    const std::uint32_t m = 1u << (bits - 1);
    v &= (bits == 32) ? 0xFFFFFFFFu : ((1u << bits) - 1);
    return static_cast<std::int32_t>(static_cast<std::int64_t>(v ^ m) - static_cast<std::int64_t>(m));
}

// ---- symbol rate ----

// SFR3..SFR0 (32 bits) -> symbol rate in S/s: the high-by-high product plus the two cross products
// shifted by 16 bits (the low-by-low product is dropped).
std::uint32_t SymbolRateFromSfr(std::uint32_t sfr, std::uint32_t masterClock);
// Inverse: the SFR register value that reads back as (about) the given rate.
std::uint32_t SfrForSymbolRate(std::uint32_t symbolRate, std::uint32_t masterClock);
// Timing deviation of path 1 from the signed 24-bit TMGREG value (0 counts as 1).
std::int32_t TimingDeviation(std::uint32_t symbolRate, std::int32_t tmgreg);
// Timing deviation of path 2 of the STV0910: nearest(rate x T / 2^29).
std::int32_t TimingDeviationP2(std::uint32_t symbolRate, std::int32_t tmgreg);
// The timing deviation in the form given.
std::int32_t TimingDeviationOf(TimingDeviationForm form, std::uint32_t symbolRate, std::int32_t tmgreg);

// The SFRINIT/SFRUP/SFRLOW value of a rate in S/s, rate x 2^16 / master clock formed as
// (rate x 512) / (clock >> 7) below finerBelow (up to 6 MS/s by default) and (rate x 64) /
// (clock >> 10) from there, in 64 bits. Truncated, or rounded to the nearest (halves to even) for
// the STV0910's window. No saturation here (see SfrRegisters); nothing for a master clock too
// small to divide by.
std::optional<std::uint32_t> SfrWindowValue(std::uint64_t rate, std::uint32_t masterClock, bool rounded,
                                            std::uint64_t finerBelow = 6000001);
// The register pair of a window value: 0x7FFF or more is written as 0x7F, 0xFF.
struct SfrPair {
    std::uint8_t high, low;
};
constexpr SfrPair SfrRegisters(std::uint32_t value) {
    if (value >= 0x7FFF) return {0x7F, 0xFF};
    return {static_cast<std::uint8_t>((value >> 8) & 0x7F), static_cast<std::uint8_t>(value & 0xFF)};
}

// ---- carrier, lock time, stream ----

// Carrier offset in kHz from the signed 24-bit CFR value: -floor(C x (clock div 8000) / 2^21).
std::int32_t CarrierOffsetKHz(std::int32_t cfr, std::uint32_t masterClock);
// Inverse: the signed 24-bit CFR value (as its 24 register bits) that reads back as the offset.
std::uint32_t CfrForCarrierOffset(std::int32_t offsetKHz, std::uint32_t masterClock);
// LOCKTIME3..0 -> ms.
double LockTimeMs(std::uint32_t locktime, std::uint32_t masterClock);
// Inverse: the LOCKTIME value of a lock time (at most 0xFFFFFFFF).
std::uint32_t LocktimeForMs(double ms, std::uint32_t masterClock);
// TSBITRATE1/0 -> bit/s.
double TSBitrateFromRegister(std::uint16_t tsbitrate, std::uint32_t masterClock);
// Inverse: the TSBITRATE value nearest to a bit rate (at most 0xFFFF).
std::uint16_t TSBitrateRegisterFor(double bitsPerSecond, std::uint32_t masterClock);
// Stream output clock in Hz from TSSPEED and TSDIVN; nothing when the clock has no value
// (TSSPEED 0, a zero divider in the divided mode, modes 2 and 3).
std::optional<std::uint32_t> TSClockHz(std::uint8_t tsspeed, std::uint8_t tsdivn, std::uint32_t masterClock);

// ---- AGC2 level correction ----

struct Agc2Correction {
    std::uint32_t hmax;  // upper limit, at most 65535
    std::int32_t hmin;   // lower limit
    std::int32_t g;      // correction in tenths of a dB, -460..0
};
// The correction for an AGC2 integrator value A. srKs is the symbol rate asked (kS/s),
// agc2Ref the AGC2 reference (56, 87 or 211; other references count as 87). Nothing for NIM
// types without a formula (0 and 4).
std::optional<Agc2Correction> Agc2LevelCorrection(NimType nimType, std::uint32_t srKs, int agc2Ref,
                                                  std::uint32_t masterClock, std::uint32_t masterClockDual,
                                                  std::uint16_t a);

// ---- code rates ----

// VITCURPUN bits 4..0 -> code-rate byte (0x12 for 1/2 ... 0x78 for 7/8; 0 for unknown values).
std::uint8_t ViterbiCodeRate(std::uint8_t vitcurpun);
// Inverse: the VITCURPUN value of a code-rate byte; nothing for unknown code rates.
std::optional<std::uint8_t> VitcurpunForCodeRate(std::uint8_t codeRate);

struct ModcodName {
    const char* modulation;
    const char* codeRate;
};
// DVB-S2 MODCOD number -> names ("Modul?" and "Fec?" outside 0..28).
ModcodName ModcodNames(unsigned modcod);
// The same as one text: "DummyPL" for 0, "<code rate> <modulation>" for 1..28, empty above.
std::string ModcodText(unsigned modcod);

// ---- attenuator ----

// Level of the AGC1 attenuator from its read-back r (AGCIQIN1 x 256 + AGCIQIN0), tenths of a dB:
// the first row of the attenuator table whose bound is at most r (the last row when none is),
// less 630.
std::int32_t AttenuatorLevel(std::uint16_t r);

// K of the RF level shown in dBm (= -level / 10 - K) by NIM type: -13 (3), -9 (5), 1 (6),
// 11 (7), -8 (any other).
int RfLevelOffsetK(NimType nimType);

}  // namespace hw
