/*
 * Manages the stream thread from the main thread through a Slot of three functions (get, make,
 * drop) that point either at own_ or at the program's unique_ptr, so every operation reads the
 * thread afresh. Operations chain small steps: terminate, bounded waits, release, a bounded wait
 * for the end, then drop. Each step that touches the thread or the flags goes through
 * Place::onMain, and a failed wait ends an operation with false. runningTurn_ and ending_ are
 * shared with work handed to WaitApart, so a late callback sees that the flag was cleared or that
 * shut-down began.
 */
#include "common/stream/StreamThreadControl.h"

#include <algorithm>

namespace vortle::stream {

namespace {
// Microseconds, the unit of every wait here.
constexpr std::int64_t kHalfSecond = 500000;
}

// stopWaitMicros and endWaitMicros keep their defaults of 500 ms and 10 s.
StreamThreadControl::Options StreamThreadControl::Options::Receiver(std::function<void(bool)> setRunningFlag) {
    Options o;
    o.pauseBeforeReplaceMicros = 200000;
    o.holdWaitMicros = kHalfSecond;
    o.setRunningFlag = std::move(setRunningFlag);
    return o;
}

StreamThreadControl::Options StreamThreadControl::Options::Scanner(std::function<void()> clearStreamWanted) {
    Options o;
    o.pauseBeforeReplaceMicros = 0;
    o.holdWaitMicros = 0;
    o.stopWaitMicros = 0;
    o.clearStreamWanted = std::move(clearStreamWanted);
    return o;
}

// Delegates with an empty Slot, then fills it with functions over own_; the factory is moved into
// the make function.
StreamThreadControl::StreamThreadControl(Factory factory, hw::D2XXUnit2devices& ftdi, platform::Clock& clock,
                                         IntakeState& state, Options options)
    : StreamThreadControl(Slot{}, ftdi, clock, state, std::move(options)) {
    slot_.get = [this] { return own_.get(); };
    slot_.make = [this, make = std::move(factory)] {
        own_ = make();
        return own_ != nullptr;
    };
    slot_.drop = [this] { own_.reset(); };
}

StreamThreadControl::StreamThreadControl(Slot slot, hw::D2XXUnit2devices& ftdi, platform::Clock& clock,
                                         IntakeState& state, Options options)
    : slot_(std::move(slot)), ftdi_(ftdi), clock_(clock), state_(state), options_(std::move(options)) {}

StreamThreadControl::~StreamThreadControl() {
    // A thread of the program's reference is the program's to end; one of our own ends here.
    if (own_) {
        own_->Terminate();
        // The terminated thread is released when held, so it can run to its end within
        // endWaitMicros.
        own_->Resume();
        own_->WaitFor(options_.endWaitMicros);
    }
}

void StreamThreadControl::setRunning(bool on) {
    // Each clearing bumps runningTurn_, so a Release callback that captured an older value will
    // not set the flag again.
    if (!on) ++runningTurn_;
    state_.TSThreadRunning.store(on);
    if (options_.setRunningFlag) options_.setRunningFlag(on);
}

void StreamThreadControl::clearFlags() {
    state_.LastReadLength.store(0);
    setRunning(false);
    if (options_.clearStreamWanted) options_.clearStreamWanted();
}

bool StreamThreadControl::endThread(bool purgeChannel, const Place& place) {
    GetTSThreadBase* t = nullptr;
    place.onMain([&] {
        t = thread();
        if (t) t->Terminate();
    });
    if (!t) return true;
    // A failed wait returns false with the thread terminated but still in the slot.
    if (!wait(kHalfSecond)) return false;
    if (purgeChannel) {
        ftdi_.StopFTInTask(options_.channel);
        ftdi_.PurgeFTTx(options_.channel);
        ftdi_.PurgeFTRx(options_.channel);
    }
    place.onMain([&] {
        if (t->Suspended()) t->Resume();
    });
    // With a purge, the channel stop and purges stand in for this second wait.
    if (!purgeChannel && !wait(kHalfSecond)) return false;
    if (place.untilEnded) place.untilEnded(*t);
    bool ended = false;
    place.onMain([&] {
        ended = t->WaitFor(options_.endWaitMicros);
        // Only an ended thread is dropped; after a timeout the slot keeps it and false is
        // returned.
        if (ended) slot_.drop();
    });
    return ended;
}

bool StreamThreadControl::StartGetTSThread(bool waitFirst, const Place& place) {
    if (!endThread(false, place)) return false;
    if (waitFirst && !wait(kHalfSecond)) return false;
    return makeHeld(place);
}

bool StreamThreadControl::StartGetTSThreadApart(const WaitApart& apart) {
    if (!apart || thread()) return StartGetTSThread();
    const bool posted = apart([this] { return wait(kHalfSecond); },
                              [this](bool waited) {
                                  // thread() is checked again because a thread may have been made
                                  // while the wait ran elsewhere.
                                  if (waited && !thread()) makeHeld({});
                              });
    return posted || StartGetTSThread();
}

bool StreamThreadControl::makeHeld(const Place& place) {
    bool made = false;
    place.onMain([&] {
        made = slot_.make();
        if (!made) return;
        // Started held; clearFlags then leaves the running flag cleared until Release or
        // StopOldStartNew sets it.
        thread()->start(true);
        clearFlags();
    });
    return made;
}

bool StreamThreadControl::StopOldStartNew(const Place& place) {
    if (options_.pauseBeforeReplaceMicros > 0) clock_.sleepMicros(options_.pauseBeforeReplaceMicros);
    if (!endThread(true, place)) return false;
    place.onMain([&] { clearFlags(); });
    if (!StartGetTSThread(true, place)) return false;
    place.onMain([&] { thread()->Resume(); });
    if (!wait(kHalfSecond)) return false;
    place.onMain([&] { setRunning(true); });
    return true;
}

bool StreamThreadControl::Hold() {
    GetTSThreadBase* t = thread();
    if (!t) {
        clearFlags();
        return true;
    }
    if (!t->Suspended()) t->Suspend();
    // With holdWaitMicros 0 (scanner) both waits are skipped and the flags are cleared at once.
    if (options_.holdWaitMicros > 0 && !wait(options_.holdWaitMicros)) return false;
    clearFlags();
    if (options_.holdWaitMicros > 0 && !wait(options_.holdWaitMicros)) return false;
    return true;
}

bool StreamThreadControl::Release(const WaitApart& apart) {
    GetTSThreadBase* t = thread();
    if (!t) return false;
    if (t->Suspended()) t->Resume();
    // Example: Release posts its wait with turn 3; a Hold meanwhile clears the flag, making
    // runningTurn_ 4, so the callback finds 3 ≠ 4 and leaves the flag cleared.
    const std::uint64_t turn = runningTurn_;
    if (apart && apart([this] { return wait(kHalfSecond); },
                       [this, turn](bool waited) {
                           if (waited && turn == runningTurn_) setRunning(true);
                       }))
        return true;
    if (!wait(kHalfSecond)) return false;
    setRunning(true);
    return true;
}

bool StreamThreadControl::wait(std::int64_t us) {
    constexpr std::int64_t kStep = 20000;
    while (us > 0) {
        if (ending_.load()) return false;
        // Example: 500000 µs runs as 25 steps of 20000, with ending_ checked before each, so
        // EndSoon stops a wait within about one step.
        const std::int64_t step = std::min(us, kStep);
        if (!clock_.waitMicroseconds(step)) return false;
        us -= step;
    }
    return !ending_.load();
}

void StreamThreadControl::EndSoon() {
    ending_.store(true);
    GetTSThreadBase* t = thread();
    if (!t) return;
    t->Terminate();
    if (t->Suspended()) t->Resume();
}

bool StreamThreadControl::Stop(bool waitAfterRelease, const Place& place) {
    GetTSThreadBase* t = nullptr;
    place.onMain([&] {
        t = thread();
        if (t) t->Terminate();
    });
    if (!t) return true;
    // Once asked to end (EndSoon), only the end is waited for.
    const bool waits = !ending_.load();
    // A wait skipped after EndSoon, or with stopWaitMicros 0, counts as served.
    bool served = !waits || options_.stopWaitMicros <= 0 || wait(options_.stopWaitMicros);
    place.onMain([&] {
        if (t->Suspended()) t->Resume();
    });
    if (served && waits && waitAfterRelease) served = wait(20000);
    if (place.untilEnded) place.untilEnded(*t);
    bool ended = false;
    place.onMain([&] {
        ended = t->WaitFor(options_.endWaitMicros);
        if (!ended) return;
        slot_.drop();
        setRunning(false);
    });
    // Needs both the end within its bound and every wait; the thread is still dropped when only a
    // wait failed.
    return ended && served;
}

}  // namespace vortle::stream
