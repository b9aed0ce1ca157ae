// The stream thread's work, without the thread: the start steps, one loop turn (read blocks and
// hand each complete one to the analysis ring, the recording, the UDP output and the player
// feed) and the end steps. A thread (GetTSThreadBase, or the programs' TGetTSThread) calls Begin
// once, Turn once per pass of its loop and End once.
//
// Every consumer is optional: the scanner has no player feed and no PID statistics.
#pragma once

#include "common/stream/AnalysisRing.h"
#include "common/stream/BlockAssembler.h"
#include "common/stream/IntakeHost.h"
#include "common/stream/IntakeState.h"
#include "common/stream/PidCounter.h"
#include "common/stream/PlayerFeed.h"
#include "common/stream/Recorder.h"
#include "common/stream/UdpOutput.h"

namespace vortle::stream {

struct IntakeSinks {
    AnalysisRing* ring = nullptr;
    Recorder* recorder = nullptr;
    UdpOutput* udp = nullptr;
    PlayerBatchFeed* player = nullptr;
    PidCounter* pids = nullptr;
};

class StreamIntake {
public:
    StreamIntake(hw::D2XXUnit2devices& ftdi, platform::Clock& clock, platform::MessageSink& sink, IntakeState& state,
                 StreamProfile profile, IntakeSinks sinks, IntakeEvents* events,
                 hw::Channel channel = hw::Channel::B);
    StreamIntake(const StreamIntake&) = delete;
    StreamIntake& operator=(const StreamIntake&) = delete;

    // Start of the thread: running flag set, statistics zeroed, channel B restarted.
    void Begin(IntakeHost& host);
    // One pass of the thread's loop.
    void Turn(IntakeHost& host);
    // End of the thread: running flag cleared, analysis timer switched off.
    void End(IntakeHost& host);

    // Stream loss: recording closed, running flag cleared, the window told, the analysis timer
    // switched as its pending flag says.
    void HandleTSLost(IntakeHost& host);

    BlockAssembler& assembler() { return assembler_; }
    const StreamProfile& profile() const { return profile_; }

private:
    void handOver(IntakeHost& host);
    void blockArrived();
    void applyAnalysisTimer(IntakeHost& host);

    hw::D2XXUnit2devices& ftdi_;
    platform::MessageSink& sink_;
    IntakeState& state_;
    StreamProfile profile_;
    IntakeSinks sinks_;
    IntakeEvents* events_;
    IntakeHost* host_ = nullptr;  // the host of the running Begin/Turn/End, for the loss handler
    BlockAssembler assembler_;
};

}  // namespace vortle::stream
