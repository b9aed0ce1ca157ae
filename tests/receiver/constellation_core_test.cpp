// The constellation's samples (scaled, clamped, placed in the ring, failed reads skipped), what the
// core keeps and when it wants a drawing, and the derotator trace's store, with no window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

#include "common/receiver/ConstellationCore.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/MeasurementCore.h"
#include "CoreTestSupport.h"

using namespace vortle::rx;

namespace {

// Reads points from a queue; an empty slot (nullopt) is a failed read.
struct Reader {
    std::deque<std::optional<IQPoint>> points;
    ConstellationRing::ReadPoint fn() {
        return [this](std::int32_t& i, std::int32_t& q) {
            if (points.empty()) return false;
            const auto p = points.front();
            points.pop_front();
            if (!p) return false;
            i = p->i;
            q = p->q;
            return true;
        };
    }
};

}  // namespace

TEST(ConstellationSample, ScalesClampsAndConvertsToPixels) {
    struct Case {
        std::int32_t raw;
        double scale;
        std::int32_t clamped;
        std::int32_t pixel;  // 117-pixel square: (58 - 2) x value div 128
    } cases[] = {
        {127, 1.2, 128, 56}, {-70, 1.85, -128, -56}, {10, 1.2, 12, 5}, {-10, 1.2, -12, -5},
        {5, 0.5, 2, 0},  // 2.5 rounds half to even
        {0, 1.2, 0, 0},
    };
    for (const Case& c : cases) {
        ConstellationRing ring;
        Reader r;
        for (int n = 0; n < 16; ++n) r.points.push_back(IQPoint{c.raw, -c.raw});
        ring.TakeSample(r.fn(), c.scale, 117, 117);
        EXPECT_EQ(ring.LastIQBatch()[0].i, c.clamped) << c.raw << " x " << c.scale;
        EXPECT_EQ(ring.LastIQBatch()[15].q, c.raw == 0 ? 0 : -c.clamped);
        EXPECT_EQ(ring.Points()[0].i, c.pixel);
        EXPECT_EQ(ring.Points()[15].q, -c.pixel);
    }
}

TEST(ConstellationSample, FailedReadLeavesItsSlotAndTheRingWrapsAfter64Samples) {
    ConstellationRing ring;
    Reader r;
    for (int n = 0; n < 16; ++n) r.points.push_back(IQPoint{100, 100});
    ring.TakeSample(r.fn(), 1.0, 117, 117);
    // Second sample: slot 3 fails; its ring position (16 + 3) stays zero and the batch keeps 100.
    for (int n = 0; n < 16; ++n) r.points.push_back(n == 3 ? std::nullopt : std::optional<IQPoint>(IQPoint{-50, 20}));
    ring.TakeSample(r.fn(), 1.0, 117, 117);
    EXPECT_EQ(ring.LastIQBatch()[3].i, 100);
    EXPECT_EQ(ring.LastIQBatch()[4].i, -50);
    EXPECT_EQ(ring.Points()[16 + 3].i, 0);
    EXPECT_EQ(ring.Points()[16 + 4].i, 56 * -50 / 128);
    EXPECT_EQ(ring.WriteIndex(), 32);

    for (int s = 2; s < 64; ++s) ring.TakeSample([](std::int32_t& i, std::int32_t& q) { i = q = 1; return true; }, 1.0, 117, 117);
    EXPECT_EQ(ring.WriteIndex(), 0);
    EXPECT_EQ(ring.Points()[0].i, 56 * 100 / 128);
    ring.TakeSample([](std::int32_t& i, std::int32_t& q) { i = q = -128; return true; }, 1.0, 117, 117);
    EXPECT_EQ(ring.Points()[0].i, -56);  // the 65th sample overwrites position 1
}

TEST(DerotatorTrace, StoresAndWraps) {
    DerotTrace t;
    EXPECT_FALSE(t.Ready());
    t.Init();
    for (int n = 1; n <= 128; ++n) t.Memorise(n, 128);
    EXPECT_EQ(t.Count(), 128);
    EXPECT_EQ(t.Last(), 128);
    t.Memorise(999, 128);  // the 129th overwrites position 1
    EXPECT_EQ(t.Count(), 128);
    EXPECT_EQ(t.Last(), 1);
    EXPECT_EQ(t.Sample(1), 999);
}

