#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform {

namespace {
std::mutex g_virtualMutex;
}

std::int64_t SteadyClock::nowMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::sleepMicros(std::int64_t us) {
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

bool SteadyClock::waitMicroseconds(std::int64_t us) {
    // The thread sleeps for the whole wait, never spins: the wait lasts at least its length and a
    // little more (the scheduler's grain, tens of microseconds). The short waits of the bus are
    // waits for a chip to settle, which a longer wait never harms.
    const std::int64_t end = nowMicros() + us;
    for (std::int64_t now = nowMicros(); now < end; now = nowMicros()) sleepMicros(end - now);
    return true;
}

std::int64_t VirtualClock::nowMicros() const {
    std::lock_guard<std::mutex> lock(g_virtualMutex);
    return now_;
}

void VirtualClock::sleepMicros(std::int64_t us) { advance(us); }

bool VirtualClock::waitMicroseconds(std::int64_t us) {
    advance(us);
    std::lock_guard<std::mutex> lock(g_virtualMutex);
    return highRes_;
}

void VirtualClock::advance(std::int64_t us) {
    if (us <= 0) return;
    std::lock_guard<std::mutex> lock(g_virtualMutex);
    now_ += us;
}

void VirtualClock::setHighResolution(bool on) {
    std::lock_guard<std::mutex> lock(g_virtualMutex);
    highRes_ = on;
}

Clock& systemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace platform
