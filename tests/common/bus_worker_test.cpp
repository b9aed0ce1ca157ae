#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "common/BusWorker.h"
#include "tests/support/ServeUntil.h"

using namespace std::chrono_literals;

namespace {

// A job that holds the "bus" until the test lets it go.
struct Latch {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<bool> entered{false};
};

constexpr vortle::BusWorker::Kind kTick = 1;
constexpr vortle::BusWorker::Kind kSample = 2;

// A job of kind kTick that, once under way, waits for the latch to open; `done` once it ends,
// `used` counted by its continuation.
bool PostLatched(vortle::BusWorker& w, Latch& latch, std::atomic<bool>& done, int& used) {
    return w.Post<int>(
        kTick,
        [&] {
            latch.entered = true;
            latch.opened.wait();
            done = true;
            return 1;
        },
        [&](int) { ++used; });
}

}  // namespace

TEST(BusWorker, WithoutAThreadJobsAndTheirResultsRunAtOnceInOrder) {
    vortle::MainThreadCalls calls;
    vortle::BusWorker w(calls, false);
    w.start(false);
    std::vector<int> seen;
    EXPECT_TRUE(w.Post<int>(kTick, [] { return 7; }, [&](int v) { seen.push_back(v); }));
    EXPECT_TRUE(w.Post<int>(kTick, [] { return 8; }, [&](int v) { seen.push_back(v); }));
    EXPECT_EQ(seen, (std::vector<int>{7, 8}));
    EXPECT_FALSE(w.Pending(kTick));
    w.Stop();
    EXPECT_FALSE(w.Post<int>(kTick, [] { return 9; }, [&](int v) { seen.push_back(v); }));
    EXPECT_EQ(seen.size(), 2u);
}

TEST(BusWorker, JobsRunInOrderOffTheMainThreadAndResultsAreUsedOnIt) {
    vortle::MainThreadCalls calls;
    vortle::BusWorker w(calls);
    w.start(false);
    const auto mainId = std::this_thread::get_id();
    std::mutex m;
    std::vector<int> ran;
    std::vector<int> used;
    std::atomic<bool> readOnMain{false};
    bool usedOffMain = false;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(w.Post<int>(
            vortle::BusWorker::kAlways,
            [&, i] {
                if (std::this_thread::get_id() == mainId) readOnMain = true;
                std::lock_guard lock(m);
                ran.push_back(i);
                return i * 10;
            },
            [&](int v) {
                if (std::this_thread::get_id() != mainId) usedOffMain = true;
                used.push_back(v);
            }));
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return used.size() == 5; }));
    EXPECT_FALSE(readOnMain.load());
    EXPECT_FALSE(usedOffMain);
    EXPECT_EQ(used, (std::vector<int>{0, 10, 20, 30, 40}));
    std::lock_guard lock(m);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(BusWorker, APendingKindIsNotQueuedTwiceAndTheMainThreadNeverWaitsOnABusyBus) {
    vortle::MainThreadCalls calls;
    vortle::BusWorker w(calls);
    w.start(false);
    Latch latch;
    std::mutex bus;  // what a job holds while it talks to the box
    std::atomic<int> ticks{0};
    int usedTicks = 0;
    auto tick = [&] {
        return w.Post<int>(
            kTick,
            [&] {
                std::lock_guard hold(bus);
                latch.entered = true;
                latch.opened.wait();
                return ++ticks;
            },
            [&](int) { ++usedTicks; });
    };
    ASSERT_TRUE(tick());
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return latch.entered.load(); }));
    // The job holds the bus: the main thread still posts (and is turned away for the same kind)
    // without waiting. Were it to wait, the latch below would never open.
    EXPECT_FALSE(tick());
    EXPECT_TRUE(w.Pending(kTick));
    EXPECT_TRUE(w.Post<int>(kSample, [] { return 1; }, [](int) {}));
    EXPECT_FALSE(w.Post<int>(kSample, [] { return 1; }, [](int) {}));
    latch.open.set_value();
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return usedTicks == 1 && !w.Pending(kSample); }));
    EXPECT_EQ(ticks.load(), 1);
    // The result used, the kind may go again.
    EXPECT_FALSE(w.Pending(kTick));
    EXPECT_TRUE(tick());
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return usedTicks == 2; }));
}

