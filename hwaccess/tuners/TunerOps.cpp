#include "hwaccess/tuners/TunerOps.h"

#include "hwaccess/tuners/TunerMath.h"

namespace hw {

using namespace tuner;

namespace {
constexpr std::uint8_t kDemodSTV0910 = 0xD2;
constexpr std::uint8_t kDemodSTB6100 = 0xD4;
constexpr std::uint8_t kDemodDualSTV6111 = 0xD6;
constexpr std::uint8_t kSTV6120Address = 0xC0;
constexpr std::uint32_t kNoFrequency = 99999;
}  // namespace

const std::array<std::uint8_t, 5> kSTV6110StartValues = {0x5F, 0x18, 0xE7, 0x7F, 0x00};
const std::array<std::uint8_t, 11> kSTV6111StartValues = {0x08, 0x41, 0x8F, 0x82, 0x39, 0x01,
                                                          0x00, 0x43, 0x02, 0xBD, 0x11};
const std::array<std::uint8_t, 25> kSTV6120StartValues = {
    0x75, 0x50, 0xCE, 0x54, 0x55, 0x0D, 0x32, 0x44, 0x0E, 0xF4, 0x1A, 0x33, 0xCE,
    0x54, 0x55, 0x0D, 0x32, 0x44, 0x0E, 0x00, 0x00, 0x8C, 0x00, 0x00, 0x8C};
const std::array<std::uint8_t, 11> kSTB6100StartValues = {0xE1, 0x5E, 0x26, 0x38, 0x3E, 0xC0,
                                                          0xDC, 0x8F, 0x4D, 0xEB, 0xDE};

// ---- helpers ----------------------------------------------------------------------------------

bool TunerOps::readReg(Path path, std::uint8_t tuner, std::uint8_t reg, std::uint8_t& value) {
    switch (path) {
    case Path::STV6110:
        return bus_.ReadSTV6110Register(demod_.DemodAddress, tuner, reg, value);
    case Path::STV6120:
        return bus_.ReadSTV6120Register(tuner, reg, value);
    case Path::Via:
        return bus_.ReadTunerRegisterVia(demod_.DemodAddress, tuner, reg, value);
    }
    return false;
}

bool TunerOps::write(std::uint8_t tuner, std::uint8_t reg, std::uint8_t value) {
    return bus_.WriteTunerRegister(demod_.DemodAddress, tuner, reg, value);
}

bool TunerOps::writeAt(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg, std::uint8_t value) {
    return bus_.WriteTunerRegister(demod, tuner, reg, value);
}

bool TunerOps::pollClear(Path path, std::uint8_t tuner, std::uint8_t reg, std::uint8_t mask,
                         std::int64_t intervalUs) {
    for (int i = 0; i < kCalibrationReads; ++i) {
        if (!waitUs(intervalUs)) return false;
        std::uint8_t v = 0;
        if (!readReg(path, tuner, reg, v)) return false;
        if ((v & mask) == 0) break;
    }
    return true;
}

std::uint8_t TunerOps::probe(Path path, std::uint8_t tuner) {
    for (std::uint8_t reg = 0; reg < 4; ++reg) {
        std::uint8_t v = 0xFF;
        if (readReg(path, tuner, reg, v) && v != 0xFF) return v;
    }
    return 0xFF;
}

bool TunerOps::initTable(std::uint8_t tuner, const std::uint8_t* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!write(tuner, static_cast<std::uint8_t>(i), values[i])) return false;
        if (!waitMs(1)) return false;
    }
    return waitMs(10);
}

bool TunerOps::dump(Path path, std::uint8_t tuner, std::uint8_t* regs, int count) {
    for (int i = 0; i < count; ++i)
        if (!readReg(path, tuner, static_cast<std::uint8_t>(i), regs[i])) return false;
    return true;
}

// ---- detection --------------------------------------------------------------------------------

std::uint8_t TunerOps::DetectTuner(NimType nimType, std::uint8_t tuner) {
    switch (ProfileOf(nimType).tunerReadPath) {
    case TunerReadPath::STV6110Read:
        return probe(Path::STV6110, tuner);
    case TunerReadPath::STB6100Block: {
        std::uint8_t block[12] = {};
        if (!bus_.ReadSTB6100Registers(tuner, block)) return 0xFF;
        for (int i = 0; i < 4; ++i)
            if (block[i] != 0xFF) return block[i];
        return 0xFF;
    }
    case TunerReadPath::STV6120Read:
        return probe(Path::STV6120, tuner);
    case TunerReadPath::RepeaterRead:
        return probe(Path::Via, tuner);
    }
    return 0xFF;
}

