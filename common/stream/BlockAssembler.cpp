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
    have_ = 0;
    good_ = 0;
    prevSynced_ = false;
    fault_ = Fault{};
    pendingReport_.reset();
    lastReportMs_.reset();
    state_.DroppedByteCount.store(0);
    state_.ChannelInterruptionCount.store(0);
    state_.FailedChannelCallCount.store(0);
    state_.StreamLossCount.store(0);
    // Every step is tried; only the first failure is said (the later ones follow from it on a
    // channel that is gone, and would only pile message on message).
    bool said = false;
    auto say = [&](const char* text) {
        if (said) return;
        said = true;
        sink.show(text, platform::MessageKind::Plain);
    };
    FT_STATUS st = ftdi_.StopFTInTask(channel_);
    state_.LastChannelStatus.store(st);
    st = ftdi_.PurgeFTRx(channel_);
    state_.LastChannelStatus.store(st);
    if (st != FT_OK) {
        say("no more USB device");
        // The channel is gone as the thread starts: a loss at once.
        callFailed(st);
        if (!fault_.declared) declareLoss();
    }
    st = ftdi_.RestartFTInTask(channel_);
    state_.LastChannelStatus.store(st);
    if (st != FT_OK) say("pb restart USB deviceB");
    st = ftdi_.SetFTTimeouts(channel_, 100, 100);
    state_.LastChannelStatus.store(st);
    if (st != FT_OK) say("pb DeviceB timeout");
}

void BlockAssembler::setLength(std::uint32_t n) {
    length_ = n;
    state_.LastReadLength.store(n, std::memory_order_relaxed);
}

bool BlockAssembler::confirmedStart(std::size_t j) const {
    return j + kTsPacketSize < have_ && hand_[j] == kTsSyncByte && hand_[j + kTsPacketSize] == kTsSyncByte;
}

bool BlockAssembler::confirmedStartIn(std::size_t from, std::size_t to) const {
    for (std::size_t j = from; j < to; ++j)
        if (confirmedStart(j)) return true;
    return false;
}

void BlockAssembler::drop(std::size_t from, std::size_t to) {
    std::memmove(hand_.data() + from, hand_.data() + to, have_ - to);
    have_ -= to - from;
    state_.DroppedByteCount.fetch_add(to - from, std::memory_order_relaxed);
    prevSynced_ = false;
}

void BlockAssembler::dropToNextStart(std::size_t from) {
    // A sync byte whose partner 188 bytes on is not in hand yet may still be a packet start.
    std::size_t j = from + 1;
    while (j < have_ && !(hand_[j] == kTsSyncByte && (j + kTsPacketSize >= have_ || hand_[j + kTsPacketSize] == kTsSyncByte)))
        ++j;
    drop(from, j);
}

void BlockAssembler::accept(bool synced) {
    good_ += kTsPacketSize;
    prevSynced_ = synced;
}

bool BlockAssembler::collect(bool lookaheadTaken) {
    wantLookahead_ = false;
    while (good_ < kTSBlockSize) {
        const std::size_t p = good_;
        const std::size_t q = p + kTsPacketSize;  // where the next packet should start
        const bool last = q == kTSBlockSize;
        if (have_ <= p) {
            need_ = p + 1;
            return false;
        }
        if (hand_[p] == kTsSyncByte) {
            // Inside the block the next packet's first byte is needed anyway; after the last
            // packet it is looked at only when already in hand.
            if (have_ < q + (last ? 0 : 1)) {
                need_ = q + (last ? 0 : 1);
                return false;
            }
            if (last && have_ == q && !lookaheadTaken) {
                // Whether the last packet is whole shows only in what follows it.
                need_ = q + 1;
                wantLookahead_ = true;
                return false;
            }
            if (have_ == q || hand_[q] == kTsSyncByte) {
                accept(true);
                continue;
            }
            // The grid breaks at q. This packet is whole only when the grid resumes 188 bytes
            // on (the next packet lost just its sync byte) and no packet starts inside it.
            if (have_ < q + kTsPacketSize + 1) {
                need_ = q + kTsPacketSize + 1;
                return false;
            }
            if (hand_[q + kTsPacketSize] == kTsSyncByte && !confirmedStartIn(p + 1, q))
                accept(true);
            else
                dropToNextStart(p);
            continue;
        }
        // No sync byte: kept only as a damaged sync byte on an intact grid.
        if (prevSynced_) {
            if (have_ < q + kTsPacketSize) {
                need_ = q + kTsPacketSize;
                return false;
            }
            if (hand_[q] == kTsSyncByte && !confirmedStartIn(p + 1, q)) {
                accept(false);
                continue;
            }
        }
        dropToNextStart(p);
    }
    return true;
}

