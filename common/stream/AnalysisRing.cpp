#include "common/stream/AnalysisRing.h"

#include <cstring>

namespace vortle::stream {

AnalysisRing::AnalysisRing() : slots_(kSlots * kTSBlockSize) {}

AnalysisRing::Offer AnalysisRing::OfferBlock(const std::uint8_t* block) {
    if (!capture_.load(std::memory_order_relaxed) || done_.load(std::memory_order_relaxed)) return Offer::NotTaken;
    std::uint16_t count = count_.load(std::memory_order_acquire);
    if (count > target_.load(std::memory_order_relaxed) || count >= kSlots) return Offer::NotTaken;
    if (!AllSyncBytesPresent(block)) return Offer::SyncMissing;
    // The slot at the count is not read until the count passes it. A reset by the main thread
    // during the copy makes the block stale: the count then stays as the reset left it.
    std::memcpy(&slots_[static_cast<std::size_t>(count) * kTSBlockSize], block, kTSBlockSize);
    if (!count_.compare_exchange_strong(count, static_cast<std::uint16_t>(count + 1), std::memory_order_release,
                                        std::memory_order_relaxed))
        return Offer::NotTaken;
    if (count == 0) {
        pending_.store(true);
        return Offer::StoredFirst;
    }
    return Offer::Stored;
}

}  // namespace vortle::stream
