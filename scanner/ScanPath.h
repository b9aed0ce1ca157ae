// Path 1 of the dual-path demodulator as the band sweep and the carrier detection see it: move the
// derotator to an offset from the tuner frequency, read the mean of the AGC2 integrator. The sweep
// logic takes this seam, so that it can be driven by a scripted path in tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "hwaccess/StvDemod.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/Registers.h"
#include "hwaccess/tuners/TunerOps.h"
#include "platform/Clock.h"

namespace scanner {

class ScanPathAccess {
public:
    virtual ~ScanPathAccess() = default;
    // Carrier derotator of path 1 to offsetHz from the tuner frequency; false when a transfer fails.
    virtual bool SetDerotatorOffset(std::int32_t offsetHz) = 0;
    // Mean of `samples` readings of AGC2I1:AGC2I0 of path 1 (samples >= 1); false at the first
    // failed read.
    virtual bool ReadAgc2Mean(int samples, std::uint32_t& mean) = 0;
    // The derotator offset the chip took, in kHz with the sign of the NIM type; false when it
    // cannot be read.
    virtual bool ReadCarrierOffset(std::int32_t& offsetKHz) = 0;
    // The offset (Hz) the derotator takes when offsetHz is asked: its word holds the asked one to a
    // step of its master clock / 65536 (2.06 kHz on the STV0910).
    virtual double DerotatorTakesHz(std::int32_t offsetHz) const { return offsetHz; }
};

// The seam over the demodulator unit at its current address.
class DemodScanPath final : public ScanPathAccess {
public:
    using Log = std::function<void(const std::string&)>;
    // The offset is converted with the master clock of the NIM type in force at each call, and
    // negated where the chip sees the spectrum inverted (the STV0903 types). With a clock, a
    // derotator move stops the path (DMDISTATE 0x1C), writes the start offset, waits 2 ms and
    // restarts it (0x18), and the AGC2 readings are 100 us apart. The NIM type gives the sign of
    // the offset read back.
    explicit DemodScanPath(hw::StvDemod& demod, platform::Clock* clock = nullptr, Log log = {},
                           hw::NimType nimType = hw::NimType::STV0910At0xD2)
        : demod_(demod), clock_(clock), log_(std::move(log)), nim_(nimType) {}
    bool SetDerotatorOffset(std::int32_t offsetHz) override;
    bool ReadAgc2Mean(int samples, std::uint32_t& mean) override;
    bool ReadCarrierOffset(std::int32_t& offsetKHz) override;
    double DerotatorTakesHz(std::int32_t offsetHz) const override;

    // CFRINIT word of an offset: offset x 65536 / master clock, rounded, as a signed 16-bit value
    // (offsets beyond the derotator's range end at its limits).
    static std::uint16_t DerotatorWord(std::int32_t offsetHz, std::uint32_t masterClockHz);
    // The master clock the derotator counts in on a NIM type (the STV0910's on the dual-path
    // types), and whether the type's word is the offset negated: where its chip sees the spectrum
    // inverted (the STV0903 types; hw::DemodChipTraits), the sense in which its offset is read back
    // and the receive path starts its search too; the STV0913 takes the offset as it is, as the
    // STV0910 does.
    static std::uint32_t MasterClockOf(const hw::StvDemod& demod, hw::NimType nimType);
    static bool NegatesDerotator(hw::NimType nimType);

    // Moves the derotator start with the path stopped: DMDISTATE read (when asked; "failed1" when
    // it fails, and the move goes on), 0x1C, CFRINIT1 and CFRINIT0 := word, `wait` (2 ms), 0x18.
    // False at the first failed write or wait.
    static bool WriteDerotatorStart(hw::StvDemod& demod, std::uint16_t word, bool readStateFirst,
                                    const std::function<bool()>& wait, const Log& log);

private:
    // The offset the word is made of: negated where NegatesDerotator says.
    std::int32_t wordOffsetHz(std::int32_t offsetHz) const;
    hw::StvDemod& demod_;
    platform::Clock* clock_;
    Log log_;
    hw::NimType nim_;
};

// Where path 1's tuner is set for the sweep.
struct ScanCentre {
    std::uint32_t TunerFreqAsked = 0;  // kHz, the IF of the centre with the crystal correction
    std::uint32_t TunerFreqSet = 0;    // kHz, as the synthesiser could make it
    std::int32_t TunerPreOffset = 0;   // TunerFreqSet - TunerFreqAsked
    std::uint32_t CentreIF = 0;        // TunerFreqSet - TunerPreOffset
    std::uint32_t LNBOffset = 0;       // kHz, the magnitude of the LNB offset
};

// Tuning and demodulator set-up of path 1 for the sweep (the dual-path NIM types 5 to 7: the
// scan tuner is the STV6120's second synthesiser, or the STV6111 at 0xC0; on the single-path
// types the NIM's one tuner).
class ScanPathTuning {
public:
    using Log = std::function<void(const std::string&)>;
    ScanPathTuning(hw::StvDemod& demod, hw::TunerOps& tuners, hw::NimType nimType, Log log)
        : demod_(demod), tuners_(tuners), nim_(nimType), log_(std::move(log)) {}

