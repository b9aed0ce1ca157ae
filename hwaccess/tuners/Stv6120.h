// The STV6120 dual tuner behind the STV0910 at 0xD2 (NIM types 5 and 6): two synthesisers, the
// second at the register numbers of the first plus 10, and the RF input and LNA routing.
#pragma once

#include <array>
#include <cstdint>

#include "hwaccess/tuners/TunerAccess.h"
#include "hwaccess/tuners/TunerChip.h"

namespace hw {

// Register offset of the STV6120's synthesisers: the second uses the register numbers of the
// first plus 10 (2..8 -> 12..18, gain register 1 -> 11).
constexpr int kSTV6120Tuner1 = 0;
constexpr int kSTV6120Tuner2 = 10;

extern const std::array<std::uint8_t, 25> kSTV6120StartValues;  // registers 0-24

class Stv6120Tuner final : public TunerChip {
public:
    explicit Stv6120Tuner(TunerAccess& access) : a_(access) {}

    // The interface's operations work on the first synthesiser.
    TunerKind Kind() const override { return TunerKind::STV6120; }
    std::uint8_t Detect(std::uint8_t address) override;
    bool Init(std::uint8_t tuner) override;
    bool WriteFrequency(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz) override;
    bool WriteBandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz) override;
    bool ReadBandWidth(std::uint8_t tuner, std::uint8_t& mhz) override;
    bool ReadFrequency(std::uint8_t tuner, std::uint32_t& freqKHz) override;

    // Always the tuner at 0xC0 behind the demodulator at 0xD2 (the address passed is not used);
    // regOffset selects the synthesiser.
    bool WriteSynthFrequency(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz, int regOffset);
    bool WriteSynthBandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz, int regOffset);
    bool ReadSynthBandWidth(std::uint8_t tuner, std::uint8_t& mhz, int regOffset);
    bool ReadBaseBandGain(std::uint8_t tuner, int& db, int regOffset);
    bool WriteBaseBandGain(std::uint8_t tuner, int db, int& setDb, int regOffset);
    // Register 1 bit 5 = syn1, bit 6 = sd1off; register 11 bit 6 = sd2off, bit 5 = syn2.
    bool WriteLNAandBandPath(std::uint8_t tuner, bool syn1, bool sd1off, bool sd2off, bool syn2);
    // Either synthesiser; calRegister receives register 8 (18), read after the frequency
    // registers (bit 0 reports the synthesiser locked).
    bool ReadFrequencyOf(int regOffset, std::uint32_t& freqKHz, std::uint8_t* calRegister, bool zeroFails = true);
    bool Dump(std::uint8_t tuner, std::array<std::uint8_t, 25>& regs);

private:
    TunerAccess& a_;
};

}  // namespace hw
