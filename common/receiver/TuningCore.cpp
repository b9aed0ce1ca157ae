// The tuning request, the LNB supply, tone and RF input, the symbol rate and its low-rate mode, the
// carrier search and its algorithm.
#include "common/receiver/TuningCore.h"
#include "common/receiver/TuningChoice.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "common/display/NumberText.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/FrontPanel.h"
#include "common/receiver/CoreLog.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/ReceiverState.h"
#include "common/receiver/TuningJobs.h"
#include "common/receiver/WindowRelay.h"
#include "common/session/LockMonitor.h"
#include "common/settings/Numbers.h"
#include "common/settings/SettingsStore.h"
#include "common/tuning/DvbMode.h"
#include "common/tuning/FrequencyPlan.h"
#include "common/tuning/LnbControl.h"
#include "common/tuning/SymbolRate.h"
#include "common/tuning/TuningMath.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/regfields/RegisterField.h"
#include "hwaccess/regmaps/Registers.h"

namespace vortle::rx {

namespace vt = vortle::tuning;
namespace vs = vortle::session;

namespace {
std::string hex(std::uint8_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "$%X", v);
    return b;
}
std::string kHz(std::int64_t v) { return std::to_string(v) + "kHz"; }
// "%.0n Hz": the whole number with thousands separators.
std::string hzWithSeparators(std::uint32_t hz) { return vortle::display::FormatThousands(hz, 0) + " Hz"; }

vt::LnbState lnbStateOf(const ReceiverState& st) { return {st.LnbSupplyA, st.LnbSupplyB, st.Lnb22kHzA, st.Lnb22kHzB}; }
void storeLnbState(ReceiverState& st, const vt::LnbState& s) {
    st.LnbSupplyA = s.supplyA;
    st.LnbSupplyB = s.supplyB;
    st.Lnb22kHzA = s.toneA;
    st.Lnb22kHzB = s.toneB;
}
// The value an LNB write stored for its input, put into the state as it stands now (other writes
// may have stored theirs meanwhile).
void keepStored(ReceiverState& st, std::uint8_t vt::LnbState::*field, const vt::LnbState& written) {
    vt::LnbState now = lnbStateOf(st);
    now.*field = written.*field;
    storeLnbState(st, now);
}

// `work` on the bus thread in turn with its other work (never dropped), `use` with its result on
// this thread; both at once here without a running bus thread (or a stopped one). `work` may use
// only what it holds.
template <class R, class Work, class Use>
void onBusThread(BusWorker* bus, Work work, Use use) {
    if (bus && bus->Threaded() && bus->Post<R>(BusWorker::kAlways, work, use)) return;
    use(work());
}
}  // namespace

// What the carrier search shows and which controls it moves.
class TuningCore::SearchHooksImpl final : public vt::SearchHooks {
public:
    explicit SearchHooksImpl(TuningCore& t) : t_(t) {}

    void Log(std::string_view line) override { t_.log(std::string(line)); }
    void OnSearchStart(std::uint32_t counter) override {
        t_.showSearchStart(counter);
        t_.chooseCarrierLoopAlgorithm(2);
        if (TuningCore::WideBandSignal(t_.state_.SymbolRateKs)) t_.WideBandSearchStep();
        t_.publish();
    }
    void OnReSearchStart(std::uint32_t counter) override { t_.showSearchCount(counter, true); }
    void SelectAlgoDeRecherche(int item) override { t_.chooseSearchAlgorithm(item); }
    void SelectDCOffsetComp(int item) override { t_.expert_.controls().change("RgDCoffsetComp", item); }
    void ShowDeviationTarget(std::int32_t v, const std::string& freqOffsetText) override {
        t_.showDeviation(v, freqOffsetText);
    }
    void ShowCarrierInit(std::int32_t offsetKHz, std::uint8_t h, std::uint8_t l) override {
        t_.showCarrierInit(offsetKHz, h, l);
    }
    void readDMDCFGMDbtnClick() override { t_.expert_.readDMDCFGMDbtnClick(); }
    void ShowDMDCFG2(std::uint8_t v) override {
        t_.p_.dmdcfg2 = hex(v);
        t_.publish();
    }
    void AfficheDerotatorConfig() override { t_.expert_.AfficheDerotatorConfig(); }
    void AfficheDerotCarrierOffsetInit() override { t_.measurement_.AfficheDerotCarrierOffsetInit(); }
    void MiniSearchClick() override { t_.MiniSearchClick(); }

private:
    TuningCore& t_;
};

// The display halves of a search job's hooks, said on the window's thread from what the job kept.
// A job posted before the latest shows its log lines alone.
class TuningCore::ShownSearch final : public vt::SearchHooks {
public:
    ShownSearch(TuningCore& t, const vs::EventRecord& said, bool latest,
                const std::vector<LoopAlgorithmWritten>* loops = nullptr)
        : t_(t), said_(said), latest_(latest), loops_(loops) {}

    void Log(std::string_view line) override { t_.log(std::string(line)); }
    void OnSearchStart(std::uint32_t counter) override {
        // The search puts the carrier-loop algorithm on "native": when that changed the choice,
        // its handler's writes and search again were made in the job; its wide-band step too.
        const vs::SearchEvent* e = said_.current();
        if (latest_) {
            t_.showSearchStart(counter);
            t_.p_.carrierLoopAlgorithm = 2;
        }
        if (e && e->high && loops_ && next_ < loops_->size()) {
            if (latest_) t_.publish();
            t_.showLoopAlgorithm((*loops_)[next_++], latest_);
        }
        if (e && e->low) {
            WideBandWritten w;
            w.vitscale = latest_ && e->written;
            for (std::size_t at = 0, end; (end = e->text.find('\n', at)) != std::string::npos; at = end + 1)
                w.log.push_back(e->text.substr(at, end - at));
            t_.showWideBandStep(w);
        }
        if (latest_) t_.publish();
    }
    void OnReSearchStart(std::uint32_t counter) override {
        if (latest_) t_.showSearchCount(counter, true);
    }
    void ShowDeviationTarget(std::int32_t v, const std::string& freqOffsetText) override {
        if (latest_) t_.showDeviation(v, freqOffsetText);
    }
    void readDMDCFGMDbtnClick() override { showReadOut(SearchReadOut::Dmdcfgmd); }
    void ShowDMDCFG2(std::uint8_t v) override {
        if (!latest_) return;
        t_.p_.dmdcfg2 = hex(v);
        t_.publish();
    }
    void AfficheDerotatorConfig() override { showReadOut(SearchReadOut::DerotatorConfig); }
    void SelectAlgoDeRecherche(int item) override {
        // The choice moved (e.low): its handler's write was made in the job.
        const vs::SearchEvent* e = said_.current();
        if (!e || !e->low) return;
        if (!e->written && !e->text.empty()) t_.log(e->text);
        if (!latest_) return;
        t_.p_.searchAlgorithm = item;
        t_.showColdWarmFor(item);
        const auto state = e->read.begin();
        if (e->written && state != e->read.end()) t_.measurement_.ShowDemodMode(state->second);
    }
    void SelectDCOffsetComp(int item) override {
        const vs::SearchEvent* e = said_.current();
        if (!e || !e->written) return;
        if (latest_) t_.expert_.ShowDcOffsetCompensation(item, e->read, e->text);
        else if (!e->text.empty()) t_.log(e->text);
    }
    void ShowCarrierInit(std::int32_t offsetKHz, std::uint8_t h, std::uint8_t l) override {
        if (latest_) t_.showCarrierInit(offsetKHz, h, l);
    }
    void AfficheDerotCarrierOffsetInit() override {
        const vs::SearchEvent* e = said_.current();
        if (latest_ && e) t_.measurement_.ShowDerotCarrierOffsetInit(e->read);
    }

private:
    void showReadOut(SearchReadOut which) {
        const vs::SearchEvent* e = said_.current();
        if (latest_ && e) t_.expert_.ShowReadOut(which, e->read);
    }
    TuningCore& t_;
    const vs::EventRecord& said_;
    const bool latest_;
    const std::vector<LoopAlgorithmWritten>* loops_;
    std::size_t next_ = 0;
};

