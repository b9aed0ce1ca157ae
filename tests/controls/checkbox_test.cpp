/*
 * Checks TzcCheckBox: where each operator click moves the state, when Space, outside releases and
 * hidden boxes toggle, and the pixels of the box, glyphs, placement, frames, and disabled and
 * grayed looks. The pixel tests render unshown boxes at the default 97 x 20 size, where the 13 x
 * 13 box sits at (0, 3) and the 7 x 7 glyph at (3, 6).
 */
#include "controls/zcCheckBox.h"

#include "ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <array>

using namespace controls;
using namespace gdi;
using namespace ctltest;

namespace {

struct CheckBoxFixture : ::testing::Test {
    void SetUp() override { app(); }
};

using Pattern = std::array<const char*, 7>;
// One 7 x 7 mask per glyph type, in TzcBtnGlyphType order. Strings are rows and characters are
// columns; 'X' is the glyph colour and '.' the glyph background.
const std::array<Pattern, 3> kExpectedGlyphs = {{
    {"......X", ".....XX", "X...XXX", "XX.XXX.", "XXXXX..", ".XXX...", "..X...."},
    {"XX...XX", ".XX.XX.", "..XXX..", "...X...", "..XXX..", ".XX.XX.", "XX...XX"},
    {".....XX", "....XX.", "...XX..", "..XX...", ".XX....", "XX.....", "X......"},
}};

}  // namespace

TEST_F(CheckBoxFixture, OperatorClickFollowsTheToggleTable) {
    struct Case {
        bool allowGrayed;
        TCheckBoxState from;
        TCheckBoxState to;
    };
    // Unchecked goes to grayed only with AllowGrayed set. Checked always goes to unchecked, and
    // grayed always to checked.
    const Case cases[] = {
        {false, cbUnchecked, cbChecked}, {true, cbUnchecked, cbGrayed}, {false, cbChecked, cbUnchecked},
        {true, cbChecked, cbUnchecked},  {true, cbGrayed, cbChecked},   {false, cbGrayed, cbChecked},
    };
    for (const Case& k : cases) {
        TzcCheckBox box;
        // The box is shown because a hidden box does not toggle, as the next test checks.
        box.show();
        box.setAllowGrayed(k.allowGrayed);
        // The state is set before the handler is connected, so the OnClick that a change from code
        // raises is not counted.
        box.setState(k.from);
        int clicks = 0;
        QObject::connect(&box, &TzcCheckBox::OnClick, [&] { ++clicks; });
        // (5, 10) lies inside the box.
        click(&box, QPoint(5, 10));
        EXPECT_EQ(box.State(), k.to) << k.allowGrayed << " " << k.from;
        EXPECT_EQ(clicks, 1) << k.allowGrayed << " " << k.from;
        EXPECT_EQ(box.Checked(), k.to == cbChecked);
    }
}

