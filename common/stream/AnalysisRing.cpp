#include "common/stream/AnalysisRing.h"

#include <cstring>

namespace vortle::stream {

// Left unfilled: a slot is read only once a block was copied into it, and pages never written
// (a ring that captures nothing, or a few blocks) take no memory.
AnalysisRing::AnalysisRing() : slots_(std::make_unique_for_overwrite<std::uint8_t[]>(kSlots * kTSBlockSize)) {}

AnalysisRing::Offer AnalysisRing::OfferBlock(const std::uint8_t* block) {
    if (!capture_.load(std::memory_order_relaxed) || done_.load(std::memory_order_relaxed)) return Offer::NotTaken;
    std::uint32_t word = word_.load(std::memory_order_acquire);
    const std::uint16_t count = static_cast<std::uint16_t>(word & 0xFFFFu);
    if (count > target_.load(std::memory_order_relaxed) || count >= kSlots) return Offer::NotTaken;
    if (!AllSyncBytesPresent(block)) return Offer::SyncMissing;
    // The slot at the count is not read until the count passes it. A reset by the main thread
    // during the copy changes the generation: the block is then stale and the count stays as the
    // reset left it.
    std::memcpy(&slots_[static_cast<std::size_t>(count) * kTSBlockSize], block, kTSBlockSize);
    if (!word_.compare_exchange_strong(word, word + 1, std::memory_order_release, std::memory_order_relaxed))
        return Offer::NotTaken;
    if (count == 0) {
        pending_.store(true);
        return Offer::StoredFirst;
    }
    return Offer::Stored;
}

void AnalysisRing::Reset() {
    std::uint32_t word = word_.load(std::memory_order_acquire);
    while (!word_.compare_exchange_weak(word, ((word >> 16) + 1u) << 16, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
    }
}

}  // namespace vortle::stream
