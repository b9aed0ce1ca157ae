#include "receiver/ReceiverThreads.h"

#include <chrono>
#include <thread>

namespace receiver {

void ShellThread::Execute() {
    while (!PassGate()) {
        if (Body) Body();
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
        passes_.fetch_add(1);
    }
}

// Each derived thread ends itself before its members go (the base destructor would join a thread
// still running the derived Execute).
// The thread as the intake sees it: the hold point also hands the thread what the main thread
// changed for it.
class TGetTSThread::Host final : public vortle::stream::IntakeHost {
public:
    explicit Host(TGetTSThread& t) : t_(t) {}
    bool StopRequested() const override { return t_.Terminated(); }
    bool HoldPoint() override {
        const bool stop = t_.PassGate();
        t_.takeMainThreadChanges();
        return stop;
    }
    void RunOnMainThread(const std::function<void()>& fn) override { t_.Synchronize(fn); }

private:
    TGetTSThread& t_;
};

TGetTSThread::TGetTSThread(vortle::stream::StreamIntake& intake, vortle::stream::IntakeState& intakeState,
                           ReceiverState& state, vortle::MainThreadCalls& calls, vortle::stream::AnalysisRing* ring)
    : vortle::stream::GetTSThreadBase(intake, calls),
      intake_(intake),
      intakeState_(intakeState),
      state_(state),
      ring_(ring) {}

void TGetTSThread::takeMainThreadChanges() {
    intakeState_.DvbMode.store(state_.LockedDvbMode.load(), std::memory_order_relaxed);
    // The symbol rate and the ring's target are written before the flag is raised, so they are
    // whole when the flag is seen.
    if (state_.SymbolRateChanged.exchange(false)) {
        intakeState_.SymbolRateKs.store(static_cast<int>(state_.SymbolRateKs), std::memory_order_relaxed);
        if (ring_) ring_->SetTargetCount(state_.AnalysisRingTarget);
        intakeState_.SymbolRateEntered(intake_.profile());
    }
}

void TGetTSThread::Execute() {
    Host host(*this);
    // Created held: the work (channel restart, running flag) starts only when released.
    if (!PassGate()) {
        takeMainThreadChanges();
        state_.TSThreadRunning = true;
        intake_.Begin(host);
        while (!PassGate()) {
            takeMainThreadChanges();
            intake_.Turn(host);
            passes_.fetch_add(1);
        }
    }
    intake_.End(host);
    state_.TSThreadRunning = false;
}

TGetTSThread::~TGetTSThread() {
    if (Started() && !Finished()) {
        Terminate();
        Resume();
        WaitFor();
    }
}
TConstellThread::~TConstellThread() {
    Terminate();
    Resume();
    WaitFor();
}
TWebThread::~TWebThread() {
    Terminate();
    Resume();
    WaitFor();
}

}  // namespace receiver
