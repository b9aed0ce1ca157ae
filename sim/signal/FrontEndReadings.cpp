#include "sim/signal/FrontEndReadings.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::int64_t kMs = 1000;
constexpr std::int64_t kSecond = 1000000;

// Noise streams of the read-outs.
enum Stream : std::uint64_t {
    DcIBias = 1, DcQBias, DcIWander, DcQWander, DcIJitter, DcQJitter,
    AmmBias, AmmWander, AmmJitter, QuadBias, QuadWander, QuadJitter,
    PowerWander, PowerI, PowerQ, MainTapWander,
    TapIWander = 32, TapQWander = 48, TapIJitter = 64, TapQJitter = 80,  // + tap index 0..7
};

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

long Round(double v, long lo, long hi) { return std::clamp<long>(std::lround(v), lo, hi); }

std::uint8_t Byte(double v) { return static_cast<std::uint8_t>(Round(v, 0, 255)); }

std::uint8_t SignedByte(double v) { return static_cast<std::uint8_t>(static_cast<std::int8_t>(Round(v, -128, 127))); }

// A loop's estimate: a bias of the box (lo..hi), a slow wander and a jitter of the estimate.
double Estimate(const TimeNoise& n, std::int64_t t, Stream bias, double lo, double hi, Stream wander,
                std::int64_t periodMicros, double wanderSize, Stream jitter, double jitterSize) {
    return lo + (hi - lo) * n.uniform(bias, 0) + wanderSize * n.wander(wander, t, periodMicros) +
           jitterSize * n.gauss(jitter, t, kMs);
}

std::array<std::uint8_t, 16> EqualiserTaps(const TimeNoise& n, const FrontEndInputs& in) {
    const std::int64_t t = in.micros;
    const int step = in.equalcfg & 7;
    const double speed = std::sqrt(step / 4.0);
    std::array<std::uint8_t, 16> taps{};
    if (!in.timingLocked) {
        // No symbols to train on: the taps wander as noise.
        for (std::size_t k = 0; k < 8; ++k) {
            taps[2 * k] = SignedByte(10 * speed * n.gauss(TapIJitter + k, t, kMs));
            taps[2 * k + 1] = SignedByte(10 * speed * n.gauss(TapQJitter + k, t, kMs));
        }
        return taps;
    }
    constexpr double kMain = 96;
    constexpr int kMainTap = 3;  // tap 4
    const double band = std::max(in.tunerBandKHz, 1.0);
    // Inter-symbol interference the taps undo: more as the carrier fills the tuner's band and as
    // its roll-off narrows.
    const double filled = std::min(in.symbolRate * (1 + in.rollOff) / 2000.0 / band, 1.5);
    const double isi = std::clamp(0.05 + 0.12 * filled + 0.3 * (0.35 - in.rollOff), 0.03, 0.4);
    // Off the band's centre the filter's slopes differ: the taps take a quadrature part.
    const double skew = 0.35 * std::clamp(in.offsetKHz / band, -1.0, 1.0);
    const double cn = std::pow(10.0, in.cnDb / 10.0);
    const double scatter = (in.dvbs2 ? 0.6 : 1.0) * speed * 4.0 / std::sqrt(1.0 + cn);
    for (int k = 0; k < 8; ++k) {
        const int d = k - kMainTap;
        const int far = d < 0 ? -d : d;
        double shape = kMain;
        if (d != 0) shape = kMain * isi * std::pow(0.45, far - 1) * (far % 2 ? -1.0 : 1.0) * (d < 0 ? 0.6 : 1.0);
        // The main tap breathes with the gain ahead of the equaliser.
        if (d == 0) shape += 5 * n.wander(MainTapWander, t, 4 * kSecond);
        const double q = d == 0 ? kMain * 0.04 : shape * skew;
        const auto s = static_cast<std::uint64_t>(k);
        const auto at = 2 * static_cast<std::size_t>(k);
        taps[at] = SignedByte(shape + 1.5 * n.wander(TapIWander + s, t, 6 * kSecond) +
                              scatter * n.gauss(TapIJitter + s, t, kMs));
        taps[at + 1] = SignedByte(q + 1.0 * n.wander(TapQWander + s, t, 6 * kSecond) +
                                  scatter * n.gauss(TapQJitter + s, t, kMs));
    }
    return taps;
}

}  // namespace

