// The waits and sleeps one thread makes on a clock, passed on to the clock itself: what a window's
// thread spends waiting, told from what the bus thread and the others wait on the same clock.
#pragma once

#include <cstdint>
#include <thread>

#include "platform/Clock.h"

namespace testsupport {

class ThreadWaitTally final : public platform::Clock {
public:
    // thread: the one counted (by default the one making the tally).
    explicit ThreadWaitTally(platform::Clock& inner, std::thread::id thread = std::this_thread::get_id())
        : inner_(inner), thread_(thread) {}

    // Microseconds waited or slept on the counted thread since the last reset.
    std::int64_t micros() const { return micros_; }
    void reset() { micros_ = 0; }

    std::int64_t nowMicros() const override { return inner_.nowMicros(); }
    void sleepMicros(std::int64_t us) override {
        count(us);
        inner_.sleepMicros(us);
    }
    bool waitMicroseconds(std::int64_t us) override {
        count(us);
        return inner_.waitMicroseconds(us);
    }

private:
    void count(std::int64_t us) {
        if (std::this_thread::get_id() == thread_) micros_ += us;
    }
    platform::Clock& inner_;
    const std::thread::id thread_;
    std::int64_t micros_ = 0;
};

}  // namespace testsupport