std::uint8_t TunerOps::DetectLNA(NimType nimType, std::uint8_t amplifier) {
    if (!ProfileOf(nimType).probesAmplifier) return 0xFF;
    return probe(Path::STV6120, amplifier);
}

// ---- start values -----------------------------------------------------------------------------

bool TunerOps::InitSTV6110(std::uint8_t tuner) {
    return initTable(tuner, kSTV6110StartValues.data(), int(kSTV6110StartValues.size()));
}

bool TunerOps::InitSTV6111(std::uint8_t tuner) {
    return initTable(tuner, kSTV6111StartValues.data(), int(kSTV6111StartValues.size()));
}

bool TunerOps::InitSTV6120(std::uint8_t tuner) {
    return initTable(tuner, kSTV6120StartValues.data(), int(kSTV6120StartValues.size()));
}

bool TunerOps::InitSTB6100(std::uint8_t tuner) {
    for (std::size_t i = 0; i < kSTB6100StartValues.size(); ++i)
        if (!writeAt(kDemodSTB6100, tuner, static_cast<std::uint8_t>(i + 1), kSTB6100StartValues[i]))
            return false;
    return true;
}

bool TunerOps::InitLNA(std::uint8_t amplifier, const std::uint8_t values[4]) {
    return initTable(amplifier, values, 4);
}

// ---- synthesisers -----------------------------------------------------------------------------

bool TunerOps::WriteSTV6110Frequency(std::uint8_t tuner, std::uint32_t freqKHz,
                                     std::uint32_t& actualKHz) {
    actualKHz = 0;
    const STV6110Synth s = ComputeSTV6110(freqKHz);
    std::uint8_t v = 0;
    if (!write(tuner, 0, 0x07)) return false;
    if (!readReg(Path::STV6110, tuner, 1, v)) return false;
    if (!write(tuner, 1, static_cast<std::uint8_t>(v & 0x3F))) return false;
    if (!readReg(Path::STV6110, tuner, 3, v)) return false;  // every bit is rebuilt below
    if (!write(tuner, 3, s.reg3)) return false;
    if (!write(tuner, 2, s.reg2)) return false;
    if (!readReg(Path::STV6110, tuner, 5, v)) return false;
    if (!write(tuner, 5, static_cast<std::uint8_t>(v | 0x04))) return false;
    if (!pollClear(Path::STV6110, tuner, 5, 0x04, 2000)) return false;
    if (!waitMs(10)) return false;
    actualKHz = s.actual;
    return true;
}

bool TunerOps::writeSTV6111(Path path, std::uint8_t tuner, std::uint32_t freqKHz,
                            std::uint32_t refKHz, bool setsRegister0, std::uint32_t& actualKHz) {
    std::uint8_t v = 0;
    if (setsRegister0) {
        if (!readReg(path, tuner, 0, v)) return false;
        if (!write(tuner, 0, static_cast<std::uint8_t>((v & 0x03) | 0x04 | 0x78))) return false;
    }
    const STV6111Synth s = ComputeSTV6111(freqKHz, refKHz);
    if (!readReg(path, tuner, 3, v)) return false;
    v = s.lowBand ? static_cast<std::uint8_t>(v | 0x80) : static_cast<std::uint8_t>(v & 0x7F);
    if (!write(tuner, 3, v)) return false;
    if (!write(tuner, 4, s.reg4)) return false;
    if (!write(tuner, 5, s.reg5)) return false;
    if (!write(tuner, 6, s.reg6)) return false;
    if (!readReg(path, tuner, 7, v)) return false;
    if (!write(tuner, 7, STV6111Reg7(v, s))) return false;

    std::uint8_t reg2 = 0;
    if (!readReg(path, tuner, 2, reg2)) return false;
    if (!write(tuner, 2, static_cast<std::uint8_t>(reg2 | 0x80))) return false;
    if (!readReg(path, tuner, 9, v)) return false;
    if (!write(tuner, 9, static_cast<std::uint8_t>(v | 0x04))) return false;
    if (!pollClear(path, tuner, 9, 0x04, 1000)) return false;
    if (!waitMs(10)) return false;
    if (!readReg(path, tuner, 3, v)) return false;
    if (v & 0x10)
        if (!write(tuner, 2, static_cast<std::uint8_t>(reg2 & 0x7F))) return false;
    if (!waitMs(10)) return false;
    actualKHz = s.actual;
    return true;
}

