/*
 * Drives the demodulator's scan path. It turns derotator offsets into 16-bit words relative to the
 * master clock, averages AGC2 readings, and tunes the scan centre from text input with the LNB
 * offset and a ppm correction. DemodScanPath handles the derotator and the AGC2 meter.
 * ScanPathTuning handles centre tuning, sweep programming, and the individual AGC, carrier-loop
 * and derotator register settings. Several changes follow one order: read DMDISTATE, write the
 * stop value 0x1C, change registers, then restore or restart the path. Failures are logged through
 * log and returned as false; in some methods the remaining steps still run first.
 */
#include "scanner/ScanPath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "hwaccess/demod/DemodBatch.h"
#include "hwaccess/demod/DemodChipTraits.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/tuners/Stv6120.h"
#include "hwaccess/tuners/TunerChip.h"
#include "scanner/ReceiveQualityP1.h"
#include "scanner/ScannerBoard.h"
#include "scanner/ScannerRegisterAccess.h"
#include "scanner/SweepGeometry.h"

#include "hwaccess/regmaps/Registers.h"

namespace scanner {


// The word is round(offset × 65536 / clock) clamped to signed 16 bits, in two's complement. For
// example, with a clock of 100,000,000 Hz, +1,000,000 Hz gives 655 (0x028F) and -1,000,000 Hz
// gives 0xFD71. A zero clock gives 0.
std::uint16_t DemodScanPath::DerotatorWord(std::int32_t offsetHz, std::uint32_t masterClockHz) {
    if (masterClockHz == 0) return 0;
    const double w = std::nearbyint(static_cast<double>(offsetHz) * 65536.0 / masterClockHz);
    const auto v = static_cast<std::int32_t>(std::clamp(w, -32768.0, 32767.0));
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu);
}

bool DemodScanPath::WriteDerotatorStart(hw::StvDemod& demod, std::uint16_t word, bool readStateFirst,
                                        const std::function<bool()>& wait, const Log& log) {
    // The state read (its value is not used; a failure is logged and the writes go on), the path
    // stopped and the start word: one batch.
    hw::DemodBatch b(demod, hw::AfterFailure::RunTheRest);
    if (readStateFirst) b.read(hw::reg::DMDISTATE);
    b.write(hw::reg::DMDISTATE, 0x1C)
        .write(hw::reg::CFRINIT1, static_cast<std::uint8_t>(word >> 8))
        .write(hw::reg::CFRINIT0, static_cast<std::uint8_t>(word & 0xFF));
    b.run();
    // With the state read first, batch entry 0 is that read, and the writes start at entry 1.
    const std::size_t firstWrite = readStateFirst ? 1 : 0;
    if (readStateFirst && !b.ok(0) && log) log("failed1");
    for (std::size_t n = firstWrite; n < b.size(); ++n)
        if (!b.ok(n)) return false;
    // A wait that returns false also aborts before DMDISTATE is written with 0x18.
    if (wait && !wait()) return false;
    return demod.WriteSTVRegister(hw::reg::DMDISTATE, 0x18);
}

std::uint32_t DemodScanPath::MasterClockOf(const hw::StvDemod& demod, hw::NimType nimType) {
    // Dual-path NIMs use the demodulator's dual master clock, and all others use the single one.
    return hw::ProfileOf(nimType).dualPath ? demod.MasterClockDual : demod.MasterClock;
}

bool DemodScanPath::NegatesDerotator(hw::NimType nimType) {
    return hw::TraitsOf(hw::ProfileOf(nimType).demodChip).spectrumInverted;
}

std::int32_t DemodScanPath::wordOffsetHz(std::int32_t offsetHz) const {
    // -INT32_MIN does not exist; the word is clamped to its range anyway.
    if (!NegatesDerotator(nim_)) return offsetHz;
    // The word is clamped anyway, so INT32_MAX stands in for the unrepresentable negation without
    // changing the result.
    return offsetHz == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : -offsetHz;
}

