/*
 * Implements the register arithmetic used by the demodulator operations. It converts symbol rate,
 * carrier offset, lock time and stream bit rate to and from their register values, decodes the
 * stream clock, computes the AGC2 correction, and looks up code rates, MODCOD names and attenuator
 * levels. Each function depends only on its arguments, the constant tables here and the NIM
 * profile from ProfileOf, and touches no register. Rounding uses std::nearbyint. Several functions
 * answer an unusable master clock with 0 or an empty optional instead of dividing by zero.
 */
#include "hwaccess/demod/DemodFormulas.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace hw {

namespace {
// nearbyint follows the current rounding mode; under the default, halves go to even, so 2.5 gives
// 2 and 3.5 gives 4.
std::int64_t Nearest(double x) { return static_cast<std::int64_t>(std::nearbyint(x)); }
}  // namespace

std::uint32_t SymbolRateFromSfr(std::uint32_t sfr, std::uint32_t masterClock) {
    // Splitting into 16-bit halves keeps each product within 64 bits. Clock 135000000 (0x080BEFC0)
    // with sfr 0x20000000 gives 2059 x 8192 + (8192 x 61376 >> 16) = 16875000, which is clock / 8.
    const std::uint64_t mh = masterClock >> 16, ml = masterClock & 0xFFFF;
    const std::uint64_t sh = sfr >> 16, sl = sfr & 0xFFFF;
    return static_cast<std::uint32_t>(mh * sh + ((mh * sl) >> 16) + ((sh * ml) >> 16));
}

std::uint32_t SfrForSymbolRate(std::uint32_t symbolRate, std::uint32_t masterClock) {
    if (masterClock == 0) return 0;
    const std::uint64_t num = static_cast<std::uint64_t>(symbolRate) << 32;
    // Adding half the divisor rounds to nearest: 16875000 at 135 MHz gives 2^29 = 0x20000000.
    const std::uint64_t sfr = (num + masterClock / 2) / masterClock;
    // Rates at or above the clock cap at 0xFFFFFFFF.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(sfr, 0xFFFFFFFFu));
}

std::int32_t TimingDeviation(std::uint32_t symbolRate, std::int32_t tmgreg) {
    // A zero register would divide by zero, so it counts as 1.
    const std::int64_t t = tmgreg == 0 ? 1 : tmgreg;
    const std::int64_t step = 16777216 / t;  // |t| < 2^23, so |step| >= 2
    // Both divisions truncate before the final rounding: rate 27500000 with T 1024 gives step
    // 16384, q 1678, and 1678 / 32 = 52.44, so 52.
    const std::int64_t q = static_cast<std::int64_t>(symbolRate) / step;
    return static_cast<std::int32_t>(Nearest(static_cast<double>(q) / 32));
}

std::int32_t TimingDeviationP2(std::uint32_t symbolRate, std::int32_t tmgreg) {
    // Done in double so rate x T cannot overflow: 27500000 x 1024 / 2^29 = 52.45, so 52.
    return static_cast<std::int32_t>(Nearest(static_cast<double>(symbolRate) * tmgreg / 536870912.0));
}

std::int32_t TimingDeviationOf(TimingDeviationForm form, std::uint32_t symbolRate, std::int32_t tmgreg) {
    switch (form) {
    case TimingDeviationForm::IntegerStep: return TimingDeviation(symbolRate, tmgreg);
    case TimingDeviationForm::Product: return TimingDeviationP2(symbolRate, tmgreg);
    case TimingDeviationForm::RealStep: break;
    }
    // Keeps the integer step but divides the rate in floating point, so there is no truncated
    // intermediate quotient.
    const std::int32_t step = 16777216 / (tmgreg == 0 ? 1 : tmgreg);
    return static_cast<std::int32_t>(Nearest(static_cast<double>(symbolRate) / step / 32.0));
}

std::optional<std::uint32_t> SfrWindowValue(std::uint64_t rate, std::uint32_t masterClock, bool rounded,
                                            std::uint64_t finerBelow) {
    // Below finerBelow, 512 / (clock >> 7) keeps three more clock bits: 1000000 S/s at 135 MHz
    // gives 512000000 / 1054687 = 485. Above it, 27500000 gives 1760000000 / 131835 = 13350.
    const bool low = rate < finerBelow;
    const std::uint64_t factor = low ? 512 : 64;
    const std::uint64_t divisor = low ? masterClock >> 7 : masterClock >> 10;
    // Clocks below 128 Hz (finer) or 1024 Hz make the divisor 0, and callers treat the empty
    // result as no usable clock.
    if (divisor == 0) return std::nullopt;
    const std::uint64_t q = rounded ? static_cast<std::uint64_t>(std::nearbyint(
                                          static_cast<double>(rate * factor) / static_cast<double>(divisor)))
                                    : rate * factor / divisor;
    // Only capped to 32 bits here; SfrRegisters applies the 15-bit register limit.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(q, 0xFFFFFFFFu));
}

