// The STB6100 tuner behind the STV0903 at 0xD4 (NIM type 3): read as one register block.
#pragma once

#include <array>
#include <cstdint>

#include "hwaccess/tuners/TunerAccess.h"
#include "hwaccess/tuners/TunerChip.h"

namespace hw {

extern const std::array<std::uint8_t, 11> kSTB6100StartValues;  // registers 1-11

// Tuner driver that reads the STB6100 as one 12-byte block and supports only synth 0.
class Stb6100Tuner final : public TunerChip {
public:
    // Keeps a reference to access, which must outlive the tuner.
    explicit Stb6100Tuner(TunerAccess& access) : a_(access) {}

    TunerKind Kind() const override { return TunerKind::STB6100; }
    const TunerLines& Lines() const override;
    std::uint8_t Detect(std::uint8_t address) override;
    bool Init(std::uint8_t tuner) override;
    bool WriteSynthFrequency(std::uint8_t tuner, int synth, std::uint32_t freqKHz, std::uint32_t& actualKHz) override;
    std::optional<FrequencyReading> ReadSynthFrequency(std::uint8_t tuner, int synth,
                                                       const ReadBackRules& rules = kReceiverReadBack) override;
    SweepPlacement Placement() const override { return SweepPlacement::AtBandStart; }
    bool WriteSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t mhz, std::uint8_t& setMHz) override;
    bool ReadSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t& mhz) override;
    // Gain = (register 5 & 0x0F) x 2 - 14 (the floor of its scales); push-pull: register 5 is 32
    // or more.
    bool ReadBaseBandGain(std::uint8_t tuner, int synth, BaseBandGain& gain) override;
    bool WriteBaseBandGain(std::uint8_t tuner, int synth, int db, int& setDb) override;
    // Matches the 12-byte block every read fetches.
    int DumpSize() const override { return 12; }
    bool DumpRegisters(std::uint8_t tuner, std::vector<std::uint8_t>& regs) override;
    bool DumpWithDollar() const override { return true; }

    // Convenience overloads fixed to synth 0; this one splits BaseBandGain into dB and the
    // push-pull flag.
    bool ReadBaseBandGain(std::uint8_t tuner, int& db, bool& pushPull);
    bool WriteBaseBandGain(std::uint8_t tuner, int db, int& setDb) { return WriteBaseBandGain(tuner, 0, db, setDb); }
    // Copies the block into regs only when the read succeeds.
    bool Dump(std::uint8_t tuner, std::array<std::uint8_t, 12>& regs);

private:
    // Bus access used for every register read and write; not owned.
    TunerAccess& a_;
};

}  // namespace hw
