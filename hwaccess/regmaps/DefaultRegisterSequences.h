// The default register sequences: the fixed (register, value) lists that bring each demodulator
// into the working configuration after detection, and the operations that write them.
//
// The sequences are plain vectors of {address, value} so that a program with its own variant of a
// list can copy one and edit it (change values, drop writes) before writing it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "hwaccess/ChipBus.h"
#include "hwaccess/regmaps/RegisterMaps.h"

namespace hw {

struct RegisterWrite {
    std::uint16_t Address;
    std::uint8_t Value;
    friend bool operator==(const RegisterWrite&, const RegisterWrite&) = default;
};

using RegisterSequence = std::vector<RegisterWrite>;

// The chip's list resolved through its register map, in write order: STV0903 274 writes, STV0913
// 273, STV0910 643 (both paths; each path-2 write goes to the P2_ register of the map).
// No address occurs twice in a list.
const RegisterSequence& DefaultRegisterSequence(DemodChip chip);

// Writes the pairs in order with WriteDemodRegister (which does its own retries); the first failed
// write ends the chain: no later pair is sent, nothing is rolled back, the result is false.
bool WriteRegisterSequence(ChipBus& bus, std::uint8_t demodAddress, std::span<const RegisterWrite> sequence);

// The demodulator unit's initialisations: the chip's default sequence at the given I2C address.
bool InitSTV0903Registers(ChipBus& bus, std::uint8_t demodAddress);
bool InitSTV0913Registers(ChipBus& bus, std::uint8_t demodAddress);
bool InitSTV0910Registers(ChipBus& bus, std::uint8_t demodAddress);

// A variant of a list, as changes against it: new values for registers the list writes, and
// registers whose writes are dropped. Every address must be written by the list.
struct SequenceDelta {
    std::vector<RegisterWrite> Changes;
    std::vector<std::uint16_t> Removals;
};

// Applies the delta in place and returns nullopt; when an address of the delta is not written by
// the list, returns that address and leaves the list unchanged.
std::optional<std::uint16_t> ApplySequenceDelta(RegisterSequence& sequence, const SequenceDelta& delta);

}  // namespace hw
