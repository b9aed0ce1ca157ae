/*
 * Drives an STB6100 tuner through a TunerAccess: reads always fetch the whole register block with
 * readBlock, and writes go one register at a time with writeAt to kDemodSTB6100. The code treats
 * block index n as register n. Setters act only on synth 0; most read the block, patch the fields
 * they change and write those registers back. Each method stops at the first failed bus step and
 * reports false, which can leave the chip partly programmed.
 */
#include "hwaccess/tuners/Stb6100.h"

#include "hwaccess/tuners/TunerMath.h"

namespace hw {

using namespace tuner;
using namespace tunerbus;
using Path = TunerAccess::Path;

const std::array<std::uint8_t, 11> kSTB6100StartValues = {0xE1, 0x5E, 0x26, 0x38, 0x3E, 0xC0,
                                                          0xDC, 0x8F, 0x4D, 0xEB, 0xDE};

const TunerLines& Stb6100Tuner::Lines() const {
    static constexpr TunerLines kLines{.bandWidthWriteFailed = "Pb ecriture STB6100 bandwidth",
                                       .bandWidthReadFailed = "Pb get STB6100 bandwidth",
                                       .frequencyReadFailed = "lecture freq STV6110 rat\u00e9e",
                                       .dumpFailed = "pb lecture registres du STB6100",
                                       .receiverBandWidthWriteFailed = "Pb writing STB6100 bandwidth"};
    return kLines;
}

// Returns the first of bytes 0-3 that is not 0xFF, or 0xFF when the read fails or all four are
// 0xFF; bytes 4-11 are read but not checked.
std::uint8_t Stb6100Tuner::Detect(std::uint8_t address) {
    std::uint8_t block[12] = {};
    if (!a_.readBlock(address, block)) return 0xFF;
    for (int i = 0; i < 4; ++i)
        if (block[i] != 0xFF) return block[i];
    return 0xFF;
}

bool Stb6100Tuner::Init(std::uint8_t tuner) {
    // Writes start value i to register i+1, so registers 1-11 get the table in order; a failed
    // write stops the loop and later registers keep their old values.
    for (std::size_t i = 0; i < kSTB6100StartValues.size(); ++i)
        if (!a_.writeAt(kDemodSTB6100, tuner, static_cast<std::uint8_t>(i + 1), kSTB6100StartValues[i]))
            return false;
    return true;
}

bool Stb6100Tuner::WriteSynthFrequency(std::uint8_t tuner, int synth, std::uint32_t freqKHz,
                                       std::uint32_t& actualKHz) {
    if (synth != 0) return false;
    const STB6100Synth s = ComputeSTB6100(freqKHz);
    std::uint8_t b[12] = {};
    if (!a_.readBlock(tuner, b)) return false;
    std::uint8_t r[12];
    for (int i = 0; i < 12; ++i) r[i] = b[i];
    // Keeps the top three bits of register 1 and adds odiv shifted up four bits plus band;
    // register 4 keeps its upper nibble, sets bit 3, takes R shifted up two bits and puts the bits
    // of NF above its low byte in the lowest bits.
    r[1] = static_cast<std::uint8_t>((b[1] & 0xE0) | ((s.odiv << 4) + s.band));
    r[2] = static_cast<std::uint8_t>(s.NI);
    r[3] = static_cast<std::uint8_t>(s.NF & 0xFF);
    r[4] = static_cast<std::uint8_t>((b[4] & 0xF0) | 0x08 | (s.R << 2) | (s.NF >> 8));
    // Registers 7, 8, 10 and 11 are forced to the same values Init writes to them, so whatever was
    // read back there is not kept.
    r[8] = 0x8F;
    r[10] = 0xEB;
    r[11] = 0xDE;
    r[7] = 0xDC;
    const auto wr = [&](int reg, std::uint8_t value) {
        return a_.writeAt(kDemodSTB6100, tuner, static_cast<std::uint8_t>(reg), value);
    };
    // Writes registers 2-6, 8 and 11 from r; registers 5 and 6 go back with the values just read.
    // It runs once in each phase below.
    const auto dividers = [&]() {
        for (int reg : {2, 3, 4, 5, 6, 8, 11})
            if (!wr(reg, r[reg])) return false;
        return true;
    };
    // Phase one: registers 10 and 7, register 1 with its top three bits set, register 9 as 0x4D,
    // the dividers, register 10 as 0xFB, then register 1 with bits 5 and 6 cleared; ||
    // short-circuits, so a failed write skips every later step.
    if (!wr(10, 0xEB) || !wr(7, 0xDC) || !wr(1, static_cast<std::uint8_t>(r[1] | 0xE0)) ||
        !wr(9, 0x4D) || !dividers() || !wr(10, 0xFB) ||
        !wr(1, static_cast<std::uint8_t>(r[1] & ~0x60)))
        return false;
    if (!a_.waitMs(10)) return false;
    // Phase two, after the 10 ms wait: register 1 with bit 7 cleared and bits 5 and 6 set, the
    // dividers again, then register 9 as 0x0D.
    if (!wr(1, static_cast<std::uint8_t>((r[1] & ~0x80) | 0x60)) || !dividers() || !wr(9, 0x0D))
        return false;
    if (!a_.waitMs(10)) return false;
    // actualKHz is set only on success; on any failure it keeps the caller's value.
    actualKHz = s.actual;
    return true;
}

bool Stb6100Tuner::WriteSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t mhz, std::uint8_t& setMHz) {
    if (synth != 0) return false;
    const int c = BandwidthCode(mhz);
    // Register 6 is overwritten with the code and its top two bits set, between register 9 writes
    // of 0x4D and 0x0D with 10 ms in between; the reported width is 2c+10, e.g. code 5 gives 20
    // MHz.
    if (!a_.writeAt(kDemodSTB6100, tuner, 9, 0x4D)) return false;
    if (!a_.writeAt(kDemodSTB6100, tuner, 6, static_cast<std::uint8_t>(c | 0xC0))) return false;
    if (!a_.waitMs(10)) return false;
    if (!a_.writeAt(kDemodSTB6100, tuner, 9, 0x0D)) return false;
    setMHz = static_cast<std::uint8_t>(2 * c + 10);
    return true;
}

