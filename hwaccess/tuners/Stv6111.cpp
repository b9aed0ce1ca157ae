/*
 * Drives an STV6111 tuner over two board layouts picked by reach_. Behind a single-path chip,
 * frequency setting reads registers over Path::STV6110 with kSTV6111RefD0 and leaves register 0
 * alone; otherwise it reads over Path::Via with kSTV6111RefDual and rewrites register 0 first.
 * Bandwidth, dump and the default frequency read use Path::Via, while Detect probes over
 * readPath(). Setters act only on synth 0 and stop at the first failed bus step.
 */
#include "hwaccess/tuners/Stv6111.h"

#include "hwaccess/tuners/TunerMath.h"

namespace hw {

using namespace tuner;
using namespace tunerbus;
using Path = TunerAccess::Path;

const std::array<std::uint8_t, 11> kSTV6111StartValues = {0x08, 0x41, 0x8F, 0x82, 0x39, 0x01,
                                                          0x00, 0x43, 0x02, 0xBD, 0x11};

const TunerLines& Stv6111Tuner::Lines() const {
    static constexpr TunerLines kLines{.bandWidthWriteFailed = "Pb ecriture STV6111 bandwidth",
                                       .bandWidthReadFailed = "Pb get STV6111 bandwidth",
                                       .dumpFileFailed = "lecture tuner",
                                       .registerTextJoin = " et "};
    return kLines;
}

std::uint8_t Stv6111Tuner::Detect(std::uint8_t address) { return a_.probe(readPath(), address); }

bool Stv6111Tuner::WriteSynthFrequency(std::uint8_t tuner, int synth, std::uint32_t freqKHz,
                                       std::uint32_t& actualKHz) {
    if (synth != 0) return false;
    if (reach_ == Reach::BehindSinglePathChip)
        return writeFrequency(Path::STV6110, tuner, freqKHz, kSTV6111RefD0, false, actualKHz);
    return writeFrequency(Path::Via, tuner, freqKHz, kSTV6111RefDual, true, actualKHz);
}

bool Stv6111Tuner::Init(std::uint8_t tuner) {
    return a_.initTable(tuner, kSTV6111StartValues.data(), int(kSTV6111StartValues.size()));
}

bool Stv6111Tuner::writeFrequency(Path path, std::uint8_t tuner, std::uint32_t freqKHz,
                            std::uint32_t refKHz, bool setsRegister0, std::uint32_t& actualKHz) {
    std::uint8_t v = 0;
    if (setsRegister0) {
        if (!a_.readReg(path, tuner, 0, v)) return false;
        // Keeps the low two bits of register 0 and sets bits 2 to 6 (0x04 | 0x78 = 0x7C).
        if (!a_.write(tuner, 0, static_cast<std::uint8_t>((v & 0x03) | 0x04 | 0x78))) return false;
    }
    const STV6111Synth s = ComputeSTV6111(freqKHz, refKHz);
    if (!a_.readReg(path, tuner, 3, v)) return false;
    // Bit 7 of register 3 is set for the low band and cleared otherwise; the other bits are kept.
    v = s.lowBand ? static_cast<std::uint8_t>(v | 0x80) : static_cast<std::uint8_t>(v & 0x7F);
    if (!a_.write(tuner, 3, v)) return false;
    if (!a_.write(tuner, 4, s.reg4)) return false;
    if (!a_.write(tuner, 5, s.reg5)) return false;
    if (!a_.write(tuner, 6, s.reg6)) return false;
    if (!a_.readReg(path, tuner, 7, v)) return false;
    // Register 7 is rebuilt by STV6111Reg7 from its current value and the synth values.
    if (!a_.write(tuner, 7, STV6111Reg7(v, s))) return false;

    // reg2 keeps the value read before bit 7 is set, so the later clear restores the other bits as
    // they were read.
    std::uint8_t reg2 = 0;
    if (!a_.readReg(path, tuner, 2, reg2)) return false;
    if (!a_.write(tuner, 2, static_cast<std::uint8_t>(reg2 | 0x80))) return false;
    if (!a_.readReg(path, tuner, 9, v)) return false;
    if (!a_.write(tuner, 9, static_cast<std::uint8_t>(v | 0x04))) return false;
    // Sets bit 2 of register 9 and waits until the chip clears it; a timeout fails the call with
    // bit 7 of register 2 still set.
    if (!a_.pollClear(path, tuner, 9, 0x04, 1000)) return false;
    if (!a_.waitMs(10)) return false;
    if (!a_.readReg(path, tuner, 3, v)) return false;
    // Bit 7 of register 2 is cleared only when bit 4 of register 3 reads as set after the wait;
    // otherwise it stays set.
    if (v & 0x10)
        if (!a_.write(tuner, 2, static_cast<std::uint8_t>(reg2 & 0x7F))) return false;
    if (!a_.waitMs(10)) return false;
    actualKHz = s.actual;
    return true;
}

bool Stv6111Tuner::WriteSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t mhz, std::uint8_t& setMHz) {
    if (synth != 0) return false;
    const int c = STV6111BandwidthCode(mhz);
    std::uint8_t r8 = 0, r9 = 0;
    if (!a_.readReg(Path::Via, tuner, 8, r8)) return false;
    // Register 8 takes the code shifted up two bits and keeps its low two bits; then bit 3 of
    // register 9 is set and polled until clear.
    if (!a_.write(tuner, 8, static_cast<std::uint8_t>((c << 2) | (r8 & 3)))) return false;
    if (!a_.readReg(Path::Via, tuner, 9, r9)) return false;
    if (!a_.write(tuner, 9, static_cast<std::uint8_t>(r9 | 0x08))) return false;
    if (!a_.pollClear(Path::Via, tuner, 9, 0x08, 1000)) return false;
    if (!a_.waitMs(10)) return false;
    // Code c maps to 2c+12 MHz, e.g. code 4 gives 20 MHz.
    setMHz = static_cast<std::uint8_t>(2 * c + 12);
    return true;
}

