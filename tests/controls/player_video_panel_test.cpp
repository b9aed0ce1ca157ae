// The player's picture stores: the player draws each picture into a store that is not shown and
// hands it over by the number its lock gave; what the panel shows changes only at a hand-over.
#include <gtest/gtest.h>

#include <cstdint>

#include "controls/PlayerVideoPanel.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

using Panel = controls::TPlayerVideoPanel;

// Locks a store, fills it with one colour (B G R X) and returns the picture's number.
void* draw(Panel& panel, int w, int h, QRgb colour) {
    void* planes[1] = {nullptr};
    void* id = Panel::lockCallback(&panel, planes);
    auto* p = static_cast<std::uint8_t*>(planes[0]);
    for (int i = 0; i < w * h; ++i) {
        p[4 * i] = static_cast<std::uint8_t>(qBlue(colour));
        p[4 * i + 1] = static_cast<std::uint8_t>(qGreen(colour));
        p[4 * i + 2] = static_cast<std::uint8_t>(qRed(colour));
        p[4 * i + 3] = 0;
    }
    Panel::unlockCallback(&panel, id, planes);
    return id;
}

QRgb shown(const Panel& panel) { return panel.Picture().pixel(1, 1) & 0xFFFFFFu; }

}  // namespace

TEST(PlayerVideoPanel, ShownPictureChangesOnlyWhenTheNextIsHandedOver) {
    ctltest::app();
    Panel panel;
    panel.prepare(8, 6);
    EXPECT_TRUE(panel.Picture().isNull());
    const QRgb red = qRgb(255, 0, 0) & 0xFFFFFFu, green = qRgb(0, 255, 0) & 0xFFFFFFu,
               blue = qRgb(0, 0, 255) & 0xFFFFFFu;

    Panel::displayCallback(&panel, draw(panel, 8, 6, red));
    EXPECT_EQ(shown(panel), red);
    // The next picture drawn while the first is shown leaves it alone until handed over.
    void* second = draw(panel, 8, 6, green);
    EXPECT_EQ(shown(panel), red);
    EXPECT_EQ(panel.grab().toImage().pixel(2, 2) & 0xFFFFFFu, red);
    Panel::displayCallback(&panel, second);
    EXPECT_EQ(shown(panel), green);
    EXPECT_EQ(panel.picturesShown(), 2);

    // Two pictures drawn before either is handed over, the later one first: the earlier one was
    // dropped, and its store serves again (the panel never runs out of stores).
    void* dropped = draw(panel, 8, 6, blue);
    void* later = draw(panel, 8, 6, red);
    EXPECT_NE(dropped, later);
    Panel::displayCallback(&panel, later);
    EXPECT_EQ(shown(panel), red);
    for (int i = 0; i < 6; ++i) {
        const QRgb c = i % 2 ? green : blue;
        void* id = draw(panel, 8, 6, c);
        EXPECT_EQ(shown(panel), i % 2 ? blue : (i == 0 ? red : green)) << i;
        Panel::displayCallback(&panel, id);
        EXPECT_EQ(shown(panel), c) << i;
    }
}
