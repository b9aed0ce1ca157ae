// Angular gauge and bar gauge: position held in its range, range changes, the change handler
// only on a real change, and the needle and bar drawn where the position says.
#include "controls/instruments/Gauges.h"

#include "InstrumentsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

using namespace instruments;
using namespace insttest;

namespace {

template <class G>
struct PositionRules : ::testing::Test {
    void SetUp() override { app(); }
};
using GaugeTypes = ::testing::Types<TAngularGauge, TProgressBar>;
TYPED_TEST_SUITE(PositionRules, GaugeTypes);

}  // namespace

TYPED_TEST(PositionRules, ClampsAndFiresOnlyOnChange) {
    TypeParam g;
    int changes = 0;
    QObject::connect(&g, &TPositionControl::OnPositionChange, [&] { ++changes; });
    g.setPositionMin(-5);
    g.setPositionMax(45);
    EXPECT_EQ(changes, 0);

    g.setPosition(14.9);
    EXPECT_DOUBLE_EQ(g.Position(), 14.9);
    g.setPosition(14.9);
    EXPECT_EQ(changes, 1);
    g.setPosition(60);  // above the range: held at the top
    EXPECT_DOUBLE_EQ(g.Position(), 45);
    g.setPosition(50);  // still the top: no change
    EXPECT_EQ(changes, 2);
    g.setPosition(-20);
    EXPECT_DOUBLE_EQ(g.Position(), -5);
    g.setPosition(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(g.Position(), -5);
    EXPECT_EQ(changes, 3);

    // Lowering the maximum under the position takes the position with it, once.
    g.setPosition(40);
    g.setPositionMax(15);
    EXPECT_DOUBLE_EQ(g.Position(), 15);
    EXPECT_EQ(changes, 5);
    g.setPositionMax(45);  // raising it again leaves the position
    EXPECT_DOUBLE_EQ(g.Position(), 15);
    EXPECT_EQ(changes, 5);
    EXPECT_DOUBLE_EQ(g.Fraction(), 0.4);

    // A minimum above the maximum pulls the maximum up; the position follows.
    g.setPositionMin(50);
    EXPECT_DOUBLE_EQ(g.PositionMax(), 50);
    EXPECT_DOUBLE_EQ(g.Position(), 50);
    EXPECT_DOUBLE_EQ(g.Fraction(), 0.0);  // empty range
    g.setPositionMax(-10);
    EXPECT_DOUBLE_EQ(g.PositionMin(), -10);
    EXPECT_DOUBLE_EQ(g.Position(), -10);
}

TEST(AngularGauge, NeedleFollowsThePosition) {
    app();
    TAngularGauge g;
    g.resize(160, 130);
    g.setPositionMin(-5);
    g.setPositionMax(45);
    g.setCaption("C/N MER");
    g.setPosition(-5);
    EXPECT_DOUBLE_EQ(g.NeedleAngle(), 210);  // 240-degree scale: left end
    g.setPosition(20);
    EXPECT_DOUBLE_EQ(g.NeedleAngle(), 90);  // straight up
    g.setPosition(45);
    EXPECT_DOUBLE_EQ(g.NeedleAngle(), -30);
    g.setArcAngle(180);
    EXPECT_DOUBLE_EQ(g.NeedleAngle(), 0);
    g.setArcAngle(1000);
    EXPECT_DOUBLE_EQ(g.ArcAngle(), 360);

    // Pixels along the needle are the needle's colour, and only where it points.
    g.setArcAngle(240);
    auto alongNeedle = [&](double angle) {
        const double a = angle * std::numbers::pi / 180;
        return g.Pivot() + QPointF(std::cos(a), -std::sin(a)) * (g.NeedleLength() * 0.7);
    };
    g.setPosition(-5);
    QImage low = look(&g);
    EXPECT_EQ(px(low, alongNeedle(210)), gdi::clRed);
    EXPECT_NE(px(low, alongNeedle(-30)), gdi::clRed);
    g.setPosition(45);
    QImage high = look(&g);
    EXPECT_EQ(px(high, alongNeedle(-30)), gdi::clRed);
    EXPECT_NE(px(high, alongNeedle(210)), gdi::clRed);
}

TEST(ProgressBar, FillsUpToThePosition) {
    app();
    TProgressBar bar;
    bar.resize(102, 12);
    bar.setBarColor(gdi::clLime);
    bar.setBackColor(gdi::clBlack);
    bar.setPosition(50);
    EXPECT_EQ(bar.FilledRect(), QRect(1, 1, 50, 10));
    QImage img = look(&bar);
    EXPECT_EQ(px(img, 10, 6), gdi::clLime);
    EXPECT_EQ(px(img, 50, 6), gdi::clLime);
    EXPECT_EQ(px(img, 51, 6), gdi::clBlack);
    EXPECT_EQ(px(img, 90, 6), gdi::clBlack);

    bar.setEnabled(false);  // a disabled gauge is grey
    EXPECT_EQ(px(look(&bar), 10, 6), gdi::clGray);

    // Vertical: filled from the bottom.
    bar.setEnabled(true);
    bar.resize(12, 102);
    bar.setOrientation(Qt::Vertical);
    bar.setPosition(25);
    EXPECT_EQ(bar.FilledRect(), QRect(1, 76, 10, 25));
    img = look(&bar);
    EXPECT_EQ(px(img, 6, 90), gdi::clLime);
    EXPECT_EQ(px(img, 6, 70), gdi::clBlack);
}
