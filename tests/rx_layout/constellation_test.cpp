#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "receiver/Constellation.h"

using namespace receiver;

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

TEST(ConstellationPicture, CrossCircleAndDots) {
    std::array<IQPoint, ConstellationRing::kPoints> points{};
    points[0] = {20, 10};     // right and below the centre
    points[1] = {-30, -25};
    points[2] = {500, 500};   // outside: ignored
    const QImage img = DrawConstellationImage(points, 117, 117);
    ASSERT_EQ(img.size(), QSize(117, 117));
    const QRgb black = qRgb(0, 0, 0), green = qRgb(0, 128, 0), yellow = qRgb(255, 255, 0);
    // The cross through the centre.
    EXPECT_EQ(img.pixel(3, 58), green);
    EXPECT_EQ(img.pixel(58, 110), green);
    // The circle in the box (11, 11) - (105, 105): its left, top and right points, one pixel off
    // the cross.
    EXPECT_TRUE(img.pixel(11, 60) == green || img.pixel(12, 60) == green);
    EXPECT_TRUE(img.pixel(60, 11) == green || img.pixel(60, 12) == green);
    EXPECT_TRUE(img.pixel(104, 60) == green || img.pixel(103, 60) == green);
    EXPECT_EQ(img.pixel(8, 60), black);
    // Corners and inside the circle away from the cross are black.
    EXPECT_EQ(img.pixel(0, 0), black);
    EXPECT_EQ(img.pixel(116, 116), black);
    EXPECT_EQ(img.pixel(40, 40), black);
    // The dots (positive Q downward); unwritten positions light the centre.
    EXPECT_EQ(img.pixel(58 + 20, 58 + 10), yellow);
    EXPECT_EQ(img.pixel(58 - 30, 58 - 25), yellow);
    EXPECT_EQ(img.pixel(58, 58), yellow);
}

TEST(DerotatorTrace, StoresWrapsAndDrawsAgainstTheTarget) {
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

    // Item 4: +/- 500 kHz. A sample 500 kHz above the target lies at the right edge.
    DerotTrace u;
    u.Init();
    u.Memorise(500, 128);
    const QImage img = DrawDerotTraceImage(u, 236, 128, 0, 4, QColor(0, 120, 215));
    ASSERT_EQ(img.size(), QSize(236, 128));
    const QRgb yellow = qRgb(255, 255, 0);
    EXPECT_EQ(img.pixel(118 + 118 - 1, 127) == yellow || img.pixel(118 + 117, 127) == yellow, true);
    EXPECT_EQ(img.pixel(118, 10), qRgb(0, 120, 215));  // the centre line
    EXPECT_EQ(img.pixel(20, 20), qRgb(0, 0, 0));

    // Target itself: the newest sample on the centre line, one row up per older sample.
    DerotTrace v;
    v.Init();
    v.Memorise(300, 128);
    v.Memorise(250, 128);
    const QImage img2 = DrawDerotTraceImage(v, 236, 128, 250, 4, QColor(0, 0, 255));
    EXPECT_EQ(img2.pixel(118, 127), yellow);
    // The older one, 50 kHz above the target: d = round(-50 / 500 x 118) = -12, so x = 130.
    EXPECT_EQ(img2.pixel(118 + 12, 126), yellow);
}