    enum class CentreResult { Unchanged, BadInput, OutOfRange, TunerFailed, Tuned };
    // The scan centre from the frequency and LNB offset fields: "-" takes the IF below the
    // offset, "+" above; then the crystal correction, the tuner limits and the tuner write.
    // c keeps the previous TunerPreOffset when the tuner write fails.
    CentreResult TuneCentre(const std::string& frequencyText, const std::string& offsetText, bool minusSign,
                            double calibrationPpm, ScanCentre& c);
    // The scan tuner to askedKHz (setKHz: what its synthesiser made); the tuner's failure line
    // logged when the write fails.
    bool WriteScanTuner(std::uint32_t askedKHz, std::uint32_t& setKHz);
    // Programs path 1 for the sweep: DMDISTATE stopped, single carrier loop, derotator and loop
    // frequency cleared, the standards enabled (bit 0 unless low SR). Failures are logged and the
    // sequence goes on, but for the second carrier loop's configuration. False when any failed.
    bool ProgramForSweep(bool lowSr);
    // The scan symbol rate (kS/s) into SFRINIT with the scanner's limits; the rate is kept as the
    // last one asked.
    bool SetScanSymbolRate(std::uint32_t rateKs);
    // The scan symbol rate last asked (kS/s); 66 before any.
    std::uint32_t ScanSymbolRateKs() const { return scanRateKs_.load(); }
    bool SetAgc2Ref(std::uint8_t ref);
    bool SetAgc2Coef(std::uint8_t coef);
    // The derotator start to wantedKHz from the tuner frequency, the tuner's pre-offset taken off
    // (negated as NegatesDerotator says), through the same stopped-path move as the sweep's;
    // no DMDISTATE read first. False when a write fails.
    bool SetDerotatorKHz(std::int32_t wantedKHz, std::int32_t tunerPreOffsetKHz);
    // CFRINIT word of that move: Round(+-(wanted - preOffset) x 65536 / (master clock / 1000)).
    static std::uint16_t DerotatorWordKHz(std::int32_t wantedKHz, std::int32_t tunerPreOffsetKHz,
                                          std::uint32_t masterClockHz, bool negate);

    // DMDISTATE code of an item of the search-algorithm group.
    static std::uint8_t SearchAlgoCode(int item);
    // The search algorithm of the item; " set demode mode failed" on failure.
    bool ChangeAlgoRecherche(int item);
    // CARCFG 0x44, then the derotator start, limits and step 0; stops at the first failure.
    bool SetCFRAllzero();
    // DMDCFGMD (or CARCFG) written with the path stopped: DMDISTATE read, 0x1C, the value, then
    // DMDISTATE back to what it was. The write's failure logs " problem writing DMDCFGMD"
    // (" problème écriture CARCFG").
    bool SetDmdCfgMd(std::uint8_t value);
    bool SetCarCfg(std::uint8_t value);
    // Reset pulse of path 1's stream block: TSCFGH bit 0 cleared, set, cleared.
    bool ResetTsBlock();
    bool ReadDmdCfgMd(std::uint8_t& value) { return demod_.ReadSTVRegister(hw::reg::DMDCFGMD, value); }
    bool ReadCarCfg(std::uint8_t& value) { return demod_.ReadSTVRegister(hw::reg::CARCFG, value); }

