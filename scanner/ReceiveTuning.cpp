#include "scanner/ReceiveTuning.h"

#include "common/settings/Numbers.h"
#include "common/tuning/FrequencyPlan.h"
#include "common/tuning/SymbolRate.h"
#include "hwaccess/regmaps/Registers.h"
#include "scanner/ScannerRegisterAccess.h"

namespace scanner {

namespace vt = vortle::tuning;
namespace vs = vortle::session;

namespace {
bool dualPath(hw::NimType t) { return hw::ProfileOf(t).dualPath; }
std::string kHz(std::int64_t v) { return std::to_string(v) + "kHz"; }
}  // namespace

// The search's calls into the window: the demodulator settings' handlers and the receive labels.
class ReceiveTuning::Hooks final : public vt::SearchHooks {
public:
    explicit Hooks(ReceiveTuning& t) : t_(t) {}
    void Log(std::string_view line) override { t_.view_.LogDebug(std::string(line)); }
    void LogDerotator(std::string_view line) override { t_.view_.LogScan(std::string(line)); }
    void OnSearchStart(std::uint32_t) override {
        t_.st_.LockTimePending = true;
        t_.st_.SearchStartTick = t_.clock_.nowMicros() / 1000;
        t_.view_.Show(ReceiveLabel::LockTimeTxt, "- - - - ms");
        t_.view_.Show(ReceiveLabel::CNneededTxt, "????");
        t_.c_.cnBadShown = false;
        t_.view_.Refresh();
    }
    void SelectAlgoDeRecherche(int item) override { t_.settings_.SelectAlgoDeRecherche(item); }
    void SelectDCOffsetComp(int item) override { t_.settings_.SelectDCOffsetComp(item); }
    void ShowDeviationTarget(std::int32_t v, const std::string& freqOffsetText) override {
        t_.view_.Show(ReceiveLabel::DeviationCibleTxt, kHz(v));
        t_.view_.Show(ReceiveLabel::FreqOffsetTxt, freqOffsetText);
    }
    void ShowCarrierInit(std::int32_t offsetKHz, std::uint8_t high, std::uint8_t low) override {
        if (!t_.c_.debugVisible) return;
        t_.view_.Show(ReceiveLabel::offsetparametreTxt, kHz(offsetKHz));
        t_.view_.Show(ReceiveLabel::verifCFRinit1Txt, Hex(high));
        t_.view_.Show(ReceiveLabel::verifCFRinit0Txt, Hex(low));
    }
    void readDMDCFGMDbtnClick() override { t_.settings_.readDMDCFGMDbtnClick(); }
    void ShowDMDCFG2(std::uint8_t v) override { t_.view_.Show(ReceiveLabel::DMDCFG2txt, Hex(v)); }
    void AfficheDerotatorConfig() override { t_.settings_.afficheDerotatorConfigP2(); }
    void AfficheDerotCarrierOffsetInit() override { t_.settings_.AfficheDerotCarrierOffsetInitP2(); }

private:
    ReceiveTuning& t_;
};

ReceiveTuning::ReceiveTuning(hw::StvDemod& demod, hw::TunerOps& tuners, platform::Clock& clock, const Box& box,
                             const double& ppm, ReceiveControls& c, ReceiveState& st, ReceiveView& view,
                             ReceiveDemod& settings, TunerLnb& tunerLnb)
    : demod_(demod),
      tuners_(tuners),
      clock_(clock),
      box_(box),
      ppm_(ppm),
      c_(c),
      st_(st),
      view_(view),
      settings_(settings),
      tunerLnb_(tunerLnb),
      session_(&demod, &tuners,
               vs::TuningShared{st.ReceiveFrequency, st.ReceiveLNBOffset, st.AskedIF, st.ReceiveIF, st.FreqMise,
                                st.TunerPreOffsetHz, st.TargetDeviation, st.SearchCounter, st.CFRInitValue,
                                st.CFRUpLimit, st.CFRLowLimit, st.FirstLockPending, st.ColdLockSeen,
                                st.WarmStartFlag}) {
    session_.variant = vt::kScannerVariant;
    session_.events.log = [this](const std::string& line) { view_.LogScan(line); };
    session_.events.planned = [this](const vt::TuningPlan& p, std::uint32_t frequency) {
        view_.Show(ReceiveLabel::FrequenceIFDemandeeTxt, kHz(static_cast<std::int64_t>(p.ifAsked)));
        view_.Show(ReceiveLabel::FreqWithLNBAsked, kHz(frequency));
        view_.Show(ReceiveLabel::FreqOffsetTxt, p.freqOffsetText);
        c_.offsetFreqBar = p.offsetBarPosition;
        st_.narrow = p.narrow;
        view_.Refresh();
    };
    session_.events.verdict = [this](vs::EntryVerdict v) {
        switch (v) {
        case vs::EntryVerdict::Refused:
            c_.frequencyColour = entry_colour::Refused;
            break;
        case vs::EntryVerdict::NotTuned:
            if (!hw::ProfileOf(box_.nimType).hasTuner()) return;
            c_.frequencyColour = entry_colour::TunerFailed;
            if (const hw::TunerChip* tuner = tuners_.TunerOf(box_.nimType);
                tuner && !tuner->Lines().frequencyWriteFailed.empty())
                view_.LogDebug(std::string(tuner->Lines().frequencyWriteFailed) + std::to_string(st_.ReceiveIF) +
                               " kHz");
            break;
        case vs::EntryVerdict::Accepted:
            c_.frequencyColour = entry_colour::Accepted;
            view_.Show(ReceiveLabel::ByteReceivedTxt,
                       std::string(hw::ProfileOf(box_.nimType).Wording(hw::Program::Scanner).noByteRate));
            break;
        }
        view_.Refresh();
    };
    session_.events.searchWanted = [this] { StartSearchClickP2(); };
    session_.events.deviationTarget = [this](std::int32_t v) { view_.Show(ReceiveLabel::DeviationCibleTxt, kHz(v)); };
}

vt::SearchInputs ReceiveTuning::searchInputs() const {
    vt::SearchInputs in;
    in.nimType = box_.nimType;
    in.ppm = ppm_;
    in.ifAsked = st_.AskedIF;
    in.tunerActualKHz = st_.FreqMise;
    in.tunerFrequencyKHz = st_.ReceiveIF;
    in.symbolRateKs = st_.ReceiveSymbolRate;
    in.preOffsetHz = st_.TunerPreOffsetHz;
    in.coldLockSeen = st_.ColdLockSeen;
    in.doppler = c_.doppler;
    in.srScan = !c_.roundSR;
    in.srMaxItem = c_.tuningRangeItem;
    in.s2Shown = c_.s2Shown();
    in.dvbModeItem = c_.dvbModeItem;
    return in;
}

// ---- entries ----

void ReceiveTuning::mskFrequencyPrepareChangeP2() {
    c_.frequencyColour = entry_colour::EditedFrequency;
    view_.Refresh();
}

void ReceiveTuning::mskSymbolRatePrepareChangeP2() {
    c_.symbolRateColour = entry_colour::EditedSymbolRate;
    view_.Refresh();
}

void ReceiveTuning::OffsetSignBtnClickP2() {
    c_.minusSign = !c_.minusSign;
    view_.Refresh();
    mskFrequencyChangeP2();
}

void ReceiveTuning::mskFrequencyChangeP2() {
    if (VLC_btnStopClick) VLC_btnStopClick();
    if (c_.debugVisible) view_.LogDebug("appel à mskFrequencyChange");
    session_.beginRequest();  // FirstLockPending; no cold lock seen, no warm start
    c_.coldWarmVisible = false;
    view_.Refresh();
    settings_.SelectAlgoDeRecherche(vt::AlgoColdStart);
    if ((c_.s2Shown() || c_.dvbModeItem == 1 || c_.dvbModeItem == 2) && Activate_modcod_FullP2)
        Activate_modcod_FullP2();
    st_.AnalyseRestartPending = true;
    frequencyRequest();
}

void ReceiveTuning::frequencyRequest() {
    vs::TuningRequest r;
    r.frequencyText = c_.frequencyText;
    r.offsetText = c_.offsetText;
    r.minusSign = c_.minusSign;
    r.symbolRateKs = st_.ReceiveSymbolRate;
    r.nimType = box_.nimType;
    const vt::TunerLimits limits = vt::TunerLimitsForNim(box_.nimType);
    r.lowLimitKHz = limits.low;
    r.highLimitKHz = limits.high;
    r.ppm = ppm_;
    r.fplugItem = c_.fplugItem;
    session_.setSearchAlgorithm(c_.algoItem);
    const auto outcome = session_.tune(r);
    if (outcome == vs::TuningSession::Outcome::BadFrequency || outcome == vs::TuningSession::Outcome::BadOffset ||
        outcome == vs::TuningSession::Outcome::Refused)
        return;

    if (!c_.autoPidTag && c_.selectModeItem != 2) {
        c_.autoPidTag = true;
        view_.Refresh();
        if (ButtonGetPidSwitched) ButtonGetPidSwitched();
    }
    tunerLnb_.AfficheTunerFrequency();
    if (c_.debugVisible) {
        if (const hw::TunerChip* tuner = tuners_.TunerOf(box_.nimType);
            tuner && !tuner->Lines().frequencyWritten.empty())
            view_.LogDebug(std::string(tuner->Lines().frequencyWritten));
        tunerLnb_.AfficheContenuTuner();
    }
    if (const auto g = vt::LnaGainEstimate(box_.nimType, st_.ReceiveIF))
        view_.Show(ReceiveLabel::LNAgainTxt, std::to_string(*g) + " dB");
    ++st_.BlockAlignmentResets;
    if (ResetBlockAlignment) ResetBlockAlignment();
}

void ReceiveTuning::mskSymbolRateChangeP2() {
    if (c_.debugVisible) view_.LogDebug("appel à MskSymbolRateChanged");
    st_.FirstLockPending = true;
    st_.AnalyseRestartPending = true;
    const auto sr = vt::ParseSymbolRateKs(c_.symbolRateText);
    if (!sr) return;
    st_.ReceiveSymbolRateHz = *sr * 1000u;
    st_.ReceiveSymbolRate = *sr;
    const bool dual = dualPath(box_.nimType);
    if (dual) {
        const vt::LowSrBox b =
            vt::LowSrBoxFor(box_.nimType, st_.ReceiveSymbolRateHz, {c_.lowSR, c_.lowSREnabled}, vt::kScannerLowSrRules);
        c_.lowSR = b.checked;
        c_.lowSREnabled = b.enabled;
    }
    if (st_.ReceiveSymbolRateHz < st_.MinSymbolRateHz) {
        c_.symbolRateColour = entry_colour::Refused;
        view_.Refresh();
        return;
    }
    c_.tuningRangeItem = vt::SrMaxTuningItem(st_.ReceiveSymbolRateHz, box_.nimType, c_.lowSR);
    view_.Refresh();

    if (!vt::WriteSymbolRateRange(demod_, c_.tuningRangeItem, !c_.roundSR)) return;
    settings_.readDMDCFGMDbtnClick();

    if (c_.debugVisible) {
        std::uint8_t v = 0;
        const std::uint32_t mclk = settings_.Mclk();
        if (!demod_.ReadSTVRegister(hw::reg::OnPath(hw::reg::DMDCFGMD, demod_.PathOffset), v)) return;
        view_.Show(ReceiveLabel::DMDCFGMDtxt, Hex2(v));
        view_.Show(ReceiveLabel::MasterClockTxt, std::to_string(mclk));
        if (dual) {
            if (!demod_.ReadSTVRegister(hw::reg::P2_TMGCFG3, v)) return;
            view_.Show(ReceiveLabel::TMGCFG3txt, Hex2(v));
        }
        if (!demod_.ReadSTVRegister(hw::reg::OnPath(hw::reg::TMGCFG, demod_.PathOffset), v)) return;
        c_.srMiniItem = v & 3;
        view_.Show(ReceiveLabel::TMGCFGtxt, Hex2(v));
        view_.Refresh();
    }

    if (dual) {
        const std::uint8_t width = c_.wideSRScan ? 50 : c_.roundSR ? 5 : *sr >= 220 ? 25 : 33;
        std::uint32_t init = 0;
        c_.symbolRateColour = SetSymbolRateP2Scanner(demod_, *sr, width, init) ? entry_colour::Accepted
                                                                               : entry_colour::Refused;
        view_.Refresh();
    }
    if (OptimiseParametresP2) OptimiseParametresP2();
    if (!demod_.WaitMicrosecondsSTV(50000)) return;

    st_.AnalysisRingBlocks = vt::AnalysisRingCapacity(*sr);
    c_.bandWidthBar = std::min(vt::BandwidthBarPosition(*sr, box_.nimType, 32), 31);
    view_.Refresh();
    tunerLnb_.setReceiveBandWidth();

    st_.BitrateResetRequest = true;
    mskFrequencyChangeP2();
    if (AfficheSymbolrateDeviationAndCarrierWidthP2) AfficheSymbolrateDeviationAndCarrierWidthP2();
    if (c_.debugVisible) settings_.GetSFRinfoP2();
    st_.AnalysisRingBlocks = vt::AnalysisRingCapacity(*sr);
    c_.freqScanWidthItem = vt::ScanWidthItem(*sr);
    view_.Refresh();
    settings_.afficheDerotatorConfigP2();
    st_.TSResyncRequest = true;
    ++st_.BlockAlignmentResets;
    if (ResetBlockAlignment) ResetBlockAlignment();
}

void ReceiveTuning::LowSRonoff() {
    const bool on = c_.lowSR;
    if (dualPath(box_.nimType)) {
        SetLowSymbolRateModeScan(demod_, box_.nimType, on);
        st_.MinSymbolRateHz = on ? 33000 : 66000;
    }
    if (SetScanSymbolRate) SetScanSymbolRate(on ? 33000 : 66000, on ? "00033" : "00066");
    if (ScanmskSymbolRateChange) ScanmskSymbolRateChange();
    if (ScanAGCmodeRgClickP1) ScanAGCmodeRgClickP1();
    if (!demod_.WriteSTVRegister(hw::reg::DMDCFGMD, on ? 0xC0 : 0xC1)) view_.LogScan("failed3");
    if (readScanDMDCFGMDbtnClick) readScanDMDCFGMDbtnClick();
    if (scanDebugVisible && scanDebugVisible()) {
        std::uint8_t syntctrl = 0;
        if (!demod_.ReadSTVRegister(hw::reg::SYNTCTRL, syntctrl)) return;
        view_.Show(ReceiveLabel::SYNTCTRLtxt, Hex(syntctrl));
        if (AfficheDemodAndMasterClockP1 && !AfficheDemodAndMasterClockP1()) return;
    }

    mskSymbolRateChangeP2();

    const std::uint16_t mode = hw::reg::OnPath(hw::reg::DMDCFGMD, demod_.PathOffset);
    std::uint8_t v = 0;
    if (demod_.ReadSTVRegister(mode, v)) {
        v = on ? static_cast<std::uint8_t>(v & 0xF4) : static_cast<std::uint8_t>((v & 0xFC) | 1);
        if (!demod_.WriteSTVRegister(mode, v)) view_.LogScan("failed3");
        if (demod_.ReadSTVRegister(mode, v)) view_.Show(ReceiveLabel::DMDCFGMDtxt, Hex(v));
    }
    if (c_.debugVisible) {
        // Path 2's own read-outs: the clock generator, its DEMOD and the master clock now in force.
        std::uint8_t syntctrl = 0, demodMode = 0;
        if (demod_.ReadSTVRegister(hw::reg::SYNTCTRL, syntctrl)) {
            view_.Show(ReceiveLabel::SYNTCTRLtxt, Hex(syntctrl));
            if (demod_.ReadSTVRegister(hw::reg::OnPath(hw::reg::DEMOD, demod_.PathOffset), demodMode)) {
                view_.Show(ReceiveLabel::DemodTxt, Hex(demodMode));
                view_.Show(ReceiveLabel::MasterClockTxt, std::to_string(settings_.Mclk()));
            }
        }
    }
    if (c_.scanToneItem != 0) tunerLnb_.Switch22kHzOnOffClick();
}

// ---- search ----

void ReceiveTuning::OffsetFrequencyChangeP2(std::int32_t offsetKHz) {
    Hooks hooks(*this);
    session_.offsetFrequency(offsetKHz, searchInputs(), hooks);
}

void ReceiveTuning::StartSearchClickP2() {
    Hooks hooks(*this);
    session_.setSearchAlgorithm(c_.algoItem);
    session_.startSearch(searchInputs(), hooks);
}

void ReceiveTuning::OneSearchClickP2() {
    Hooks hooks(*this);
    session_.setSearchAlgorithm(c_.algoItem);
    session_.searchAgain(searchInputs(), hooks);
}

void ReceiveTuning::DetectStation(std::uint32_t frequencyKHz, std::uint32_t symbolRateKs,
                                  const std::string* lnbOffsetText) {
    c_.frequencyText = vortle::settings::FormatZeroPadded(frequencyKHz, 8);
    if (lnbOffsetText) c_.offsetText = *lnbOffsetText;
    c_.symbolRateText = vortle::settings::FormatZeroPadded(symbolRateKs, 5);
    view_.Refresh();
    mskSymbolRateChangeP2();
}

}  // namespace scanner
