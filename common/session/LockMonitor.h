// The lock state machine of the measurement tick, free of any window: it reads the demodulator's
// status registers, keeps the lock lamps' states, writes the carrier-loop configuration for the
// standard found, starts one re-search when the definitive lock is lost, releases the stream
// thread once the stream is locked with data and holds it again when that is lost, and decides
// what the stream watchdog does. What it decides it publishes through the callbacks of `Events`;
// a program connects them to its displays, its search and its stream thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <functional>
#include <optional>

#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/StvDemod.h"

namespace vortle::session {

// The standard the demodulator reports (DMDSTATE bits 6..5).
enum class Standard { Searching, S2Header, DvbS2, DvbS };

// What a window shows of the standard read: the demodulator state text and, once the standard is
// known, the caption of its error figure ("LDPC" or "Vber"; null while searching).
struct StandardCaptions {
    const char* state;
    const char* errorFigure;
};
inline StandardCaptions CaptionsOf(Standard s, bool french) {
    switch (s) {
    case Standard::Searching: return {french ? "recherche" : "searching", nullptr};
    case Standard::S2Header: return {"S2 Header", nullptr};
    case Standard::DvbS2: return {"DVB-S2", "LDPC"};
    case Standard::DvbS: return {"DVB-S", "Vber"};
    }
    return {"", nullptr};
}

// The lock lamps whose state the monitor keeps.
enum class Lamp {
    Carrier,             // carrier lock
    Timing,              // timing lock
    StreamLockReported,  // TSSTATUS bit 7 (the watchdog is armed with it)
    Definitive,          // definitive lock
    Fec,                 // Viterbi puncture or MODCOD agreed
    ViterbiOrLdpc,       // Viterbi or LDPC lock
    StreamData,          // stream locked with data (TSSTATUS bits 7 and 0)
    DataPresent,         // lamp toggled with each stream-data change
    StreamThread,        // the stream thread runs
    Count
};

// The flags the tuning side and the stream thread share with the lock logic.
struct LockShared {
    bool& NewTuningFlag;
    bool& ColdLockSeenFlag;
    bool& WarmStartFlag;
    // Whether the "warm" marker is shown (a cold-start lock shows it).
    bool& ColdWarmShown;
    std::int32_t& DeviationTarget;
    std::atomic<bool>& TSLocked;
    std::atomic<bool>& TSThreadRunning;
    // 0 no definitive lock, 1 DVB-S, 2 DVB-S2.
    std::atomic<int>& LockedDvbMode;
};

// The choices of the tuning controls that the lock logic reads.
struct LockChoices {
    int carrierLoopItem = 0;   // carrier-loop algorithm item, the low bits of CAR2CFG
    int dvbModeItem = -1;      // 0 DVB-S, 1 DVB-S2, 2 automatic
    int searchAlgoItem = -1;   // 2 = cold start
};

// The timing text of the status: "timing no locked" (0), "timing in process of being locked" (1),
// "timing locked" (2, 3).
std::string TimingStatusText(int timing);

// What one status read found (for the displays of the tick).
struct TickStatus {
    bool read = false;       // the status registers were read
    bool complete = false;   // the tick ran to its end (no transfer failed)
    Standard standard = Standard::Searching;
    bool carrier = false;
    int timing = 0;          // 0 not locked, 1 locking, 2..3 locked
    bool definitive = false;
    std::uint8_t tsstatus = 0;
};

// What the read step of a tick needs, copied on the thread that decides: the choices, the receive
// path and the lock state that selects which registers are read.
struct LockReadParams {
    LockChoices choices;
    hw::NimType nim = hw::NimType::None;
    std::uint16_t path = 0;
    bool demod = true;        // read the demodulator status
    bool stream = true;       // read the stream status
    bool newTuning = false;   // no definitive lock since the last tuning: a first lock runs its sequence
    bool streamData = false;  // the stream-data lamp (a new stream lock reads the lock time)
    bool puncture = false;    // a locked Viterbi puncture reads the code rate (for fecLocked)
};

// The chip writes the read step makes where they stand in the tick's sequence, each decided by the
// values just read and the choices alone (an empty one is skipped).
struct LockReadSteps {
    // The DVB standard found, after CAR2CFG was written for it.
    std::function<void(Standard)> carrierLoopSet;
    // The first definitive lock after a tuning request, before its 5 ms wait: the LDPC decoder on.
    std::function<void(Standard)> ldpcModeOn;
    // No definitive lock: the LDPC decoder off.
    std::function<void()> ldpcModeOff;
};

// What the read step of one tick read and wrote: plain values, decided upon afterwards.
struct LockReading {
    LockReadParams asked;
    // Where the demodulator status read ended early.
    enum class End { Complete, Unread, CarrierLoop, FirstLockWait, Modcod };
    End end = End::Unread;
    std::uint8_t dmd = 0, ds = 0, vit = 0, pdel = 0, ts = 0;
    bool firstLock = false;                    // the first definitive lock's sequence ran
    std::optional<std::int32_t> carrierOffset;  // read at the first lock (the chip's raw offset)
    std::optional<std::uint8_t> puncture;       // the Viterbi puncture (see LockReadParams::puncture)
    std::array<std::uint8_t, 3> modcods{};      // DMDMODCOD, PLHMODCOD, PDELSTATUS2
    bool streamRead = false;
    std::uint8_t tsstatus = 0;                   // TSSTATUS of the stream status read
    std::optional<double> lockTimeMs;           // a new stream lock's lock time

