#include "controls/Gdi.h"
#include "tests/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace gdi;

namespace {

QImage blank(int w, int h, TColor c = clWhite) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(ToQColor(c));
    return img;
}

TColor px(const QImage& img, int x, int y) { return FromQColor(QColor(img.pixel(x, y))); }

}  // namespace

TEST(Gdi, MulDivRoundsHalfAwayFromZeroAndFailsWithMinusOne) {
    struct Case { int a, b, c, expected; };
    const Case cases[] = {
        {1, 1, 2, 1},    {3, 1, 2, 2},     {-1, 1, 2, -1},  {-3, 1, 2, -2},  {5, 1, -2, -3},
        {2, 1, 3, 1},    {1, 1, 3, 0},     {7, 255, 75, 24}, {0, 5, 0, -1},  {1, 1, 0, -1},
        // The product needs 64 bits.
        {100000, 100000, 100000, 100000}, {INT_MAX, 2, 2, INT_MAX},
        // A result that does not fit in 32 bits.
        {INT_MAX, 2, 1, -1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.expected) << k.a << "*" << k.b << "/" << k.c;
}

TEST(Gdi, RoundIsHalfToEven) {
    EXPECT_EQ(Round(0.5), 0);
    EXPECT_EQ(Round(1.5), 2);
    EXPECT_EQ(Round(2.5), 2);
    EXPECT_EQ(Round(-2.5), -2);
    EXPECT_EQ(Round(2.51), 3);
}

TEST(Gdi, SystemColoursResolveThroughTheClassicTable) {
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xC0C0C0u);
    EXPECT_EQ(ColorToRGB(clBtnShadow), 0x808080u);
    EXPECT_EQ(ColorToRGB(clBtnHighlight), 0xFFFFFFu);
    EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFFu);
    EXPECT_EQ(ColorToRGB(clWindowText), 0x000000u);
    // Plain colours are $BBGGRR: clRed has its red in the low byte.
    EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(clSkyBlue), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_EQ(FromQColor(QColor(0x12, 0x34, 0x56)), 0x563412u);
    // The raw bytes of a system colour are its index.
    EXPECT_EQ(GetRValue(clBtnFace), 15);
}

TEST(Gdi, LinesExcludeTheirEndPointAndRectanglesTheirRightAndBottomEdges) {
    QImage img = blank(10, 10);
    {
        Canvas c(img);
        c.Pen.Color = clBlack;
        c.MoveTo(1, 1);
        c.LineTo(5, 1);
        c.Polyline({{1, 3}, {1, 6}, {4, 6}});
        c.Brush.Color = clRed;
        c.Rectangle(6, 6, 9, 9);
    }
    for (int x = 1; x < 5; ++x) EXPECT_EQ(px(img, x, 1), clBlack) << x;
    EXPECT_EQ(px(img, 5, 1), clWhite);
    EXPECT_EQ(px(img, 1, 5), clBlack);
    EXPECT_EQ(px(img, 1, 6), clBlack);  // corner of the polyline
    EXPECT_EQ(px(img, 3, 6), clBlack);
    EXPECT_EQ(px(img, 4, 6), clWhite);  // last point excluded
    EXPECT_EQ(px(img, 6, 6), clBlack);
    EXPECT_EQ(px(img, 8, 8), clBlack);
    EXPECT_EQ(px(img, 7, 7), clRed);
    EXPECT_EQ(px(img, 9, 9), clWhite);
    EXPECT_EQ(px(img, 9, 6), clWhite);
}

