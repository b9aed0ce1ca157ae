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
#pragma once

#include <array>
#include <cstdint>
#include <functional>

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
    // Bytes in hand at most; the oldest are dropped (and counted) beyond this.
    static constexpr std::size_t kHeldCapacity = 4 * kTSBlockSize;
    // Failed channel reads in a row that make a stream loss.
    static constexpr int kFailedReadsForLoss = 10;

    // onLost runs the loss handler (a failed queue status or purge).
    BlockAssembler(hw::D2XXUnit2devices& ftdi, platform::Clock& clock, IntakeState& state, const StreamProfile& profile,
                   std::function<void()> onLost, hw::Channel channel = hw::Channel::B);

    // Stop, purge and restart the channel's receive task and set its time-outs (100 ms); failures
    // are shown in the sink and the thread goes on. Bytes in hand are forgotten and the drop count
    // starts again from 0.
    void RestartChannelB(platform::MessageSink& sink);
    // Reads and assembles one block; true when seven whole packets are in block().
    bool ReadBlock(IntakeHost& host);
    // Polls the queue every 8 ms until `wanted` bytes wait or more than timeoutMs passed. Passes
    // the hold point at each poll. True when enough bytes wait.
    bool WaitForBytes(std::uint32_t wanted, std::uint32_t timeoutMs, IntakeHost& host);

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
    void accept(bool synced);
    bool handOutBlock();
    void setLength(std::uint32_t n);

    hw::D2XXUnit2devices& ftdi_;
    platform::Clock& clock_;
    IntakeState& state_;
    const StreamProfile& profile_;
    std::function<void()> onLost_;
    hw::Channel channel_;
    std::array<std::uint8_t, kTSBlockSize> block_{};
    std::uint32_t length_ = 0;

    std::array<std::uint8_t, kHeldCapacity> hand_{};
    std::size_t have_ = 0;       // bytes in hand, at the front of hand_
    std::size_t good_ = 0;       // leading bytes in hand checked as whole packets
    std::size_t need_ = 0;       // bytes in hand the next check waits for
    int failedReads_ = 0;        // channel reads in a row that failed
    bool prevSynced_ = false;    // the packet before good_ began with a sync byte and was kept
    bool wantLookahead_ = false;
};

}  // namespace vortle::stream