bool DemodScanPath::SetDerotatorOffset(std::int32_t offsetHz) {
    const std::uint16_t w = DerotatorWord(wordOffsetHz(offsetHz), MasterClockOf(demod_, nim_));
    // Without a clock, only the two start-word bytes are written. The path is not stopped or
    // restarted, and the state is not read.
    if (!clock_) {
        hw::DemodBatch b(demod_);
        b.write(hw::reg::CFRINIT1, static_cast<std::uint8_t>(w >> 8)).write(hw::reg::CFRINIT0, static_cast<std::uint8_t>(w & 0xFF));
        b.run();
        return b.allGood();
    }
    return WriteDerotatorStart(demod_, w, true, [this] {
        clock_->waitMicroseconds(2000);
        return true;
    }, log_);
}

double DemodScanPath::DerotatorTakesHz(std::int32_t offsetHz) const {
    const std::uint32_t clock = MasterClockOf(demod_, nim_);
    // The word is reinterpreted as signed, so 0xFD71 is read as -655.
    const auto word = static_cast<std::int16_t>(DerotatorWord(wordOffsetHz(offsetHz), clock));
    // The result shows the quantisation. With a clock of 100,000,000 Hz, 1,000,000 Hz comes back
    // as about 999,450.7 Hz. The sign is undone for inverting chips, so the result is in the
    // caller's sense.
    const double hz = static_cast<double>(word) * clock / 65536.0;
    return NegatesDerotator(nim_) ? -hz : hz;
}

bool DemodScanPath::ReadAgc2Mean(int samples, std::uint32_t& mean) {
    // Zero or negative sample counts are treated as one sample.
    samples = std::max(samples, 1);
    std::uint64_t sum = 0;
    for (int i = 0; i < samples; ++i) {
        // Samples after the first are spaced 100 µs apart, but only when a clock is present.
        if (i > 0 && clock_) clock_->waitMicroseconds(100);
        // AGC2I1 and AGC2I0 as two single reads, in one batch.
        hw::DemodBatch b(demod_);
        b.read(hw::reg::AGC2I1).read(static_cast<std::uint16_t>(hw::reg::AGC2I1 + 1));
        // Any sample whose two reads do not both complete makes the whole mean fail, and mean is
        // left unchanged.
        if (b.run() < 2) return false;
        sum += b.joined(0, 2);
    }
    // A uint64 sum keeps many 16-bit samples from overflowing. Integer division truncates the
    // mean.
    mean = static_cast<std::uint32_t>(sum / static_cast<std::uint64_t>(samples));
    return true;
}

bool DemodScanPath::ReadCarrierOffset(std::int32_t& offsetKHz) { return ReadCarrierOffsetP1(demod_, nim_, offsetKHz); }

namespace {
// The line of a failed scan-centre write on a single-path NIM: its one tuner named.
std::string SinglePathTunerFailure(const hw::NimProfile& prof) {
    return " PROBLEME Ecriture freq kHz " + std::string(hw::TunerName(prof.tunerKind()));
}

bool parseInt64(const std::string& text, std::int64_t& v) {
    if (text.empty()) return false;
    char* end = nullptr;
    v = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be a number. Trailing characters such as "12a" fail, and an empty string
    // fails before strtoll is called.
    return end && *end == '\0';
}
}  // namespace