bool TunerOps::WriteSTV6111FrequencyD0(std::uint8_t tuner, std::uint32_t freqKHz,
                                       std::uint32_t& actualKHz) {
    return writeSTV6111(Path::STV6110, tuner, freqKHz, kSTV6111RefD0, false, actualKHz);
}

bool TunerOps::WriteSTV6111Frequency(std::uint8_t tuner, std::uint32_t freqKHz,
                                     std::uint32_t& actualKHz) {
    return writeSTV6111(Path::Via, tuner, freqKHz, kSTV6111RefDual, true, actualKHz);
}

bool TunerOps::WriteSTV6120Frequency(std::uint8_t /*tuner*/, std::uint32_t freqKHz,
                                     std::uint32_t& actualKHz, int regOffset) {
    const std::uint8_t t = kSTV6120Address;
    const auto R = [regOffset](int reg) { return static_cast<std::uint8_t>(reg + regOffset); };
    const auto wr = [&](int reg, std::uint8_t value) {
        return writeAt(kDemodSTV0910, t, R(reg), value);
    };
    const STV6120Synth s = ComputeSTV6120(freqKHz);
    std::uint8_t v = 0;
    if (!readReg(Path::STV6120, t, R(6), v) || !waitMs(1)) return false;
    if (!wr(6, static_cast<std::uint8_t>((v & 0x9F) | (s.band << 5))) || !waitMs(1)) return false;
    std::uint8_t old5 = 0;
    if (!readReg(Path::STV6120, t, R(5), old5) || !waitMs(1)) return false;
    if (!wr(2, s.reg2) || !waitMs(1)) return false;
    if (!wr(3, s.reg3) || !waitMs(1)) return false;
    if (!wr(4, s.reg4) || !waitMs(1)) return false;
    if (!wr(5, STV6120Reg5(old5, s)) || !waitMs(1)) return false;
    if (!readReg(Path::STV6120, t, R(7), v) || !waitMs(1)) return false;
    if (!wr(7, static_cast<std::uint8_t>((v & 0x40) | s.icp))) return false;
    if (!readReg(Path::STV6120, t, R(8), v)) return false;
    if (!wr(8, static_cast<std::uint8_t>(v | 0x04))) return false;
    if (!pollClear(Path::STV6120, t, R(8), 0x04, 1000)) return false;
    if (!waitMs(10)) return false;
    actualKHz = s.actual;
    return true;
}

bool TunerOps::WriteSTB6100Frequency(std::uint8_t tuner, std::uint32_t freqKHz,
                                     std::uint32_t& actualKHz) {
    const STB6100Synth s = ComputeSTB6100(freqKHz);
    std::uint8_t b[12] = {};
    if (!bus_.ReadSTB6100Registers(tuner, b)) return false;
    std::uint8_t r[12];
    for (int i = 0; i < 12; ++i) r[i] = b[i];
    r[1] = static_cast<std::uint8_t>((b[1] & 0xE0) | ((s.odiv << 4) + s.band));
    r[2] = static_cast<std::uint8_t>(s.NI);
    r[3] = static_cast<std::uint8_t>(s.NF & 0xFF);
    r[4] = static_cast<std::uint8_t>((b[4] & 0xF0) | 0x08 | (s.R << 2) | (s.NF >> 8));
    r[8] = 0x8F;
    r[10] = 0xEB;
    r[11] = 0xDE;
    r[7] = 0xDC;
    const auto wr = [&](int reg, std::uint8_t value) {
        return writeAt(kDemodSTB6100, tuner, static_cast<std::uint8_t>(reg), value);
    };
    const auto dividers = [&]() {
        for (int reg : {2, 3, 4, 5, 6, 8, 11})
            if (!wr(reg, r[reg])) return false;
        return true;
    };
    if (!wr(10, 0xEB) || !wr(7, 0xDC) || !wr(1, static_cast<std::uint8_t>(r[1] | 0xE0)) ||
        !wr(9, 0x4D) || !dividers() || !wr(10, 0xFB) ||
        !wr(1, static_cast<std::uint8_t>(r[1] & ~0x60)))
        return false;
    if (!waitMs(10)) return false;
    if (!wr(1, static_cast<std::uint8_t>((r[1] & ~0x80) | 0x60)) || !dividers() || !wr(9, 0x0D))
        return false;
    if (!waitMs(10)) return false;
    actualKHz = s.actual;
    return true;
}

// ---- baseband filter --------------------------------------------------------------------------

