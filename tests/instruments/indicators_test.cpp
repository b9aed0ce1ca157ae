// Lamp, segment text and glass panel.
#include "controls/instruments/GlassPanel.h"
#include "controls/instruments/Indicators.h"

#include "InstrumentsTestSupport.h"

#include <gtest/gtest.h>

using namespace instruments;
using namespace insttest;

// The lamp starts inactive, so setting it inactive sends no OnChange; only a real switch counts,
// and a second setActive(true) adds nothing.
TEST(LedLamp, ActiveRunsOnChangeOnlyOnAChangeAndShowsItsColour) {
    app();
    TLedLamp lamp;
    // At 16 by 16 pixels, (8, 8) is the lamp's centre and (0, 0) is a corner the circle does not
    // reach.
    lamp.resize(16, 16);
    lamp.setActiveColor(gdi::clLime);
    lamp.setInactiveColor(0x004000);
    lamp.setBackColor(gdi::clBlack);
    int changes = 0;
    QObject::connect(&lamp, &TLedLamp::OnChange, [&] { ++changes; });
    lamp.setActive(false);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(px(look(&lamp), 8, 8), 0x004000u);
    lamp.setActive(true);
    lamp.setActive(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(px(look(&lamp), 8, 8), gdi::clLime);
    EXPECT_EQ(px(look(&lamp), 0, 0), gdi::clBlack);  // outside the circle
    lamp.setActive(false);
    EXPECT_EQ(changes, 2);
    // A colour change is no state change.
    lamp.setActiveColor(gdi::clRed);
    EXPECT_EQ(changes, 2);
}

TEST(SegmentDisplay, ShowsTheCallSignInItsCells) {
    app();
    TSegmentDisplay seg;
    // Six cells of 20 pixels fill the width of 120, so cell 5 starts at x = 100. The value is
    // shown in upper case and cut to six characters.
    seg.setCharCount(6);
    seg.resize(6 * 20, 30);
    seg.setValue("f6dzp-x");
    EXPECT_EQ(seg.ShownText(), "F6DZP-");
    EXPECT_EQ(seg.CellRect(5), QRect(100, 0, 20, 30));
    // The character count is held between 1 and 64.
    seg.setCharCount(0);
    EXPECT_EQ(seg.CharCount(), 1);
    seg.setCharCount(500);
    EXPECT_EQ(seg.CharCount(), 64);

    // A cell with a character shows it lit; an empty cell does not.
    seg.setCharCount(6);
    seg.setValue("8");
    const QImage img = look(&seg);
    auto litIn = [&](int cell) {
        // Each cell is shrunk by 2 pixels on every side, so that only its own interior is searched
        // for the lit colour.
        const QRect r = seg.CellRect(cell).adjusted(2, 2, -2, -2);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (px(img, x, y) == seg.OnColor()) return true;
        return false;
    };
    EXPECT_TRUE(litIn(0));
    EXPECT_FALSE(litIn(1));
}

TEST(GlassPanel, BevelsInsideAndTransparency) {
    app();
    QWidget parent;
    parent.resize(240, 160);
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 0));  // yellow = $00FFFF
    parent.setPalette(pal);
    TGlassPanel glass(&parent);
    glass.setGeometry(20, 20, 200, 120);

    // Bevel widths are fractions of the panel width, so 0.02 x 200 = 4 and 0.03 x 200 = 6. The
    // inside therefore begins 10 pixels in on each side, which leaves 180 by 100.
    glass.setOuterBevelWidth(0.02);  // 4 pixels of 200
    glass.setInnerBevelWidth(0.03);  // 6 pixels
    EXPECT_EQ(glass.OuterBevelPixels(), 4);
    EXPECT_EQ(glass.InnerBevelPixels(), 6);
    EXPECT_EQ(glass.InsideRect(), QRect(10, 10, 180, 100));
    // Widths are held between 0 and 0.5.
    glass.setOuterBevelWidth(-1);
    EXPECT_DOUBLE_EQ(glass.OuterBevelWidth(), 0.0);
    glass.setInnerBevelWidth(0.7);
    EXPECT_DOUBLE_EQ(glass.InnerBevelWidth(), 0.5);
    glass.setOuterBevelWidth(0.02);
    glass.setInnerBevelWidth(0.02);

    // Opaque: the inside takes the colour; the bevel does not.
    glass.setTransparent(false);
    glass.setColor(gdi::clMedGray);
    // With both bevels at 4 pixels, the parent point (120, 80) is the glass centre (100, 60). The
    // point (21, 80) lies in the outer bevel, 1 pixel inside the glass edge.
    QImage img = look(&parent);
    EXPECT_EQ(px(img, 120, 80), gdi::clMedGray);
    EXPECT_NE(px(img, 21, 80), gdi::clMedGray);
    // Transparent without a picture: the parent shows through.
    glass.setTransparent(true);
    EXPECT_EQ(px(look(&parent), 120, 80), gdi::clYellow);
    // Transparent with a picture behind the glass.
    QImage back(200, 120, QImage::Format_RGB32);
    back.fill(QColor(0, 0, 255));
    glass.setBackground(back);
    EXPECT_EQ(px(look(&parent), 120, 80), gdi::clBlue);

    int clicks = 0;
    QObject::connect(&glass, &TGlassPanel::OnClick, [&] { ++clicks; });
    click(&glass, QPoint(100, 60));
    EXPECT_EQ(clicks, 1);
}
