/*
 * Drives an STV6110 tuner through a TunerAccess, reading single registers over Path::STV6110 and
 * writing them with write. Setters act only on synth 0; most read the register they change, keep
 * the bits they leave alone and write it back. Frequency and bandwidth changes end by setting a
 * bit in register 5 and waiting with pollClear until the chip clears it, then pausing 10 ms. Every
 * method stops at the first failed bus step.
 */
#include "hwaccess/tuners/Stv6110.h"

#include "hwaccess/tuners/TunerMath.h"

namespace hw {

using namespace tuner;
using namespace tunerbus;
using Path = TunerAccess::Path;

const std::array<std::uint8_t, 5> kSTV6110StartValues = {0x5F, 0x18, 0xE7, 0x7F, 0x00};

const TunerLines& Stv6110Tuner::Lines() const {
    static constexpr TunerLines kLines{.bandWidthWriteFailed = "Pb writting STV6110 bandwidth",
                                       .bandWidthReadFailed = "Pb get STV6110 bandwidth"};
    return kLines;
}

std::uint8_t Stv6110Tuner::Detect(std::uint8_t address) { return a_.probe(Path::STV6110, address); }

bool Stv6110Tuner::Init(std::uint8_t tuner) {
    return a_.initTable(tuner, kSTV6110StartValues.data(), int(kSTV6110StartValues.size()));
}

bool Stv6110Tuner::WriteSynthFrequency(std::uint8_t tuner, int synth, std::uint32_t freqKHz,
                                       std::uint32_t& actualKHz) {
    // Cleared first, so any failure below leaves 0 in actualKHz.
    actualKHz = 0;
    if (synth != 0) return false;
    const STV6110Synth s = ComputeSTV6110(freqKHz);
    std::uint8_t v = 0;
    if (!a_.write(tuner, 0, 0x07)) return false;
    if (!a_.readReg(Path::STV6110, tuner, 1, v)) return false;
    // Register 1 keeps its low six bits; the top two are cleared.
    if (!a_.write(tuner, 1, static_cast<std::uint8_t>(v & 0x3F))) return false;
    if (!a_.readReg(Path::STV6110, tuner, 3, v)) return false;  // every bit is rebuilt below
    // Register 3 is written before register 2, both wholly from the computed synth values.
    if (!a_.write(tuner, 3, s.reg3)) return false;
    if (!a_.write(tuner, 2, s.reg2)) return false;
    if (!a_.readReg(Path::STV6110, tuner, 5, v)) return false;
    // Sets bit 2 of register 5; the poll that follows fails the call if the chip does not clear it
    // within the given limit.
    if (!a_.write(tuner, 5, static_cast<std::uint8_t>(v | 0x04))) return false;
    if (!a_.pollClear(Path::STV6110, tuner, 5, 0x04, 2000)) return false;
    if (!a_.waitMs(10)) return false;
    actualKHz = s.actual;
    return true;
}

bool Stv6110Tuner::WriteSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t mhz, std::uint8_t& setMHz) {
    if (synth != 0) return false;
    const int c = BandwidthCode(mhz);
    std::uint8_t r4 = 0, r5 = 0;
    if (!a_.readReg(Path::STV6110, tuner, 4, r4)) return false;
    // Keeps bits 7 and 5, clears bit 6 and puts the code in the low bits; bit 6 is set again only
    // after the register 5 bit-1 poll and the 10 ms wait.
    r4 = static_cast<std::uint8_t>((r4 & 0xA0) | c);
    if (!a_.write(tuner, 4, r4)) return false;
    if (!a_.readReg(Path::STV6110, tuner, 5, r5)) return false;
    if (!a_.write(tuner, 5, static_cast<std::uint8_t>(r5 | 0x02))) return false;
    if (!a_.pollClear(Path::STV6110, tuner, 5, 0x02, 1000)) return false;
    if (!a_.waitMs(10)) return false;
    if (!a_.write(tuner, 4, static_cast<std::uint8_t>(r4 | 0x40))) return false;
    // Code c maps to 2c+10 MHz, e.g. code 13 gives 36 MHz.
    setMHz = static_cast<std::uint8_t>(2 * c + 10);
    return true;
}

bool Stv6110Tuner::ReadSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t& mhz) {
    std::uint8_t v = 0;
    if (synth != 0 || !a_.readReg(Path::STV6110, tuner, 4, v)) return false;
    mhz = static_cast<std::uint8_t>((v & 0x1F) * 2 + 10);
    return true;
}

bool Stv6110Tuner::ReadBaseBandGain(std::uint8_t tuner, int synth, BaseBandGain& gain) {
    std::uint8_t v = 0;
    if (synth != 0 || !a_.readReg(Path::STV6110, tuner, 1, v)) return false;
    // No offset and no push-pull reading here: low nibble 6 gives 12 dB.
    gain = {(v & 0x0F) * 2, std::nullopt};
    return true;
}

bool Stv6110Tuner::ReadBaseBandGain(std::uint8_t tuner, int& db) {
    BaseBandGain g;
    if (!ReadBaseBandGain(tuner, 0, g)) return false;
    db = g.db;
    return true;
}

bool Stv6110Tuner::WriteBaseBandGain(std::uint8_t tuner, int synth, int db, int& setDb) {
    if (synth != 0) return false;
    const int g = BasebandGainCode(db);
    std::uint8_t v = 0;
    if (!a_.readReg(Path::STV6110, tuner, 1, v)) return false;
    // The upper nibble of register 1 is kept and the gain code is ORed into the cleared low
    // nibble; setDb is twice the code.
    if (!a_.write(tuner, 1, static_cast<std::uint8_t>((v & 0xF0) | g))) return false;
    setDb = 2 * g;
    return true;
}

std::optional<FrequencyReading> Stv6110Tuner::ReadSynthFrequency(std::uint8_t tuner, int synth, const ReadBackRules&) {
    std::uint8_t r2 = 0, r3 = 0;
    if (synth != 0 || !a_.readReg(Path::STV6110, tuner, 2, r2) || !a_.readReg(Path::STV6110, tuner, 3, r3))
        return std::nullopt;
    // Registers 2 and 3 carry the frequency; the read-back rules are ignored.
    return FrequencyReading{STV6110FrequencyFromRegs(r2, r3), std::nullopt};
}

bool Stv6110Tuner::Dump(std::uint8_t tuner, std::array<std::uint8_t, 8>& regs) {
    return a_.dump(Path::STV6110, tuner, regs.data(), int(regs.size()));
}

bool Stv6110Tuner::DumpRegisters(std::uint8_t tuner, std::vector<std::uint8_t>& regs) {
    // Sized and zeroed before the dump so it has DumpSize bytes to fill.
    regs.assign(static_cast<std::size_t>(DumpSize()), 0);
    return a_.dump(Path::STV6110, tuner, regs.data(), DumpSize());
}

}  // namespace hw
