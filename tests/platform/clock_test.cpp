#include <gtest/gtest.h>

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
