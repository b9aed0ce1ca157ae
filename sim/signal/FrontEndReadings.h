// The read-outs of a simulated demodulator path that the expert panel watches, as a carrier moves
// them on a real chip: the DC offsets and the I/Q imbalance that the front end's compensation loops
// measure, the I and Q powers at the AGC1 output, the taps of the equaliser and the I/Q swap that
// the spectrum search finds.
//
// Every value is a function of the seed and the simulated time (and the registers and carrier it
// depends on), never of how often the registers are read: the same seed and the same times give
// the same values; a clock that stands still gives the same values again.
//
// Registers (path-1 names; each path of the STV0910 has its own):
//   IDCCOMP, QDCCOMP  the DC compensation, the negated offset as a 7-bit two's-complement number:
//                     IDCCOMP bits 7..1 (bit 0 reads 0), QDCCOMP bits 6..0 (bit 7 reads 0). The
//                     offsets sit a few steps from zero (a bias of the box), wander slowly and
//                     jitter by a step.
//   AGC1AMM, AGC1QUAD the amplitude and quadrature corrections, small positive bytes (128 = 1.0)
//                     that wander slowly.
//                     AGC1CFG bits 7..6 (DC), 5..4 (amplitude), 3..2 (quadrature) rule each loop:
//                     0 off (the register reads 0), 1 on (the chip writes its estimate), 2 and 3
//                     (frozen, fixed) the register keeps what it holds, a value the software wrote
//                     included.
//   POWERI, POWERQ    the I and Q powers, which AGC1 holds at its reference AGC1REF; each reading
//                     scatters around it, more on a poor carrier (C/N) and most on noise alone.
//   EQUAI1..EQUAQ8    the equaliser's eight complex taps (signed bytes), while EQUALCFG bit 6 is
//                     set with a step (bits 2..0) above 0; else they keep what they hold. Locked
//                     on a carrier: a main tap (tap 4, about 96, breathing by a few steps with
//                     the gain) with small neighbours of alternate sign that grow as the carrier
//                     fills the tuner's band and its roll-off narrows, a quadrature part as it
//                     sits off the band's centre, and a scatter that grows with the step and the
//                     noise; DVB-S2 trains on its frame headers and is steadier than DVB-S, which
//                     follows its decisions alone. With no lock the taps wander as noise around
//                     zero.
//   FECM bit 0        the I/Q swap: on a definitive lock, the carrier's spectrum sense (scenario
//                     key iq_swap) when DEMOD bits 5..4 leave the search to the chip (0 or 1),
//                     0 with them at 2 (normal), 1 at 3 (inverted); the other bits, and bit 0
//                     without a lock, are the software's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace sim {

// Noise of simulated time, seeded.
class TimeNoise {
public:
    explicit TimeNoise(std::uint64_t seed) : seed_(seed) {}
    // 0 <= value < 1, one per (stream, index).
    double uniform(std::uint64_t stream, std::uint64_t index) const;
    // Normal (mean 0, deviation 1): a new draw every stepMicros of time.
    double gauss(std::uint64_t stream, std::int64_t micros, std::int64_t stepMicros) const;
    // A smooth wander within -1..1 that passes a new random point every periodMicros.
    double wander(std::uint64_t stream, std::int64_t micros, std::int64_t periodMicros) const;

private:
    std::uint64_t seed_;
};

// What the read-outs of one path depend on.
struct FrontEndInputs {
    std::int64_t micros = 0;  // simulated time
    std::uint8_t agc1cfg = 0, agc1ref = 0, equalcfg = 0, demod = 0;
    bool timingLocked = false;  // on a carrier, with the timing locked
    bool definitive = false;    // definitive lock
    // The carrier locked on (when timingLocked).
    bool dvbs2 = false;
    bool iqSwapped = false;
    double cnDb = 0;
    double symbolRate = 0;  // S/s
    double rollOff = 0.35;
    double offsetKHz = 0;        // from the tuner's local oscillator
    double tunerBandKHz = 5000;  // low-pass bandwidth of the tuner's baseband filter
    bool operator==(const FrontEndInputs&) const = default;
};

// The register values; an empty one is left as the register holds it.
struct FrontEndRegisters {
    std::optional<std::uint8_t> idccomp, qdccomp, agc1amm, agc1quad;
    std::uint8_t poweri = 0, powerq = 0;
    std::optional<std::array<std::uint8_t, 16>> taps;  // EQUAI1, EQUAQ1, EQUAI2, ... (address order)
    std::optional<bool> iqSwap;                         // FECM bit 0
};

FrontEndRegisters FrontEndReadingsNow(const TimeNoise& noise, const FrontEndInputs& in);

}  // namespace sim
