/*
 * Copies each complete block into a batch buffer sized once for the largest Totalbuffers and hands
 * the batch to the graph once it holds total blocks. Only the stream thread touches index_; the
 * main thread sets the switches and the graph pointer.
 */
#include "common/stream/PlayerFeed.h"

#include <cstring>

#include "common/stream/TsBlock.h"

namespace vortle::stream {

PlayerBatchFeed::PlayerBatchFeed() : batch_(kMaxTotalbuffers * kTSBlockSize) {}

void PlayerBatchFeed::SetTotalbuffers(int n) {
    // For example, 1 becomes 2 and 50 becomes 30; the buffer already holds 30 blocks, so no resize
    // is needed.
    if (n < kMinTotalbuffers) n = kMinTotalbuffers;
    if (n > kMaxTotalbuffers) n = kMaxTotalbuffers;
    total_.store(n);
}

void PlayerBatchFeed::OnBlock(const std::uint8_t* block) {
    // While the feed is off, index_ is reset, so the first batch after it comes back starts whole.
    if (!GraphFeedOn.load() || !GraphRunning.load()) {
        index_ = 0;
        return;
    }
    const int total = total_.load();
    if (index_ >= total) index_ = 0;  // Totalbuffers lowered meanwhile: start afresh
    std::memcpy(&batch_[static_cast<std::size_t>(index_) * kTSBlockSize], block, kTSBlockSize);
    // With total 10, blocks fill slots 0 to 9 and the tenth sends 13160 bytes. The batch is sent
    // only if GraphFeedOn is still set and GraphStartCount is exactly 1; otherwise it is dropped
    // and index_ restarts.
    if (index_ >= total - 1) {
        GraphFeed* graph = graph_.load();
        if (graph && GraphFeedOn.load() && GraphStartCount.load() == 1)
            graph->UniversalSourceSendData(batch_.data(), static_cast<std::uint32_t>(total * kTSBlockSize));
        index_ = 0;
    } else {
        ++index_;
    }
}

}  // namespace vortle::stream
