// The stream thread without the window: a worker thread that runs a StreamIntake (start steps,
// one turn per pass of its loop, end steps), held at the top of its loop, before each block read
// and in its queue polls. The programs' TGetTSThread derives from it.
#pragma once

#include "common/Threads.h"
#include "common/stream/StreamIntake.h"

namespace vortle::stream {

class GetTSThreadBase : public vortle::WorkerThread, private IntakeHost {
public:
    explicit GetTSThreadBase(StreamIntake& intake, vortle::MainThreadCalls& calls = vortle::MainThreadCalls::instance())
        : vortle::WorkerThread(calls), intake_(intake) {}
    ~GetTSThreadBase() override;

protected:
    void Execute() override;

private:
    bool StopRequested() const override { return Terminated(); }
    bool HoldPoint() override { return PassGate(); }
    void RunOnMainThread(const std::function<void()>& fn) override { Synchronize(fn); }

    StreamIntake& intake_;
};

}  // namespace vortle::stream
