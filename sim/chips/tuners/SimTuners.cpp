/*
 * Decodes the local-oscillator frequency, baseband bandwidth and gain that each simulated tuner's
 * registers program, and adds chip-specific bus behaviour through the registerWritten and
 * calibrationDone hooks of TunerChipBase. The STV6111 and STV6120 share one fractional-divider
 * decoder, and the STV6120 reads its second synthesiser at the first one's register numbers plus
 * 10. The STV6120 keeps a lock flag per synthesiser, which a divider write clears and the end of a
 * VCO calibration sets, and mirrors it into bit 0 of register 8 or 18. The amplifier swaps its own
 * control's gain codes in when register 1 is written with bit 5 set.
 */
#include "sim/chips/tuners/SimTuners.h"

#include "hwaccess/tuners/TunerMath.h"

namespace sim {

namespace {
// Denominator of the 18-bit fraction, so frac stays in 0..1.
constexpr double kTwo18 = 262144.0;

// The fractional synthesisers of the STV6111 and STV6120: N in the first register and bit 0 of
// the second, the 18-bit fraction in the rest.
void FractionalDividers(std::uint8_t rN, std::uint8_t rNF, std::uint8_t rF, std::uint8_t rFH,
                        double& n, double& frac) {
    // Nine-bit integer part, for example rNF bit 0 = 1 and rN = 0x40 give 256 + 64 = 320.
    n = static_cast<double>(((rNF & 1) << 8) | rN);
    // Fraction bits 0-6 come from rNF bits 7-1, bits 7-14 from rF and bits 15-17 from rFH bits
    // 2-0; rNF = 0x03 alone gives 1 / 262144.
    frac = static_cast<double>((rNF >> 1) | (rF << 7) | ((rFH & 7) << 15)) / kTwo18;
}
}  // namespace

// ---- STV6110 ----------------------------------------------------------------------------------

SimSTV6110::SimSTV6110(std::uint8_t address)
    : SimTunerChip(address, {0x0A, 0x10, 0x00, 0x80, 0x11, 0x00, 0x00, 0x00}) {
    addCalibrationBit(5, 0x04);
    addCalibrationBit(5, 0x02);
}

double SimSTV6110::loFrequencyKHz(int) const {
    // Twelve-bit N from register 3 bits 3-0 and register 2; at power-on both fields are zero, so
    // the frequency reads 0.
    const int n = ((reg(3) & 0x0F) << 8) | reg(2);
    // Register 3 bits 7-6 select a divider of 2, 4, 8 or 16, and bit 4 selects a prescaler of 2 or
    // 4.
    const int outputDivider = 1 << (((reg(3) >> 6) & 3) + 1);
    const int prescaler = 1 << (((reg(3) >> 4) & 1) + 1);
    // For example N = 256 with both field values at 0 gives 16000 * 256 / 2 / 2 = 1024000 kHz.
    return 16000.0 * n / outputDivider / prescaler;
}

// Five-bit code: 0 gives 10000 kHz and 31 gives 72000 kHz.
double SimSTV6110::basebandBandwidthKHz(int) const { return ((reg(4) & 0x1F) * 2 + 10) * 1000.0; }

// ---- STV6111 ----------------------------------------------------------------------------------

SimSTV6111::SimSTV6111(std::uint8_t address, std::uint32_t comparisonKHz)
    : SimTunerChip(address, {0x08, 0x40, 0x8F, 0x02, 0x00, 0x00, 0x00, 0x40, 0x00, 0xB0, 0x10}),
      comparisonKHz_(comparisonKHz) {
    addCalibrationBit(9, 0x04);
    addCalibrationBit(9, 0x08);
}

double SimSTV6111::loFrequencyKHz(int) const {
    double n = 0, frac = 0;
    FractionalDividers(reg(4), reg(5), reg(6), reg(7), n, frac);
    // Register 3 bit 7 selects the divide-by-4 path, otherwise by 2.
    const int p = (reg(3) & 0x80) ? 4 : 2;
    // With 16000 kHz, p = 2, n = 150 and frac = 0.5, this gives 8000 * 150.5 = 1204000 kHz.
    return static_cast<double>(comparisonKHz_) / p * (n + frac);
}

// Six-bit code in register 8 bits 7-2: 0 gives 12000 kHz and 63 gives 138000 kHz.
double SimSTV6111::basebandBandwidthKHz(int) const { return ((reg(8) >> 2) * 2 + 12) * 1000.0; }

// ---- STV6120 ----------------------------------------------------------------------------------

SimSTV6120::SimSTV6120(std::uint8_t address)
    : SimTunerChip(address, {0x70, 0x50, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0xF4, 0x1A, 0x30,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x8C, 0x00, 0x00,
                             0x8C}) {
    for (int base : {8, 18}) {
        addCalibrationBit(base, 0x04);
        addCalibrationBit(base, 0x02);
    }
}

double SimSTV6120::loFrequencyKHz(int synthesiser) const {
    // Only synthesiser 2 takes the +10 offset; any other number decodes the first.
    const int o = synthesiser == 2 ? 10 : 0;
    double n = 0, frac = 0;
    FractionalDividers(reg(2 + o), reg(3 + o), reg(4 + o), reg(5 + o), n, frac);
    // Bits 6-5 give p = 2, 4, 8 or 16; p = 2 with n + frac = 167.4 gives 7500 * 167.4 = 1255500
    // kHz.
    const int p = 2 << ((reg(6 + o) >> 5) & 3);
    return 15000.0 / p * (n + frac);
}

double SimSTV6120::basebandBandwidthKHz(int synthesiser) const {
    const int o = synthesiser == 2 ? 10 : 0;
    return ((reg(6 + o) & 0x1F) * 2 + 10) * 1000.0;
}

int SimSTV6120::basebandGainDb(int synthesiser) const {
    // Gain code 0..15 in steps of 2 dB, so 0..30 dB.
    return (reg(synthesiser == 2 ? 11 : 1) & 0x0F) * 2;
}

bool SimSTV6120::locked(int synthesiser) const { return locked_[synthesiser == 2 ? 1 : 0]; }

void SimSTV6120::registerWritten(int reg, std::uint8_t) {
    for (int t = 0; t < 2; ++t) {
        const int o = t * 10;
        // Any write to registers 2-7 of a synthesiser drops its lock, which also covers register 6
        // with its bandwidth bits.
        if (reg >= 2 + o && reg <= 7 + o) locked_[t] = false;
        // The base class has already stored the bus byte, so bit 0 is put back from the lock flag.
        // This runs before the calibration-bit handling of the same write, so an immediate
        // calibration end can still set it afterwards.
        if (reg == 8 + o) {
            // bit 0 reports the lock; the bus cannot write it
            const std::uint8_t v = static_cast<std::uint8_t>((regs_[reg] & ~1) | (locked_[t] ? 1 : 0));
            regs_[reg] = v;
        }
    }
}

void SimSTV6120::calibrationDone(int reg, std::uint8_t mask) {
    // Only the end of the VCO calibration (bit 2) locks; the end of the filter calibration changes
    // nothing.
    if (mask != 0x04) return;
    // Only register 18 belongs to the second synthesiser.
    const int t = reg == 18 ? 1 : 0;
    locked_[t] = true;
    regs_[reg] |= 1;
}

// ---- STB6100 ----------------------------------------------------------------------------------

SimSTB6100::SimSTB6100(std::uint8_t address)
    : SimTunerChip(address, {0x81, 0x60, 0x00, 0x00, 0x00, 0x30, 0xC0, 0xDC, 0x8F, 0x0D, 0xEB, 0xDE}) {
    // Every read transaction restarts at register 0, the status register.
    setReadsFromZero(true);
}

double SimSTB6100::loFrequencyKHz(int) const {
    const double ni = reg(2);
    const double nf = ((reg(4) & 3) << 8) | reg(3);
    const int r = (reg(4) >> 2) & 1;
    const int odiv = (reg(1) >> 4) & 1;
    // For example ni = 45, nf = 0, r = 0 and odiv = 0 give 45 * 27000 / 2 = 607500 kHz; nf adds
    // 1/512 steps.
    return (ni + nf / 512.0) * 27000.0 * (1 << r) / (1 << (odiv + 1));
}

double SimSTB6100::basebandBandwidthKHz(int) const { return ((reg(6) & 0x1F) * 2 + 10) * 1000.0; }

void SimSTB6100::registerWritten(int reg, std::uint8_t) {
    // A bus write to register 0 is undone by restoring its power-on value.
    if (reg == 0) regs_[0] = 0x81;  // status, read-only
}

// ---- Amplifier --------------------------------------------------------------------------------

SimAmplifier::SimAmplifier(std::uint8_t address) : TunerChipBase(address, {0x10, 0x0F, 0x50, 0x20}) {}

void SimAmplifier::setControlGain(int reg1Code, int reg3Code) {
    // The codes are masked to the widths of their register fields, 5 bits and 2 bits.
    code1_ = reg1Code & 0x1F;
    code3_ = reg3Code & 3;
}

// Reads the latched register codes, so a new control gain shows only after a latching write.
double SimAmplifier::gainDb() const { return hw::tuner::LNAGainDb(reg(1), reg(3)); }

void SimAmplifier::registerWritten(int reg, std::uint8_t value) {
    if (reg == 1 && (value & 0x20)) {
        // Keeps bits 7-5 of the written byte and replaces bits 4-0 with the control's code.
        regs_[1] = static_cast<std::uint8_t>((value & 0xE0) | code1_);
        // Register 3 keeps its upper six bits; only bits 1-0 take the control's step.
        regs_[3] = static_cast<std::uint8_t>((regs_[3] & 0xFC) | code3_);
    }
}

}  // namespace sim
