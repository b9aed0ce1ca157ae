/*
 * Samples the demodulator's I/Q symbols into the constellation ring and keeps the derotator
 * trace's carrier offsets. sampleReader gives a reader that can run on the bus thread, and keep
 * stores its batch at the expert panel's scale. sample does both on one thread. Nothing is kept
 * while the constellation is switched off.
 */
#include "common/receiver/ConstellationCore.h"

#include <algorithm>
#include <cmath>

#include "common/box/BoxHardware.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/ReceiverState.h"

namespace vortle::rx {

void ConstellationRing::TakeSample(const ReadPoint& read, double scale, int width, int height) {
    // A two-pixel margin inside half the square: for 117 pixels, 117/2-2 = 56, so a clamped 128
    // becomes 56 and -64 becomes -28.
    const int hx = width / 2 - 2;
    const int hy = height / 2 - 2;
    for (int n = 0; n < kBatch; ++n) {
        std::int32_t i = 0, q = 0;
        if (!read || !read(i, q)) continue;
        const auto scaled = [scale](std::int32_t v) {
            const double s = std::nearbyint(v * scale);
            return static_cast<std::int32_t>(std::clamp(s, -128.0, 128.0));
        };
        i = scaled(i);
        q = scaled(q);
        lastBatch_[static_cast<std::size_t>(n)] = {i, q};
        points_[static_cast<std::size_t>(writeIndex_ + n)] = {hx * i / 128, hy * q / 128};
    }
    writeIndex_ = static_cast<std::uint16_t>(writeIndex_ + kBatch);
    // 1024 points hold exactly 64 batches: after 1008 the index reaches 1024 and wraps to 0.
    if (writeIndex_ > kPoints - 1) writeIndex_ = 0;
}

void ConstellationRing::Clear() {
    points_.fill({});
    writeIndex_ = 0;
}

void DerotTrace::Init() {
    ready_ = true;
    count_ = 0;
    last_ = 0;
}

void DerotTrace::Memorise(std::int32_t deviation, int ht) {
    ht = std::clamp(ht, 1, kSamples);
    // Fills positions 1..ht, then cycles through them: with ht=3 the writes go to 1, 2, 3, 1, 2.
    if (count_ < ht) {
        ++count_;
        last_ = count_;
    } else {
        ++last_;
        if (last_ > ht) last_ = 1;
    }
    samples_[static_cast<std::size_t>(last_ - 1)] = deviation;
}

bool ConstellationCore::stopped() const { return !measurement_.choices().constellationOn; }

void ConstellationCore::setStopped(bool stopped) { measurement_.setConstellationOn(!stopped); }

std::function<ConstellationCore::Batch()> ConstellationCore::sampleReader() {
    box::BoxHardware* hw = hw_;
    if (!hw) return {};
    // The path offset is copied here, while the demodulator is taken by reference.
    return [&demod = hw->demod, path = state_.PathOffset] {
        Batch batch;
        hw::GetSymbolIQs(demod, batch, path);
        return batch;
    };
}

void ConstellationCore::keep(const Batch& batch) {
    if (stopped()) return;
    std::size_t next = 0;
    ring_.TakeSample(
        [&batch, &next](std::int32_t& i, std::int32_t& q) {
            // A symbol that is not ok leaves its ring slot as it was.
            const hw::SymbolIQ& p = batch[next++ % batch.size()];
            if (!p.ok) return false;
            i = p.i;
            q = p.q;
            return true;
        },
        expert_.ConstellScale(), width_, height_);
}

void ConstellationCore::sample() {
    if (stopped()) return;
    if (auto read = sampleReader()) keep(read());
}

bool ConstellationCore::takeDrawing() {
    ReceiverState& st = state_;
    if (st.ConstellDrawBlocked || stopped()) return false;
    // The flag stays raised, so later calls return false until it is lowered elsewhere.
    st.ConstellDrawBlocked = true;
    return true;
}

void ConstellationCore::traceStep() {
    // The first call only sets the trace up, so offsets are stored from the next call on.
    if (!trace_.Ready())
        trace_.Init();
    else if (expert_.expertOn())
        trace_.Memorise(state_.CarrierDeviation, traceHeight_);
}

}  // namespace vortle::rx