// What the core keeps of a sample read from the box, and when it wants the square drawn: once
// per measurement tick, never while switched off.
TEST(ConstellationCore, KeepsSamplesWhileOnAndWantsOneDrawingPerTick) {
    rcvtest::CoreOnBox c;
    ASSERT_TRUE(c.startup.running());
    ConstellationCore& k = c.core->constellation();
    ReceiverState& st = c.st();
    ConstellationCore::Batch batch{};
    for (hw::SymbolIQ& p : batch) p = {64, -64, true};
    batch[5].ok = false;  // a failed read
    const double scale = c.core->expert().ConstellScale();
    const auto expected = static_cast<std::int32_t>(std::clamp(std::nearbyint(64 * scale), -128.0, 128.0));

    st.ConstellDrawBlocked = true;  // a tick runs
    k.keep(batch);
    EXPECT_EQ(k.ring().WriteIndex(), 16);
    EXPECT_EQ(k.ring().LastIQBatch()[0].i, expected);
    EXPECT_EQ(k.ring().LastIQBatch()[15].q, -expected);
    EXPECT_EQ(k.ring().LastIQBatch()[5].i, 0);
    EXPECT_EQ(k.ring().Points()[0].i, 56 * expected / 128);  // the 117-pixel square
    EXPECT_FALSE(k.takeDrawing());
    st.ConstellDrawBlocked = false;  // the tick has ended
    EXPECT_TRUE(k.takeDrawing());
    EXPECT_FALSE(k.takeDrawing());

    // Switched off, as the measurement's choices hold it: nothing kept, read or drawn, whatever
    // the ticks.
    k.setStopped(true);
    EXPECT_FALSE(c.core->measurement().choices().constellationOn);
    EXPECT_TRUE(st.ConstellDrawBlocked);
    c.core->measurement().tick();
    k.keep(batch);
    k.sample();
    EXPECT_EQ(k.ring().WriteIndex(), 16);
    EXPECT_FALSE(k.takeDrawing());
    // On again: a sample read from the box is kept, and drawn after the next tick.
    k.setStopped(false);
    EXPECT_TRUE(c.core->measurement().choices().constellationOn);
    k.sample();
    EXPECT_EQ(k.ring().WriteIndex(), 32);
    c.core->measurement().tick();
    EXPECT_TRUE(k.takeDrawing());

    rcvtest::CoreOnBox none(rcvtest::kProBox, /*start=*/false, /*withFtdi=*/false);
    EXPECT_FALSE(none.core->constellation().sampleReader());
}

// A step of the trace sets it up when it is not, then stores the carrier offset of the last tick
// while the expert panel is on.
TEST(DerotatorTrace, StepsStoreTheOffsetWhileTheExpertPanelIsOn) {
    rcvtest::CoreOnBox c(rcvtest::kProBox, /*start=*/false);
    ConstellationCore& k = c.core->constellation();
    c.core->expert().setExpertOn(true);
    c.st().CarrierDeviation = 123;
    k.traceStep();
    EXPECT_TRUE(k.trace().Ready());
    EXPECT_EQ(k.trace().Count(), 0);
    k.traceStep();
    c.st().CarrierDeviation = -45;
    k.traceStep();
    ASSERT_EQ(k.trace().Count(), 2);
    EXPECT_EQ(k.trace().Sample(1), 123);
    EXPECT_EQ(k.trace().Sample(2), -45);
    c.core->expert().setExpertOn(false);
    k.traceStep();
    EXPECT_EQ(k.trace().Count(), 2);
    // Emptied by the info panel's closing, still set up; a new trace starts empty.
    k.clearTraceCount();
    EXPECT_TRUE(k.trace().Ready());
    EXPECT_EQ(k.trace().Count(), 0);
}
