// Frame pieces that the flat check box (around its 13 x 13 box) and the memo
// (in its 3-pixel ring) draw through the same code: shadow look, focus frame,
// thick frame.
#include "controls/zcCheckBox.h"
#include "controls/zcMemo.h"

#include "ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace controls;
using namespace gdi;
using namespace ctltest;

namespace {

struct FlatFrameFixture : ::testing::Test {
    // The application object must exist before any widget is constructed.
    void SetUp() override { app(); }
};

using Pixels = std::vector<std::pair<QPoint, TColor>>;

}  // namespace

// The box's last pixel column is 12 and its last row is 15, since the right and bottom bounds are
// exclusive.
TEST_F(FlatFrameFixture, CheckBoxFrameStyles) {
    // 97 x 20, centred: the box is (0, 3)-(13, 16).
    struct Case {
        const char* name;
        TzcCheckBox::TzcBtnType style;
        Pixels expected;
    };
    // Each role has its own colour: aqua for the box inside, lime for non-shadow, red for shadow,
    // blue for the frame. So each sampled pixel shows which piece painted it. The boxes are never
    // shown or focused, so the styles that depend on being active draw as not active.
    const Case cases[] = {
        {"shadow always",
         TzcCheckBox::zcbtAlwaysFlatShadow,
         {{{12, 10}, clRed},   // shadow down the right
          {{10, 10}, clLime},  // non-shadow inside it
          {{11, 4}, clLime},   // top-right corner above the shadow
          {{1, 14}, clLime},   // bottom-left corner
          {{5, 15}, clRed},    // shadow along the bottom
          {{5, 8}, clAqua}}},
        {"shadow while not active: no shadow",
         TzcCheckBox::zcbtFlatShadow,
         {{{12, 10}, clLime}, {{5, 15}, clLime}, {{5, 8}, clAqua}}},
        {"thick frame",
         TzcCheckBox::zcbtAlwaysFlatThickFrame,
         {{{0, 8}, clBlue},
          {{1, 8}, clBlue},
          {{2, 8}, clAqua},
          {{12, 8}, clBlue},
          {{11, 8}, clBlue},
          {{6, 3}, clBlue},
          {{6, 15}, clBlue},
          {{6, 14}, clBlue},
          {{6, 13}, clAqua}}},
        {"focus frame",
         TzcCheckBox::zcbtAlwaysFlatFocusFrame,
         {{{0, 8}, clBlue}, {{1, 8}, clAqua}, {{12, 15}, clBlue}, {{12, 3}, clBlue}, {{11, 14}, clAqua}}},
        {"focus frame while not active: plain box", TzcCheckBox::zcbtFlatFocusFrame, {{{0, 8}, clAqua}}},
    };
    // A fresh box per case, rendered without being shown.
    for (const Case& k : cases) {
        TzcCheckBox box;
        box.setFrameStyle(k.style);
        box.setGlyphBkColor(clAqua);
        box.setNonShadowColor(clLime);
        box.setShadowColor(clRed);
        box.setFrameColor(clBlue);
        const QImage img = render(&box);
        for (const auto& [at, colour] : k.expected)
            EXPECT_EQ(px(img, at.x(), at.y()), colour) << k.name << " at " << at.x() << "," << at.y();
    }
}

// In a 120 x 80 memo, the shadow lies at x 119 down the right and y 79 along the bottom. Lime
// fills the ring's inner corners, at x 117 and at (118, 1) and (1, 78).
TEST_F(FlatFrameFixture, MemoShadowRing) {
    struct Case {
        const char* name;
        TzcMemo::TzcEditType style;
        Pixels expected;
    };
    const Case cases[] = {
        {"shadow always",
         TzcMemo::zcetAlwaysFlatShadow,
         {{{119, 40}, clRed},
          {{117, 40}, clLime},
          {{0, 40}, clAqua},  // the ring's left side keeps Color
          {{118, 1}, clLime},
          {{1, 78}, clLime},
          {{60, 79}, clRed}}},
        {"shadow while not active", TzcMemo::zcetFlatShadow, {{{119, 40}, clLime}, {{60, 79}, clLime}, {{0, 40}, clAqua}}},
    };
    for (const Case& k : cases) {
        TzcMemo memo;
        memo.resize(120, 80);
        memo.setColor(clAqua);
        memo.setFrameStyle(k.style);
        memo.setNonShadowColor(clLime);
        memo.setShadowColor(clRed);
        // The memo is shown before rendering, unlike the check boxes.
        memo.show();
        const QImage img = render(&memo);
        for (const auto& [at, colour] : k.expected)
            EXPECT_EQ(px(img, at.x(), at.y()), colour) << k.name << " at " << at.x() << "," << at.y();
    }
}
