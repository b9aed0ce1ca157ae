// The ring of blocks that the service-table analysis parses: 9362 slots of one block, a 16-bit
// count of blocks held and a target count (at most 9360) set from the symbol rate. The stream
// thread fills it; the analysis, on the main thread, reads it while its done flag keeps the
// thread out, and resets it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/stream/TsBlock.h"

namespace vortle::stream {

class AnalysisRing {
public:
    static constexpr std::size_t kSlots = 9362;
    static constexpr std::uint16_t kMaxTargetCount = 9360;

    AnalysisRing();

    enum class Offer {
        NotTaken,     // capture off, analysis done, or the ring is full
        Stored,       // copied into the slot of the count, count + 1
        StoredFirst,  // as Stored, and it was the first block: the analysis timer is wanted
        SyncMissing,  // the ring would have taken it, but a packet lacks its sync byte
    };
    // Stream thread. Takes the block while capture is on, the analysis is not done and the count
    // does not exceed the target (so target + 1 blocks at most) and all seven sync bytes are
    // present. A first block sets the timer-pending flag.
    Offer OfferBlock(const std::uint8_t* block);

    // Main thread.
    void SetTargetCount(std::uint16_t n) { target_.store(n > kMaxTargetCount ? kMaxTargetCount : n); }
    std::uint16_t TargetCount() const { return target_.load(); }
    // Empties the ring. Each reset starts a new generation: a block the thread was copying while
    // the reset happened is never counted, whatever count the ring has reached meanwhile.
    void Reset();
    // The capture flag (Auto PID on) and the analysis-done (frozen) flag.
    void SetCapture(bool on) { capture_.store(on); }
    bool Capture() const { return capture_.load(); }
    void SetAnalysisDone(bool done) { done_.store(done); }
    bool AnalysisDone() const { return done_.load(); }

    std::uint16_t Count() const { return static_cast<std::uint16_t>(word_.load(std::memory_order_acquire) & 0xFFFFu); }
    // Resets made so far (low 16 bits).
    std::uint16_t Generation() const { return static_cast<std::uint16_t>(word_.load(std::memory_order_acquire) >> 16); }
    const std::uint8_t* Block(std::size_t slot) const { return &slots_[slot * kTSBlockSize]; }

    // The analysis-timer pending flag: set with the first block, read and cleared by the
    // synchronised timer switch on the main thread.
    void SetTimerPending(bool on) { pending_.store(on); }
    bool TimerPending() const { return pending_.load(); }
    bool TakeTimerPending() { return pending_.exchange(false); }

private:
    std::unique_ptr<std::uint8_t[]> slots_;
    // Generation (high 16 bits) and count (low 16 bits) in one word, so that a block is counted
    // only when no reset came between the start of its copy and its count.
    std::atomic<std::uint32_t> word_{0};
    std::atomic<std::uint16_t> target_{kMaxTargetCount};
    std::atomic<bool> capture_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> pending_{false};
};

}  // namespace vortle::stream