    // ---- AGC1 ----
    bool SetAgc1Ref(std::uint8_t ref);
    bool GetAgc1Ref(std::uint8_t& ref);
    // The AGC1 integrator cleared (AGCIQIN1, AGCIQIN0); "Could not set AGC1 value." when the
    // first write fails.
    bool SetAgc1Value0();
    // Beta and PWM period of AGC1CN; "Could not set AGC1 beta value." on failure.
    bool SetAgc1BetaAndPwm(std::uint8_t beta, std::uint8_t pwm);
    bool GetAgc1BetaAndPwm(std::uint8_t& beta, std::uint8_t& pwm);
    // ---- AGC2 ----
    bool GetAgc2Coef(std::uint8_t& coef);
    bool GetAgc2Ref(std::uint8_t& ref);
    // ---- attenuator, DC offset ----
    // The attenuator at position x 2048; " pb attenuator" on failure. `level` is its read-back.
    bool SetAttenuatorPosition(int position, std::int32_t& level);
    // "Could not set DC Offset Compensation." on failure.
    bool SetDcOffsetComp(int item);

    // ---- carrier loops ----
    // Loop on/off and algorithm of both loops with the path stopped: DMDISTATE read ("failed1")
    // and 0x1C ("failed2"); CARCFG bit 2 := loop1, bits 1..0 := algo1; CAR2CFG likewise; after
    // 50 ms DMDISTATE back to what it was. Items outside 0..1 or 0..2 leave a register as it is.
    bool SetDerotAlgo(int loop1, int algo1, int loop2, int algo2);
    // One loop switched (CARCFG for loop 1, CAR2CFG for loop 2) after the derotator is cleared
    // (CFR2, CFR1, CFR0).
    bool LoopOnOff(bool second, int item);
    // The single-path NIMs' set-up for the sweep: 0x11 into 0xF152 (the RF AGC's configuration).
    bool PrepareSinglePath();
    // Derotator step of the search.
    bool SetCFRInc(std::uint16_t value);
    bool GetCFRInc(std::uint16_t& value);
    // Derotator start and current base (CFRINIT, CFRIBASE) as signed 16-bit words.
    bool GetCFRInitAndBase(std::int16_t& init, std::int16_t& base);
    // The carrier-loop registers shown together: CARCFG, CAR2CFG, CARFREQ, CARHDR, RTC, SYNTCTRL,
    // CFRICFG (a register whose read fails has no value).
    struct DerotatorConfig {
        std::optional<std::uint8_t> CARCFG, CAR2CFG, CARFREQ, CARHDR, RTC, SYNTCTRL, CFRICFG;
    };
    DerotatorConfig ReadDerotatorConfig();
    // The symbol-rate search window words (SFRINIT, SFRUP, SFRLOW), nothing for a failed read.
    struct SfrInfo {
        std::optional<std::uint16_t> Init, Up, Low;
    };
    SfrInfo ReadSfrInfo();
    // Each word on its own (the high register, then the low one).
    std::optional<std::uint16_t> ReadSfrInit() { return readWord(hw::reg::SFRINIT1); }
    std::optional<std::uint16_t> ReadSfrUp() { return readWord(hw::reg::SFRUP1); }
    std::optional<std::uint16_t> ReadSfrLow() { return readWord(hw::reg::SFRLOW1); }
    // Master clock of the NIM type (the STV0910's for types 5 to 7).
    std::uint32_t MasterClock() const;
    hw::NimType Nim() const { return nim_; }
    hw::StvDemod& Demod() { return demod_; }

private:
    std::optional<std::uint16_t> readWord(std::uint16_t highReg);
    bool writeStopped(std::uint16_t reg, std::uint8_t value, const char* failure);
    void log(const std::string& s) const {
        if (log_) log_(s);
    }
    hw::StvDemod& demod_;
    hw::TunerOps& tuners_;
    hw::NimType nim_;
    Log log_;
    std::atomic<std::uint32_t> scanRateKs_{66};
};

// What the AGC mode group sets on the scan path's bars, by mode item ("A" 0, "S" 1), NIM type,
// sweep width and "Low SR"; the NIM (FTS4335 type 5, FTS4334 type 6, FTS4339 type 7), the LNB
// offset and the centre choose the spectrum position of the "S" mode. A bar left empty keeps its
// position.
struct AgcModeSettings {
    std::optional<int> Agc1Ref, Agc1Beta, Agc2Coef, Agc2Ref, SpectrumPosition, Agc2Offset;
    std::optional<std::pair<int, int>> Agc2OffsetRange;
    bool WriteAgc2Ref = false;  // the AGC2 reference is written whatever the bars did
};
AgcModeSettings ScanAgcModeSettings(int item, int nimType, std::uint32_t scanWidthKHz, bool lowSr,
                                    std::uint32_t lnbOffsetKHz, std::uint32_t centreIFKHz);

}  // namespace scanner
