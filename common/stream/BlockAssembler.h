// Reading of the stream channel and assembly of blocks of whole packets.
//
// Reads go into a buffer of bytes in hand that outlives a block: bytes read beyond a block, or
// read before a block could be completed, are kept for the next one. A block is seven packets
// taken from the front of that buffer, each checked on the packet grid: a packet is whole when
// the next packet starts 188 bytes on. A packet cut short (a packet start inside it, confirmed by
// another one 188 bytes further) and bytes off the grid are dropped up to the next packet start
// and counted in `DroppedByteCount`, so a block handed on never carries a broken packet. A lone
// damaged sync byte on an intact grid (a sync byte 188 bytes before and after, no packet start
// inside) keeps its packet; the analysis ring counts it.
//
// The first read of a block asks for 1316 bytes; a read shorter than 376 bytes is counted and
// ends the attempt. When a packet start confirmed by its partner 188 bytes on lies at the front,
// at most 200 further reads ask for the bytes still missing; otherwise the attempt fails as a
// sync error. The last packet of a block is checked against what follows it: bytes in hand, or
// else those already waiting in the channel (read at once); with none waiting it goes as it is.
//
// Reading without waiting still lets the stream gather: when the next block could not be handed
// out without waiting (see BlockAtHand), the thread sleeps kBatchMicros once before it reads, so
// that one wake-up fetches a few blocks instead of each block costing one or more. The bytes and their
// order do not change; a block is at most kBatchMicros later.
//
// A failing channel is not a lost stream at once: a read or queue query that fails starts a
// fault, which becomes a stream loss (the loss handler) only when the channel goes on failing for
// kLossAfterMs with no bytes read in between; from then on every further failure of that fault
// runs the loss handler again, until bytes arrive: the stream is back (the return handler hears
// of it). A fault that ends sooner, when a read gives bytes again, is an interruption: counted and
// handed to the interruption handler with the next block (interruptions close together are handed
// over as one, at most one every kReportSpacingMs). The consumers never hear of it and go on with
// the next block. Only a purge that fails at the channel restart is a loss at once (the channel is
// gone when the thread starts).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "common/stream/IntakeHost.h"
#include "common/stream/IntakeState.h"
#include "common/stream/TsBlock.h"
#include "hwaccess/D2XXUnit2devices.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"

namespace vortle::stream {

class BlockAssembler {
public:
    static constexpr int kCompletionReads = 200;
    static constexpr std::int64_t kPollMicros = 8000;
    // Sleep before a read that would otherwise wait for the channel (reading without waiting).
    static constexpr std::int64_t kBatchMicros = 20000;
    // Bytes in hand at most; the oldest are dropped (and counted) beyond this.
    static constexpr std::size_t kHeldCapacity = 4 * kTSBlockSize;
    // A channel fault becomes a stream loss after failing this long, in at least this many calls
    // with no bytes read in between.
    static constexpr std::int64_t kLossAfterMs = 1000;
    static constexpr int kFailedCallsForLoss = 10;
    // Interruptions are said at most once in this time; those in between are said together.
    static constexpr std::int64_t kReportSpacingMs = 10000;

    // onLost runs the loss handler (a failed queue status or purge).
    BlockAssembler(hw::D2XXUnit2devices& ftdi, platform::Clock& clock, IntakeState& state, const StreamProfile& profile,
                   std::function<void()> onLost, hw::Channel channel = hw::Channel::B);

    // Stop, purge and restart the channel's receive task and set its time-outs (100 ms); failures
    // are shown in the sink and the thread goes on. Bytes in hand are forgotten and the drop count
    // starts again from 0.
    void RestartChannelB(platform::MessageSink& sink);
    // Called (on the stream thread) when a channel fault ended before it became a loss.
    void SetInterruptionHandler(std::function<void(const ChannelInterruption&)> handler) {
        onInterrupted_ = std::move(handler);
    }
    // Called (on the stream thread) when the channel gives bytes again after a stream loss, with
    // the fault that made the loss (its failed calls and how long it lasted).
    void SetReturnHandler(std::function<void(const ChannelInterruption&)> handler) { onReturned_ = std::move(handler); }
    // Reads and assembles one block; true when seven whole packets are in block().
    bool ReadBlock(IntakeHost& host);
    // Polls the queue every 8 ms until `wanted` bytes wait or more than timeoutMs passed. Passes
    // the hold point at each poll. True when enough bytes wait.
    bool WaitForBytes(std::uint32_t wanted, std::uint32_t timeoutMs, IntakeHost& host);