bool BlockAssembler::collectWithLookahead(std::uint32_t& readTotal) {
    if (collect(false)) return true;
    if (!wantLookahead_) return false;
    // Bytes already waiting in the channel show where the last packet ends; with none waiting
    // the block goes on as it is.
    const FT_STATUS st = ftdi_.GetFTQueueStatus(channel_);
    if (st != FT_OK) callFailed(st);
    else if (ftdi_.queueCount(channel_) > 0)
        readTotal += readMore(std::min<std::uint32_t>(ftdi_.queueCount(channel_), kTSBlockSize));
    return collect(true);
}

void BlockAssembler::callFailed(FT_STATUS st) {
    const std::int64_t now = clock_.tickMs();
    state_.FailedChannelCallCount.fetch_add(1, std::memory_order_relaxed);
    state_.LastChannelStatus.store(st);
    if (!fault_.active) {
        fault_ = Fault{};
        fault_.active = true;
        fault_.startMs = now;
        fault_.droppedAtStart = state_.DroppedByteCount.load(std::memory_order_relaxed);
    }
    fault_.lastMs = now;
    ++fault_.calls;
    fault_.status = st;
    if (fault_.declared) {
        // A lost channel that still fails: the loss handler runs again, as at the loss (it says
        // nothing twice).
        if (onLost_) onLost_();
    } else if (fault_.calls >= kFailedCallsForLoss && now - fault_.startMs >= kLossAfterMs) {
        declareLoss();
    }
}

void BlockAssembler::declareLoss() {
    fault_.declared = true;
    state_.StreamLossCount.fetch_add(1, std::memory_order_relaxed);
    if (onLost_) onLost_();
}

void BlockAssembler::bytesArrived() {
    if (!fault_.active) return;
    const Fault f = fault_;
    fault_ = Fault{};
    if (f.declared) {
        // A loss, already said as one: the stream is back.
        if (onReturned_) onReturned_(ChannelInterruption{f.status, f.calls, f.lastMs - f.startMs, 0});
        return;
    }
    state_.ChannelInterruptionCount.fetch_add(1, std::memory_order_relaxed);
    // Said with the next block, so that the bytes dropped to find the packets again count too;
    // one not said yet takes this one in.
    if (!pendingReport_) {
        pendingReport_ = ChannelInterruption{};
        pendingDroppedAtStart_ = f.droppedAtStart;
    }
    pendingReport_->status = f.status;
    pendingReport_->failedCalls += f.calls;
    pendingReport_->durationMs += f.lastMs - f.startMs;
}

void BlockAssembler::reportInterruption() {
    if (!pendingReport_) return;
    const std::int64_t now = clock_.tickMs();
    if (lastReportMs_ && now - *lastReportMs_ < kReportSpacingMs) return;
    ChannelInterruption i = *pendingReport_;
    pendingReport_.reset();
    lastReportMs_ = now;
    i.droppedBytes = state_.DroppedByteCount.load(std::memory_order_relaxed) - pendingDroppedAtStart_;
    if (onInterrupted_) onInterrupted_(i);
}

bool BlockAssembler::handOutBlock() {
    reportInterruption();
    std::memcpy(block_.data(), hand_.data(), kTSBlockSize);
    std::memmove(hand_.data(), hand_.data() + kTSBlockSize, have_ - kTSBlockSize);
    have_ -= kTSBlockSize;
    good_ = 0;
    setLength(kTSBlockSize);
    return true;
}

