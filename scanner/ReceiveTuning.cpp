#include "scanner/ReceiveTuning.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "common/receiver/TuningJobs.h"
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

// A search job posted: who has it (the bus thread that makes it, or this thread that drops it
// before it starts: taken once, by one side only), and what it found.
struct ReceiveTuning::PostedSearch {
    enum State { Queued, Running, Dropped };
    vortle::rx::SearchJobInputs in;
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

// What the search job made last left on the chip's tuning values.
struct ReceiveTuning::Chain {
    std::mutex m;
    std::uint64_t made = 0;
    std::optional<vs::TuningValues> values;
};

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

vs::TuningShared ReceiveTuning::sharedState() const {
    return {st_.ReceiveFrequency, st_.ReceiveLNBOffset, st_.AskedIF,      st_.ReceiveIF,       st_.FreqMise,
            st_.TunerPreOffsetHz, st_.TargetDeviation,  st_.SearchCounter, st_.CFRInitValue,    st_.CFRUpLimit,
            st_.CFRLowLimit,      st_.FirstLockPending, st_.ColdLockSeen,  st_.WarmStartFlag};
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
    retuneHere();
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
    retuneHere();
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
    retuneHere();
    Hooks hooks(*this);
    session_.offsetFrequency(offsetKHz, searchInputs(), hooks);
}

void ReceiveTuning::StartSearchClickP2() {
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
        // The jobs it took the place of never run.
        std::erase_if(posted_, [](const std::shared_ptr<PostedSearch>& j) { return j->take(PostedSearch::Dropped); });
        posted_.push_back(job);
        return;
    }
    // Without a bus thread the job is made here, now.
    run();
    use(true);
}

void ReceiveTuning::reSearchDecided() {
    if (!tuningJobPending()) OneSearchClickP2();
}

void ReceiveTuning::showSearchJob(PostedSearch& job) {
    std::erase_if(posted_, [&](const std::shared_ptr<PostedSearch>& j) { return j.get() == &job; });
    if (job.shown || !job.outcome) return;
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
    if (bus) bus->Forget(kTuningJob);
    std::erase_if(posted_, [](const std::shared_ptr<PostedSearch>& j) { return j->take(PostedSearch::Dropped); });
    if (bus) bus->WaitWhileRunning(kTuningJob);
    // Those left made their bus work: shown now, before what this thread does (their results,
    // when they come, are not shown again).
    const std::vector<std::shared_ptr<PostedSearch>> done = posted_;
    for (const std::shared_ptr<PostedSearch>& j : done) showSearchJob(*j);
    posted_.clear();
}

void ReceiveTuning::DetectStation(std::uint32_t frequencyKHz, std::uint32_t symbolRateKs,
                                  const std::string* lnbOffsetText) {
    retuneHere();
    c_.frequencyText = vortle::settings::FormatZeroPadded(frequencyKHz, 8);
    if (lnbOffsetText) c_.offsetText = *lnbOffsetText;
    c_.symbolRateText = vortle::settings::FormatZeroPadded(symbolRateKs, 5);
    view_.Refresh();
    mskSymbolRateChangeP2();
}

}  // namespace scanner
