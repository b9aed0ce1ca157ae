// The picture check of the video panel with the player lit reads the pixel at (100, 80) of the
// player's panel as a window-system colour value 0x00BBGGRR (275 is the player's background) and
// shows it in couleurTxt; a panel without picture, or the player's lamp off, reads nothing.
#include <gtest/gtest.h>

#include "MeasureSupport.h"
#include "receiver/Layout.h"
#include "receiver/Playback.h"

namespace {

// Fills the player's panel with one colour, as the player's video callbacks do (B G R X).
void showPicture(controls::TPlayerVideoPanel& panel, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    panel.prepare(320, 240);
    void* planes[1] = {nullptr};
    controls::TPlayerVideoPanel::lockCallback(&panel, planes);
    auto* p = static_cast<std::uint8_t*>(planes[0]);
    for (int i = 0; i < 320 * 240; ++i) {
        p[4 * i] = b;
        p[4 * i + 1] = g;
        p[4 * i + 2] = r;
        p[4 * i + 3] = 0;
    }
    controls::TPlayerVideoPanel::unlockCallback(&panel, nullptr, planes);
    controls::TPlayerVideoPanel::displayCallback(&panel, nullptr);
}

TEST(MeasurePicture, ReadsThePlayerPixelAsAColourValue) {
    rxmtest::MeasureWindow w;
    w.start();
    receiver::Playback& p = w.frm->playback();
    w.frm->layout().VideoGlassPanel->setVisible(true);
    p.Panel_video->resize(400, 300);
    p.RendererTypeRg->setItemIndex(1);
    p.ShowPlayerLamp(true);
    QLabel* colour = w.frm->findChild<QLabel*>("couleurTxt");
    ASSERT_NE(colour, nullptr);

    // No picture yet: nothing read.
    w.tick();
    EXPECT_EQ(colour->text(), "");

    struct Case {
        std::uint8_t r, g, b;
        const char* shown;
    };
    for (const Case c : {Case{0xFF, 0x00, 0x00, "255"}, Case{0x00, 0x00, 0xFF, "16711680"},
                         Case{0x13, 0x01, 0x00, "275"}}) {
        showPicture(*p.Panel_video, c.r, c.g, c.b);
        w.tick();
        EXPECT_EQ(colour->text(), c.shown);
    }

    // The player's lamp off: its panel is not read.
    showPicture(*p.Panel_video, 0x00, 0xFF, 0x00);
    p.ShowPlayerLamp(false);
    w.tick();
    EXPECT_EQ(colour->text(), "275");
}

}  // namespace