    bool statusRead() const { return asked.demod && end != End::Unread; }
    Standard standard() const;
    bool definitive() const { return (ds & 0x08) && (ds & 0x80); }
    bool dvbsApplies() const { return asked.choices.dvbModeItem == 0 || standard() == Standard::DvbS; }
    bool dvbs2Applies() const { return asked.choices.dvbModeItem == 1 || standard() == Standard::DvbS2; }
    // The Viterbi/LDPC lamp once this reading is decided upon, from its state before.
    bool viterbiOrLdpcAfter(bool before) const;
};

class LockMonitor {
public:
    struct Events {
        // Every tick: the standard the status registers report.
        std::function<void(Standard)> standardRead;
        // The carrier loop was set for the DVB standard found (CAR2CFG written).
        std::function<void(Standard)> carrierLoopSet;
        // Carrier and timing read (the tick's status so far).
        std::function<void(const TickStatus&)> statusRead;
        // Every tick: whether the lock is definitive.
        std::function<void(bool)> definitiveRead;
        // A lamp changed state.
        std::function<void(Lamp, bool)> lampChanged;
        // The stream watchdog armed (true) or stopped (false).
        std::function<void(bool)> watchdog;
        // The first definitive lock after a tuning request, in this standard.
        std::function<void(Standard)> firstDefinitiveLock;
        // The DVB-S2 LDPC mode of the MODCOD filter on / off.
        std::function<void()> ldpcModeOn;
        std::function<void()> ldpcModeOff;
        // The carrier position the first definitive lock found (kHz).
        std::function<void(std::int32_t)> deviationTarget;
        // DVB-S Viterbi puncture locked (every such tick) / DVB-S2 MODCOD agreed (when first).
        std::function<void()> fecLocked;
        std::function<void()> modcodLocked;
        // A cold-start lock with Viterbi/LDPC lock: the "warm" marker is shown.
        std::function<void()> coldLockSeen;
        // Every tick without a definitive lock (after the lock flags are cleared).
        std::function<void()> noDefinitiveLock;
        // Search once again (a lost definitive lock, the watchdog).
        std::function<void()> reSearch;
        // The watchdog's reset to a cold start before its search.
        std::function<void()> coldReset;
        // The watchdog's reset, its wait (us) and its search again in one go, made where the bus
        // is used; without it they are said one by one (coldReset, the wait here, reSearch).
        std::function<void(std::int64_t waitUs)> coldResetAndSearch;
        // The lock time of a new stream lock (ms).
        std::function<void(double)> lockTime;
        // The stream thread released / held; false when there is no thread.
        std::function<bool()> releaseStreamThread;
        std::function<bool()> holdStreamThread;
        // Every tick the stream lock with data is kept (the player may start).
        std::function<void()> streamReleased;
        // The stream lock is lost: before the thread is held / after it is held.
        std::function<void()> streamLockLost;
        std::function<void()> streamHeld;
        // The stream thread's state changed (true: running).
        std::function<void(bool)> streamThreadChanged;
        // Every tick whose status registers could not be read (the lock lamps are dark).
        std::function<void()> statusUnread;
        // Every tick: whether the status registers answered (for the watch on the box's link).
        std::function<void(bool)> statusAnswered;
        // The waits after the stream thread was released or held, kept off this thread: runs
        // `waits` where the bus is used (in turn with its other work, so the chip sees nothing
        // between them), then `then` on this thread with what `waits` returned (waits forgotten
        // meanwhile, see forgetWaitsApart, end nothing). Returns false when it cannot: the waits
        // then block this thread.
        std::function<bool(std::function<bool()> waits, std::function<void(bool)> then)> waitApart;
    };