struct TuningCore::PostedTuningJob {
    SearchJobInputs in;
    std::uint64_t generation = 0;
    // Who has the job: the bus thread that starts it, or a later job that carries what it was
    // asked (it then never runs). Taken once, by one side only: a job the bus thread takes just as
    // a later one is posted runs, and is not carried as well.
    enum Holder : int { kWaiting, kRunning, kCarried };
    std::atomic<int> holder{kWaiting};
    bool take(Holder by) {
        int waiting = kWaiting;
        return holder.compare_exchange_strong(waiting, by);
    }
    // Started on the bus thread (or made here); its outcome is written before the job ends and
    // read on this thread only after (the job's result used, or WaitWhileRunning returned).
    bool started() const { return holder == kRunning; }
    std::optional<SearchJobOutcome> outcome;
    bool shown = false;
};

TuningCore::BusWorkHere::BusWorkHere(TuningCore& t, Queued queued) : t_(t), queued_(queued) {
    if (t_.busWorkHere_++ > 0) return;
    if (queued == Queued::TakenOver) t_.takeOverTuningJobs();
    // What a handler gathered comes before the work here (and is made here).
    t_.postGathered();
}

void TuningCore::takeOverTuningJobs() {
    BusWorker* bus = busWorker();
    if (!bus || !bus->Pending(kTuningJob)) return;
    bus->Forget(kTuningJob);
    // One under way finishes its bus work first: the two never meet on the chip.
    bus->WaitWhileRunning(kTuningJob);
    // A job that ran is shown now, so that the work here starts from the values it set. A request
    // dropped before it started is made when the work here ends, unless the work made one itself
    // (a search again dropped is not made: the work here sets the chip anew); the bus steps of a
    // dropped job are made here first.
    bool owedAlgorithmWrite = false;
    for (const std::shared_ptr<PostedTuningJob>& j : std::vector(posted_)) {
        if (j->started()) {
            finishSearchJob(*j, true);
            continue;
        }
        runStepsHere(std::exchange(j->in.steps, {}));
        owedAlgorithmWrite = owedAlgorithmWrite || j->in.coldResetWrites > 0;
        if (j->in.request) droppedRequest_ = j;
        // A full search dropped did not put the carrier-loop algorithm on "native": the choice is
        // as it was (a search made here, or the request made after, puts it there itself).
        if (j->in.request || j->in.startSearch) p_.carrierLoopAlgorithm = j->in.loops.algo2Item;
    }
    posted_.clear();
    ++tuningGeneration_;
    // The search algorithm a dropped job was to write.
    if (owedAlgorithmWrite) ChangeAlgoRecherche();
    if (!p_.searching) return;
    p_.searching = false;
    if (p_.searchCount == "...") p_.searchCount = countBeforeSearch_;
    publish();
}

struct TuningCore::Gathered {
    std::vector<BusStep> steps;
    bool posting = false;
};

TuningCore::HandlerSteps::HandlerSteps(TuningCore& t) : t_(t), gathers_(!t.gathered_ && t.requestAsJob()) {
    if (gathers_) t_.gathered_ = std::make_unique<Gathered>();
}

TuningCore::HandlerSteps::~HandlerSteps() {
    if (!gathers_) return;
    t_.postGathered();
    t_.gathered_.reset();
}

bool TuningCore::gathering() const { return gathered_ && !gathered_->posting; }

bool TuningCore::busStep(BusStep step) {
    if (gathering()) {
        gathered_->steps.push_back(std::move(step));
        return true;
    }
    BusStepDone done = step(hw_);
    if (done.show) done.show(true);
    return done.ok;
}

void TuningCore::displayStep(std::function<void()> show) {
    busStep(DisplayStep([show = std::move(show)](bool latest) {
        if (latest) show();
    }));
}

void TuningCore::logStep(std::string line) {
    busStep(DisplayStep([this, line = std::move(line)](bool) { log(line); }));
}

void TuningCore::dlogStep(std::string line) {
    if (debug()) logStep(std::move(line));
}

void TuningCore::stepInTurn(BusStep step) {
    if (gathering()) {
        busStep(std::move(step));
        return;
    }
    using Done = std::shared_ptr<BusStepDone>;
    onBusThread<Done>(
        lnbBus(), [hw = hw_, step = std::move(step)] { return std::make_shared<BusStepDone>(step(hw)); },
        [](const Done& done) {
            if (done->show) done->show(true);
        });
}

void TuningCore::postGathered() {
    if (!gathering() || gathered_->steps.empty()) return;
    SearchJobInputs in = searchJobInputs();
    in.steps = std::move(gathered_->steps);
    gathered_->steps.clear();
    gathered_->posting = true;
    postSearchJob(std::move(in));
    gathered_->posting = false;
}

void TuningCore::runStepsHere(const std::vector<BusStep>& steps) {
    std::vector<std::function<void(bool)>> shown;
    RunBusSteps(hw_, steps, shown);
    for (const auto& show : shown) show(true);
}

TuningCore::BusWorkHere::~BusWorkHere() {
    // The jobs queued are the window's thread's own: handed to it when the work here hands over.
    if (t_.busWorkHere_ == 1 && queued_ == Queued::Follow) WindowRelay::run([this] { t_.queuedJobsStartFromHere(); });
    if (t_.busWorkHere_ == 1 && t_.droppedRequest_) {
        const std::shared_ptr<PostedTuningJob> request = std::move(t_.droppedRequest_);
        t_.droppedRequest_.reset();
        if (box::BoxHardware* hw = t_.hw_) {
            request->take(PostedTuningJob::kRunning);
            request->outcome = RunSearchJob(*hw, request->in);
            t_.finishSearchJob(*request, true);
        }
    }
    --t_.busWorkHere_;
}

vs::TuningShared TuningCore::sharedState() const {
    ReceiverState& st = state_;
    return {st.FrequencyAsked, st.LNBOffset, st.IFAsked, st.TunerFrequency, st.TunerActualFrequency,
            st.PreOffset, st.DeviationTarget, st.SearchCounter, st.CarrierInit, st.CarrierUp,
            st.CarrierLow, st.NewTuningFlag, st.ColdLockSeenFlag, st.WarmStartFlag};
}

TuningCore::TuningCore(ReceiverState& state, box::BoxHardware* hardware, const CoreLog& coreLog,
                       const vs::LockMonitor* lockMonitor, const vortle::settings::SettingsStore& settings,
                       ExpertCore& expert, MeasurementCore& measurement, FrontPanel& frontPanel)
    : state_(state), hw_(hardware), log_(coreLog), lockMonitor_(lockMonitor), settings_(settings), expert_(expert),
      measurement_(measurement), frontPanel_(frontPanel), hooks_(std::make_unique<SearchHooksImpl>(*this)) {
    stepValues_ = std::make_shared<StepValues>();
    for (GroupChoice& g : p_.s2Rates) g.item = -1;
    box::BoxHardware* hw = hw_;
    session_ = std::make_unique<vs::TuningSession>(hw ? &hw->demod : nullptr, hw ? &hw->tuners : nullptr,
                                                   sharedState());
    vs::TuningSession::Events& e = session_->events;
    e.log = [this](const std::string& line) { log(line); };
    e.planned = [this](const vt::TuningPlan& plan, std::uint32_t frequencyKHz) { showPlan(plan, frequencyKHz); };
    e.verdict = [this](vs::EntryVerdict v) { showVerdict(v); };
    e.searchWanted = [this] { StartSearchClick(); };
    e.deviationTarget = [this](std::int32_t v) { ShowDeviationTarget(v); };
}

TuningCore::~TuningCore() = default;

void TuningCore::showPlan(const vt::TuningPlan& plan, std::uint32_t frequencyKHz) {
    p_.ifAsked = kHz(static_cast<std::int64_t>(plan.ifAsked));
    p_.frequencyAsked = kHz(frequencyKHz);
    p_.offsetBar = plan.offsetBarPosition;
    p_.frequencyOffset = plan.freqOffsetText;
    publish();
}

void TuningCore::showVerdict(vs::EntryVerdict v) {
    using V = vs::EntryVerdict;
    setBothFrequencyColours(v == V::Accepted   ? entry_colour::Accepted
                            : v == V::Refused ? entry_colour::Refused
                                              : entry_colour::NotTuned);
    if (v == V::Accepted) measurement_.ShowNoByteRate();
}

// ---------------------------------------------------------------------------------------------
// Helpers