bool TunerOps::WriteSTV6110BandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz) {
    const int c = BandwidthCode(mhz);
    std::uint8_t r4 = 0, r5 = 0;
    if (!readReg(Path::STV6110, tuner, 4, r4)) return false;
    r4 = static_cast<std::uint8_t>((r4 & 0xA0) | c);
    if (!write(tuner, 4, r4)) return false;
    if (!readReg(Path::STV6110, tuner, 5, r5)) return false;
    if (!write(tuner, 5, static_cast<std::uint8_t>(r5 | 0x02))) return false;
    if (!pollClear(Path::STV6110, tuner, 5, 0x02, 1000)) return false;
    if (!waitMs(10)) return false;
    if (!write(tuner, 4, static_cast<std::uint8_t>(r4 | 0x40))) return false;
    setMHz = static_cast<std::uint8_t>(2 * c + 10);
    return true;
}

bool TunerOps::WriteSTV6120BandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz,
                                     int regOffset) {
    const int c = BandwidthCode(mhz);
    const auto reg6 = static_cast<std::uint8_t>(6 + regOffset);
    const auto reg8 = static_cast<std::uint8_t>(8 + regOffset);
    std::uint8_t r6 = 0, r8 = 0;
    if (!readReg(Path::STV6120, tuner, reg6, r6)) return false;
    r6 = static_cast<std::uint8_t>((r6 & 0xE0) | c);
    if (!write(tuner, reg6, r6)) return false;
    if (!readReg(Path::STV6120, tuner, reg8, r8)) return false;
    if (!write(tuner, reg8, static_cast<std::uint8_t>(r8 | 0x02))) return false;
    if (!pollClear(Path::STV6120, tuner, reg8, 0x02, 1000)) return false;
    if (!waitMs(10)) return false;
    if (!write(tuner, reg6, static_cast<std::uint8_t>(r6 | 0x80))) return false;
    setMHz = static_cast<std::uint8_t>(2 * c + 10);
    return true;
}

bool TunerOps::WriteSTB6100BandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz) {
    const int c = BandwidthCode(mhz);
    if (!writeAt(kDemodSTB6100, tuner, 9, 0x4D)) return false;
    if (!writeAt(kDemodSTB6100, tuner, 6, static_cast<std::uint8_t>(c | 0xC0))) return false;
    if (!waitMs(10)) return false;
    if (!writeAt(kDemodSTB6100, tuner, 9, 0x0D)) return false;
    setMHz = static_cast<std::uint8_t>(2 * c + 10);
    return true;
}

bool TunerOps::WriteSTV6111BandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz) {
    const int c = STV6111BandwidthCode(mhz);
    std::uint8_t r8 = 0, r9 = 0;
    if (!readReg(Path::Via, tuner, 8, r8)) return false;
    if (!write(tuner, 8, static_cast<std::uint8_t>((c << 2) | (r8 & 3)))) return false;
    if (!readReg(Path::Via, tuner, 9, r9)) return false;
    if (!write(tuner, 9, static_cast<std::uint8_t>(r9 | 0x08))) return false;
    if (!pollClear(Path::Via, tuner, 9, 0x08, 1000)) return false;
    if (!waitMs(10)) return false;
    setMHz = static_cast<std::uint8_t>(2 * c + 12);
    return true;
}

bool TunerOps::ReadSTV6110BandWidth(std::uint8_t tuner, std::uint8_t& mhz) {
    std::uint8_t v = 0;
    if (!readReg(Path::STV6110, tuner, 4, v)) return false;
    mhz = static_cast<std::uint8_t>((v & 0x1F) * 2 + 10);
    return true;
}

bool TunerOps::ReadSTV6120BandWidth(std::uint8_t tuner, std::uint8_t& mhz, int regOffset) {
    std::uint8_t v = 0;
    if (!readReg(Path::STV6120, tuner, static_cast<std::uint8_t>(6 + regOffset), v)) return false;
    mhz = static_cast<std::uint8_t>((v & 0x1F) * 2 + 10);
    return true;
}

bool TunerOps::ReadSTB6100BandWidth(std::uint8_t tuner, std::uint8_t& mhz) {
    std::uint8_t b[12] = {};
    if (!bus_.ReadSTB6100Registers(tuner, b)) return false;
    mhz = static_cast<std::uint8_t>((b[6] & 0x1F) * 2 + 10);
    return true;
}

