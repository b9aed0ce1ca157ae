// The stream's consumers as block sinks, for the programs to put in their intake's list. Each
// wraps one consumer object that the program owns (and the main thread switches).
#pragma once

#include <utility>

#include "common/stream/AnalysisRing.h"
#include "common/stream/BlockSink.h"
#include "common/stream/IntakeState.h"
#include "common/stream/PidCounter.h"
#include "common/stream/PlayerFeed.h"
#include "common/stream/Recorder.h"
#include "common/stream/UdpOutput.h"

namespace vortle::stream {

// Packet counts by PID, while the statistics are switched on (CountPacketsEnabled).
class PidCountSink final : public BlockSink {
public:
    PidCountSink(PidCounter& pids, const IntakeState& state) : pids_(pids), state_(state) {}
    void consume(const TsBlock& block) override;
    // A new thread counts from zero.
    void threadStarted() override { pids_.Reset(); }

private:
    PidCounter& pids_;
    const IntakeState& state_;
};

// The service-table analysis ring: takes only blocks whose seven sync bytes are present (a block
// lacking one raises SyncErrorCount instead); its first block asks for the analysis timer.
class AnalysisRingSink final : public BlockSink {
public:
    AnalysisRingSink(AnalysisRing& ring, IntakeState& state, StreamProfile profile)
        : ring_(ring), state_(state), profile_(std::move(profile)) {}
    void consume(const TsBlock& block) override;
    void threadEnding() override { ring_.SetTimerPending(false); }
    bool AnalysisTimerRequested() const override { return ring_.TimerPending(); }
    bool TakeAnalysisTimerRequest() override { return ring_.TakeTimerPending(); }

private:
    AnalysisRing& ring_;
    IntakeState& state_;
    StreamProfile profile_;  // the counter's wrap rule
};

// The recording file: created, written and closed by the thread as the recording is armed and
// disarmed; closed by a stream loss, after which an armed recording goes on in a new file when
// the stream comes back.
class RecorderSink final : public BlockSink {
public:
    explicit RecorderSink(Recorder& recorder) : recorder_(recorder) {}
    void consume(const TsBlock& block) override { recorder_.OnBlock(block.data(), block.size()); }
    void turnStarted() override { recorder_.ApplyRequest(); }
    void streamLost() override { recorder_.Interrupt(); }
    void threadEnding() override { recorder_.ApplyRequest(); }

private:
    Recorder& recorder_;
};

// The UDP output: one datagram per block, held back at high DVB-S2 rates (the symbol rate and
// DVB mode as the thread sees them). The datagrams of a few bursts of blocks go out together (see
// UdpOutput::BatchEnded), those still queued when the stream is lost or the thread ends at once.
class UdpSink final : public BlockSink {
public:
    UdpSink(UdpOutput& udp, const IntakeState& state) : udp_(udp), state_(state) {}
    void consume(const TsBlock& block) override;
    void batchEnded() override { udp_.BatchEnded(); }
    void streamLost() override { udp_.Flush(); }
    void threadEnding() override { udp_.Flush(); }

private:
    UdpOutput& udp_;
    const IntakeState& state_;
};

// The player feed: blocks gathered in batches of Totalbuffers; every loop turn starts a new batch.
class PlayerFeedSink final : public BlockSink {
public:
    explicit PlayerFeedSink(PlayerBatchFeed& feed) : feed_(feed) {}
    void consume(const TsBlock& block) override { feed_.OnBlock(block.data()); }
    void turnStarted() override { feed_.ResetBatch(); }

private:
    PlayerBatchFeed& feed_;
};

}  // namespace vortle::stream