bool TuningCore::debug() const { return log_.debugShown(); }
void TuningCore::log(const std::string& line) { log_.log(line); }
std::string TuningCore::setting(const std::string& key) const { return settings_.Text(key); }
void TuningCore::dlog(const std::string& line) {
    if (debug()) log(line);
}
hw::NimType TuningCore::nim() const { return state_.NimState; }
const hw::NimProfile& TuningCore::profile() const { return hw::ProfileOf(nim()); }

bool TuningCore::s2Shown() const {
    const vs::LockMonitor* m = lockMonitor_;
    return m && m->dvbs2Shown();
}

bool TuningCore::lampOn(vs::Lamp l) const {
    const vs::LockMonitor* m = lockMonitor_;
    return m && m->lamp(l);
}

std::uint32_t TuningCore::masterClock() const {
    const box::BoxHardware* hw = hw_;
    if (!hw) return 0;
    return dualPath() ? hw->demod.MasterClockDual : hw->demod.MasterClock;
}

void TuningCore::AfterChoice(TuningCore& tuning, bool changed, void (TuningCore::*work)()) {
    tuning.changed.send(tuning.panel());
    if (changed) (tuning.*work)();
}

bool TuningCore::changeItem(int& current, int item, Change how) {
    if (item == current && how == Change::IfNew) return false;
    current = item;
    return item >= 0;
}

void TuningCore::resetPacketCounters() {
    if (hooks.resetPacketCounters) hooks.resetPacketCounters();
}

void TuningCore::setBothFrequencyColours(std::uint32_t c) {
    p_.frequencyColour = c;
    publish();
}

void TuningCore::rearmAutoPid() { autoPidRearmWanted.send(); }

vt::SearchInputs TuningCore::searchInputs() const {
    const ReceiverState& st = state_;
    vt::SearchInputs in;
    in.nimType = nim();
    in.ppm = st.CalibrationPpm;
    in.ifAsked = st.IFAsked;
    in.tunerActualKHz = st.TunerActualFrequency;
    in.tunerFrequencyKHz = st.TunerFrequency;
    in.symbolRateKs = st.SymbolRateKs;
    in.preOffsetHz = st.PreOffset;
    in.coldLockSeen = st.ColdLockSeenFlag;
    in.dxMode = p_.dxMode;
    in.doppler = p_.doppler;
    in.srScan = p_.srSearchMode.item == 1;
    in.srMaxItem = p_.srMax.item < 0 ? 2 : p_.srMax.item;
    in.s2Shown = s2Shown();
    in.dvbModeItem = p_.dvbMode;
    return in;
}

// ---------------------------------------------------------------------------------------------
// Tuning request

void TuningCore::mskFrequencyChange() {
    if (gathering()) {
        // A handler that gathers its steps (and may go on after its request): the request is one
        // of its steps.
        if (debug()) logStep("appel \xC3\xA0 mskFrequencyChange");
        busStep(jobStep(requestJobInputs(beginTuningRequest())));
        return;
    }
    // Made here, a request sets the chip anew over any tuning job not yet started.
    std::optional<BusWorkHere> here;
    if (!requestAsJob()) here.emplace(*this);
    dlogStep("appel \xC3\xA0 mskFrequencyChange");
    const vs::TuningRequest request = beginTuningRequest();
    if (!here) return postRequestJob(request);
    // It takes the place of a request dropped for the work here.
    droppedRequest_.reset();

    chooseSearchAlgorithm(vt::AlgoColdStart);
    programTextsCleared.send();
    measurement_.ShowNewStationChart();
    if (s2Shown() || p_.dvbMode == 1 || p_.dvbMode == 2) measurement_.Activate_modcod_Full();
    using Outcome = vs::TuningSession::Outcome;
    const Outcome outcome = session_->tune(request);
    if (outcome != Outcome::Tuned && outcome != Outcome::NotTuned) return;
    rearmAutoPid();
    // The tuner's read-backs on the expert side.
    expert_.ShowTunerDisplays(debug());
    FrontPanel& fp = frontPanel_;
    fp.text(fp.layout().frequencyColumn, 3, request.frequencyText, 0, 3, 1, "Freq: " + request.frequencyText + " KHz");
    showRequestDone();
}

vs::TuningRequest TuningCore::beginTuningRequest() {
    const ReceiverState& st = state_;
    // A new request stops the player and sets its video decoder again.
    playerStopWanted.send();
    videoCodecChangeWanted.send();
    session_->beginRequest();
    ShowColdWarm(false);

    // The request: fields, plan, limits, tuner, search, expected carrier position.
    vs::TuningRequest request;
    request.frequencyText = p_.frequencyText;
    request.offsetText = p_.offsetText;
    request.minusSign = st.LnbOffsetMinus;
    request.symbolRateKs = st.SymbolRateKs;
    request.nimType = nim();
    request.lowLimitKHz = st.TunerLowLimit;
    request.highLimitKHz = st.TunerHighLimit;
    request.ppm = st.CalibrationPpm;
    request.fplugItem = p_.rfInput.item;
    return request;
}

bool TuningCore::requestAsJob() const {
    const BusWorker* bus = busWorker();
    return busWorkHere_ == 0 && bus && bus->Threaded() && hw_;
}

SearchJobInputs TuningCore::requestJobInputs(const vs::TuningRequest& request) {
    // The choice, the flags and the window's displays now; the algorithm's write (when the
    // choice changed), the MODCOD list, the request and its search in the job.
    const bool changed = changeItem(p_.searchAlgorithm, vt::AlgoColdStart);
    if (changed) showColdWarmFor(vt::AlgoColdStart);
    programTextsCleared.send();
    MeasurementCore& m = measurement_;
    m.ShowNewStationChart();
    SearchJobInputs in = searchJobInputs();
    in.coldResetWrites = changed ? 1 : 0;
    RequestJobInputs& r = in.request.emplace();
    r.request = request;
    if (s2Shown() || p_.dvbMode == 1 || p_.dvbMode == 2) {
        LdpcParams list = m.ldpcParams();
        list.manual = false;
        r.modcodList = list;
        r.fecValues = p_.fecMode != 1;
        r.fecList = s2Shown() || p_.dvbMode == vt::DvbModeS2;
    }
    r.tunerReadBack = expert_.tunerReadBack(debug());
    const FrontPanel& fp = frontPanel_;
    r.frontPanel = fp.textFor(fp.layout().frequencyColumn, 3, request.frequencyText, 0, 3, 1,
                              "Freq: " + request.frequencyText + " KHz");
    return in;
}

void TuningCore::postRequestJob(const vs::TuningRequest& request) {
    SearchJobInputs in = requestJobInputs(request);
    postSearchJob(std::move(in));
}

void TuningCore::showRequestDone() {
    if (const auto gain = vt::LnaGainEstimate(nim(), state_.TunerFrequency))
        expert_.controls().showText("LNAgainTxt", std::to_string(*gain) + " dB");
    resetPacketCounters();
}

void TuningCore::frequencyEdited(const std::string& frequencyText, const std::string& offsetText) {
    // The typed texts are kept as they stand; the fields are not drawn again.
    p_.frequencyText = frequencyText;
    p_.offsetText = offsetText;
    setBothFrequencyColours(entry_colour::EditedFrequency);
}

void TuningCore::showFrequency(const std::string& frequencyText, const std::string& offsetText) {
    p_.frequencyText = frequencyText;
    p_.offsetText = offsetText;
    ++p_.entrySerial;
    publish();
}

void TuningCore::enterFrequency(const std::string& frequencyText, const std::string& offsetText) {
    showFrequency(frequencyText, offsetText);
    mskFrequencyChange();
}

void TuningCore::tuneTo(std::uint32_t frequencyKHz) {
    showFrequency(vortle::settings::FormatZeroPadded(frequencyKHz, 8), p_.offsetText);
    mskFrequencyChange();
}

void TuningCore::setLnbOffset(std::uint32_t offsetKHz, bool minus) {
    setOffsetSign(minus);
    showFrequency(p_.frequencyText, vortle::settings::FormatZeroPadded(offsetKHz, 8));
}

void TuningCore::setOffsetSign(bool minus) {
    state_.LnbOffsetMinus = minus;
    publish();
}

void TuningCore::toggleOffsetSign() {
    setOffsetSign(!state_.LnbOffsetMinus);
    mskFrequencyChange();
}