bool TunerOps::ReadSTV6111BandWidth(std::uint8_t tuner, std::uint8_t& mhz) {
    std::uint8_t v = 0;
    if (!readReg(Path::Via, tuner, 8, v)) return false;
    mhz = static_cast<std::uint8_t>((v / 4) * 2 + 12);
    return true;
}

// ---- baseband gain ----------------------------------------------------------------------------

bool TunerOps::ReadSTV6110BaseBandGain(std::uint8_t tuner, int& db) {
    std::uint8_t v = 0;
    if (!readReg(Path::STV6110, tuner, 1, v)) return false;
    db = (v & 0x0F) * 2;
    return true;
}

bool TunerOps::WriteSTV6110BaseBandGain(std::uint8_t tuner, int db, int& setDb) {
    const int g = BasebandGainCode(db);
    std::uint8_t v = 0;
    if (!readReg(Path::STV6110, tuner, 1, v)) return false;
    if (!write(tuner, 1, static_cast<std::uint8_t>((v & 0xF0) | g))) return false;
    setDb = 2 * g;
    return true;
}

bool TunerOps::ReadSTV6120BaseBandGain(std::uint8_t tuner, int& db, int regOffset) {
    std::uint8_t v = 0;
    if (!readReg(Path::STV6120, tuner, static_cast<std::uint8_t>(1 + regOffset), v)) return false;
    db = (v & 0x0F) * 2;
    return true;
}

bool TunerOps::WriteSTV6120BaseBandGain(std::uint8_t tuner, int db, int& setDb, int regOffset) {
    const int g = BasebandGainCode(db);
    const auto reg = static_cast<std::uint8_t>(1 + regOffset);
    std::uint8_t v = 0;
    if (!readReg(Path::STV6120, tuner, reg, v)) return false;
    if (!write(tuner, reg, static_cast<std::uint8_t>((v & 0xF0) | g))) return false;
    setDb = 2 * g;
    return true;
}

bool TunerOps::ReadSTB6100BaseBandGain(std::uint8_t tuner, int& db, bool& pushPull) {
    std::uint8_t b[12] = {};
    if (!bus_.ReadSTB6100Registers(tuner, b)) return false;
    db = (b[5] & 0x0F) * 2 - 14;
    pushPull = b[5] >= 32;
    return true;
}

bool TunerOps::WriteSTB6100BaseBandGain(std::uint8_t tuner, int db, int& setDb) {
    const int code = STB6100GainCode(db);
    std::uint8_t b[12] = {};
    if (!bus_.ReadSTB6100Registers(tuner, b)) return false;
    if (!writeAt(kDemodSTB6100, tuner, 5, static_cast<std::uint8_t>((b[5] & 0x30) | code)))
        return false;
    setDb = (code & 0x0F) * 2 - 14;
    return true;
}

bool TunerOps::WriteSTV6120LNAandBandPath(std::uint8_t tuner, bool syn1, bool sd1off, bool sd2off,
                                          bool syn2) {
    std::uint8_t v = 0;
    if (!readReg(Path::STV6120, kSTV6120Address, 1, v)) return false;
    v = static_cast<std::uint8_t>((syn1 ? 0x20 : 0) | (sd1off ? 0x40 : 0) | (v & 0x9F));
    if (!write(tuner, 1, v)) return false;
    if (!readReg(Path::STV6120, kSTV6120Address, 11, v)) return false;
    v = static_cast<std::uint8_t>((sd2off ? 0x40 : 0) | (syn2 ? 0x20 : 0) | (v & 0x9F));
    return write(tuner, 11, v);
}

// ---- frequency readers ------------------------------------------------------------------------

bool TunerOps::ReadSTV6110Frequency(std::uint8_t tuner, std::uint32_t& freqKHz) {
    freqKHz = kNoFrequency;
    std::uint8_t r2 = 0, r3 = 0;
    if (!readReg(Path::STV6110, tuner, 2, r2) || !readReg(Path::STV6110, tuner, 3, r3)) return false;
    freqKHz = STV6110FrequencyFromRegs(r2, r3);
    return true;
}

bool TunerOps::ReadSTV6111Frequency(std::uint8_t tuner, std::uint32_t& freqKHz, bool zeroFails) {
    freqKHz = kNoFrequency;
    std::uint8_t r[5] = {};
    for (int i = 0; i < 5; ++i)
        if (!readReg(Path::Via, tuner, static_cast<std::uint8_t>(3 + i), r[i])) return false;
    const bool dual = demod_.DemodAddress == kDemodDualSTV6111;
    std::uint32_t f = 0;
    if (!STV6111FrequencyFromRegs(r, dual ? 30000 : 16000, dual ? 2 : 1, f)) {
        if (zeroFails) return false;
    }
    freqKHz = f;
    return true;
}

