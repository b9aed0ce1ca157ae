// The STB6100 tuner behind the STV0903 at 0xD4 (NIM type 3): read as one register block.
#pragma once

#include <array>
#include <cstdint>

#include "hwaccess/tuners/TunerAccess.h"
#include "hwaccess/tuners/TunerChip.h"

namespace hw {

extern const std::array<std::uint8_t, 11> kSTB6100StartValues;  // registers 1-11

class Stb6100Tuner final : public TunerChip {
public:
    explicit Stb6100Tuner(TunerAccess& access) : a_(access) {}

    TunerKind Kind() const override { return TunerKind::STB6100; }
    std::uint8_t Detect(std::uint8_t address) override;
    bool Init(std::uint8_t tuner) override;
    bool WriteFrequency(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz) override;
    bool WriteBandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz) override;
    bool ReadBandWidth(std::uint8_t tuner, std::uint8_t& mhz) override;
    bool ReadFrequency(std::uint8_t tuner, std::uint32_t& freqKHz) override;

    // pushPull: register 5 is 32 or more.
    bool ReadBaseBandGain(std::uint8_t tuner, int& db, bool& pushPull);
    bool WriteBaseBandGain(std::uint8_t tuner, int db, int& setDb);
    bool Dump(std::uint8_t tuner, std::array<std::uint8_t, 12>& regs);

private:
    TunerAccess& a_;
};

}  // namespace hw