// The latest request wins: a job of that kind not yet started gives way to the new one (its result
// is never used), one under way is never cut and the new one follows it; other kinds keep their
// place in the queue.
TEST(BusWorker, ReplaceAndForgetDropTheQueuedJobOfItsKindButNeverTheOneUnderWay) {
    constexpr vortle::BusWorker::Kind kTuning = 3;
    vortle::MainThreadCalls calls;
    vortle::BusWorker w(calls);
    w.start(false);
    Latch latch;
    std::mutex m;
    std::vector<std::string> ran, used;
    auto job = [&](const std::string& name, bool hold) {
        return std::pair{[&, name, hold] {
                             if (hold) {
                                 latch.entered = true;
                                 latch.opened.wait();
                             }
                             std::lock_guard lock(m);
                             ran.push_back(name);
                             return name;
                         },
                         [&](std::string v) { used.push_back(v); }};
    };
    auto replace = [&](const std::string& name, bool hold = false) {
        auto [run, use] = job(name, hold);
        return w.Replace<std::string>(kTuning, run, use);
    };
    // A running one, then two queued behind it with a job of another kind between them.
    ASSERT_TRUE(replace("A", true));
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return latch.entered.load(); }));
    ASSERT_TRUE(replace("B"));
    auto [run, use] = job("tick", false);
    ASSERT_TRUE(w.Post<std::string>(kTick, run, use));
    ASSERT_TRUE(replace("C"));
    EXPECT_TRUE(w.Pending(kTuning));
    latch.open.set_value();
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return !w.Pending(kTuning) && !w.Pending(kTick); }));
    EXPECT_EQ(used, (std::vector<std::string>{"A", "tick", "C"}));
    {
        std::lock_guard lock(m);
        EXPECT_EQ(ran, used);
    }

    // Forget drops the queued one of that kind alone, never the one under way.
    used.clear();
    ran.clear();
    Latch again;
    auto [held, heldUse] = job("D", false);
    ASSERT_TRUE(w.Replace<std::string>(kTuning, [&, held = held] {
        again.entered = true;
        again.opened.wait();
        return held();
    }, heldUse));
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return again.entered.load(); }));
    ASSERT_TRUE(replace("E"));
    auto [tickRun, tickUse] = job("tick 2", false);
    ASSERT_TRUE(w.Post<std::string>(kTick, tickRun, tickUse));
    w.Forget(kTuning);
    EXPECT_TRUE(w.Pending(kTuning));  // D still under way
    again.open.set_value();
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return !w.Pending(kTuning) && !w.Pending(kTick); }));
    EXPECT_EQ(used, (std::vector<std::string>{"D", "tick 2"}));

    // Without a thread it runs at once, like Post.
    vortle::BusWorker inline_(calls, false);
    inline_.start(false);
    int n = 0;
    EXPECT_TRUE(inline_.Replace<int>(kTuning, [] { return 4; }, [&](int v) { n = v; }));
    EXPECT_EQ(n, 4);
    EXPECT_FALSE(inline_.Pending(kTuning));
}

