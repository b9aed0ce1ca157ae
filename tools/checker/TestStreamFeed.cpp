#include "tools/checker/TestStreamFeed.h"

#include <algorithm>

namespace checker {

namespace {
constexpr std::size_t kBlock = 1316;
}

TestStreamFeed::TestStreamFeed(mediagraph::GraphTools& graph, std::vector<std::uint8_t> data, std::int64_t durationMs)
    : graph_(graph), data_(std::move(data)), durationMs_(durationMs) {
    if (durationMs_ <= 0) durationMs_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(data_.size()) * 1000 / kDefaultRate);
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void TestStreamFeed::start() {
    clock_.start();
    startedAtMs_ = 0;
    fed_ = 0;
    timer_.start();
    tick();
}

void TestStreamFeed::stop() { timer_.stop(); }

// The pass ends whole: the rest of the file goes over first, so the demultiplexer never meets a
// packet cut short and no picture of the stream's end is lost. The pace then runs on from where it
// was: the next pass is due one stream length after this one, so the lead is not taken again at
// every loop (that would hand over more than the graph plays and let its queues grow each pass).
// A graph that took the stream slower than its pace does not carry that lag on without end: the
// next pass is due at the latest one lead ago.
void TestStreamFeed::rewind() {
    if (clock_.isValid() && graph_.HasGraph()) handOver(data_.size());
    fed_ = 0;
    startedAtMs_ += durationMs_;
    if (clock_.isValid()) startedAtMs_ = std::max<std::int64_t>(startedAtMs_, clock_.elapsed() - kLeadMs);
}

void TestStreamFeed::seek(std::int64_t ms) {
    if (data_.empty() || !clock_.isValid()) return;
    ms = std::clamp<std::int64_t>(ms, 0, durationMs_);
    constexpr std::size_t kPacket = 188;
    const auto at = static_cast<std::size_t>(static_cast<double>(ms) * static_cast<double>(data_.size()) /
                                             static_cast<double>(durationMs_));
    fed_ = std::min(at / kPacket * kPacket, data_.size());
    // The pace as if the stream had played from its start up to here (its lead already taken).
    startedAtMs_ = clock_.elapsed() - positionMs();
}

std::int64_t TestStreamFeed::positionMs() const {
    if (data_.empty()) return 0;
    return static_cast<std::int64_t>(static_cast<double>(fed_) * static_cast<double>(durationMs_) /
                                     static_cast<double>(data_.size()));
}

void TestStreamFeed::tick() {
    if (!clock_.isValid() || data_.empty()) return;
    // The graph went away (freed after a failure): nothing more to hand over.
    if (!graph_.HasGraph()) {
        timer_.stop();
        return;
    }
    const std::int64_t elapsed = clock_.elapsed() - startedAtMs_ + kLeadMs;
    const double wanted = static_cast<double>(elapsed) * static_cast<double>(data_.size()) / static_cast<double>(durationMs_);
    handOver(std::min(data_.size(), static_cast<std::size_t>(std::max(0.0, wanted))));
}

void TestStreamFeed::handOver(std::size_t target) {
    while (fed_ < target) {
        const std::size_t n = std::min(kBlock, data_.size() - fed_);
        const std::uint64_t dropped = graph_.DroppedBatches();
        graph_.UniversalSourceSendData(data_.data() + fed_, static_cast<int>(n));
        // A source that stayed full took nothing: the block goes again at the next tick, and this
        // one waits no longer.
        if (graph_.DroppedBatches() != dropped) break;
        fed_ += n;
    }
}

}  // namespace checker
