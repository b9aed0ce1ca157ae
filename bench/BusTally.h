// What the I2C bus costs, for the benchmarks: a clock that forwards to another and tallies the
// waits of the hardware access made on one thread (the caller's, or the bus thread's), and the
// figures that follow from them.
//
// A wait of the hardware access (waitMicroseconds) is a chip's: the repeater's settling, a
// calibration, the pauses between samples. Between two waits the bus traffic could at best go
// in one USB round trip, so the floor of an operation is one round trip per stretch of traffic
// between waits, plus the waits. The bus time is the round trips it really makes at 1 ms each
// (the bridge's latency timer, and about a full-speed frame), plus the waits: what a real box
// costs, whatever the emulation or simulation spends on a round trip of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "platform/Clock.h"

namespace bench {

class TallyClock final : public platform::Clock {
public:
    // busWrites: USB writes to the bridge's I2C channel so far (a stretch is a run of them).
    TallyClock(platform::Clock& inner, std::function<std::uint64_t()> busWrites)
        : inner_(inner), busWrites_(std::move(busWrites)), thread_(std::this_thread::get_id()) {}

    std::int64_t nowMicros() const override { return inner_.nowMicros(); }
    void sleepMicros(std::int64_t us) override { inner_.sleepMicros(us); }
    bool waitMicroseconds(std::int64_t us) override {
        if (std::this_thread::get_id() == thread_) {
            closeStretch();
            waitedMicros_ += us;
        } else {
            elsewhereMicros_ += us;
        }
        return inner_.waitMicroseconds(us);
    }

    // Starts a new tally of the waits made on `thread` (the calling thread by default). Another
    // thread's tally is read once that thread's work is known to be done.
    void reset(std::thread::id thread = std::this_thread::get_id()) {
        thread_ = thread;
        waitedMicros_ = 0;
        elsewhereMicros_ = 0;
        stretches_ = 0;
        lastWrites_ = busWrites_();
    }
    std::int64_t waitedMicros() const { return waitedMicros_; }
    // The waits made on every other thread meanwhile (read once their work is known to be done).
    std::int64_t elsewhereMicros() const { return elsewhereMicros_; }
    // Stretches of bus traffic between waits, the one still open included.
    int stretches() {
        closeStretch();
        return stretches_;
    }
    // Ends the open stretch (at the end of an operation: the next one does not share its round
    // trip).
    void closeStretch() {
        const std::uint64_t w = busWrites_();
        if (w != lastWrites_) ++stretches_;
        lastWrites_ = w;
    }

private:
    platform::Clock& inner_;
    std::function<std::uint64_t()> busWrites_;
    std::atomic<std::thread::id> thread_;
    std::atomic<std::int64_t> waitedMicros_{0};
    std::atomic<std::int64_t> elsewhereMicros_{0};
    int stretches_ = 0;
    std::uint64_t lastWrites_ = 0;
};

// One operation's figures, per operation.
struct BusFigure {
    std::string name;
    std::string key;            // name=value key prefix
    double transactions = 0;    // I2C transfers (STOPs on the bus)
    double roundTrips = 0;      // USB round trips (a write and the read of its replies)
    double waitsMs = 0;         // the chips' waits
    double stretches = 0;       // runs of bus traffic between waits
    double measuredMs = -1;     // wall time where it was measured (< 0: not measured)

    double busMs() const { return roundTrips * 1.0 + waitsMs; }    // at 1 ms per round trip
    double floorMs() const { return stretches * 1.0 + waitsMs; }   // one round trip per stretch
};

inline void printHeader() {
    std::printf("%-26s %8s %8s %9s %9s %9s %10s\n", "per operation", "I2C", "round", "waits ms", "bus ms",
                "floor ms", "measured");
    std::printf("%-26s %8s %8s %9s %9s %9s %10s\n", "", "transf.", "trips", "", "(1 ms/RT)", "", "ms");
}

inline void printRow(const BusFigure& f) {
    char measured[32] = "-";
    if (f.measuredMs >= 0) std::snprintf(measured, sizeof measured, "%.2f", f.measuredMs);
    std::printf("%-26s %8.1f %8.1f %9.2f %9.2f %9.2f %10s\n", f.name.c_str(), f.transactions, f.roundTrips, f.waitsMs,
                f.busMs(), f.floorMs(), measured);
}

// name=value lines of a figure.
inline void printValues(const BusFigure& f) {
    std::printf("%s_round_trips=%.1f\n%s_waits_ms=%.2f\n%s_bus_ms=%.2f\n%s_floor_ms=%.2f\n", f.key.c_str(), f.roundTrips,
                f.key.c_str(), f.waitsMs, f.key.c_str(), f.busMs(), f.key.c_str(), f.floorMs());
    if (f.measuredMs >= 0) std::printf("%s_measured_ms=%.2f\n", f.key.c_str(), f.measuredMs);
}

}  // namespace bench
