// Helpers of the tuning part's sources.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/receiver/TuningCore.h"

namespace vortle::rx {

// How a tuning choice ends: the panel is published whether the choice changed or not, and only a
// change runs the choice's work (a choice set again to what it was writes nothing to the chip).
inline void AfterChoice(TuningCore& tuning, bool changed, void (TuningCore::*work)()) {
    tuning.changed.send(tuning.panel());
    if (changed) (tuning.*work)();
}

// A register byte as the panels show it: "$" and two upper-case hex digits.
inline std::string RegisterByteText(std::uint8_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "$%.2X", v);
    return b;
}

}  // namespace vortle::rx