void TuningCore::copyFoundFrequency() {
    const ReceiverState& st = state_;
    const bool minus = st.LnbOffsetMinus;
    const std::int64_t found =
        vt::FoundIntermediateFrequency(st.CarrierDeviation, st.TunerReadFrequency, st.IFAsked, st.CalibrationPpm);
    const auto text = vt::CopiedFrequencyText(found, st.LNBOffset, minus);
    if (!text) {
        // The carrier found and the offset give no frequency: the field keeps what it has.
        log("Bad frequency: " + std::to_string(minus ? found + st.LNBOffset : found - st.LNBOffset));
        return;
    }
    showFrequency(*text, p_.offsetText);
    mskFrequencyChange();
}

void TuningCore::adaptLnbOffset() {
    if (!lampOn(vs::Lamp::Definitive)) return;
    const ReceiverState& st = state_;
    const std::int64_t found =
        vt::FoundIntermediateFrequency(st.CarrierDeviation, st.TunerReadFrequency, st.IFAsked, st.CalibrationPpm);
    const vt::AdaptedOffset a = vt::AdaptOffset(st.FrequencyAsked, found);
    setOffsetSign(a.minusSign);
    showFrequency(p_.frequencyText, a.offsetText);
    mskFrequencyChange();
}

void TuningCore::setDoppler(bool on, Change how) {
    if (on == p_.doppler && how == Change::IfNew) return;
    p_.doppler = on;
    publish();
    StartSearchClick();
}

void TuningCore::setKeepOffset(bool on, Change how) {
    if (on == p_.keepOffset && how == Change::IfNew) return;
    p_.keepOffset = on;
    publish();
    StartSearchClick();
}

// ---------------------------------------------------------------------------------------------
// LNB

void TuningCore::chooseLnbSupply(int item, Change how) {
    AfterChoice(*this, changeGroup(p_.lnb, item, how), &TuningCore::setVoltageLNBClick);
}

void TuningCore::chooseTone(int item, Change how) {
    AfterChoice(*this, changeGroup(p_.tone, item, how), &TuningCore::Switch22kHzOnOffClick);
}

void TuningCore::chooseRfInput(int item, Change how) {
    AfterChoice(*this, changeGroup(p_.rfInput, item, how), &TuningCore::FplugChoiceRgClick);
}

void TuningCore::setLnbEnabled(bool on) {
    p_.lnb.enabled = on;
    publish();
}
void TuningCore::setToneEnabled(bool on) {
    p_.tone.enabled = on;
    publish();
}
void TuningCore::setRfInputEnabled(bool on) {
    p_.rfInput.enabled = on;
    publish();
}

void TuningCore::setVoltageLNBClick() {
    box::BoxHardware* hw = hw_;
    ReceiverState& st = state_;
    if (!hw) return;
    const vt::LnbBoardFlags board{st.BoxModel.Pro2, st.BoxModel.S};
    const auto w = vt::SupplyDecision(p_.lnb.item, board, p_.lnb.caption);
    if (!w) return;
    LnbStored stored = nullptr;
    if (w->storedVolts) stored = w->input == vt::LnbInput::A ? &vt::LnbState::supplyA : &vt::LnbState::supplyB;
    lnbWrite([w = *w, stored](box::BoxHardware& h, vt::LnbState& s) {
        vt::ApplySupply(h.i2c, w, s);
        return stored;
    });
}

void TuningCore::Switch22kHzOnOffClick() {
    ReceiverState& st = state_;
    if (!hw_) return;
    // Decided with the master clock as the chip has it when the tone is written.
    lnbWrite([n = nim(), item = p_.tone.item, running = lampOn(vs::Lamp::StreamThread),
              board = vt::LnbBoardFlags{st.BoxModel.Pro2, st.BoxModel.S},
              caption = p_.tone.caption](box::BoxHardware& h, vt::LnbState& s) -> LnbStored {
        const auto w = vt::ToneDecision(n, item, running, board, caption, h.demod.MasterClock, h.demod.MasterClockDual);
        if (!w) return nullptr;
        vt::ApplyTone(h.demod, *w, s);
        if (!w->storedFor) return nullptr;
        return *w->storedFor == vt::LnbInput::A ? &vt::LnbState::toneA : &vt::LnbState::toneB;
    });
}

void TuningCore::lnbWrite(std::function<LnbStored(box::BoxHardware&, vt::LnbState&)> write) {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    struct Written {
        vt::LnbState state;
        LnbStored stored = nullptr;
    };
    // The value the write stored for its input is kept in the state as it stands then.
    auto keep = [this](const Written& w) {
        if (w.stored) keepStored(state_, w.stored, w.state);
    };
    if (gathering()) {
        busStep([write = std::move(write), keep, now = lnbStateOf(state_)](box::BoxHardware* h) -> BusStepDone {
            if (!h) return {};
            auto w = std::make_shared<Written>(Written{now, nullptr});
            w->stored = write(*h, w->state);
            return {true, [keep, w](bool) { keep(*w); }};
        });
        return;
    }
    onBusThread<Written>(
        lnbBus(),
        [hw, write = std::move(write), now = lnbStateOf(state_)] {
            Written w{now, nullptr};
            w.stored = write(*hw, w.state);
            return w;
        },
        keep);
}

void TuningCore::FplugChoiceRgClick() {
    ReceiverState& st = state_;
    const vt::LnbBoardFlags board{st.BoxModel.Pro2, st.BoxModel.S};
    const vt::RfInputDecision d = vt::RfInputChoice(nim(), p_.rfInput.item, board, lnbStateOf(st));
    if (!d.applies) {
        chooseRfInput(d.fplugItem);
        return;
    }
    expert_.SetAmplifierInputs(d.lnaB, d.lnaC, d.rfInputPath1, d.rfInputPath2);
    if (d.followLnb) {
        p_.lnb.caption = d.lnbCaption;
        if (d.lnbItem) chooseLnbSupply(*d.lnbItem);
        p_.tone.caption = d.toneCaption;
        chooseTone(d.toneItem);
        publish();
    }
    if (d.stv6120Paths) stepInTurn(expert_.Stv6120PathsStep());
    frontPanelText(frontPanel_.layout().tunerColumn, 2, d.digoleText, 40, 0, 2, d.oledText);
}

void TuningCore::StreamThreadTone(bool running) {
    // Items of the tone choice: "OFF", "ON", "TS".
    box::BoxHardware* hw = hw_;
    if (p_.tone.item != 2 || !hw) return;
    const std::uint16_t reg = profile().dualPath ? hw::reg::P2_DISTXCFG : hw::reg::DISTXCTL;
    const std::uint8_t mode = running ? 0 : 2;
    onBusThread<bool>(lnbBus(), [hw, reg, mode] { return hw->demod.WriteSTVRegister(reg, mode); }, [](bool) {});
}

BusWorker* TuningCore::lnbBus() const {
    // Asked from within a request or search under way here: written here, in its turn there.
    return busWorkHere_ > 0 ? nullptr : busWorker();
}

// ---------------------------------------------------------------------------------------------
// Symbol rate

void TuningCore::symbolRateEdited(const std::string& text) {
    ++symbolRateEdits_;
    p_.symbolRateText = text;
    p_.symbolRateColour = entry_colour::EditedSymbolRate;
    publish();
}

void TuningCore::showSymbolRate(const std::string& text) {
    p_.symbolRateText = text;
    ++p_.entrySerial;
    publish();
}

void TuningCore::enterSymbolRate(const std::string& text) {
    showSymbolRate(text);
    mskSymbolRateChange();
}

void TuningCore::setSymbolRate(std::uint32_t symbolRateKs) {
    enterSymbolRate(vortle::settings::FormatZeroPadded(symbolRateKs, 5));
}

void TuningCore::setWideScan(bool on, Change how) {
    if (on == p_.wideScan && how == Change::IfNew) return;
    p_.wideScan = on;
    publish();
    mskSymbolRateChange();
}

void TuningCore::setAutoPll(int which, bool on, Change how) {
    bool* boxes[] = {&p_.autoPll8Psk, &p_.autoPllApsk, &p_.autoPllQpsk2, &p_.autoPllQpsk};
    if (which < 0 || which > 3 || (*boxes[which] == on && how == Change::IfNew)) return;
    *boxes[which] = on;
    publish();
    mskSymbolRateChange();
}

void TuningCore::setAutoPllQuietly(bool on) {
    p_.autoPll8Psk = p_.autoPllApsk = p_.autoPllQpsk2 = p_.autoPllQpsk = on;
    publish();
}

