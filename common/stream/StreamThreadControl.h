// The main thread's handling of the stream thread: replace it by a new held one, replace it and
// let the new one run (emptying channel B in between), hold and release it, and stop it at
// shut-down. The 500 ms waits use the clock's microsecond wait; when a wait reports that the
// high-resolution counter did not serve it, the operation ends there and returns false.
#pragma once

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
    };

    StreamThreadControl(Factory factory, hw::D2XXUnit2devices& ftdi, platform::Clock& clock, IntakeState& state,
                        Options options);
    ~StreamThreadControl();

    // `StartGetTSThread`: ends the current thread (terminate, wait, release, wait, wait for its
    // end), waits, creates a new thread held and clears the read length and the running flag.
    bool StartGetTSThread();
    // `StopOldStartNewGetTSbtnClick`: ends the current thread after stopping and purging channel
    // B, then StartGetTSThread, releases the new thread and, after a wait, sets the running flag.
    bool StopOldStartNew();
    // `PauseGetTS`: holds the thread and clears the read length and the running flag.
    void Hold();
    // `RelanceGetTS`: releases the thread; after a wait sets the running flag.
    bool Release();
    // Shut-down: terminate, wait 500 ms, release when held, wait 20 ms, wait for the end.
    bool Stop();

    GetTSThreadBase* thread() const { return thread_.get(); }

private:
    bool wait(std::int64_t us) { return clock_.waitMicroseconds(us); }
    bool endThread(bool purgeChannel);
    void clearFlags();

    Factory factory_;
    hw::D2XXUnit2devices& ftdi_;
    platform::Clock& clock_;
    IntakeState& state_;
    Options options_;
    std::unique_ptr<GetTSThreadBase> thread_;
};

}  // namespace vortle::stream
