/*
 * Drives the STV6120's two synthesisers: frequency, baseband filter and gain, RF routing and the
 * register dump. Each register number is the first synthesiser's plus synth × kSTV6120Tuner2, so
 * for synthesiser 1 register 6 becomes 16. Reads use the STV6120 read. Frequency writes and
 * WriteRegister go to the demodulator at 0xD2; the other writes go through the current
 * demodulator. Calibrations set a bit in register 8 (18) and poll until it clears.
 */
#include "hwaccess/tuners/Stv6120.h"

#include "hwaccess/tuners/TunerMath.h"

namespace hw {

using namespace tuner;
using namespace tunerbus;
using Path = TunerAccess::Path;

const std::array<std::uint8_t, 25> kSTV6120StartValues = {
    0x75, 0x50, 0xCE, 0x54, 0x55, 0x0D, 0x32, 0x44, 0x0E, 0xF4, 0x1A, 0x33, 0xCE,
    0x54, 0x55, 0x0D, 0x32, 0x44, 0x0E, 0x00, 0x00, 0x8C, 0x00, 0x00, 0x8C};

const TunerLines& Stv6120Tuner::Lines() const {
    static constexpr TunerLines kLines{.bandWidthWriteFailed = "Pb writting STV6120 bandwidth",
                                       .bandWidthReadFailed = "Pb get STV6120 bandwidth",
                                       .frequencyWriteFailed = "PROBLEM writing freq STV6120 :   ",
                                       .frequencyWritten = "STV6120 \u00e9crit"};
    return kLines;
}

std::uint8_t Stv6120Tuner::Detect(std::uint8_t address) { return a_.probe(Path::STV6120, address); }

bool Stv6120Tuner::Init(std::uint8_t tuner) {
    return a_.initTable(tuner, kSTV6120StartValues.data(), int(kSTV6120StartValues.size()));
}

bool Stv6120Tuner::ReadRegister(std::uint8_t reg, std::uint8_t& value) {
    return a_.readReg(Path::STV6120, kSTV6120Address, reg, value);
}

bool Stv6120Tuner::WriteRegister(std::uint8_t reg, std::uint8_t value) {
    return a_.writeAt(kDemodSTV0910, kSTV6120Address, reg, value);
}

// The tuner argument is ignored: the chip is always reached at 0xC0. actualKHz is set only once
// every step has succeeded.
bool Stv6120Tuner::WriteSynthFrequency(std::uint8_t /*tuner*/, int synth, std::uint32_t freqKHz,
                                       std::uint32_t& actualKHz) {
    if (synth < 0 || synth >= SynthCount()) return false;
    const int regOffset = synth * kSTV6120Tuner2;
    const std::uint8_t t = kSTV6120Address;
    const auto R = [regOffset](int reg) { return static_cast<std::uint8_t>(reg + regOffset); };
    const auto wr = [&](int reg, std::uint8_t value) {
        return a_.writeAt(kDemodSTV0910, t, R(reg), value);
    };
    const STV6120Synth s = ComputeSTV6120(freqKHz);
    std::uint8_t v = 0;
    // Register 6 is read first so that only bits 5-6 take the band (0x9F keeps the rest); each
    // transfer is followed by a 1 ms wait.
    if (!a_.readReg(Path::STV6120, t, R(6), v) || !a_.waitMs(1)) return false;
    if (!wr(6, static_cast<std::uint8_t>((v & 0x9F) | (s.band << 5))) || !a_.waitMs(1)) return false;
    // Register 5's old value is read before registers 2-4 are written, because its new value is
    // computed from it and the synthesiser settings.
    std::uint8_t old5 = 0;
    if (!a_.readReg(Path::STV6120, t, R(5), old5) || !a_.waitMs(1)) return false;
    if (!wr(2, s.reg2) || !a_.waitMs(1)) return false;
    if (!wr(3, s.reg3) || !a_.waitMs(1)) return false;
    if (!wr(4, s.reg4) || !a_.waitMs(1)) return false;
    if (!wr(5, STV6120Reg5(old5, s)) || !a_.waitMs(1)) return false;
    if (!a_.readReg(Path::STV6120, t, R(7), v) || !a_.waitMs(1)) return false;
    if (!wr(7, static_cast<std::uint8_t>((v & 0x40) | s.icp))) return false;
    if (!a_.readReg(Path::STV6120, t, R(8), v)) return false;
    // Setting bit 2 of register 8 starts a calibration. The poll below reads the register at most
    // 10 times, 1 ms before each read, and a bit that never clears still counts as success.
    if (!wr(8, static_cast<std::uint8_t>(v | 0x04))) return false;
    if (!a_.pollClear(Path::STV6120, t, R(8), 0x04, 1000)) return false;
    if (!a_.waitMs(10)) return false;
    actualKHz = s.actual;
    return true;
}

bool Stv6120Tuner::WriteSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t mhz, std::uint8_t& setMHz) {
    if (synth < 0 || synth >= SynthCount()) return false;
    // Unlike the frequency write, this uses the tuner passed in.
    const bool secondForm = synth == 1;
    const int regOffset = synth * kSTV6120Tuner2;
    const int c = BandwidthCode(mhz);
    const auto reg6 = static_cast<std::uint8_t>(6 + regOffset);
    const auto reg8 = static_cast<std::uint8_t>(8 + regOffset);
    std::uint8_t r6 = 0, r8 = 0;
    if (!a_.readReg(Path::STV6120, tuner, reg6, r6)) return false;
    // The code fills the low 5 bits and the top three are kept; setMHz is 2 × code + 10, so code 5
    // gives 20 MHz.
    r6 = static_cast<std::uint8_t>((r6 & 0xE0) | c);
    if (!a_.write(tuner, reg6, r6)) return false;
    if (!a_.readReg(Path::STV6120, tuner, reg8, r8)) return false;
    if (!a_.write(tuner, reg8, static_cast<std::uint8_t>(r8 | 0x02))) return false;
    // The second synthesiser reads before each 1 ms wait and rereads register 16 before setting
    // bit 7; the first reuses the value it wrote.
    const auto order = secondForm ? TunerAccess::PollOrder::ReadFirst : TunerAccess::PollOrder::WaitFirst;
    if (!a_.pollClear(Path::STV6120, tuner, reg8, 0x02, 1000, order)) return false;
    if (!a_.waitMs(10)) return false;
    if (secondForm && !a_.readReg(Path::STV6120, tuner, reg6, r6)) return false;
    if (!a_.write(tuner, reg6, static_cast<std::uint8_t>(r6 | 0x80))) return false;
    setMHz = static_cast<std::uint8_t>(2 * c + 10);
    return true;
}