void TuningCore::setLowSymbolRate(bool on, Change how) {
    if (on == p_.lowSymbolRate.checked && how == Change::IfNew) return;
    p_.lowSymbolRate.checked = on;
    publish();
    LowSRonoff();
}

void TuningCore::setDxMode(bool on) {
    p_.dxMode = on;
    publish();
}

void TuningCore::setWarmScan(bool on, Change how) {
    if (on == p_.warmScan.checked && how == Change::IfNew) return;
    // The algorithm's write and the search again: one tuning job.
    const HandlerSteps steps(*this);
    p_.warmScan.checked = on;
    publish();
    chooseSearchAlgorithm(on ? vt::AlgoWarmStart : vt::AlgoColdStart);
    OnesearchClick();
}

// What the request and search steps before a step left on the bus.
struct TuningCore::StepValues {
    std::mutex m;
    std::uint64_t made = 0;  // the step that left them
    std::optional<vs::TuningValues> values;
};

void TuningCore::StartFrom(SearchJobInputs& in, const vs::TuningValues& values) { StartSearchJobFrom(in, values); }

void TuningCore::queuedJobsStartFromHere() {
    const vs::TuningValues now(sharedState());
    for (const std::shared_ptr<PostedTuningJob>& j : posted_)
        if (!j->started()) StartFrom(j->in, now);
    // The steps of a handler's job queued meanwhile: made before them, the work here left these.
    const std::lock_guard lock(stepValues_->m);
    stepValues_->made = stepsMade_;
    stepValues_->values = now;
}

void TuningCore::handlerWork(const std::function<void()>& work) {
    if (gathering()) {
        // Within another handler's steps: this one's go as one, so that where it ends it ends alone
        // (work made here meanwhile made the steps before it, and this one's so far).
        std::vector<BusStep>* at = &gathered_->steps;
        const std::size_t from = at->size();
        work();
        if (!gathering()) return;
        const auto own = at->begin() + static_cast<std::ptrdiff_t>(std::min(from, at->size()));
        std::vector<BusStep> steps(std::make_move_iterator(own), std::make_move_iterator(at->end()));
        at->erase(own, at->end());
        if (!steps.empty()) at->push_back(StepsAsOne(std::move(steps)));
        return;
    }
    const HandlerSteps steps(*this);
    // No job can be posted now: the handler's bus work is made here, in its place.
    std::optional<BusWorkHere> here;
    if (!gathering()) here.emplace(*this);
    work();
}

BusStep TuningCore::jobStep(SearchJobInputs in) {
    loopAlgorithmAhead(in);
    const std::uint64_t made = ++stepsMade_;
    const std::uint64_t base = stepsShown_;
    auto job = std::make_shared<const SearchJobInputs>(std::move(in));
    return [this, job, made, base, chain = stepValues_](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        SearchJobInputs in = *job;
        {
            // A step made before this one and not yet shown when this one was made: this one
            // works from what it left (the search from where it left the tuning).
            const std::lock_guard lock(chain->m);
            if (chain->values && chain->made > base) StartFrom(in, *chain->values);
        }
        auto out = std::make_shared<SearchJobOutcome>(RunSearchJob(*hw, in));
        // What a request or search of its own left; a job of steps alone (one carried whole into a
        // later one) leaves what its steps left.
        if (in.request || in.startSearch || in.searchAgain || in.offsetKHz) {
            const std::lock_guard lock(chain->m);
            chain->made = made;
            chain->values = out->values;
        }
        return {true, [this, out, made](bool latest) {
                    stepsShown_ = std::max(stepsShown_, made);
                    applySearchJob(*out, latest);
                }};
    };
}


void TuningCore::frontPanelText(int digoleColumn, int digoleRow, const std::string& digole, int oledColumn,
                                int oledPage, int oledFont, const std::string& oled) {
    FrontPanel& fp = frontPanel_;
    if (!gathering()) return fp.text(digoleColumn, digoleRow, digole, oledColumn, oledPage, oledFont, oled);
    busStep([t = fp.textFor(digoleColumn, digoleRow, digole, oledColumn, oledPage, oledFont, oled)](
                box::BoxHardware* hw) {
        if (hw) FrontPanel::Write(*hw, t);
        return BusStepDone{};
    });
}

namespace {

// A read-out of the expert side as a step: its registers read, then shown.
BusStep readOutStep(ExpertCore& x, SearchReadOut which) {
    return [&x, which, registers = x.ReadOutRegisters(which)](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        auto read = std::make_shared<hw::regfields::RegisterBytes>(ReadRegisters(hw->demod, registers));
        return {true, [&x, which, read](bool latest) {
                    if (latest) x.ShowReadOut(which, *read);
                }};
    };
}
}  // namespace

void TuningCore::mskSymbolRateChange() {
    handlerWork([this] { symbolRateChange(); });
}

void TuningCore::symbolRateChange() {
    ReceiverState& st = state_;
    ExpertCore& x = expert_;
    if (debug()) logStep("applel \xC3\xA0 MskSymbolRateChanged");
    ++symbolRateChanges_;
    traceShown.send(!(x.expertOn() && symbolRateChanges_ <= 4));
    st.NewTuningFlag = true;
    playerStopWanted.send();

    // The field's symbol rate.
    const auto sr = vt::ParseSymbolRateKs(p_.symbolRateText);
    if (!sr || *sr > 4294967u) return;
    st.SymbolRateKs = *sr;
    st.SymbolRate = *sr * 1000u;

    // Low-symbol-rate box (checking or unchecking it runs LowSRonoff, which comes back here).
    const vt::LowSrBox box =
        vt::LowSrBoxFor(nim(), st.SymbolRate, {p_.lowSymbolRate.checked, p_.lowSymbolRate.enabled, false});
    if (box.forceSrMaxItem2) changeGroup(p_.srMax, 2);
    p_.lowSymbolRate.enabled = box.enabled;
    publish();
    setLowSymbolRate(box.checked);

    const int edits = symbolRateEdits_;
    auto colour = [this, edits](std::uint32_t c) {
        // The operator typed in the field since: it keeps its edited colour.
        if (edits != symbolRateEdits_) return;
        p_.symbolRateColour = c;
        publish();
    };
    if (st.SymbolRate < st.MinSymbolRate) {
        displayStep([colour] { colour(entry_colour::Refused); });
        return;
    }
    changeGroup(p_.srMax, vt::SrMaxTuningItem(st.SymbolRate, nim(), p_.lowSymbolRate.checked));
    publish();

    // Mode register with the tuning range, its read-out and the debug read-backs.
    if (!hw_) return;
    if (!busStep(symbolRateRangeStep())) return;

    // The symbol-rate registers.
    busStep([colour, n = nim(), ks = st.SymbolRateKs, wide = p_.wideScan](box::BoxHardware* hw) -> BusStepDone {
        const bool programmed = hw && vt::ProgramSymbolRate(hw->demod, n, ks, wide);
        return {true, [colour, programmed](bool latest) {
                    if (latest) colour(programmed ? entry_colour::Accepted : entry_colour::Refused);
                }};
    });
    OptimiseParametres();
    if (!busStep([](box::BoxHardware* hw) { return BusStepDone{hw && hw->demod.WaitMicrosecondsSTV(50000), {}}; }))
        return;

    // The symbol rate read back, and the symbol-rate windows with the debug panel.
    busStep([this, p = measurement_.SymbolRateReadParams()](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        auto r = std::make_shared<TickReading>(ReadTick(hw->demod, p));
        return {true, [this, r](bool latest) {
                    if (latest) measurement_.ShowSymbolRateReading(*r);
                }};
    });
    if (debug()) {
        busStep([&x, registers = x.SymbolRateWindowRegisters()](box::BoxHardware* hw) -> BusStepDone {
            if (!hw) return {};
            auto read = std::make_shared<hw::regfields::RegisterBytes>(ReadRegisters(hw->demod, registers));
            return {true, [&x, read](bool latest) {
                        if (latest) x.ShowSymbolRateWindows(*read);
                    }};
        });
    }
    st.AnalysisRingTarget = vt::AnalysisRingCapacity(st.SymbolRateKs);
    symbolRateSource();

    // Tuner bandwidth.
    busStep([&x, a = x.BandWidthForSymbolRateAsked(st.SymbolRateKs)](box::BoxHardware*) -> BusStepDone {
        auto w = std::make_shared<ExpertCore::BandWidthWritten>(ExpertCore::WriteBandWidthOn(a));
        return {true, [&x, w](bool) { x.ShowBandWidthWritten(*w); }};
    });

    mskFrequencyChange();
    displayStep([this, item = vt::ScanWidthItem(st.SymbolRateKs)] {
        p_.scanWidth = item;
        publish();
    });

    busStep(readOutStep(x, SearchReadOut::DerotatorConfig));
    const std::string text = p_.symbolRateText;
    frontPanelText(frontPanel_.layout().symbolRateColumn, 4, text, 0, 4, 1, "SR:      " + text + " kS/s");
    busStep(DisplayStep([this](bool) {
        state_.SymbolRateChanged = true;
        resetPacketCounters();
        traceShown.send(true);
        qo100FrequenciesEnabled.send();
    }));
}