TEST(Gdi, SunkenEdgeColoursAndAdjust) {
    QImage img = blank(8, 8, clAqua);
    TRect r = Rect(0, 0, 8, 8);
    {
        Canvas c(img);
        DrawEdge(c, r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        DrawEdge(c, r, BDR_SUNKENINNER, BF_RIGHT | BF_BOTTOM | BF_ADJUST);
    }
    EXPECT_EQ(r, Rect(1, 1, 6, 6));
    EXPECT_EQ(px(img, 0, 3), 0x808080u);  // left: shadow
    EXPECT_EQ(px(img, 3, 0), 0x808080u);  // top: shadow
    EXPECT_EQ(px(img, 7, 3), 0xFFFFFFu);  // right: highlight
    EXPECT_EQ(px(img, 3, 7), 0xFFFFFFu);  // bottom: highlight
    EXPECT_EQ(px(img, 7, 0), 0xFFFFFFu);  // the right line owns the top-right corner
    EXPECT_EQ(px(img, 6, 3), 0xC0C0C0u);  // inner right: 3D light
    EXPECT_EQ(px(img, 3, 6), 0xC0C0C0u);
    EXPECT_EQ(px(img, 1, 1), clAqua);     // inner left and top not drawn
}

TEST(Gdi, FocusRectIsDottedAndUndoesItself) {
    QImage img = blank(6, 6);
    {
        Canvas c(img);
        c.DrawFocusRect(Rect(0, 0, 6, 6));
    }
    EXPECT_EQ(px(img, 0, 0), clBlack);
    EXPECT_EQ(px(img, 1, 0), clWhite);
    EXPECT_EQ(px(img, 2, 0), clBlack);
    EXPECT_EQ(px(img, 5, 1), clBlack);
    EXPECT_EQ(px(img, 2, 2), clWhite);  // inside untouched
    {
        Canvas c(img);
        c.DrawFocusRect(Rect(0, 0, 6, 6));
    }
    EXPECT_EQ(img, blank(6, 6));
}

TEST(Gdi, SteelPatternAndAccelerators) {
    const QImage& s = SteelPattern();
    ASSERT_EQ(s.size(), QSize(8, 8));
    EXPECT_EQ(px(s, 1, 1), clWhite);
    EXPECT_EQ(px(s, 1, 2), clSilver);
    EXPECT_EQ(px(s, 0, 1), clSilver);

    EXPECT_TRUE(IsAccel(QChar('s'), "&Start"));
    EXPECT_FALSE(IsAccel(QChar('t'), "&Start"));
    EXPECT_FALSE(IsAccel(QChar('b'), "A&&b"));
    EXPECT_TRUE(IsAccel(QChar('C'), "A&&b &c"));
    EXPECT_FALSE(IsAccel(QChar('x'), "x&"));
}

// A caption of one line in a rectangle lower than its font (a button's caption inside its bevels):
// the marks above capitals (the dots of Ö, Ä, Ü) are drawn whole above the rectangle, the text is
// still cut at the rectangle's sides.
TEST(Gdi, OneLineCaptionKeepsItsMarksAboveARectangleLowerThanTheFont) {
    ctltest::app();
    const auto draw = [](const QString& text, const TRect& r) {
        QImage img = blank(80, 40);
        {
            Canvas c(img);
            QFont f = c.Font;
            f.setPixelSize(20);
            c.Font = f;
            c.FontColor = clBlack;
            c.Brush.Style = BrushStyle::bsClear;
            c.DrawText(text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        return img;
    };
    const auto inkAbove = [](const QImage& img, int top) {
        int n = 0;
        for (int y = 0; y < top; ++y)
            for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 128;
        return n;
    };
    const TRect low = Rect(20, 17, 60, 27);  // 10 pixels high
    const QImage withDots = draw(QString::fromUtf8("ÖÄÜ"), low), without = draw("OAU", low);
    EXPECT_GT(inkAbove(withDots, 17), inkAbove(without, 17) + 6) << "the dots are cut";
    // Cut at the sides: nothing left of the rectangle or right of it.
    const QImage wide = draw("OOOOOOOOOOOO", low);
    for (int y = 0; y < wide.height(); ++y)
        for (int x : {0, 10, 19, 60, 70, 79}) EXPECT_GT(qGray(wide.pixel(x, y)), 128) << x << "," << y;
}
