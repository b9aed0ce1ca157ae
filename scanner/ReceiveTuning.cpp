#include "scanner/ReceiveTuning.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "common/receiver/TuningJobs.h"
#include "common/settings/Numbers.h"
#include "common/tuning/FrequencyPlan.h"
#include "common/tuning/SymbolRate.h"
#include "hwaccess/regmaps/Registers.h"
#include "scanner/ReceiveQuality.h"
#include "scanner/ScannerRegisterAccess.h"
#include "scanner/ShownAfter.h"

namespace scanner {

namespace vt = vortle::tuning;
namespace vs = vortle::session;

namespace {
bool dualPath(hw::NimType t) { return hw::ProfileOf(t).dualPath; }
std::string kHz(std::int64_t v) { return std::to_string(v) + "kHz"; }
}  // namespace

// The search's calls into the window: the demodulator settings' handlers and the receive labels.
class ReceiveTuning::Hooks : public vt::SearchHooks {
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

protected:
    ReceiveTuning& t_;
};

// What a search job said, shown on this thread: the displays as the search's calls make them,
// the controls it moved from what their handlers read in the job.
class ReceiveTuning::ShownSearch final : public ReceiveTuning::Hooks {
public:
    ShownSearch(ReceiveTuning& t, const vs::EventRecord& said) : Hooks(t), said_(said) {}
    void SelectDCOffsetComp(int item) override {
        // The compensation moved (written): its handler's write and read-back were made in the job.
        const vs::SearchEvent* e = said_.current();
        if (e && e->written) t_.settings_.ShowDCOffsetCompSet(item, e->text, e->read);
    }
    void AfficheDerotCarrierOffsetInit() override {
        if (const vs::SearchEvent* e = said_.current()) t_.settings_.ShowDerotCarrierOffsetInit(e->read);
    }
    // A search again says none of the full search's choices and read-outs.
    void SelectAlgoDeRecherche(int) override {}
    void readDMDCFGMDbtnClick() override {}
    void AfficheDerotatorConfig() override {}

private:
    const vs::EventRecord& said_;
};

// What a retune made on a copy of the path shows goes to the window's view once it is done, in
// order with the display halves of the other concerns' steps (ShownAfter).
class ReceiveTuning::RecordingView final : public ReceiveView {
public:
    explicit RecordingView(ReceiveTuning* window) : w_(window) {}
    void LogScan(const std::string& l) override {
        ShownAfter::Later([w = w_, l] { w->view_.LogScan(l); });
    }
    void LogDebug(const std::string& l) override {
        ShownAfter::Later([w = w_, l] { w->view_.LogDebug(l); });
    }
    void LogPrograms(const std::string& l) override {
        ShownAfter::Later([w = w_, l] { w->view_.LogPrograms(l); });
    }
    void Show(ReceiveLabel label, const std::string& text) override {
        ShownAfter::Later([w = w_, label, text] { w->view_.Show(label, text); });
    }
    void Refresh() override {
        ShownAfter::Later([w = w_] { w->view_.Refresh(); });
    }
    void MessageBox(const std::string& text) override {
        ShownAfter::Later([w = w_, text] { w->view_.MessageBox(text); });
    }

private:
    ReceiveTuning* const w_;  // the window's (used there only)
};

// A retune posted: its entry, the copy of the path it works on, what the other concerns' calls
// need from this thread, and what it shows.
struct ReceiveTuning::Retune {
    std::function<void(ReceiveTuning&)> entry;
    std::function<std::function<void(ReceiveTuning&)>()> onCopy;  // gives the entry when it is handed over
    ReceiveControls c, cBefore;  // the copy it works on; as copied
    ReceiveState st, stBefore;
    double ppm = 0;
    TunerLnb::Board board;
    std::optional<std::int32_t> scanPreOffsetKHz, scanWidthKHz;
    vortle::rx::BusStep modcodFull, symbolRateRead, demodMode, deviationLimit;
    bool optimise = false;
    bool sweepHoldsTuner = false;  // as when it was handed over
    ReceiveTuning* window = nullptr;  // whose view shows it (used on the window's thread only)
    ShownAfter shown;                 // written by its bus work, read after
};

// A tuning job posted (a search again, or a retune): who has it (the bus thread that makes it, or
// this thread that drops or takes it before it starts: taken once, by one side only), and what it
// found.
struct ReceiveTuning::PostedSearch {
    enum State { Queued, Running, Dropped };
    vortle::rx::SearchJobInputs in;
    std::shared_ptr<Retune> retune;  // a retune's
    bool sent = false;               // a retune handed to the bus thread (it copied the path then)
    bool retuned = false;            // its bus work made
    bool anew = true;                // it sets the chip anew (a search, a retune; not a setting)
    bool ahead = false;              // posted ahead of the queued ones
    std::uint64_t made = 0;  // its number among the jobs posted
    std::uint64_t base = 0;  // the last job shown when it was posted
    std::atomic<int> state{Queued};
    std::optional<vortle::rx::SearchJobOutcome> outcome;  // written by its bus work, read after
    bool shown = false;
    bool take(State by) {
        int queued = Queued;
        return state.compare_exchange_strong(queued, by);
    }
};

// What the tuning job made last left on the chip's tuning values.
struct ReceiveTuning::Chain {
    std::mutex m;
    std::uint64_t made = 0;
    std::optional<vs::TuningValues> values;
};

std::array<std::string, 3> TuningRangeItems(std::uint32_t mclkHz) {
    std::array<std::string, 3> items;
    const std::uint32_t divisors[3] = {2000000, 4000000, 8000000};
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = std::to_string(mclkHz / divisors[i]) + "MS/s";
    return items;
}

std::array<std::string, 4> SrMiniItems(std::uint32_t mclkHz) {
    std::array<std::string, 4> items;
    const std::uint32_t divisors[4] = {32000, 128000, 512000, 2048000};
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = std::to_string(mclkHz / divisors[i]) + "kS/s";
    return items;
}

ReceiveTuning::ReceiveTuning(vortle::box::BoxHardware& hw, platform::Clock& clock, const Box& box,
                             const double& ppm, ReceiveControls& c, ReceiveState& st, ReceiveView& view,
                             ReceiveDemod& settings, TunerLnb& tunerLnb)
    : hw_(hw),
      demod_(hw.demod),
      tuners_(hw.tuners),
      clock_(clock),
      box_(box),
      ppm_(ppm),
      c_(c),
      st_(st),
      view_(view),
      settings_(settings),
      tunerLnb_(tunerLnb),
      session_(&hw.demod, &hw.tuners, sharedState()),
      chain_(std::make_shared<Chain>()) {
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

ReceiveTuning::~ReceiveTuning() = default;

vs::TuningShared ReceiveTuning::sharedState() const { return sharedStateOf(st_); }

vs::TuningShared ReceiveTuning::sharedStateOf(ReceiveState& st) {
    return {st.ReceiveFrequency, st.ReceiveLNBOffset, st.AskedIF,      st.ReceiveIF,       st.FreqMise,
            st.TunerPreOffsetHz, st.TargetDeviation,  st.SearchCounter, st.CFRInitValue,    st.CFRUpLimit,
            st.CFRLowLimit,      st.FirstLockPending, st.ColdLockSeen,  st.WarmStartFlag};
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
    FrequencyEntered();
}

void ReceiveTuning::asRetune(const std::function<void(ReceiveTuning&)>& entry) {
    if (!postRetune(entry)) entry(*this);
}

void ReceiveTuning::asSetting(const std::function<void(ReceiveTuning&)>& entry) {
    if (postRetune(entry, false)) return;
    // Made here, after the tuning jobs still pending (shown first), as it would follow them there.
    if (searchesHere_ == 0 && !posted_.empty()) retuneHere();
    entry(*this);
}

void ReceiveTuning::SettingChanged(std::function<void(ReceiveDemod&)> handler) {
    asSetting([handler](ReceiveTuning& t) { handler(t.settings_); });
}

void ReceiveTuning::TunerSettingChanged(std::function<void(TunerLnb&)> handler) {
    asSetting([handler](ReceiveTuning& t) { handler(t.tunerLnb_); });
}

void ReceiveTuning::ChoiceChanged(const std::function<void()>& here,
                                  std::function<std::function<void(ReceiveTuning&)>()> onCopy) {
    if (onCopy && postRetune({}, true, std::move(onCopy))) return;
    // Made here, after the tuning jobs still pending (shown first), as it would follow them there.
    if (searchesHere_ == 0 && !posted_.empty()) retuneHere();
    here();
}

void ReceiveTuning::SymbolRateEntered() {
    asRetune([](ReceiveTuning& t) { t.mskSymbolRateChangeP2(); });
}

void ReceiveTuning::SymbolRateEnteredAfter(std::function<void(TunerLnb&)> settings) {
    asRetune([settings](ReceiveTuning& t) {
        if (settings) settings(t.tunerLnb_);
        t.mskSymbolRateChangeP2();
    });
}

void ReceiveTuning::FrequencyEntered() {
    asRetune([](ReceiveTuning& t) { t.mskFrequencyChangeP2(); });
}

void ReceiveTuning::PresetChosen(std::function<void(ReceiveTuning&)> handler) { asRetune(handler); }

void ReceiveTuning::InputsChanged(std::function<void(ReceiveControls&, TunerLnb&)> settings, std::function<void()> after) {
    asSetting([settings, after](ReceiveTuning& t) {
        if (settings) settings(t.c_, t.tunerLnb_);
        if (after) ShownAfter::Later(after);
    });
}

void ReceiveTuning::SearchClicked() {
    asRetune([](ReceiveTuning& t) { t.StartSearchClickP2(); });
}

bool ReceiveTuning::sweepHoldsTuner() {
    if (!SweepHoldsTuner || !SweepHoldsTuner(c_.fplugItem)) return false;
    view_.LogScan(kSweepHoldsTunerLine);
    return true;
}

void ReceiveTuning::mskFrequencyChangeP2() {
    if (sweepHoldsTuner()) return;
    retuneHere();
    if (VLC_btnStopClick) VLC_btnStopClick();
    if (c_.debugVisible) view_.LogDebug("appel à mskFrequencyChange");
    session_.beginRequest();  // FirstLockPending; no cold lock seen, no warm start
    c_.coldWarmVisible = false;
    view_.Refresh();
    settings_.SelectAlgoDeRecherche(vt::AlgoColdStart);
    // The names found on the frequency left no longer stand.
    if (BlankStationNames) BlankStationNames();
    if ((c_.s2Shown() || c_.dvbModeItem == 1 || c_.dvbModeItem == 2) && Activate_modcod_FullP2)
        Activate_modcod_FullP2();
    st_.AnalyseRestartPending = true;
    frequencyRequest();
}

void ReceiveTuning::frequencyRequest() {
    // No frequency given yet (the first showing's set-up before frequency preset 1): nothing to
    // tune, and nothing wrong to report.
    if (c_.frequencyText.empty()) return;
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
    if (sweepHoldsTuner()) return;
    retuneHere();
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
        c_.tuningRangeItems = TuningRangeItems(mclk);
        c_.srMiniItems = SrMiniItems(mclk);
        view_.Refresh();
        if (dual) {
            if (!demod_.ReadSTVRegister(hw::reg::P2_TMGCFG3, v)) return;
            view_.Show(ReceiveLabel::TMGCFG3txt, Hex2(v));
        }
        if (!demod_.ReadSTVRegister(hw::reg::OnPath(hw::reg::TMGCFG, demod_.PathOffset), v)) return;
        c_.srMiniItem = v & 3;
        view_.Show(ReceiveLabel::TMGCFGtxt, Hex2(v));
        view_.Refresh();
    }

    // Every NIM's receive path writes its own window: on the single-path NIMs it shares the path
    // with the sweep, whose window (66 kS/s) would otherwise stay.
    {
        const std::uint8_t width = c_.wideSRScan ? 50 : c_.roundSR ? 5 : *sr >= 220 ? 25 : 33;
        std::uint32_t init = 0;
        c_.symbolRateColour = SetSymbolRateReceivePath(demod_, box_.nimType, *sr, width, init) ? entry_colour::Accepted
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
    LowSRonoffScanPath([this](std::optional<bool> on) {
        if (on) LowSRonoffReceivePath(*on);
    });
}

void ReceiveTuning::LowSRonoffScanPath(std::function<void(std::optional<bool>)> after) {
    retuneHere();
    // The register work on the bus thread in its order with the scan path's handlers' (here
    // without one).
    vortle::BusWorker* bus = busWorker ? busWorker() : nullptr;
    hw::StvDemod& demod = demod_;
    const bool on = c_.lowSR;
    if (dualPath(box_.nimType)) {
        PostShown(bus, vortle::BusWorker::kAlways,
                  [&demod, nim = box_.nimType, on] { SetLowSymbolRateModeScan(demod, nim, on); });
        st_.MinSymbolRateHz = on ? 33000 : 66000;
    }
    if (SetScanSymbolRate) SetScanSymbolRate(on ? 33000 : 66000, on ? "00033" : "00066");
    auto rest = [this, bus, &demod, on, after = std::move(after)] {
        if (ScanAGCmodeRgClickP1) ScanAGCmodeRgClickP1();
        PostShown(bus, vortle::BusWorker::kAlways, [this, &demod, on] {
            if (!demod.WriteSTVRegister(hw::reg::DMDCFGMD, on ? 0xC0 : 0xC1))
                ShownAfter::Later([this] { view_.LogScan("failed3"); }, true);
        });
        if (readScanDMDCFGMDbtnClick) readScanDMDCFGMDbtnClick();
        // The debug view's read-backs; none when a read failed (the switch stops there).
        std::function<bool()> demodAndClock;
        const bool debug = scanDebugVisible && scanDebugVisible();
        if (debug && AfficheDemodAndMasterClockP1) demodAndClock = AfficheDemodAndMasterClockP1();
        PostShown(bus, vortle::BusWorker::kAlways, [this, &demod, on, debug, demodAndClock, after] {
            std::optional<bool> result = on;
            if (debug) {
                std::uint8_t syntctrl = 0;
                if (!demod.ReadSTVRegister(hw::reg::SYNTCTRL, syntctrl)) result.reset();
                else {
                    ShownAfter::Later([this, syntctrl] { view_.Show(ReceiveLabel::SYNTCTRLtxt, Hex(syntctrl)); });
                    if (demodAndClock && !demodAndClock()) result.reset();
                }
            }
            if (after) ShownAfter::Later([after, result] { after(result); });
        });
    };
    if (ScanmskSymbolRateChange) ScanmskSymbolRateChange(std::move(rest));
    else rest();
}

void ReceiveTuning::LowSRonoffReceivePath(bool on) {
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
    if (sweepHoldsTuner()) return;
    if (postRetune([offsetKHz](ReceiveTuning& t) { t.OffsetFrequencyChangeP2(offsetKHz); })) return;
    retuneHere();
    Hooks hooks(*this);
    session_.offsetFrequency(offsetKHz, searchInputs(), hooks);
}

void ReceiveTuning::StartSearchClickP2() {
    if (sweepHoldsTuner()) return;
    retuneHere();
    Hooks hooks(*this);
    session_.setSearchAlgorithm(c_.algoItem);
    session_.startSearch(searchInputs(), hooks);
}

vortle::rx::SearchJobInputs ReceiveTuning::searchAgainInputs() const {
    vortle::rx::SearchJobInputs in;
    in.searchAgain = true;
    in.search = searchInputs();
    in.variant = session_.variant;
    in.values = vs::TuningValues(sharedState());
    in.searchAlgorithm = c_.algoItem;
    in.dcOffsetItem = c_.dcOffsetItem;
    in.chip = hw::DemodChipOfNimType(box_.nimType).value_or(hw::DemodChip::STV0903);
    in.path = demod_.PathOffset;
    return in;
}

void ReceiveTuning::forgetPendingReading() {
    if (ForgetPendingReading) ForgetPendingReading();
}

void ReceiveTuning::OneSearchClickP2() {
    if (sweepHoldsTuner()) return;
    // Behind a retune not yet shown: made after it, from the path as it leaves it.
    if (retunePending() && postRetune([](ReceiveTuning& t) { t.OneSearchClickP2(); })) return;
    // The chip is set anew: a reading queued before the job no longer stands; one queued after it
    // reads what the job left.
    forgetPendingReading();
    auto job = std::make_shared<PostedSearch>();
    job->in = searchAgainInputs();
    job->made = ++jobsPosted_;
    job->base = jobsShown_;
    auto run = [hw = &hw_, job, chain = chain_] {
        if (!job->take(PostedSearch::Running)) return true;
        vortle::rx::SearchJobInputs in = job->in;
        {
            // A job made after this one was posted and not shown then: this one works from what
            // it left (its search counter, its derotator start).
            const std::lock_guard lock(chain->m);
            if (chain->values && chain->made > job->base) vortle::rx::StartSearchJobFrom(in, *chain->values);
        }
        job->outcome = vortle::rx::RunSearchJob(*hw, in);
        const std::lock_guard lock(chain->m);
        chain->made = job->made;
        chain->values = job->outcome->values;
        return true;
    };
    auto use = [this, job](bool) { showSearchJob(*job); };
    // Made here: after the search jobs posted before it.
    if (searchesHere_ > 0) retuneHere();
    vortle::BusWorker* bus = searchesHere_ > 0 ? nullptr : busWorker ? busWorker() : nullptr;
    if (bus && bus->Threaded() && bus->Replace<bool>(kTuningJob, run, use)) {
        // The search-again jobs it took the place of never run.
        std::erase_if(posted_, [](const std::shared_ptr<PostedSearch>& j) {
            return !j->retune && j->take(PostedSearch::Dropped);
        });
        posted_.push_back(job);
        return;
    }
    // Without a bus thread the job is made here, now.
    run();
    use(true);
}

void ReceiveTuning::reSearchDecided() {
    // A search or retune pending searches anyway; a setting's job does not (the search again
    // follows it).
    const bool searching = std::any_of(posted_.begin(), posted_.end(),
                                       [](const std::shared_ptr<PostedSearch>& j) { return j->anew; });
    if (!searching) OneSearchClickP2();
}

void ReceiveTuning::showSearchJob(PostedSearch& job) {
    std::erase_if(posted_, [&](const std::shared_ptr<PostedSearch>& j) { return j.get() == &job; });
    if (job.shown) return;
    if (job.retune) {
        if (!job.retuned) return;
        job.shown = true;
        jobsShown_ = std::max(jobsShown_, job.made);
        // What the retune changed in the controls and state (what this thread changed meanwhile
        // elsewhere stands, as an operator's choice made while it ran), then what it showed, in order.
        Retune& r = *job.retune;
        TakeChanges(c_, r.cBefore, r.c);
        TakeChanges(st_, r.stBefore, r.st);
        r.shown.Show();
        // The next retune asked meanwhile goes to the bus thread now, from the path as this one left it.
        sendNextRetune();
        return;
    }
    if (!job.outcome) return;
    job.shown = true;
    jobsShown_ = std::max(jobsShown_, job.made);
    vortle::rx::SearchJobOutcome& o = *job.outcome;
    o.values.writeChanged(o.before, sharedState());
    ShownSearch shown(*this, *o.said);
    vs::TuningSession::Events events = session_.events;
    o.said->replay(events, shown);
}

void ReceiveTuning::retuneHere() {
    forgetPendingReading();
    if (posted_.empty()) return;
    vortle::BusWorker* bus = busWorker ? busWorker() : nullptr;
    if (bus) {
        bus->Forget(kTuningJob);
        bus->Forget(kRetuneJob);
    }
    // A search again not yet started is dropped; a retune not yet started is taken over and
    // made here, in its turn.
    std::erase_if(posted_, [&](const std::shared_ptr<PostedSearch>& j) {
        return !j->retune && j->take(PostedSearch::Dropped);
    });
    if (bus) {
        bus->WaitWhileRunning(kTuningJob);
        bus->WaitWhileRunning(kRetuneJob);
    }
    // Those left made their bus work, or are made here now: shown, before what this thread does
    // (their results, when they come, are not shown again).
    // (None is handed to the bus thread meanwhile.)
    const std::vector<std::shared_ptr<PostedSearch>> jobs = posted_;
    ++retunesHere_;
    for (const std::shared_ptr<PostedSearch>& j : jobs) {
        if (j->retune && j->take(PostedSearch::Dropped)) {
            if (!j->sent) copyPath(*j->retune);
            j->sent = true;
            RunRetune(hw_, clock_, box_, *j, *chain_);
        }
        showSearchJob(*j);
    }
    --retunesHere_;
    posted_.clear();
}

bool ReceiveTuning::retunePending() const {
    return std::any_of(posted_.begin(), posted_.end(), [](const std::shared_ptr<PostedSearch>& j) { return j->retune != nullptr; });
}

bool ReceiveTuning::retuneSentPending() const {
    return std::any_of(posted_.begin(), posted_.end(),
                       [](const std::shared_ptr<PostedSearch>& j) { return j->retune && j->sent; });
}

bool ReceiveTuning::postRetune(std::function<void(ReceiveTuning&)> entry, bool anew,
                              std::function<std::function<void(ReceiveTuning&)>()> onCopy) {
    if (searchesHere_ > 0) return false;
    vortle::BusWorker* bus = busWorker ? busWorker() : nullptr;
    if (!bus || !bus->Threaded()) return false;
    // The other concerns' calls that the retune makes are made there as steps, or the retune is
    // made here.
    if ((settings_.AfficheDemodModeP2 && !AfficheDemodModeP2Step) ||
        (settings_.AfficheCarrierDeviationLimitP2 && !AfficheCarrierDeviationLimitP2Step) ||
        (Activate_modcod_FullP2 && !Activate_modcod_FullP2Step) ||
        (AfficheSymbolrateDeviationAndCarrierWidthP2 && !AfficheSymbolrateDeviationAndCarrierWidthP2Step))
        return false;
    // The chip is set anew: a reading queued before the job no longer stands, nor a search again
    // not yet started (one under way finishes first, the retune follows it).
    if (anew) {
        forgetPendingReading();
        bus->Forget(kTuningJob);
        std::erase_if(posted_, [](const std::shared_ptr<PostedSearch>& j) {
            return !j->retune && j->take(PostedSearch::Dropped);
        });
    }
    auto job = std::make_shared<PostedSearch>();
    job->retune = std::make_shared<Retune>();
    job->anew = anew;
    job->retune->entry = std::move(entry);
    job->retune->onCopy = std::move(onCopy);
    job->made = ++jobsPosted_;
    // Behind a retune not yet shown: handed to the bus thread once that one is shown. Ahead of
    // the queued ones: behind the one handed over and those posted ahead before it only, and not
    // held.
    job->ahead = aheadOfQueued_ > 0;
    const auto at = !job->ahead ? posted_.end()
                                : std::find_if(posted_.begin(), posted_.end(), [](const std::shared_ptr<PostedSearch>& j) {
                                      return j->retune && !j->sent && !j->ahead;
                                  });
    const bool behind = (!job->ahead && retunesHeld_) ||
                        std::any_of(posted_.begin(), at, [](const std::shared_ptr<PostedSearch>& j) { return j->retune != nullptr; });
    posted_.insert(at, job);
    if (!behind && !sendRetune(job)) {
        // The bus thread stopped: made here.
        std::erase(posted_, job);
        return false;
    }
    return true;
}

void ReceiveTuning::copyPath(Retune& r) {
    r.window = this;
    if (r.onCopy) r.entry = r.onCopy();
    r.c = r.cBefore = c_;
    r.st = r.stBefore = st_;
    r.ppm = ppm_;
    r.board = tunerLnb_.board();
    if (tunerLnb_.ScanTunerPreOffsetKHz) r.scanPreOffsetKHz = tunerLnb_.ScanTunerPreOffsetKHz();
    if (tunerLnb_.ScanWidthKHz) r.scanWidthKHz = tunerLnb_.ScanWidthKHz();
    if (settings_.AfficheDemodModeP2) r.demodMode = AfficheDemodModeP2Step();
    if (settings_.AfficheCarrierDeviationLimitP2) r.deviationLimit = AfficheCarrierDeviationLimitP2Step();
    if (Activate_modcod_FullP2) r.modcodFull = Activate_modcod_FullP2Step();
    if (AfficheSymbolrateDeviationAndCarrierWidthP2)
        r.symbolRateRead = AfficheSymbolrateDeviationAndCarrierWidthP2Step();
    r.optimise = static_cast<bool>(OptimiseParametresP2);
    r.sweepHoldsTuner = SweepHoldsTuner && SweepHoldsTuner(c_.fplugItem);
}

bool ReceiveTuning::sendRetune(const std::shared_ptr<PostedSearch>& job) {
    vortle::BusWorker* bus = busWorker ? busWorker() : nullptr;
    if (!bus) return false;
    copyPath(*job->retune);
    job->base = jobsShown_;
    job->sent = true;
    auto run = [hw = &hw_, clock = &clock_, box = box_, job, chain = chain_] {
        if (job->take(PostedSearch::Running)) RunRetune(*hw, *clock, box, *job, *chain);
        return true;
    };
    auto use = [this, job](bool) { showSearchJob(*job); };
    return bus->Replace<bool>(kRetuneJob, run, use);
}

void ReceiveTuning::HoldRetunes(bool held) {
    retunesHeld_ = held;
    if (!held) sendNextRetune();
}

void ReceiveTuning::sendNextRetune() {
    // One at a time: one handed over meanwhile (work shown before it posted it) goes first.
    if (retunesHere_ > 0 || retuneSentPending()) return;
    const auto next = std::find_if(posted_.begin(), posted_.end(),
                                   [](const std::shared_ptr<PostedSearch>& j) { return j->retune && !j->sent; });
    if (next == posted_.end() || (retunesHeld_ && !(*next)->ahead)) return;
    const std::shared_ptr<PostedSearch> job = *next;
    if (sendRetune(job)) return;
    // The bus thread stopped: made here.
    if (!job->take(PostedSearch::Running)) return;
    RunRetune(hw_, clock_, box_, *job, *chain_);
    showSearchJob(*job);
}

void ReceiveTuning::RunRetune(vortle::box::BoxHardware& hw, platform::Clock& clock, const Box& box, PostedSearch& job,
                              Chain& chain) {
    Retune& r = *job.retune;
    {
        // A search again made after this one was handed over and not shown then: this one works
        // from the tuning values it left.
        const std::lock_guard lock(chain.m);
        if (chain.values && chain.made > job.base)
            vs::ForEachTuningValue([](auto& to, const auto& v) { to = v; }, sharedStateOf(r.st), chain.values->shared());
    }
    RecordingView view(r.window);
    // An other concern's call: its step's bus half now, its display half kept in its place.
    auto step = [&hw](const vortle::rx::BusStep& s) -> std::function<void()> {
        if (!s) return {};
        return [&hw, s] {
            vortle::rx::BusStepDone done = s(&hw);
            if (done.show) ShownAfter::Later([show = std::move(done.show)] { show(true); });
        };
    };
    // A call of the window's alone, kept in its place.
    auto later = [w = r.window](std::function<void(ReceiveTuning&)> call) {
        return [w, call] { ShownAfter::Later([w, call] { call(*w); }); };
    };
    ReceiveDemod settings(hw.demod, box.nimType, r.c, r.st, view);
    TunerLnb tunerLnb(hw.demod, hw.tuners, hw.i2c, r.board, r.ppm, r.c, r.st, view);
    tunerLnb.onJobCopy = true;
    ReceiveTuning t(hw, clock, box, r.ppm, r.c, r.st, view, settings, tunerLnb);
    t.SweepHoldsTuner = [held = r.sweepHoldsTuner](int) { return held; };
    settings.AfficheDemodModeP2 = step(r.demodMode);
    settings.AfficheCarrierDeviationLimitP2 = step(r.deviationLimit);
    settings.OneSearchClickP2 = [&t] { t.OneSearchClickP2(); };
    if (r.scanPreOffsetKHz) tunerLnb.ScanTunerPreOffsetKHz = [v = *r.scanPreOffsetKHz] { return v; };
    if (r.scanWidthKHz) tunerLnb.ScanWidthKHz = [v = *r.scanWidthKHz] { return v; };
    tunerLnb.clearGraphic2 = later([](ReceiveTuning& w) {
        if (w.tunerLnb_.clearGraphic2) w.tunerLnb_.clearGraphic2();
    });
    t.VLC_btnStopClick = later([](ReceiveTuning& w) {
        if (w.VLC_btnStopClick) w.VLC_btnStopClick();
    });
    t.ButtonGetPidSwitched = later([](ReceiveTuning& w) {
        if (w.ButtonGetPidSwitched) w.ButtonGetPidSwitched();
    });
    t.BlankStationNames = later([](ReceiveTuning& w) {
        if (w.BlankStationNames) w.BlankStationNames();
    });
    t.ResetBlockAlignment = later([](ReceiveTuning& w) {
        if (w.ResetBlockAlignment) w.ResetBlockAlignment();
    });
    t.Activate_modcod_FullP2 = step(r.modcodFull);
    t.AfficheSymbolrateDeviationAndCarrierWidthP2 = step(r.symbolRateRead);
    if (r.optimise)
        t.OptimiseParametresP2 = [&r, &settings, nim = box.nimType] {
            const ChosenLoopExponents e = OptimisedLoopExponents(r.st.ReceiveSymbolRateHz, nim, r.c.autoPllCorrQPSK);
            settings.CarrierLoopExponentsChosen(e.a, e.b, e.pllQpsk);
        };
    r.shown.Gather([&] { r.entry(t); });
    job.retuned = true;
    const std::lock_guard lock(chain.m);
    chain.made = job.made;
    chain.values = vs::TuningValues(sharedStateOf(r.st));
}

void ReceiveTuning::setStationFields(const std::string& frequency, const std::string& symbolRate,
                                     const std::string* lnbOffset) {
    c_.frequencyText = frequency;
    if (lnbOffset) c_.offsetText = *lnbOffset;
    c_.symbolRateText = symbolRate;
    view_.Refresh();
}

void ReceiveTuning::DetectStation(std::uint32_t frequencyKHz, std::uint32_t symbolRateKs,
                                  const std::string* lnbOffsetText) {
    const std::string frequency = vortle::settings::FormatZeroPadded(frequencyKHz, 8);
    const std::string symbolRate = vortle::settings::FormatZeroPadded(symbolRateKs, 5);
    const std::optional<std::string> offset = lnbOffsetText ? std::optional(*lnbOffsetText) : std::nullopt;
    const bool posted = postRetune([frequency, symbolRate, offset](ReceiveTuning& t) {
        t.setStationFields(frequency, symbolRate, offset ? &*offset : nullptr);
        t.mskSymbolRateChangeP2();
    });
    if (posted) {
        // The fields show the station at once; the retune shows the rest when it is done. While
        // the retunes are held (the first showing's own jobs, not yet copied, go first) the
        // retune shows them too: those jobs must not take them.
        if (!retunesHeld_) setStationFields(frequency, symbolRate, lnbOffsetText);
        return;
    }
    retuneHere();
    setStationFields(frequency, symbolRate, lnbOffsetText);
    mskSymbolRateChangeP2();
}

}  // namespace scanner