BusStep TuningCore::symbolRateRangeStep() {
    struct Read {
        std::uint8_t mode = 0;
        hw::regfields::RegisterBytes dmdcfgmd;
        std::uint32_t clock = 0;
        std::optional<std::uint8_t> tmgcfg3, tmgcfg;
    };
    auto show = [this](const Read& r, bool withDebug) {
        ExpertCore& x = expert_;
        x.ShowReadOut(SearchReadOut::Dmdcfgmd, r.dmdcfgmd);
        if (!withDebug) return;
        x.controls().showText("DMDCFGMDtxt", RegisterByteText(r.mode));
        x.controls().showText("MasterClockTxt", hzWithSeparators(r.clock));
        auto divide = [this, mclk = r.clock](std::uint32_t d) -> std::uint32_t {
            if (dualPath()) return static_cast<std::uint32_t>(vt::RoundToInt64(static_cast<long double>(mclk) / d));
            return mclk / d;
        };
        int i = 0;
        for (std::uint32_t d : {2000000u, 4000000u, 8000000u}) p_.srMaxItems[i++] = std::to_string(divide(d)) + "MS/s";
        std::vector<std::string> miniItems;
        for (std::uint32_t d : {32000u, 128000u, 512000u, 2048000u}) miniItems.push_back(std::to_string(divide(d)) + "kS/s");
        x.controls().setItems("SRminiTuningRg", std::move(miniItems));
        publish();
        if (dualPath()) {
            if (!r.tmgcfg3) return;
            x.controls().showText("TMGCFG3txt", RegisterByteText(*r.tmgcfg3));
        }
        if (!r.tmgcfg) return;
        x.ShowSymbolRateMinimum(*r.tmgcfg & 3);
        x.controls().showText("TMGCFGtxt", RegisterByteText(*r.tmgcfg));
    };
    return [show, srMax = p_.srMax.item, scan = p_.srSearchMode.item == 1, withDebug = debug(), dual = dualPath(),
            registers = expert_.ReadOutRegisters(SearchReadOut::Dmdcfgmd)](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {false, {}};
        const auto mode = vt::WriteSymbolRateRange(hw->demod, srMax, scan);
        if (!mode) return {false, {}};
        auto r = std::make_shared<Read>();
        r->mode = *mode;
        r->dmdcfgmd = ReadRegisters(hw->demod, registers);
        bool ok = true;
        if (withDebug) {
            r->clock = dual ? hw->demod.MasterClockDual : hw->demod.MasterClock;
            std::uint8_t v = 0;
            if (dual) {
                ok = hw->demod.ReadSTVRegister(hw::reg::P2_TMGCFG3, v);
                if (ok) r->tmgcfg3 = v;
            }
            ok = ok && hw->demod.ReadSTVRegister(hw::reg::OnPath(hw::reg::TMGCFG, hw->demod.PathOffset), v);
            if (ok) r->tmgcfg = v;
        }
        return {ok, [show, r, withDebug](bool latest) {
                    if (latest) show(*r, withDebug);
                }};
    };
}

void TuningCore::symbolRateSource() {
    // Above 4000 kS/s the stream-rate source is forced (its previous choice kept for later); a new
    // source writes the error counters' type, in its place among the steps.
    ReceiverState& st = state_;
    MeasurementCore& m = measurement_;
    const bool forced = vt::StreamSourceForced(st.SymbolRateKs);
    const int item = forced ? 1 : rememberedStreamSourceItem_;
    if (forced) rememberedStreamSourceItem_ = m.choices().rateSource;
    m.chooseRateSource(item);
    m.setRateSourceEnabled(!forced);
}

void TuningCore::LowSRonoff() {
    handlerWork([this] { lowSymbolRateChange(); });
}

void TuningCore::lowSymbolRateChange() {
    ReceiverState& st = state_;
    MeasurementCore& m = measurement_;
    // Stream-rate measurement and its displays.
    m.ResetStreamRateMeasurement();
    m.ShowNoRates();
    inputRateCleared.send();
    m.ShowNoStreamRates();

    // Master clock.
    if (!hw_) return;
    const bool on = p_.lowSymbolRate.checked;
    const bool withDebug = debug();
    const vt::LowSrModeResult mode = vt::LowSymbolRateModeValues(nim(), on, withDebug, p_.dvbMode);
    if (!busStep([n = nim(), on, withDebug, dvb = p_.dvbMode](box::BoxHardware* hw) {
            return BusStepDone{hw && vt::ApplyLowSymbolRateMode(hw->demod, n, on, withDebug, dvb).ok, {}};
        }))
        return;
    // What the mode gives is known now: the symbol rate's checks use it.
    if (mode.minSymbolRate) st.MinSymbolRate = *mode.minSymbolRate;
    if (mode.agc2RefBar) busStep(expert_.ChangeStep("AGC2RefBar", *mode.agc2RefBar));

    // Every register derived from the master clock again.
    if (withDebug)
        logStep("LowSRonOff va faire un mskSymbolRateChange (avec sa valeurSRmise avant) pour mettre \xC3\xA0 jour "
                "masterclock");
    mskSymbolRateChange();

    if (withDebug) {
        struct Read {
            std::optional<std::uint8_t> syntctrl, demod;
            std::uint32_t clock = 0;
        };
        const bool read = busStep([this, dual = dualPath()](box::BoxHardware* hw) -> BusStepDone {
            if (!hw) return {false, {}};
            auto r = std::make_shared<Read>();
            std::uint8_t v = 0;
            if (hw->demod.ReadSTVRegister(hw::reg::SYNTCTRL, v)) r->syntctrl = v;
            if (r->syntctrl && hw->demod.ReadSTVRegister(hw::reg::OnPath(hw::reg::DEMOD, hw->demod.PathOffset), v))
                r->demod = v;
            r->clock = dual ? hw->demod.MasterClockDual : hw->demod.MasterClock;
            return {r->demod.has_value(), [this, r](bool latest) {
                        if (!latest || !r->syntctrl) return;
                        expert_.controls().showText("SYNTCTRLtxt", hex(*r->syntctrl));
                        if (!r->demod) return;
                        MeasurementCore& m = measurement_;
                        m.ShowDemodRegister(hex(*r->demod));
                        expert_.controls().showText("MasterClockTxt", hzWithSeparators(r->clock));
                        m.ShowTickDurationText();
                        p_.reconfigShown = true;
                        p_.srSearchMode.shown = true;
                        p_.warmScan.shown = true;
                        publish();
                    }};
        });
        if (!read) return;
    }
    // The tone divider follows the master clock.
    if (p_.tone.item != 0) Switch22kHzOnOffClick();
}

// ---------------------------------------------------------------------------------------------
// Carrier search

void TuningCore::OffsetFrequencyChange(std::int32_t offsetKHz) { carrierSearch(offsetKHz); }

void TuningCore::StartSearchClick() { carrierSearch(std::nullopt); }

void TuningCore::carrierSearch(std::optional<std::int32_t> offsetKHz) {
    // With a bus thread the search is a tuning job: the operator's own (the search button, the
    // Doppler and keep-offset boxes, the symbol-rate search mode, the offset search), or one of the
    // steps of a handler that gathers them (and may go on after its search).
    const HandlerSteps steps(*this);
    if (gathering()) {
        SearchJobInputs in = searchJobInputs();
        if (offsetKHz) in.offsetKHz = offsetKHz;
        else in.startSearch = true;
        busStep(jobStep(std::move(in)));
        return;
    }
    const BusWorkHere here(*this);
    session_->setSearchAlgorithm(p_.searchAlgorithm);
    if (offsetKHz) session_->offsetFrequency(*offsetKHz, searchInputs(), *hooks_);
    else session_->startSearch(searchInputs(), *hooks_);
}