TEST(BusWorker, AResultWaitingForTheMainThreadKeepsItsKindPending) {
    vortle::MainThreadCalls calls;
    vortle::BusWorker w(calls);
    w.start(false);
    // The wake-up tells when the result has been handed to the main thread.
    std::atomic<int> handedOver{0};
    calls.setWakeUp([&] { ++handedOver; });
    int used = 0;
    ASSERT_TRUE(w.Post<int>(kTick, [] { return 1; }, [&](int v) { used = v; }));
    // Read on the thread, not yet used (the main thread serves nothing here).
    for (int i = 0; i < 5000 && handedOver == 0; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_GT(handedOver.load(), 0);
    EXPECT_TRUE(w.Pending(kTick));
    EXPECT_FALSE(w.Post<int>(kTick, [] { return 2; }, [](int) {}));
    calls.serve();
    EXPECT_EQ(used, 1);
    EXPECT_FALSE(w.Pending(kTick));
}

// A held job's result stays on the worker without calling on the main thread, keeps its kind
// pending until taken there, and goes with a Forget (waiting, or still under way) or a Stop.
TEST(BusWorker, AHeldResultWaitsOnTheWorkerUntilTheMainThreadTakesIt) {
    vortle::MainThreadCalls calls;
    std::atomic<int> wakes{0};
    calls.setWakeUp([&] { ++wakes; });
    vortle::BusWorker w(calls);
    w.start(false);
    const auto mainId = std::this_thread::get_id();
    std::atomic<bool> readOnMain{false};
    int used = 0;
    bool usedOffMain = false;
    auto sample = [&](int v) {
        return w.PostHeld<int>(
            kSample,
            [&, v] {
                if (std::this_thread::get_id() == mainId) readOnMain = true;
                return v;
            },
            [&](int got) {
                if (std::this_thread::get_id() != mainId) usedOffMain = true;
                used = got;
            });
    };
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(1ms);
        return done();
    };

    EXPECT_EQ(w.TakeResults(kSample), 0u);  // nothing asked for
    ASSERT_TRUE(sample(5));
    ASSERT_TRUE(waitFor([&] { return w.ResultWaiting(kSample); }));
    EXPECT_EQ(wakes.load(), 0);
    EXPECT_EQ(calls.serve(), 0);
    EXPECT_EQ(used, 0);
    EXPECT_TRUE(w.Pending(kSample));
    EXPECT_FALSE(sample(6));  // still pending: not asked twice
    EXPECT_EQ(w.TakeResults(kSample), 1u);
    EXPECT_EQ(used, 5);
    EXPECT_FALSE(usedOffMain);
    EXPECT_FALSE(readOnMain.load());
    EXPECT_FALSE(w.Pending(kSample));
    EXPECT_EQ(w.TakeResults(kSample), 0u);

    // Forgotten while waiting.
    ASSERT_TRUE(sample(7));
    ASSERT_TRUE(waitFor([&] { return w.ResultWaiting(kSample); }));
    w.Forget(kSample);
    EXPECT_FALSE(w.Pending(kSample));
    EXPECT_EQ(w.TakeResults(kSample), 0u);

    // Forgotten while under way.
    Latch latch;
    ASSERT_TRUE(w.PostHeld<int>(
        kSample,
        [&] {
            latch.entered = true;
            latch.opened.wait();
            return 8;
        },
        [&](int got) { used = got; }));
    ASSERT_TRUE(waitFor([&] { return latch.entered.load(); }));
    w.Forget(kSample);
    latch.open.set_value();
    ASSERT_TRUE(waitFor([&] { return !w.Pending(kSample); }));
    EXPECT_EQ(w.TakeResults(kSample), 0u);

    // Left waiting when the worker stops.
    ASSERT_TRUE(sample(9));
    ASSERT_TRUE(waitFor([&] { return w.ResultWaiting(kSample); }));
    w.Stop();
    EXPECT_EQ(w.TakeResults(kSample), 0u);
    calls.serve();
    EXPECT_EQ(used, 5);
}

