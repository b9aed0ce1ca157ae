// The window's thread's share of the USB bus, for the benchmarks: a handler is run with the bus
// thread held, so every round trip and chip wait counted meanwhile is the window's thread's; then
// the bus thread does its jobs, and the window's thread takes their results with the bus thread
// held again, so what it does on the bus with them counts as the window's too.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "BusTally.h"
#include "common/BusWorker.h"
#include "common/Threads.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"

namespace bench {

struct Split {
    BusFigure window;  // on the window's thread
    BusFigure bus;     // on the bus thread
};

// The traffic of `fn` (round trips, waits), from the box's counters and the tally clock: the
// waits made on the calling thread, or those made on `thread` (the bus thread, whose work `fn`
// lets run). Other threads' waits (a stream thread's pauses) count for neither.
struct Tally {
    sim::SimBox& box;
    TallyClock& clock;
    BusFigure of(const std::function<void()>& fn, std::optional<std::thread::id> thread = std::nullopt) {
        const std::uint64_t reads = box.mpsse(0).traffic().reads;
        clock.reset(thread.value_or(std::this_thread::get_id()));
        fn();
        BusFigure f;
        f.roundTrips = static_cast<double>(box.mpsse(0).traffic().reads - reads);
        f.waitsMs = static_cast<double>(clock.waitedMicros()) / 1000.0;
        return f;
    }
};

inline void add(BusFigure& sum, const BusFigure& f) {
    sum.roundTrips += f.roundTrips;
    sum.waitsMs += f.waitsMs;
}
inline void divide(BusFigure& f, int n) {
    f.roundTrips /= n;
    f.waitsMs /= n;
}

// The default scenario's simulated box on virtual time, its waits tallied.
struct SimRig {
    platform::VirtualClock virtualClock;
    std::shared_ptr<sim::SimBox> box = std::make_shared<sim::SimBox>(sim::Scenario::builtin("default"), virtualClock);
    TallyClock clock{virtualClock, [b = box.get()] { return b->mpsse(0).traffic().writes; }};
    sim::SimFtdiLibrary sim{box};
    platform::RecordingMessageSink messages;
};

// Serves the bus thread's hand-backs to the window's thread while `busy` says work is still under way.
template <class Busy>
void ServeWhile(vortle::MainThreadCalls& calls, Busy busy) {
    while (busy()) {
        calls.serve();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// A job that holds the bus thread until released (the jobs queued before it done first).
struct Hold {
    std::promise<void> release;
    std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::thread::id> thread = std::make_shared<std::thread::id>();  // the bus thread, once reached
    explicit Hold(vortle::BusWorker& worker) {
        worker.Post(vortle::BusWorker::kAlways, [released = release.get_future().share(), busy = busy,
                                                  thread = thread]() -> std::function<void()> {
            *thread = std::this_thread::get_id();
            *busy = true;
            released.wait();
            return {};
        });
    }
    void reached() const {
        while (!*busy) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

// One handler with the bus thread kept busy by a job that waits (a handler may hold and release
// the thread itself): the window's part, then the bus thread's part up to a second such job, then
// the window's thread takes the results with the bus thread held again (what it does on the bus
// then, as the decisions made from a reading, blocks it too), then whatever the results posted.
inline Split measureOnce(Tally& t, vortle::BusWorker* worker, vortle::BusWorker::Kind kind, vortle::MainThreadCalls& calls,
                  const std::function<void()>& handler) {
    Split s;
    std::optional<Hold> first;
    if (worker) {
        first.emplace(*worker);
        first->reached();
    }
    s.window = t.of(handler);
    if (worker) {
        Hold second(*worker);
        const std::thread::id busThread = *first->thread;
        s.bus = t.of([&] {
            first->release.set_value();
            second.reached();
        }, busThread);
        // A held result is taken as the window's next tick would take it.
        add(s.window, t.of([&] {
            ServeWhile(calls, [&] {
                worker->TakeResults(kind);
                return worker->Pending(kind);
            });
        }));
        add(s.bus, t.of([&] {
            second.release.set_value();
            ServeWhile(calls, [&] { return worker->Pending(kind) || worker->Pending(vortle::BusWorker::kAlways); });
        }, busThread));
    }
    return s;
}

}  // namespace bench