    LockMonitor(hw::StvDemod& demod, LockShared shared);

    Events events;

    // The NIM type and the path offset of the receive path.
    void setNim(hw::NimType nimType, std::uint16_t pathOffset) {
        nim_ = nimType;
        path_ = pathOffset;
    }
    void setChoices(const LockChoices& c) { choices_ = c; }

    // The read step: reads the registers `p` selects and makes the steps' writes. Touches the bus
    // and nothing else (it may run on the bus thread).
    static LockReading Read(hw::StvDemod& demod, const LockReadParams& p, const LockReadSteps& steps);
    // What the read step needs now (both statuses; the stream one not while waits run apart).
    LockReadParams readParams() const;
    // The decide step, on the thread that owns the monitor: the lamps, events and decisions of a
    // reading (the steps' writes it does not repeat).
    TickStatus decideDemodStatus(const LockReading& r);
    bool decideStreamStatus(const LockReading& r);

    // The demodulator status of one tick, read and decided here: standard, lamps, definitive lock.
    TickStatus readDemodStatus();
    // The stream status of one tick: the stream thread released or held. True when the stream is
    // locked with data and the step ran to its end (the stream bit rate may then be shown). With
    // `waitApart` the waits after a release or a hold end later, and the step with them; until
    // then the stream status is not read again.
    bool readStreamStatus();
    // Whether a release's or a hold's waits are still under way apart.
    bool waitingApart() const { return waitingApart_; }
    // The receive path was set anew: waits still under way apart are forgotten (their end says
    // nothing any more, and it may never come when the bus thread was stopped meanwhile).
    void forgetWaitsApart() {
        ++waitsApartTurn_;
        waitingApart_ = false;
    }
    // The stream thread's lamp follows its running flag.
    void followStreamThread();
    // The watchdog's second has passed.
    void watchdogExpired();
    // The stream ended with an I/O error: stream lamps off.
    void streamDataLost();
    // The lock lamps cleared (a new demodulator): carrier, timing, definitive, FEC,
    // Viterbi/LDPC and stream-lock-reported.
    void resetLamps();

    bool lamp(Lamp l) const { return lamps_[static_cast<std::size_t>(l)]; }
    Standard standard() const { return standard_; }
    bool dvbs2Shown() const { return standard_ == Standard::DvbS2; }

private:
    void setLamp(Lamp l, bool on);
    void statusUnread();
    // The steps of a read made here: the monitor's own LDPC events.
    LockReadSteps stepsHere();
    bool wait(std::int64_t us) { return demod_.WaitMicrosecondsSTV(us); }
    // Runs `waits` apart when the program can, else here; then `then`. What `waits` returned
    // when they ran here, none when they run apart.
    std::optional<bool> afterWaits(std::function<bool()> waits, std::function<void(bool)> then);
    bool waitingApart_ = false;
    std::uint64_t waitsApartTurn_ = 0;  // counts the waits run apart and the times they were forgotten
    template <class F, class... A>
    static void publish(const F& f, A... a) {
        if (f) f(a...);
    }

    hw::StvDemod& demod_;
    LockShared shared_;
    LockChoices choices_;
    hw::NimType nim_ = hw::NimType::None;
    std::uint16_t path_ = 0;
    Standard standard_ = Standard::Searching;
    std::array<bool, static_cast<std::size_t>(Lamp::Count)> lamps_{};
};

}  // namespace vortle::session