bool Stv6111Tuner::ReadSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t& mhz) {
    std::uint8_t v = 0;
    if (synth != 0 || !a_.readReg(Path::Via, tuner, 8, v)) return false;
    // Drops the low two bits: register 8 at 0x13 gives code 4 and so 20 MHz.
    mhz = static_cast<std::uint8_t>((v / 4) * 2 + 12);
    return true;
}

std::optional<FrequencyReading> Stv6111Tuner::ReadSynthFrequency(std::uint8_t tuner, int synth,
                                                                 const ReadBackRules& rules) {
    if (synth != 0) return std::nullopt;
    // Registers 3 to 7 are read into r[0] to r[4], over readPath() only when the rules ask for it.
    const Path path = rules.readAsDetected ? readPath() : Path::Via;
    std::uint8_t r[5] = {};
    for (int i = 0; i < 5; ++i)
        if (!a_.readReg(path, tuner, static_cast<std::uint8_t>(3 + i), r[i])) return std::nullopt;
    // The dual-path board compares at 30 MHz divided by 2, the single-path board at 16 MHz.
    const bool dual = a_.demod().DemodAddress == kDemodDualSTV6111;
    std::uint32_t f = 0;
    // A failed conversion still counts as a reading when rules.zeroIsReading is set; f is then
    // whatever the conversion left, starting from 0.
    if (!STV6111FrequencyFromRegs(r, dual ? 30000 : 16000, dual ? 2 : 1, f) && !rules.zeroIsReading)
        return std::nullopt;
    return FrequencyReading{f, std::nullopt};
}

bool Stv6111Tuner::ReadFrequency(std::uint8_t tuner, std::uint32_t& freqKHz, bool zeroFails) {
    const auto r = ReadSynthFrequency(tuner, 0, ReadBackRules{!zeroFails, false});
    // freqKHz gets kNoFrequency when no reading came back; the rules passed in are built from
    // zeroFails.
    freqKHz = r ? r->kHz : kNoFrequency;
    return r.has_value();
}

bool Stv6111Tuner::Dump(std::uint8_t tuner, std::array<std::uint8_t, 11>& regs) {
    return a_.dump(Path::Via, tuner, regs.data(), int(regs.size()));
}

bool Stv6111Tuner::DumpRegisters(std::uint8_t tuner, std::vector<std::uint8_t>& regs) {
    regs.assign(static_cast<std::size_t>(DumpSize()), 0);
    return a_.dump(Path::Via, tuner, regs.data(), DumpSize());
}

}  // namespace hw
