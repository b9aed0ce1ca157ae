/*
 * Gives each tuner kind a display name and scale limits, and forwards each tuner and amplifier
 * operation to one of the chip objects TunerOps owns, all built on the one access_ object. Two
 * objects serve the STV6111: stv6111_, reached behind a dual-path chip, and stv6111D0_, behind a
 * single-path chip. TunerOf and DetectTuner choose an object from the NIM profile, while the named
 * Write and Read methods each go to a fixed object. STV6120 methods take a register offset and
 * either pass it on or divide it by kSTV6120Tuner2 first.
 */
#include "hwaccess/tuners/TunerOps.h"

namespace hw {

// None, and any value outside the listed enumerators, yields an empty view.
std::string_view TunerName(TunerKind kind) {
    switch (kind) {
    case TunerKind::STV6110: return "STV6110";
    case TunerKind::STV6111: return "STV6111";
    case TunerKind::STV6120: return "STV6120";
    case TunerKind::STB6100: return "STB6100";
    case TunerKind::None: break;
    }
    return "";
}

// Fields a designated initialiser does not name keep TunerScales' default member values; None and
// unlisted values get all defaults.
TunerScales ScalesOf(TunerKind kind) {
    switch (kind) {
    case TunerKind::STV6110: return {.hasBaseBandGain = true};
    case TunerKind::STV6111: return {.bandWidthFloorMHz = 12};
    case TunerKind::STV6120: return {.hasBaseBandGain = true};
    case TunerKind::STB6100: return {.hasBaseBandGain = true, .baseBandGainFloorDb = -14};
    case TunerKind::None: break;
    }
    return {};
}

// A profile whose read path is RepeaterRead gets stv6111_, any other path stv6111D0_. None gives
// nullptr, which callers must check before use.
TunerChip* TunerOps::TunerOf(NimType nimType) {
    const NimProfile& nim = ProfileOf(nimType);
    switch (nim.tunerKind()) {
    case TunerKind::STV6110: return &stv6110_;
    case TunerKind::STV6111:
        return nim.tunerReadPath == TunerReadPath::RepeaterRead ? &stv6111_ : &stv6111D0_;
    case TunerKind::STV6120: return &stv6120_;
    case TunerKind::STB6100: return &stb6100_;
    case TunerKind::None: break;
    }
    return nullptr;
}

// ---- detection: the read that fits the type, also without a tuner (the STV6110 read) ----------

std::uint8_t TunerOps::DetectTuner(NimType nimType, std::uint8_t tuner) {
    // The chip is chosen by read path, not by tuner kind, so a type on the STV6110Read path is
    // probed with the STV6110 read even when it carries no tuner. The repeater path probes through
    // stv6111_, never stv6111D0_. A path not listed returns 0xFF, the same value as nothing
    // answering.
    switch (ProfileOf(nimType).tunerReadPath) {
    case TunerReadPath::STV6110Read: return stv6110_.Detect(tuner);
    case TunerReadPath::STB6100Block: return stb6100_.Detect(tuner);
    case TunerReadPath::STV6120Read: return stv6120_.Detect(tuner);
    case TunerReadPath::RepeaterRead: return stv6111_.Detect(tuner);
    }
    return 0xFF;
}

std::uint8_t TunerOps::DetectLNA(NimType nimType, std::uint8_t amplifier) {
    // Types whose profile does not set probesAmplifier cause no bus traffic and get 0xFF.
    if (!ProfileOf(nimType).probesAmplifier) return 0xFF;
    return amplifier_.Detect(amplifier);
}

// ---- start values -------------------------------------------------------------------------------

bool TunerOps::InitSTV6110(std::uint8_t tuner) { return stv6110_.Init(tuner); }
bool TunerOps::InitSTV6111(std::uint8_t tuner) { return stv6111_.Init(tuner); }
bool TunerOps::InitSTV6120(std::uint8_t tuner) { return stv6120_.Init(tuner); }
bool TunerOps::InitSTB6100(std::uint8_t tuner) { return stb6100_.Init(tuner); }
// values holds the four start bytes handed to the amplifier object.
bool TunerOps::InitLNA(std::uint8_t amplifier, const std::uint8_t values[4]) { return amplifier_.Init(amplifier, values); }

// ---- synthesisers -----------------------------------------------------------------------------

bool TunerOps::WriteSTV6110Frequency(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz) {
    return stv6110_.WriteFrequency(tuner, freqKHz, actualKHz);
}
bool TunerOps::WriteSTV6111FrequencyD0(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz) {
    // Goes through stv6111D0_; WriteSTV6111Frequency below uses stv6111_.
    return stv6111D0_.WriteFrequency(tuner, freqKHz, actualKHz);
}
bool TunerOps::WriteSTV6111Frequency(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz) {
    return stv6111_.WriteFrequency(tuner, freqKHz, actualKHz);
}
bool TunerOps::WriteSTV6120Frequency(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz,
                                     int regOffset) {
    (void)tuner;
    // The tuner address is discarded; the chip object picks the synthesiser from regOffset alone.
    return stv6120_.WriteFrequencyOf(regOffset, freqKHz, actualKHz);
}
bool TunerOps::WriteSTB6100Frequency(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz) {
    return stb6100_.WriteFrequency(tuner, freqKHz, actualKHz);
}

// ---- baseband filter --------------------------------------------------------------------------

bool TunerOps::WriteSTV6110BandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz) {
    return stv6110_.WriteBandWidth(tuner, mhz, setMHz);
}
bool TunerOps::WriteSTV6120BandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz, int regOffset) {
    // The synthesiser argument is regOffset / kSTV6120Tuner2, so kSTV6120Tuner2 itself gives 1.
    return stv6120_.WriteSynthBandWidth(tuner, regOffset / kSTV6120Tuner2, mhz, setMHz);
}
bool TunerOps::WriteSTB6100BandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz) {
    return stb6100_.WriteBandWidth(tuner, mhz, setMHz);
}
bool TunerOps::WriteSTV6111BandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz) {
    // The STV6111 filter is always reached through stv6111_, whatever the NIM's read path.
    return stv6111_.WriteBandWidth(tuner, mhz, setMHz);
}
bool TunerOps::ReadSTV6110BandWidth(std::uint8_t tuner, std::uint8_t& mhz) { return stv6110_.ReadBandWidth(tuner, mhz); }
bool TunerOps::ReadSTV6120BandWidth(std::uint8_t tuner, std::uint8_t& mhz, int regOffset) {
    return stv6120_.ReadSynthBandWidth(tuner, regOffset / kSTV6120Tuner2, mhz);
}
bool TunerOps::ReadSTB6100BandWidth(std::uint8_t tuner, std::uint8_t& mhz) { return stb6100_.ReadBandWidth(tuner, mhz); }
bool TunerOps::ReadSTV6111BandWidth(std::uint8_t tuner, std::uint8_t& mhz) { return stv6111_.ReadBandWidth(tuner, mhz); }

