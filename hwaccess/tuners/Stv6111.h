// The STV6111 tuner: alone behind the STV0913 (NIM type 2: read as the STV6110 is, 16 MHz
// reference) or one of two behind the STV0910 at 0xD6 (type 7: repeater read, its own reference).
// Bandwidth, frequency read-back and dumps go through the repeater read on both. The chip has no
// baseband gain.
#pragma once

#include <array>
#include <cstdint>

#include "hwaccess/tuners/TunerAccess.h"
#include "hwaccess/tuners/TunerChip.h"

namespace hw {

extern const std::array<std::uint8_t, 11> kSTV6111StartValues;  // registers 0-10

class Stv6111Tuner final : public TunerChip {
public:
    enum class Reach { BehindSinglePathChip, BehindDualPathChip };

    Stv6111Tuner(TunerAccess& access, Reach reach) : a_(access), reach_(reach) {}

    TunerKind Kind() const override { return TunerKind::STV6111; }
    const TunerLines& Lines() const override;
    std::uint8_t Detect(std::uint8_t address) override;
    bool Init(std::uint8_t tuner) override;
    bool WriteSynthFrequency(std::uint8_t tuner, int synth, std::uint32_t freqKHz, std::uint32_t& actualKHz) override;
    bool FrequencyShownByPlug() const override { return true; }
    // The receiver's rules read through the repeater; readAsDetected reads the single-path
    // board's tuner with the STV6110 read.
    std::optional<FrequencyReading> ReadSynthFrequency(std::uint8_t tuner, int synth,
                                                       const ReadBackRules& rules = kReceiverReadBack) override;
    bool WriteSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t mhz, std::uint8_t& setMHz) override;
    bool ReadSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t& mhz) override;
    bool ReadBaseBandGain(std::uint8_t, int, BaseBandGain&) override { return false; }
    bool WriteBaseBandGain(std::uint8_t, int, int, int&) override { return false; }
    int DumpSize() const override { return 11; }
    bool DumpRegisters(std::uint8_t tuner, std::vector<std::uint8_t>& regs) override;

    using TunerChip::ReadFrequency;
    // zeroFails: N = 0 with F = 0 is a failure (the receiver's readers) or frequency 0 (the
    // scanner's). freqKHz holds 99999 when nothing was read.
    bool ReadFrequency(std::uint8_t tuner, std::uint32_t& freqKHz, bool zeroFails);
    bool Dump(std::uint8_t tuner, std::array<std::uint8_t, 11>& regs);

private:
    using Path = TunerAccess::Path;
    Path readPath() const { return reach_ == Reach::BehindSinglePathChip ? Path::STV6110 : Path::Via; }
    bool writeFrequency(Path path, std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t refKHz,
                        bool setsRegister0, std::uint32_t& actualKHz);

    TunerAccess& a_;
    Reach reach_;
};

}  // namespace hw