// A held job repeated at its own pace: its runs come no faster than their period, in turn with
// other jobs, and wait on the worker until the main thread takes them all, oldest first; a new
// request while runs are left renews them; once no request comes, the runs stop with what was
// asked; Forget stops them at once.
TEST(BusWorker, ARepeatedHeldJobRunsAtItsPaceUntilItsRunsAreMadeAndWaitsToBeTaken) {
    vortle::MainThreadCalls calls;
    std::atomic<int> wakes{0};
    calls.setWakeUp([&] { ++wakes; });
    vortle::BusWorker w(calls);
    w.start(false);
    using Clock = std::chrono::steady_clock;
    std::mutex m;
    std::vector<Clock::time_point> ranAt;
    std::atomic<int> made{0};
    std::vector<int> used;
    constexpr auto kPeriod = 30ms;
    auto repeat = [&](int runs) {
        return w.PostHeld<int>(
            kSample,
            [&] {
                std::lock_guard lock(m);
                ranAt.push_back(Clock::now());
                return ++made;
            },
            [&](int v) { used.push_back(v); }, runs, kPeriod);
    };
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(1ms);
        return done();
    };

    ASSERT_TRUE(repeat(3));
    // Another job asked meanwhile runs between the runs, not after all of them.
    std::atomic<int> madeBeforeTick{-1};
    ASSERT_TRUE(waitFor([&] { return made.load() >= 1; }));
    ASSERT_TRUE(w.PostHeld<int>(kTick, [&] { return madeBeforeTick = made.load(); }, [](int) {}));
    ASSERT_TRUE(waitFor([&] { return w.ResultWaiting(kSample) == 3; }));
    EXPECT_LT(madeBeforeTick.load(), 3);
    std::this_thread::sleep_for(3 * kPeriod);
    EXPECT_EQ(made.load(), 3);  // the runs asked for, and no more
    {
        std::lock_guard lock(m);
        for (std::size_t i = 1; i < ranAt.size(); ++i) EXPECT_GE(ranAt[i] - ranAt[i - 1], kPeriod);
    }
    EXPECT_TRUE(w.Pending(kSample));
    EXPECT_FALSE(repeat(2));  // results waiting, no run left: not asked twice
    EXPECT_EQ(wakes.load(), 0);  // the main thread was not called for a result
    EXPECT_EQ(w.TakeResults(kSample), 3u);
    EXPECT_EQ(used, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(w.Pending(kSample));
    EXPECT_EQ(w.TakeResults(kSample), 0u);

    // Renewed while runs are left: two more from then on, not two more after the first ones.
    ASSERT_TRUE(repeat(2));
    ASSERT_TRUE(waitFor([&] { return made.load() >= 4; }));
    ASSERT_TRUE(repeat(2));
    ASSERT_TRUE(waitFor([&] { return made.load() >= 6; }));
    std::this_thread::sleep_for(3 * kPeriod);
    EXPECT_EQ(made.load(), 6);
    EXPECT_EQ(w.TakeResults(kSample), 3u);

    // Forgotten: no run after it, nothing to take.
    ASSERT_TRUE(repeat(100));
    ASSERT_TRUE(waitFor([&] { return made.load() >= 7; }));
    w.Forget(kSample);
    ASSERT_TRUE(waitFor([&] { return !w.Pending(kSample); }));
    const int after = made.load();
    std::this_thread::sleep_for(3 * kPeriod);
    EXPECT_EQ(made.load(), after);
    EXPECT_EQ(w.TakeResults(kSample), 0u);

    // Stopped with runs left: none is made after it.
    ASSERT_TRUE(repeat(100));
    w.Stop();
    const int stopped = made.load();
    std::this_thread::sleep_for(3 * kPeriod);
    EXPECT_EQ(made.load(), stopped);
    EXPECT_EQ(w.TakeResults(kSample), 0u);
}

// The main thread may wait for a job of one kind under way to finish its bus work (not for its
// result to be used, nor for a job of another kind); with none under way it goes on at once.
TEST(BusWorker, WaitWhileRunningReturnsOnceTheJobOfThatKindUnderWayHasRun) {
    vortle::MainThreadCalls calls;
    vortle::BusWorker w(calls);
    w.start(false);
    w.WaitWhileRunning(kTick);  // nothing under way

    Latch latch;
    std::atomic<bool> ran{false};
    ASSERT_TRUE(w.Post<int>(
        kTick,
        [&] {
            latch.entered = true;
            latch.opened.wait();
            ran = true;
            return 1;
        },
        [](int) {}));
    while (!latch.entered) std::this_thread::sleep_for(1ms);
    w.WaitWhileRunning(kSample);  // another kind: at once

    bool ranWhenBack = false;
    std::thread waiter([&] {
        w.WaitWhileRunning(kTick);
        ranWhenBack = ran;
    });
    // Time for the waiter to reach its wait (a waiter that did not wait sees the job unfinished).
    std::this_thread::sleep_for(20ms);
    latch.open.set_value();
    waiter.join();
    EXPECT_TRUE(ranWhenBack);
    EXPECT_TRUE(w.Pending(kTick));  // the result is still to be used
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return !w.Pending(kTick); }));
    w.Stop();
}

