// The player feed: blocks collected into batches of Totalbuffers blocks and handed to the media
// graph's source in one call. The graph side (GStreamer) implements GraphFeed.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace vortle::stream {

class GraphFeed {
public:
    virtual ~GraphFeed() = default;
    // Stream thread: one batch of Totalbuffers whole blocks (1316 × Totalbuffers bytes).
    virtual void UniversalSourceSendData(const std::uint8_t* data, std::uint32_t length) = 0;
};

class PlayerBatchFeed {
public:
    static constexpr int kMinTotalbuffers = 2;
    static constexpr int kMaxTotalbuffers = 30;

    PlayerBatchFeed();

    // Main thread. The graph may be replaced only while GraphFeedOn is clear (and after the
    // wait that lets a batch in progress finish).
    void SetGraph(GraphFeed* graph) { graph_.store(graph); }
    // 2..30 blocks per batch (clamped).
    void SetTotalbuffers(int n);
    int Totalbuffers() const { return total_.load(); }

    std::atomic<bool> GraphFeedOn{false};
    std::atomic<bool> GraphRunning{false};
    std::atomic<std::uint32_t> GraphStartCount{0};

    // Stream thread: a new loop turn starts a new batch.
    void ResetBatch() { index_ = 0; }
    // Stream thread: one complete block.
    void OnBlock(const std::uint8_t* block);

private:
    std::vector<std::uint8_t> batch_;
    std::atomic<GraphFeed*> graph_{nullptr};
    std::atomic<int> total_{10};
    int index_ = 0;
};

}  // namespace vortle::stream
