// Choice of the FTDI device layer for a program: the simulated box when the environment variable
// VORTLE_SIM is set (a scenario file path, or "default" for the built-in scenario), the libftdi1
// back-end for a real box otherwise.
#pragma once

#include <memory>

#include "platform/Clock.h"
#include "platform/ftdi/FtdiLibrary.h"

namespace sim {

// Throws sim::ScenarioError when VORTLE_SIM names a scenario that cannot be read.
std::unique_ptr<platform::FtdiLibrary> openFtdiBackend();
// The same with the clock the simulated box runs on (systemClock() above).
std::unique_ptr<platform::FtdiLibrary> openFtdiBackend(platform::Clock& clock);

}  // namespace sim
