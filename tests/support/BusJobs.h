// Jobs of a test on a program's bus thread: one that holds the thread until the test lets it go,
// and waiting until everything queued so far is done.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "common/BusWorker.h"
#include "common/Threads.h"
#include "tests/support/ServeUntil.h"

namespace testsupport {

// A job that holds the bus thread, from when the jobs queued before it are done until open() (or
// the end); posted at construction.
class BusGate {
public:
    explicit BusGate(vortle::BusWorker& bus) {
        posted_ = bus.Post(vortle::BusWorker::kAlways, [opened = opened_, entered = entered_]() -> std::function<void()> {
            *entered = true;
            opened.wait();
            return {};
        });
    }
    ~BusGate() { open(); }
    BusGate(const BusGate&) = delete;
    BusGate& operator=(const BusGate&) = delete;
    bool entered() const { return posted_ && *entered_; }
    // Waits until the job holds the thread without serving the window's calls (the results of
    // the jobs before it stay queued for the window's thread meanwhile).
    bool reached() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (posted_ && !*entered_ && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return entered();
    }
    void open() {
        if (isOpen_) return;
        isOpen_ = true;
        open_.set_value();
    }

private:
    std::promise<void> open_;
    std::shared_future<void> opened_ = open_.get_future().share();
    std::shared_ptr<std::atomic<bool>> entered_ = std::make_shared<std::atomic<bool>>(false);
    bool posted_ = false;
    bool isOpen_ = false;
};

// Keeps the bus thread busy with a job of its own from construction until open() (or the end),
// serving the window's calls until the job holds the thread.
class BusyBus : public BusGate {
public:
    BusyBus(vortle::BusWorker& bus, vortle::MainThreadCalls& calls)
        : BusGate(bus), busy_(ServeUntil(calls, [this] { return entered(); })) {}
    // Whether the job holds the thread.
    bool busy() const { return busy_; }

private:
    bool busy_ = false;
};

// Until the bus thread has done everything queued so far and its results were used.
inline bool Drained(vortle::BusWorker& bus, vortle::MainThreadCalls& calls) {
    // In rounds: what a result handed back posts (a job shown that asks for the next) is waited
    // for too, until a round hands back nothing but its own end (at most a hundred rounds).
    for (int round = 0; round < 100; ++round) {
        auto drained = std::make_shared<bool>(false);
        if (!bus.Post(vortle::BusWorker::kAlways,
                      [drained]() -> std::function<void()> { return [drained] { *drained = true; }; }))
            return false;
        int served = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!*drained) {
            served += calls.serve();
            if (*drained) break;
            if (std::chrono::steady_clock::now() >= end) return false;
            calls.waitForWork(1000);
        }
        if (served <= 1) return true;
    }
    return true;
}

}  // namespace testsupport
