#include "hwaccess/tuners/Stv6111.h"

#include "hwaccess/tuners/TunerMath.h"

namespace hw {

using namespace tuner;
using namespace tunerbus;
using Path = TunerAccess::Path;

const std::array<std::uint8_t, 11> kSTV6111StartValues = {0x08, 0x41, 0x8F, 0x82, 0x39, 0x01,
                                                          0x00, 0x43, 0x02, 0xBD, 0x11};

std::uint8_t Stv6111Tuner::Detect(std::uint8_t address) { return a_.probe(readPath(), address); }

bool Stv6111Tuner::WriteFrequency(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz) {
    if (reach_ == Reach::BehindSinglePathChip)
        return writeFrequency(Path::STV6110, tuner, freqKHz, kSTV6111RefD0, false, actualKHz);
    return writeFrequency(Path::Via, tuner, freqKHz, kSTV6111RefDual, true, actualKHz);
}

bool Stv6111Tuner::ReadFrequency(std::uint8_t tuner, std::uint32_t& freqKHz) { return ReadFrequency(tuner, freqKHz, true); }

bool Stv6111Tuner::Init(std::uint8_t tuner) {
    return a_.initTable(tuner, kSTV6111StartValues.data(), int(kSTV6111StartValues.size()));
}

bool Stv6111Tuner::writeFrequency(Path path, std::uint8_t tuner, std::uint32_t freqKHz,
                            std::uint32_t refKHz, bool setsRegister0, std::uint32_t& actualKHz) {
    std::uint8_t v = 0;
    if (setsRegister0) {
        if (!a_.readReg(path, tuner, 0, v)) return false;
        if (!a_.write(tuner, 0, static_cast<std::uint8_t>((v & 0x03) | 0x04 | 0x78))) return false;
    }
    const STV6111Synth s = ComputeSTV6111(freqKHz, refKHz);
    if (!a_.readReg(path, tuner, 3, v)) return false;
    v = s.lowBand ? static_cast<std::uint8_t>(v | 0x80) : static_cast<std::uint8_t>(v & 0x7F);
    if (!a_.write(tuner, 3, v)) return false;
    if (!a_.write(tuner, 4, s.reg4)) return false;
    if (!a_.write(tuner, 5, s.reg5)) return false;
    if (!a_.write(tuner, 6, s.reg6)) return false;
    if (!a_.readReg(path, tuner, 7, v)) return false;
    if (!a_.write(tuner, 7, STV6111Reg7(v, s))) return false;

    std::uint8_t reg2 = 0;
    if (!a_.readReg(path, tuner, 2, reg2)) return false;
    if (!a_.write(tuner, 2, static_cast<std::uint8_t>(reg2 | 0x80))) return false;
    if (!a_.readReg(path, tuner, 9, v)) return false;
    if (!a_.write(tuner, 9, static_cast<std::uint8_t>(v | 0x04))) return false;
    if (!a_.pollClear(path, tuner, 9, 0x04, 1000)) return false;
    if (!a_.waitMs(10)) return false;
    if (!a_.readReg(path, tuner, 3, v)) return false;
    if (v & 0x10)
        if (!a_.write(tuner, 2, static_cast<std::uint8_t>(reg2 & 0x7F))) return false;
    if (!a_.waitMs(10)) return false;
    actualKHz = s.actual;
    return true;
}

bool Stv6111Tuner::WriteBandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz) {
    const int c = STV6111BandwidthCode(mhz);
    std::uint8_t r8 = 0, r9 = 0;
    if (!a_.readReg(Path::Via, tuner, 8, r8)) return false;
    if (!a_.write(tuner, 8, static_cast<std::uint8_t>((c << 2) | (r8 & 3)))) return false;
    if (!a_.readReg(Path::Via, tuner, 9, r9)) return false;
    if (!a_.write(tuner, 9, static_cast<std::uint8_t>(r9 | 0x08))) return false;
    if (!a_.pollClear(Path::Via, tuner, 9, 0x08, 1000)) return false;
    if (!a_.waitMs(10)) return false;
    setMHz = static_cast<std::uint8_t>(2 * c + 12);
    return true;
}

bool Stv6111Tuner::ReadBandWidth(std::uint8_t tuner, std::uint8_t& mhz) {
    std::uint8_t v = 0;
    if (!a_.readReg(Path::Via, tuner, 8, v)) return false;
    mhz = static_cast<std::uint8_t>((v / 4) * 2 + 12);
    return true;
}

bool Stv6111Tuner::ReadFrequency(std::uint8_t tuner, std::uint32_t& freqKHz, bool zeroFails) {
    freqKHz = kNoFrequency;
    std::uint8_t r[5] = {};
    for (int i = 0; i < 5; ++i)
        if (!a_.readReg(Path::Via, tuner, static_cast<std::uint8_t>(3 + i), r[i])) return false;
    const bool dual = a_.demod().DemodAddress == kDemodDualSTV6111;
    std::uint32_t f = 0;
    if (!STV6111FrequencyFromRegs(r, dual ? 30000 : 16000, dual ? 2 : 1, f)) {
        if (zeroFails) return false;
    }
    freqKHz = f;
    return true;
}

bool Stv6111Tuner::Dump(std::uint8_t tuner, std::array<std::uint8_t, 11>& regs) {
    return a_.dump(Path::Via, tuner, regs.data(), int(regs.size()));
}

}  // namespace hw
