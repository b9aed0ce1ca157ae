// What the intake needs of the thread that runs it, and what it tells the window.
#pragma once

#include <functional>

namespace vortle::stream {

// The running thread: its terminate request, its hold point and its synchronised calls.
class IntakeHost {
public:
    virtual ~IntakeHost() = default;
    virtual bool StopRequested() const = 0;
    // The hold point: blocks while the thread is held; true when the thread should end.
    virtual bool HoldPoint() = 0;
    // Runs fn on the main thread and waits for it.
    virtual void RunOnMainThread(const std::function<void()>& fn) = 0;
};

// The window's side; both calls run on the main thread (through a synchronised call).
class IntakeEvents {
public:
    virtual ~IntakeEvents() = default;
    // Switch the analysis timer (`TmrAnalyseDVB`) on or off.
    virtual void ApplyAnalysisTimer(bool enable) = 0;
    // The stream was lost (a queue-status or purge failure); ioError when the channel reported
    // FT_IO_ERROR (the window shows the loss on its stream LEDs; the scanner clears StreamWanted).
    virtual void StreamLost(bool ioError) = 0;
};

}  // namespace vortle::stream
