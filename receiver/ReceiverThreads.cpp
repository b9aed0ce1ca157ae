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

TGetTSThread::TGetTSThread(vortle::stream::StreamIntake& intake, vortle::stream::IntakeState& intakeState,
                           ReceiverState& state, vortle::MainThreadCalls& calls, vortle::stream::AnalysisRing* ring)
    : vortle::stream::GetTSThreadBase(intake, calls),
      intake_(intake),
      intakeState_(intakeState),
      state_(state),
      ring_(ring) {}

void TGetTSThread::AtHoldPoint() {
    intakeState_.DvbMode.store(state_.LockedDvbMode.load(), std::memory_order_relaxed);
    // The symbol rate and the ring's target are written before the flag is raised, so they are
    // whole when the flag is seen.
    if (state_.SymbolRateChanged.exchange(false)) {
        intakeState_.SymbolRateKs.store(static_cast<int>(state_.SymbolRateKs), std::memory_order_relaxed);
        if (ring_) ring_->SetTargetCount(state_.AnalysisRingTarget);
        intakeState_.SymbolRateEntered(intake_.profile());
    }
}

// Each derived thread ends itself before its members go (the base destructor would join a thread
// still running the derived overrides).
TGetTSThread::~TGetTSThread() { EndNow(); }

TWebThread::TWebThread(vortle::MainThreadCalls& calls, vortle::report::MeasurementLog& log,
                       std::atomic<std::uint16_t>& failures, Gather gather, Show show, const QString& dir,
                       vortle::report::PostFunction post)
    : ShellThread(calls),
      cycle_(std::make_unique<vortle::report::WebReportCycle>(log, failures, dir, std::move(post))),
      gather_(std::move(gather)),
      show_(std::move(show)) {}

TWebThread::~TWebThread() {
    Terminate();
    Resume();
    WaitFor();
}

vortle::report::ReportDisplay TWebThread::Display() const {
    std::lock_guard lock(displayMutex_);
    return display_;
}

void TWebThread::Execute() {
    if (!cycle_) {
        ShellThread::Execute();
        return;
    }
    for (;;) {
        // The 400 ms pause, cut short by a terminate.
        for (int slice = 0; slice < 40 && !Terminated(); ++slice)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (PassGate()) return;
        vortle::report::GatheredReport g;
        if (!Synchronize([&] { g = gather_(); }) || Terminated()) return;
        const vortle::report::ReportDisplay d = cycle_->Run(g, QTime::currentTime());
        {
            std::lock_guard lock(displayMutex_);
            display_ = d;
        }
        // A thread stopped during its post shows nothing more.
        if (Terminated()) return;
        if (g.Values.WebOn && !Synchronize([&] { show_(d); })) return;
    }
}

}  // namespace receiver