bool TuningCore::WideBandSignal(std::uint32_t symbolRateKs) {
    return std::nearbyint(static_cast<double>(symbolRateKs) * 2.25) >= 32000.0;
}

void TuningCore::WideBandSearchStep() {
    box::BoxHardware* hw = hw_;
    const auto chip = hw::DemodChipOfNimType(nim());
    if (!hw || !chip) return;
    showWideBandStep(WriteWideBandStep(hw->demod, *chip, state_.PathOffset, expert_.EqualCfgCode()));
}

void TuningCore::showWideBandStep(const WideBandWritten& w) {
    for (const std::string& line : w.log) log(line);
    if (!w.vitscale) return;
    p_.vitscale = hex(0x82);
    publish();
}

void TuningCore::showSearchStart(std::uint32_t counter) {
    showSearchCount(counter, false);
    measurement_.ClearForNewSearch();
}

void TuningCore::showDeviation(std::int32_t v, const std::string& freqOffsetText) {
    p_.deviationTarget = kHz(v);
    p_.frequencyOffset = freqOffsetText;
    publish();
}

BusWorker* TuningCore::busWorker() const {
    const auto& find = measurement_.hooks.busWorker;
    return find ? find() : nullptr;
}

bool TuningCore::tuningJobPending() const {
    const BusWorker* bus = busWorker();
    return bus && bus->Pending(kTuningJob);
}

void TuningCore::showSearchCount(std::uint32_t counter, bool again) {
    p_.searchCount = std::to_string(counter);
    if (again) p_.reSearchCount = p_.searchCount;
    publish();
}

void TuningCore::showCarrierInit(std::int32_t offsetKHz, std::uint8_t h, std::uint8_t l) {
    if (!debug()) return;
    p_.carrierInitOffset = kHz(offsetKHz);
    p_.carrierInitHigh = hex(h);
    p_.carrierInitLow = hex(l);
    publish();
}

SearchJobInputs TuningCore::searchJobInputs() const {
    SearchJobInputs in;
    in.search = searchInputs();
    in.variant = session_->variant;
    in.values = vs::TuningValues(sharedState());
    in.searchAlgorithm = p_.searchAlgorithm;
    in.dcOffsetItem = expert_.DcOffsetCompensation();
    in.chip = hw::DemodChipOfNimType(nim()).value_or(hw::DemodChip::STV0903);
    in.path = state_.PathOffset;
    in.dmdcfgmdRegisters = expert_.ReadOutRegisters(SearchReadOut::Dmdcfgmd);
    in.derotatorRegisters = expert_.ReadOutRegisters(SearchReadOut::DerotatorConfig);
    if (WideBandSignal(state_.SymbolRateKs)) in.wideBandEqualiser = expert_.EqualCfgCode();
    in.loops = loopChoice();
    in.locked = lockShown();
    return in;
}

void TuningCore::loopAlgorithmAhead(const SearchJobInputs& in) {
    // A full search puts the carrier-loop algorithm on "native" (in the job): what is asked after
    // it starts from there.
    if ((in.startSearch || in.request) && in.loops.algo2Item != 2) p_.carrierLoopAlgorithm = 2;
}

void TuningCore::postSearchJob(SearchJobInputs in) {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    // Asked by a handler that gathers its steps: in its job.
    if (gathering()) {
        busStep(jobStep(std::move(in)));
        return;
    }
    // The chip is set anew: a reading queued before the job no longer stands; one queued after
    // it reads what the job left, and the stream thread's waits under way say nothing more.
    MeasurementCore& m = measurement_;
    m.ForgetPendingReading();
    const std::uint64_t generation = ++tuningGeneration_;
    // A handler's job (its requests and searches are steps in their place) is posted while the
    // handler's steps are taken for it.
    const bool handlerJob = gathered_ != nullptr;
    // Asked from within a request or search under way here: run here, in its place.
    BusWorker* bus = busWorkHere_ > 0 ? nullptr : busWorker();
    loopAlgorithmAhead(in);
    // What a job not yet started that this one replaces was asked, and this one is not, goes with
    // this one: a request (with the search it wants) or a search again is never lost, nor the
    // algorithm's write it owed the chip, nor its putting the carrier-loop algorithm on "native".
    // The bus steps of one replaced are made first, each job's as one (its handler ends where it
    // ended, this one's steps run after).
    const bool tunes = in.searchAgain || in.startSearch || in.request;
    if (bus) {
        std::vector<BusStep> carried;
        for (const std::shared_ptr<PostedTuningJob>& j : posted_) {
            if (!j->take(PostedTuningJob::kCarried)) continue;
            if (handlerJob) {
                // This job's requests and searches are its steps: one it replaces goes whole ahead
                // of them, what it was asked made where it was asked.
                carried.push_back(jobStep(j->in));
                continue;
            }
            if (j->in.coldResetWrites > 0) in.coldResetWrites = std::max(in.coldResetWrites, 1);
            if ((j->in.request || j->in.startSearch) && j->in.loops.algo2Item != 2) in.loops.algo2Item = j->in.loops.algo2Item;
            if (j->in.request && !in.request) in.request = j->in.request;
            if (j->in.searchAgain && !in.request && !in.searchAgain) in.searchAgain = true;
            if (j->in.startSearch && !in.request && !in.startSearch) in.startSearch = true;
            if (!j->in.steps.empty()) carried.push_back(StepsAsOne(j->in.steps));
        }
        const bool carries = !carried.empty();
        in.steps.insert(in.steps.begin(), std::make_move_iterator(carried.begin()), std::make_move_iterator(carried.end()));
        if (carries && tunes && !handlerJob) {
            // Its own request or search works from the tuning values those it carries left (their
            // requests and searches are made among their steps): a step after theirs.
            SearchJobInputs own = in;
            own.steps.clear();
            in.steps.push_back(jobStep(std::move(own)));
            in.request.reset();
            in.startSearch = in.searchAgain = false;
            in.coldResetWrites = 0;
            in.waitUs = 0;
        }
    }
    if (bus && bus->Threaded()) {
        // Until the job's result is shown: the search under way, the lock lamps dark.
        p_.searching = true;
        if (tunes) {
            if (p_.searchCount != "...") countBeforeSearch_ = p_.searchCount;
            p_.searchCount = "...";
        }
        publish();
        m.InitLed();
    }
    auto job = std::make_shared<PostedTuningJob>();
    job->in = std::move(in);
    job->generation = generation;
    auto run = [hw, job] {
        // Carried by a later job meanwhile: what it was asked is made there.
        if (!job->take(PostedTuningJob::kRunning)) return true;
        job->outcome = RunSearchJob(*hw, job->in);
        return true;
    };
    auto use = [this, job](bool) { finishSearchJob(*job, job->generation == tuningGeneration_); };
    if (bus && bus->Replace<bool>(kTuningJob, run, use)) {
        // The jobs it took the place of never run.
        std::erase_if(posted_, [](const std::shared_ptr<PostedTuningJob>& j) { return !j->started(); });
        posted_.push_back(job);
        return;
    }
    // Without a bus thread (or with one stopped) the job runs here, now.
    run();
    use(true);
}

void TuningCore::finishSearchJob(PostedTuningJob& job, bool latest) {
    if (job.shown || !job.outcome) return;
    job.shown = true;
    std::erase_if(posted_, [&](const std::shared_ptr<PostedTuningJob>& j) { return j.get() == &job; });
    applySearchJob(*job.outcome, latest);
}

