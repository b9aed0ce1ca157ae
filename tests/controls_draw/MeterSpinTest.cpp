// The scanner's needle meter and centre spin button as they draw: frame, steel look, shading,
// face picture, ticks, captions, needle and hub of the meter; bevels, glyphs, flat look and
// colours of the spin button; their paint and mouse events.
#include "controls/zcCenterSpinBtn.h"
#include "controls/zcDinMeter.h"

#include "TestApp.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using controls::TzcCenterSpinBtn;
using controls::TzcDinMeter;
using testapp::pixel;

namespace {

constexpr gdi::TColor kSilver = 0xC0C0C0, kGrey = 0x808080, kWhite = 0xFFFFFF, kBlack = 0x000000;

// Pixels of one colour inside a rectangle.
int Count(const QImage& img, const QRect& r, gdi::TColor colour) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += pixel(img, x, y) == colour ? 1 : 0;
    return n;
}

// Text pixels of an ink colour inside a rectangle: nearer the ink than any other colour the meter
// draws with here (the platform may smooth the glyphs' edges).
int Inked(const QImage& img, const QRect& r, gdi::TColor ink) {
    auto dist = [](gdi::TColor a, gdi::TColor b) {
        const int dr = gdi::GetRValue(a) - gdi::GetRValue(b), dg = gdi::GetGValue(a) - gdi::GetGValue(b),
                  db = gdi::GetBValue(a) - gdi::GetBValue(b);
        return dr * dr + dg * dg + db * db;
    };
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const gdi::TColor p = pixel(img, x, y);
            bool nearest = true;
            for (gdi::TColor other : {kWhite, kBlack, kGrey, kSilver, gdi::clRed})
                if (other != ink && dist(p, other) <= dist(p, ink)) nearest = false;
            n += nearest ? 1 : 0;
        }
    return n;
}

void Enter(QWidget& w) {
    QEnterEvent e(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(&w, &e);
}

void Leave(QWidget& w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&w, &e);
}

void Mouse(QWidget& w, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w.mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

}  // namespace

// The frame of a 100 x 100 meter: outer bevel shadow / black / highlight, the band in the frame
// colour or the steel pattern, the inner bevel, the hub in the needle colour.
TEST(DinMeterDraw, FrameShadingSteelAndHub) {
    testapp::app();
    TzcDinMeter m;
    m.setCaption1("");
    QImage img = m.Render();
    ASSERT_EQ(img.size(), QSize(100, 100));
    EXPECT_EQ(pixel(img, 0, 50), kGrey);    // outer shadow, left
    EXPECT_EQ(pixel(img, 50, 0), kGrey);    // outer shadow, top
    EXPECT_EQ(pixel(img, 1, 50), kWhite);   // highlight inside it
    EXPECT_EQ(pixel(img, 50, 99), kBlack);  // black, bottom
    EXPECT_EQ(pixel(img, 99, 50), kBlack);  // black, right
    EXPECT_EQ(pixel(img, 50, 98), kGrey);   // the second shadow line above it
    EXPECT_EQ(pixel(img, 3, 50), kSilver);  // band in the frame colour
    EXPECT_EQ(pixel(img, 3, 3), kSilver);
    EXPECT_EQ(pixel(img, 4, 50), kGrey);    // inner bevel, left: shadow at F - 2
    EXPECT_EQ(pixel(img, 5, 50), kBlack);   // and black at F - 1
    EXPECT_EQ(pixel(img, 80, 80), 0x0000FFu);  // hub in the needle colour
    EXPECT_EQ(pixel(img, 30, 60), kWhite);  // the face in Color

    m.setSteelLook(true);
    img = m.Render();
    EXPECT_EQ(pixel(img, 3, 3), kWhite);  // the steel pattern's white dots (odd x, odd y)
    EXPECT_EQ(pixel(img, 2, 2), kSilver);
    EXPECT_EQ(pixel(img, 3, 51), kWhite);
    EXPECT_EQ(pixel(img, 3, 50), kSilver);

    m.setSteelLook(false);
    m.setFrameColor(gdi::clNavy);
    m.setShadowColor(gdi::clLime);
    m.setHighLightColor(gdi::clYellow);
    m.setNeedleColor(gdi::clFuchsia);
    m.setColor(gdi::clAqua);
    img = m.Render();
    EXPECT_EQ(pixel(img, 3, 50), gdi::clNavy);
    EXPECT_EQ(pixel(img, 0, 50), gdi::clLime);
    EXPECT_EQ(pixel(img, 1, 50), gdi::clYellow);
    EXPECT_EQ(pixel(img, 50, 99), kBlack);
    EXPECT_EQ(pixel(img, 80, 80), gdi::clFuchsia);
    EXPECT_EQ(pixel(img, 30, 60), gdi::clAqua);
    // A wider frame moves the inner bevel.
    m.setFrameWidth(12);
    img = m.Render();
    EXPECT_EQ(pixel(img, 9, 50), gdi::clNavy);
    EXPECT_EQ(pixel(img, 11, 50), kBlack);
    m.setFrameWidth(99);  // 4..25
    EXPECT_EQ(m.FrameWidth(), 25);
}

