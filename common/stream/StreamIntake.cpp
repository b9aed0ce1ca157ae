#include "common/stream/StreamIntake.h"

namespace vortle::stream {

StreamIntake::StreamIntake(hw::D2XXUnit2devices& ftdi, platform::Clock& clock, platform::MessageSink& sink,
                           IntakeState& state, StreamProfile profile, IntakeSinks sinks, IntakeEvents* events,
                           hw::Channel channel)
    : ftdi_(ftdi),
      sink_(sink),
      state_(state),
      profile_(std::move(profile)),
      sinks_(sinks),
      events_(events),
      assembler_(ftdi, clock, state, profile_, [this] { if (host_) HandleTSLost(*host_); }, channel) {}

void StreamIntake::Begin(IntakeHost& host) {
    host_ = &host;
    state_.TSThreadRunning.store(true);
    if (sinks_.pids) sinks_.pids->Reset();
    state_.TotalBytesReceived.store(0);
    if (profile_.errorBoxOffInThread) ftdi_.setErrorDisplay(false);
    assembler_.RestartChannelB(sink_);
}

void StreamIntake::blockArrived() {
    state_.TotalBytesReceived.fetch_add(assembler_.blockLength(), std::memory_order_relaxed);
    if (sinks_.pids && state_.CountPacketsEnabled.load(std::memory_order_relaxed))
        sinks_.pids->CountPIDs(assembler_.block());
}

void StreamIntake::Turn(IntakeHost& host) {
    host_ = &host;
    if (sinks_.player) sinks_.player->ResetBatch();
    if (sinks_.recorder) sinks_.recorder->ApplyRequest();

    bool complete = assembler_.ReadBlock(host);
    if (complete) blockArrived();
    while (complete && !host.StopRequested()) {
        handOver(host);
        if (host.StopRequested() || host.HoldPoint()) break;
        complete = assembler_.ReadBlock(host);
        if (complete) blockArrived();
    }
    if (assembler_.blockLength() == 0 && !host.StopRequested()) assembler_.WaitForBytes(kTSBlockSize, 3000, host);
}

void StreamIntake::handOver(IntakeHost& host) {
    const std::uint8_t* block = assembler_.block();
    if (AnalysisRing* ring = sinks_.ring) {
        switch (ring->OfferBlock(block)) {
            case AnalysisRing::Offer::StoredFirst: applyAnalysisTimer(host); break;
            case AnalysisRing::Offer::SyncMissing: BumpCounter(state_.SyncErrorCount, profile_); break;
            default: break;
        }
    }
    if (host.StopRequested()) return;
    if (sinks_.recorder) sinks_.recorder->OnBlock(block, kTSBlockSize);
    if (sinks_.udp)
        sinks_.udp->SendBlock(block, kTSBlockSize, state_.SymbolRateKs.load(std::memory_order_relaxed),
                              state_.DvbMode.load(std::memory_order_relaxed));
    if (sinks_.player) sinks_.player->OnBlock(block);
}

void StreamIntake::applyAnalysisTimer(IntakeHost& host) {
    if (!events_) {
        if (sinks_.ring) sinks_.ring->SetTimerPending(false);
        return;
    }
    host.RunOnMainThread([this] { events_->ApplyAnalysisTimer(sinks_.ring && sinks_.ring->TakeTimerPending()); });
}

void StreamIntake::HandleTSLost(IntakeHost& host) {
    if (sinks_.recorder) sinks_.recorder->Close();
    const bool ioError = state_.LastChannelStatus.load() == platform::FT_IO_ERROR;
    state_.TSThreadRunning.store(false);
    if (!events_) {
        if (sinks_.ring) sinks_.ring->SetTimerPending(false);
        return;
    }
    host.RunOnMainThread([this, ioError] {
        events_->StreamLost(ioError);
        events_->ApplyAnalysisTimer(sinks_.ring && sinks_.ring->TakeTimerPending());
    });
}

void StreamIntake::End(IntakeHost& host) {
    host_ = &host;
    if (sinks_.ring) sinks_.ring->SetTimerPending(false);
    if (sinks_.recorder) sinks_.recorder->ApplyRequest();
    state_.TSThreadRunning.store(false);
    applyAnalysisTimer(host);
    host_ = nullptr;
}

}  // namespace vortle::stream