void TuningCore::applySearchJob(SearchJobOutcome& o, bool latest) {
    // Its search never started (a request not tuned, a step that ended it): the carrier-loop
    // algorithm is where it was.
    if (latest && o.loopAhead && o.loopAlgorithm != 2) p_.carrierLoopAlgorithm = o.loopAlgorithm;
    for (const auto& show : o.stepsShown) show(latest);
    if (o.stepsEnded) {
        // A step ended its handler: nothing after it was made.
        if (latest) showSearchDone();
        return;
    }
    showAlgorithmWrites(o, latest);
    if (latest && o.modcod) {
        // The FEC values read back in the job are shown after the list's lines.
        ModcodListWritten list = *o.modcod;
        list.fecValuesWritten = false;
        measurement_.showModcodList(list);
        if (o.fec) showFecValues(*o.fec, o.fec->listAsked);
    }
    if (latest) o.values.writeChanged(o.before, sharedState());
    ShownSearch shown(*this, *o.said, latest, &o.loopWrites);
    vs::TuningSession::Events events;
    events.log = [this](const std::string& line) { log(line); };
    if (latest) {
        events.planned = [this](const vt::TuningPlan& plan, std::uint32_t f) { showPlan(plan, f); };
        events.verdict = [this](vs::EntryVerdict v) { showVerdict(v); };
        events.deviationTarget = [this](std::int32_t v) { ShowDeviationTarget(v); };
    }
    o.said->replay(events, shown);
    using Outcome = vs::TuningSession::Outcome;
    if (latest && o.tuned && (*o.tuned == Outcome::Tuned || *o.tuned == Outcome::NotTuned)) {
        rearmAutoPid();
        expert_.ShowTunerReadBack(o.tunerRead);
        showRequestDone();
    }
    if (latest) showSearchDone();
}

void TuningCore::showSearchDone() {
    if (!p_.searching) return;
    p_.searching = false;
    if (p_.searchCount == "...") p_.searchCount = countBeforeSearch_;
    publish();
}

void TuningCore::showAlgorithmWrites(const SearchJobOutcome& o, bool latest) {
    for (const AlgorithmWritten& w : o.coldReset) {
        if (!w.ok && !w.logLine.empty()) log(w.logLine);
        if (latest && w.ok && w.state) measurement_.ShowDemodMode(*w.state);
    }
}

void TuningCore::OnesearchClick() {
    SearchJobInputs in = searchJobInputs();
    in.searchAgain = true;
    postSearchJob(std::move(in));
}

void TuningCore::searchAgainDecided() {
    if (!tuningJobPending()) OnesearchClick();
}

void TuningCore::coldResetDecided() {
    if (!tuningJobPending()) ResetColdBtnClick();
}

void TuningCore::coldResetAndSearchDecided(std::int64_t waitUs) {
    if (!tuningJobPending()) postColdReset(waitUs, true);
}

bool TuningCore::lockShown() const {
    return !profile().dualPath ? lampOn(vs::Lamp::Carrier) && lampOn(vs::Lamp::Timing) : lampOn(vs::Lamp::Definitive);
}

void TuningCore::MiniSearchClick() {
    if (!lockShown()) OnesearchClick();
}

void TuningCore::ResetColdBtnClick() { postColdReset(0, false); }

void TuningCore::postColdReset(std::int64_t waitUs, bool thenSearch) {
    // The choice and the flags now; the algorithm's writes (the choice's, when it changed, then
    // the reset's own) in the job.
    const bool changed = changeItem(p_.searchAlgorithm, vt::AlgoColdStart);
    state_.ColdLockSeenFlag = false;
    showColdWarmFor(vt::AlgoColdStart);
    SearchJobInputs in = searchJobInputs();
    in.coldResetWrites = changed ? 2 : 1;
    in.waitUs = waitUs;
    in.searchAgain = thenSearch;
    postSearchJob(std::move(in));
}

void TuningCore::chooseSearchAlgorithm(int item, Change how) {
    AfterChoice(*this, changeItem(p_.searchAlgorithm, item, how), &TuningCore::ChangeAlgoRecherche);
}

void TuningCore::AlgoDeRechercheClick(int item) {
    // The algorithm's write as a tuning job, in turn with the other tuning jobs.
    const HandlerSteps steps(*this);
    chooseSearchAlgorithm(item, Change::Always);
}

void TuningCore::showColdWarmFor(int item) {
    ReceiverState& st = state_;
    if (item == vt::AlgoColdStart) {
        ShowColdWarm(false);
        st.WarmStartFlag = false;
    } else if (item == vt::AlgoWarmStart) {
        ShowColdWarm(true);
        st.WarmStartFlag = true;
    }
}

void TuningCore::ChangeAlgoRecherche() {
    const int item = p_.searchAlgorithm;
    showColdWarmFor(item);
    busStep([this, item, path = state_.PathOffset](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        const AlgorithmWritten w = WriteSearchAlgorithm(hw->demod, item, path);
        return {true, [this, w](bool latest) {
                    if (!w.ok) {
                        if (!w.logLine.empty()) log(w.logLine);
                        return;
                    }
                    if (!latest) return;
                    // AfficheDemodMode's display half (the state was read after the write).
                    MeasurementCore& m = measurement_;
                    m.ForgetPendingReading();
                    if (w.state) m.ShowDemodMode(*w.state);
                }};
    });
}

void TuningCore::chooseDerotatorAlgorithm(int item, Change how) {
    chooseLoopAlgorithm(p_.derotatorAlgorithm, item, how, true);
}

void TuningCore::chooseCarrierLoopAlgorithm(int item, Change how) {
    chooseLoopAlgorithm(p_.carrierLoopAlgorithm, item, how, false);
}

void TuningCore::chooseLoopAlgorithm(int& choice, int item, Change how, bool derotator) {
    if (!changeItem(choice, item, how)) {
        publish();
        return;
    }
    publish();
    if (!hw_) return;
    if (busWorkHere_ > 0) {
        // Asked by a search under way here (it puts the algorithm on "native"): made here, in its
        // place in the search.
        BusStepDone done = loopAlgorithmStep(derotator)(hw_);
        if (done.show) done.show(true);
        if (done.ok) MiniSearchClick();
        return;
    }
    // The loop registers, then the search again when the signal is not locked: one tuning job.
    handlerWork([this, derotator] {
        if (busStep(loopAlgorithmStep(derotator))) MiniSearchClick();
    });
}

BusStep TuningCore::loopAlgorithmStep(bool derotator) {
    return [this, derotator, c = loopChoice(),
            registers = expert_.ReadOutRegisters(SearchReadOut::DerotatorConfig)](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {false, {}};
        auto w = std::make_shared<LoopAlgorithmWritten>(WriteLoopAlgorithm(hw->demod, derotator, c, registers));
        return {w->ok, [this, w](bool latest) { showLoopAlgorithm(*w, latest); }};
    };
}

vt::CarrierSearch::LoopChoice TuningCore::loopChoice() const {
    // The loop switches are the expert controls that show (and switch) the chip's loop bits.
    const ExpertControls& x = expert_.controls();
    return {x.value("Rgloop1"), p_.derotatorAlgorithm, x.value("rgLoop2"), p_.carrierLoopAlgorithm};
}

void TuningCore::showLoopAlgorithm(const LoopAlgorithmWritten& w, bool latest) {
    // Its lines and the derotator read-out, then the search again it made.
    ShownSearch shown(*this, *w.said, latest);
    vs::TuningSession::Events none;
    w.said->replay(none, shown);
    if (w.searchAgain) applySearchJob(*w.searchAgain, latest);
}

void TuningCore::chooseSrMax(int item) {
    p_.srMax.item = item;
    publish();
}

void TuningCore::chooseScanWidth(int item) {
    p_.scanWidth = item;
    publish();
}

void TuningCore::chooseSrSearchMode(int item, Change how) {
    AfterChoice(*this, changeGroup(p_.srSearchMode, item, how), &TuningCore::StartSearchClick);
}

// ---------------------------------------------------------------------------------------------
// What the lock logic reads and shows

TuningChoicesForMeasurement TuningCore::measurementChoices() const {
    TuningChoicesForMeasurement c;
    c.lock.carrierLoopItem = p_.carrierLoopAlgorithm;
    c.lock.dvbModeItem = p_.dvbMode;
    c.lock.searchAlgoItem = p_.searchAlgorithm;
    c.dvbsCodeRateItem = p_.dvbsRate.item;
    c.lowSymbolRate = p_.lowSymbolRate.checked;
    c.fecManual = p_.fecMode == 1;
    c.modulationItem = p_.modulation.item;
    c.s2RateItem = c.modulationItem >= 0 && c.modulationItem <= 3
                       ? p_.s2Rates[static_cast<std::size_t>(c.modulationItem)].item
                       : -1;
    c.shortFrame = p_.frame.item == 1;
    c.pilotsItem = p_.pilots.item;
    return c;
}

void TuningCore::ShowDeviationTarget(std::int32_t v) {
    p_.deviationTarget = kHz(v);
    publish();
}

void TuningCore::ShowColdWarm(bool shown) {
    state_.ColdWarmShown = shown;
    publish();
}

}  // namespace vortle::rx