// The face picture: tiled when smaller than the meter, drawn as it is when large enough, none
// again for a null picture.
TEST(DinMeterDraw, FaceBitmapTiledOrWhole) {
    testapp::app();
    TzcDinMeter m;
    m.setDrawScale(false);
    QImage tile(10, 10, QImage::Format_RGB32);
    tile.fill(Qt::red);
    tile.setPixel(0, 0, qRgb(0, 0, 255));
    m.setFaceBitmap(tile);
    QImage img = m.Render();
    EXPECT_EQ(pixel(img, 30, 60), gdi::clBlue);
    EXPECT_EQ(pixel(img, 31, 60), gdi::clRed);
    EXPECT_EQ(pixel(img, 40, 20), gdi::clBlue);

    QImage whole(120, 120, QImage::Format_RGB32);
    whole.fill(Qt::green);
    whole.setPixel(30, 60, qRgb(0, 0, 255));
    m.setFaceBitmap(whole);
    img = m.Render();
    EXPECT_EQ(pixel(img, 30, 60), gdi::clBlue);
    EXPECT_EQ(pixel(img, 40, 20), gdi::clLime);

    m.setFaceBitmap(QImage());
    EXPECT_EQ(m.FaceBitmap().size(), QSize(1, 1));
    EXPECT_EQ(pixel(m.Render(), 30, 60), kWhite);
}

// Ticks sit OffSetDots in from the dial radius and are DotLength long; the labels move with
// OffSetNumbers; no scale at all without DrawScale.
TEST(DinMeterDraw, TickInsetLengthAndLabels) {
    testapp::app();
    TzcDinMeter m;
    m.setScaleColor(gdi::clBlue);
    // Without major ticks: no labels, every tick one pixel wide. The left tick (Min) lies on the
    // pivot's row (y 80), from radius 71 to 67: x = 9 to 12.
    m.setScaleType(TzcDinMeter::ScaleType::st0);
    auto inkAt = [&](int x) { return Count(m.Render(), QRect(x, 78, 1, 4), gdi::clBlue) > 0; };
    EXPECT_TRUE(inkAt(11));
    EXPECT_FALSE(inkAt(17));
    m.setDotLength(10);
    EXPECT_TRUE(inkAt(17));
    m.setDotLength(4);
    m.setOffSetDots(20);
    EXPECT_FALSE(inkAt(11));
    EXPECT_TRUE(inkAt(22));
    m.setOffSetDots(80);  // 0..50
    EXPECT_EQ(m.OffSetDots(), 50);
    m.setOffSetDots(9);

    // The label "0" of the left end moves right (towards the pivot) with a larger inset; the ticks
    // are put under the frame (radius c) so that only the labels are blue on the face.
    m.setScaleType(TzcDinMeter::ScaleType::st3);
    m.setOffSetDots(0);
    m.setDotLength(0);
    const QRect band(6, 60, 74, 30);
    auto meanX = [&](const QImage& img) {
        long sum = 0, n = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                if (Inked(img, QRect(x, y, 1, 1), gdi::clBlue)) sum += x, ++n;
        return n ? double(sum) / double(n) : -1.0;
    };
    const double near = meanX(m.Render());
    m.setOffSetNumbers(35);
    const double far = meanX(m.Render());
    EXPECT_GT(near, 0);
    EXPECT_GT(far, near + 10);

    m.setDrawScale(false);
    EXPECT_EQ(Inked(m.Render(), QRect(6, 6, 74, 74), gdi::clBlue), 0);
}

