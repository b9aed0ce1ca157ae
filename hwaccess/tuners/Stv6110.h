// The STV6110 tuner (NIM types 1 and 4), read with the STV6110 register read.
#pragma once

#include <array>
#include <cstdint>

#include "hwaccess/tuners/TunerAccess.h"
#include "hwaccess/tuners/TunerChip.h"

namespace hw {

extern const std::array<std::uint8_t, 5> kSTV6110StartValues;  // registers 0-4

// Tuner driver for the STV6110 that reads one register at a time and supports only synth 0.
class Stv6110Tuner final : public TunerChip {
public:
    // Keeps a reference to access, which must outlive the tuner.
    explicit Stv6110Tuner(TunerAccess& access) : a_(access) {}

    TunerKind Kind() const override { return TunerKind::STV6110; }
    const TunerLines& Lines() const override;
    std::uint8_t Detect(std::uint8_t address) override;
    bool Init(std::uint8_t tuner) override;
    bool WriteSynthFrequency(std::uint8_t tuner, int synth, std::uint32_t freqKHz, std::uint32_t& actualKHz) override;
    std::optional<FrequencyReading> ReadSynthFrequency(std::uint8_t tuner, int synth,
                                                       const ReadBackRules& rules = kReceiverReadBack) override;
    SweepPlacement Placement() const override { return SweepPlacement::BelowByPreOffset; }
    bool WriteSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t mhz, std::uint8_t& setMHz) override;
    bool ReadSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t& mhz) override;
    bool ReadBaseBandGain(std::uint8_t tuner, int synth, BaseBandGain& gain) override;
    bool WriteBaseBandGain(std::uint8_t tuner, int synth, int db, int& setDb) override;
    // Matches the eight-entry array Dump reads.
    int DumpSize() const override { return 8; }
    bool DumpRegisters(std::uint8_t tuner, std::vector<std::uint8_t>& regs) override;

    // Synth-0 overload returning only dB, since this chip reports no push-pull setting.
    bool ReadBaseBandGain(std::uint8_t tuner, int& db);
    bool WriteBaseBandGain(std::uint8_t tuner, int db, int& setDb) { return WriteBaseBandGain(tuner, 0, db, setDb); }
    bool Dump(std::uint8_t tuner, std::array<std::uint8_t, 8>& regs);

private:
    // Bus access for all register reads and writes; not owned.
    TunerAccess& a_;
};

}  // namespace hw
