// Calibration tables of the demodulator measurements: RF level from the tuner AGC, C/N from the
// noise registers. The measured curves are known at a few points; the rows between them are
// interpolated linearly (see DemodTables.cpp for the points and the row grids).
//
// The same module answers the other way round (level or C/N -> a register reading that the
// lookup turns back into that level or C/N), so a simulated chip can produce readings from a
// signal model without a copy of the tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "hwaccess/nim/NimProfile.h"

namespace hw {

// One calibration row: level or C/N (tenths of a dB) first, register value second.
template <class T>
struct CalRow {
    T level;
    T value;
};
using CalRow16 = CalRow<std::uint16_t>;
using CalRow32 = CalRow<std::int32_t>;

// RF level (tuner AGC) tables: NIM types 0 to 2, type 3, types 5 to 7.
extern const std::array<CalRow16, 68> RfLevelTable12;
extern const std::array<CalRow16, 75> RfLevelTable3;
extern const std::array<CalRow16, 68> RfLevelTable567;
// C/N tables for DVB-S.
extern const std::array<CalRow16, 54> CnTableS1;
extern const std::array<CalRow16, 174> CnTableS1Fine;
// C/N tables for DVB-S2.
extern const std::array<CalRow32, 55> CnTableS2;
extern const std::array<CalRow32, 56> CnTableS2Ref87;
extern const std::array<CalRow32, 184> CnTableS2Fine;

// ---- RF level ----

// The RF-level table of a NIM type; empty for types without one (4 and unknown types).
std::span<const CalRow16> RfLevelTableFor(NimType nimType);
// Level of the first row (searching upward) whose register value is at most v; the last row when
// none is. No interpolation.
int RfLevelFromTable(std::span<const CalRow16> table, std::uint16_t v);
// AGCIQIN value -> level in tenths of a dB; nothing for types without a table.
std::optional<int> RfLevelFromAgcIqIn(NimType nimType, std::uint16_t v);
// Inverse: an AGCIQIN value that RfLevelFromAgcIqIn turns into the table row nearest to
// levelTenths (the table ends for levels beyond them); nothing for types without a table.
std::optional<std::uint16_t> AgcIqInForRfLevel(NimType nimType, int levelTenths);

// ---- C/N ----

// The four C/N estimates of the demodulator unit, by the noise register they average.
enum class CnEstimate {
    NOSDATAT,   // DVB-S, NOSDATAT1/0, CnTableS1 with a threshold by AGC2 reference
    NNOSDATAT,  // DVB-S, NNOSDATAT1/0, CnTableS1Fine
    NNOSPLHT,   // DVB-S2, NNOSPLHT1/0 single reads, CnTableS2 / CnTableS2Ref87
    NNOSPLHT2,  // DVB-S2, NNOSPLHT1/0 pair read, CnTableS2Fine / CnTableS2Ref87
};

// Mean noise value -> C/N in tenths of a dB for the estimate and the AGC2 reference in use
// (including the reduction for reference 211 where the estimate applies one). Nothing when
// the estimate has no table for that reference (NOSDATAT with a reference other than 56, 87,
// 211).
std::optional<std::int32_t> CnFromNoise(CnEstimate estimate, std::uint8_t agc2Ref,
                                        std::uint16_t mean);
// Inverse: a mean noise value that CnFromNoise turns into the reachable C/N nearest to
// cnTenths. Nothing where CnFromNoise gives nothing.
std::optional<std::uint16_t> NoiseForCn(CnEstimate estimate, std::uint8_t agc2Ref,
                                        std::int32_t cnTenths);

}  // namespace hw