std::int32_t CarrierOffsetKHz(std::int32_t cfr, std::uint32_t masterClock) {
    // The clock divided by 8000 truncates: 135 MHz gives 16875.
    const std::int64_t product = static_cast<std::int64_t>(cfr) * static_cast<std::int64_t>(masterClock / 8000);
    // Arithmetic shift: floor(product / 2^21), also for a negative product.
    return static_cast<std::int32_t>(-(product >> 21));
}

std::uint32_t CfrForCarrierOffset(std::int32_t offsetKHz, std::uint32_t masterClock) {
    const std::int64_t k = masterClock / 8000;
    if (k == 0) return 0;
    // offset = -floor(C k / 2^21) holds for C from -offset 2^21 / k up to one step (2^21 / k > 1)
    // further: take the smallest integer of that range.
    const std::int64_t num = -static_cast<std::int64_t>(offsetKHz) * 2097152;
    // For -1000 kHz at 135 MHz, num 2097152000 / 16875 truncates to 124275, and the ceiling step
    // gives 124276, which reads back as -1000. Negative numerators already truncate toward the
    // ceiling.
    std::int64_t c = num / k;
    if (c * k < num) c += 1;  // ceiling
    // Clamped to the signed 24-bit range, then masked, so negatives become their 24-bit
    // two's-complement bits: -1 gives 0xFFFFFF.
    c = std::clamp<std::int64_t>(c, -8388608, 8388607);
    return static_cast<std::uint32_t>(c) & 0xFFFFFFu;
}

double LockTimeMs(std::uint32_t locktime, std::uint32_t masterClock) {
    // Each count is 128 clock cycles: 1054687 at 135 MHz gives about 1000 ms.
    return static_cast<double>(locktime) * 128000.0 / static_cast<double>(masterClock);
}

std::uint32_t LocktimeForMs(double ms, std::uint32_t masterClock) {
    // Rounding and clamping happen in double before the cast: 1000 ms at 135 MHz gives 1054687.5,
    // which rounds to even as 1054688.
    return static_cast<std::uint32_t>(std::clamp(std::nearbyint(ms * masterClock / 128000.0), 0.0, 4294967295.0));
}

std::uint16_t TSBitrateRegisterFor(double bitsPerSecond, std::uint32_t masterClock) {
    if (masterClock == 0) return 0;
    // 50000000 bit/s at 135 MHz gives 50e6 x 16384 / 135e6 = 6068.15, so 6068.
    return static_cast<std::uint16_t>(std::clamp(std::nearbyint(bitsPerSecond * 16384.0 / masterClock), 0.0, 65535.0));
}

double TSBitrateFromRegister(std::uint16_t tsbitrate, std::uint32_t masterClock) {
    // Each register step is clock / 16384, about 8240 bit/s at 135 MHz.
    return static_cast<double>(masterClock) / 16384.0 * tsbitrate;
}

std::optional<std::uint32_t> TSClockHz(std::uint8_t tsspeed, std::uint8_t tsdivn, std::uint32_t masterClock) {
    if (tsspeed == 0) return std::nullopt;
    // 4 x a 32-bit clock can exceed 32 bits, so it is formed in 64.
    const std::uint64_t four = 4ull * masterClock;
    // TSDIVN bits 7..6 select the mode. Mode 0 divides by the whole TSSPEED. Mode 1 divides by its
    // low five bits and then by 4 to the power of bits 7..5: TSSPEED 0x45 at 135 MHz gives 540 MHz
    // / 5 >> 4 = 6.75 MHz.
    switch (tsdivn >> 6) {
    case 0:
        return static_cast<std::uint32_t>(four / tsspeed);
    case 1: {
        const unsigned divider = tsspeed & 0x1F;
        if (divider == 0) return std::nullopt;
        return static_cast<std::uint32_t>((four / divider) >> (2 * (tsspeed >> 5)));
    }
    default:
        return std::nullopt;
    }
}

