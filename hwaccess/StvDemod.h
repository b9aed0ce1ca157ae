// The demodulator unit's state and its register entries: the detected chip's address, the path
// offset of the receive path, and the master clocks. Chip operations (tuners, amplifier,
// demodulator status and configuration) are built on it.
#pragma once

#include <cstdint>

#include "hwaccess/ChipBus.h"

namespace hw {

class StvDemod {
public:
    explicit StvDemod(ChipBus& bus) : bus_(bus) {}

    ChipBus& bus() { return bus_; }

    // 8-bit write address of the detected demodulator (0xD0, 0xD2, 0xD4 or 0xD6).
    std::uint8_t DemodAddress = 0xD0;
    // 0 for path 1, 0x200 for the receive path of the STV0910.
    std::uint16_t PathOffset = 0;
    // Master clock of the single-path chips and of the STV0910 (Hz).
    std::uint32_t MasterClock = 60000000;
    std::uint32_t MasterClockDual = 135000000;

    bool ReadSTVRegister(std::uint16_t reg, std::uint8_t& value) {
        return bus_.ReadDemodRegister(DemodAddress, reg, value);
    }
    bool WriteSTVRegister(std::uint16_t reg, std::uint8_t value) {
        return bus_.WriteDemodRegister(DemodAddress, reg, value);
    }
    bool PulseNIMResetSTV() { return bus_.PulseNIMReset(); }
    bool WaitMicrosecondsSTV(std::int64_t us) { return bus_.WaitMicroseconds(us); }

private:
    ChipBus& bus_;
};

}  // namespace hw