bool Stb6100Tuner::ReadSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t& mhz) {
    std::uint8_t b[12] = {};
    if (synth != 0 || !a_.readBlock(tuner, b)) return false;
    // Reads the low five bits of register 6 as the code, so codes 0 to 31 map to 10 to 72 MHz.
    mhz = static_cast<std::uint8_t>((b[6] & 0x1F) * 2 + 10);
    return true;
}

bool Stb6100Tuner::ReadBaseBandGain(std::uint8_t tuner, int synth, BaseBandGain& gain) {
    std::uint8_t b[12] = {};
    if (synth != 0 || !a_.readBlock(tuner, b)) return false;
    // Low nibble 7 gives 0 dB, 0 gives -14 dB and 15 gives 16 dB.
    gain = {(b[5] & 0x0F) * 2 - 14, b[5] >= 32};
    return true;
}

bool Stb6100Tuner::ReadBaseBandGain(std::uint8_t tuner, int& db, bool& pushPull) {
    BaseBandGain g;
    if (!ReadBaseBandGain(tuner, 0, g)) return false;
    db = g.db;
    // The synth-based overload always fills pushPull for this chip, so the dereference has a value
    // whenever it returned true.
    pushPull = *g.pushPull;
    return true;
}

bool Stb6100Tuner::WriteBaseBandGain(std::uint8_t tuner, int synth, int db, int& setDb) {
    if (synth != 0) return false;
    const int code = STB6100GainCode(db);
    std::uint8_t b[12] = {};
    if (!a_.readBlock(tuner, b)) return false;
    // Keeps bits 4 and 5 of register 5, clears bits 6 and 7 and the low nibble, then ORs in the
    // code; setDb follows the read formula, e.g. code 10 gives 6 dB.
    if (!a_.writeAt(kDemodSTB6100, tuner, 5, static_cast<std::uint8_t>((b[5] & 0x30) | code)))
        return false;
    setDb = (code & 0x0F) * 2 - 14;
    return true;
}

std::optional<FrequencyReading> Stb6100Tuner::ReadSynthFrequency(std::uint8_t tuner, int synth, const ReadBackRules&) {
    std::uint8_t b[12] = {};
    if (synth != 0 || !a_.readBlock(tuner, b)) return std::nullopt;
    // The frequency is worked out from the whole block; the read-back rules are not used.
    return FrequencyReading{STB6100FrequencyFromRegs(b), std::nullopt};
}

bool Stb6100Tuner::Dump(std::uint8_t tuner, std::array<std::uint8_t, 12>& regs) {
    std::uint8_t b[12] = {};
    const bool ok = a_.readBlock(tuner, b);
    // regs is left untouched when the read fails.
    if (ok)
        for (int i = 0; i < 12; ++i) regs[i] = b[i];
    return ok;
}

bool Stb6100Tuner::DumpRegisters(std::uint8_t tuner, std::vector<std::uint8_t>& regs) {
    std::array<std::uint8_t, 12> r{};
    const bool ok = Dump(tuner, r);
    // Always resizes regs to 12; after a failed read all entries are zero because r starts zeroed.
    regs.assign(r.begin(), r.end());
    return ok;
}

}  // namespace hw