std::optional<Agc2Correction> Agc2LevelCorrection(NimType nimType, std::uint32_t srKs, int agc2Ref,
                                                  std::uint32_t masterClock, std::uint32_t masterClockDual,
                                                  std::uint16_t a) {
    const NimProfile& nim = ProfileOf(nimType);
    const Agc2Formula formula = nim.agc2Formula;
    if (formula == Agc2Formula::None) return std::nullopt;
    // Rates below 75 kS/s count as 75.
    const double sr = std::max<std::uint32_t>(srKs, 75);
    // k scales the thresholds to the running clock: it is 1 at 135 MHz on the dual-path chip or at
    // 120 MHz otherwise.
    const double k = nim.dualPath ? masterClockDual / 135000000.0 : masterClock / 120000000.0;
    double f = agc2Ref == 56 ? 0.643 : agc2Ref == 211 ? 1.2424 : 1.0;
    // 27500 kS/s gives sqrt(13.75), about 3.708.
    const double root = std::sqrt(sr / 2000);
    // Hmax is an unsigned 32-bit quantity limited to 65535: a negative formula value wraps to a
    // large number and ends at the limit.
    auto limitHmax = [](std::int64_t v) -> std::uint32_t {
        return v < 0 || v > 65535 ? 65535u : static_cast<std::uint32_t>(v);
    };
    Agc2Correction c{};
    std::int64_t g = 0;
    const bool withSTV6110 = formula == Agc2Formula::STV0903WithSTV6110;
    const bool withAmplifier = formula == Agc2Formula::STV0910WithSTV6120AndAmplifier;
    switch (formula) {
    case Agc2Formula::None:
        return std::nullopt;
    case Agc2Formula::STV0903WithSTV6110:
    case Agc2Formula::STV0913WithSTV6111:
        c.hmin = static_cast<std::int32_t>(Nearest(f * sr * 150 / k / 1000));
        // Exactly 125 kS/s with the STV6110 fixes hmin at 175.
        if (withSTV6110 && srKs == 125) c.hmin = 175;
        c.hmax = limitHmax(withSTV6110 ? Nearest(20000 / k * f) : Nearest(root * 20000 / k * f));
        // In this case A at or below hmin gives 0, A at or above hmax gives -460, and values
        // between follow the log curve.
        if (a <= c.hmin) g = 0;
        else if (a >= c.hmax) g = -460;
        else
            g = -Nearest(91.402 * std::log(root * a * (822.0 / c.hmin) * (43333.0 / c.hmax) * (f / 1.3) * (0.4 / k)) -
                         609.52);
        break;
    case Agc2Formula::STV0903WithSTB6100:
        c.hmin = static_cast<std::int32_t>(Nearest(f * sr * 120 / k / 1000));
        // Below 147 kS/s, hmin is fixed at 174.
        if (sr < 147) c.hmin = 174;
        // f is recomputed after hmin has already used the first factors: 0.65 for 56, 1.3 for 211.
        f = agc2Ref == 56 ? 0.65 : agc2Ref == 211 ? 1.3 : 1.0;
        c.hmax = limitHmax(Nearest(root * 15000 / k * f));
        // A below 102 x root also gives 0, because the log term subtracts 102 x root from A.
        if (a <= c.hmin || a < 102 * root) g = 0;
        else if (a >= c.hmax) g = -380;
        else
            g = -Nearest(88.365 * std::log((a - 102 * root) * (822.0 / c.hmin) * (43333.0 / c.hmax) * (f / 1.3) *
                                           (0.4 / k) * root) -
                         580.83);
        break;
    case Agc2Formula::STV0910WithSTV6120:
    case Agc2Formula::STV0910WithSTV6120AndAmplifier: {
        // 27500 kS/s gives nearbyint(4647.5) = 4648, plus 10, so 4658.
        c.hmin = static_cast<std::int32_t>(Nearest(sr * 169 / 1000) + 10);
        // From 250 kS/s, the square-root fits switch to their second coefficient set.
        const bool high = sr >= 250;
        const double rs = std::sqrt(sr);
        if (!withAmplifier)
            c.hmax = limitHmax(high ? Nearest(450.36 * rs - 393) : Nearest(871.68 * rs - 1153));
        else
            c.hmax = limitHmax(high ? Nearest(136.57 * rs - 475) : Nearest(262.19 * rs - 604));
        const double ref = withAmplifier ? 5632.0 : 18519.0;
        if (a <= c.hmin) g = 0;
        else if (a >= c.hmax) {
            // At 27500 kS/s the high-rate branch gives 1.186 x 165.83 - 441, about -244.
            if (!withAmplifier) g = high ? Nearest(1.186 * rs - 441) : -450;
            else g = std::min<std::int64_t>(high ? Nearest(0.9 * rs - 340) : -360, -200);
        } else
            g = -Nearest(90.715 * std::log(root * a * (338.0 / c.hmin) * (ref / c.hmax)) - 522.06);
        break;
    }
    case Agc2Formula::STV0910WithTwoSTV6111:
        // 1000 kS/s gives 130 x 31.62 - 2500, about 1611; below about 370 kS/s the value is
        // negative and ends at 65535.
        c.hmax = limitHmax(Nearest(130 * std::sqrt(sr) - 2500));
        c.hmin = static_cast<std::int32_t>(Nearest(sr * 169 / 1000));
        if (a <= c.hmin) g = 0;
        else if (a >= c.hmax) g = -340;
        else g = -Nearest(90.715 * std::log(root * a * (338.0 / c.hmin) * (18500.0 / c.hmax)) - 522.06);
        break;
    }
    // Any branch result outside -460..0, including the above-hmax values, ends at the nearer end.
    c.g = static_cast<std::int32_t>(std::clamp<std::int64_t>(g, -460, 0));
    return c;
}