std::uint32_t BlockAssembler::readMore(std::uint32_t wanted) {
    wanted = std::min<std::uint32_t>(wanted, static_cast<std::uint32_t>(kHeldCapacity - have_));
    const std::uint32_t got = std::min(ftdi_.ReadFTBuffer(channel_, wanted), wanted);
    const FT_STATUS st = ftdi_.lastReadStatus(channel_);
    lastReadFailed_ = st != FT_OK;
    if (lastReadFailed_) callFailed(st);
    else if (got > 0) bytesArrived();
    std::memcpy(hand_.data() + have_, ftdi_.readBuffer(channel_), got);
    have_ += got;
    return got;
}

bool BlockAssembler::ReadBlock(IntakeHost& host) {
    // A block already in hand, with the byte after it, goes out without waiting for the channel.
    if (have_ > kTSBlockSize && collect(false)) return handOutBlock();
    const bool fast = state_.ReadWithoutWait.load(std::memory_order_relaxed);
    if (!fast) WaitForBytes(kMinUsefulRead, 1000, host);
    else awaitBatch();

    if (have_ + kTSBlockSize > kHeldCapacity) {
        good_ = 0;
        drop(0, have_ + kTSBlockSize - kHeldCapacity);
    }
    const std::uint32_t n = readMore(kTSBlockSize);
    std::uint32_t readTotal = n;
    if (n < kMinUsefulRead) {
        BumpCounter(state_.ShortReadCount, profile_);
        if (fast && state_.SymbolRateKs.load(std::memory_order_relaxed) < 400) state_.ReadWithoutWait.store(false);
    }
    if (collectWithLookahead(readTotal)) return handOutBlock();
    // Nothing to complete unless a packet start confirmed by its partner leads.
    const bool startFound = confirmedStart(0);
    if (n < kMinUsefulRead || !startFound) {
        if (n > 0 && !startFound) BumpCounter(state_.SyncErrorCount, profile_);
        setLength(n);
        return false;
    }

    for (int k = 0; k < kCompletionReads && !host.StopRequested(); ++k) {
        const std::size_t target = std::max<std::size_t>(need_, kTSBlockSize);
        readTotal += readMore(static_cast<std::uint32_t>(target - have_));
        if (collectWithLookahead(readTotal)) return handOutBlock();
        // A failing channel is not asked again at once; the bytes in hand wait for the next try.
        if (lastReadFailed_) break;
    }
    BumpCounter(state_.IncompleteBlockCount, profile_);
    setLength(readTotal);
    return false;
}

bool BlockAssembler::lookAtQueue() {
    const FT_STATUS st = ftdi_.GetFTQueueStatus(channel_);
    queued_ = st == FT_OK ? ftdi_.queueCount(channel_) : 0;
    if (st != FT_OK) callFailed(st);
    return st == FT_OK;
}

bool BlockAssembler::BlockAtHand() {
    // A block in hand goes out once the byte after it shows where its last packet ends; a read
    // of a block returns at once only when a whole block waits. The count is asked afresh each
    // time: others purge the channel, and it overflows.
    if (have_ > kTSBlockSize) return true;
    return lookAtQueue() && queued_ >= kTSBlockSize;
}

void BlockAssembler::awaitBatch() {
    if (have_ > kTSBlockSize) return;
    // On a failing channel the read that follows goes on as without the wait.
    if (!lookAtQueue() || queued_ >= kTSBlockSize) return;
    clock_.sleepMicros(kBatchMicros);
}

bool BlockAssembler::WaitForBytes(std::uint32_t wanted, std::uint32_t timeoutMs, IntakeHost& host) {
    const std::int64_t start = clock_.tickMs();
    for (;;) {
        if (host.HoldPoint()) return false;
        const FT_STATUS st = ftdi_.GetFTQueueStatus(channel_);
        if (st != FT_OK) callFailed(st);
        else state_.LastChannelStatus.store(st);
        clock_.sleepMicros(kPollMicros);
        // A failed query leaves the wrapper's count as it was: nothing is known to wait.
        const std::uint32_t waiting = st == FT_OK ? ftdi_.queueCount(channel_) : 0;
        if (waiting >= wanted) return true;
        if (clock_.tickMs() - start > static_cast<std::int64_t>(timeoutMs)) return false;
    }
}

}  // namespace vortle::stream
