/*
 * Turns raw demodulator readings into display values and texts, and holds no state. Nearest and
 * AddHeld keep rounding and 64-bit sums from overflowing. ComputeRfLevel, AutoBaseBandGain, the
 * lock gauges, the frequency and derotator functions read NIM-specific data through hw::ProfileOf
 * and RfLevelOffsetK. The text helpers only format values the caller has already computed.
 */
#include "common/display/ReceptionDisplay.h"

#include "common/display/NumberText.h"
#include "common/settings/Numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vortle::display {

namespace {

// Nearest whole number; held at the ends of the 64-bit range (NaN gives 0) instead of overflowing.
std::int64_t Nearest(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    // 9.2e18 lies just below the int64 maximum of about 9.22e18, so the cast below only sees
    // values it can represent.
    if (r >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::int64_t AddHeld(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    // An overflowing sum can only happen when b has the same sign as a, so the sign of b picks
    // which end the result is held at.
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace


RfLevel ComputeRfLevel(hw::NimType nimType, const std::optional<Agc1Reading>& agc1, const std::optional<Agc2Reading>& agc2) {
    RfLevel r;
    int v = 0;
    if (agc1) {
        v = agc1->V;
        r.c = -static_cast<double>(agc1->L) / 10.0 - RfLevelOffsetK(nimType);
    }
    if (agc2) r.h = static_cast<int>(Nearest(agc2->G / 10.0));
    // V stays 0 when AGC1 could not be read, so a missing AGC1 still adds h to the level.
    r.withAgc2 = v <= 10;
    // For example, L = 523 gives c = -52.3 - K. With V <= 10 and G = 150, h = 15 and the level is
    // nearest(-37.3 - K).
    r.level = static_cast<int>(Nearest(r.withAgc2 ? r.c + r.h : r.c));
    return r;
}

// One decimal, not one significant digit: "%.1g" would turn 52.3 into "5e+01".
std::string AgcGainText(double dB) { return vortle::settings::FormatFixed(dB, 1) + "dB"; }

std::string AgcUnitText(int units) { return std::to_string(units) + " U"; }
std::string RfLevelText(int level) { return std::to_string(level) + "dBm"; }
std::string DigoleRfLevelText(int level) { return std::to_string(level) + "dBm "; }
std::string OledRfLevelText(int level) { return "RF level:  " + std::to_string(level) + " dBm  "; }

int AutoBaseBandGain(hw::NimType nimType, int position, std::optional<int> agc1V, std::optional<int> agc2A,
                     const BaseBandGainThresholds& t) {
    const auto& range = hw::ProfileOf(nimType).autoBaseBandGainRange;
    // A NIM type whose profile has no automatic range keeps the position it was given.
    if (!range) return position;
    const int low = range->min, high = range->max;
    const bool agc2High = agc2A && *agc2A > t.agc2Ceiling;
    const bool agc1Low = agc1V && *agc1V < t.agc1Floor + 100;
    if ((agc2High || agc1Low) && position < high) ++position;
    // The down step is checked after the up step, so one call can raise and then lower the
    // position, leaving it unchanged.
    if (agc1V && *agc1V > t.agc1Ceiling && position > low) --position;
    return position;
}

double CarrierLockGauge(std::uint8_t ldi) {
    const int x = static_cast<std::int8_t>(ldi);
    // The signed byte runs from -128 to 127, so the gauge runs from -33.5 up to exactly 100 (191 *
    // 100 / 191).
    return (x + 64) * 100.0 / 191.0;
}

int TimingLockGauge(std::int16_t t, int agc2Ref) {
    // Integer steps truncate. For example, t = 0 gives 32768 / 1024 = 32, then 32 * 800 / 255 =
    // 100, then a = 3. The gauge is then nearest(7.65) = 8, or 15 with the reference at 56 (a
    // becomes 6). At t = -32768, a = -97, which is clamped to 0.
    std::int64_t a = ((static_cast<std::int64_t>(t) + 0x8000) / 1024) * 800 / 255 - 97;
    if (agc2Ref == 56) a = Nearest(static_cast<double>(a) * 1.85);
    const std::int64_t b = Nearest(static_cast<double>(a) * 2.55);
    return static_cast<int>(std::clamp<std::int64_t>(b, 0, 100));
}

std::int32_t CarrierDeviationKHz(std::int32_t offsetKHz, hw::NimType nimType) {
    const bool negate = hw::ProfileOf(nimType).carrierOffsetNegated();
    return negate ? -offsetKHz : offsetKHz;
}

std::int64_t ReceivedFrequencyKHz(std::int32_t deviationKHz, std::int64_t tunerReadKHz, std::int64_t ifAskedKHz,
                                  double ppm, std::int64_t lnbOffsetKHz, bool offsetSignMinus) {
    // For example, an IF of 1,000,000 kHz at 2.5 ppm gives a correction of 2500 kHz.
    const std::int64_t correction = Nearest(static_cast<double>(ifAskedKHz) * ppm / 1000000.0);
    // Negating INT64_MIN would overflow, so it is replaced by INT64_MAX before the held addition.
    // The LNB offset below is treated the same way.
    const std::int64_t base = AddHeld(AddHeld(deviationKHz, tunerReadKHz), correction == std::numeric_limits<std::int64_t>::min()
                                                                              ? std::numeric_limits<std::int64_t>::max()
                                                                              : -correction);
    return AddHeld(base, offsetSignMinus ? lnbOffsetKHz
                                         : (lnbOffsetKHz == std::numeric_limits<std::int64_t>::min()
                                                ? std::numeric_limits<std::int64_t>::max()
                                                : -lnbOffsetKHz));
}

std::string KHzText(std::int64_t kHz) { return std::to_string(kHz) + " kHz"; }

std::string DeviationFoundText(std::optional<std::int32_t> deviationKHz) {
    return deviationKHz ? KHzText(*deviationKHz) : std::string("????");
}

SymbolRateTexts SymbolRateDisplay(std::int64_t rate, std::int64_t deviation, double rollOff) {
    SymbolRateTexts t;
    t.measured = std::to_string(rate) + "S";
    t.found = std::to_string(Nearest(static_cast<double>(rate + deviation) / 1000.0)) + " kS/s";
    const std::int64_t kS = Nearest(static_cast<double>(rate) / 1000.0);
    // The rate is rounded to whole kS/s before the roll-off is applied. For example, 27,500,000
    // S/s with a roll-off of 0.35 gives 27500 and then "37125 Khz".
    t.width = std::to_string(Nearest((1.0 + rollOff) * static_cast<double>(kS))) + " Khz";
    t.deviation = std::to_string(deviation) + "S";
    return t;
}

std::string SfrBytesText(std::uint8_t sfr3, std::uint8_t sfr2, std::uint8_t sfr1, std::uint8_t sfr0) {
    return "= " + HexUpper(sfr3) + "h-" + HexUpper(sfr2) + "h-" + HexUpper(sfr1) + "h-" + HexUpper(sfr0) + "h";
}

// A tap of 0 gives (0, 0).
std::pair<int, int> EqualizerBars(int tap) { return tap > 0 ? std::pair{tap, 0} : std::pair{0, tap}; }

std::int64_t DerotatorOffsetKHz(std::uint16_t raw, hw::NimType nimType, std::uint32_t masterClock,
                                std::uint32_t masterClockDual) {
    const std::int64_t v = static_cast<std::int16_t>(raw);
    // Casting raw to int16 makes 0x8000 read as -32768. Integer division truncates toward zero,
    // and single-path chips negate the result.
    if (!hw::ProfileOf(nimType).dualPath) return -v * static_cast<std::int64_t>(masterClock / 1000) / 65536;
    return v * static_cast<std::int64_t>(masterClockDual / 1000) / 65536;
}

std::string DerotatorRegisterText(std::uint16_t raw) { return "$" + HexUpper(raw) + "*"; }
std::string DerotatorKHzText(std::int64_t kHz) { return std::to_string(kHz) + "kHz"; }

std::string DcOffsetText(int value) { return std::to_string(value) + " "; }
// For example, a value of 64 gives "0.50 ".
std::string IqBalanceText(int value) { return vortle::settings::FormatFixed(value / 128.0, 2) + " "; }

std::string RegisterText(std::uint32_t value) { return "$" + HexUpper(value); }

std::string TsSpeedText(std::uint32_t tsSpeed, double clockHz) {
    return RegisterText(tsSpeed) + " => " + FormatThousands(clockHz, 0) + "Hz";
}

std::string FifoBitrateText(double bitsPerSecond) { return FormatThousands(bitsPerSecond, 1) + "b/s"; }

}  // namespace vortle::display
