// The receiver's worker threads as shells on vortle::WorkerThread: created (held or running),
// held and resumed at their gate, terminated and joined while the main thread serves their
// synchronised calls. The work of each loop is added by the stream intake, the constellation and
// the web report.
#pragma once

#include <atomic>
#include <functional>

#include "common/Threads.h"

namespace receiver {

class ShellThread : public vortle::WorkerThread {
public:
    using vortle::WorkerThread::WorkerThread;
    // One pass of the loop body; empty until its work is built. Runs on the thread.
    std::function<void()> Body;
    // Loop passes made (for tests and diagnostics).
    long passes() const { return passes_.load(); }

protected:
    void Execute() override;

private:
    std::atomic<long> passes_{0};
};

// Reads the transport stream from channel B.
class TGetTSThread final : public ShellThread {
public:
    using ShellThread::ShellThread;
    // Starts the service-table analysis timer on the main thread (filled by the stream intake).
    std::function<void()> ApplyAnalysisTimer;
    ~TGetTSThread() override;
};

// Has the main thread redraw the constellation once per measurement tick.
class TConstellThread final : public ShellThread {
public:
    using ShellThread::ShellThread;
    ~TConstellThread() override;
};

// Builds and posts the web report every 400 ms.
class TWebThread final : public ShellThread {
public:
    using ShellThread::ShellThread;
    ~TWebThread() override;
};

}  // namespace receiver
