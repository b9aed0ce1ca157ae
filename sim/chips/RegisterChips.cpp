// Scenario factories of the register-level chips:
//
//   [chip demod]
//   type = stv0910            stv0903 (0xD0, identity 0x20), stv0913 (0xD0, 0x51),
//                             stv0910 (0xD2, 0x51), each powering on with its chip's reset
//                             values, or demodulator (0xD0, 0x20) with every register 0
//   address = 0xD6            optional: 8-bit write address
//   identity = 0x51           optional: value of 0xF100
//   reg_f12a = 0x38           optional, repeatable: power-on value of a register (hex number)
//   nack_address = 3          optional: refuse the chip's first 3 address bytes (-1: always)
//
//   [chip lna]
//   type = register8          a tuner-bus chip with an 8-bit register pointer
//   address = 0xC8
//   registers = 16            optional: size of the register file (default 16)
//   reg_00 = 0x12             optional, repeatable: power-on values
//   nack_address = 2          optional
//
// The demodulators follow the NIM reset line of the box.
#include <memory>
#include <string>
#include <vector>

#include "sim/ChipRegistry.h"
#include "sim/SimBox.h"
#include "sim/chips/AddressFaults.h"
#include "sim/chips/SimDemodulator.h"
#include "sim/chips/tuners/TunerChipBase.h"

namespace sim {
namespace {

std::uint8_t byteValue(const ScenarioSection& s, const ScenarioEntry& e, std::int64_t v) {
    if (v < 0 || v > 0xFF) throw ScenarioError(s.where(&e) + "\"" + e.key + "\" is not a byte value");
    return static_cast<std::uint8_t>(v);
}

std::uint8_t byteKey(const ScenarioSection& s, const char* key, std::uint8_t fallback) {
    const ScenarioEntry* e = s.find(key);
    if (!e) return fallback;
    return byteValue(s, *e, s.integer(key, fallback));
}

// Calls set(register, value) for every "reg_<hex>" entry.
template <class Set>
void powerOnValues(const ScenarioSection& s, std::int64_t registerCount, Set set) {
    for (const ScenarioEntry& e : s.entries) {
        if (e.key.rfind("reg_", 0) != 0) continue;
        std::int64_t r = 0;
        std::int64_t v = 0;
        if (!parseInteger("0x" + e.key.substr(4), r) || r < 0 || r >= registerCount)
            throw ScenarioError(s.where(&e) + "\"" + e.key + "\" names no register");
        if (!parseInteger(e.value, v)) throw ScenarioError(s.where(&e) + "\"" + e.value + "\" is not a number");
        set(r, byteValue(s, e, v));
    }
}

std::unique_ptr<I2cSlave> withFaults(const ScenarioSection& s, std::unique_ptr<I2cSlave> chip, std::uint8_t address) {
    if (!s.has("nack_address")) return chip;
    auto faults = std::make_unique<AddressFaults>(std::move(chip), address);
    faults->nackAddress(static_cast<int>(s.integer("nack_address", 0)));
    return faults;
}

std::unique_ptr<I2cSlave> makeDemodulator(const ScenarioSection& s, SimBox& box, std::uint8_t address,
                                          std::uint8_t identity, std::optional<hw::DemodChip> chip) {
    address = byteKey(s, "address", address);
    auto demod = std::make_unique<SimDemodulator>(address, byteKey(s, "identity", identity), chip);
    powerOnValues(s, 0x10000, [&](std::int64_t r, std::uint8_t v) {
        demod->setPowerOnValue(static_cast<std::uint16_t>(r), v);
    });
    SimDemodulator* raw = demod.get();
    // The box owns the chip and its observers together; neither outlives the other.
    box.addResetObserver([raw](bool asserted) { raw->nimReset(asserted); });
    return withFaults(s, std::move(demod), address);
}

std::unique_ptr<I2cSlave> makeRegister8(const ScenarioSection& s, SimBox&) {
    if (!s.has("address")) throw ScenarioError(s.where() + "a register8 chip needs an address");
    const std::uint8_t address = byteKey(s, "address", 0);
    const std::int64_t count = s.integer("registers", 16);
    if (count < 1 || count > 256) throw ScenarioError(s.where(s.find("registers")) + "registers must be 1 to 256");
    std::vector<std::uint8_t> values(static_cast<std::size_t>(count), 0);
    powerOnValues(s, count, [&](std::int64_t r, std::uint8_t v) { values[static_cast<std::size_t>(r)] = v; });
    return withFaults(s, std::make_unique<TunerChipBase>(address, std::move(values)), address);
}

}  // namespace

namespace {

// The named demodulator types are register-level stand-ins: a fuller model registered under the
// same name (by the signal model) wins whatever the order of static initialisation.
struct DefaultChipRegistration {
    DefaultChipRegistration(const char* type, ChipRegistry::Factory factory) {
        if (!ChipRegistry::global().contains(type)) ChipRegistry::global().add(type, std::move(factory));
    }
};

VORTLE_SIM_REGISTER_CHIP(demodulator, [](const ScenarioSection& s, SimBox& box) {
    return makeDemodulator(s, box, 0xD0, 0x20, std::nullopt);
});
const DefaultChipRegistration kStv0903("stv0903", [](const ScenarioSection& s, SimBox& box) {
    return makeDemodulator(s, box, 0xD0, 0x20, hw::DemodChip::STV0903);
});
const DefaultChipRegistration kStv0913("stv0913", [](const ScenarioSection& s, SimBox& box) {
    return makeDemodulator(s, box, 0xD0, 0x51, hw::DemodChip::STV0913);
});
const DefaultChipRegistration kStv0910("stv0910", [](const ScenarioSection& s, SimBox& box) {
    return makeDemodulator(s, box, 0xD2, 0x51, hw::DemodChip::STV0910);
});

}  // namespace

VORTLE_SIM_REGISTER_CHIP(register8, makeRegister8);

}  // namespace sim
