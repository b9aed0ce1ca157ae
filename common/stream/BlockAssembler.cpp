#include "common/stream/BlockAssembler.h"

#include <algorithm>
#include <cstring>

namespace vortle::stream {

using platform::FT_OK;
using platform::FT_STATUS;

BlockAssembler::BlockAssembler(hw::D2XXUnit2devices& ftdi, platform::Clock& clock, IntakeState& state,
                               const StreamProfile& profile, std::function<void()> onLost, hw::Channel channel)
    : ftdi_(ftdi), clock_(clock), state_(state), profile_(profile), onLost_(std::move(onLost)), channel_(channel) {}

void BlockAssembler::RestartChannelB(platform::MessageSink& sink) {
    FT_STATUS st = ftdi_.StopFTInTask(channel_);
    state_.LastChannelStatus.store(st);
    st = ftdi_.PurgeFTRx(channel_);
    state_.LastChannelStatus.store(st);
    if (st != FT_OK) {
        sink.show("no more USB device", platform::MessageKind::Plain);
        if (onLost_) onLost_();
    }
    st = ftdi_.RestartFTInTask(channel_);
    state_.LastChannelStatus.store(st);
    if (st != FT_OK) sink.show("pb restart USB deviceB", platform::MessageKind::Plain);
    st = ftdi_.SetFTTimeouts(channel_, 100, 100);
    state_.LastChannelStatus.store(st);
    if (st != FT_OK) sink.show("pb DeviceB timeout", platform::MessageKind::Plain);
}

void BlockAssembler::setLength(std::uint32_t n) {
    length_ = n;
    state_.LastReadLength.store(n, std::memory_order_relaxed);
}

bool BlockAssembler::finish(bool complete) {
    if (length_ > 0 && block_[0] != kTsSyncByte) {
        BumpCounter(state_.SyncErrorCount, profile_);
        return false;
    }
    return complete;
}

bool BlockAssembler::ReadBlock(IntakeHost& host) {
    const bool fast = state_.ReadWithoutWait.load(std::memory_order_relaxed);
    if (!fast) WaitForBytes(kMinUsefulRead, 1000, host);

    const std::uint32_t n = ftdi_.ReadFTBuffer(channel_, kTSBlockSize);
    const std::uint8_t* rb = ftdi_.readBuffer(channel_);
    if (n < kMinUsefulRead) {
        std::memcpy(block_.data(), rb, n);
        setLength(n);
        BumpCounter(state_.ShortReadCount, profile_);
        if (fast && state_.SymbolRateKs.load(std::memory_order_relaxed) < 400) state_.ReadWithoutWait.store(false);
        return finish(false);
    }

    // A packet start whose partner 188 bytes on lies inside the bytes of this read.
    const std::uint32_t limit = std::min<std::uint32_t>(kSyncSearchLimit, n - kTsPacketSize);
    std::uint32_t i = 0;
    while (i < limit && !(rb[i] == kTsSyncByte && rb[i + kTsPacketSize] == kTsSyncByte)) ++i;
    if (i >= limit) {
        std::memcpy(block_.data(), rb, n);
        setLength(n);
        return finish(false);
    }

    std::uint32_t held = n - i;
    std::memcpy(block_.data(), rb + i, held);
    for (int k = 0; k < kCompletionReads && held < kTSBlockSize && !host.StopRequested(); ++k) {
        const std::uint32_t missing = static_cast<std::uint32_t>(kTSBlockSize) - held;
        const std::uint32_t got = std::min(ftdi_.ReadFTBuffer(channel_, missing), missing);
        std::memcpy(block_.data() + held, ftdi_.readBuffer(channel_), got);
        held += got;
    }
    setLength(held);
    if (held < kTSBlockSize) {
        BumpCounter(state_.IncompleteBlockCount, profile_);
        return finish(false);
    }
    return finish(true);
}

bool BlockAssembler::WaitForBytes(std::uint32_t wanted, std::uint32_t timeoutMs, IntakeHost& host) {
    const std::int64_t start = clock_.tickMs();
    for (;;) {
        if (host.HoldPoint()) return false;
        const FT_STATUS st = ftdi_.GetFTQueueStatus(channel_);
        state_.LastChannelStatus.store(st);
        if (st != FT_OK && onLost_) onLost_();
        clock_.sleepMicros(kPollMicros);
        // A failed query leaves the wrapper's count as it was: nothing is known to wait.
        const std::uint32_t waiting = st == FT_OK ? ftdi_.queueCount(channel_) : 0;
        if (waiting >= wanted) return true;
        if (clock_.tickMs() - start > static_cast<std::int64_t>(timeoutMs)) return false;
    }
}

}  // namespace vortle::stream