ScanPathTuning::CentreResult ScanPathTuning::TuneCentre(const std::string& frequencyText, const std::string& offsetText,
                                                        bool minusSign, double ppm, ScanCentre& c) {
    // This exact text returns without parsing, logging or touching c.
    if (frequencyText == "99999999") return CentreResult::Unchanged;
    std::int64_t f = 0, o = 0;
    if (!parseInt64(frequencyText, f)) {
        log("Could not convert frequency " + frequencyText + " .");
        return CentreResult::BadInput;
    }
    if (!parseInt64(offsetText, o)) {
        log("Could not convert Offset: " + offsetText + " .");
        return CentreResult::BadInput;
    }
    std::uint32_t asked;
    if (minusSign) {
        // With the minus sign, the asked frequency is the absolute difference. For example,
        // 10,700,000 and 9,750,000 give 950,000.
        asked = o < f ? static_cast<std::uint32_t>(f - o) : static_cast<std::uint32_t>(o - f);
        c.LNBOffset = static_cast<std::uint32_t>(o < 0 ? -o : o);
    } else {
        asked = static_cast<std::uint32_t>(f + o);
    }
    asked = static_cast<std::uint32_t>(static_cast<std::int64_t>(asked) +
                                       static_cast<std::int64_t>(std::nearbyint(asked * ppm / 1e6)));
    const hw::NimProfile& prof = hw::ProfileOf(nim_);
    // Out-of-range frequencies return before c is changed and before the tuner is written.
    if (asked < prof.tunerLowLimitKHz || asked > prof.tunerHighLimitKHz) {
        log("Bad frequency: " + std::to_string(asked));
        return CentreResult::OutOfRange;
    }
    c.TunerFreqAsked = asked;
    std::uint32_t set = 0;
    if (!WriteScanTuner(asked, set)) return CentreResult::TunerFailed;
    c.TunerFreqSet = set;
    c.TunerPreOffset = static_cast<std::int32_t>(static_cast<std::int64_t>(set) - asked);
    // TunerPreOffset is set minus asked, so CentreIF works out to the asked frequency.
    c.CentreIF = static_cast<std::uint32_t>(static_cast<std::int64_t>(set) - c.TunerPreOffset);
    return CentreResult::Tuned;
}

bool ScanPathTuning::WriteScanTuner(std::uint32_t askedKHz, std::uint32_t& setKHz) {
    // The scan path's synthesiser on the dual-path NIMs; the NIM's one tuner on the others.
    const hw::NimProfile& prof = hw::ProfileOf(nim_);
    hw::TunerChip* tuner = tuners_.TunerOf(nim_);
    const int synth = prof.dualPath ? prof.scanSynth : 0;
    // A missing tuner counts as a failed write and produces the same failure line.
    if (tuner && tuner->WriteSynthFrequency(prof.tuners[0].address, synth, askedKHz, setKHz)) return true;
    log(prof.dualPath ? std::string(prof.scanTunerFailure) : SinglePathTunerFailure(prof));
    return false;
}

bool ScanPathTuning::ProgramForSweep(bool lowSr) {
    namespace r = hw::reg;
    bool all = true;
    std::uint8_t v = 0;
    // Both helpers share v. They log and clear all but return so the caller can continue, so most
    // failures still let the later steps run.
    auto rd = [&](std::uint16_t reg, const char* msg) {
        if (demod_.ReadSTVRegister(reg, v)) return true;
        log(msg);
        all = false;
        return false;
    };
    auto wr = [&](std::uint16_t reg, std::uint8_t value, const char* msg) {
        if (demod_.WriteSTVRegister(reg, value)) return true;
        log(msg);
        all = false;
        return false;
    };
    const bool dual = hw::ProfileOf(nim_).dualPath;
    rd(r::DMDISTATE, "failed1");
    wr(r::DMDISTATE, 0x1C, "raté2");
    rd(r::CARCFG, "raté1");
    wr(r::CARCFG, dual ? 0x06 : 0xC4, "raté3");
    // A failed CAR2CFG write is the one failure that ends the sequence early.
    if (!wr(r::CAR2CFG, 0x06, "raté3")) return false;
    rd(r::CARFREQ, "raté1");
    wr(r::CARFREQ, 0, "raté3");
    // v is reset so that a failed DMDCFGMD read builds the mode from 0, giving 0xC0 or 0xC1.
    v = 0;
    rd(r::DMDCFGMD, "raté1");
    // Only bits 0x34 of the current value are kept, with 0xC0 set and bit 0 added when not lowSr.
    // For example, a read of 0xFF gives 0xF5, or 0xF4 with lowSr.
    std::uint8_t mode = static_cast<std::uint8_t>((v & 0x34) | 0xC0);
    if (!lowSr) mode |= 0x01;
    // On single-path NIMs the value read does not matter, and 0xC1 is always written.
    if (!dual) mode = 0xC1;
    wr(r::DMDCFGMD, mode, "raté3");
    return all;
}