bool Stv6120Tuner::ReadSynthBandWidth(std::uint8_t tuner, int synth, std::uint8_t& mhz) {
    std::uint8_t v = 0;
    if (synth < 0 || synth >= SynthCount()) return false;
    if (!a_.readReg(Path::STV6120, tuner, static_cast<std::uint8_t>(6 + synth * kSTV6120Tuner2), v)) return false;
    // A register value of 0x45 has low bits 5, so it gives 5 × 2 + 10 = 20 MHz.
    mhz = static_cast<std::uint8_t>((v & 0x1F) * 2 + 10);
    return true;
}

bool Stv6120Tuner::ReadBaseBandGain(std::uint8_t tuner, int synth, BaseBandGain& gain) {
    std::uint8_t v = 0;
    if (synth < 0 || synth >= SynthCount()) return false;
    if (!a_.readReg(Path::STV6120, tuner, static_cast<std::uint8_t>(1 + synth * kSTV6120Tuner2), v)) return false;
    // The low nibble × 2, so 0x37 gives 14 dB; this chip reports no push-pull flag.
    gain = {(v & 0x0F) * 2, std::nullopt};
    return true;
}

// regOffset / 10 picks the synthesiser, with 10 giving 1; db is left unchanged when the read
// fails.
bool Stv6120Tuner::ReadBaseBandGain(std::uint8_t tuner, int& db, int regOffset) {
    BaseBandGain g;
    if (!ReadBaseBandGain(tuner, regOffset / kSTV6120Tuner2, g)) return false;
    db = g.db;
    return true;
}