bool TunerOps::ReadSTV6120Frequency(int regOffset, std::uint32_t& freqKHz,
                                    std::uint8_t* calRegister, bool zeroFails) {
    freqKHz = kNoFrequency;
    std::uint8_t r[5] = {};
    for (int i = 0; i < 5; ++i)
        if (!readReg(Path::STV6120, kSTV6120Address, static_cast<std::uint8_t>(2 + regOffset + i),
                     r[i]))
            return false;
    std::uint32_t f = 0;
    if (!STV6120FrequencyFromRegs(r, f) && zeroFails) return false;
    freqKHz = f;
    std::uint8_t cal = 0;
    const bool ok = readReg(Path::STV6120, kSTV6120Address, static_cast<std::uint8_t>(8 + regOffset),
                            cal);
    if (ok && calRegister) *calRegister = cal;
    return ok;
}

bool TunerOps::ReadSTV6120Frequency1(std::uint8_t /*tuner*/, std::uint32_t& freqKHz) {
    return ReadSTV6120Frequency(kSTV6120Tuner1, freqKHz, nullptr);
}

bool TunerOps::ReadSTV6120Frequency2(std::uint8_t /*tuner*/, std::uint32_t& freqKHz) {
    return ReadSTV6120Frequency(kSTV6120Tuner2, freqKHz, nullptr);
}

bool TunerOps::ReadSTB6100Frequency(std::uint8_t tuner, std::uint32_t& freqKHz) {
    freqKHz = kNoFrequency;
    std::uint8_t b[12] = {};
    if (!bus_.ReadSTB6100Registers(tuner, b)) return false;
    freqKHz = STB6100FrequencyFromRegs(b);
    return true;
}

// ---- register blocks --------------------------------------------------------------------------

bool TunerOps::DumpSTV6110(std::uint8_t tuner, std::array<std::uint8_t, 8>& regs) {
    return dump(Path::STV6110, tuner, regs.data(), int(regs.size()));
}

bool TunerOps::DumpSTV6111(std::uint8_t tuner, std::array<std::uint8_t, 11>& regs) {
    return dump(Path::Via, tuner, regs.data(), int(regs.size()));
}

bool TunerOps::DumpSTV6120(std::uint8_t /*tuner*/, std::array<std::uint8_t, 25>& regs) {
    if (!waitMs(10)) return false;
    for (std::size_t i = 0; i < regs.size(); ++i) {
        if (!readReg(Path::STV6120, kSTV6120Address, static_cast<std::uint8_t>(i), regs[i]))
            return false;
        if (!waitMs(10)) return false;
    }
    return true;
}

bool TunerOps::DumpSTB6100(std::uint8_t tuner, std::array<std::uint8_t, 12>& regs) {
    std::uint8_t b[12] = {};
    const bool ok = bus_.ReadSTB6100Registers(tuner, b);
    if (ok)
        for (int i = 0; i < 12; ++i) regs[i] = b[i];
    return ok;
}

// ---- amplifiers -------------------------------------------------------------------------------

bool TunerOps::ReadLNARegisters1(std::uint8_t amplifier, std::uint8_t regs[4]) {
    if (!readReg(Path::STV6120, amplifier, 0, regs[0])) return false;
    if (!readReg(Path::STV6120, amplifier, 1, regs[1])) return false;
    if (!write(amplifier, 1, static_cast<std::uint8_t>(regs[1] | 0x20))) return false;
    if (!waitMs(5)) return false;
    if (!readReg(Path::STV6120, amplifier, 1, regs[1])) return false;
    if (!readReg(Path::STV6120, amplifier, 2, regs[2])) return false;
    return readReg(Path::STV6120, amplifier, 3, regs[3]);
}

bool TunerOps::ReadLNARegisters2(std::uint8_t amplifier, double& gainDb) {
    std::uint8_t r1 = 0, r3 = 0;
    if (!readReg(Path::STV6120, amplifier, 1, r1)) return false;
    if (!write(amplifier, 1, static_cast<std::uint8_t>((r1 & 0xBF) | 0x20))) return false;
    if (!waitMs(5)) return false;
    if (!readReg(Path::STV6120, amplifier, 3, r3)) return false;
    if (!readReg(Path::STV6120, amplifier, 1, r1)) return false;
    gainDb = LNAGainDb(r1, r3);
    return true;
}

}  // namespace hw
