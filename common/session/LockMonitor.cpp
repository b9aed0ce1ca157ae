/*
 * Runs the lock monitor's tick in two steps. `Read` touches only the bus: it reads the status
 * registers and makes the carrier-loop and LDPC writes, and `LockReading::end` records how far it
 * got. `decideDemodStatus` and `decideStreamStatus` then turn that reading into lamps, shared
 * flags and published events on the thread that owns the monitor, and `readDemodStatus` and
 * `readStreamStatus` join both steps on one thread. The stream release and hold waits may run
 * apart through `waitApart`, and a turn counter drops the ends of waits that were forgotten.
 */
#include "common/session/LockMonitor.h"

#include "common/display/ReceptionDisplay.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/regmaps/Registers.h"

namespace vortle::session {

namespace {

// Each register below is addressed on the selected receive path through `OnPath`.
std::uint16_t at(std::uint16_t reg, std::uint16_t path) { return hw::reg::OnPath(reg, path); }
// Viterbi lock is bit 3 of the Viterbi status: 0x18 is locked, 0x10 is not.
bool viterbiLocked(std::uint8_t vit) { return (vit & 0x08) != 0; }
// Only these three exact values count as LDPC lock; 0x03 with bit 7 set reads as 0x83, but 0x0B
// does not count.
bool ldpcLocked(std::uint8_t pdel) { return pdel == 3 || pdel == 7 || pdel == 0x83; }
}  // namespace

LockMonitor::LockMonitor(hw::StvDemod& demod, LockShared shared) : demod_(demod), shared_(shared) {}

// Publishes `lampChanged` only on a real change, so a lamp set to its current state again says
// nothing.
void LockMonitor::setLamp(Lamp l, bool on) {
    bool& s = lamps_[static_cast<std::size_t>(l)];
    if (s == on) return;
    s = on;
    publish(events.lampChanged, l, on);
}

// Takes bits 6..5 of the demodulator state. For example, 0x40 gives index 2 (DvbS2) and 0x60 gives
// index 3 (DvbS). An unread status is always Searching.
Standard LockReading::standard() const {
    static constexpr Standard kStandards[4] = {Standard::Searching, Standard::S2Header, Standard::DvbS2, Standard::DvbS};
    return statusRead() ? kStandards[(dmd >> 5) & 3] : Standard::Searching;
}

// Predicts the lamp the way `decideDemodStatus` sets it. An unread status darkens it. CarrierLoop
// and FirstLockWait return before the lamp is touched. A Modcod end keeps the DVB-S value because
// the LDPC update is skipped.
bool LockReading::viterbiOrLdpcAfter(bool before) const {
    if (!asked.demod) return before;
    switch (end) {
    case End::Unread: return false;
    case End::CarrierLoop:
    case End::FirstLockWait: return before;
    default: break;
    }
    if (!definitive()) return false;
    bool on = before;
    if (dvbsApplies()) on = viterbiLocked(vit);
    if (dvbs2Applies() && end != End::Modcod) on = ldpcLocked(pdel);
    return on;
}

LockReading LockMonitor::Read(hw::StvDemod& demod, const LockReadParams& p, const LockReadSteps& steps) {
    LockReading r;
    r.asked = p;
    bool streamData = p.streamData;
    // The lambda lets any failed transfer return early, with `r.end` left at the stage reached,
    // while the stream read below still runs.
    if (p.demod) [&] {
        if (!hw::GetDemodStatus(demod, r.dmd, r.ds, r.vit, r.pdel, r.ts, p.path)) {
            // Nothing is known of the lock: the stream-data lamp goes dark with the others.
            streamData = false;
            return;
        }
        // Set before the CAR2CFG write, so a failed write leaves the reading at CarrierLoop.
        r.end = LockReading::End::CarrierLoop;
        // A DVB standard found sets the carrier loop for it (CAR2CFG: the loop algorithm in the
        // low bits).
        const Standard standard = r.standard();
        if (standard == Standard::DvbS2 || standard == Standard::DvbS) {
            // A negative item counts as 0. For example, item 1 with DVB-S2 writes 1|0x24 = 0x25,
            // and item 3 with DVB-S writes 0x23.
            const int algo = p.choices.carrierLoopItem < 0 ? 0 : p.choices.carrierLoopItem;
            const std::uint8_t bits = standard == Standard::DvbS2 ? 0x24 : 0x20;
            if (!demod.WriteSTVRegister(at(hw::reg::CAR2CFG, p.path), static_cast<std::uint8_t>(algo | bits))) return;
            if (steps.carrierLoopSet) steps.carrierLoopSet(standard);
        }
        // Without a definitive lock nothing more is read, and the reading is still Complete.
        if (!r.definitive()) {
            if (steps.ldpcModeOff) steps.ldpcModeOff();
            r.end = LockReading::End::Complete;
            return;
        }
        r.end = LockReading::End::FirstLockWait;
        if (p.newTuning) {
            r.firstLock = true;
            // The LDPC decoder goes on before any stream lock is reported.
            if (r.dvbs2Applies() && !(r.ts & 0x80)) {
                if (steps.ldpcModeOn) steps.ldpcModeOn(standard);
                // A failed 5 ms wait leaves the reading at FirstLockWait, before the carrier
                // offset is read.
                if (!demod.WaitMicrosecondsSTV(5000)) return;
            }
            std::int32_t offset = 0;
            // A failed offset read leaves `carrierOffset` empty, so no deviation target is set.
            if (hw::GetCarrierOffset(demod, p.nim, offset, p.path)) r.carrierOffset = offset;
        }
        r.end = LockReading::End::Modcod;
        // The code rate is read only when it was asked for and the Viterbi status has bit 4 set.
        if (p.puncture && r.dvbsApplies() && (r.vit & 0x10)) {
            std::uint8_t rate = 0;
            if (hw::GetViterbiPuncture(demod, rate, p.path)) r.puncture = rate;
        }
        if (r.dvbs2Applies()) {
            // A failure on any of the three reads leaves the reading at Modcod.
            if (!demod.ReadSTVRegister(at(hw::reg::DMDMODCOD, p.path), r.modcods[0]) ||
                !demod.ReadSTVRegister(at(hw::reg::PLHMODCOD, p.path), r.modcods[1]) ||
                !demod.ReadSTVRegister(at(hw::reg::PDELSTATUS2, p.path), r.modcods[2]))
                return;
        }
        r.end = LockReading::End::Complete;
    }();
    if (p.stream) {
        r.streamRead = demod.ReadSTVRegister(at(hw::reg::TSSTATUS, p.path), r.tsstatus);
        double ms = 0;
        // The lock time is read only for a new lock with data: TSSTATUS bits 7 and 0 set, and the
        // stream-data lamp off.
        if (r.streamRead && (r.tsstatus & 0x81) == 0x81 && !streamData && hw::GetLockTime(demod, p.nim, ms))
            r.lockTimeMs = ms;
    }
    return r;
}

LockReadParams LockMonitor::readParams() const {
    LockReadParams p;
    p.choices = choices_;
    p.nim = nim_;
    p.path = path_;
    p.stream = !waitingApart_;
    // While waits run apart, the stream status is not read.
    p.newTuning = shared_.NewTuningFlag;
    p.streamData = lamp(Lamp::StreamData);
    return p;
}

// `carrierLoopSet` stays empty because `decideDemodStatus` publishes that event itself.
LockReadSteps LockMonitor::stepsHere() {
    LockReadSteps steps;
    // The handlers see the standard just read.
    steps.ldpcModeOn = [this](Standard s) {
        // The standard is stored first, so `ldpcModeOn` handlers that call `standard()` see the
        // new one.
        standard_ = s;
        publish(events.ldpcModeOn);
    };
    steps.ldpcModeOff = [this] { publish(events.ldpcModeOff); };
    return steps;
}

TickStatus LockMonitor::readDemodStatus() {
    LockReadParams p = readParams();
    p.stream = false;
    return decideDemodStatus(Read(demod_, p, stepsHere()));
}

bool LockMonitor::readStreamStatus() {
    if (waitingApart_) return false;
    LockReadParams p = readParams();
    p.demod = false;
    return decideStreamStatus(Read(demod_, p, stepsHere()));
}

TickStatus LockMonitor::decideDemodStatus(const LockReading& r) {
    using End = LockReading::End;
    TickStatus s;
    if (!r.asked.demod) return s;
    if (!r.statusRead()) {
        statusUnread();
        publish(events.statusAnswered, false);
        return s;
    }
    s.read = true;
    publish(events.statusAnswered, true);
    s.tsstatus = r.ts;

    standard_ = r.standard();
    s.standard = standard_;
    publish(events.standardRead, standard_);
    // A CarrierLoop end means the CAR2CFG write failed: the standard is published, but no lamp
    // changes and the tick is not complete.
    if (r.end == End::CarrierLoop) return s;
    if (standard_ == Standard::DvbS2 || standard_ == Standard::DvbS) publish(events.carrierLoopSet, standard_);

    // Carrier and timing.
    s.carrier = (r.ds & 0x80) != 0;
    setLamp(Lamp::Carrier, s.carrier);
    // Timing is bits 6..5 of the demodulator status. For example, 0x40 gives 2 and the lamp goes
    // on; 0x20 gives 1 and the lamp stays off.
    s.timing = (r.ds >> 5) & 3;
    setLamp(Lamp::Timing, s.timing >= 2);
    publish(events.statusRead, s);

    // Stream lock reported; the watchdog is armed with it.
    const std::uint8_t ts = r.ts;
    // The watchdog is published only on an edge of TSSTATUS bit 7, not on every tick.
    if ((ts & 0x80) && !lamp(Lamp::StreamLockReported)) {
        setLamp(Lamp::StreamLockReported, true);
        publish(events.watchdog, true);
    } else if (!(ts & 0x80) && lamp(Lamp::StreamLockReported)) {
        setLamp(Lamp::StreamLockReported, false);
        publish(events.watchdog, false);
    }

    s.definitive = r.definitive();
    if (s.definitive) {
        setLamp(Lamp::Definitive, true);
        publish(events.definitiveRead, true);
        if (r.firstLock) {
            // Clearing the flag keeps later ticks from running the first-lock sequence again,
            // until a lost lock sets it back.
            shared_.NewTuningFlag = false;
            publish(events.firstDefinitiveLock, standard_);
            // (The LDPC decoder was switched on by the read step.)
            if (r.end == End::FirstLockWait) return s;
            if (r.carrierOffset) {
                const std::int32_t target = vortle::display::CarrierDeviationKHz(*r.carrierOffset, nim_);
                shared_.DeviationTarget = target;
                publish(events.deviationTarget, target);
            }
        }
        if (r.dvbsApplies()) {
            shared_.LockedDvbMode = 1;
            // With bit 4 set, `fecLocked` is published on every tick. Without it, the FEC lamp
            // goes off only if the Viterbi/LDPC lamp was still off before this tick.
            if (r.vit & 0x10) {
                setLamp(Lamp::Fec, true);
                publish(events.fecLocked);
            } else if (!lamp(Lamp::ViterbiOrLdpc)) {
                setLamp(Lamp::Fec, false);
            }
            setLamp(Lamp::ViterbiOrLdpc, viterbiLocked(r.vit));
        }
        if (r.dvbs2Applies()) {
            shared_.LockedDvbMode = 2;
            if (r.end == End::Modcod) return s;
            const auto& m = r.modcods;
            // The low 7 bits of all three MODCOD registers must agree. For example, 0x85, 0x05 and
            // 0x05 agree.
            if ((m[0] & 0x7F) == (m[1] & 0x7F) && (m[1] & 0x7F) == (m[2] & 0x7F)) {
                if (!lamp(Lamp::Fec)) {
                    setLamp(Lamp::Fec, true);
                    publish(events.modcodLocked);
                }
            } else if (!lamp(Lamp::ViterbiOrLdpc)) {
                setLamp(Lamp::Fec, false);
            }
            setLamp(Lamp::ViterbiOrLdpc, ldpcLocked(r.pdel));
        }
        // A cold start that reached the Viterbi/LDPC lock: the next search may start warm.
        if (r.asked.choices.searchAlgoItem == 2 && lamp(Lamp::ViterbiOrLdpc)) {
            shared_.ColdLockSeenFlag = true;
            if (!shared_.ColdWarmShown) shared_.WarmStartFlag = true;
            shared_.ColdWarmShown = true;
            publish(events.coldLockSeen);
        }
    } else {
        shared_.LockedDvbMode = 0;
        shared_.NewTuningFlag = true;
        // (The LDPC decoder was switched off by the read step.)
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
        // `waitApart` refused, so the waits block this thread and their result is returned.
        waitingApart_ = false;
    }
    const bool ok = waits();
    then(ok);
    return ok;
}

bool LockMonitor::decideStreamStatus(const LockReading& r) {
    if (!r.asked.stream || waitingApart_ || !r.streamRead) return false;
    const std::uint8_t ts = r.tsstatus;
    const bool streamData = lamp(Lamp::StreamData);
    if ((ts & 0x81) == 0x81) {
        // Locked with data.
        bool release = true;
        if (!streamData) {
            setLamp(Lamp::StreamData, true);
            if (r.lockTimeMs) publish(events.lockTime, *r.lockTimeMs);
            // DataPresent flips on each change of stream data, on gaining it and on losing it.
            setLamp(Lamp::DataPresent, !lamp(Lamp::DataPresent));
        } else {
            // A kept lock counts only once a warm start may follow.
            release = shared_.WarmStartFlag;
            if (!release) shared_.TSLocked = false;
        }
        if (!release) return true;
        shared_.TSLocked = true;
        // When the waits run apart, `value_or(false)` makes this tick return false, and
        // `streamReleased` comes with their end.
        if (!shared_.TSThreadRunning && events.releaseStreamThread && events.releaseStreamThread()) {
            // The thread's flag follows the thread once the wait is over; the lock is said kept
            // only if nothing was set anew meanwhile.
            return afterWaits(
                       [this] {
                           // Waits 500000 us (half a second) before the thread is marked running.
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
            // A hold returns false whether its waits ran here or apart.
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
        if (events.coldResetAndSearch) {
            // The 100 us wait runs together with the reset and search where the bus is used.
            // Otherwise it is said in three steps, with the wait on this thread.
            events.coldResetAndSearch(100);
        } else {
            publish(events.coldReset);
            wait(100);
            publish(events.reSearch);
        }
    }
    // The watchdog is stopped after each expiry, whether or not a cold start was asked.
    publish(events.watchdog, false);
}

void LockMonitor::streamDataLost() {
    setLamp(Lamp::StreamData, false);
    setLamp(Lamp::DataPresent, false);
}

// Writes the array directly, so no `lampChanged` is published. StreamData, DataPresent and
// StreamThread keep their state.
void LockMonitor::resetLamps() {
    for (Lamp l : {Lamp::Timing, Lamp::Carrier, Lamp::Fec, Lamp::Definitive, Lamp::ViterbiOrLdpc,
                   Lamp::StreamLockReported})
        lamps_[static_cast<std::size_t>(l)] = false;
}

std::string TimingStatusText(int timing) {
    // Any value other than 0 and 1 reads as locked, so both 2 and 3 give "timing locked".
    return timing == 0 ? "timing no locked" : timing == 1 ? "timing in process of being locked" : "timing locked";
}

}  // namespace vortle::session