TEST_F(CheckBoxFixture, SpaceTogglesAndAReleaseOutsideOrAHiddenBoxDoesNot) {
    TzcCheckBox box;
    box.show();
    int clicks = 0;
    QObject::connect(&box, &TzcCheckBox::OnClick, [&] { ++clicks; });

    key(&box, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(clicks, 0);  // the toggle comes with the release
    key(&box, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_TRUE(box.Checked());

    // A press inside and a release at x 200 outside neither toggles nor clicks, so the count stays
    // at 1.
    press(&box, QPoint(5, 10));
    release(&box, QPoint(200, 10));
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(clicks, 1);

    box.hide();
    // Toggle on a hidden box changes nothing and raises no click.
    box.Toggle();
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(clicks, 1);

    // A disabled box lets the pointer through to what lies beneath.
    box.show();
    box.setEnabled(false);
    EXPECT_TRUE(box.testAttribute(Qt::WA_TransparentForMouseEvents));
    box.setEnabled(true);
    EXPECT_FALSE(box.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(CheckBoxFixture, GlyphPixelsForEachGlyphType) {
    for (int type = 0; type < 3; ++type) {
        TzcCheckBox box;  // 97 x 20: the box lies at (0, 3)
        box.setColor(clYellow);
        box.setGlyphBkColor(clAqua);
        box.setGlyphColor(clRed);
        box.setFrameStyle(TzcCheckBox::zcbtAlwaysFlat);
        box.setGlyphType(TzcCheckBox::TzcBtnGlyphType(type));
        box.setChecked(true);
        const QImage img = render(&box);
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 7; ++j) {
                // Mask row i, column j maps to pixel (3 + j, 6 + i).
                const TColor expected = kExpectedGlyphs[std::size_t(type)][std::size_t(i)][j] == 'X' ? clRed : clAqua;
                EXPECT_EQ(px(img, 3 + j, 6 + i), expected) << "type " << type << " row " << i << " col " << j;
            }
        EXPECT_EQ(px(img, 0, 3), clAqua);    // box corner, no frame in this style
        EXPECT_EQ(px(img, 13, 10), clYellow); // right of the box
        EXPECT_EQ(px(img, 5, 1), clYellow);   // above the box
    }
}

TEST_F(CheckBoxFixture, BoxPlacementFrameAndDisabledLook) {
    // Lower than the box, centred: the offset (10 - 13) / 2 truncates to -1.
    {
        // The height is 10, less than the 13-pixel box, so the box top is (10 - 13) / 2 = -1.
        // Glyph row 0 then lands at y -1 + 3 = 2 and column 6 at x 3 + 6 = 9.
        TzcCheckBox box;
        box.resize(97, 10);
        box.setFrameStyle(TzcCheckBox::zcbtAlwaysFlat);
        box.setGlyphBkColor(clAqua);
        box.setGlyphColor(clRed);
        box.setChecked(true);
        const QImage img = render(&box);
        EXPECT_EQ(px(img, 9, 2), clRed);  // glyph row 0, column 6
        EXPECT_EQ(px(img, 9, 1), clAqua);
    }
    // Right-justified: the box moves to the right edge.
    {
        TzcCheckBox box;
        box.setAlignment(taRightJustify);
        box.setFrameStyle(TzcCheckBox::zcbtAlwaysFlat);
        box.setColor(clYellow);
        box.setGlyphBkColor(clAqua);
        const QImage img = render(&box);
        // Right-justified, the box starts at x 97 - 13 = 84, and x 83 shows the control colour.
        EXPECT_EQ(px(img, 97 - 13, 3), clAqua);
        EXPECT_EQ(px(img, 97 - 14, 3), clYellow);
    }
    // The forms' style: a sunken frame with a black inner line at the left and top.
    {
        TzcCheckBox box;
        box.setFrameStyle(TzcCheckBox::zcbtNormal);
        box.setGlyphBkColor(clAqua);
        const QImage img = render(&box);
        EXPECT_EQ(px(img, 0, 8), 0x808080u);   // outer left: shadow
        EXPECT_EQ(px(img, 12, 8), 0xFFFFFFu);  // outer right: highlight
        EXPECT_EQ(px(img, 11, 8), 0xC0C0C0u);  // inner right: 3D light
        EXPECT_EQ(px(img, 1, 8), clBlack);
        EXPECT_EQ(px(img, 6, 4), clBlack);
        EXPECT_EQ(px(img, 6, 9), clAqua);
    }
    // Disabled: grey glyph on the control colour.
    {
        TzcCheckBox box;
        box.setColor(clYellow);
        box.setGlyphBkColor(clAqua);
        box.setFrameStyle(TzcCheckBox::zcbtAlwaysFlat);
        box.setChecked(true);
        box.setEnabled(false);
        const QImage img = render(&box);
        // Disabled, glyph pixel (9, 6) turns grey. The unmarked glyph pixel (3, 6) shows the
        // control's yellow instead of the aqua glyph background.
        EXPECT_EQ(px(img, 9, 6), 0x808080u);
        EXPECT_EQ(px(img, 3, 6), clYellow);
    }
}

TEST_F(CheckBoxFixture, GrayedBoxShowsGreyDotsOnTheBoxColourAndReadsUnchecked) {
    TzcCheckBox box;
    box.setFrameStyle(TzcCheckBox::zcbtAlwaysFlat);
    box.setGlyphBkColor(clAqua);
    box.setState(cbGrayed);
    EXPECT_FALSE(box.Checked());
    const QImage img = render(&box);
    int grey = 0, other = 0;
    // Scans the 9 x 9 inner area from x 2 and y 5 through x 10 and y 13. Each pixel must be grey
    // or the box colour, with more than 10 grey.
    for (int y = 3 + 2; y < 3 + 11; ++y)
        for (int x = 2; x < 11; ++x) {
            const TColor c = px(img, x, y);
            if (c == 0x808080u)
                ++grey;
            else if (c != clAqua)
                ++other;
        }
    EXPECT_GT(grey, 10);
    EXPECT_EQ(other, 0);  // the pattern's white became the box colour
    // One pixel inside the box corner still shows the box colour.
    EXPECT_EQ(px(img, 1, 4), clAqua);
}
