// Image LEDs and image switches: state in Tag, pictures copied from hidden holders, the LED
// toggles, and handlers only from the operator.
#include "controls/instruments/ImageControls.h"

#include "InstrumentsTestSupport.h"

#include <gtest/gtest.h>

using namespace instruments;
using namespace insttest;

namespace {

struct ImageFixture : ::testing::Test {
    ImageFixture() {
        window.resize(200, 100);
        holders.AddStandard();
        cyan = TPicturePair{holders.Find("LedVerteCyan"), holders.Find("ledRougeCyan")};
        led.resize(16, 16);
    }
    QApplication& application = app();
    QWidget window;
    TPictureHolders holders{&window};
    TPicturePair cyan;
    TImage led{&window};
};

}  // namespace

TEST_F(ImageFixture, HoldersAreHiddenAndFoundByName) {
    for (const char* name : {"LedVerteCyan", "ledRougeCyan", "ledVerteSky", "ledRougeSky", "BoutonOrangeIn",
                             "BoutonOrangeOut", "BoutonOrangeInCyan", "BoutonOrangeOutCyan", "flecheHaute",
                             "flecheBasse"}) {
        const TImage* h = holders.Find(name);
        ASSERT_NE(h, nullptr) << name;
        EXPECT_EQ(h->objectName(), name);
        EXPECT_FALSE(h->Picture().isNull()) << name;
    }
    EXPECT_EQ(holders.Find("nothing"), nullptr);
    window.show();
    EXPECT_FALSE(holders.Find("BoutonOrangeIn")->isVisible());
    // The two pictures of a pair differ.
    EXPECT_NE(holders.Find("BoutonOrangeIn")->Picture(), holders.Find("BoutonOrangeOut")->Picture());
    EXPECT_NE(holders.Find("LedVerteCyan")->Picture(), holders.Find("ledRougeCyan")->Picture());
    // Adding a name again replaces its picture, not the holder.
    TImage* again = holders.Add("flecheHaute", ArrowPicture(false));
    EXPECT_EQ(again, holders.Find("flecheHaute"));
    EXPECT_EQ(again->Picture(), ArrowPicture(false));

    // Holders without a parent window belong to the holder set (the leak checker watches this).
    TPictureHolders own(nullptr);
    own.AddStandard();
    EXPECT_NE(own.Find("flecheBasse"), nullptr);
}

TEST_F(ImageFixture, ToggleSwitchAndShow) {
    cyan.Toggle(led);  // was off
    EXPECT_EQ(led.Tag(), 1);
    EXPECT_EQ(led.PictureHolder(), "LedVerteCyan");
    EXPECT_EQ(led.Picture(), holders.Find("LedVerteCyan")->Picture());
    cyan.Toggle(led);
    EXPECT_EQ(led.Tag(), 0);
    EXPECT_EQ(led.PictureHolder(), "ledRougeCyan");

    // Switching to the state the Tag already has changes nothing.
    cyan.Switch(led, false);
    EXPECT_EQ(led.PictureHolder(), "ledRougeCyan");
    cyan.Switch(led, true);
    EXPECT_EQ(led.Tag(), 1);
    EXPECT_EQ(led.PictureHolder(), "LedVerteCyan");

    // Start-up clears the Tag without the picture: switching off then leaves the lit picture,
    // switching on toggles to it.
    led.setTag(0);
    cyan.Switch(led, false);
    EXPECT_EQ(led.PictureHolder(), "LedVerteCyan");
    cyan.Switch(led, true);
    EXPECT_EQ(led.Tag(), 1);

    // Show sets both, whatever they were.
    cyan.Show(led, false);
    EXPECT_EQ(led.Tag(), 0);
    EXPECT_EQ(led.PictureHolder(), "ledRougeCyan");
    cyan.Show(led, false);
    EXPECT_EQ(led.Tag(), 0);

    // A missing holder leaves the picture but still sets the Tag.
    TPicturePair broken{nullptr, nullptr};
    broken.Show(led, true);
    EXPECT_EQ(led.Tag(), 1);
    EXPECT_EQ(led.PictureHolder(), "ledRougeCyan");
}

TEST_F(ImageFixture, TheImageShowsTheHoldersPicture) {
    cyan.Show(led, true);
    const QImage on = look(&led);
    EXPECT_EQ(px(on, 8, 8), 0x00E000u);  // green lamp
    cyan.Toggle(led);
    const QImage off = look(&led);
    EXPECT_EQ(px(off, 8, 8), 0x0000E0u);  // red lamp
    // A picture of its own forgets the holder.
    led.setPicture(ArrowPicture(true));
    EXPECT_TRUE(led.PictureHolder().isEmpty());
}

TEST_F(ImageFixture, OnlyTheOperatorRunsHandlers) {
    int clicks = 0, doubles = 0;
    QObject::connect(&led, &TImage::OnClick, [&] { ++clicks; });
    QObject::connect(&led, &TImage::OnDblClick, [&] { ++doubles; });
    led.setTag(1);
    cyan.Toggle(led);
    cyan.Show(led, true);
    EXPECT_EQ(clicks, 0);
    click(&led, QPoint(8, 8));
    EXPECT_EQ(clicks, 1);
    doubleClick(&led, QPoint(8, 8));
    EXPECT_EQ(clicks, 2);  // the double click's own release is no second click
    EXPECT_EQ(doubles, 1);
    // A release outside the image is no click.
    mouse(&led, QEvent::MouseButtonPress, QPoint(8, 8));
    mouse(&led, QEvent::MouseButtonRelease, QPoint(40, 40));
    EXPECT_EQ(clicks, 2);
}
