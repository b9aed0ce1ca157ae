#include "sim/scenarios/Builtin.h"

#include "sim/signal/DefaultSignal.h"

namespace sim {

namespace {

// A MiniVortlex Pro: two bridges (four channels), the NIM bridge with a 93C66 EEPROM and the
// Pro straps (high GPIO bit 2 low, low GPIO bits 6 and 7 high); NIM type 5: an STV0910 at 0xD2
// with the dual STV6120 tuner (both tuners in one chip) at 0xC0 behind its repeater.
const std::string kDefault = R"(# Built-in scenario "default"
[box]
name = default
model = pro
driver_version = 0x00021224
library_version = 0x00030219

[bridge]
description = MiniVortlex_Pro_TS2
serial = VX1234
eeprom = 93C66
gpio_high = 0x0B
gpio_low = 0xC0

[bridge]
description = MiniVortlex_Pro_TS1
serial = VX1235

[chip demod]
type = stv0910-signal
bus = nim
address = 0xD2

[chip tuner]
type = stv6120
bus = nim
address = 0xC0
behind = demod
)" + DefaultSignalSections();

}  // namespace

const std::string* builtinScenarioText(const std::string& name) {
    if (name == "default") return &kDefault;
    return nullptr;
}

}  // namespace sim