bool ScanPathTuning::SetScanSymbolRate(std::uint32_t rateKs) {
    // The rate is stored before the register write, so it is recorded even if the write fails. The
    // computed init value is discarded.
    scanRateKs_.store(rateKs);
    std::uint32_t init = 0;
    return SetSymbolRateScan(demod_, rateKs, 5, init);
}

std::uint8_t ScanPathTuning::SearchAlgoCode(int item) {
    switch (item) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 21;
    case 3: return 5;
    case 5: return 10;
    case 6: return 11;
    case 7: return 28;
    case 8: return 31;
    case 9: return 20;
    case 10: return 17;
    // Item 4, negative items and items above 10 all fall to code 24.
    default: return 24;
    }
}

bool ScanPathTuning::ChangeAlgoRecherche(int item) {
    if (hw::SetDemodSearchAlgo(demod_, SearchAlgoCode(item), 0)) return true;
    log(" set demode mode failed");
    return false;
}

bool ScanPathTuning::SetCFRAllzero() {
    namespace r = hw::reg;
    // CARCFG is written first. The first failed write stops the sequence, so later registers keep
    // their old values.
    if (!demod_.WriteSTVRegister(r::CARCFG, 0x44)) return false;
    for (std::uint16_t reg : {r::CFRINIT1, r::CFRINIT0, r::CFRUP1, r::CFRUP0, r::CFRLOW1, r::CFRLOW0, hw::reg::CFRINC1, hw::reg::CFRINC0})
        if (!demod_.WriteSTVRegister(reg, 0)) return false;
    return true;
}

bool ScanPathTuning::writeStopped(std::uint16_t reg, std::uint8_t value, const char* failure) {
    std::uint8_t state = 0;
    // A failed read is only logged. state then stays 0, and 0 is written back at the end.
    if (!demod_.ReadSTVRegister(hw::reg::DMDISTATE, state)) log("failed1");
    if (!demod_.WriteSTVRegister(hw::reg::DMDISTATE, 0x1C)) return false;
    if (!demod_.WriteSTVRegister(reg, value)) {
        log(failure);
        // When the target write fails, the path is left stopped.
        return false;
    }
    return demod_.WriteSTVRegister(hw::reg::DMDISTATE, state);
}

bool ScanPathTuning::SetDmdCfgMd(std::uint8_t value) {
    return writeStopped(hw::reg::DMDCFGMD, value, " problem writing DMDCFGMD");
}

bool ScanPathTuning::SetCarCfg(std::uint8_t value) {
    return writeStopped(hw::reg::CARCFG, value, " problème écriture CARCFG");
}

bool ScanPathTuning::ResetTsBlock() {
    std::uint8_t v = 0;
    if (!demod_.ReadSTVRegister(hw::reg::TSCFGH, v)) return false;
    // Bit 0 is pulsed low, high, then low, so the block ends with bit 0 clear whatever it was
    // before. The first failed write ends the pulse.
    const auto off = static_cast<std::uint8_t>(v & ~1u), on = static_cast<std::uint8_t>(v | 1u);
    return demod_.WriteSTVRegister(hw::reg::TSCFGH, off) && demod_.WriteSTVRegister(hw::reg::TSCFGH, on) &&
           demod_.WriteSTVRegister(hw::reg::TSCFGH, off);
}

