/*
 * Paces a TsByteSource into a StreamSink at byteRate_ bytes per second of box time. The first
 * produce call only anchors the clock. Each later call turns the time since the current pacing
 * span began into bytes due, applies faults whose time has come, and delivers in chunks, counting
 * bytes the sink refuses as lost. setByteRate and a stopped flow restart the span, so earlier time
 * is not billed at a new rate.
 */
#include "sim/stream/PacedTsSource.h"

#include <algorithm>

namespace sim {

namespace {
// Delivery reads at most this many bytes at a time, which bounds the buffer whatever the backlog.
constexpr std::size_t kChunk = 65536;

// Rounds up to a packet boundary: 188 stays 188, and 189 becomes 376.
std::uint64_t NextPacketStart(std::uint64_t pos) {
    return (pos + kTsPacketSize - 1) / kTsPacketSize * kTsPacketSize;
}
}  // namespace

PacedTsSource::PacedTsSource(std::shared_ptr<const TsByteSource> stream, std::uint64_t byteRate)
    : stream_(std::move(stream)), byteRate_(byteRate) {}

void PacedTsSource::setByteRate(std::uint64_t byteRate) {
    byteRate_ = byteRate;
    // Starting a fresh span at the last produce time keeps bytes already due at the old rate from
    // being recounted at the new one.
    paceMicros_ = lastMicros_;
    paceBytes_ = 0;
}

void PacedTsSource::addFault(const StreamFault& fault) { scheduled_.push_back(fault); }

void PacedTsSource::activateDueFaults(std::int64_t elapsed) {
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
        if (it->atMicros > elapsed) {
            ++it;
            continue;
        }
        switch (it->kind) {
        case StreamFault::Kind::DropBytes:
            dropPending_ += it->count;
            break;
        case StreamFault::Kind::BadSync:
            badSyncArmed_ = true;
            // The damaged byte is the first packet start at or after the current position.
            badSyncAt_ = NextPacketStart(pos_);
            break;
        case StreamFault::Kind::ShortReads:
            shortCalls_ = it->count;
            shortMax_ = it->maxBytes;
            break;
        case StreamFault::Kind::IoError:
            if (ioErrorHook_) ioErrorHook_(it->status);
            break;
        }
        it = scheduled_.erase(it);
    }
}

void PacedTsSource::produce(std::int64_t nowMicros, StreamSink& sink) {
    if (!started_) {
        started_ = true;
        // Sets every clock and delivers nothing; fault times count from this moment.
        startMicros_ = paceMicros_ = lastMicros_ = nowMicros;
        paceBytes_ = 0;
        return;
    }
    // Time never runs backwards: an earlier nowMicros counts as the last one seen.
    nowMicros = std::max(nowMicros, lastMicros_);
    lastMicros_ = nowMicros;
    activateDueFaults(nowMicros - startMicros_);
    if (!flowing_) {
        paceMicros_ = nowMicros;
        paceBytes_ = 0;
        return;
    }
    // Bytes due since the span began, floor(dt x rate / 1e6) without overflow.
    const auto dt = static_cast<std::uint64_t>(nowMicros - paceMicros_);
    // With dt = 2,500,000 µs at 1,000,000 B/s this gives 2 × 1,000,000 + 500,000 × 1,000,000 /
    // 1,000,000 = 2,500,000 bytes.
    const std::uint64_t due = dt / 1000000 * byteRate_ + dt % 1000000 * byteRate_ / 1000000;
    // due covers the whole span, so only its growth since the last call is added.
    backlog_ += due - paceBytes_;
    paceBytes_ = due;

    if (dropPending_ > 0) {
        const std::uint64_t k = std::min(dropPending_, backlog_);
        pos_ += k;
        lost_ += k;
        backlog_ -= k;
        dropPending_ -= k;
    }
    std::uint64_t n = backlog_;
    if (shortCalls_ > 0 && n > 0) {
        n = std::min<std::uint64_t>(n, shortMax_);
        --shortCalls_;
    }
    backlog_ -= n;
    deliver(n, sink);
}

std::int64_t PacedTsSource::microsUntil(std::int64_t nowMicros, std::uint64_t bytes) const {
    // Pending faults change what arrives and when, so no time is predicted.
    if (!started_ || dropPending_ > 0 || shortCalls_ > 0 || !scheduled_.empty()) return kUnknown;
    if (!flowing_ || byteRate_ == 0) return kNotSoon;
    if (bytes <= backlog_) return 0;
    // The first span length dt with floor(dt x rate / 1e6) >= paceBytes_ + the bytes still missing.
    const std::uint64_t target = paceBytes_ + (bytes - backlog_);
    // Ceiling inverse of the floor in produce. A target of 100 bytes at 3 B/s gives 33 × 1e6 +
    // ceil(1e6 / 3) = 33,333,334 µs, where floor(33,333,334 × 3 / 1e6) = 100, and one µs less
    // gives 99.
    const std::uint64_t dt = target / byteRate_ * 1000000 + ((target % byteRate_) * 1000000 + byteRate_ - 1) / byteRate_;
    const std::int64_t due = paceMicros_ + static_cast<std::int64_t>(dt);
    return std::max<std::int64_t>(0, due - nowMicros);
}

void PacedTsSource::deliver(std::uint64_t n, StreamSink& sink) {
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::uint64_t>(n, kChunk)));
    while (n > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, kChunk));
        stream_->read(pos_, buf.data(), chunk);
        // If the chosen packet start fell among dropped bytes, the next start in reach is used.
        if (badSyncArmed_ && badSyncAt_ < pos_) badSyncAt_ = NextPacketStart(pos_);  // the one chosen was lost
        if (badSyncArmed_ && badSyncAt_ < pos_ + chunk) buf[static_cast<std::size_t>(badSyncAt_ - pos_)] = 0x00;
        const std::size_t taken = sink.push(buf.data(), chunk);
        // Disarms only once the sink has taken the zeroed byte.
        if (badSyncArmed_ && badSyncAt_ < pos_ + taken) badSyncArmed_ = false;
        delivered_ += taken;
        pos_ += chunk;
        n -= chunk;
        if (taken < chunk) {
            // The sink is full: the rest of this delivery is lost, as in an overflowing FIFO.
            lost_ += chunk - taken + n;
            pos_ += n;
            return;
        }
    }
}

}  // namespace sim