bool Stv6120Tuner::WriteBaseBandGain(std::uint8_t tuner, int synth, int db, int& setDb) {
    if (synth < 0 || synth >= SynthCount()) return false;
    const int g = BasebandGainCode(db);
    const auto reg = static_cast<std::uint8_t>(1 + synth * kSTV6120Tuner2);
    std::uint8_t v = 0;
    if (!a_.readReg(Path::STV6120, tuner, reg, v)) return false;
    if (!a_.write(tuner, reg, static_cast<std::uint8_t>((v & 0xF0) | g))) return false;
    setDb = 2 * g;
    return true;
}

bool Stv6120Tuner::WriteLNAandBandPath(std::uint8_t tuner, bool syn1, bool sd1off, bool sd2off,
                                          bool syn2) {
    std::uint8_t v = 0;
    // Reads go to 0xC0 whatever tuner is given. Mask 0x9F clears bits 5 and 6 before the flags set
    // them; a failure on register 1 leaves register 11 untouched.
    if (!a_.readReg(Path::STV6120, kSTV6120Address, 1, v)) return false;
    v = static_cast<std::uint8_t>((syn1 ? 0x20 : 0) | (sd1off ? 0x40 : 0) | (v & 0x9F));
    if (!a_.write(tuner, 1, v)) return false;
    if (!a_.readReg(Path::STV6120, kSTV6120Address, 11, v)) return false;
    v = static_cast<std::uint8_t>((sd2off ? 0x40 : 0) | (syn2 ? 0x20 : 0) | (v & 0x9F));
    return a_.write(tuner, 11, v);
}

std::optional<FrequencyReading> Stv6120Tuner::ReadSynthFrequency(std::uint8_t /*tuner*/, int synth,
                                                                 const ReadBackRules& rules) {
    if (synth < 0 || synth >= SynthCount()) return std::nullopt;
    const int regOffset = synth * kSTV6120Tuner2;
    std::uint8_t r[5] = {};
    for (int i = 0; i < 5; ++i)
        if (!a_.readReg(Path::STV6120, kSTV6120Address, static_cast<std::uint8_t>(2 + regOffset + i), r[i]))
            return std::nullopt;
    std::uint32_t f = 0;
    // Registers holding no divider give no reading under the receiver's rules; the scanner's rules
    // keep f, which starts at 0.
    if (!STV6120FrequencyFromRegs(r, f) && !rules.zeroIsReading) return std::nullopt;
    std::uint8_t cal = 0;
    if (!a_.readReg(Path::STV6120, kSTV6120Address, static_cast<std::uint8_t>(8 + regOffset), cal))
        return std::nullopt;
    // locked is always filled here, which ReadFrequencyOf's dereference relies on.
    return FrequencyReading{f, (cal & 1) != 0};
}

bool Stv6120Tuner::ReadFrequencyOf(int regOffset, std::uint32_t& freqKHz, std::uint8_t* calRegister,
                                   bool zeroFails) {
    // Preset to 99999 so a failed read leaves that value; zeroFails true means the receiver's
    // rules.
    freqKHz = kNoFrequency;
    const int synth = regOffset / kSTV6120Tuner2;
    const auto r = ReadSynthFrequency(kSTV6120Address, synth, ReadBackRules{!zeroFails, false});
    if (!r) return false;
    freqKHz = r->kHz;
    if (calRegister) *calRegister = *r->locked ? 1 : 0;
    return true;
}

bool Stv6120Tuner::Dump(std::uint8_t /*tuner*/, std::array<std::uint8_t, 25>& regs) {
    // There is a 10 ms wait before the first read and after each one, so the 25 registers take at
    // least 260 ms.
    if (!a_.waitMs(10)) return false;
    for (std::size_t i = 0; i < regs.size(); ++i) {
        if (!a_.readReg(Path::STV6120, kSTV6120Address, static_cast<std::uint8_t>(i), regs[i]))
            return false;
        if (!a_.waitMs(10)) return false;
    }
    return true;
}

bool Stv6120Tuner::DumpRegisters(std::uint8_t tuner, std::vector<std::uint8_t>& regs) {
    std::array<std::uint8_t, 25> r{};
    const bool ok = Dump(tuner, r);
    // regs always gets 25 values; after a failed read the unread ones stay 0, and ok tells the
    // caller.
    regs.assign(r.begin(), r.end());
    return ok;
}

}  // namespace hw
