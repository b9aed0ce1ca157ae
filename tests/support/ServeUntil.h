// Serves the calls a thread makes to the main thread until a condition holds: true as soon as it
// does, false when it still does not after a long wait (a test failure, never a timing figure).
#pragma once

#include <chrono>

#include "common/Threads.h"

namespace testsupport {

template <typename Pred>
bool ServeUntil(vortle::MainThreadCalls& calls, Pred pred,
                std::chrono::steady_clock::duration patience = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + patience;
    for (;;) {
        calls.serve();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        // Wakes at once when a call is queued; a condition that comes with no call is looked at
        // again each millisecond.
        calls.waitForWork(1000);
    }
}

}  // namespace testsupport
