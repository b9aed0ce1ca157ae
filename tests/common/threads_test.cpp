/*
 * Exercises a worker thread whose loop passes a gate before each counted block, and the queue that
 * runs calls from worker threads on whichever thread serves it. The tests drive the thread through
 * start held or running, Resume, Suspend, Terminate and the waits for its end, and check that a
 * last step handed over with Synchronize runs only when the main thread serves calls. The queue's
 * tests cover a call run on the serving thread, calls refused after shut, and a call withdrawn by
 * its cancel check.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/Threads.h"

using namespace std::chrono_literals;

namespace {

// Counts "blocks" and passes the gate before each one, like the stream thread.
class BlockReader : public vortle::WorkerThread {
public:
    using vortle::WorkerThread::WorkerThread;
    // Atomic because the worker writes these counters while the test thread reads them.
    std::atomic<int> blocks{0};
    std::atomic<int> lastStepsRun{0};
    bool syncAtEnd = false;

protected:
    void Execute() override {
        while (!Terminated()) {
            // A true result leaves the loop before another block is counted, so a thread
            // terminated while held ends with zero blocks.
            if (PassGate()) break;
            blocks.fetch_add(1);
            std::this_thread::sleep_for(1ms);
        }
        // The step is handed to the main thread, so lastStepsRun grows only when someone serves
        // calls.
        if (syncAtEnd) Synchronize([this] { lastStepsRun.fetch_add(1); });
    }
};

template <typename Pred>
bool eventually(Pred pred) {
    // Polls for about two seconds at 1 ms apiece, then checks once more so a condition that turns
    // true at the very end still counts.
    for (int i = 0; i < 2000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return pred();
}

}  // namespace

TEST(WorkerThread, CreatedHeldReadsNothingUntilResumedAndStopsAtTheGateWhenHeld) {
    vortle::MainThreadCalls calls;
    BlockReader t(calls);
    t.start(true);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(t.blocks.load(), 0);

    t.Resume();
    ASSERT_TRUE(eventually([&] { return t.blocks.load() > 3; }));

    t.Suspend();
    std::this_thread::sleep_for(10ms);  // at most the block under way completes
    const int held = t.blocks.load();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(t.blocks.load(), held);

    t.Terminate();
    EXPECT_TRUE(t.WaitFor(2'000'000));
    EXPECT_TRUE(t.Finished());
}

TEST(WorkerThread, TerminateWhileHeldEndsTheThreadWithoutAnotherBlock) {
    vortle::MainThreadCalls calls;
    BlockReader t(calls);
    t.start(true);
    t.Terminate();
    EXPECT_TRUE(t.WaitFor(2'000'000));
    EXPECT_EQ(t.blocks.load(), 0);
}

TEST(WorkerThread, JoinServesTheSynchronisedLastStep) {
    vortle::MainThreadCalls calls;  // no wake-up: only the join serves calls
    BlockReader t(calls);
    t.syncAtEnd = true;
    t.start(false);
    ASSERT_TRUE(eventually([&] { return t.blocks.load() > 0; }));
    t.Terminate();
    EXPECT_TRUE(t.WaitFor(2'000'000));  // a plain join would deadlock here
    EXPECT_EQ(t.lastStepsRun.load(), 1);
}

// Work off the main thread (a reset on the bus thread) waits there for the thread it ended; the
// thread's last step still needs the main thread, which serves it, and the wait ends with the thread.
TEST(WorkerThread, AnEndAwaitedOffTheMainThreadEndsOnceTheMainThreadServedTheLastStep) {
    vortle::MainThreadCalls calls;
    BlockReader t(calls);
    t.syncAtEnd = true;
    t.start(false);
    ASSERT_TRUE(eventually([&] { return t.blocks.load() > 0; }));
    std::atomic<bool> awaited{false};
    std::thread elsewhere([&] {
        t.Terminate();
        t.AwaitFinished();
        awaited = true;
    });
    // Nothing serves calls during this sleep, so the last step cannot run and the waiting thread
    // must still be blocked.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(awaited.load()) << "the wait ended before the thread's last step";
    EXPECT_EQ(t.lastStepsRun.load(), 0);
    EXPECT_TRUE(eventually([&] {
        // Serving inside the polled check runs the last step, which lets the thread end and the
        // other thread's wait return.
        calls.serve();
        return awaited.load();
    }));
    elsewhere.join();
    EXPECT_EQ(t.lastStepsRun.load(), 1);
    EXPECT_TRUE(t.Finished());
    EXPECT_TRUE(t.WaitFor(0));
}

TEST(MainThreadCalls, CallRunsOnTheServingThreadAndShutRefusesLaterCalls) {
    vortle::MainThreadCalls calls;
    std::thread::id ranOn;
    std::thread worker([&] { EXPECT_TRUE(calls.call([&] { ranOn = std::this_thread::get_id(); })); });
    ASSERT_TRUE(eventually([&] { return calls.serve() > 0; }));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    calls.shut();
    bool ran = false;
    EXPECT_FALSE(calls.call([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(MainThreadCalls, CancelledCallIsNeverRunLater) {
    vortle::MainThreadCalls calls;
    std::atomic<bool> cancel{false};
    bool ran = false;
    std::thread worker([&] { EXPECT_FALSE(calls.call([&] { ran = true; }, [&] { return cancel.load(); })); });
    std::this_thread::sleep_for(10ms);
    cancel = true;
    worker.join();
    // Serving after the cancel proves the call was dropped, not merely delayed.
    calls.serve();
    EXPECT_FALSE(ran);
}
