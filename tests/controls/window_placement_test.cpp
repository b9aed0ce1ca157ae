// Where a window goes on the screens: the screen it belongs to, a place where all of its frame can
// be seen, and a second window beside or over the main one. Frames include a title bar.
#include <gtest/gtest.h>

#include <QRect>

#include "controls/WindowPlacement.h"

namespace {

// A 1366 x 768 screen with a 1920 x 1080 one to its right; their free areas lose a 32-pixel panel.
const std::vector<QRect> kScreens = {QRect(0, 0, 1366, 736), QRect(1366, 0, 1920, 1048)};
// A scanner-sized window with its frame (a title bar of 28, borders of 4).
const QSize kFrame(1366 + 8, 700 + 32);

}  // namespace

TEST(WindowPlacement, TheScreenThatHoldsTheWindow) {
    struct Case {
        QPoint at;
        int screen;
    };
    const Case cases[] = {
        {{0, 0}, 0},           {{1000, 0}, 1},      // more of it on the large screen
        {{600, 0}, 0},         {{1500, 40}, 1},     {{-2000, 300}, 0},
        {{32767, -32767}, 1},  // on none: the screen nearest to its centre
        {{-32767, 32767}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controls::ScreenHolding(QRect(c.at, kFrame), kScreens), c.screen) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(controls::ScreenHolding(QRect(0, 0, 10, 10), {}), -1);
}

TEST(WindowPlacement, WhollyOnTheScreen) {
    struct Case {
        QPoint wanted;
        QSize frame;
        QRect screen;
        QPoint placed;
    };
    const Case cases[] = {
        // A place where it fits is kept.
        {{10, 3}, {800, 600}, kScreens[0], {10, 3}},
        // Past the right and bottom edges: moved in by the least.
        {{1000, 0}, kFrame, kScreens[0], {0, 0}},
        {{1000, 500}, {800, 600}, kScreens[0], {566, 136}},
        // Above the top: the title bar comes onto the screen.
        {{1500, -32767}, {800, 600}, kScreens[1], {1500, 0}},
        {{32767, -32767}, kFrame, kScreens[1], {1912, 0}},
        // Larger than the screen: its top-left corner, title bar in view.
        {{300, 300}, {1400, 800}, kScreens[0], {0, 0}},
    };
    for (const Case& c : cases) {
        const QPoint p = controls::PlaceOnScreen(c.wanted, c.frame, c.screen);
        EXPECT_EQ(p, c.placed) << c.wanted.x() << "," << c.wanted.y();
        if (c.frame.width() <= c.screen.width() && c.frame.height() <= c.screen.height()) {
            EXPECT_TRUE(c.screen.contains(QRect(p, c.frame))) << c.wanted.x() << "," << c.wanted.y();
        }
    }
}

TEST(WindowPlacement, BesideOrOverTheMainWindow) {
    struct Case {
        const char* what;
        QRect main;
        QSize frame;
        QRect screen;
        QPoint placed;
    };
    const Case cases[] = {
        {"right of it", {1366, 0, 1000, 700}, {600, 500}, kScreens[1], {2366, 0}},
        {"left of it", {2286, 100, 1000, 700}, {600, 500}, kScreens[1], {1686, 100}},
        // No room on either side: over it, its right edge on the main window's.
        {"over it", {0, 0, 1366, 736}, {900, 600}, kScreens[0], {466, 0}},
        // Over a main window low on the screen: moved up to stay on it.
        {"over it, kept on the screen", {200, 400, 1000, 300}, {900, 600}, kScreens[0], {300, 136}},
    };
    for (const Case& c : cases) {
        const QPoint p = controls::PlaceBeside(c.main, c.frame, c.screen);
        EXPECT_EQ(p, c.placed) << c.what;
        EXPECT_TRUE(c.screen.contains(QRect(p, c.frame))) << c.what;
    }
}
