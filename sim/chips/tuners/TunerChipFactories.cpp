// Scenario factories of the tuner-bus chips:
//
//   [chip tuner]
//   type = stv6120            stv6110, stv6111, stv6120, stb6100 (address 0xC0) or
//                             stvvglna (the variable-gain amplifier, 0xC8)
//   address = 0xC6            optional: 8-bit write address
//   behind = demod            the demodulator whose repeater reaches the chip
//   comparison_khz = 15000    stv6111 only: the synthesiser's comparison frequency; by default
//                             the board's: 15000 behind an STV0910 (the dual-tuner board, whose
//                             30 MHz crystal clocks the tuners halved), 16000 elsewhere (the
//                             STV0913 board's 16 MHz crystal)
//   calibration_reads = 3     optional: reads for which a started calibration bit stays set
//   calibration_stuck = yes   optional: calibration bits never clear
#include <memory>

#include "sim/ChipRegistry.h"
#include "sim/SimBox.h"
#include "sim/chips/tuners/SimTuners.h"

namespace sim {
namespace {

std::uint8_t Address(const ScenarioSection& s, std::uint8_t fallback) {
    const std::int64_t v = s.integer("address", fallback);
    if (v < 0 || v > 0xFF) throw ScenarioError(s.where(s.find("address")) + "address is not a byte value");
    return static_cast<std::uint8_t>(v);
}

// The comparison frequency of an STV6111 on its board: the dual-tuner board clocks its tuners
// from the STV0910's 30 MHz crystal, halved; the STV0913 board from its 16 MHz crystal.
std::int64_t Stv6111BoardComparisonKHz(const ScenarioSection& s, SimBox& box) {
    const std::string behind = s.text("behind");
    if (behind.empty()) return 16000;
    int n = 0;
    for (const ScenarioSection* chip : box.scenario().sections("chip")) {
        ++n;
        std::string type = chip->text("type");
        const std::string id = chip->label.empty() ? chip->text("id", type + std::to_string(n)) : chip->label;
        if (id != behind) continue;
        for (char& c : type) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return type.rfind("stv0910", 0) == 0 ? 15000 : 16000;
    }
    return 16000;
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
VORTLE_SIM_REGISTER_CHIP(stv6111, [](const ScenarioSection& s, SimBox& box) {
    const std::int64_t comparison = s.integer("comparison_khz", Stv6111BoardComparisonKHz(s, box));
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
