// The stream thread without the window: a worker thread that runs a StreamIntake (start steps,
// one turn per pass of its loop, end steps), held at the top of its loop, before each block read
// and in its queue polls. The programs' TGetTSThread derives from it and adds what it takes from
// the main thread at each hold point and does at its start and end.
#pragma once

#include <atomic>

#include "common/Threads.h"
#include "common/stream/StreamIntake.h"

namespace vortle::stream {

class GetTSThreadBase : public vortle::WorkerThread, private IntakeHost {
public:
    explicit GetTSThreadBase(StreamIntake& intake, vortle::MainThreadCalls& calls = vortle::MainThreadCalls::instance())
        : vortle::WorkerThread(calls), intake_(intake) {}
    ~GetTSThreadBase() override;

    // Loop passes made (for tests and diagnostics).
    long passes() const { return passes_.load(); }

protected:
    void Execute() override;
    // Run on the thread after every pass of the hold point (the thread holds nothing there).
    virtual void AtHoldPoint() {}
    // Run on the thread when it is first released, before the intake's start steps, and after
    // the intake's end steps.
    virtual void Starting() {}
    virtual void Ending() {}
    // Ends the thread (for the destructors of derived threads, while their overrides exist).
    void EndNow();

private:
    bool gate();
    bool StopRequested() const override { return Terminated(); }
    bool HoldPoint() override { return gate(); }
    void RunOnMainThread(const std::function<void()>& fn) override { Synchronize(fn); }
    void PostToMainThread(std::function<void()> fn) override { Post(std::move(fn)); }

    StreamIntake& intake_;
    std::atomic<long> passes_{0};
};

}  // namespace vortle::stream