// ---- baseband gain ----------------------------------------------------------------------------

bool TunerOps::ReadSTV6110BaseBandGain(std::uint8_t tuner, int& db) { return stv6110_.ReadBaseBandGain(tuner, db); }
bool TunerOps::WriteSTV6110BaseBandGain(std::uint8_t tuner, int db, int& setDb) {
    return stv6110_.WriteBaseBandGain(tuner, db, setDb);
}
bool TunerOps::ReadSTV6120BaseBandGain(std::uint8_t tuner, int& db, int regOffset) {
    // regOffset is passed as it is, whereas WriteSTV6120BaseBandGain passes its quotient by
    // kSTV6120Tuner2.
    return stv6120_.ReadBaseBandGain(tuner, db, regOffset);
}
bool TunerOps::WriteSTV6120BaseBandGain(std::uint8_t tuner, int db, int& setDb, int regOffset) {
    return stv6120_.WriteBaseBandGain(tuner, regOffset / kSTV6120Tuner2, db, setDb);
}
bool TunerOps::ReadSTB6100BaseBandGain(std::uint8_t tuner, int& db, bool& pushPull) {
    return stb6100_.ReadBaseBandGain(tuner, db, pushPull);
}
bool TunerOps::WriteSTB6100BaseBandGain(std::uint8_t tuner, int db, int& setDb) {
    return stb6100_.WriteBaseBandGain(tuner, db, setDb);
}
bool TunerOps::WriteSTV6120LNAandBandPath(std::uint8_t tuner, bool syn1, bool sd1off, bool sd2off, bool syn2) {
    return stv6120_.WriteLNAandBandPath(tuner, syn1, sd1off, sd2off, syn2);
}

// ---- frequency readers ------------------------------------------------------------------------

bool TunerOps::ReadSTV6110Frequency(std::uint8_t tuner, std::uint32_t& freqKHz) {
    return stv6110_.ReadFrequency(tuner, freqKHz);
}
bool TunerOps::ReadSTV6111Frequency(std::uint8_t tuner, std::uint32_t& freqKHz, bool zeroFails) {
    // Only stv6111_ is read; zeroFails decides whether N = 0 with F = 0 fails or reports frequency
    // 0.
    return stv6111_.ReadFrequency(tuner, freqKHz, zeroFails);
}
bool TunerOps::ReadSTV6120Frequency1(std::uint8_t /*tuner*/, std::uint32_t& freqKHz) {
    // No calibration register is requested; Frequency1 and Frequency2 differ only in the fixed
    // offset.
    return stv6120_.ReadFrequencyOf(kSTV6120Tuner1, freqKHz, nullptr);
}
bool TunerOps::ReadSTV6120Frequency2(std::uint8_t /*tuner*/, std::uint32_t& freqKHz) {
    return stv6120_.ReadFrequencyOf(kSTV6120Tuner2, freqKHz, nullptr);
}
bool TunerOps::ReadSTV6120Frequency(int regOffset, std::uint32_t& freqKHz, std::uint8_t* calRegister, bool zeroFails) {
    // calRegister may be nullptr, as the two fixed readers above pass it.
    return stv6120_.ReadFrequencyOf(regOffset, freqKHz, calRegister, zeroFails);
}
bool TunerOps::ReadSTB6100Frequency(std::uint8_t tuner, std::uint32_t& freqKHz) {
    return stb6100_.ReadFrequency(tuner, freqKHz);
}

// ---- register blocks --------------------------------------------------------------------------

bool TunerOps::DumpSTV6110(std::uint8_t tuner, std::array<std::uint8_t, 8>& regs) { return stv6110_.Dump(tuner, regs); }
// The array sizes fix how many registers each dump fills: 8, 25 and 12.
bool TunerOps::DumpSTV6120(std::uint8_t tuner, std::array<std::uint8_t, 25>& regs) { return stv6120_.Dump(tuner, regs); }
bool TunerOps::DumpSTB6100(std::uint8_t tuner, std::array<std::uint8_t, 12>& regs) { return stb6100_.Dump(tuner, regs); }

// ---- amplifiers -------------------------------------------------------------------------------

bool TunerOps::ReadLNARegisters1(std::uint8_t amplifier, std::uint8_t regs[4]) {
    return amplifier_.ReadRegisters(amplifier, regs);
}
// Unlike ReadLNARegisters1, which returns the four raw registers, this returns the gain in dB.
bool TunerOps::ReadLNARegisters2(std::uint8_t amplifier, double& gainDb) { return amplifier_.ReadGain(amplifier, gainDb); }

}  // namespace hw