bool ScanPathTuning::SetAgc2Ref(std::uint8_t ref) { return hw::SetAGC2Ref(demod_, ref, 0); }
bool ScanPathTuning::SetAgc2Coef(std::uint8_t coef) { return hw::SetAGC2O(demod_, coef, 0); }


std::uint16_t ScanPathTuning::DerotatorWordKHz(std::int32_t wantedKHz, std::int32_t tunerPreOffsetKHz,
                                               std::uint32_t masterClockHz, bool negate) {
    // The subtraction, negation and ×1000 are done in 64 bits before clamping. For example, wanted
    // 500 and pre-offset 2 give 498,000 Hz.
    const std::int64_t khz = static_cast<std::int64_t>(wantedKHz) - tunerPreOffsetKHz;
    return DemodScanPath::DerotatorWord(static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                            (negate ? -khz : khz) * 1000, std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max())),
                                        masterClockHz);
}

bool ScanPathTuning::SetDerotatorKHz(std::int32_t wantedKHz, std::int32_t tunerPreOffsetKHz) {
    const bool negate = DemodScanPath::NegatesDerotator(nim_);
    const std::uint16_t w = DerotatorWordKHz(wantedKHz, tunerPreOffsetKHz, MasterClock(), negate);
    // Unlike SetDerotatorOffset, no state is read first, and the 2 ms wait goes through the
    // demodulator's own wait.
    return DemodScanPath::WriteDerotatorStart(demod_, w, false, [this] { return demod_.WaitMicrosecondsSTV(2000); },
                                              log_);
}

std::uint32_t ScanPathTuning::MasterClock() const { return DemodScanPath::MasterClockOf(demod_, nim_); }

bool ScanPathTuning::SetAgc1Ref(std::uint8_t ref) { return demod_.WriteSTVRegister(hw::reg::AGC1REF, ref); }
bool ScanPathTuning::GetAgc1Ref(std::uint8_t& ref) { return demod_.ReadSTVRegister(hw::reg::AGC1REF, ref); }

bool ScanPathTuning::SetAgc1Value0() {
    if (!demod_.WriteSTVRegister(hw::reg::AGCIQIN1, 0)) {
        // Only a failure of the high byte is logged. A failure of the low byte just returns false.
        log("Could not set AGC1 value.");
        return false;
    }
    return demod_.WriteSTVRegister(hw::reg::AGCIQIN0, 0);
}

bool ScanPathTuning::SetAgc1BetaAndPwm(std::uint8_t beta, std::uint8_t pwm) {
    if (hw::SetAGC1CN(demod_, beta, pwm, 0)) return true;
    log("Could not set AGC1 beta value.");
    return false;
}

bool ScanPathTuning::GetAgc1BetaAndPwm(std::uint8_t& beta, std::uint8_t& pwm) {
    return hw::GetAGC1CN(demod_, beta, pwm, 0);
}

bool ScanPathTuning::GetAgc2Coef(std::uint8_t& coef) { return hw::GetAGC2O(demod_, coef, 0); }
bool ScanPathTuning::GetAgc2Ref(std::uint8_t& ref) { return hw::GetAGC2Ref(demod_, ref, 0); }

bool ScanPathTuning::SetAttenuatorPosition(int position, std::int32_t& level) {
    // The position is clamped to 0..31 and scaled by 2048. For example, 31 gives 63,488, and -5
    // gives 0.
    const auto value = static_cast<std::uint16_t>(std::clamp(position, 0, 31) * 2048);
    if (SetAttenuator(demod_, value, level, 0)) return true;
    log(" pb attenuator");
    return false;
}

bool ScanPathTuning::SetDcOffsetComp(int item) {
    // Negative items fail and are logged without any call to the demodulator.
    if (item >= 0 && hw::SetDCOffsetComp(demod_, static_cast<std::uint8_t>(item), 0)) return true;
    log("Could not set DC Offset Compensation.");
    return false;
}

