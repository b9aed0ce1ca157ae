// Scenarios built into the simulator (chosen with VORTLE_SIM=<name>).
#pragma once

#include <string>

namespace sim {

// The text of a built-in scenario ("default"), or null.
const std::string* builtinScenarioText(const std::string& name);

}  // namespace sim
