#include "controls/zcOnOff.h"

#include "ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace controls;
using namespace gdi;
using namespace ctltest;

namespace {

struct OnOffFixture : ::testing::Test {
    void SetUp() override { app(); }
};

// The lamp switch of 45 x 60 with Size 1 has its 25 x 40 rocker at (10, 0):
// the lower half (the on region) spans rows 16..30, the upper half (the off
// region) rows 10..24.
const QPoint kLower(22, 27);
const QPoint kUpper(22, 12);

struct Recorder {
    std::vector<std::string> events;
    void attach(TzcCustomOnOff* s) {
        QObject::connect(s, &TzcCustomOnOff::OnOn, [this] { events.push_back("On"); });
        QObject::connect(s, &TzcCustomOnOff::OnOff, [this] { events.push_back("Off"); });
        QObject::connect(s, &TzcCustomOnOff::OnClick, [this] { events.push_back("Click"); });
    }
};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(OnOffFixture, ClickRegionsOfTheLampSwitch) {
    struct Case {
        bool from;
        QPoint at;
        bool to;
        Events events;
    };
    const Case cases[] = {
        {false, kLower, true, {"On", "Click"}},
        {true, kLower, true, {}},
        {true, kUpper, false, {"Off", "Click"}},
        {false, kUpper, false, {}},
        {false, QPoint(2, 27), false, {}},  // beside the rocker
    };
    for (const Case& k : cases) {
        TzcLightOnOff sw;
        sw.show();
        sw.setSwitchOn(k.from);
        Recorder rec;
        rec.attach(&sw);
        click(&sw, k.at);
        EXPECT_EQ(sw.SwitchOn(), k.to) << k.from << " " << k.at.y();
        EXPECT_EQ(rec.events, k.events) << k.from << " " << k.at.y();
        EXPECT_FALSE(sw.IsDown());
    }
}

TEST_F(OnOffFixture, PressThenLeaveTheControlDoesNotToggle) {
    TzcLightOnOff sw;
    sw.show();
    Recorder rec;
    rec.attach(&sw);
    press(&sw, kLower);
    EXPECT_TRUE(sw.IsDown());
    moveTo(&sw, QPoint(100, 27));
    EXPECT_FALSE(sw.IsDown());
    release(&sw, QPoint(100, 27));
    EXPECT_FALSE(sw.SwitchOn());
    EXPECT_TRUE(rec.events.empty());

    // Coming back before the release still counts.
    press(&sw, kLower);
    moveTo(&sw, QPoint(100, 27));
    moveTo(&sw, QPoint(22, 5));
    release(&sw, QPoint(22, 5));
    EXPECT_TRUE(sw.SwitchOn());
    EXPECT_EQ(rec.events, (Events{"On", "Click"}));
}

TEST_F(OnOffFixture, SpaceTogglesWhateverTheRegion) {
    TzcLightOnOff sw;
    sw.show();
    Recorder rec;
    rec.attach(&sw);
    key(&sw, QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(sw.IsDown());
    key(&sw, QEvent::KeyRelease, Qt::Key_Space);
    key(&sw, QEvent::KeyPress, Qt::Key_Space);
    key(&sw, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(sw.SwitchOn());
    EXPECT_EQ(rec.events, (Events{"On", "Click", "Off", "Click"}));
}

TEST_F(OnOffFixture, MinimumSizesFollowTheLampSize) {
    TzcLightOnOff sw;
    EXPECT_EQ(sw.size(), QSize(45, 60));
    sw.resize(10, 10);
    EXPECT_EQ(sw.size(), QSize(28, 43));
    sw.SetBounds(5, 6, 10, 10);
    EXPECT_EQ(sw.geometry(), QRect(5, 6, 28, 43));

    TzcLightOnOff big;
    big.setSize(3);
    EXPECT_EQ(big.size(), QSize(48, 63));
    big.setSize(1);  // a smaller lamp leaves the size alone
    EXPECT_EQ(big.size(), QSize(48, 63));
    big.setSize(7);
    EXPECT_EQ(big.Size(), 3);

    // The regions follow: with Size 3 the rocker is 45 x 60 at (1, 0) and its
    // lower half (on region) spans rows 26..45, the upper half rows 15..34.
    big.setSize(3);
    EXPECT_EQ(big.GlyphRect(), QRect(1, 0, 45, 60));
    EXPECT_TRUE(big.OnRegion().contains(QPoint(20, 40)));
    EXPECT_FALSE(big.OnRegion().contains(QPoint(20, 20)));
    EXPECT_TRUE(big.OffRegion().contains(QPoint(20, 20)));
}

TEST_F(OnOffFixture, LampAndDisabledLook) {
    TzcLightOnOff sw;
    sw.setColor(clSilver);
    sw.setBackColor(clAqua);
    // Lamps: on (glyph (7, 32)-(20, 36)), off (glyph (5, 24)-(18, 28)), rocker at x + 10.
    QImage off = render(&sw);
    EXPECT_EQ(px(off, 21, 26), 0x008000u);
    EXPECT_EQ(px(off, 2, 30), clAqua);  // background beside the rocker
    sw.setSwitchOn(true);
    QImage on = render(&sw);
    EXPECT_EQ(px(on, 23, 34), 0x00FF00u);
    EXPECT_NE(px(on, 21, 26), 0x008000u);

    sw.setEnabled(false);
    QImage dis = render(&sw);
    EXPECT_EQ(px(dis, 22, 20), clSilver);  // plain box, no lamp
    EXPECT_EQ(px(dis, 23, 34), clSilver);
    EXPECT_EQ(px(dis, 10, 20), 0xFFFFFFu);  // highlight on the left edge

    // The steel look replaces the background.
    sw.setSteelLook(true);
    QImage steel = render(&sw);
    EXPECT_EQ(px(steel, 1, 41), clWhite);
    EXPECT_EQ(px(steel, 2, 41), clSilver);
}
