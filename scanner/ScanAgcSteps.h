// One step of the scan path's AGC references, as the two spin buttons beside the meters give it:
// the AGC1 reference register of path 1 and the spectrum position that stands for the AGC2
// reference.
#pragma once

#include <cstdint>
#include <optional>

#include "hwaccess/StvDemod.h"

namespace scanner {

// Path 1's AGC1 reference (P1_AGC1REF) one step down or up: the value read, less one unless it is
// 0, or plus one unless it is 255, written and read back. The value read back; nothing when a
// register access failed (the register then keeps what the failed step left).
std::optional<std::uint8_t> StepAgc1RefP1(hw::StvDemod& demod, bool up);

// The spectrum position (the AGC2 reference of path 1) one step down or up, kept in 6 .. 180.
int StepSpectrumPosition(int position, bool up);

inline constexpr int kSpectrumPositionMin = 6;
inline constexpr int kSpectrumPositionMax = 180;

}  // namespace scanner