bool ScanPathTuning::SetDerotAlgo(int loop1, int algo1, int loop2, int algo2) {
    namespace r = hw::reg;
    std::uint8_t kept = 0;
    const bool haveState = demod_.ReadSTVRegister(r::DMDISTATE, kept);
    if (!haveState) log("failed1");
    // A failed stop is only logged, and the loop settings are still applied.
    if (!demod_.WriteSTVRegister(r::DMDISTATE, 0x1C)) log("failed2");
    auto apply = [&](std::uint16_t reg, int loop, int algo) {
        std::uint8_t v = 0;
        if (!demod_.ReadSTVRegister(reg, v)) return false;
        // An out-of-range loop or algo leaves that register unwritten, but the register must still
        // be readable.
        if (loop < 0 || loop > 1 || algo < 0 || algo > 2) return true;
        // The top five bits are kept, the loop goes to bit 2 and the algo to bits 0-1. For
        // example, 0xFF with loop 1 and algo 2 gives 0xFE.
        return demod_.WriteSTVRegister(reg, static_cast<std::uint8_t>((v & 0xF8) | (loop << 2) | algo));
    };
    // An early return here, or after a failed wait, leaves the path stopped.
    if (!apply(r::CARCFG, loop1, algo1) || !apply(r::CAR2CFG, loop2, algo2)) return false;
    if (!demod_.WaitMicrosecondsSTV(50000)) return false;
    // The path goes back to the state it had; with none read it is left stopped.
    if (haveState && !demod_.WriteSTVRegister(r::DMDISTATE, kept)) {
        log("failed2");
        return false;
    }
    return true;
}

bool ScanPathTuning::LoopOnOff(bool second, int item) {
    namespace r = hw::reg;
    // The three CFR registers are zeroed before the loop bit changes. A failure here leaves the
    // configuration register untouched.
    for (std::uint16_t reg : {r::CFR2, hw::reg::CFR1, hw::reg::CFR0})
        if (!demod_.WriteSTVRegister(reg, 0)) return false;
    const std::uint16_t cfg = second ? r::CAR2CFG : r::CARCFG;
    // Only item 1 turns the loop on; every other value turns it off.
    const int on = item == 1 ? 1 : 0;
    std::uint8_t v = 0;
    if (hw::ProfileOf(nim_).dualPath) {
        if (!demod_.ReadSTVRegister(cfg, v)) return false;
        v = static_cast<std::uint8_t>((v & ~0x04u) | (on << 2));
    } else {
        // On single-path NIMs the whole register is written, as 96 for off or 100 for on.
        v = static_cast<std::uint8_t>(on * 4 + 96);
    }
    return demod_.WriteSTVRegister(cfg, v);
}

bool ScanPathTuning::PrepareSinglePath() { return demod_.WriteSTVRegister(hw::reg::AGCRF1CFG, 0x11); }

bool ScanPathTuning::SetCFRInc(std::uint16_t value) {
    return demod_.WriteSTVRegister(hw::reg::CFRINC1, static_cast<std::uint8_t>(value >> 8)) &&
           demod_.WriteSTVRegister(hw::reg::CFRINC0, static_cast<std::uint8_t>(value & 0xFF));
}

bool ScanPathTuning::GetCFRInc(std::uint16_t& value) {
    std::uint8_t hi = 0, lo = 0;
    if (!demod_.ReadSTVRegister(hw::reg::CFRINC1, hi) || !demod_.ReadSTVRegister(hw::reg::CFRINC0, lo)) return false;
    // CFRINC1 is the high byte.
    value = static_cast<std::uint16_t>(hi * 256 + lo);
    return true;
}

