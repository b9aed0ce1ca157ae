/*
 * Reads and sets the variable-gain amplifier's four registers through the STV6120 read, writing
 * through the current demodulator.
 */
#include "hwaccess/tuners/Stvvglna.h"

#include "hwaccess/tuners/TunerMath.h"

namespace hw {

using namespace tuner;
using namespace tunerbus;
using Path = TunerAccess::Path;

std::uint8_t StvvglnaAmplifier::Detect(std::uint8_t address) { return a_.probe(Path::STV6120, address); }

bool StvvglnaAmplifier::Init(std::uint8_t amplifier, const std::uint8_t values[4]) {
    return a_.initTable(amplifier, values, 4);
}

bool StvvglnaAmplifier::ReadRegisters(std::uint8_t amplifier, std::uint8_t regs[4]) {
    if (!a_.readReg(Path::STV6120, amplifier, 0, regs[0])) return false;
    if (!a_.readReg(Path::STV6120, amplifier, 1, regs[1])) return false;
    // Bit 5 of register 1 is set and 5 ms allowed before register 1 is read again, so regs[1]
    // holds the value after the measurement.
    if (!a_.write(amplifier, 1, static_cast<std::uint8_t>(regs[1] | 0x20))) return false;
    if (!a_.waitMs(5)) return false;
    if (!a_.readReg(Path::STV6120, amplifier, 1, regs[1])) return false;
    if (!a_.readReg(Path::STV6120, amplifier, 2, regs[2])) return false;
    return a_.readReg(Path::STV6120, amplifier, 3, regs[3]);
}

bool StvvglnaAmplifier::ReadGain(std::uint8_t amplifier, double& gainDb) {
    std::uint8_t r1 = 0, r3 = 0;
    if (!a_.readReg(Path::STV6120, amplifier, 1, r1)) return false;
    // Bit 6 is cleared and bit 5 set, then registers 3 and 1 are read after 5 ms; gainDb is
    // written only once every transfer has succeeded.
    if (!a_.write(amplifier, 1, static_cast<std::uint8_t>((r1 & 0xBF) | 0x20))) return false;
    if (!a_.waitMs(5)) return false;
    if (!a_.readReg(Path::STV6120, amplifier, 3, r3)) return false;
    if (!a_.readReg(Path::STV6120, amplifier, 1, r1)) return false;
    gainDb = LNAGainDb(r1, r3);
    return true;
}

}  // namespace hw