namespace {
struct PunctureRow {
    std::uint8_t vitcurpun, codeRate;
};
// Each row pairs a VITCURPUN value with the code rate as numerator and denominator nibbles, such
// as 0x34 for 3/4.
constexpr PunctureRow kPunctures[] = {{13, 0x12}, {18, 0x23}, {21, 0x34}, {24, 0x56}, {25, 0x67}, {26, 0x78}};

constexpr const char* kModulations[] = {"QPSK", "8PSK", "16APSK", "32APSK"};
// Indexed by MODCOD - 1.
constexpr const char* kCodeRates[] = {
    "1/4", "1/3", "2/5", "1/2", "3/5", "2/3", "3/4", "4/5", "5/6", "8/9", "9/10",  // QPSK 1..11
    "3/5", "2/3", "3/4", "5/6", "8/9", "9/10",                                     // 8PSK 12..17
    "2/3", "3/4", "4/5", "5/6", "8/9", "9/10",                                     // 16APSK 18..23
    "3/4", "4/5", "5/6", "8/9", "9/10",                                            // 32APSK 24..28
};
}  // namespace

std::uint8_t ViterbiCodeRate(std::uint8_t vitcurpun) {
    for (const auto& r : kPunctures)
        if (r.vitcurpun == (vitcurpun & 0x1F)) return r.codeRate;
    return 0;
}

std::optional<std::uint8_t> VitcurpunForCodeRate(std::uint8_t codeRate) {
    for (const auto& r : kPunctures)
        if (r.codeRate == codeRate) return r.vitcurpun;
    return std::nullopt;
}

ModcodName ModcodNames(unsigned modcod) {
    if (modcod == 0) return {"DummyPL", "DummyPL"};
    if (modcod > 28) return {"Modul?", "Fec?"};
    // 1..11 are QPSK, 12..17 8PSK, 18..23 16APSK, and 24..28 32APSK; 13 gives 8PSK with
    // kCodeRates[12], 2/3.
    const int m = modcod <= 11 ? 0 : modcod <= 17 ? 1 : modcod <= 23 ? 2 : 3;
    return {kModulations[m], kCodeRates[modcod - 1]};
}

std::string ModcodText(unsigned modcod) {
    if (modcod == 0) return "DummyPL";
    // Unlike ModcodNames, numbers above 28 give an empty string.
    if (modcod > 28) return "";
    const ModcodName n = ModcodNames(modcod);
    // The code rate comes first: 13 gives "2/3 8PSK".
    return std::string(n.codeRate) + " " + n.modulation;
}

namespace {
struct AttenuatorRow {
    std::int32_t level;
    std::uint16_t bound;
};
// Bounds fall as levels rise, so the first bound at or below r is the largest such bound.
constexpr AttenuatorRow kAttenuator[] = {
    {40, 51800},  {50, 51500},  {60, 51090},  {70, 50700},  {80, 50400},  {90, 50150},  {100, 49800}, {110, 49400},
    {120, 49150}, {130, 48800}, {140, 48400}, {150, 48000}, {160, 47750}, {170, 47490}, {180, 47200}, {190, 46900},
    {200, 46550}, {210, 46100}, {220, 45780}, {230, 45580}, {240, 45120}, {250, 44800}, {260, 44360}, {270, 44040},
    {280, 43680}, {290, 43340}, {300, 43020}, {310, 42570}, {320, 42200}, {330, 41760}, {340, 41520}, {350, 41080},
    {360, 40590}, {370, 40320}, {380, 39840}, {390, 39520}, {400, 39040}, {410, 38640}, {420, 38060}, {430, 37510},
    {440, 37120}, {450, 36702}, {460, 36130}, {470, 35400}, {480, 34940}, {490, 34450}, {500, 33910}, {510, 33100},
    {520, 32470}, {530, 32040}, {540, 31100}, {550, 30810}, {560, 29680}, {570, 29180}, {580, 27600}, {590, 27190},
    {600, 25600}, {610, 24800}, {620, 23580}, {630, 21800}, {640, 21290}, {647, 20800}, {650, 19890}, {657, 19100},
    {660, 17290}, {665, 15400}, {670, 12290}, {675, 9600},  {679, 1300},  {680, 0},
};
}  // namespace

std::int32_t AttenuatorLevel(std::uint16_t r) {
    for (const AttenuatorRow& row : kAttenuator)
        if (row.bound <= r) return row.level - 630;
    return std::end(kAttenuator)[-1].level - 630;
}

int RfLevelOffsetK(NimType nimType) { return ProfileOf(nimType).rfLevelOffset; }

}  // namespace hw
