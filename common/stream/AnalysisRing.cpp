#include "common/stream/AnalysisRing.h"

#include <cstring>

namespace vortle::stream {

AnalysisRing::AnalysisRing() : slots_(kSlots * kTSBlockSize) {}

AnalysisRing::Offer AnalysisRing::OfferBlock(const std::uint8_t* block) {
    if (!capture_.load(std::memory_order_relaxed) || done_.load(std::memory_order_relaxed)) return Offer::NotTaken;
    const std::uint16_t count = count_.load();
    if (count > target_.load(std::memory_order_relaxed) || count >= kSlots) return Offer::NotTaken;
    if (!AllSyncBytesPresent(block)) return Offer::SyncMissing;
    std::memcpy(&slots_[static_cast<std::size_t>(count) * kTSBlockSize], block, kTSBlockSize);
    count_.store(static_cast<std::uint16_t>(count + 1));
    if (count == 0) {
        pending_.store(true);
        return Offer::StoredFirst;
    }
    return Offer::Stored;
}

}  // namespace vortle::stream