TEST(BusWorker, HeldJobsWaitBetweenJobsUntilResumed) {
    vortle::MainThreadCalls calls;
    vortle::BusWorker w(calls);
    w.start(false);
    w.Suspend();
    std::atomic<int> ran{0};
    ASSERT_TRUE(w.Post<int>(kTick, [&] { return ++ran; }, [](int) {}));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(ran.load(), 0);
    w.Resume();
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return !w.Pending(kTick); }));
    EXPECT_EQ(ran.load(), 1);
}

TEST(BusWorker, StopDropsQueuedJobsFinishesTheRunningOneAndUsesNoResultAfterwards) {
    vortle::MainThreadCalls calls;
    auto w = std::make_unique<vortle::BusWorker>(calls);
    w->start(false);
    Latch latch;
    std::atomic<int> queuedRan{0};
    std::atomic<bool> runningDone{false};
    int used = 0;
    ASSERT_TRUE(PostLatched(*w, latch, runningDone, used));
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return latch.entered.load(); }));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(w->Post<int>(vortle::BusWorker::kAlways, [&] { return ++queuedRan; }, [&](int) { ++used; }));
    // The running job ends only once Stop has begun (Post is refused from then on).
    std::thread opener([&] {
        while (w->Post(vortle::BusWorker::kAlways, [] { return std::function<void()>{}; }))
            std::this_thread::sleep_for(1ms);
        latch.open.set_value();
    });
    w->Stop();
    opener.join();
    EXPECT_TRUE(runningDone.load());
    EXPECT_TRUE(w->Finished());
    w.reset();
    calls.serve();
    EXPECT_EQ(queuedRan.load(), 0);
    EXPECT_EQ(used, 0);
}

// A stop asked for returns while the job under way goes on (the caller's other shut-down steps go
// on meanwhile): from then on nothing is queued, what was queued never runs, and Stop joins the
// thread once that job is over.
TEST(BusWorker, AStopAskedForReturnsWhileTheRunningJobGoesOnAndStopJoinsIt) {
    vortle::MainThreadCalls calls;
    vortle::BusWorker w(calls);
    w.start(false);
    Latch latch;
    std::atomic<int> queuedRan{0};
    std::atomic<bool> runningDone{false};
    int used = 0;
    ASSERT_TRUE(PostLatched(w, latch, runningDone, used));
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return latch.entered.load(); }));
    ASSERT_TRUE(w.Post<int>(vortle::BusWorker::kAlways, [&] { return ++queuedRan; }, [&](int) { ++used; }));

    w.RequestStop();
    EXPECT_FALSE(runningDone.load());
    EXPECT_FALSE(w.Finished());
    EXPECT_FALSE(w.Post<int>(vortle::BusWorker::kAlways, [&] { return ++queuedRan; }, [&](int) { ++used; }));

    latch.open.set_value();
    w.Stop();
    EXPECT_TRUE(runningDone.load());
    EXPECT_TRUE(w.Finished());
    calls.serve();
    EXPECT_EQ(queuedRan.load(), 0);
    EXPECT_EQ(used, 0);
}

// A thread asked to finish (the player's at shut-down) runs every job queued before, the one under
// way first, and its results are used on the main thread while it is joined; a job asked for later
// is refused, and the thread ends after the last.
TEST(BusWorker, AFinishingThreadRunsTheQueuedJobsAndUsesTheirResultsThenEnds) {
    vortle::MainThreadCalls calls;
    vortle::BusWorker w(calls);
    w.start(false);
    Latch latch;
    std::atomic<bool> runningDone{false};
    int used = 0;
    std::vector<int> seen;
    ASSERT_TRUE(PostLatched(w, latch, runningDone, used));
    ASSERT_TRUE(testsupport::ServeUntil(calls, [&] { return latch.entered.load(); }));
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(w.Post<int>(vortle::BusWorker::kAlways, [i] { return i; }, [&](int v) { seen.push_back(v); }));

    w.FinishQueued();
    EXPECT_FALSE(w.Post<int>(vortle::BusWorker::kAlways, [] { return 4; }, [&](int v) { seen.push_back(v); }));
    EXPECT_FALSE(w.Finished());
    latch.open.set_value();
    EXPECT_TRUE(w.WaitFor(10'000'000));
    EXPECT_TRUE(runningDone.load());
    EXPECT_EQ(used, 1);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}
