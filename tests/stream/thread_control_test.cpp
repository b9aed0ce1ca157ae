// Replacing, holding, releasing and stopping the stream thread from the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "common/stream/StreamThreadControl.h"
#include "hwaccess/D2XXUnit2devices.h"
#include "tests/stream/StreamTestSupport.h"

using namespace vortle::stream;
using namespace streamtest;

namespace {

class TGetTSThread final : public GetTSThreadBase {
public:
    using GetTSThreadBase::GetTSThreadBase;
    // Ended before its members (and its overrides) go.
    ~TGetTSThread() override { EndNow(); }
};

// Virtual time for the control's own waits; `duringWait` runs once, inside the next wait (what the
// main thread asks while the bus thread waits).
class ControlClock final : public platform::Clock {
public:
    std::function<void()> duringWait;
    std::int64_t nowMicros() const override { return inner_.nowMicros(); }
    void sleepMicros(std::int64_t us) override { inner_.sleepMicros(us); }
    bool waitMicroseconds(std::int64_t us) override {
        const bool served = inner_.waitMicroseconds(us);
        if (auto during = std::exchange(duringWait, nullptr)) during();
        return served;
    }

private:
    platform::VirtualClock inner_;
};

// The scanner's lifecycle. The control waits on the thread's clock, or on a clock of its own
// (`ownClock`), so that its waits can be counted while the thread polls.
struct ControlRig {
    vortle::MainThreadCalls calls;
    ScriptedStreamLibrary lib;
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ftdi{lib, sink};
    platform::VirtualClock clock;
    ControlClock ownControlClock;
    platform::Clock& controlClock;
    IntakeState state;
    RecordingEvents events;
    StreamIntake intake{ftdi, clock, sink, state, StreamProfile::Scanner(), {}, &events};
    int created = 0;
    int streamWantedCleared = 0;
    StreamThreadControl control{[this] {
                                    ++created;
                                    return std::make_unique<TGetTSThread>(intake, calls);
                                },
                                ftdi, controlClock, state,
                                StreamThreadControl::Options::Scanner([this] { ++streamWantedCleared; })};

    explicit ControlRig(bool ownClock = false) : controlClock(ownClock ? static_cast<platform::Clock&>(ownControlClock) : clock) {
        ftdi.OpenFTDeviceB(1);
    }
};

}  // namespace

