// How a tuning choice ends: the panel is published whether the choice changed or not, and only a
// change runs the choice's work (a choice set again to what it was writes nothing to the chip).
#pragma once

#include "common/receiver/TuningCore.h"

namespace vortle::rx {

inline void AfterChoice(TuningCore& tuning, bool changed, void (TuningCore::*work)()) {
    tuning.changed.send(tuning.panel());
    if (changed) (tuning.*work)();
}

}  // namespace vortle::rx
