// The variable-gain amplifier of NIM type 6 (at 0xC8 and 0xCE), read as the STV6120 is.
#pragma once

#include <cstdint>

#include "hwaccess/tuners/TunerAccess.h"
#include "hwaccess/tuners/TunerChip.h"

namespace hw {

class StvvglnaAmplifier final : public RepeaterChip {
public:
    explicit StvvglnaAmplifier(TunerAccess& access) : a_(access) {}

    std::uint8_t Detect(std::uint8_t address) override;
    // Registers 0-3 from the four values.
    bool Init(std::uint8_t amplifier, const std::uint8_t values[4]);
    // Registers 0-3, register 1 after its measure bit is set.
    bool ReadRegisters(std::uint8_t amplifier, std::uint8_t regs[4]);
    bool ReadGain(std::uint8_t amplifier, double& gainDb);

private:
    TunerAccess& a_;
};

}  // namespace hw
