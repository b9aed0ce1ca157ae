/*
 * Steps path 1's AGC1 reference register by one within 0..255 and confirms the result by reading
 * it back. Steps the spectrum position by one within its fixed bounds. Neither step wraps at the
 * ends.
 */
#include "scanner/ScanAgcSteps.h"

#include <algorithm>

#include "hwaccess/regmaps/Registers.h"

namespace scanner {

std::optional<std::uint8_t> StepAgc1RefP1(hw::StvDemod& demod, bool up) {
    std::uint8_t v = 0;
    if (!demod.ReadSTVRegister(hw::reg::AGC1REF, v)) return std::nullopt;
    // At 255 going up, or 0 going down, the same value is written back unchanged.
    if (up && v < 255) ++v;
    if (!up && v > 0) --v;
    if (!demod.WriteSTVRegister(hw::reg::AGC1REF, v)) return std::nullopt;
    std::uint8_t back = 0;
    if (!demod.ReadSTVRegister(hw::reg::AGC1REF, back)) return std::nullopt;
    return back;
}

int StepSpectrumPosition(int position, bool up) {
    return std::clamp(position + (up ? 1 : -1), kSpectrumPositionMin, kSpectrumPositionMax);
}

}  // namespace scanner
