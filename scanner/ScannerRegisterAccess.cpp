/*
 * Adapts the shared demodulator operations to the scanner's register forms. Every call passes a
 * member of kForms, which selects the pair, counter, window or stream-clock layout. A few wrappers
 * also convert their results: the timing lock is widened from 16 to 32 bits, the bit rate is
 * rounded from a double, and the SFR bytes are repacked into an array and copied back. The path
 * offset chooses path 1 (0) or path 2 (hw::reg::kPath2Offset). A failed read leaves the converted
 * out-value untouched.
 */
#include "scanner/ScannerRegisterAccess.h"

#include <array>
#include <cmath>
#include <optional>

#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodFormulas.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/regmaps/Registers.h"

namespace scanner {

namespace {

constexpr const hw::RegisterForms& kForms = hw::kScannerRegisters;

bool getSymbolRate(hw::StvDemod& d, std::uint16_t off, std::uint32_t& rate, std::int32_t& deviation,
                   std::uint8_t& s3, std::uint8_t& s2, std::uint8_t& s1, std::uint8_t& s0) {
    // The array is ordered SFR3 first, so that sfr[0] maps back to s3.
    std::array<std::uint8_t, 4> sfr{s3, s2, s1, s0};
    // The symbol rate is read against the dual-path master clock, MasterClockDual.
    const bool ok = hw::GetSymbolRateOf(d, off, d.MasterClockDual, kForms.symbolRate, rate, deviation, sfr);
    // The four bytes are copied back whether or not the read succeeded, so the caller gets
    // whatever GetSymbolRateOf left in the array.
    s3 = sfr[0];
    s2 = sfr[1];
    s1 = sfr[2];
    s0 = sfr[3];
    return ok;
}

}  // namespace

bool GetPowerIQP(hw::StvDemod& d, std::uint8_t& powerI, std::uint8_t& powerQ, std::uint16_t off) {
    return hw::GetPowerIQ(d, powerI, powerQ, off, kForms.pairs);
}

bool GetNoiseDataP(hw::StvDemod& d, std::uint8_t& high, std::uint8_t& low, std::uint16_t off) {
    return hw::GetNoiseData(d, high, low, off, kForms.pairs);
}

bool GetTimingLockP(hw::StvDemod& d, std::int32_t& value, std::uint16_t off) {
    std::int16_t v = 0;
    if (!hw::GetTimingLock(d, v, off, kForms.pairs)) return false;
    // This runs only after a successful read. Widening keeps the sign, so a timing lock of -5
    // stays -5.
    value = v;
    return true;
}

bool GetErrorCountersP(hw::StvDemod& d, std::uint32_t& c1, std::uint32_t& c2, std::uint16_t off) {
    return hw::GetErrorCounters(d, c1, c2, off, kForms.errorCounters);
}

bool GetCarrierOffsetP(hw::StvDemod& d, hw::NimType nimType, std::int32_t& offset, std::uint16_t off) {
    return hw::GetCarrierOffset(d, nimType, offset, off, kForms.pairs);
}

bool GetAGCIQInP(hw::StvDemod& d, hw::NimType nimType, std::uint16_t& raw, std::int32_t& level, std::uint16_t off) {
    return hw::GetAGCIQIn(d, nimType, raw, level, off, kForms.pairs);
}

bool GetAGC2LevelP(hw::StvDemod& d, hw::NimType nimType, std::uint32_t srKs, int agc2Ref, std::uint16_t& a,
                   std::uint32_t& hmax, std::int32_t& hmin, std::int32_t& g, std::uint16_t off) {
    return hw::GetAGC2Level(d, nimType, srKs, agc2Ref, a, hmax, hmin, g, off, kForms.pairs);
}

bool GetMERFromNNOSPLHTP(hw::StvDemod& d, std::uint16_t& mean, std::int32_t& value, std::uint16_t off) {
    return hw::GetMERFromNNOSPLHT2(d, mean, value, off, kForms.pairs);
}

bool GetTSBitrateP(hw::StvDemod& d, hw::NimType nimType, std::uint32_t& bitRate, std::uint16_t off) {
    double bits = 0;
    if (!hw::GetTSBitrate(d, nimType, bits, off)) return false;
    // The rate is rounded to the nearest bit/s, so 1999999.6 becomes 2000000. On failure bitRate
    // keeps its previous value.
    bitRate = static_cast<std::uint32_t>(std::nearbyint(bits));
    return true;
}

bool GetTSSpeedP(hw::StvDemod& d, std::uint32_t& speed, std::uint8_t& tsspeed, std::uint16_t off) {
    std::optional<std::uint32_t> clock;
    // The fixed clock makes the NIM type irrelevant.
    if (!hw::GetTSSpeed(d, hw::NimType::None, tsspeed, clock, off, kForms.streamClock)) return false;
    // Speed is overwritten only when GetTSSpeed yields a clock. Otherwise it keeps what the caller
    // had, even though the call returned true.
    if (clock) speed = *clock;
    return true;
}

std::string ModcodName(std::uint8_t modcod) { return hw::ModcodText(modcod); }

bool GetModcodName(hw::StvDemod& d, std::string& name, std::uint8_t& modcod, std::uint8_t& frameFlags,
                   std::uint16_t off) {
    std::string modulation, codeRate;
    // The modulation and code-rate strings are not used. The name comes from the MODCOD byte
    // through ModcodName.
    if (!hw::GetModcodNames(d, frameFlags, modcod, modulation, codeRate, off)) return false;
    name = ModcodName(modcod);
    return true;
}

std::int32_t AttenuatorLevel(std::uint16_t r) { return hw::AttenuatorLevel(r); }

bool SetAttenuator(hw::StvDemod& d, std::uint16_t value, std::int32_t& level, std::uint16_t off) {
    return hw::SetAGC1Attenuator(d, value, level, off);
}

bool SetLowSymbolRateModeScan(hw::StvDemod& d, hw::NimType nimType, bool low) {
    // The low flag chooses the multiplier: 9 when low, 18 otherwise.
    return hw::SetLowSymbolRateModePaths(d, nimType, low ? 9 : 18);
}

std::uint32_t SymbolRateCode(std::uint64_t rate, std::uint32_t mclk, std::uint64_t threshold) {
    // A rate with no window value is written as code 0.
    return hw::SfrWindowValue(rate, mclk, true, threshold).value_or(0);
}

bool SetSymbolRateScan(hw::StvDemod& d, std::uint32_t rateKs, std::uint8_t margin, std::uint32_t& init) {
    // Path 1 at offset 0, in the chip's default clock.
    return hw::SetSymbolRateWindow(d, rateKs, margin, init, 0, kForms.window);
}
bool SetSymbolRateP2Scanner(hw::StvDemod& d, std::uint32_t rateKs, std::uint8_t margin, std::uint32_t& init) {
    return hw::SetSymbolRateWindow(d, rateKs, margin, init, hw::reg::kPath2Offset, kForms.window);
}
bool SetSymbolRateReceivePath(hw::StvDemod& d, hw::NimType nimType, std::uint32_t rateKs, std::uint8_t margin,
                              std::uint32_t& init) {
    // Dual-path NIMs set path 2's window. A single-path chip uses offset 0 with its own
    // MasterClock passed explicitly.
    if (hw::ProfileOf(nimType).dualPath) return SetSymbolRateP2Scanner(d, rateKs, margin, init);
    return hw::SetSymbolRateWindow(d, rateKs, margin, init, 0, kForms.window, d.MasterClock);
}
bool GetSymbolRateP1(hw::StvDemod& d, std::uint32_t& rate, std::int32_t& deviation, std::uint8_t& s3, std::uint8_t& s2,
                     std::uint8_t& s1, std::uint8_t& s0) {
    return getSymbolRate(d, 0, rate, deviation, s3, s2, s1, s0);
}
bool GetSymbolRateP2Scanner(hw::StvDemod& d, std::uint32_t& rate, std::int32_t& deviation, std::uint8_t& s3,
                            std::uint8_t& s2, std::uint8_t& s1, std::uint8_t& s0) {
    return getSymbolRate(d, hw::reg::kPath2Offset, rate, deviation, s3, s2, s1, s0);
}

}  // namespace scanner
