/*
 * Tests the LED control: the centre colour drawn for each colour value, style and lit state, a
 * repaint only when the colour really changes, user colour handlers over the parent's background,
 * and the one timer that Flash, Pulse and Blink share. The tick helper hands a timer event
 * straight to the LED's QTimer, so each timed step runs at once instead of after its interval.
 * Timer() is null whenever nothing is timed, and the tests use that to check when the timer is
 * dropped.
 */
#include "controls/zLed.h"

#include "ControlsTestSupport.h"

#include <QTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

using namespace controls;
using namespace gdi;
using namespace ctltest;

namespace {

struct LedFixture : ::testing::Test {
    void SetUp() override { app(); }
};

// One tick of the LED's timer, without waiting for it.
void tick(TzLed& led) {
    QTimer* t = led.Timer();
    // An ASSERT in a void helper returns only from tick, not from the calling test; the test's
    // next checks still run.
    ASSERT_NE(t, nullptr);
    // QTimer reacts to a timer event carrying its own id by firing timeout, so sendEvent runs the
    // LED's handler synchronously.
    QTimerEvent e(t->timerId());
    QCoreApplication::sendEvent(t, &e);
}

}  // namespace

TEST_F(LedFixture, ColoursPerColourValueAndStyle) {
    struct Row {
        TzLed::LedColorType colour;
        TColor lit, dark;
    };
    // Each dark colour is half of its lit one in every channel (0x0000FF to 0x000080), except
    // grey, whose dark is black; lctUser with no handler connected falls back to the red pair.
    const Row table[] = {
        {TzLed::lctRed, 0x0000FF, 0x000080},      {TzLed::lctBlue, 0xFF0000, 0x800000},
        {TzLed::lctGreen, 0x00FF00, 0x008000},    {TzLed::lctyellow, 0x00FFFF, 0x008080},
        {TzLed::lctMangenta, 0xFF00FF, 0x800080}, {TzLed::lctGrey, 0xC0C0C0, 0x000000},
        {TzLed::lctCyan, 0xFFFF00, 0x808000},     {TzLed::lctWhite, 0xFFFFFF, 0x808080},
        {TzLed::lctUser, 0x0000FF, 0x000080},  // no handlers: red and dark red
    };
    const TzLed::LedStyleType styles[] = {TzLed::lstRound, TzLed::lstSquare, TzLed::lstSimpleRound};
    // 3 styles times 9 colours times 2 states gives 54 LEDs, each rendered once.
    for (TzLed::LedStyleType style : styles)
        for (const Row& r : table)
            for (bool lit : {true, false}) {
                TzLed led;  // 17 x 17
                led.setLedStyle(style);
                led.setLEDColor(r.colour);
                led.setLit(lit);
                const QImage img = render(&led);
                // At the default 17 x 17, pixel (8, 8) is the centre, inside the lamp for every
                // style.
                EXPECT_EQ(px(img, 8, 8), lit ? r.lit : r.dark) << "style " << style << " colour " << r.colour;
            }
}

