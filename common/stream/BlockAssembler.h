// Reading of the stream channel and assembly of blocks on packet boundaries.
//
// A read of up to 1316 bytes is searched for a packet start (0x47 at i and at i + 188, i below
// 1128 and both inside the bytes read); the block takes the bytes read from there and is
// completed by at most 200 further reads of the bytes still missing. Short reads, reads without
// a packet start, incomplete blocks and blocks not starting with 0x47 are dropped and counted.
// Only bytes that arrived ever enter a block.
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

    // onLost runs the loss handler (a failed queue status or purge).
    BlockAssembler(hw::D2XXUnit2devices& ftdi, platform::Clock& clock, IntakeState& state, const StreamProfile& profile,
                   std::function<void()> onLost, hw::Channel channel = hw::Channel::B);

    // Stop, purge and restart the channel's receive task and set its time-outs (100 ms); failures
    // are shown in the sink and the thread goes on.
    void RestartChannelB(platform::MessageSink& sink);
    // Reads and assembles one block; true when a complete block starting with 0x47 is in block().
    bool ReadBlock(IntakeHost& host);
    // Polls the queue every 8 ms until `wanted` bytes wait or more than timeoutMs passed. Passes
    // the hold point at each poll. True when enough bytes wait.
    bool WaitForBytes(std::uint32_t wanted, std::uint32_t timeoutMs, IntakeHost& host);

    const std::uint8_t* block() const { return block_.data(); }
    // Bytes of the last read or of the block assembled; 1316 for a complete block.
    std::uint32_t blockLength() const { return length_; }

private:
    bool finish(bool complete);
    void setLength(std::uint32_t n);

    hw::D2XXUnit2devices& ftdi_;
    platform::Clock& clock_;
    IntakeState& state_;
    const StreamProfile& profile_;
    std::function<void()> onLost_;
    hw::Channel channel_;
    std::array<std::uint8_t, kTSBlockSize> block_{};
    std::uint32_t length_ = 0;
};

}  // namespace vortle::stream
