// The measurement tick, the lock status it shows, the texts the tuning sets, the constellation's
// chip settings and the operator's choices of the measurement panels.
#include "common/receiver/MeasurementCore.h"

#include <cmath>

#include "common/box/BoxLink.h"
#include "common/display/NumberText.h"
#include "common/display/ReceptionDisplay.h"
#include "common/box/BoxHardware.h"
#include "common/receiver/CoreLog.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/ReceiverState.h"
#include "common/receiver/settings/ReceiverFullInitialisation.h"
#include "common/settings/Numbers.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/Registers.h"

namespace vortle::rx {

namespace vs = vortle::session;
namespace vd = vortle::display;

namespace {
// Prefixes "$" to the text vd::HexUpper gives for the value; used for the status registers shown
// in the debug panel.
std::string hexText(std::uint32_t v) { return "$" + vd::HexUpper(v); }
// The language setting's French value.
constexpr const char* kFrench = "Fran\xC3\xA7" "ais";
}  // namespace

// tickDuration_ is taken from the clock once, at construction. The lock monitor's events are wired
// and the delineator status is bound before any tick can run.
MeasurementCore::MeasurementCore(ReceiverState& state, box::BoxHardware* hardware, const CoreLog& log,
                                 platform::Clock& clock, session::LockMonitor* lockMonitor, const box::BoxLink* link,
                                 const settings::ReceiverFullInitialisation& settings, ExpertCore& expert,
                                 FrontPanel& frontPanel, StepRunner& steps)
    : state_(state), hw_(hardware), log_(log), clock_(clock), lockMonitor_(lockMonitor), boxLink_(link),
      settings_(settings), expert_(expert), frontPanel_(frontPanel), steps_(steps),
      tickDuration_(static_cast<std::uint32_t>(clock.tickMs())) {
    wireLockMonitor();
    bindDelineatorStatus();
}

MeasurementCore::~MeasurementCore() = default;

// ------------------------------------------------------------------ helpers

bool MeasurementCore::debugShown() const { return log_.debugShown(); }
void MeasurementCore::log(const std::string& line) { log_.log(line); }
// Debug lines are logged only while the log shows debug.
void MeasurementCore::logDebug(const std::string& line) {
    if (debugShown()) log(line);
}
std::string MeasurementCore::setting(const std::string& key) const { return settings_.store().Text(key); }
std::uint16_t MeasurementCore::path() const { return state_.PathOffset; }
int MeasurementCore::agc2Reference() const { return expert_.Agc2RefReadBack(); }
bool MeasurementCore::dualChip() const { return hw::ProfileOf(state_.NimState).dualPath; }

// With hardware, the wait goes through the demodulator; otherwise through the clock. The result is
// whatever that wait reports.
bool MeasurementCore::wait(std::int64_t us) {
    if (box::BoxHardware* hw = hw_) return hw->demod.WaitMicrosecondsSTV(us);
    return clock_.waitMicroseconds(us);
}

// Once languageSet_ is true, language_ overrides the stored "Langue" setting. The test is an exact
// text comparison.
bool MeasurementCore::French() const {
    const std::string& l = languageSet_ ? language_ : setting("Langue");
    return l == kFrench;
}

// Without a lock monitor, every lamp reads as off.
bool MeasurementCore::lampOn(vs::Lamp l) const {
    const vs::LockMonitor* m = lockMonitor_;
    return m && m->lamp(l);
}

// lastChoices_ is refreshed from the hook when there is one. Without it, the last choices known
// are returned, so callers always get a value.
TuningChoicesForMeasurement MeasurementCore::tuningChoices() {
    if (hooks.tuningChoices) lastChoices_ = hooks.tuningChoices();
    return lastChoices_;
}

// Items 0, 1 and 2 give 125, 200 and 300 ms. Any other item, for example -1, gives 200 ms.
int MeasurementCore::tickIntervalMs() const {
    static constexpr int kIntervals[] = {125, 200, 300};
    const int item = choices_.refreshItem;
    return item >= 0 && item <= 2 ? kIntervals[item] : 200;
}

void MeasurementCore::InitLed() {
    // The lamps' states are cleared; the lamps as drawn keep their pictures until the next real
    // change.
    if (vs::LockMonitor* m = lockMonitor_) m->resetLamps();
    // Only these six lamps are cleared in the snapshot. Others, such as StreamThread and
    // DataPresent, keep their last value.
    for (vs::Lamp l : {vs::Lamp::Timing, vs::Lamp::Carrier, vs::Lamp::Fec, vs::Lamp::Definitive,
                       vs::Lamp::ViterbiOrLdpc, vs::Lamp::StreamLockReported})
        snap_.lamps[static_cast<std::size_t>(l)] = false;
    // The signal goes out before the snapshot is published.
    lampsCleared.send();
    publish();
}

void MeasurementCore::AfficheDemodMode() {
    // Shown after the search algorithm was written and after the chip was detected: a reading
    // taken before no longer stands.
    ForgetPendingReading();
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    std::uint8_t state = 0;
    // The mode is shown only if the search-state read succeeds.
    if (hw::GetDemodSearchState(hw->demod, state, path())) ShowDemodMode(state);
}

void MeasurementCore::ShowDemodMode(std::uint8_t state) {
    // An unchanged state returns before publishing. A state not in the list is still stored in
    // lastSearchState_, but searchAlgo keeps the previous name.
    if (state == lastSearchState_) return;
    lastSearchState_ = state;
    const char* name = nullptr;
    switch (state) {
    case 0: name = "Blind scan at Freq_init"; break;
    case 1: name = "Blind scan best guess"; break;
    case 5: name = "Cold start current SR"; break;
    case 10: name = "Warm DVBS"; break;
    case 11: name = "Warm DVBS2"; break;
    case 17: name = "Bandwidth scan"; break;
    case 20: name = "Next Channel"; break;
    case 21: name = "Cold start at SR_init"; break;
    case 24: name = "Warm start"; break;
    case 28: name = "Stop"; break;
    case 31: name = "Reset"; break;
    default: break;
    }
    if (!name) return;
    snap_.searchAlgo = name;
    publish();
}

// ------------------------------------------------------------------ the tick

void MeasurementCore::tick() {
    // With no busWorker hook, bus is null and the tick runs synchronously below.
    BusWorker* bus = hooks.busWorker ? hooks.busWorker() : nullptr;
    // The last tick's reading is still under way: this one is dropped.
    if (bus && bus->Pending(kTickReadJob)) return;
    ReceiverState& st = state_;
    // The per-tick fields are reset, so a panel that this tick does not read shows nothing from
    // the last one. snap_.tick counts the ticks started, not counting those dropped above.
    inTick_ = true;
    ++snap_.tick;
    snap_.iqPower.reset();
    snap_.equaliser.reset();
    snap_.noiseSample = -1;
    snap_.pieSlices.reset();
    snap_.rateScopeInput.reset();
    snap_.rateScopePush = false;
    snap_.rateScope.reset();
    // The constellation draws nothing while the tick reads the chip.
    st.ConstellDrawBlocked = true;
    if (hooks.holdConstellation) hooks.holdConstellation(true);
    // Everything the tick reads, and the writes its lock decisions make from what it reads, in one
    // go on the bus thread (when there is one); the decisions and displays on this thread.
    const TickBusParams p = tickBusParams();
    box::BoxHardware* hw = hw_;
    // The tick reads synchronously when there is no bus, when the bus is not threaded, or when
    // there is no hardware. In that last case readNow returns an empty reading that still carries
    // the request.
    if (!bus || !bus->Threaded() || !hw) {
        applyTick(readNow(p));
        return;
    }
    // On the bus thread, in turn with the constellation's samples (which may go on meanwhile); the
    // displays are left as they are until the reading is shown.
    inTick_ = false;
    if (hooks.holdConstellation) hooks.holdConstellation(false);
    // The job is posted under kTickReadJob, which lets the Pending check at the top drop ticks
    // that would overlap. The generation is captured by value at posting time.
    bus->Post<TickBusReading>(
        kTickReadJob, [hw, p] { return ReadTickOnBus(hw->demod, hw->tuners, p); },
        [this, generation = readingGeneration_](const TickBusReading& r) {
            // ForgetPendingReading increments readingGeneration_. A reading posted before that
            // increment no longer matches and is not applied.
            if (generation == readingGeneration_) {
                applyTick(r);
                return;
            }
            // Read before the chip was set anew: not shown; the constellation may draw again.
            openConstellationDraw();
        });
}

// All parameters are built on this thread before posting, so the bus job reads only this copy.
TickBusParams MeasurementCore::tickBusParams() {
    TickBusParams b;
    box::BoxHardware* hw = hw_;
    vs::LockMonitor* monitor = lockMonitor_;
    // The LNA is read only with hardware and a NIM profile that has amplifiers. The lock reads
    // need both hardware and a monitor, and puncture is always requested.
    if (hw && hw::ProfileOf(state_.NimState).amplifierCount > 0) b.lna = expert_.lnaParams();
    if (hw && monitor) {
        lockChoicesFromTuning();
        b.lock = true;
        b.lockRead = monitor->readParams();
        b.lockRead.puncture = true;
        b.errorType = errorTypeParams();
        b.ldpc = ldpcParams();
    }
    // The rest is read with no decision between its reads: the RF level and the carrier lock
    // first, shown first.
    TickReadParams& p = b.tick;
    // tickParams also refreshes the tuning choices through the hook.
    p = tickParams();
    p.level = p.carrierLock = true;
    p.carrierOffset = p.symbolRate = p.timingLock = p.cn = p.vber = p.errors = true;
    p.noise = !choices_.stopNoise;
    // Error counters are read only when the chosen rate source is below kDemodRateSource.
    p.errorCounters = choices_.rateSource < kDemodRateSource;
    p.iqPower = !choices_.stopIq;
    p.extra = log_.panels().extra;
    p.debugReads = p.debug;
    b.delineator = delineatorReads_;
    b.chip = hw::DemodChipOfNimType(state_.NimState);
    b.expert = expert_.tickReads(p.debug, p.extra);
    // The modcod parameters are added only when lock reads were set up above.
    if (b.lock) b.modcod = modcodParams();
    return b;
}

// Bumping the generation voids any tick reading still on the bus. The monitor also forgets its
// pending waits, so neither is shown after the chip is set anew.
void MeasurementCore::ForgetPendingReading() {
    ++readingGeneration_;
    if (vs::LockMonitor* m = lockMonitor_) m->forgetWaitsApart();
}

TickReadParams MeasurementCore::tickParams() {
    tuningChoices();
    TickReadParams p;
    box::BoxHardware* hw = hw_;
    const ReceiverState& st = state_;
    p.hardware = hw != nullptr;
    p.nim = st.NimState;
    p.path = path();
    p.dual = dualChip();
    p.s2 = s2Applies();
    p.viterbiOrLdpc = lampOn(vs::Lamp::ViterbiOrLdpc);
    p.debug = debugShown();
    p.cnTenths = snap_.cnrTenths;
    p.symbolRateKs = st.SymbolRateKs;
    p.agc2Reference = agc2Reference();
    return p;
}

// The caller's function edits the default parameters before the synchronous read.
TickReading MeasurementCore::readNow(void (*choose)(TickReadParams&)) {
    TickReadParams p = tickParams();
    choose(p);
    return readNow(p);
}

// Without hardware the empty reading echoes the requested tick parameters, so the asked flags in
// applyTick still decide what is shown.
TickBusReading MeasurementCore::readNow(const TickBusParams& p) {
    if (box::BoxHardware* hw = hw_) return ReadTickOnBus(hw->demod, hw->tuners, p);
    TickBusReading nothing;
    nothing.tick.asked = p.tick;
    return nothing;
}

void MeasurementCore::applyTick(const TickBusReading& r) {
    inTick_ = true;
    // These pointers point into r and are valid only during this call. Forget's destructor nulls
    // them on every way out of the scope.
    modcodRead_ = r.modcod ? &*r.modcod : nullptr;
    fecValuesRead_ = r.fecValues ? &*r.fecValues : nullptr;
    struct Forget {
        MeasurementCore& m;
        ~Forget() { m.modcodRead_ = nullptr, m.fecValuesRead_ = nullptr; }
    } forget{*this};
    if (r.lna) expert_.ShowLNAreading(*r.lna);
    // Lock decisions are made only when the reading asked for demod lock. While applying_ is set,
    // the carrierLoopSet and fecLocked handlers use the reading's values instead of reading the
    // chip.
    if (vs::LockMonitor* monitor = lockMonitor_; monitor && r.lock.asked.demod) {
        // The lock decisions of the reading; the writes they asked for were made with it.
        applying_ = &r;
        const vs::TickStatus s = monitor->decideDemodStatus(r.lock);
        if (r.ldpcOn) showLdpcSwitched(*r.ldpcOn);
        if (r.ldpcOff) showLdpcStopped(*r.ldpcOff);
        // The TS mirrors are shown only when the status read is complete and the mirrors were
        // read.
        if (s.complete && r.mirrors) showTsMirrors(s, *r.mirrors);
        monitor->decideStreamStatus(r.lock);
        applying_ = nullptr;
    }
    // The shared measurement part follows the lock decisions.
    applyTick(r.tick);
}

TickReading MeasurementCore::readNow(const TickReadParams& p) {
    box::BoxHardware* hw = hw_;
    if (hw) return ReadTick(hw->demod, p);
    TickReading nothing;
    nothing.asked = p;
    return nothing;
}

// Each show step takes its values from the reading. Noise is shown only when it was asked for.
void MeasurementCore::applyTick(const TickReading& r) {
    inTick_ = true;
    showLevels(r);
    showCarrierDeviation(r);
    showSymbolRate(r);
    showTimingLock(r);
    showCn(r);
    if (r.asked.noise) showNoise(r);
    showVber(r);
    showErrors(r);
    // The I/Q power of the receive path.
    if (r.asked.hardware && r.asked.iqPower) {
        // With no I/Q value the texts say nothing was measured, and iqPower stays reset from
        // tick().
        if (const auto& iq = r.iqPower) {
            snap_.iqI = std::to_string((*iq)[0]);
            snap_.iqQ = std::to_string((*iq)[1]);
            snap_.iqPower = std::array<int, 2>{(*iq)[0], (*iq)[1]};
        } else {
            snap_.iqI = snap_.iqQ = kNothingMeasured;
        }
    }
    // The extra panel's read-outs.
    if (r.asked.extra) {
        showEqualiser(r);
        // The IQ swap state comes from the reading when the expert reads asked for it. Otherwise
        // the expert is asked to fetch it.
        if (r.expert && r.expert->asked.iqSwap) expert_.ShowIQswapState(*r.expert);
        else expert_.getIQswapState();
    }
    // The stream thread's lamp, the stream statistics, the derotator trace.
    if (vs::LockMonitor* m = lockMonitor_) m->followStreamThread();
    streamStatistics();
    derotatorTrace();
    if (r.asked.extra) showDcOffsetAndIqBalance(r);
    // The debug panel's read-outs.
    if (r.asked.debugReads) {
        if (r.delineator) showDelineatorStatus(*r.delineator);
        else AfficheDelineatorStatus();
        showViterbiStatus(r);
        showTsSpeed(r);
        showFifoBitrate(r);
        debugCounters();
        snap_.dstatus3 = r.dstatus3 ? hexText(*r.dstatus3) : kNothingMeasured;
    }
    // A lost box measures nothing until it is brought back.
    if (const box::BoxLink* link = boxLink_; link && link->Lost()) nothingMeasuredOnEvents();
    // The constellation is opened for a draw before the hold is released. The final publish(true)
    // shows the whole tick.
    openConstellationDraw();
    if (hooks.holdConstellation) hooks.holdConstellation(false);
    inTick_ = false;
    publish(true);
}

// The constellation may draw once now, and is drawn now. Its sample timer cannot be left to draw
// it: with the bus thread that timer ticks at the tick's own pace, in whatever phase it was started
// (started with the tick, it always comes while the tick's reading is under way).
void MeasurementCore::openConstellationDraw() {
    // While the constellation is off, ConstellDrawBlocked stays true as tick() set it.
    if (!choices_.constellationOn) return;
    state_.ConstellDrawBlocked = false;
    constellationDrawOpened.send();
}

void MeasurementCore::nothingMeasuredOnEvents() {
    snap_.noiseText = snap_.cn = kNothingMeasured;
    snap_.noiseMeter.position.reset();
    snap_.demod = kNothingMeasured;
    snap_.cfrInit = snap_.cfrInitKHz = snap_.cfrBase = snap_.cfrBaseKHz = kNothingMeasured;
    snap_.dcOffsetI = snap_.dcOffsetQ = snap_.iqAmplitude = snap_.iqQuadrature = kNothingMeasured;
}

// The trace runs only while the settings panel is shown and the trace is not stopped. The first
// call sends true once and sets DerotTraceReady.
void MeasurementCore::derotatorTrace() {
    ReceiverState& st = state_;
    if (!log_.panels().settings || choices_.stopDerotTrace) return;
    if (!st.DerotTraceReady) {
        derotatorTraceWanted.send(true);
        // Set up until the start-up clears it again: the next ticks add to this trace.
        st.DerotTraceReady = true;
    }
    // With the stream thread lamp off, the counter is reset, so the next run starts with five
    // consecutive sends again.
    if (!lampOn(vs::Lamp::StreamThread)) {
        derotatorTraceWanted.send(false);
        derotTicks_ = 0;
    } else if (derotTicks_ < 5) {
        derotatorTraceWanted.send(false);
        ++derotTicks_;
    } else {
        // After that the counter runs from 5 to 104 and sends only at multiples of 15: at 15, 30,
        // 45, 60, 75 and 90, which is six sends per hundred ticks.
        if (derotTicks_ % 15 == 0) derotatorTraceWanted.send(false);
        ++derotTicks_;
        // When the counter reaches 105 it wraps to 5, so the five-tick burst is not repeated while
        // the lamp stays on.
        if (derotTicks_ >= 105) derotTicks_ = 5;
    }
}

// ------------------------------------------------------- texts of the tuning

void MeasurementCore::ClearForNewSearch() {
    // These are the texts reset before each new search.
    snap_.lockTime = "- - - - ms";
    snap_.cnNeeded = kNothingMeasured;
    snap_.cnBadShown = false;
    snap_.reportShown = false;
    publish();
}

void MeasurementCore::ShowCnNeeded(const std::string& text) {
    snap_.cnNeeded = text;
    publish();
}

void MeasurementCore::ShowCnNeededVisible(bool shown) {
    // Both flags follow the same choice.
    snap_.cnNeededShown = snap_.cnMustBeShown = shown;
    publish();
}

void MeasurementCore::ShowCnMustBe(bool shown) {
    snap_.cnMustBeShown = shown;
    publish();
}

void MeasurementCore::setOscilloScale(bool on) {
    choices_.oscilloScale = on;
    publish();
}

void MeasurementCore::setConstellationOn(bool on) {
    choices_.constellationOn = on;
    // Switching off blocks drawing at once. Switching on leaves the block until the next
    // openConstellationDraw.
    if (!on) state_.ConstellDrawBlocked = true;
    publish();
}

void MeasurementCore::HideSignalReport() {
    snap_.cnBadShown = false;
    snap_.reportShown = false;
    publish();
}

void MeasurementCore::ShowErrorCounters(bool s2, bool demodSource) {
    snap_.dvbsErrorTypesShown = !s2;
    snap_.dvbs2ErrorTypesShown = s2;
    // The group's item is chosen as the operator would (its counter type is written).
    chooseErrorType(s2, demodSource ? 15 : s2 ? 2 : 1);
    // The Vber gauge is only ever switched on here, for DVB-S; for S2 it is left as it was.
    if (!s2) snap_.vberGaugeShown = true;
    snap_.errorFigure = s2 ? "LDPC" : "Vber";
    publish();
}

void MeasurementCore::ShowThirdErrorCount(bool shown) {
    snap_.errorCount3Shown = shown;
    publish();
}

void MeasurementCore::ShowNoByteRate() {
    snap_.bytesReceived = "-----kb/s";
    publish();
}

void MeasurementCore::ShowNoRates() {
    snap_.bytesReceived = snap_.tsBitrate.text = "-----kb/s";
    snap_.videoRate = snap_.audioRate = "---- kb/s";
    publish();
}

void MeasurementCore::ShowNoStreamRates() {
    snap_.measuredRate.text = snap_.computedRate = "- - - - - - - - kb/s";
    publish();
}

void MeasurementCore::ShowDemodRegister(const std::string& text) {
    snap_.demod = text;
    publish();
}

void MeasurementCore::ShowNewStationChart() {
    snap_.chartTitle = "Payload Diagram\rNew Station";
    publish();
}

void MeasurementCore::ShowStationChart(const std::string& station) {
    snap_.chartTitle = "Payload Diagram\r" + station;
    publish();
}

void MeasurementCore::ShowTickDurationText() {
    snap_.tickDurationShown = true;
    publish();
}

void MeasurementCore::ShowCodeRate(const std::string& rate) {
    snap_.codeRate = rate;
    publish();
}

// ------------------------------------------------------------ lock status

void MeasurementCore::wireLockMonitor() {
    vs::LockMonitor* monitor = lockMonitor_;
    if (!monitor) return;
    vs::LockMonitor::Events& e = monitor->events;
    // Every handler here changes snap_ without publishing; the change is shown at the next
    // publish, such as the one at the end of a tick.
    e.standardRead = [this](vs::Standard s) {
        const vs::StandardCaptions c = vs::CaptionsOf(s, French());
        snap_.demodState = c.state;
        if (c.errorFigure) snap_.errorFigure = c.errorFigure;
    };
    // Outside a tick reading, the counter type control is written here. While a reading is
    // applied, its counter type was already written on the bus, so only the label and the value
    // written are shown.
    e.carrierLoopSet = [this](vs::Standard s) {
        snap_.dvbsErrorTypesShown = s == vs::Standard::DvbS;
        snap_.dvbs2ErrorTypesShown = s == vs::Standard::DvbS2;
        if (!applying_) return SetErrorTypeControl();
        // The tick's reading wrote the counter type already.
        errorTypeLabel();
        if (applying_->errorType) showErrorTypeWritten(*applying_->errorType);
    };
    e.lampChanged = [this](vs::Lamp l, bool on) {
        snap_.lamps[static_cast<std::size_t>(l)] = on;
        if (l == vs::Lamp::StreamData) snap_.streamDataLamp = {true, on};
    };
    e.statusRead = [this](const vs::TickStatus& s) { snap_.carrierLamp = {true, s.carrier}; };
    e.definitiveRead = [this](bool on) { snap_.syncLamp = {true, on}; };
    e.statusUnread = [this] { StatusUnread(); };
    e.firstDefinitiveLock = [this](vs::Standard s) {
        ReceiverState& st = state_;
        // InfoProgramTxt is filled only while it is empty. A standard other than DVB-S or DVB-S2
        // stores an empty text.
        if (st.InfoProgramTxt.empty())
            st.InfoProgramTxt = s == vs::Standard::DvbS2 ? "DVB-S2" : s == vs::Standard::DvbS ? "DVB-S" : "";
    };
    e.ldpcModeOn = [this] { SetLDPCmode(); };
    e.ldpcModeOff = [this] { StopLDPCmode(); };
    e.fecLocked = [this] {
        // Outside a tick reading the FEC is read and shown directly. Otherwise it is shown from
        // the reading's puncture values.
        if (!applying_) return AfficheFec();
        showFec(applying_->lock.puncture);
    };
    e.modcodLocked = [this] { AfficheAndOptimiseModCod(); };
    e.noDefinitiveLock = [this] { noDefinitiveLockTexts(); };
    e.lockTime = [this](double ms) { snap_.lockTime = vd::FormatThousands(ms, 0) + " ms"; };
    e.watchdog = [this](bool armed) { watchdogArmed.send(armed); };
    e.streamReleased = [this] { streamReleased.send(); };
    e.streamLockLost = [this] { streamLockLost.send(); };
    e.streamHeld = [this] { streamHeld.send(); };
    // The stream thread's waits run on the bus thread, in turn with the tick's reading; waits
    // ended after the receive path was set anew say nothing more (ForgetPendingReading makes the
    // monitor forget them).
    e.waitApart = [this](std::function<bool()> waits, std::function<void(bool)> then) {
        // With no busWorker hook, PostWaits receives a null worker.
        return BusWorker::PostWaits(hooks.busWorker ? hooks.busWorker() : nullptr, std::move(waits), std::move(then));
    };
    e.streamThreadChanged = [this](bool running) {
        // When the thread stops, the stream texts are cleared before the signal goes out.
        if (!running) StreamStoppedTexts();
        streamThreadChanged.send(running);
    };
}

// The monitor gets the NIM, the path and freshly fetched lock choices before each read, so it
// never works with stale tuning.
void MeasurementCore::lockChoicesFromTuning() {
    vs::LockMonitor* m = lockMonitor_;
    if (!m) return;
    m->setNim(state_.NimState, path());
    m->setChoices(tuningChoices().lock);
}

void MeasurementCore::noDefinitiveLockTexts() {
    ReceiverState& st = state_;
    snap_.codeRate = kUnknownCodeRate;
    snap_.reportShown = false;
    snap_.cnBadShown = false;
    static const char* const kRates[] = {"1/2", "2/3", "3/4", "5/6", "6/7", "7/8"};
    static const char* const kKeys[] = {"CNRmini_S_12", "CNRmini_S_23", "CNRmini_S_34",
                                        "CNRmini_S_56", "CNRmini_S_67", "CNRmini_S_78"};
    // The C/N needed is looked up only for DVB mode item 0 with a code rate item from 1 to 6. For
    // example, item 3 gives "3/4" and the key CNRmini_S_34; every other case hides the needed and
    // must-be texts.
    const int fec = lastChoices_.dvbsCodeRateItem;
    if (lastChoices_.lock.dvbModeItem == 0 && fec >= 1 && fec <= 6) {
        snap_.codeRate = kRates[fec - 1];
        const std::string needed = setting(kKeys[fec - 1]);
        snap_.cnNeeded = needed;
        // The setting text is parsed with its last two characters dropped; for example, "4.1ab"
        // parses as "4.1". A text shorter than two characters parses an empty view.
        const auto value = vortle::settings::ParseDecimal(
            needed.size() >= 2 ? std::string_view(needed).substr(0, needed.size() - 2) : std::string_view());
        // On a parse failure the error is logged, and CnNeeded and the shown flags keep their
        // previous values.
        if (!value) {
            log("error CNneeded");
        } else {
            st.CnNeeded = *value;
            snap_.cnNeededShown = snap_.cnMustBeShown = true;
        }
    } else {
        snap_.cnNeededShown = snap_.cnMustBeShown = false;
    }
    snap_.vberTextShown = false;
    // The Vber text is hidden and its gauge is set to 100.
    snap_.vberGauge.position = 100;
}

void MeasurementCore::AfficheDemodStatus() {
    box::BoxHardware* hw = hw_;
    vs::LockMonitor* monitor = lockMonitor_;
    if (!hw || !monitor) return;
    lockChoicesFromTuning();
    const vs::TickStatus s = monitor->readDemodStatus();
    // The TS mirrors are read from the chip only when the status read is complete and the debug
    // panel is shown.
    if (!s.complete || !debugShown()) return;
    showTsMirrors(s, ReadTsMirrors(hw->demod, path()));
}

void MeasurementCore::showTsMirrors(const vs::TickStatus& s, const TsMirrors& m) {
    snap_.timingStatus = vs::TimingStatusText(s.timing);
    snap_.tsStatus = hexText(s.tsstatus);
    // A mirror that was not read shows the nothing-measured text.
    auto text = [](const std::optional<std::uint8_t>& v) { return v ? hexText(*v) : std::string(kNothingMeasured); };
    snap_.tsStateL = text(m.tsStateL);
    snap_.tsStatus2 = text(m.tsStatus2);
    snap_.tsDebugL = text(m.tsDebugL);
}

void MeasurementCore::AfficheTSStatus() {
    vs::LockMonitor* monitor = lockMonitor_;
    if (!hw_ || !monitor) return;
    lockChoicesFromTuning();
    monitor->readStreamStatus();
}

void MeasurementCore::TimerLedTS_OKTimer() {
    // With a monitor, the monitor handles the expiry itself. Without one, the disarmed signal is
    // sent here.
    if (vs::LockMonitor* m = lockMonitor_) m->watchdogExpired();
    else watchdogArmed.send(false);
    publish();
}

void MeasurementCore::StatusUnread() {
    // The three status lamps get both their fields set to false.
    for (StatusLamp* l : {&snap_.carrierLamp, &snap_.syncLamp, &snap_.streamDataLamp}) *l = {false, false};
    snap_.demodState = kNothingMeasured;
    // No lock is known: no code rate, no margin.
    snap_.codeRate = kUnknownCodeRate;
    snap_.cnNeededShown = snap_.cnMustBeShown = snap_.reportShown = snap_.cnBadShown = false;
}

void MeasurementCore::StreamDataLost() {
    if (vs::LockMonitor* m = lockMonitor_) m->streamDataLost();
    // The lamps go off at once rather than waiting for the next tick.
    snap_.streamDataLamp.green = false;
    snap_.lamps[static_cast<std::size_t>(vs::Lamp::DataPresent)] = false;
    publish();
}

// ------------------------------------------------------ the operator's choices

void MeasurementCore::chooseRefreshTiming(int item, Change how) {
    // Change::IfNew skips an unchanged item, while any other Change applies it again.
    if (item == choices_.refreshItem && how == Change::IfNew) return;
    choices_.refreshItem = item;
    // Only items 0 to 2 signal a new interval. Any other item is stored silently, and
    // tickIntervalMs then gives 200 ms.
    if (item >= 0 && item <= 2) tickIntervalChanged.send(true);
}

void MeasurementCore::chooseErrorType(bool s2, int item, Change how) {
    // The reference picks the S2 or the DVB-S choice, so only that group's item changes.
    int& current = s2 ? choices_.dvbs2ErrorType : choices_.dvbsErrorType;
    if (item == current && how == Change::IfNew) return;
    current = item;
    // A negative item is stored but not written to the chip.
    if (item >= 0) SetErrorTypeControl(true);
    publish();
}

void MeasurementCore::chooseEventCount(int item, Change how) {
    if (item == choices_.eventCount && how == Change::IfNew) return;
    choices_.eventCount = item;
    if (item >= 0) SetErrorTypeControl(true);
    publish();
}

void MeasurementCore::setAutoGain(bool on, Change how, bool inTurn) {
    if (on == choices_.autoGain && how == Change::IfNew) return;
    // The in-turn variant is chosen when the caller is already working in turn with the bus steps.
    choices_.autoGain = on;
    // "Auto" of the baseband gain and the gain bar both write the tuner's gain.
    if (inTurn) expert_.setBaseBandGainInTurn();
    else expert_.setBaseBandGain();
    publish();
}

void MeasurementCore::setAutoGainEnabled(bool on) {
    choices_.autoGainEnabled = on;
    publish();
}

void MeasurementCore::CNchangeClick() {
    // Each click flips the arrow. The noise meter's maximum is 15 with the arrow up and 45 with it
    // down.
    snap_.cnArrowUp = !snap_.cnArrowUp;
    snap_.noiseMeter.max = snap_.cnArrowUp ? 15.0 : 45.0;
    publish();
}

// --------------------------------------------- the constellation on the chip

void MeasurementCore::chooseConstellation(int mode, int point, Change how) {
    // Nothing is written only when both values are unchanged and Change::IfNew is given.
    if (mode == choices_.constellMode && point == choices_.pointOfMeasure && how == Change::IfNew) return;
    choices_.constellMode = mode;
    choices_.pointOfMeasure = point;
    SetConstellModeAndPointOfMeasure(true);
}

void MeasurementCore::chooseConstellSpeed(int item, Change how) {
    if (item == choices_.nosSpeed && how == Change::IfNew) return;
    choices_.nosSpeed = item;
    SetConstellSpeed(true);
}

namespace {
// The item of a value the group lists (its items 0..count-1), else none.
int itemOf(int value, int count) { return value >= 0 && value < count ? value : -1; }
// The counts give the items each group lists. itemOf turns a value outside them into -1; for
// example, point 9 with nine points gives -1.
constexpr int kConstellModes = 4;
constexpr int kPointsOfMeasure = 9;
constexpr int kNosSpeeds = 8;
}  // namespace

void MeasurementCore::busWork(const BusStep& step, bool inTurn) {
    if (inTurn) return steps_.stepInTurn(step);
    // Outside the in-turn path, the step runs now on this thread with hw_, which may be null, and
    // its show callback is called with latest true.
    BusStepDone done = step(hw_);
    if (done.show) done.show(true);
}

void MeasurementCore::SetConstellModeAndPointOfMeasure(bool inTurn) {
    if (!hw_) return;
    busWork([this, mode = choices_.constellMode, point = choices_.pointOfMeasure,
             path = path()](box::BoxHardware* hw) mutable -> BusStepDone {
        if (!hw) return {};
        // A choice with no item (the chip had a value the group does not list) keeps the chip's
        // own field.
        bool written = false;
        // A value of -1, which a read-back of an unlisted chip value produces, is filled from the
        // chip's current field. If that read fails, nothing is written, and the failure is logged.
        if (mode < 0 || point < 0) {
            std::uint8_t chipMode = 0, chipPoint = 0;
            if (hw::GetIQConst(hw->demod, chipMode, chipPoint, path)) {
                if (mode < 0) mode = chipMode;
                if (point < 0) point = chipPoint;
            }
        }
        if (mode >= 0 && point >= 0)
            written = hw::SetIQConst(hw->demod, static_cast<std::uint8_t>(mode), static_cast<std::uint8_t>(point), path);
        // The fields are read back whether or not the write succeeded. They are shown only if the
        // read worked and the callback's flag says this step is the latest.
        std::uint8_t readMode = 0, readPoint = 0;
        const bool read = hw::GetIQConst(hw->demod, readMode, readPoint, path);
        return {true, [this, written, read, readMode, readPoint](bool latest) {
                    if (!written) log("problem changing constell mode or point of measure");
                    if (read && latest) showConstellModeAndPointOfMeasure(readMode, readPoint);
                }};
    }, inTurn);
}

void MeasurementCore::AfficheConstellModeAndPointOfMeasure() {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    std::uint8_t mode = 0, point = 0;
    if (!hw::GetIQConst(hw->demod, mode, point, path())) return;
    showConstellModeAndPointOfMeasure(mode, point);
}

void MeasurementCore::showConstellModeAndPointOfMeasure(std::uint8_t mode, std::uint8_t point) {
    // A chip value outside the lists becomes -1. A later chooseConstellation with -1 then keeps
    // the chip's own field.
    choices_.constellMode = itemOf(mode, kConstellModes);
    choices_.pointOfMeasure = itemOf(point, kPointsOfMeasure);
    publish();
}

void MeasurementCore::SetConstellSpeed(bool inTurn) {
    if (!hw_) return;
    busWork([this, item = choices_.nosSpeed, path = path()](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        // A negative item is not written, and the show callback logs a problem.
        const bool written = item >= 0 && hw::SetNOSCFG(hw->demod, static_cast<std::uint8_t>(item), path);
        std::uint8_t value = 0;
        const bool read = hw::GetNOSCFG(hw->demod, value, path);
        return {true, [this, written, read, value](bool latest) {
                    if (!written) log("problem changing constell speed");
                    if (read && latest) showConstellSpeed(value);
                }};
    }, inTurn);
}

void MeasurementCore::AfficheConstellSpeed() {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    std::uint8_t value = 0;
    if (!hw::GetNOSCFG(hw->demod, value, path())) return;
    showConstellSpeed(value);
}

void MeasurementCore::showConstellSpeed(std::uint8_t value) {
    // Only the low three bits are kept; for example, 0x0D gives 5. Since 0 to 7 is always below 8,
    // itemOf never gives -1 here.
    choices_.nosSpeed = itemOf(value & 7, kNosSpeeds);
    publish();
}

}  // namespace vortle::rx