// Caption 1 at (OffSetDots, OffSetDots) in its own font and colour; caption 2 at its position.
TEST(DinMeterDraw, CaptionsInTheirFontsAndPlaces) {
    testapp::app();
    TzcDinMeter m;
    m.setDrawScale(false);
    m.setCaption1("WM");
    m.setCaption1FontColor(gdi::clFuchsia);
    const QRect c1(9, 9, 40, 30);
    const int normal = Inked(m.Render(), c1, gdi::clFuchsia);
    EXPECT_GT(normal, 10);
    QFont big = m.Caption1Font();
    big.setPointSize(20);
    m.setCaption1Font(big);
    EXPECT_GT(Inked(m.Render(), c1, gdi::clFuchsia), normal * 3 / 2);
    m.setOffSetDots(30);
    EXPECT_EQ(Inked(m.Render(), QRect(6, 6, 20, 20), gdi::clFuchsia), 0);

    m.setCaption2("dB");
    m.setCaption2FontColor(gdi::clGreen);
    EXPECT_GT(Inked(m.Render(), QRect(10, 80, 30, 14), gdi::clGreen), 0);
    m.setCaption2X(20);
    m.setCaption2Y(40);
    const QImage moved = m.Render();
    EXPECT_EQ(Inked(moved, QRect(10, 80, 30, 14), gdi::clGreen), 0);
    EXPECT_GT(Inked(moved, QRect(20, 40, 30, 14), gdi::clGreen), 0);
}

TEST(DinMeterDraw, PaintAndMouseEvents) {
    testapp::app();
    TzcDinMeter m;
    std::vector<std::string> ev;
    QObject::connect(&m, &TzcDinMeter::OnPaint, [&] { ev.push_back("Paint"); });
    QObject::connect(&m, &TzcDinMeter::OnMouseEnter, [&] { ev.push_back("Enter"); });
    QObject::connect(&m, &TzcDinMeter::OnMouseLeave, [&] { ev.push_back("Leave"); });
    m.setColor(gdi::clAqua);
    // What the meter shows is its rendered picture, and each paint ends with OnPaint.
    EXPECT_EQ(pixel(testapp::look(m), 30, 60), gdi::clAqua);
    Enter(m);
    Leave(m);
    EXPECT_EQ(ev, (std::vector<std::string>{"Paint", "Enter", "Leave"}));
}