TEST(StreamThreadControl, StartLeavesANewThreadHeldAndReplaceRunsItAfterPurgingTheChannel) {
    ControlRig rig;
    ASSERT_TRUE(rig.control.StartGetTSThread());
    GetTSThreadBase* first = rig.control.thread();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Suspended());
    EXPECT_FALSE(rig.state.TSThreadRunning.load());
    EXPECT_EQ(rig.streamWantedCleared, 1);
    // The held thread empties and restarts the channel as it starts.
    const auto waitForCalls = [&](std::size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (rig.lib.callLog().size() < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    waitForCalls(4);

    rig.state.LastReadLength = 1316;
    ASSERT_TRUE(rig.control.StopOldStartNew());
    EXPECT_EQ(rig.created, 2);
    EXPECT_FALSE(rig.control.thread()->Suspended());
    EXPECT_TRUE(rig.state.TSThreadRunning.load());
    EXPECT_EQ(rig.state.LastReadLength.load(), 0u);
    // Let the new thread restart the channel before holding it (the 500 ms wait of the operation
    // passes at once on the virtual clock).
    waitForCalls(11);

    rig.control.Hold();
    EXPECT_TRUE(rig.control.thread()->Suspended());
    EXPECT_FALSE(rig.state.TSThreadRunning.load());
    EXPECT_TRUE(rig.control.Stop());
    EXPECT_EQ(rig.control.thread(), nullptr);
    EXPECT_EQ(rig.events.log.back(), "timer off");

    // Each thread empties and restarts the channel as it starts, held or not (the first one, held
    // all its life, too); between the two, the replacement stopped and emptied it (transmit side
    // first), and the new thread restarted it after that.
    const std::vector<std::string> expected{"StopInTask", "PurgeRx",    "RestartInTask", "SetTimeouts",
                                            "StopInTask", "PurgeTx",    "PurgeRx",       "StopInTask",
                                            "PurgeRx",    "RestartInTask", "SetTimeouts"};
    ASSERT_GE(rig.lib.calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(rig.lib.calls.begin(), rig.lib.calls.begin() + expected.size()), expected);
}

TEST(StreamThreadControl, AWaitOnTheTickClockEndsTheOperation) {
    ControlRig rig;
    ASSERT_TRUE(rig.control.StartGetTSThread());
    rig.clock.setHighResolution(false);
    EXPECT_FALSE(rig.control.StartGetTSThread());
    EXPECT_EQ(rig.created, 1);  // no new thread
    EXPECT_FALSE(rig.control.Release());
    EXPECT_FALSE(rig.state.TSThreadRunning.load());
    rig.clock.setHighResolution(true);
    EXPECT_TRUE(rig.control.Stop());
}

namespace {

// The receiver's lifecycle on a thread reference of the program's own (the window's field), with
// the window's copy of the running flag. The control waits on a clock of its own, so its waits
// can be counted while the thread polls on the intake's clock.
struct ReceiverRig {
    vortle::MainThreadCalls calls;
    ScriptedStreamLibrary lib;
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ftdi{lib, sink};
    platform::VirtualClock clock;
    platform::VirtualClock controlClock;
    IntakeState state;
    RecordingEvents events;
    StreamIntake intake{ftdi, clock, sink, state, StreamProfile::Receiver(), {}, &events};
    std::unique_ptr<TGetTSThread> GetTSThread;  // the window's reference
    bool windowRunning = false;
    int created = 0;
    StreamThreadControl control{GetTSThread,
                                std::function<std::unique_ptr<TGetTSThread>()>([this] {
                                    ++created;
                                    return std::make_unique<TGetTSThread>(intake, calls);
                                }),
                                ftdi, controlClock, state,
                                StreamThreadControl::Options::Receiver([this](bool on) { windowRunning = on; })};

    ReceiverRig() { ftdi.OpenFTDeviceB(1); }
    ~ReceiverRig() { GetTSThread.reset(); }
    bool running() const { return state.TSThreadRunning.load() && windowRunning; }
    bool stopped() const { return !state.TSThreadRunning.load() && !windowRunning; }
};

// Waits handed elsewhere, each kept with what follows it for the test to run.
using ApartWaits = std::vector<std::pair<std::function<bool()>, std::function<void(bool)>>>;
StreamThreadControl::WaitApart keptIn(ApartWaits& apart) {
    return [&apart](std::function<bool()> waits, std::function<void(bool)> then) {
        apart.emplace_back(std::move(waits), std::move(then));
        return true;
    };
}

}  // namespace

TEST(StreamThreadControl, ReceiverHoldAndReleaseWaitAroundTheRunningFlagOfTheWindowsThread) {
    ReceiverRig rig;
    ASSERT_TRUE(rig.control.StartGetTSThread());
    ASSERT_TRUE(rig.GetTSThread);
    EXPECT_EQ(rig.control.thread(), rig.GetTSThread.get());
    EXPECT_TRUE(rig.GetTSThread->Suspended());

    std::int64_t t0 = rig.controlClock.nowMicros();
    ASSERT_TRUE(rig.control.Release());
    EXPECT_FALSE(rig.GetTSThread->Suspended());
    EXPECT_TRUE(rig.running());
    EXPECT_EQ(rig.controlClock.nowMicros() - t0, 500000);

    t0 = rig.controlClock.nowMicros();
    ASSERT_TRUE(rig.control.Hold());
    EXPECT_TRUE(rig.GetTSThread->Suspended());
    EXPECT_TRUE(rig.stopped());
    EXPECT_EQ(rig.controlClock.nowMicros() - t0, 1000000);  // 500 ms before the flag, 500 ms after

    // A wait on the tick clock ends the step before the flag that follows it changes.
    ASSERT_TRUE(rig.control.Release());
    rig.controlClock.setHighResolution(false);
    EXPECT_FALSE(rig.control.Hold());
    EXPECT_TRUE(rig.GetTSThread->Suspended());
    EXPECT_TRUE(rig.running());
    EXPECT_FALSE(rig.control.Release());
    rig.controlClock.setHighResolution(true);

    // The window ends and clears the thread on its own (a NIM reset): the control sees no thread.
    rig.GetTSThread.reset();
    EXPECT_EQ(rig.control.thread(), nullptr);
    EXPECT_FALSE(rig.control.Release());
    EXPECT_TRUE(rig.control.Stop());
    ASSERT_TRUE(rig.control.StopOldStartNew());
    EXPECT_EQ(rig.created, 2);
    ASSERT_TRUE(rig.GetTSThread);
    EXPECT_FALSE(rig.GetTSThread->Suspended());
    EXPECT_TRUE(rig.running());

    // Shut-down: the reference is cleared with the thread, and the thread switched the analysis
    // timer off at its end.
    EXPECT_TRUE(rig.control.Stop(false));
    EXPECT_FALSE(rig.GetTSThread);
    EXPECT_TRUE(rig.stopped());
    EXPECT_EQ(rig.events.log.back(), "timer off");
}

// The release's wait made elsewhere (the bus thread): the thread is resumed at once, the running
// flag set only when the wait has ended, and not at all when the flag was cleared meanwhile.
TEST(StreamThreadControl, AReleaseWaitingApartSetsTheFlagAfterItsWaitUnlessAHoldCameBetween) {
    ReceiverRig rig;
    ASSERT_TRUE(rig.control.StartGetTSThread());
    ApartWaits apart;
    const StreamThreadControl::WaitApart elsewhere = keptIn(apart);

    std::int64_t t0 = rig.controlClock.nowMicros();
    ASSERT_TRUE(rig.control.Release(elsewhere));
    EXPECT_FALSE(rig.GetTSThread->Suspended());
    EXPECT_FALSE(rig.running());
    EXPECT_EQ(rig.controlClock.nowMicros(), t0) << "the wait was made here";
    ASSERT_EQ(apart.size(), 1u);
    const bool waited = apart[0].first();
    EXPECT_EQ(rig.controlClock.nowMicros() - t0, 500000);
    apart[0].second(waited);
    EXPECT_TRUE(rig.running());

    // Held while a release's wait was under way: its end leaves the flag cleared.
    ASSERT_TRUE(rig.control.Hold());
    ASSERT_TRUE(rig.control.Release(elsewhere));
    ASSERT_EQ(apart.size(), 2u);
    ASSERT_TRUE(rig.control.Hold());
    apart[1].second(apart[1].first());
    EXPECT_FALSE(rig.running());
    EXPECT_TRUE(rig.GetTSThread->Suspended());

    // Nowhere else to wait: made here, as with none given.
    t0 = rig.controlClock.nowMicros();
    ASSERT_TRUE(rig.control.Release([](std::function<bool()>, std::function<void(bool)>) { return false; }));
    EXPECT_EQ(rig.controlClock.nowMicros() - t0, 500000);
    EXPECT_TRUE(rig.running());
    EXPECT_TRUE(rig.control.Stop(false));
}

// The first thread's wait made elsewhere: the thread is made here once the wait has ended, held;
// not when the wait failed, nor a second one when a thread was made meanwhile. With a thread to
// end, or nowhere else to wait, all of it is made here.
TEST(StreamThreadControl, AStartWaitingApartMakesTheThreadAfterItsWait) {
    ControlRig rig;
    ApartWaits apart;
    const StreamThreadControl::WaitApart elsewhere = keptIn(apart);

    std::int64_t t0 = rig.clock.nowMicros();
    ASSERT_TRUE(rig.control.StartGetTSThreadApart(elsewhere));
    EXPECT_EQ(rig.control.thread(), nullptr) << "made before its wait";
    EXPECT_EQ(rig.clock.nowMicros(), t0) << "the wait was made here";
    ASSERT_EQ(apart.size(), 1u);
    rig.state.LastReadLength = 1316;
    apart[0].second(apart[0].first());
    EXPECT_EQ(rig.clock.nowMicros() - t0, 500000);
    ASSERT_NE(rig.control.thread(), nullptr);
    EXPECT_TRUE(rig.control.thread()->Suspended());
    EXPECT_EQ(rig.state.LastReadLength.load(), 0u);
    EXPECT_EQ(rig.streamWantedCleared, 1);
    EXPECT_TRUE(rig.control.Stop());

    // The wait failed (the tick-count clock): no thread.
    ASSERT_TRUE(rig.control.StartGetTSThreadApart(elsewhere));
    ASSERT_EQ(apart.size(), 2u);
    apart[1].second(false);
    EXPECT_EQ(rig.control.thread(), nullptr);

    // A thread made while the wait ran stays the only one.
    ASSERT_TRUE(rig.control.StartGetTSThreadApart(elsewhere));
    ASSERT_EQ(apart.size(), 3u);
    ASSERT_TRUE(rig.control.StopOldStartNew());
    GetTSThreadBase* made = rig.control.thread();
    const int created = rig.created;
    apart[2].second(apart[2].first());
    EXPECT_EQ(rig.control.thread(), made);
    EXPECT_EQ(rig.created, created);

    // A thread to end: all of it here.
    ASSERT_TRUE(rig.control.StartGetTSThreadApart(elsewhere));
    EXPECT_EQ(apart.size(), 3u);
    EXPECT_NE(rig.control.thread(), nullptr);
    EXPECT_EQ(rig.created, created + 1);
    // Nowhere else to wait: here.
    EXPECT_TRUE(rig.control.Stop());
    ASSERT_TRUE(rig.control.StartGetTSThreadApart([](std::function<bool()>, std::function<void(bool)>) { return false; }));
    EXPECT_NE(rig.control.thread(), nullptr);
    EXPECT_TRUE(rig.control.Stop());
}

// The shut-down's stop: the receiver waits half a second between terminating its thread and
// releasing it. The scanner asks its thread to end at once, held or running, while the rest of
// its shut-down goes on, and its stop then only waits for the end.
TEST(StreamThreadControl, OnlyTheReceiversShutDownWaitsBeforeTheThreadsEnd) {
    {
        ReceiverRig rig;
        ASSERT_TRUE(rig.control.StartGetTSThread());
        const std::int64_t t0 = rig.controlClock.nowMicros();
        EXPECT_TRUE(rig.control.Stop(false));
        EXPECT_EQ(rig.controlClock.nowMicros() - t0, 500000);
        EXPECT_FALSE(rig.GetTSThread);
    }
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "running");
        ControlRig rig(true);
        ASSERT_TRUE(rig.control.StartGetTSThread());
        if (!held) {
            ASSERT_TRUE(rig.control.Release());
        }
        GetTSThreadBase* t = rig.control.thread();
        ASSERT_NE(t, nullptr);
        const std::int64_t t0 = rig.controlClock.nowMicros();
        rig.control.EndSoon();
        EXPECT_TRUE(t->Terminated());
        EXPECT_FALSE(t->Suspended());
        EXPECT_EQ(rig.control.thread(), t) << "not waited for";
        EXPECT_TRUE(rig.control.Stop(false));
        EXPECT_EQ(rig.control.thread(), nullptr);
        EXPECT_EQ(rig.controlClock.nowMicros() - t0, 0) << "the stop waited";
        // Its last step, made on this thread while the stop waited for the end.
        EXPECT_EQ(rig.events.log.back(), "timer off");
    }
}

