// The scanner's register operations on the dual-path STV0910, under the names its windows use.
// Each is the shared demodulator operation (hw/demod) in the scanner's forms (hw::kScannerRegisters):
// register pairs and runs read one register at a time, the first error counter read in address
// order, the symbol-rate window with its own floor and conversion limits and a timing deviation
// of its own rounding, the stream clock from a fixed master clock; path 1 and path 2 at the path
// offsets 0 and 0x200. All go through the demodulator unit at its current address unless the NIM
// table names another. Every operation returns false at its first failed transfer; out-values
// obtained before keep what they got.
#pragma once

#include <cstdint>
#include <string>

#include "hwaccess/StvDemod.h"
#include "hwaccess/nim/NimProfile.h"

namespace scanner {

bool GetPowerIQP(hw::StvDemod& d, std::uint8_t& powerI, std::uint8_t& powerQ, std::uint16_t pathOffset);
bool GetNoiseDataP(hw::StvDemod& d, std::uint8_t& high, std::uint8_t& low, std::uint16_t pathOffset);
bool GetTimingLockP(hw::StvDemod& d, std::int32_t& value, std::uint16_t pathOffset);
bool GetErrorCountersP(hw::StvDemod& d, std::uint32_t& counter1, std::uint32_t& counter2, std::uint16_t pathOffset);
bool GetCarrierOffsetP(hw::StvDemod& d, hw::NimType nimType, std::int32_t& offset, std::uint16_t pathOffset);
// The shared AGC1, AGC2 and DVB-S2 noise readers with their register pairs (AGCIQIN1:0, AGC2I1:0,
// NNOSPLHT1:0) read as two single reads; levels, tables and waits are the shared ones.
bool GetAGCIQInP(hw::StvDemod& d, hw::NimType nimType, std::uint16_t& raw, std::int32_t& level,
                 std::uint16_t pathOffset);
bool GetAGC2LevelP(hw::StvDemod& d, hw::NimType nimType, std::uint32_t srKs, int agc2Ref, std::uint16_t& a,
                   std::uint32_t& hmax, std::int32_t& hmin, std::int32_t& g, std::uint16_t pathOffset);
bool GetMERFromNNOSPLHTP(hw::StvDemod& d, std::uint16_t& mean, std::int32_t& value, std::uint16_t pathOffset);
// Bit rate from the master clock the counter runs on: the STV0910 clock on the dual-path NIMs,
// the single-path clock otherwise; rounded to the nearest bit/s.
bool GetTSBitrateP(hw::StvDemod& d, hw::NimType nimType, std::uint32_t& bitRate, std::uint16_t pathOffset);
// Speed from the fixed 540 MHz numerator; left as it is for TSSPEED 0 or an unknown divider mode.
bool GetTSSpeedP(hw::StvDemod& d, std::uint32_t& speed, std::uint8_t& tsspeed, std::uint16_t pathOffset);
// "DummyPL", "<rate> <modulation>" for MODCOD 1..28, empty for 29..31.
std::string ModcodName(std::uint8_t modcod);
bool GetModcodName(hw::StvDemod& d, std::string& name, std::uint8_t& modcod, std::uint8_t& frameFlags,
                   std::uint16_t pathOffset);
// Level of an attenuator read-back r: the first table row whose bound is at most r, minus 630.
std::int32_t AttenuatorLevel(std::uint16_t r);
bool SetAttenuator(hw::StvDemod& d, std::uint16_t value, std::int32_t& level, std::uint16_t pathOffset);

// Low-rate mode of the STV0910 (the dual-path NIMs only): multiplier 9 (67.5 MHz) or 18
// (135 MHz), at the NIM's demodulator address; the unit's current address is not changed.
bool SetLowSymbolRateModeScan(hw::StvDemod& d, hw::NimType nimType, bool low);

// Register value of a rate in S/s below and above the form threshold.
std::uint32_t SymbolRateCode(std::uint64_t rate, std::uint32_t masterClock, std::uint64_t threshold);
bool SetSymbolRateScan(hw::StvDemod& d, std::uint32_t rateKs, std::uint8_t margin, std::uint32_t& init);
bool SetSymbolRateP2Scanner(hw::StvDemod& d, std::uint32_t rateKs, std::uint8_t margin, std::uint32_t& init);
// The receive path's symbol-rate window: path 2 of the STV0910 (SetSymbolRateP2Scanner), or the
// one path of a single-path chip, which the sweep shares, in the master clock that chip runs at.
bool SetSymbolRateReceivePath(hw::StvDemod& d, hw::NimType nimType, std::uint32_t rateKs, std::uint8_t margin,
                              std::uint32_t& init);
// Symbol rate in S/s and timing deviation of path 1 (path 2), with the four SFR bytes.
bool GetSymbolRateP1(hw::StvDemod& d, std::uint32_t& rate, std::int32_t& deviation, std::uint8_t& sfr3,
                     std::uint8_t& sfr2, std::uint8_t& sfr1, std::uint8_t& sfr0);
bool GetSymbolRateP2Scanner(hw::StvDemod& d, std::uint32_t& rate, std::int32_t& deviation, std::uint8_t& sfr3,
                            std::uint8_t& sfr2, std::uint8_t& sfr1, std::uint8_t& sfr0);

}  // namespace scanner
