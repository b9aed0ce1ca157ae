// The constellation's and the derotator trace's pictures.
#include <gtest/gtest.h>

#include "receiver/Constellation.h"

using namespace receiver;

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

TEST(DerotatorTrace, DrawsAgainstTheTarget) {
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
