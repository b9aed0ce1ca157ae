// What a measurement tick reads from the demodulator once its lock decisions are made: plain
// values, one member per read group, read from a copy of what the reads depend on. The reading
// touches the bus and nothing else, so it may run on the bus thread; the tick then shows it on
// the window's thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/display/ReceptionDisplay.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/nim/NimProfile.h"

namespace vortle::rx {

// What the reads depend on, copied when the tick asks for them. The flags choose the groups.
struct TickReadParams {
    bool hardware = false;      // a box is there (else nothing is read)
    hw::NimType nim = hw::NimType::None;
    std::uint16_t path = 0;
    bool dual = false;          // the dual-path chip
    bool s2 = false;            // DVB-S2 applies (reported or chosen)
    bool viterbiOrLdpc = false;  // the Viterbi/LDPC lamp is on (the error rate is read)
    bool debug = false;          // the debug panel's reads
    std::int32_t cnTenths = 0;   // the C/N shown (kept when an estimate gives none)
    std::uint32_t symbolRateKs = 0;  // the symbol rate asked (the AGC2 level's correction)
    int agc2Reference = 0;           // the AGC2 reference read back

    bool level = false, carrierLock = false;
    bool carrierOffset = false, symbolRate = false, timingLock = false, cn = false, noise = false, vber = false,
         errors = false, errorCounters = false, iqPower = false, extra = false, debugReads = false;
};

struct TickReading {
    TickReadParams asked;

    // The RF level's two AGC read-outs and the carrier lock indicator.
    std::optional<display::Agc1Reading> agc1;
    std::optional<display::Agc2Reading> agc2;
    std::optional<std::uint8_t> carrierLockIndicator;
    std::optional<std::int32_t> carrierOffsetKHz;
    struct SymbolRate {
        bool ok = false;
        std::uint32_t rate = 0;
        std::int32_t deviation = 0;
        std::array<std::uint8_t, 4> sfr{};
    } symbolRate;
    std::optional<std::int16_t> timingLock;
    struct Cn {
        bool read = false;
        std::uint16_t mean = 0;
        std::int32_t tenths = 0;
    } cn;
    std::optional<int> noiseSample;
    std::optional<std::uint8_t> vberPercent;
    struct Ldpc {
        bool read = false;
        std::uint8_t err1 = 0, err0 = 0;
        bool clearFailed = false;  // the single-path chip's counters were not cleared: the step ends
        std::optional<std::uint8_t> bch;
    } ldpc;
    std::optional<std::array<std::uint32_t, 2>> errorCounters;
    std::optional<std::array<std::uint8_t, 2>> iqPower;
    // The extra panel's read-outs.
    std::optional<std::array<std::int32_t, 8>> equaliserTaps;
    std::optional<std::array<std::int32_t, 2>> dcOffset;
    std::optional<std::uint8_t> iqAmplitude, iqQuadrature;
    // The debug panel's read-outs.
    std::optional<std::uint8_t> viterbiStatus;
    struct TsSpeed {
        bool ok = false;
        std::uint8_t speed = 0;
        std::optional<std::uint32_t> clockHz;
    } tsSpeed;
    std::optional<double> fifoBitrate;
    std::optional<std::uint8_t> dstatus3;
};

// Reads the groups asked for, in the tick's order; groups with no wait or decision between them
// share one round trip.
TickReading ReadTick(hw::StvDemod& demod, const TickReadParams& p);

}  // namespace vortle::rx
