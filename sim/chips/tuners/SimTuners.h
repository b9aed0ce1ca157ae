// Simulated tuners and amplifiers on the tuner bus behind the demodulator's repeater: STV6110,
// STV6111, the dual STV6120, STB6100 and the variable-gain amplifiers. Each keeps its registers
// with power-on values and decodes the programmed local-oscillator frequency and baseband
// bandwidth from them for the signal model.
#pragma once

#include <cstdint>

#include "sim/chips/tuners/TunerChipBase.h"

namespace sim {

// What the signal model reads of any tuner. Synthesisers are numbered from 1.
class SimTunerChip : public TunerChipBase {
public:
    using TunerChipBase::TunerChipBase;
    virtual int synthesiserCount() const { return 1; }
    // Local-oscillator frequency the registers program (kHz); 0 when they program none.
    virtual double loFrequencyKHz(int synthesiser = 1) const = 0;
    // Low-pass bandwidth of the baseband filter (kHz).
    virtual double basebandBandwidthKHz(int synthesiser = 1) const = 0;
};

// STV6110 at 0xC0: 16 MHz reference; calibration bits in register 5 (bit 2 VCO, bit 1 filter).
class SimSTV6110 final : public SimTunerChip {
public:
    explicit SimSTV6110(std::uint8_t address = 0xC0);
    double loFrequencyKHz(int synthesiser = 1) const override;
    double basebandBandwidthKHz(int synthesiser = 1) const override;
    int basebandGainDb() const { return (reg(1) & 0x0F) * 2; }
};

// STV6111 at 0xC0 (and 0xC6 on the dual board): comparison frequency 16 MHz on the STV0913 board,
// 15 MHz (30 MHz crystal halved) on the dual board; calibration bits in register 9 (bit 2 VCO,
// bit 3 filter).
class SimSTV6111 final : public SimTunerChip {
public:
    explicit SimSTV6111(std::uint8_t address = 0xC0, std::uint32_t comparisonKHz = 16000);
    double loFrequencyKHz(int synthesiser = 1) const override;
    double basebandBandwidthKHz(int synthesiser = 1) const override;

private:
    std::uint32_t comparisonKHz_;
};

// STV6120 at 0xC0: two synthesisers, the second on the register numbers of the first plus 10;
// 30 MHz reference. Registers 8 / 18: bit 2 VCO calibration, bit 1 filter calibration, bit 0 the
// synthesiser's lock (set when a VCO calibration ends, cleared by a divider write).
class SimSTV6120 final : public SimTunerChip {
public:
    explicit SimSTV6120(std::uint8_t address = 0xC0);
    int synthesiserCount() const override { return 2; }
    double loFrequencyKHz(int synthesiser = 1) const override;
    double basebandBandwidthKHz(int synthesiser = 1) const override;
    int basebandGainDb(int synthesiser = 1) const;
    bool locked(int synthesiser = 1) const;

protected:
    void registerWritten(int reg, std::uint8_t value) override;
    void calibrationDone(int reg, std::uint8_t mask) override;

private:
    bool locked_[2] = {false, false};
};

// STB6100 at 0xC0 behind the STV0903 at 0xD4: 27 MHz reference; its reads always start at
// register 0, a read-only status register (bit 0 lock).
class SimSTB6100 final : public SimTunerChip {
public:
    explicit SimSTB6100(std::uint8_t address = 0xC0);
    double loFrequencyKHz(int synthesiser = 1) const override;
    double basebandBandwidthKHz(int synthesiser = 1) const override;
    int basebandGainDb() const { return (reg(5) & 0x0F) * 2 - 14; }

protected:
    void registerWritten(int reg, std::uint8_t value) override;
};

// Variable-gain amplifier at 0xC8 or 0xCE: four registers. Writing register 1 with bit 5 set
// latches the gain the amplifier's own control has reached into register 1 bits 0-4 and
// register 3 bits 0-1.
class SimAmplifier final : public TunerChipBase {
public:
    explicit SimAmplifier(std::uint8_t address = 0xC8);
    // The gain the amplifier's control holds (register 1 code 0-31, register 3 code 0-3).
    void setControlGain(int reg1Code, int reg3Code);
    // Gain of the latched codes (dB).
    double gainDb() const;

protected:
    void registerWritten(int reg, std::uint8_t value) override;

private:
    int code1_ = 16;
    int code3_ = 2;
};

}  // namespace sim
