#include "controls/zScope.h"
#include "controls/zcSpectrum.h"

#include "TestApp.h"

#include <gtest/gtest.h>

#include <climits>

using controls::TzcSpectrum;
using controls::TzScope;
using testapp::look;
using testapp::pixel;

namespace {

class ScopeTest : public ::testing::Test {
protected:
    void SetUp() override { testapp::app(); }
};

using SpectrumTest = ScopeTest;

// A 122 x 100 scope with black face, no grid and a lime first beam.
void plain(TzScope& s) {
    s.resize(122, 100);
    s.setShowGrid(false);
    s.setAutoPush(true);
}

}  // namespace

TEST_F(ScopeTest, BoundsAreHeldWithinTheirLimits) {
    struct Case { int w, h, wantW, wantH; };
    for (const Case& c : {Case{5, 10, 20, 35}, Case{2000, 100, 1000, 100}, Case{122, 35, 122, 35}}) {
        TzScope s;
        s.resize(c.w, c.h);
        EXPECT_EQ(s.width(), c.wantW) << c.w;
        EXPECT_EQ(s.height(), c.wantH) << c.h;
    }
    TzcSpectrum sp;
    sp.resize(5, 10);
    EXPECT_EQ(sp.width(), 20);
    EXPECT_EQ(sp.height(), 35);
    EXPECT_DOUBLE_EQ(sp.BarPitch(), 1.0);  // 20 px / 20 channels
    EXPECT_DOUBLE_EQ(sp.PixelsPerPercent(), 0.35);
}

TEST_F(ScopeTest, MinAndMaxKeepTheirOrder) {
    TzScope s;
    s.setMin(200);
    EXPECT_EQ(s.Min(), 99);
    s.setMax(50);
    EXPECT_EQ(s.Max(), 100);  // 50 is below Min 99
    s.setMax(99);
    EXPECT_EQ(s.Max(), 99);  // equal bounds are allowed
    // At the ends of the integer range the neighbour value does not wrap around.
    s.setMin(INT_MIN);
    s.setMax(INT_MIN);
    s.setMin(0);
    EXPECT_EQ(s.Min(), INT_MIN);
    EXPECT_EQ(s.Max(), INT_MIN);
}

TEST_F(ScopeTest, PushEntersSamplesAtTheRightEdge) {
    TzScope s;
    plain(s);
    s.setChannel1(50);
    EXPECT_EQ(s.Beam1()[0], 50);
    EXPECT_EQ(s.Beam1()[1], 0);
    QImage img = look(s);
    // Sample 50 of 0..100 on 100 rows: row 100 - 50 - 1, in the last column.
    EXPECT_EQ(pixel(img, 121, 49), gdi::clLime);
    EXPECT_EQ(pixel(img, 121, 48), gdi::clBlack);
    // Older samples (0) lie on the bottom row.
    EXPECT_EQ(pixel(img, 60, 99), gdi::clLime);
    EXPECT_EQ(pixel(img, 60, 98), gdi::clBlack);

    // Writing both channels pushes twice: first with the previous Channel2.
    s.setShowBeam2(true);
    s.setChannel1(10);
    s.setChannel2(20);
    EXPECT_EQ(s.Beam1()[0], 10);
    EXPECT_EQ(s.Beam1()[1], 10);
    EXPECT_EQ(s.Beam2()[0], 20);
    EXPECT_EQ(s.Beam2()[1], 0);
    img = look(s);
    EXPECT_EQ(pixel(img, 121, 79), gdi::clYellow);  // beam 2 at 20

    // Without AutoPush a channel write waits for Push.
    s.setAutoPush(false);
    s.setChannel1(70);
    EXPECT_EQ(s.Beam1()[0], 10);
    s.Push();
    EXPECT_EQ(s.Beam1()[0], 70);
    EXPECT_EQ(s.Beam1()[1], 10);
}

