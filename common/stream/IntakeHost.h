// What the intake needs of the thread that runs it, and what it tells the window.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ftdi/FtdiLibrary.h"

namespace vortle::stream {

// The running thread: its terminate request, its hold point and its calls to the main thread.
class IntakeHost {
public:
    virtual ~IntakeHost() = default;
    virtual bool StopRequested() const = 0;
    // The hold point: blocks while the thread is held; true when the thread should end.
    virtual bool HoldPoint() = 0;
    // Runs fn on the main thread and waits for it.
    virtual void RunOnMainThread(const std::function<void()>& fn) = 0;
    // Has fn run on the main thread without waiting for it, so that the reading goes on whatever
    // the main thread is busy with. Without a main thread of its own, the host runs it at once.
    virtual void PostToMainThread(std::function<void()> fn) { RunOnMainThread(fn); }
};

// A fault of the stream channel that ended before it became a stream loss: the channel calls
// that failed, from the first failure to the last, and the last status they gave. The blocks
// went on to every consumer afterwards.
struct ChannelInterruption {
    platform::FT_STATUS status = platform::FT_OK;
    std::uint32_t failedCalls = 0;
    std::int64_t durationMs = 0;
    // Bytes the block assembly dropped from the first failure until the channel gave bytes again.
    std::uint64_t droppedBytes = 0;
};

// The window's side; every call runs on the main thread.
class IntakeEvents {
public:
    virtual ~IntakeEvents() = default;
    // Switch the analysis timer (`TmrAnalyseDVB`) on or off.
    virtual void ApplyAnalysisTimer(bool enable) = 0;
    // The stream was lost (the channel failed for longer than a passing fault, or could not be
    // purged at the thread's start); ioError when the channel reported FT_IO_ERROR (the window
    // shows the loss on its stream LEDs; the scanner clears StreamWanted). The thread waits until
    // this has run, so the intake's channel status is the one of the loss while it runs.
    virtual void StreamLost(bool ioError) = 0;
    // The stream channel failed for a while and came back before that made a loss (said once per
    // interruption; the thread does not wait for it).
    virtual void StreamInterrupted(const ChannelInterruption&) {}
    // The stream came back after a loss (StreamLost): the fault that made the loss, with the
    // blocks going on to every consumer again (an armed recording in a new file). The thread does
    // not wait for it.
    virtual void StreamReturned(const ChannelInterruption&) {}
    // Bytes of the stream that reached no consumer: the block assembly dropped them (packets cut
    // short, bytes off the packet grid, the oldest bytes in hand beyond its room). Said when the
    // first are dropped and then at most once every StreamIntake::kDropReportSpacingMs, with the
    // bytes dropped since the last report (the thread does not wait for it).
    virtual void StreamBytesDropped(std::uint64_t) {}
};

}  // namespace vortle::stream
