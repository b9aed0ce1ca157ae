// Status and measurement operations of the demodulator unit (STV0903, STV0913, STV0910).
//
// One operation per register group. Each returns true when every register transfer succeeded;
// it stops at the first failed transfer with false, leaving the outputs written before the
// failure with their new values and the others untouched. Results come through output
// parameters; the path offset (0 for path 1, 0x200 for path 2 of the STV0910), where there is
// one, is the last parameter and is subtracted from the path-1 register address. All transfers
// go to demod.DemodAddress. Levels and C/N are in tenths of a dB, carrier offsets in kHz,
// symbol rates in S/s.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "hwaccess/StvDemod.h"
#include "hwaccess/demod/RegisterForms.h"

namespace hw {

bool GetPowerIQ(StvDemod& demod, std::uint8_t& powerI, std::uint8_t& powerQ, std::uint16_t pathOffset,
                PairRead pairRead = PairRead::OneTransfer);
// One constellation point, I and Q as signed bytes.
bool GetSymbolIQ(StvDemod& demod, std::int32_t& i, std::int32_t& q, std::uint16_t pathOffset);
// Constellation points read one after another with no decision between them, so that the bus
// answers them together (one USB round trip on the MPSSE engine). Each point says whether its own
// read succeeded; true when all did.
struct SymbolIQ {
    std::int32_t i = 0;
    std::int32_t q = 0;
    bool ok = false;
};
bool GetSymbolIQs(StvDemod& demod, std::span<SymbolIQ> points, std::uint16_t pathOffset);
bool GetAGC1AMM(StvDemod& demod, std::uint8_t& value, std::uint16_t pathOffset);
bool GetAGC1QUAD(StvDemod& demod, std::uint8_t& value, std::uint16_t pathOffset);
bool GetDCOffsetIQ(StvDemod& demod, std::int32_t& i, std::int32_t& q, std::uint16_t pathOffset);
// Tap n = signed EQUAIn + signed EQUAQn.
bool GetEqualizerTaps(StvDemod& demod, std::array<std::int32_t, 8>& taps, std::uint16_t pathOffset);
// The tuner AGC value and the RF level of the NIM type's table (type 4: the level is untouched).
bool GetAGCIQIn(StvDemod& demod, NimType nimType, std::uint16_t& value, std::int32_t& level,
                std::uint16_t pathOffset, PairRead pairRead = PairRead::OneTransfer);
bool GetAGC1CN(StvDemod& demod, std::uint8_t& beta, std::uint8_t& pwm, std::uint16_t pathOffset);
bool GetIQConst(StvDemod& demod, std::uint8_t& mode, std::uint8_t& point, std::uint16_t pathOffset);
bool GetNOSCFG(StvDemod& demod, std::uint8_t& value, std::uint16_t pathOffset);
bool GetLDI(StvDemod& demod, std::uint8_t& value, std::uint16_t pathOffset);
bool GetDemodSearchState(StvDemod& demod, std::uint8_t& state, std::uint16_t pathOffset);
// DMDSTATE, DSTATUS, VSTATUSVIT, PDELSTATUS1 (third of three reads), TSSTATUS.
bool GetDemodStatus(StvDemod& demod, std::uint8_t& dmdstate, std::uint8_t& dstatus, std::uint8_t& vstatusvit,
                    std::uint8_t& pdelstatus1, std::uint8_t& tsstatus, std::uint16_t pathOffset);
// DVB-S code rate as a byte, numerator and denominator as two hex digits (0x34 for 3/4; 0 unknown).
bool GetViterbiPuncture(StvDemod& demod, std::uint8_t& codeRate, std::uint16_t pathOffset);
bool GetModcodNames(StvDemod& demod, std::uint8_t& frameType, std::uint8_t& modcod, std::string& modulation,
                    std::string& codeRate, std::uint16_t pathOffset);
// AGC2 integrator value, its limits and the level correction G (tenths of a dB, -460..0).
// srKs: symbol rate asked (kS/s); agc2Ref: the AGC2 reference chosen (56, 87, 211; any other
// counts as 87). NIM types 0 and 4 leave hmax, hmin and g as they were (g limited to -460..0).
bool GetAGC2Level(StvDemod& demod, NimType nimType, std::uint32_t srKs, int agc2Ref, std::uint16_t& a,
                  std::uint32_t& hmax, std::int32_t& hmin, std::int32_t& g, std::uint16_t pathOffset,
                  PairRead pairRead = PairRead::OneTransfer);
bool GetAGC2O(StvDemod& demod, std::uint8_t& value, std::uint16_t pathOffset);
bool GetAGC2Ref(StvDemod& demod, std::uint8_t& value, std::uint16_t pathOffset);
bool GetNoiseData(StvDemod& demod, std::uint8_t& high, std::uint8_t& low, std::uint16_t pathOffset,
                  PairRead pairRead = PairRead::OneTransfer);

// C/N estimates: 5 ms settle, sixteen noise samples 1 ms apart, their mean and the C/N of the
// table the AGC2 reference selects. A wait served by the millisecond fallback or a failed noise
// read ends with false and writes neither output. GetMERFromNOSDATAT with an AGC2 reference
// other than 56, 87, 211 writes the mean but no C/N and returns true.
bool GetMERFromNOSDATAT(StvDemod& demod, std::uint16_t& mean, std::int32_t& cnTenths, std::uint16_t pathOffset);
bool GetMERFromNNOSDATAT(StvDemod& demod, std::uint16_t& mean, std::int32_t& cnTenths, std::uint16_t pathOffset);
bool GetMERFromNNOSPLHT(StvDemod& demod, std::uint16_t& mean, std::int32_t& cnTenths, std::uint16_t pathOffset);
bool GetMERFromNNOSPLHT2(StvDemod& demod, std::uint16_t& mean, std::int32_t& cnTenths, std::uint16_t pathOffset,
                         PairRead pairRead = PairRead::OneTransfer);

// Viterbi error rate as a percentage 0..100.
bool GetVError(StvDemod& demod, std::uint8_t& percent, std::uint16_t pathOffset);
bool GetErrorCounters(StvDemod& demod, std::uint32_t& counter1, std::uint32_t& counter2, std::uint16_t pathOffset,
                      ErrorCounterOrder order = ErrorCounterOrder::HighLowMiddle);
// The symbol rate of a path from the master clock given, its timing deviation, and SFR3..SFR0
// (sfr[0] = SFR3), in the reading's form; the rate and the SFR bytes are written once they are
// read, the deviation once TMGREG2..0 are.
bool GetSymbolRateOf(StvDemod& demod, std::uint16_t pathOffset, std::uint32_t masterClock,
                     const SymbolRateReading& reading, std::uint32_t& symbolRate, std::int32_t& deviation,
                     std::array<std::uint8_t, 4>& sfr);
// Path 1, MasterClock, single reads, integer step.
bool GetSymbolRate(StvDemod& demod, std::uint32_t& symbolRate, std::int32_t& deviation,
                   std::array<std::uint8_t, 4>& sfr);
// Path 2 of the STV0910, MasterClockDual, the runs in one transfer each, the product form.
bool GetSymbolRateP2(StvDemod& demod, std::uint32_t& symbolRate, std::int32_t& deviation);
// At 0xF522 - demod.PathOffset.
bool GetLockTime(StvDemod& demod, NimType nimType, double& ms);
bool GetTSBitrate(StvDemod& demod, NimType nimType, double& bitsPerSecond, std::uint16_t pathOffset);
// TSSPEED first; the output clock, or no clock when it has no value (TSSPEED 0, a zero divider,
// TSDIVN modes 2 and 3). The form may read TSDIVN in any case, and fix the master clock.
bool GetTSSpeed(StvDemod& demod, NimType nimType, std::uint8_t& tsspeed, std::optional<std::uint32_t>& clockHz,
                std::uint16_t pathOffset, const StreamClockForm& form = {});
bool GetCarrierOffset(StvDemod& demod, NimType nimType, std::int32_t& offsetKHz, std::uint16_t pathOffset,
                      PairRead tripleRead = PairRead::OneTransfer);

// ---- Groups of several operations in one run ----
// The operations below, queued on one batch with other groups and taken apart after its run:
// the groups share one USB round trip, and each gives the outputs and the result its operation
// alone gives. Queue* returns where the group's transfers lie in the batch.
class DemodBatch;
struct BatchSlice {
    std::size_t first = 0, count = 0;
};
// The symbol rate's reading of a chip: path 1 with MasterClock (single-path chips), or path 2 of
// the STV0910 with MasterClockDual (GetSymbolRate, GetSymbolRateP2).
struct SymbolRateSource {
    std::uint16_t pathOffset = 0;
    std::uint32_t masterClock = 0;
    SymbolRateReading reading;
};
SymbolRateSource SymbolRateSourceOf(const StvDemod& demod, bool dualPath);
BatchSlice QueueCarrierOffset(DemodBatch& b, std::uint16_t pathOffset, PairRead tripleRead = PairRead::OneTransfer);
bool TakeCarrierOffset(const DemodBatch& b, BatchSlice s, const StvDemod& demod, NimType nimType,
                       std::int32_t& offsetKHz);
BatchSlice QueueSymbolRate(DemodBatch& b, const SymbolRateSource& source);
bool TakeSymbolRate(const DemodBatch& b, BatchSlice s, const SymbolRateSource& source, std::uint32_t& symbolRate,
                    std::int32_t& deviation, std::array<std::uint8_t, 4>& sfr);
BatchSlice QueueTimingLock(DemodBatch& b, std::uint16_t pathOffset, PairRead pairRead = PairRead::OneTransfer);
bool TakeTimingLock(const DemodBatch& b, BatchSlice s, std::int16_t& value);
BatchSlice QueueNoiseData(DemodBatch& b, std::uint16_t pathOffset, PairRead pairRead = PairRead::OneTransfer);
BatchSlice QueuePowerIQ(DemodBatch& b, std::uint16_t pathOffset, PairRead pairRead = PairRead::OneTransfer);
// Noise data or I/Q power: the two bytes of the pair.
bool TakeBytePair(const DemodBatch& b, BatchSlice s, std::uint8_t& high, std::uint8_t& low);
BatchSlice QueueVError(DemodBatch& b, std::uint16_t pathOffset);
bool TakeVError(const DemodBatch& b, BatchSlice s, std::uint8_t& percent);
BatchSlice QueueErrorCounters(DemodBatch& b, std::uint16_t pathOffset,
                              ErrorCounterOrder order = ErrorCounterOrder::HighLowMiddle);
bool TakeErrorCounters(const DemodBatch& b, BatchSlice s, std::uint32_t& counter1, std::uint32_t& counter2,
                       ErrorCounterOrder order = ErrorCounterOrder::HighLowMiddle);
BatchSlice QueueAGCIQIn(DemodBatch& b, std::uint16_t pathOffset, PairRead pairRead = PairRead::OneTransfer);
bool TakeAGCIQIn(const DemodBatch& b, BatchSlice s, NimType nimType, std::uint16_t& value, std::int32_t& level);
BatchSlice QueueAGC2Level(DemodBatch& b, std::uint16_t pathOffset, PairRead pairRead = PairRead::OneTransfer);
bool TakeAGC2Level(const DemodBatch& b, BatchSlice s, const StvDemod& demod, NimType nimType, std::uint32_t srKs,
                   int agc2Ref, std::uint16_t& a, std::uint32_t& hmax, std::int32_t& hmin, std::int32_t& g);
BatchSlice QueueDCOffsetIQ(DemodBatch& b, std::uint16_t pathOffset);
bool TakeDCOffsetIQ(const DemodBatch& b, BatchSlice s, std::int32_t& i, std::int32_t& q);
BatchSlice QueueEqualizerTaps(DemodBatch& b, std::uint16_t pathOffset);
bool TakeEqualizerTaps(const DemodBatch& b, BatchSlice s, std::array<std::int32_t, 8>& taps);
// One register (its address as given).
BatchSlice QueueRegister(DemodBatch& b, std::uint16_t reg);
bool TakeRegister(const DemodBatch& b, BatchSlice s, std::uint8_t& value);

bool GetCarrierLimits(StvDemod& demod, std::int16_t& upper, std::int16_t& lower, std::uint16_t pathOffset);
BatchSlice QueueCarrierLimits(DemodBatch& b, std::uint16_t pathOffset);
bool TakeCarrierLimits(const DemodBatch& b, BatchSlice s, std::int16_t& upper, std::int16_t& lower);
bool GetTimingLock(StvDemod& demod, std::int16_t& value, std::uint16_t pathOffset,
                   PairRead pairRead = PairRead::OneTransfer);
bool GetViterbiPunctures(StvDemod& demod, std::uint8_t& value, std::uint16_t pathOffset);
bool GetModcodList(StvDemod& demod, std::array<std::uint8_t, 16>& list, std::uint16_t pathOffset);
// AGC1CFG bits 7..6, 5..4, 3..2.
bool GetIQCompensation(StvDemod& demod, std::uint8_t& dcOffset, std::uint8_t& amplitude, std::uint8_t& quadrature,
                       std::uint16_t pathOffset);

}  // namespace hw