double TimeNoise::uniform(std::uint64_t stream, std::uint64_t index) const {
    const std::uint64_t h = Mix(seed_ ^ Mix(Mix(stream) + index));
    return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

double TimeNoise::gauss(std::uint64_t stream, std::int64_t micros, std::int64_t stepMicros) const {
    const auto k = static_cast<std::uint64_t>(FloorDiv(micros, stepMicros));
    const double u1 = std::max(uniform(2 * stream, k), 1e-300);
    const double u2 = uniform(2 * stream + 1, k);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * kPi * u2);
}

double TimeNoise::wander(std::uint64_t stream, std::int64_t micros, std::int64_t periodMicros) const {
    const std::int64_t k = FloorDiv(micros, periodMicros);
    const double f = static_cast<double>(micros - k * periodMicros) / static_cast<double>(periodMicros);
    const double a = 2 * uniform(stream, static_cast<std::uint64_t>(k)) - 1;
    const double b = 2 * uniform(stream, static_cast<std::uint64_t>(k + 1)) - 1;
    return a + (b - a) * (1 - std::cos(kPi * f)) / 2;
}

FrontEndRegisters FrontEndReadingsNow(const TimeNoise& n, const FrontEndInputs& in) {
    FrontEndRegisters out;
    const std::int64_t t = in.micros;

    // DC offsets: the register holds the compensation, the offset negated, in seven bits.
    switch ((in.agc1cfg >> 6) & 3) {
    case 0:
        out.idccomp = out.qdccomp = 0;
        break;
    case 1: {
        const long i = Round(Estimate(n, t, DcIBias, -6, 6, DcIWander, 7 * kSecond, 2.5, DcIJitter, 0.6), -63, 63);
        const long q = Round(Estimate(n, t, DcQBias, -6, 6, DcQWander, 9 * kSecond, 2.5, DcQJitter, 0.6), -63, 63);
        out.idccomp = static_cast<std::uint8_t>((-i & 0x7F) << 1);
        out.qdccomp = static_cast<std::uint8_t>(-q & 0x7F);
        break;
    }
    default:
        break;
    }
    // I/Q imbalance: amplitude and quadrature corrections of a few hundredths.
    switch ((in.agc1cfg >> 4) & 3) {
    case 0: out.agc1amm = 0; break;
    case 1: out.agc1amm = Byte(Estimate(n, t, AmmBias, 4, 8, AmmWander, 11 * kSecond, 1.5, AmmJitter, 0.5)); break;
    default: break;
    }
    switch ((in.agc1cfg >> 2) & 3) {
    case 0: out.agc1quad = 0; break;
    case 1: out.agc1quad = Byte(Estimate(n, t, QuadBias, 2, 6, QuadWander, 13 * kSecond, 1.2, QuadJitter, 0.5)); break;
    default: break;
    }

    // I and Q powers around the AGC1 reference: a carrier's noise scatters each reading, noise alone most.
    const double cn = in.timingLocked ? std::pow(10.0, in.cnDb / 10.0) : 0.0;
    const double scatter = 0.02 + 0.2 / std::sqrt(1.0 + cn);
    const double breathe = 0.03 * n.wander(PowerWander, t, 3 * kSecond);
    out.poweri = Byte(in.agc1ref * (1 + breathe + scatter * n.gauss(PowerI, t, kMs)));
    out.powerq = Byte(in.agc1ref * (1 + breathe + scatter * n.gauss(PowerQ, t, kMs)));

    // Equaliser: adapts while it is on with a step above 0.
    if ((in.equalcfg & 0x40) && (in.equalcfg & 7)) out.taps = EqualiserTaps(n, in);

    // I/Q swap found by the spectrum search.
    if (in.definitive) {
        const int mode = (in.demod >> 4) & 3;
        out.iqSwap = mode == 2 ? false : mode == 3 ? true : in.iqSwapped;
    }
    return out;
}

}  // namespace sim