    // True when the next ReadBlock need not wait for the stream: a block and the byte after it
    // are in hand, or a whole block waits in the channel (asked now). A failed query counts as a
    // failed channel call.
    bool BlockAtHand();

    const std::uint8_t* block() const { return block_.data(); }
    // 1316 after a complete block; otherwise the bytes read by the last ReadBlock (0 when the
    // channel gave nothing).
    std::uint32_t blockLength() const { return length_; }
    // Bytes read but neither handed on in a block nor dropped yet.
    std::size_t bytesInHand() const { return have_; }

private:
    // Checks packets at the front of the bytes in hand, dropping broken ones. True when seven
    // whole packets lead; otherwise need_ is the count of bytes in hand the next step needs.
    // Without lookaheadTaken, a last packet with nothing in hand after it sets wantLookahead_.
    bool collect(bool lookaheadTaken);
    // collect, reading the bytes already waiting in the channel when the last packet wants them.
    bool collectWithLookahead(std::uint32_t& readTotal);
    // Packet start at j confirmed by a sync byte 188 bytes on, both in hand.
    bool confirmedStart(std::size_t j) const;
    bool confirmedStartIn(std::size_t from, std::size_t to) const;
    // Drops the bytes [from, to) of those in hand.
    void drop(std::size_t from, std::size_t to);
    // Drops from `from` up to the next possible packet start.
    void dropToNextStart(std::size_t from);
    std::uint32_t readMore(std::uint32_t wanted);
    // Reading without waiting: lets a batch of blocks gather in the channel (see above).
    void awaitBatch();
    // Asks the channel how many bytes wait (queued_); false when the query failed.
    bool lookAtQueue();
    void accept(bool synced);
    bool handOutBlock();
    void setLength(std::uint32_t n);
    // A channel call failed with st: a fault starts or goes on, and may become a loss.
    void callFailed(platform::FT_STATUS st);
    // The fault going on becomes a stream loss.
    void declareLoss();
    // A read gave bytes: a fault, if any, is over.
    void bytesArrived();
    // Hands an interruption that ended to its handler.
    void reportInterruption();

    hw::D2XXUnit2devices& ftdi_;
    platform::Clock& clock_;
    IntakeState& state_;
    const StreamProfile& profile_;
    std::function<void()> onLost_;
    std::function<void(const ChannelInterruption&)> onInterrupted_;
    std::function<void(const ChannelInterruption&)> onReturned_;
    hw::Channel channel_;
    std::array<std::uint8_t, kTSBlockSize> block_{};
    std::uint32_t length_ = 0;

    std::array<std::uint8_t, kHeldCapacity> hand_{};
    std::size_t have_ = 0;       // bytes in hand, at the front of hand_
    std::size_t good_ = 0;       // leading bytes in hand checked as whole packets
    std::size_t need_ = 0;       // bytes in hand the next check waits for
    std::size_t queued_ = 0;     // bytes waiting in the channel at the last lookAtQueue
    // The channel fault going on: since when, its failed calls, its last status, the drop count
    // when it began, and whether it was declared a loss.
    struct Fault {
        bool active = false;
        bool declared = false;
        std::int64_t startMs = 0;
        std::int64_t lastMs = 0;
        std::uint32_t calls = 0;
        platform::FT_STATUS status = platform::FT_OK;
        std::uint64_t droppedAtStart = 0;
    } fault_;
    // Interruptions that ended and are not said yet (with the next block, at most once every
    // kReportSpacingMs), the drop count when the first of them began, and when one was last said.
    std::optional<ChannelInterruption> pendingReport_;
    std::uint64_t pendingDroppedAtStart_ = 0;
    std::optional<std::int64_t> lastReportMs_;
    bool lastReadFailed_ = false;
    bool prevSynced_ = false;    // the packet before good_ began with a sync byte and was kept
    bool wantLookahead_ = false;
};

}  // namespace vortle::stream