TEST_F(ScopeTest, BeforePushHandlerCanVetoThePush) {
    TzScope s;
    plain(s);
    s.setChannel1(50);
    bool veto = true;
    int calls = 0;
    QObject::connect(&s, &TzScope::OnBeforePush, [&](bool& doPush) {
        ++calls;
        EXPECT_TRUE(doPush);
        if (veto) doPush = false;
    });
    s.setChannel1(80);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.Beam1()[0], 50);
    EXPECT_EQ(s.Beam1()[1], 0);
    const QImage img = look(s);
    EXPECT_EQ(pixel(img, 121, 49), gdi::clLime);
    EXPECT_EQ(pixel(img, 121, 19), gdi::clBlack);
    veto = false;
    s.Push();
    EXPECT_EQ(s.Beam1()[0], 80);
    EXPECT_EQ(s.Beam1()[1], 50);
}

TEST_F(ScopeTest, GridLinesLieOnAbsoluteMultiples) {
    struct Case { int min, max, step; int row; int freeRow; };
    // Row = 100 - round((v - Min) * 100 div range * 1.0) for the first multiple v.
    const Case cases[] = {
        {0, 100, 25, 75, 74},    // v = 25
        {0, 250, 25, 90, 89},    // v = 25 -> 10 %
        {5, 105, 25, 80, 75},    // v = 25 -> 20 %: counted from 0, not from Min
        {-64, 0, 16, 75, 74},    // v = -48 -> 25 %
    };
    for (const Case& c : cases) {
        TzScope s;
        s.resize(122, 100);
        s.setShowBeam1(false);
        s.setMin(c.min);
        s.setMax(c.max);
        s.setMin(c.min);
        s.setGridYstep(c.step);
        const QImage img = look(s);
        EXPECT_EQ(pixel(img, 1, c.row), gdi::clGreen) << c.min << ".." << c.max;
        EXPECT_EQ(pixel(img, 1, c.freeRow), gdi::clBlack) << c.min << ".." << c.max;
    }
    // Vertical lines every GridXstep columns counted from the right edge.
    TzScope s;
    s.resize(122, 100);
    s.setShowBeam1(false);
    s.setGridYstep(0);
    s.setGridXstep(8);
    const QImage img = look(s);
    EXPECT_EQ(pixel(img, 122 - 8, 50), gdi::clGreen);
    EXPECT_EQ(pixel(img, 122 - 16, 50), gdi::clGreen);
    EXPECT_EQ(pixel(img, 122 - 12, 50), gdi::clBlack);
}

TEST_F(ScopeTest, DegenerateRangesAndFarSamplesStillDraw) {
    TzScope s;
    plain(s);
    s.setShowGrid(true);
    s.setMin(100);  // Min = Max
    s.setGridXstep(0);
    s.setGridYstep(0);
    s.setChannel1(100);
    QImage img = look(s);
    EXPECT_EQ(pixel(img, 121, 99), gdi::clLime);

    // A sample far above the range draws a line off the top, clipped by the control.
    s.setMax(200);
    s.setMin(100);
    s.setChannel1(150);
    s.setChannel1(INT_MAX);
    img = look(s);
    EXPECT_EQ(pixel(img, 120, 0), gdi::clLime);
    EXPECT_EQ(pixel(img, 120, 20), gdi::clLime);
    EXPECT_EQ(pixel(img, 121, 20), gdi::clBlack);

    // Sample plus adjustment beyond 32 bits stays far above: nothing in the last columns.
    s.setAjust1(1000);
    img = look(s);
    for (int y = 0; y < 100; ++y) {
        EXPECT_EQ(pixel(img, 120, y), gdi::clBlack) << y;
        EXPECT_EQ(pixel(img, 121, y), gdi::clBlack) << y;
    }
    // From far below to far above: the line crosses the whole height.
    s.setAjust1(0);
    s.setChannel1(INT_MIN);
    img = look(s);
    EXPECT_TRUE(pixel(img, 120, 50) == gdi::clLime || pixel(img, 121, 50) == gdi::clLime);
}

namespace {

// The scanner's band spectrum: one-pixel bars, 128 rows, values 0..255.
void band(TzcSpectrum& sp) {
    sp.setNumberOfChannels(96);
    sp.resize(96, 128);
    sp.setMax(255);
    sp.setUseSep(false);
    sp.setUseLed(false);
    sp.setTopSize(0);
    sp.setBarColor(gdi::clYellow);
}

// First row from the top that shows the bar colour in column x; the height when none does.
int barTop(const QImage& img, int x, gdi::TColor bar) {
    for (int y = 0; y < img.height(); ++y)
        if (pixel(img, x, y) == bar) return y;
    return img.height();
}

}  // namespace

