#include "common/session/LockMonitor.h"

#include "common/display/ReceptionDisplay.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/regmaps/Registers.h"

namespace vortle::session {

namespace {

std::uint16_t at(std::uint16_t reg, std::uint16_t path) { return hw::reg::OnPath(reg, path); }
}  // namespace

LockMonitor::LockMonitor(hw::StvDemod& demod, LockShared shared) : demod_(demod), shared_(shared) {}

void LockMonitor::setLamp(Lamp l, bool on) {
    bool& s = lamps_[static_cast<std::size_t>(l)];
    if (s == on) return;
    s = on;
    publish(events.lampChanged, l, on);
}

TickStatus LockMonitor::readDemodStatus() {
    TickStatus s;
    std::uint8_t dmd = 0, ds = 0, vit = 0, pdel = 0, ts = 0;
    if (!hw::GetDemodStatus(demod_, dmd, ds, vit, pdel, ts, path_)) {
        statusUnread();
        publish(events.statusAnswered, false);
        return s;
    }
    s.read = true;
    publish(events.statusAnswered, true);
    s.tsstatus = ts;

    // The standard; a DVB standard found sets the carrier loop for it (CAR2CFG: the loop
    // algorithm in the low bits).
    static constexpr Standard kStandards[4] = {Standard::Searching, Standard::S2Header, Standard::DvbS2, Standard::DvbS};
    standard_ = kStandards[(dmd >> 5) & 3];
    s.standard = standard_;
    publish(events.standardRead, standard_);
    if (standard_ == Standard::DvbS2 || standard_ == Standard::DvbS) {
        const int algo = choices_.carrierLoopItem < 0 ? 0 : choices_.carrierLoopItem;
        const std::uint8_t bits = standard_ == Standard::DvbS2 ? 0x24 : 0x20;
        if (!demod_.WriteSTVRegister(at(hw::reg::CAR2CFG, path_), static_cast<std::uint8_t>(algo | bits))) return s;
        publish(events.carrierLoopSet, standard_);
    }
    const int dvbMode = choices_.dvbModeItem;

    // Carrier and timing.
    s.carrier = (ds & 0x80) != 0;
    setLamp(Lamp::Carrier, s.carrier);
    s.timing = (ds >> 5) & 3;
    setLamp(Lamp::Timing, s.timing >= 2);
    publish(events.statusRead, s);

    // Stream lock reported; the watchdog is armed with it.
    if ((ts & 0x80) && !lamp(Lamp::StreamLockReported)) {
        setLamp(Lamp::StreamLockReported, true);
        publish(events.watchdog, true);
    } else if (!(ts & 0x80) && lamp(Lamp::StreamLockReported)) {
        setLamp(Lamp::StreamLockReported, false);
        publish(events.watchdog, false);
    }

    s.definitive = (ds & 0x08) && lamp(Lamp::Carrier);
    if (s.definitive) {
        setLamp(Lamp::Definitive, true);
        publish(events.definitiveRead, true);
        if (shared_.NewTuningFlag) {
            shared_.NewTuningFlag = false;
            publish(events.firstDefinitiveLock, standard_);
            if ((standard_ == Standard::DvbS2 || dvbMode == 1) && !lamp(Lamp::StreamLockReported)) {
                publish(events.ldpcModeOn);
                if (!wait(5000)) return s;
            }
            std::int32_t offset = 0;
            if (hw::GetCarrierOffset(demod_, nim_, offset, path_)) {
                const std::int32_t target = vortle::display::CarrierDeviationKHz(offset, nim_);
                shared_.DeviationTarget = target;
                publish(events.deviationTarget, target);
            }
        }
        if (dvbMode == 0 || standard_ == Standard::DvbS) {
            shared_.LockedDvbMode = 1;
            if (vit & 0x10) {
                setLamp(Lamp::Fec, true);
                publish(events.fecLocked);
            } else if (!lamp(Lamp::ViterbiOrLdpc)) {
                setLamp(Lamp::Fec, false);
            }
            setLamp(Lamp::ViterbiOrLdpc, (vit & 0x08) != 0);
        }
        if (standard_ == Standard::DvbS2 || dvbMode == 1) {
            shared_.LockedDvbMode = 2;
            std::uint8_t a = 0, b = 0, c = 0;
            if (!demod_.ReadSTVRegister(at(hw::reg::DMDMODCOD, path_), a) || !demod_.ReadSTVRegister(at(hw::reg::PLHMODCOD, path_), b) ||
                !demod_.ReadSTVRegister(at(hw::reg::PDELSTATUS2, path_), c))
                return s;
            if ((a & 0x7F) == (b & 0x7F) && (b & 0x7F) == (c & 0x7F)) {
                if (!lamp(Lamp::Fec)) {
                    setLamp(Lamp::Fec, true);
                    publish(events.modcodLocked);
                }
            } else if (!lamp(Lamp::ViterbiOrLdpc)) {
                setLamp(Lamp::Fec, false);
            }
            setLamp(Lamp::ViterbiOrLdpc, pdel == 3 || pdel == 7 || pdel == 0x83);
        }
        // A cold start that reached the Viterbi/LDPC lock: the next search may start warm.
        if (choices_.searchAlgoItem == 2 && lamp(Lamp::ViterbiOrLdpc)) {
            shared_.ColdLockSeenFlag = true;
            if (!shared_.ColdWarmShown) shared_.WarmStartFlag = true;
            shared_.ColdWarmShown = true;
            publish(events.coldLockSeen);
        }
    } else {
        shared_.LockedDvbMode = 0;
        shared_.NewTuningFlag = true;
        publish(events.ldpcModeOff);
        publish(events.noDefinitiveLock);
        publish(events.definitiveRead, false);
        setLamp(Lamp::Fec, false);
        setLamp(Lamp::ViterbiOrLdpc, false);
        setLamp(Lamp::StreamLockReported, false);
        // A definitive lock lost: one search again (the lamp is off until the next lock).
        if (lamp(Lamp::Definitive)) {
            setLamp(Lamp::Definitive, false);
            publish(events.reSearch);
        }
    }
    s.complete = true;
    return s;
}

std::optional<bool> LockMonitor::afterWaits(std::function<bool()> waits, std::function<void(bool)> then) {
    if (events.waitApart) {
        // Only the latest waits end the wait: those forgotten meanwhile end nothing and say nothing.
        const std::uint64_t turn = ++waitsApartTurn_;
        waitingApart_ = true;
        if (events.waitApart(waits, [this, then, turn](bool ok) {
                if (turn != waitsApartTurn_) return;
                waitingApart_ = false;
                then(ok);
            }))
            return std::nullopt;
        waitingApart_ = false;
    }
    const bool ok = waits();
    then(ok);
    return ok;
}

bool LockMonitor::readStreamStatus() {
    if (waitingApart_) return false;
    std::uint8_t ts = 0;
    if (!demod_.ReadSTVRegister(at(hw::reg::TSSTATUS, path_), ts)) return false;
    const bool streamData = lamp(Lamp::StreamData);
    if ((ts & 0x81) == 0x81) {
        // Locked with data.
        bool release = true;
        if (!streamData) {
            setLamp(Lamp::StreamData, true);
            double ms = 0;
            if (hw::GetLockTime(demod_, nim_, ms)) publish(events.lockTime, ms);
            setLamp(Lamp::DataPresent, !lamp(Lamp::DataPresent));
        } else {
            // A kept lock counts only once a warm start may follow.
            release = shared_.WarmStartFlag;
            if (!release) shared_.TSLocked = false;
        }
        if (!release) return true;
        shared_.TSLocked = true;
        if (!shared_.TSThreadRunning && events.releaseStreamThread && events.releaseStreamThread()) {
            // The thread's flag follows the thread once the wait is over; the lock is said kept
            // only if nothing was set anew meanwhile.
            return afterWaits(
                       [this] {
                           if (!wait(500000)) return false;
                           shared_.TSThreadRunning = true;
                           return true;
                       },
                       [this](bool ok) {
                           if (ok) publish(events.streamReleased);
                       })
                .value_or(false);
        }
        publish(events.streamReleased);
        return true;
    } else if (streamData) {
        // The stream lock is lost: the stream thread is held.
        setLamp(Lamp::StreamData, false);
        setLamp(Lamp::DataPresent, !lamp(Lamp::DataPresent));
        publish(events.streamLockLost);
        shared_.TSLocked = false;
        if (shared_.TSThreadRunning && events.holdStreamThread && events.holdStreamThread()) {
            afterWaits(
                [this] {
                    if (!wait(500000)) return false;
                    shared_.TSThreadRunning = false;
                    return wait(500000);
                },
                [this](bool ok) {
                    if (ok) publish(events.streamHeld);
                });
            return false;
        }
        publish(events.streamHeld);
    }
    return false;
}

void LockMonitor::statusUnread() {
    // Nothing is known of the lock: every lock lamp goes dark, and the next status read starts
    // over as after a new tuning (no search is asked of a bus that does not answer).
    if (lamp(Lamp::StreamLockReported)) publish(events.watchdog, false);
    for (Lamp l : {Lamp::Carrier, Lamp::Timing, Lamp::StreamLockReported, Lamp::Definitive, Lamp::Fec,
                   Lamp::ViterbiOrLdpc, Lamp::StreamData})
        setLamp(l, false);
    shared_.LockedDvbMode = 0;
    shared_.NewTuningFlag = true;
    standard_ = Standard::Searching;
    publish(events.statusUnread);
}

void LockMonitor::followStreamThread() {
    const bool running = shared_.TSThreadRunning;
    if (running == lamp(Lamp::StreamThread)) return;
    setLamp(Lamp::StreamThread, running);
    publish(events.streamThreadChanged, running);
}

void LockMonitor::watchdogExpired() {
    // Stream lock reported a second ago without data: a cold start again, and one search.
    if (lamp(Lamp::StreamLockReported) && !lamp(Lamp::DataPresent)) {
        publish(events.coldReset);
        wait(100);
        publish(events.reSearch);
    }
    publish(events.watchdog, false);
}

void LockMonitor::streamDataLost() {
    setLamp(Lamp::StreamData, false);
    setLamp(Lamp::DataPresent, false);
}

void LockMonitor::resetLamps() {
    for (Lamp l : {Lamp::Timing, Lamp::Carrier, Lamp::Fec, Lamp::Definitive, Lamp::ViterbiOrLdpc,
                   Lamp::StreamLockReported})
        lamps_[static_cast<std::size_t>(l)] = false;
}

}  // namespace vortle::session
