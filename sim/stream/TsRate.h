// The transport-stream rate a DVB-S or DVB-S2 carrier carries, from its symbol rate and coding.
// The simulated box sends its stream at this rate.
#pragma once

#include <cstdint>
#include <optional>

namespace sim {

// DVB-S: symbol rate x 2 bits x code rate x 188 / 204 (bit/s). Code rates 1/2, 2/3, 3/4, 5/6,
// 6/7, 7/8; nothing for another.
std::optional<double> DvbSTsBitRate(double symbolRate, int numerator, int denominator);

// DVB-S2 with a MODCOD number 1..28 (QPSK 1/4 .. 32APSK 9/10): symbol rate x bits per symbol x
// DFL / PLFRAME length, with DFL = LDPC information length - BCH parity - 80 header bits and the
// PLFRAME of N bits, 90 header symbols and, with pilots, 36 pilot symbols per 16 slots.
// Nothing for an unknown MODCOD, or 9/10 with short frames.
std::optional<double> DvbS2TsBitRate(double symbolRate, int modcod, bool shortFrame, bool pilots);

// Bytes per second of a bit rate, rounded to the nearest.
std::uint64_t TsByteRate(double bitsPerSecond);

}  // namespace sim
