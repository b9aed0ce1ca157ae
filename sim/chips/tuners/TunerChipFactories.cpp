// Scenario factories of the tuner-bus chips:
//
//   [chip tuner]
//   type = stv6120            stv6110, stv6111, stv6120, stb6100 (address 0xC0) or
//                             stvvglna (the variable-gain amplifier, 0xC8)
//   address = 0xC6            optional: 8-bit write address
//   behind = demod            the demodulator whose repeater reaches the chip
//   comparison_khz = 15000    stv6111 only: 16000 on the STV0913 board (default), 15000 on the
//                             dual-tuner board
//   calibration_reads = 3     optional: reads for which a started calibration bit stays set
//   calibration_stuck = yes   optional: calibration bits never clear
#include <memory>

#include "sim/ChipRegistry.h"
#include "sim/chips/tuners/SimTuners.h"

namespace sim {
namespace {

std::uint8_t Address(const ScenarioSection& s, std::uint8_t fallback) {
    const std::int64_t v = s.integer("address", fallback);
    if (v < 0 || v > 0xFF) throw ScenarioError(s.where(s.find("address")) + "address is not a byte value");
    return static_cast<std::uint8_t>(v);
}

template <class Chip>
std::unique_ptr<I2cSlave> Configure(const ScenarioSection& s, std::unique_ptr<Chip> chip) {
    const std::int64_t reads = s.integer("calibration_reads", 3);
    if (reads < 0 || reads > 1000)
        throw ScenarioError(s.where(s.find("calibration_reads")) + "calibration_reads must be 0 to 1000");
    chip->setCalibrationReads(static_cast<int>(reads));
    chip->setCalibrationStuck(s.flag("calibration_stuck", false));
    return chip;
}

}  // namespace

VORTLE_SIM_REGISTER_CHIP(stv6110, [](const ScenarioSection& s, SimBox&) {
    return Configure(s, std::make_unique<SimSTV6110>(Address(s, 0xC0)));
});
VORTLE_SIM_REGISTER_CHIP(stv6111, [](const ScenarioSection& s, SimBox&) {
    const std::int64_t comparison = s.integer("comparison_khz", 16000);
    if (comparison <= 0 || comparison > 100000)
        throw ScenarioError(s.where(s.find("comparison_khz")) + "comparison_khz is out of range");
    return Configure(s, std::make_unique<SimSTV6111>(Address(s, 0xC0),
                                                     static_cast<std::uint32_t>(comparison)));
});
VORTLE_SIM_REGISTER_CHIP(stv6120, [](const ScenarioSection& s, SimBox&) {
    return Configure(s, std::make_unique<SimSTV6120>(Address(s, 0xC0)));
});
VORTLE_SIM_REGISTER_CHIP(stb6100, [](const ScenarioSection& s, SimBox&) {
    return Configure(s, std::make_unique<SimSTB6100>(Address(s, 0xC0)));
});
VORTLE_SIM_REGISTER_CHIP(stvvglna, [](const ScenarioSection& s, SimBox&) {
    auto lna = std::make_unique<SimAmplifier>(Address(s, 0xC8));
    lna->setControlGain(static_cast<int>(s.integer("gain_code", 16)),
                        static_cast<int>(s.integer("gain_step", 2)));
    return std::unique_ptr<I2cSlave>(std::move(lna));
});

}  // namespace sim