TEST_F(SpectrumTest, BarHeightsFollowTheValues) {
    TzcSpectrum sp;
    band(sp);
    struct Case { int channel, value, top; };
    // p = v * 100 div 255, bar = trunc(p * 1.28) rows.
    const Case cases[] = {{1, 255, 0}, {2, 128, 64}, {3, 254, 2}, {4, 1, 128}, {5, 0, 128}, {96, 200, 29}};
    for (const Case& c : cases) sp.SetChannel(c.channel, c.value);
    const QImage img = look(sp);
    for (const Case& c : cases) {
        const int x = c.channel - 1;
        EXPECT_EQ(barTop(img, x, gdi::clYellow), c.top) << "bar " << c.channel;
        if (c.top < 128) {
            EXPECT_EQ(pixel(img, x, 127), gdi::clYellow) << "bar " << c.channel;
        }
    }
}

TEST_F(SpectrumTest, LedRowsSeparatorsAndTopMarker) {
    TzcSpectrum sp;  // 100 x 100, 20 channels of 5 px, separators and LED rows on
    sp.setTopColor(gdi::clAqua);
    sp.setTopSize(2);
    sp.SetChannel(2, 50);  // top at row 50
    const QImage img = look(sp);
    // Bar 2 covers columns 5..8; column 9 is the separator.
    EXPECT_EQ(pixel(img, 5, 60), gdi::clLime);
    EXPECT_EQ(pixel(img, 8, 60), gdi::clLime);
    EXPECT_EQ(pixel(img, 9, 60), gdi::clBlack);
    EXPECT_EQ(pixel(img, 5, 61), gdi::clBlack);  // odd rows are the LED gaps
    EXPECT_EQ(pixel(img, 5, 50), gdi::clAqua);   // the marker sits on the bar's top
    EXPECT_EQ(pixel(img, 5, 49), gdi::clBlack);  // odd row
    EXPECT_EQ(pixel(img, 5, 48), gdi::clGreen);  // unlit segment
    EXPECT_EQ(pixel(img, 5, 52), gdi::clLime);
}

TEST_F(SpectrumTest, ChannelsAreClampedMaskedAndOutOfRangeIgnored) {
    TzcSpectrum sp;
    sp.SetChannel(0x80 | 3, 500);
    EXPECT_EQ(sp.GetChannel(3), 100);
    sp.SetChannel(4, -5);
    EXPECT_EQ(sp.GetChannel(4), 0);
    sp.SetChannel(5, 42);
    for (int bad : {0, 0x80, 101, 0x80 | 101, 300, -1}) {
        sp.SetChannel(bad, 77);
        EXPECT_EQ(sp.GetChannel(bad), 0) << bad;
    }
    EXPECT_EQ(sp.GetChannel(3), 100);
    EXPECT_EQ(sp.GetChannel(5), 42);
    EXPECT_EQ(sp.GetChannel(1), 0);  // ignored, not moved to the nearest bar
    EXPECT_EQ(sp.GetChannel(100), 0);

    // A new range re-clamps every stored value in place; the marker size stays.
    sp.setTopSize(7);
    sp.setMax(60);
    sp.setMin(10);
    EXPECT_EQ(sp.GetChannel(3), 60);
    EXPECT_EQ(sp.GetChannel(4), 10);
    EXPECT_EQ(sp.GetChannel(5), 42);
    EXPECT_EQ(sp.TopSize(), 7);
    sp.setMin(80);
    EXPECT_EQ(sp.Min(), 59);
    sp.setMax(0);
    EXPECT_EQ(sp.Max(), 60);
}

TEST_F(SpectrumTest, EmptyRangeAndUnclampedValuesDraw) {
    TzcSpectrum sp;
    sp.setUseLed(false);
    sp.setTopSize(0);
    sp.setMin(100);  // Min = Max = 100
    controls::SpectrumArray all{};
    all[0] = INT_MAX;  // stored as given
    all[1] = INT_MIN;
    sp.SetAllChannel(all);
    const QImage img = look(sp);
    EXPECT_EQ(pixel(img, 0, 0), gdi::clLime);    // far above: full bar
    EXPECT_EQ(pixel(img, 5, 99), gdi::clBlack);  // far below: no bar
}
