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
        if (tuning_) tuning_->logStep(line);
        else log(line);
    });
    box::BoxHardware* hw = hardware_.get();
    frontPanel_ = std::make_unique<FrontPanel>(state_, hw, log_);
    // The tuning first: the expert side makes its bus steps through it.
    tuning_ = std::make_unique<TuningCore>(*this);
    expert_ = std::make_unique<ExpertCore>(state_, hw, log_, *tuning_);
    measurement_ = std::make_unique<MeasurementCore>(state_, hw, log_, *services_.clock, lockMonitor_.get(),
                                                     boxLink_.get(), *fullInit_, *expert_, *frontPanel_, *tuning_);
    box_ = std::make_unique<BoxCore>(*this);
    constellation_ = std::make_unique<ConstellationCore>(state_, hw, *measurement_, *expert_);
    wireParts();
}

void ReceiverCore::wireParts() {
    TuningCore* t = tuning_.get();
    ExpertCore::Hooks& x = expert_->hooks;
    x.searchAgain = [t] { t->OnesearchClick(); };
    x.startSearch = [t] { t->StartSearchClick(); };
    x.rfInput = [t] { return t->panel().rfInput.item; };
    MeasurementCore::Hooks& m = measurement_->hooks;
    m.tuningChoices = [t] { return t->measurementChoices(); };
    m.fecValuesWritten = [t] { t->getSTV0903FECvalues(); };
    x.delineatorWritten = [mc = measurement_.get()] { mc->AfficheDelineatorStatus(); };
    x.delineatorStep = [mc = measurement_.get()] { return mc->DelineatorStatusStep(); };
    measurement_->streamThreadChanged.connect([t](bool running) { t->StreamThreadTone(running); });
    // The derotator trace set up or stepped by the tick, before any view draws it.
    measurement_->derotatorTraceWanted.connect([c = constellation_.get()](bool init) {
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
    t->session().events.requestBegun = [b = box_.get(), mc = measurement_.get()] {
        mc->ForgetPendingReading();
        b->RecoverLink();
    };
    t->session().events.searchBegun = [mc = measurement_.get()] { mc->ForgetPendingReading(); };
    session::LockMonitor::Events& e = lockMonitor_->events;
    e.deviationTarget = [t](std::int32_t kHz) { t->ShowDeviationTarget(kHz); };
    e.coldLockSeen = [t] { t->ShowColdWarm(true); };
    e.reSearch = [t] { t->searchAgainDecided(); };
    e.coldReset = [t] { t->coldResetDecided(); };
    e.coldResetAndSearch = [t](std::int64_t waitUs) { t->coldResetAndSearchDecided(waitUs); };
}

ReceiverCore::~ReceiverCore() = default;

std::string ReceiverCore::setting(const std::string& key) const { return fullInit_->store().Text(key); }

}  // namespace vortle::rx
