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
      assembler_(ftdi, clock, state, profile_, [this] { if (host_) HandleTSLost(*host_); }, channel) {}

void StreamIntake::Begin(IntakeHost& host) {
    host_ = &host;
    state_.TSThreadRunning.store(true);
    for (BlockSink* s : sinks_) s->threadStarted();
    state_.TotalBytesReceived.store(0);
    if (profile_.errorBoxOffInThread) ftdi_.setErrorDisplay(false);
    assembler_.RestartChannelB(sink_);
}

void StreamIntake::Turn(IntakeHost& host) {
    host_ = &host;
    for (BlockSink* s : sinks_) s->turnStarted();

    bool complete = readBlock(host);
    while (complete && !host.StopRequested()) {
        handOver(host);
        if (host.StopRequested() || host.HoldPoint()) break;
        complete = readBlock(host);
    }
    if (assembler_.blockLength() == 0 && !host.StopRequested()) assembler_.WaitForBytes(kTSBlockSize, 3000, host);
}

bool StreamIntake::readBlock(IntakeHost& host) {
    if (!assembler_.ReadBlock(host)) return false;
    state_.TotalBytesReceived.fetch_add(assembler_.blockLength(), std::memory_order_relaxed);
    return true;
}

void StreamIntake::handOver(IntakeHost& host) {
    const TsBlock block(assembler_.block());
    for (BlockSink* s : sinks_) {
        // A thread terminated meanwhile hands the block to no further sink.
        if (host.StopRequested()) return;
        s->consume(block);
        if (s->AnalysisTimerRequested()) applyAnalysisTimer(host);
    }
}

bool StreamIntake::takeAnalysisTimerRequests() {
    bool wanted = false;
    for (BlockSink* s : sinks_) wanted = s->TakeAnalysisTimerRequest() || wanted;
    return wanted;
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

void StreamIntake::End(IntakeHost& host) {
    host_ = &host;
    for (BlockSink* s : sinks_) s->threadEnding();
    state_.TSThreadRunning.store(false);
    applyAnalysisTimer(host);
    host_ = nullptr;
}

}  // namespace vortle::stream
