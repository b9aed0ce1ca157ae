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

    TunerKind Kind() const override { return TunerKind::STV6120; }
    const TunerLines& Lines() const override;
    int SynthCount() const override { return 2; }
    std::uint8_t Detect(std::uint8_t address) override;
    bool Init(std::uint8_t tuner) override;
    // Always the tuner at 0xC0 behind the demodulator at 0xD2 (the address passed is not used).
    bool WriteSynthFrequency(std::uint8_t tuner, int synth, std::uint32_t freqKHz, std::uint32_t& actualKHz) override;
    // The synthesiser's lock flag comes with the reading (register 8 or 18 bit 0, read after the
    // frequency registers; a failed read of it fails the reading).
    std::optional<FrequencyReading> ReadSynthFrequency(std::uint8_t tuner, int synth,
                                                       const ReadBackRules& rules = kReceiverReadBack) override;
    // The second synthesiser's filter is calibrated the way the scanner's register access does
    // it: each poll read comes before its wait, and the filter register is read again before its
    // bit 7 is set.
    bool WriteSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t mhz, std::uint8_t& setMHz) override;
    bool ReadSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t& mhz) override;
    bool ReadBaseBandGain(std::uint8_t tuner, int synth, BaseBandGain& gain) override;
    bool WriteBaseBandGain(std::uint8_t tuner, int synth, int db, int& setDb) override;
    int DumpSize() const override { return 25; }
    bool DumpRegisters(std::uint8_t tuner, std::vector<std::uint8_t>& regs) override;

    // The routing registers 1, 9, 10 and 11, through the STV6120 read and written through the
    // demodulator at 0xD2.
    bool ReadRegister(std::uint8_t reg, std::uint8_t& value);
    bool WriteRegister(std::uint8_t reg, std::uint8_t value);

    // regOffset (kSTV6120Tuner1 / kSTV6120Tuner2) selects the synthesiser.
    bool WriteFrequencyOf(int regOffset, std::uint32_t freqKHz, std::uint32_t& actualKHz) {
        return WriteSynthFrequency(kSTV6120Address, regOffset / kSTV6120Tuner2, freqKHz, actualKHz);
    }
    bool ReadBaseBandGain(std::uint8_t tuner, int& db, int regOffset);
    // Register 1 bit 5 = syn1, bit 6 = sd1off; register 11 bit 6 = sd2off, bit 5 = syn2.
    bool WriteLNAandBandPath(std::uint8_t tuner, bool syn1, bool sd1off, bool sd2off, bool syn2);
    // Either synthesiser; calRegister receives bit 0 of register 8 (18), read after the
    // frequency registers: 1 when the synthesiser is locked.
    bool ReadFrequencyOf(int regOffset, std::uint32_t& freqKHz, std::uint8_t* calRegister, bool zeroFails = true);
    bool Dump(std::uint8_t tuner, std::array<std::uint8_t, 25>& regs);

private:
    static constexpr std::uint8_t kSTV6120Address = tunerbus::kSTV6120Address;
    TunerAccess& a_;
};

}  // namespace hw
