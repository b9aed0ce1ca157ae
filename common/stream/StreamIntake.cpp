/*
 * Drives one stream thread's reading without owning the thread. The constructor wires the
 * assembler's loss, interruption and return callbacks. Begin (PrepareChannel, then Start) resets
 * the counters and tells the sinks. Each Turn reads blocks through the assembler and hands each to
 * every sink in list order, and End tells the sinks and switches the analysis timer. Begin,
 * PrepareChannel, Start, Turn and End each set host_, which the callbacks read, so a loss or
 * interruption after End reaches no one. Calls to the main thread are either posted and guarded by
 * alive_, or run through RunOnMainThread.
 */
#include "common/stream/StreamIntake.h"

namespace vortle::stream {

StreamIntake::StreamIntake(hw::D2XXUnit2devices& ftdi, platform::Clock& clock, platform::MessageSink& sink,
                           IntakeState& state, StreamProfile profile, BlockSinkList sinks, IntakeEvents* events,
                           hw::Channel channel)
    : ftdi_(ftdi),
      sink_(sink),
      state_(state),
      profile_(std::move(profile)),
      sinks_(std::move(sinks)),
      events_(events),
      clock_(clock),
      assembler_(ftdi, clock, state, profile_, [this] { if (host_) HandleTSLost(*host_); }, channel) {
    assembler_.SetInterruptionHandler([this](const ChannelInterruption& i) {
        if (!host_ || !events_) return;
        // The weak pointer lets the posted call see whether the intake was destroyed before the
        // main thread got to it, since alive_ dies with the intake.
        host_->PostToMainThread([this, i, alive = std::weak_ptr<char>(alive_)] {
            if (alive.lock()) events_->StreamInterrupted(i);
        });
    });
    assembler_.SetReturnHandler([this](const ChannelInterruption& i) {
        if (!host_ || !events_) return;
        host_->PostToMainThread([this, i, alive = std::weak_ptr<char>(alive_)] {
            if (alive.lock()) events_->StreamReturned(i);
        });
    });
}

void StreamIntake::Begin(IntakeHost& host) {
    PrepareChannel(host);
    Start(host);
}

void StreamIntake::PrepareChannel(IntakeHost& host) {
    host_ = &host;
    if (profile_.errorBoxOffInThread) ftdi_.setErrorDisplay(false);
    assembler_.RestartChannelB(sink_);
}

void StreamIntake::Start(IntakeHost& host) {
    host_ = &host;
    state_.TSThreadRunning.store(true);
    for (BlockSink* s : sinks_) s->threadStarted();
    state_.TotalBytesReceived.store(0);
    dropsCounted_ = false;
    droppedSaid_ = 0;
    droppedSaidMs_.reset();
}

void StreamIntake::Turn(IntakeHost& host) {
    host_ = &host;
    for (BlockSink* s : sinks_) s->turnStarted();

    // A terminate ends the reading, never the hand-over of a block already read and counted.
    while (!host.StopRequested() && readBlock(host)) {
        handOver(host);
        sayDroppedBytes(host, false);
        // The sinks pass on what they gathered before the thread may wait.
        if (!assembler_.BlockAtHand()) endBatch();
        if (host.HoldPoint()) break;
    }
    endBatch();
    sayDroppedBytes(host, false);
    // Only when no partial block is gathered and no stop was asked does the pass end by letting
    // the assembler wait for a full block's bytes, bounded by 3000.
    if (assembler_.blockLength() == 0 && !host.StopRequested()) assembler_.WaitForBytes(kTSBlockSize, 3000, host);
}

bool StreamIntake::readBlock(IntakeHost& host) {
    if (!assembler_.ReadBlock(host)) return false;
    state_.TotalBytesReceived.fetch_add(assembler_.blockLength(), std::memory_order_relaxed);
    return true;
}

void StreamIntake::endBatch() {
    if (!batchOpen_) return;
    batchOpen_ = false;
    for (BlockSink* s : sinks_) s->batchEnded();
}

void StreamIntake::handOver(IntakeHost& host) {
    batchOpen_ = true;
    // At the thread's first block the drop count so far is taken as already said, so bytes dropped
    // while joining mid-packet are never reported; Start clears dropsCounted_ for the next thread.
    if (!dropsCounted_) {
        dropsCounted_ = true;
        droppedSaid_ = state_.DroppedByteCount.load(std::memory_order_relaxed);
    }
    const TsBlock block(assembler_.block());
    for (BlockSink* s : sinks_) {
        s->consume(block);
        if (s->AnalysisTimerRequested()) postAnalysisTimer(host);
    }
}

bool StreamIntake::takeAnalysisTimerRequests() {
    bool wanted = false;
    // The take stands before the ||, so every sink's request is cleared even after one was found
    // set.
    for (BlockSink* s : sinks_) wanted = s->TakeAnalysisTimerRequest() || wanted;
    return wanted;
}

void StreamIntake::postAnalysisTimer(IntakeHost& host) {
    if (!events_) {
        takeAnalysisTimerRequests();
        return;
    }
    // One request on its way at a time; the main thread switches the timer on when it gets to
    // it, unless the thread's end or a loss took the request first.
    if (timerPosted_.exchange(true)) return;
    host.PostToMainThread([this, alive = std::weak_ptr<char>(alive_)] {
        if (!alive.lock()) return;
        // The flag is cleared before the requests are taken, so a request made after this take can
        // post a new call.
        timerPosted_.store(false);
        if (takeAnalysisTimerRequests()) events_->ApplyAnalysisTimer(true);
    });
}

void StreamIntake::applyAnalysisTimer(IntakeHost& host) {
    if (!events_) {
        takeAnalysisTimerRequests();
        return;
    }
    host.RunOnMainThread([this] { events_->ApplyAnalysisTimer(takeAnalysisTimerRequests()); });
}

void StreamIntake::HandleTSLost(IntakeHost& host) {
    for (BlockSink* s : sinks_) s->streamLost();
    const bool ioError = state_.LastChannelStatus.load() == platform::FT_IO_ERROR;
    state_.TSThreadRunning.store(false);
    if (!events_) {
        takeAnalysisTimerRequests();
        return;
    }
    host.RunOnMainThread([this, ioError] {
        events_->StreamLost(ioError);
        events_->ApplyAnalysisTimer(takeAnalysisTimerRequests());
    });
}

void StreamIntake::sayDroppedBytes(IntakeHost& host, bool last) {
    if (!dropsCounted_ || !events_) return;
    const std::uint64_t dropped = state_.DroppedByteCount.load(std::memory_order_relaxed);
    if (dropped <= droppedSaid_) return;
    const std::int64_t nowMs = clock_.nowMicros() / 1000;
    // Example: said 3000, count now 5000, last report 4000 ms ago: skipped. Once 10000 ms have
    // passed, or with last set, or with no report yet, 2000 bytes are posted and said becomes
    // 5000.
    if (!last && droppedSaidMs_ && nowMs - *droppedSaidMs_ < kDropReportSpacingMs) return;
    const std::uint64_t bytes = dropped - droppedSaid_;
    droppedSaid_ = dropped;
    droppedSaidMs_ = nowMs;
    host.PostToMainThread([this, bytes, alive = std::weak_ptr<char>(alive_)] {
        if (alive.lock()) events_->StreamBytesDropped(bytes);
    });
}

void StreamIntake::End(IntakeHost& host) {
    host_ = &host;
    sayDroppedBytes(host, true);
    for (BlockSink* s : sinks_) s->threadEnding();
    state_.TSThreadRunning.store(false);
    applyAnalysisTimer(host);
    // From here on the assembler's loss callback does nothing until Begin, Start or Turn sets a
    // host again.
    host_ = nullptr;
}

}  // namespace vortle::stream
