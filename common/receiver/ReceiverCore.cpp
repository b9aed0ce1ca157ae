#include "common/receiver/ReceiverCore.h"

#include "common/box/BoxLink.h"
#include "common/calibration/CalibrationReader.h"
#include "common/receiver/BoxCore.h"
#include "common/receiver/ConstellationCore.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/FrontPanel.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/TuningCore.h"
#include "common/receiver/settings/ReceiverFullInitialisation.h"
#include "common/session/LockMonitor.h"

namespace vortle::rx {

namespace {
platform::MessageSink& fallbackSink() {
    static platform::RecordingMessageSink sink;
    return sink;
}
}  // namespace

// The tuning is made before the expert side and the measurement although it drives them: they make
// their bus steps through it (their step runner). It is given them as it is made, and uses them
// only once they are made too.
struct ReceiverCore::Parts {
    Parts(ReceiverCore& core, box::BoxHardware* hw);
    FrontPanel frontPanel;
    TuningCore tuning;
    ExpertCore expert;
    MeasurementCore measurement;
    BoxCore box;
    ConstellationCore constellation;
};

ReceiverCore::Parts::Parts(ReceiverCore& c, box::BoxHardware* hw)
    : frontPanel(c.state_, hw, c.log_),
      tuning(c.state_, hw, c.log_, c.lockMonitor_.get(), c.fullInit_->store(), expert, measurement, frontPanel),
      expert(c.state_, hw, c.log_, tuning),
      measurement(c.state_, hw, c.log_, *c.services_.clock, c.lockMonitor_.get(), c.boxLink_.get(), *c.fullInit_,
                  expert, frontPanel, tuning),
      box(c.state_, hw, c.log_, c.services_.processes, c.boxLink_.get(), expert, measurement, tuning),
      constellation(c.state_, hw, measurement, expert) {}

ReceiverCore::ReceiverCore(CoreServices services) : services_(std::move(services)) {
    if (!services_.clock) services_.clock = &platform::systemClock();
    if (!services_.mainThreadCalls) services_.mainThreadCalls = &MainThreadCalls::instance();
    if (!services_.messages) services_.messages = &fallbackSink();
    messages_ = std::make_unique<RelayedMessages>(*services_.messages);
    if (services_.ftdi) {
        hardware_ = std::make_unique<box::BoxHardware>(*services_.ftdi, *messages_, *services_.clock);
        lockMonitor_ = std::make_unique<session::LockMonitor>(
            hardware_->demod,
            session::LockShared{state_.NewTuningFlag, state_.ColdLockSeenFlag, state_.WarmStartFlag,
                                state_.ColdWarmShown, state_.DeviationTarget, state_.TSLocked,
                                state_.TSThreadRunning, state_.LockedDvbMode});
        boxLink_ = std::make_unique<box::BoxLink>(*hardware_, state_, [this](const std::string& line) { log(line); });
        eeprom_ = std::make_unique<calibration::ReadAheadUserArea>(std::make_unique<calibration::FtdiUserArea>(hardware_->ft));
    }
    // Its log lines in turn with the chip work it asks (shown after that work when a bus thread
    // makes it).
    fullInit_ = std::make_unique<settings::ReceiverFullInitialisation>(eeprom_.get(), [this](const std::string& line) {
        if (parts_) parts_->tuning.logStep(line);
        else log(line);
    });
    parts_ = std::make_unique<Parts>(*this, hardware_.get());
    wireParts();
}

void ReceiverCore::wireParts() {
    TuningCore* t = &parts_->tuning;
    ExpertCore::Hooks& x = parts_->expert.hooks;
    x.searchAgain = [t] { t->OnesearchClick(); };
    x.startSearch = [t] { t->StartSearchClick(); };
    x.rfInput = [t] { return t->panel().rfInput.item; };
    MeasurementCore::Hooks& m = parts_->measurement.hooks;
    m.tuningChoices = [t] { return t->measurementChoices(); };
    m.fecValuesWritten = [t] { t->getSTV0903FECvalues(); };
    x.delineatorWritten = [mc = &parts_->measurement] { mc->AfficheDelineatorStatus(); };
    x.delineatorStep = [mc = &parts_->measurement] { return mc->DelineatorStatusStep(); };
    parts_->measurement.streamThreadChanged.connect([t](bool running) { t->StreamThreadTone(running); });
    // The derotator trace set up or stepped by the tick, before any view draws it.
    parts_->measurement.derotatorTraceWanted.connect([c = &parts_->constellation](bool init) {
        if (init)
            c->initTrace();
        else
            c->traceStep();
    });
    if (!lockMonitor_) return;
    // A lost box is said in one notice that waits for nobody (the link logs it); a status read of
    // the tick tells the link whether channel A answers; a new tuning request brings a lost box
    // back first.
    boxLink_->events.lost = [this](box::LinkFault, const std::string& text) {
        messages().notify(text, platform::MessageKind::Warning);
    };
    lockMonitor_->events.statusAnswered = [this](bool answered) {
        boxLink_->ChannelARead(answered);
        // What the stream thread's channel restart reported is said too.
        boxLink_->Poll();
    };
    // A reading still on the bus thread no longer stands once the chip is set anew: a request
    // (one that reaches no search may still have moved the chip, or found the bus thread stopped
    // with waits under way) and any search; the search algorithm written and a chip found anew
    // are the measurement's own (AfficheDemodMode).
    t->session().events.requestBegun = [b = &parts_->box, mc = &parts_->measurement] {
        mc->ForgetPendingReading();
        b->RecoverLink();
    };
    t->session().events.searchBegun = [mc = &parts_->measurement] { mc->ForgetPendingReading(); };
    session::LockMonitor::Events& e = lockMonitor_->events;
    e.deviationTarget = [t](std::int32_t kHz) { t->ShowDeviationTarget(kHz); };
    e.coldLockSeen = [t] { t->ShowColdWarm(true); };
    e.reSearch = [t] { t->searchAgainDecided(); };
    e.coldReset = [t] { t->coldResetDecided(); };
    e.coldResetAndSearch = [t](std::int64_t waitUs) { t->coldResetAndSearchDecided(waitUs); };
}

ReceiverCore::~ReceiverCore() = default;

BoxCore& ReceiverCore::box() { return parts_->box; }
ConstellationCore& ReceiverCore::constellation() { return parts_->constellation; }
ExpertCore& ReceiverCore::expert() { return parts_->expert; }
MeasurementCore& ReceiverCore::measurement() { return parts_->measurement; }
FrontPanel& ReceiverCore::frontPanel() { return parts_->frontPanel; }
TuningCore& ReceiverCore::tuning() { return parts_->tuning; }
const TuningCore& ReceiverCore::tuning() const { return parts_->tuning; }

std::string ReceiverCore::setting(const std::string& key) const { return fullInit_->store().Text(key); }

}  // namespace vortle::rx