bool ScanPathTuning::GetCFRInitAndBase(std::int16_t& init, std::int16_t& base) {
    namespace r = hw::reg;
    std::uint8_t a = 0, b = 0, c = 0, d = 0;
    if (!demod_.ReadSTVRegister(r::CFRINIT1, a) || !demod_.ReadSTVRegister(r::CFRINIT0, b) ||
        !demod_.ReadSTVRegister(r::CFRIBASE1, c) || !demod_.ReadSTVRegister(r::CFRIBASE0, d))
        return false;
    // The bytes are reinterpreted as signed. For example, 0xFF and 0x9C give -100.
    init = static_cast<std::int16_t>(static_cast<std::uint16_t>(a * 256 + b));
    base = static_cast<std::int16_t>(static_cast<std::uint16_t>(c * 256 + d));
    return true;
}

ScanPathTuning::DerotatorConfig ScanPathTuning::ReadDerotatorConfig() {
    namespace r = hw::reg;
    DerotatorConfig out;
    // Each register is read on its own. A failed read leaves that field empty without stopping the
    // others.
    auto rd = [this](std::uint16_t reg) -> std::optional<std::uint8_t> {
        std::uint8_t v = 0;
        if (demod_.ReadSTVRegister(reg, v)) return v;
        return std::nullopt;
    };
    out.CARCFG = rd(r::CARCFG);
    out.CAR2CFG = rd(r::CAR2CFG);
    out.CARFREQ = rd(r::CARFREQ);
    out.CARHDR = rd(r::CARHDR);
    out.RTC = rd(r::RTC);
    out.SYNTCTRL = rd(r::SYNTCTRL);
    out.CFRICFG = rd(hw::reg::CFRICFG);
    return out;
}

std::optional<std::uint16_t> ScanPathTuning::readWord(std::uint16_t highReg) {
    std::uint8_t hi = 0, lo = 0;
    // The low byte is at the next register address. A failure of either read gives nothing.
    if (demod_.ReadSTVRegister(highReg, hi) && demod_.ReadSTVRegister(static_cast<std::uint16_t>(highReg + 1), lo))
        return static_cast<std::uint16_t>(hi * 256 + lo);
    return std::nullopt;
}

ScanPathTuning::SfrInfo ScanPathTuning::ReadSfrInfo() { return {ReadSfrInit(), ReadSfrUp(), ReadSfrLow()}; }

AgcModeSettings ScanAgcModeSettings(int item, int nimType, std::uint32_t scanWidthKHz, bool lowSr,
                                    std::uint32_t lnbOffsetKHz, std::uint32_t centreIFKHz) {
    AgcModeSettings s;
    // Item 0 always asks for the AGC2 reference to be written. An unknown or single-path NIM
    // returns with only that flag set.
    if (item == 0) {
        s.WriteAgc2Ref = true;
        const std::optional<hw::NimType> nim = hw::NimTypeFromNumber(nimType);
        if (!nim || !hw::ProfileOf(*nim).dualPath) return s;
        s.Agc1Ref = 20;
        s.Agc1Beta = 4;
        s.Agc2OffsetRange = std::make_pair(200, 1200);
        // The scan width is passed in MHz, so 36,000 kHz becomes 36.0. The spectrum position
        // follows the AGC2 reference that results.
        const Agc2Setting a = Agc2ForWidth(scanWidthKHz / 1000.0, lowSr);
        s.Agc2Coef = a.Coef;
        s.Agc2Ref = a.Ref;
        s.SpectrumPosition = a.Ref;
        s.Agc2Offset = 616;
    } else if (item == 1) {
        s.Agc1Ref = 255;
        s.Agc1Beta = 0;
        // With lowSr, the spectrum position is left at its default. An unknown NIM number is
        // passed as NimType::None.
        if (!lowSr)
            s.SpectrumPosition =
                SpectrumPositionForAgcS(hw::NimTypeFromNumber(nimType).value_or(hw::NimType::None), lnbOffsetKHz,
                                        centreIFKHz);
        s.Agc2Coef = 4;
    }
    // Items other than 0 and 1 return the default settings.
    return s;
}

}  // namespace scanner
