// The stream thread's work, without the thread: the start steps, one loop turn (read blocks and
// hand each complete one to the sinks of the list) and the end steps. A thread (GetTSThreadBase,
// or the programs' TGetTSThread) calls Begin once, Turn once per pass of its loop and End once.
//
// The reading never waits for the main thread while the stream flows: the analysis timer and an
// interruption of the channel are posted to it. Only a stream loss and the end wait for it.
//
// The list of sinks is the program's (see BlockSinks.h): the receiver hands each block to its PID
// statistics, the analysis ring, the recording, the UDP output and the player feed, in that order;
// the scanner has no player feed and no PID statistics. The list is fixed for the life of the
// intake; the sinks are switched through the objects they wrap.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/stream/BlockAssembler.h"
#include "common/stream/BlockSink.h"
#include "common/stream/IntakeHost.h"
#include "common/stream/IntakeState.h"

namespace vortle::stream {

using BlockSinkList = std::vector<BlockSink*>;

class StreamIntake {
public:
    // Bytes dropped before the consumers are said at most this often.
    static constexpr std::int64_t kDropReportSpacingMs = 10000;

    StreamIntake(hw::D2XXUnit2devices& ftdi, platform::Clock& clock, platform::MessageSink& sink, IntakeState& state,
                 StreamProfile profile, BlockSinkList sinks, IntakeEvents* events,
                 hw::Channel channel = hw::Channel::B);
    StreamIntake(const StreamIntake&) = delete;
    StreamIntake& operator=(const StreamIntake&) = delete;

    // Start of the thread: running flag set, the sinks' first steps (the PID counts zeroed), byte
    // count zeroed, channel B restarted (PrepareChannel, then Start).
    void Begin(IntakeHost& host);
    // The channel's part of the start, which a thread created held does before it is first held:
    // the channel emptied of what came before the thread, so that from the lock on, what the box
    // sends gathers in the channel until the thread is released and reads it.
    void PrepareChannel(IntakeHost& host);
    // The rest of the start, when the thread is released: running flag, the sinks' first steps,
    // byte count.
    void Start(IntakeHost& host);
    // One pass of the thread's loop: reads blocks and hands each complete one to every sink (a
    // block read is handed on even when the thread was asked to end meanwhile). Whenever no
    // further block is at hand, and at the end of the pass, the sinks hear that a batch ended.
    void Turn(IntakeHost& host);
    // End of the thread: the sinks' last steps, running flag cleared, analysis timer switched off.
    void End(IntakeHost& host);

    // Stream loss: the sinks told (the recording closes), running flag cleared, the window told,
    // the analysis timer switched as the sinks' request says.
    void HandleTSLost(IntakeHost& host);

    BlockAssembler& assembler() { return assembler_; }
    const StreamProfile& profile() const { return profile_; }
    const BlockSinkList& sinks() const { return sinks_; }

private:
    // Reads one block; a complete one counts in TotalBytesReceived.
    bool readBlock(IntakeHost& host);
    void handOver(IntakeHost& host);
    // Tells the sinks that the blocks at hand are handed over (see BlockSink::batchEnded).
    void endBatch();
    // Posts the switch-on of the analysis timer that a sink asked for.
    void postAnalysisTimer(IntakeHost& host);
    // Switches the analysis timer as the sinks' requests say, waiting for the main thread.
    void applyAnalysisTimer(IntakeHost& host);
    // Takes (and so clears) every sink's analysis-timer request; true when one was set.
    bool takeAnalysisTimerRequests();
    // Posts the bytes the assembly dropped since the last report (at most once every
    // kDropReportSpacingMs unless `last`). The bytes before the first packet start of the thread
    // (the stream joined in the middle of a packet) are no loss and not said.
    void sayDroppedBytes(IntakeHost& host, bool last);

    hw::D2XXUnit2devices& ftdi_;
    platform::MessageSink& sink_;
    IntakeState& state_;
    StreamProfile profile_;
    BlockSinkList sinks_;
    IntakeEvents* events_;
    platform::Clock& clock_;
    IntakeHost* host_ = nullptr;  // the host of the running Begin/Turn/End, for the loss handler
    BlockAssembler assembler_;
    std::atomic<bool> timerPosted_{false};
    bool batchOpen_ = false;  // blocks were handed over since the sinks last heard of a batch end
    // The drop count already said (or, before the thread's first block, not to be said) and when
    // it was last said.
    bool dropsCounted_ = false;
    std::uint64_t droppedSaid_ = 0;
    std::optional<std::int64_t> droppedSaidMs_;
    // What a posted call looks at before it touches the intake (gone with the intake).
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace vortle::stream
