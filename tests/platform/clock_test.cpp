#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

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

// A wait gives the processor away for its whole length: the thread's own processor time stays far
// below the wait (a spinning wait would use all of it), short waits included. A loaded machine can
// charge a sleeping thread a little time now and then, so the best of three rounds counts; a
// spinning wait loses every round.
TEST(SteadyClock, WaitsSleepInsteadOfSpinning) {
    auto threadCpuMicros = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    };
    platform::SteadyClock clock;
    constexpr std::int64_t kWaited = 40000;
    for (const std::int64_t us : {500, 1500, 20000}) {
        std::int64_t bestCpu = kWaited;
        for (int round = 0; round < 3; ++round) {
            const auto cpu0 = threadCpuMicros();
            const auto start = clock.nowMicros();
            std::int64_t waited = 0;
            while (waited < kWaited) {
                EXPECT_TRUE(clock.waitMicroseconds(us));
                waited += us;
            }
            EXPECT_GE(clock.nowMicros() - start, waited);
            bestCpu = std::min(bestCpu, threadCpuMicros() - cpu0);
        }
        EXPECT_LT(bestCpu, kWaited / 4) << us << " us waits";
    }
}
