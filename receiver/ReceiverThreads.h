// The receiver's worker threads as shells on vortle::WorkerThread: created (held or running),
// held and resumed at their gate, terminated and joined while the main thread serves their
// synchronised calls. The work of each loop is added by the stream intake, the constellation and
// the web report.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "common/BusWorker.h"
#include "common/Threads.h"
#include "common/report/WebReport.h"
#include "common/stream/AnalysisRing.h"
#include "common/stream/GetTSThreadBase.h"
#include "common/stream/IntakeState.h"
#include "common/stream/StreamIntake.h"
#include "receiver/Core.h"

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

// Reads the transport stream from channel B: runs the window's stream intake (start steps, one
// turn per pass of its loop, end steps), held at the top of its loop, before each block and in its
// queue polls. The window's running flag follows the thread: set when its work starts, cleared
// when it ends. At each hold point the thread takes what the main thread changed for it: a new
// symbol rate (flagged by SymbolRateChanged, with the ring's target count set with it) and the
// locked DVB mode.
class TGetTSThread final : public vortle::stream::GetTSThreadBase {
public:
    // ring: the analysis ring, whose target count follows a new symbol rate (may be null).
    TGetTSThread(vortle::stream::StreamIntake& intake, vortle::stream::IntakeState& intakeState,
                 ReceiverState& state, vortle::MainThreadCalls& calls, vortle::stream::AnalysisRing* ring = nullptr);
    ~TGetTSThread() override;

protected:
    void AtHoldPoint() override;
    void Starting() override { state_.TSThreadRunning = true; }
    void Ending() override { state_.TSThreadRunning = false; }

private:
    vortle::stream::StreamIntake& intake_;
    vortle::stream::IntakeState& intakeState_;
    ReceiverState& state_;
    vortle::stream::AnalysisRing* ring_;
};

// The receiver's bus thread: the constellation's samples and the measurement tick's reading are
// read here, in the order they were asked for, and handed to the main thread, which keeps the
// samples in the ring and draws the constellation once per measurement tick, and shows the
// tick's reading; the search again and the cold reset (a tuning job) run here too, the latest
// one in place of one not yet started. A sample or a reading still pending is not asked for
// twice. Held (between jobs) while a measurement tick reads the lock status on the main thread.
class TConstellThread final : public vortle::BusWorker {
public:
    enum JobKind : Kind {
        ConstellationSample = 1,
        MeasurementTick = vortle::rx::MeasurementCore::kTickReadJob,
        TuningJob = vortle::rx::TuningCore::kTuningJob,
    };
    // threaded false: the samples are read at once on the caller's thread (tests).
    explicit TConstellThread(vortle::MainThreadCalls& calls, bool threaded = true) : BusWorker(calls, threaded) {}
};

// Builds and posts the web report every 400 ms: copies the displayed values on the main thread,
// builds the report, logs a line, posts it, and has the main thread show the outcome.
class TWebThread final : public ShellThread {
public:
    using Gather = std::function<vortle::report::GatheredReport()>;
    using Show = std::function<void(const vortle::report::ReportDisplay&)>;

    using ShellThread::ShellThread;
    // gather and show run on the main thread; dir is the working directory.
    TWebThread(vortle::MainThreadCalls& calls, vortle::report::MeasurementLog& log,
               std::atomic<std::uint16_t>& failures, Gather gather, Show show, const QString& dir,
               vortle::report::PostFunction post = vortle::report::PostReport);
    ~TWebThread() override;

    // The three display texts: "=======", "0" and "....." at creation.
    vortle::report::ReportDisplay Display() const;

protected:
    void Execute() override;

private:
    std::unique_ptr<vortle::report::WebReportCycle> cycle_;
    Gather gather_;
    Show show_;
    mutable std::mutex displayMutex_;
    vortle::report::ReportDisplay display_;
};

}  // namespace receiver
