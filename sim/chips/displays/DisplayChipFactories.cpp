// Scenario factories of the front-panel displays:
//
//   [chip oled]
//   type = ssd1306            the 128 x 64 OLED (address 0x78) or digole (address 0x4E)
//   bus = nim                 nim or ext
//   address = 0x7A            optional: 8-bit write address
//
// and type = hd44780, a 20 x 4 text display behind a PCF8574 expander (address 0x4E; 0x7E for a
// PCF8574A).
#include <memory>

#include "sim/ChipRegistry.h"
#include "sim/chips/displays/SimDigole.h"
#include "sim/chips/displays/SimHd44780.h"
#include "sim/chips/displays/SimSsd1306.h"

namespace sim {
namespace {

std::uint8_t DisplayAddress(const ScenarioSection& s, std::uint8_t fallback) {
    const std::int64_t v = s.integer("address", fallback);
    if (v < 0 || v > 0xFF) throw ScenarioError(s.where(s.find("address")) + "address is not a byte value");
    return static_cast<std::uint8_t>(v);
}

}  // namespace

VORTLE_SIM_REGISTER_CHIP(ssd1306, [](const ScenarioSection& s, SimBox&) {
    return std::unique_ptr<I2cSlave>(std::make_unique<SimSsd1306>(DisplayAddress(s, 0x78)));
});
VORTLE_SIM_REGISTER_CHIP(digole, [](const ScenarioSection& s, SimBox&) {
    return std::unique_ptr<I2cSlave>(std::make_unique<SimDigole>(DisplayAddress(s, 0x4E)));
});

VORTLE_SIM_REGISTER_CHIP(hd44780, [](const ScenarioSection& s, SimBox&) {
    return std::unique_ptr<I2cSlave>(std::make_unique<SimHd44780>(DisplayAddress(s, 0x4E)));
});

}  // namespace sim
