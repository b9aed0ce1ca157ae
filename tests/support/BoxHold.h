// Holds a program's worker thread inside the simulated box until the test releases it: the thread
// stops at a known point of its bus work (a pin change of the NIM bridge, or the NIM reset) while
// the test's own thread, never held, does what it wants to try meanwhile.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sim/SimBox.h"

namespace testsupport {

class BoxHold {
public:
    // At the after-th pin change of the NIM bridge made by another thread.
    BoxHold(sim::SimBox& box, int after) : box_(box) {
        id_ = box.addGpioObserver([this, after](int bridge, sim::GpioPort, std::uint8_t, std::uint8_t) {
            if (bridge == 0 && !testThread() && ++seen_ == after) hold();
        });
    }
    struct AtNimReset {};
    // When another thread first asserts the NIM reset.
    BoxHold(sim::SimBox& box, AtNimReset) : box_(box) {
        id_ = box.addResetObserver([this](bool asserted) {
            if (asserted && !testThread() && ++seen_ == 1) hold();
        });
    }
    ~BoxHold() {
        release();
        box_.removeObserver(id_);
    }
    BoxHold(const BoxHold&) = delete;
    BoxHold& operator=(const BoxHold&) = delete;

    bool holding() {
        std::lock_guard lock(mutex_);
        return holding_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released = true;
        released_.notify_all();
    }
    // Set by release(), for the test's own thread.
    bool released = false;

private:
    bool testThread() const { return std::this_thread::get_id() == test_; }
    void hold() {
        std::unique_lock lock(mutex_);
        holding_ = true;
        released_.wait(lock, [this] { return released; });
    }

    sim::SimBox& box_;
    const std::thread::id test_ = std::this_thread::get_id();
    int id_ = 0;
    std::atomic<int> seen_{0};
    std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
};

}  // namespace testsupport