// A 16 x 21 button: zones of 8, 5 and 8 rows, each bevelled (shadow, a second shadow line,
// highlight, black), the pressed zone's bevel inverted and its glyph moved by (1, 1).
TEST(SpinButtonDraw, BevelsGlyphsAndPressedZone) {
    testapp::app();
    TzcCenterSpinBtn b;
    b.resize(16, 21);
    QImage img = b.Render();
    // Up zone, rows 0..7.
    EXPECT_EQ(pixel(img, 0, 3), kGrey);
    EXPECT_EQ(pixel(img, 1, 3), kWhite);
    EXPECT_EQ(pixel(img, 14, 3), kGrey);   // the second shadow line
    EXPECT_EQ(pixel(img, 15, 3), kBlack);
    EXPECT_EQ(pixel(img, 7, 6), kGrey);    // ... and its bottom row
    EXPECT_EQ(pixel(img, 7, 7), kBlack);
    // Centre zone, rows 8..12; the fill in Color.
    EXPECT_EQ(pixel(img, 15, 10), kBlack);
    EXPECT_EQ(pixel(img, 7, 10), kSilver);
    // Glyphs: z = 8, size 2, margin 3: apex of the up glyph at (8, 2), base rows 4; the down
    // glyph mirrored (apex at (8, 17)).
    EXPECT_EQ(pixel(img, 8, 2), kBlack);
    EXPECT_EQ(pixel(img, 7, 2), kSilver);
    EXPECT_EQ(Count(img, QRect(2, 4, 12, 1), kBlack), 5);
    EXPECT_EQ(pixel(img, 8, 17), kBlack);
    EXPECT_EQ(Count(img, QRect(2, 15, 12, 1), kBlack), 5);

    Mouse(b, QEvent::MouseButtonPress, {8, 3});
    img = b.Render();
    EXPECT_EQ(pixel(img, 1, 3), kBlack);   // pressed: black inside
    EXPECT_EQ(pixel(img, 15, 3), kWhite);  // highlight outside
    EXPECT_EQ(pixel(img, 9, 3), kBlack);   // glyph moved by (1, 1)
    EXPECT_EQ(pixel(img, 8, 2), kSilver);
    EXPECT_EQ(pixel(img, 15, 17), kBlack);  // the down zone is not pressed
    Mouse(b, QEvent::MouseButtonRelease, {8, 3});
    EXPECT_EQ(pixel(b.Render(), 1, 3), kWhite);
}

// Flat shows the bevels only with the mouse in or a zone pressed; Frame off never; colours and
// the disabled glyph colour from their properties.
TEST(SpinButtonDraw, FlatFrameAndColours) {
    testapp::app();
    TzcCenterSpinBtn b;
    b.resize(16, 21);
    int paints = 0;
    QObject::connect(&b, &TzcCenterSpinBtn::OnPaint, [&] { ++paints; });
    b.setFlat(true);
    EXPECT_EQ(pixel(b.Render(), 0, 3), kSilver);
    Enter(b);
    EXPECT_TRUE(b.MouseIn());
    EXPECT_EQ(pixel(b.Render(), 0, 3), kGrey);
    Leave(b);
    EXPECT_EQ(pixel(b.Render(), 0, 3), kSilver);
    Mouse(b, QEvent::MouseButtonPress, {8, 18});
    EXPECT_EQ(pixel(b.Render(), 0, 3), kGrey);  // a pressed zone shows every bevel
    Mouse(b, QEvent::MouseButtonRelease, {8, 18});

    b.setFlat(false);
    b.setFrame(false);
    QImage img = b.Render();
    EXPECT_EQ(pixel(img, 0, 3), kSilver);
    EXPECT_EQ(pixel(img, 15, 3), kSilver);
    EXPECT_EQ(pixel(img, 8, 2), kBlack);  // the glyphs stay

    b.setFrame(true);
    b.setColor(gdi::clCream);
    b.setGlyphColor(gdi::clRed);
    b.setShadowColor(gdi::clLime);
    b.setHighLightColor(gdi::clYellow);
    b.setGlyphDisableColor(gdi::clBlue);
    img = b.Render();
    EXPECT_EQ(pixel(img, 7, 10), gdi::clCream);
    EXPECT_EQ(pixel(img, 8, 2), gdi::clRed);
    EXPECT_EQ(pixel(img, 0, 3), gdi::clLime);
    EXPECT_EQ(pixel(img, 14, 3), gdi::clLime);
    EXPECT_EQ(pixel(img, 1, 3), gdi::clYellow);
    b.setEnabled(false);
    EXPECT_EQ(pixel(b.Render(), 8, 2), gdi::clBlue);

    paints = 0;
    EXPECT_EQ(pixel(testapp::look(b), 7, 10), gdi::clCream);
    EXPECT_EQ(paints, 1);
}
