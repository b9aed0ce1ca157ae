/*
 * Hands each block to the consumer its sink wraps, reading the intake state's switches afresh for
 * every block.
 */
#include "common/stream/BlockSinks.h"

namespace vortle::stream {

void PidCountSink::consume(const TsBlock& block) {
    if (state_.CountPacketsEnabled.load(std::memory_order_relaxed)) pids_.CountPIDs(block.data());
}

void AnalysisRingSink::consume(const TsBlock& block) {
    // A block refused for a missing sync byte raises SyncErrorCount, which wraps by the profile's
    // rule.
    if (ring_.OfferBlock(block.data()) == AnalysisRing::Offer::SyncMissing) BumpCounter(state_.SyncErrorCount, profile_);
}

void UdpSink::consume(const TsBlock& block) {
    udp_.QueueBlock(block.data(), block.size(), state_.SymbolRateKs.load(std::memory_order_relaxed),
                    state_.DvbMode.load(std::memory_order_relaxed));
}

}  // namespace vortle::stream
