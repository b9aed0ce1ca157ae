// Time source of the hardware access and the simulated box: steady_clock in the programs,
// virtual time in tests.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since an arbitrary origin; never goes backwards.
    virtual std::int64_t nowMicros() const = 0;
    // Sleeps (or, for a virtual clock, advances) at least the given time.
    virtual void sleepMicros(std::int64_t us) = 0;
    // The microsecond wait of the hardware access: at least the given time. Returns true when the
    // high-resolution counter served it; false when it fell back to the millisecond tick (callers
    // treat that as a failure).
    virtual bool waitMicroseconds(std::int64_t us) = 0;
    // Milliseconds tick, as the system's tick count.
    std::int64_t tickMs() const { return nowMicros() / 1000; }
};

// steady_clock; every wait sleeps (no wait spins).
class SteadyClock final : public Clock {
public:
    std::int64_t nowMicros() const override;
    void sleepMicros(std::int64_t us) override;
    bool waitMicroseconds(std::int64_t us) override;
};

// Virtual time for tests: time moves only when someone waits or calls advance(). Thread-safe.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::int64_t startMicros = 0) : now_(startMicros) {}
    std::int64_t nowMicros() const override;
    void sleepMicros(std::int64_t us) override;
    bool waitMicroseconds(std::int64_t us) override;
    void advance(std::int64_t us);
    // Makes waitMicroseconds report the millisecond fallback.
    void setHighResolution(bool on);

private:
    std::int64_t now_;
    bool highRes_ = true;
};

// The clock of the process (a SteadyClock unless replaced).
Clock& systemClock();

}  // namespace platform
