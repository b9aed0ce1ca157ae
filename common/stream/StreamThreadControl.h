// The main thread's handling of the stream thread, one lifecycle for every program: replace it by
// a new held one, replace it and let the new one run (emptying the stream channel in between), hold
// and release it, and stop it. The 500 ms waits use the clock's microsecond wait; when a wait
// reports that the high-resolution counter did not serve it, the operation ends there and returns
// false. The programs differ only in the options (the receiver pauses before a replacement and
// waits around a hold; the scanner also clears its StreamWanted flag).
//
// The thread lives either in the control itself or in the program's own thread reference (the
// window's field), which the program may also end and clear on its own; the control looks at that
// reference every time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/stream/GetTSThreadBase.h"
#include "common/stream/IntakeState.h"
#include "hwaccess/D2XXUnit2devices.h"
#include "platform/Clock.h"

namespace vortle::stream {

class StreamThreadControl {
public:
    using Factory = std::function<std::unique_ptr<GetTSThreadBase>()>;

    struct Options {
        // Pause before StopOldStartNew replaces the thread (receiver 200 ms, scanner none).
        std::int64_t pauseBeforeReplaceMicros = 200000;
        // Also cleared wherever the running flag is cleared (the scanner's StreamWanted).
        std::function<void()> clearStreamWanted;
        // Longest wait for a terminated thread to end (its reads and polls are bounded).
        std::int64_t endWaitMicros = 10000000;
        hw::Channel channel = hw::Channel::B;
        // Hold: wait this long after holding the thread before the flags are cleared, and again
        // after (receiver 500 ms; scanner 0: the flags are cleared at once).
        std::int64_t holdWaitMicros = 0;
        // Stop: wait this long after terminating the thread before it is released (receiver
        // 500 ms; scanner 0: its shut-down asks the thread to end at once and waits only for the
        // end).
        std::int64_t stopWaitMicros = 500000;
        // The program's own copy of the running flag (the receiver's window flag), written here
        // wherever the intake's flag is written.
        std::function<void(bool)> setRunningFlag;

        // The receiver's lifecycle; its window flag goes through setRunningFlag.
        static Options Receiver(std::function<void(bool)> setRunningFlag);
        // The scanner's lifecycle; its StreamWanted flag goes through clearStreamWanted.
        static Options Scanner(std::function<void()> clearStreamWanted);
    };

    // The control owns its thread; factory makes a new one (not started).
    StreamThreadControl(Factory factory, hw::D2XXUnit2devices& ftdi, platform::Clock& clock, IntakeState& state,
                        Options options);
    // The thread lives in the program's reference `slot`; factory makes a new one (not started)
    // or none (then no thread can be started).
    template <class Thread>
    StreamThreadControl(std::unique_ptr<Thread>& slot, std::function<std::unique_ptr<Thread>()> factory,
                        hw::D2XXUnit2devices& ftdi, platform::Clock& clock, IntakeState& state, Options options)
        : StreamThreadControl(Slot{[&slot]() -> GetTSThreadBase* { return slot.get(); },
                                   [&slot, make = std::move(factory)] {
                                       slot = make();
                                       return slot != nullptr;
                                   },
                                   [&slot] { slot.reset(); }},
                              ftdi, clock, state, std::move(options)) {}
    ~StreamThreadControl();
    StreamThreadControl(const StreamThreadControl&) = delete;
    StreamThreadControl& operator=(const StreamThreadControl&) = delete;

    // Where a replacement is made: by default all on the main thread. Made by work off the main
    // thread, the thread's own steps (terminate, release, end, make, start) and the flags are
    // handed to the main thread, and the waits and the channel's purge are made where the work
    // runs.
    struct Place {
        // A step on the main thread, the caller waiting for it (null: made here).
        std::function<void(const std::function<void()>&)> main;
        // Until a terminated thread has ended, off the main thread (null: the main thread's
        // bounded wait alone).
        std::function<void(GetTSThreadBase&)> untilEnded;
        void onMain(const std::function<void()>& step) const {
            if (main) main(step);
            else step();
        }
    };

    // Runs `waits` elsewhere (the bus thread) and then `then` with their result back on this
    // thread; false when it cannot (the waits are then made here).
    using WaitApart = std::function<bool(std::function<bool()> waits, std::function<void(bool)> then)>;
    // `StartGetTSThread`: ends the current thread (terminate, wait, release, wait, wait for its
    // end), waits, creates a new thread held and clears the read length and the running flag.
    // waitFirst false: the half-second wait before the new thread was made by the caller.
    bool StartGetTSThread(bool waitFirst = true, const Place& place = {});
    // With no thread to end and `apart` given: the wait is made there and the new thread made
    // here once it is over (not when the wait failed, nor when a thread was made meanwhile); true
    // once posted. With a thread to end, or when `apart` cannot, all of it here.
    bool StartGetTSThreadApart(const WaitApart& apart);
    // `StopOldStartNewGetTSbtnClick`: ends the current thread after stopping and purging channel
    // B, then StartGetTSThread, releases the new thread and, after a wait, sets the running flag.
    bool StopOldStartNew(const Place& place = {});
    // `PauseGetTS`: holds the thread and clears the read length and the running flag (with the
    // hold waits around the clearing). True without a thread; false when a wait failed.
    bool Hold();
    // `RelanceGetTS`: releases the thread; after a wait sets the running flag. False without a
    // thread or when the wait failed. With `apart`, the wait is made there and the flag set after
    // it (not when the flag was cleared meanwhile); true once the thread is released.
    bool Release(const WaitApart& apart = {});
    // Ends the thread and starts none (shut-down, NIM reset): terminate, wait (stopWaitMicros),
    // release when held, wait 20 ms (when asked), wait for the end; the running flag cleared. Goes
    // on past a failed wait; false when a wait failed or the thread did not end within its bound.
    bool Stop(bool waitAfterRelease = true, const Place& place = {});
    // Main thread: asks the thread to end (terminate, release when held) and returns at once, so
    // that a shut-down's other steps go on while it ends; Stop then waits for its end. From then
    // on every wait of the control fails at once (one under way, on the bus thread, too): the
    // running flag is not set again, and no operation of the control waits any more.
    void EndSoon();

    GetTSThreadBase* thread() const { return slot_.get(); }

private:
    struct Slot {
        std::function<GetTSThreadBase*()> get;
        std::function<bool()> make;
        std::function<void()> drop;
    };
    StreamThreadControl(Slot slot, hw::D2XXUnit2devices& ftdi, platform::Clock& clock, IntakeState& state,
                        Options options);

    // The clock's microsecond wait, made in short steps: once the thread is asked to end
    // (EndSoon), a wait under way stops at the next step and reports failure, as every later one
    // does, so that no step of an operation under way (on the bus thread) is waited for.
    bool wait(std::int64_t us);
    // A new thread made and held, the read length and the running flag cleared.
    bool makeHeld(const Place& place);
    bool endThread(bool purgeChannel, const Place& place);
    void setRunning(bool on);
    void clearFlags();

    std::unique_ptr<GetTSThreadBase> own_;  // the thread, when the control owns it
    Slot slot_;
    hw::D2XXUnit2devices& ftdi_;
    platform::Clock& clock_;
    IntakeState& state_;
    Options options_;
    std::uint64_t runningTurn_ = 0;  // counts the running flag's clearings
    std::atomic<bool> ending_{false};  // EndSoon was called
};

}  // namespace vortle::stream