// Set at every measurement, the same colour draws nothing; a new one is drawn with the window's
// next paint.
TEST_F(LedFixture, TheSameColourAgainDrawsNothing) {
    QWidget window;
    TzLed led(&window);
    led.setLEDColor(TzLed::lctGreen);
    led.setLit(true);
    int paints = 0;
    QObject::connect(&led, &TzLed::OnPaint, [&] { ++paints; });
    window.show();
    // Several passes let the show and the first paint settle before counting.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const int shown = paints;
    ASSERT_GE(shown, 1);
    for (int i = 0; i < 5; ++i) {
        led.setLEDColor(TzLed::lctGreen);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(paints, shown);
    led.setLEDColor(TzLed::lctRed);
    // A new colour only schedules a paint; OnPaint fires on a later pass of the event loop.
    EXPECT_EQ(paints, shown);  // not at once
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(paints, shown + 1);
    EXPECT_EQ(px(render(&led), 8, 8), TColor(0x0000FF));
}

TEST_F(LedFixture, UserColourHandlersAndBackground) {
    QWidget parent;
    // The parent paints its own background, so pixels outside the round lamp show its known
    // colour.
    parent.setAutoFillBackground(true);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    parent.setPalette(pal);
    TzLed led(&parent);
    led.setLEDColor(TzLed::lctUser);
    // The handlers write the colour through the reference they are given.
    QObject::connect(&led, &TzLed::OnGetOnColor, [](TColor& c) { c = clAqua; });
    QObject::connect(&led, &TzLed::OnGetOffColor, [](TColor& c) { c = clMoneyGreen; });
    led.setLit(true);
    QImage img = render(&led);
    EXPECT_EQ(px(img, 8, 8), clAqua);
    EXPECT_EQ(px(img, 0, 0), RGB(0x12, 0x34, 0x56));  // outside the lamp: the parent's colour
    led.setLit(false);
    img = render(&led);
    EXPECT_EQ(px(img, 8, 8), clMoneyGreen);

    // With the steel look a frame is drawn: white at (1, 1) and silver at (0, 1).
    led.setSteelLook(true);
    img = render(&led);
    EXPECT_EQ(px(img, 1, 1), clWhite);
    EXPECT_EQ(px(img, 0, 1), clSilver);
}

TEST_F(LedFixture, FlashLightsForHalfASecond) {
    // On a dark LED: OnChange when lit and when dark again.
    {
        TzLed led;
        int changes = 0;
        QObject::connect(&led, &TzLed::OnChange, [&] { ++changes; });
        led.Flash();
        EXPECT_TRUE(led.Lit());
        EXPECT_EQ(changes, 1);
        ASSERT_NE(led.Timer(), nullptr);
        EXPECT_EQ(led.Timer()->interval(), 500);
        EXPECT_TRUE(led.Timer()->isActive());
        tick(led);
        EXPECT_FALSE(led.Lit());
        EXPECT_EQ(changes, 2);
        EXPECT_EQ(led.Timer(), nullptr);
    }
    // On a lit LED: OnChange only at the end; a second pulse restarts the time.
    {
        TzLed led;
        led.setLit(true);
        int changes = 0;
        QObject::connect(&led, &TzLed::OnChange, [&] { ++changes; });
        // Pulse on an LED that is already lit emits nothing when it starts.
        led.Pulse(3);
        EXPECT_EQ(changes, 0);
        led.Pulse(8);
        // The argument is in tenths of a second: Pulse(8) gives 800 ms and Pulse(5) 500 ms, and
        // the second pulse restarts the same timer.
        EXPECT_EQ(led.Timer()->interval(), 800);
        tick(led);
        EXPECT_FALSE(led.Lit());
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(LedFixture, BlinkAndItsInterval) {
    TzLed led;
    int changes = 0;
    QObject::connect(&led, &TzLed::OnChange, [&] { ++changes; });
    led.setBlink(true);
    ASSERT_NE(led.Timer(), nullptr);
    // Blinking starts with a 500 ms interval, and each tick flips the lit state.
    EXPECT_EQ(led.Timer()->interval(), 500);
    tick(led);
    EXPECT_TRUE(led.Lit());
    tick(led);
    EXPECT_FALSE(led.Lit());
    EXPECT_EQ(changes, 2);

    // A pulse while blinking does nothing.
    led.Pulse(5);
    EXPECT_FALSE(led.Lit());
    EXPECT_EQ(changes, 2);

    // A new interval changes the running blink timer in place without stopping it.
    led.setBlinkInterval(250);
    EXPECT_EQ(led.Timer()->interval(), 250);
    EXPECT_TRUE(led.Timer()->isActive());
    led.setBlink(false);
    EXPECT_EQ(led.Timer(), nullptr);

    // The same lit state fires nothing.
    led.setLit(false);
    EXPECT_EQ(changes, 2);
}

TEST_F(LedFixture, PulseSurvivesAChangeOfTheBlinkInterval) {
    TzLed led;
    led.Pulse(5);
    led.setBlinkInterval(200);
    ASSERT_NE(led.Timer(), nullptr);
    EXPECT_TRUE(led.Timer()->isActive());
    // The running pulse keeps its 500 ms; the 200 ms is only stored for later blinking.
    EXPECT_EQ(led.Timer()->interval(), 500);
    tick(led);
    EXPECT_FALSE(led.Lit());
    EXPECT_EQ(led.Timer(), nullptr);
    // Blinking later uses the new interval.
    led.setBlink(true);
    EXPECT_EQ(led.Timer()->interval(), 200);
}
