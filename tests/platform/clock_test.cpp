#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include <sys/resource.h>

#include "platform/Clock.h"

TEST(VirtualClock, MovesOnlyWhenWaitedOnAndReportsItsResolution) {
    platform::VirtualClock clock(1000);
    EXPECT_EQ(clock.nowMicros(), 1000);
    EXPECT_TRUE(clock.waitMicroseconds(250));
    EXPECT_EQ(clock.nowMicros(), 1250);
    clock.setHighResolution(false);
    EXPECT_FALSE(clock.waitMicroseconds(10));
    clock.sleepMicros(-5);
    EXPECT_EQ(clock.nowMicros(), 1260);
}

TEST(SteadyClock, WaitLastsAtLeastTheTimeAsked) {
    platform::SteadyClock clock;
    const auto start = clock.nowMicros();
    EXPECT_TRUE(clock.waitMicroseconds(3000));
    EXPECT_GE(clock.nowMicros() - start, 3000);
}

// A wait gives the processor away for its whole length instead of spinning on the clock. Every wait
// hands the processor over of its own accord (a voluntary context switch of the thread: a loop on
// the clock, with or without yielding, makes none), whatever else the machine runs; and long waits
// cost the thread next to no processor time (a spinning wait burns its share of the whole wait,
// a wait in tiny sleeps a good part of it), which holds on a loaded machine too, where a sleeping
// thread pays a little time at each wake-up and short waits wake up often. The best of three
// rounds counts.
TEST(SteadyClock, WaitsSleepInsteadOfSpinning) {
    auto thread = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        struct Use {
            std::int64_t cpuMicros;
            long voluntarySwitches;
        };
        return Use{static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000, u.ru_nvcsw};
    };
    platform::SteadyClock clock;
    constexpr std::int64_t kWaited = 40000;
    for (const std::int64_t us : {500, 1500, 20000}) {
        const long waits = static_cast<long>(kWaited / us);
        std::int64_t bestCpu = kWaited;
        long bestSwitches = 0;
        for (int round = 0; round < 3; ++round) {
            const auto before = thread();
            const auto start = clock.nowMicros();
            for (long i = 0; i < waits; ++i) EXPECT_TRUE(clock.waitMicroseconds(us));
            EXPECT_GE(clock.nowMicros() - start, waits * us);
            const auto after = thread();
            bestCpu = std::min(bestCpu, after.cpuMicros - before.cpuMicros);
            bestSwitches = std::max(bestSwitches, after.voluntarySwitches - before.voluntarySwitches);
        }
        EXPECT_GE(bestSwitches, waits) << us << " us waits: a wait kept the processor";
        if (us >= 20000) {
            EXPECT_LT(bestCpu, kWaited / 8) << us << " us waits";
        }
    }
}