// A release's wait made apart (on the bus thread) when the shut-down asks the thread to end: the
// wait stops there and fails, the running flag stays clear, and the stop waits only for the end.
TEST(StreamThreadControl, AWaitUnderWayEndsWhenTheThreadIsAskedToEnd) {
    ControlRig rig(true);
    ASSERT_TRUE(rig.control.StartGetTSThread());
    ApartWaits apart;
    ASSERT_TRUE(rig.control.Release(keptIn(apart)));
    ASSERT_EQ(apart.size(), 1u);
    rig.ownControlClock.duringWait = [&] { rig.control.EndSoon(); };
    const std::int64_t t0 = rig.controlClock.nowMicros();
    const bool waited = apart[0].first();
    EXPECT_FALSE(waited);
    EXPECT_LT(rig.controlClock.nowMicros() - t0, 100000) << "the wait was sat out";
    // The released thread raises the flag itself while it runs and lowers it as it ends: once it
    // has ended, only the wait's completion could raise it again.
    ASSERT_TRUE(rig.control.thread()->WaitFor(5000000)) << "the thread asked to end did not end";
    apart[0].second(waited);
    EXPECT_FALSE(rig.state.TSThreadRunning.load());
    const std::int64_t t1 = rig.controlClock.nowMicros();
    EXPECT_TRUE(rig.control.Stop());
    EXPECT_EQ(rig.controlClock.nowMicros() - t1, 0) << "the stop waited";
    EXPECT_EQ(rig.control.thread(), nullptr);
}
