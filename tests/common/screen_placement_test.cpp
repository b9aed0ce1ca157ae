// Where a window goes on the screens: the screen it belongs to, a place where all of its frame can
// be seen, a second window beside or over the main one, and a window placed from a stored position
// of any value. Frames include a title bar.
#include <gtest/gtest.h>

#include <climits>

#include "common/ScreenPlacement.h"

using vortle::ScreenPoint;
using vortle::ScreenRect;
using vortle::ScreenSize;

namespace {

// A 1366 x 768 screen with a 1920 x 1080 one to its right; their free areas lose a 32-pixel panel.
const std::vector<ScreenRect> kScreens = {{0, 0, 1366, 736}, {1366, 0, 1920, 1048}};
// A scanner-sized window with its frame (a title bar of 28, borders of 4).
const ScreenSize kFrame{1366 + 8, 700 + 32};

// All of the frame on the screen, in 64 bits (the right edge of a stored position may not fit an int).
bool Holds(const ScreenRect& screen, ScreenPoint at, ScreenSize frame) {
    return at.x >= screen.x && at.y >= screen.y &&
           static_cast<long long>(at.x) + frame.width <= static_cast<long long>(screen.x) + screen.width &&
           static_cast<long long>(at.y) + frame.height <= static_cast<long long>(screen.y) + screen.height;
}

}  // namespace

TEST(ScreenPlacement, TheScreenThatHoldsTheWindow) {
    struct Case {
        ScreenPoint at;
        int screen;
    };
    const Case cases[] = {
        {{0, 0}, 0},           {{1000, 0}, 1},  // more of it on the large screen
        {{600, 0}, 0},         {{1500, 40}, 1},     {{-2000, 300}, 0},
        {{32767, -32767}, 1},  // on none: the screen nearest to its centre
        {{-32767, 32767}, 0},  {{INT_MAX, INT_MIN}, 1}, {{INT_MIN, INT_MAX}, 0}, {{INT_MAX, INT_MAX}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vortle::ScreenHolding({c.at.x, c.at.y, kFrame.width, kFrame.height}, kScreens), c.screen)
            << c.at.x << "," << c.at.y;
    EXPECT_EQ(vortle::ScreenHolding({0, 0, 10, 10}, {}), -1);
}

TEST(ScreenPlacement, WhollyOnTheScreen) {
    struct Case {
        ScreenPoint wanted;
        ScreenSize frame;
        ScreenRect screen;
        ScreenPoint placed;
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
        const ScreenPoint p = vortle::PlaceOnScreen(c.wanted, c.frame, c.screen);
        EXPECT_EQ(p, c.placed) << c.wanted.x << "," << c.wanted.y;
        if (c.frame.width <= c.screen.width && c.frame.height <= c.screen.height) {
            EXPECT_TRUE(Holds(c.screen, p, c.frame)) << c.wanted.x << "," << c.wanted.y;
        }
    }
}

TEST(ScreenPlacement, BesideOrOverTheMainWindow) {
    struct Case {
        const char* what;
        ScreenRect main;
        ScreenSize frame;
        ScreenRect screen;
        ScreenPoint placed;
    };
    const Case cases[] = {
        {"right of it", {1366, 0, 1000, 700}, {600, 500}, kScreens[1], {2366, 0}},
        {"left of it", {2286, 100, 1000, 700}, {600, 500}, kScreens[1], {1686, 100}},
        // No room on either side: over it, its right edge on the main window's.
        {"over it", {0, 0, 1366, 736}, {900, 600}, kScreens[0], {466, 0}},
        // Over a main window low on the screen: moved up to stay on it.
        {"over it, kept on the screen", {200, 400, 1000, 300}, {900, 600}, kScreens[0], {300, 136}},
        // A main window far off every screen: beside it would be past the int range.
        {"far off", {INT_MAX - 10, INT_MIN, 1000, 700}, {600, 500}, kScreens[1], {2686, 0}},
    };
    for (const Case& c : cases) {
        const ScreenPoint p = vortle::PlaceBeside(c.main, c.frame, c.screen);
        EXPECT_EQ(p, c.placed) << c.what;
        EXPECT_TRUE(Holds(c.screen, p, c.frame)) << c.what;
    }
}

// The scanner's window (1238 x 736, framed by a title bar of 20 and borders of 1 above and 5
// below: 1240 x 761) from the position stored in its settings, any int: its frame wholly on the
// screen that holds most of it (the nearest when it lies on none), moved there by the least. A
// window larger than the screen is made smaller, down to its minimum size.
TEST(ScreenPlacement, extreme_positions_place_the_window_whole) {
    const vortle::FrameWidths openbox{1, 20, 1, 5};
    const ScreenSize scanner{1238, 736};
    const std::vector<ScreenRect> small = {{0, 0, 1366, 768}};
    const std::vector<ScreenRect> two = {{0, 0, 1366, 768}, {1366, 0, 1920, 1080}};
    struct Case {
        ScreenPoint stored;
        const std::vector<ScreenRect>* screens;
        ScreenSize client, minimum;
        int screen;
        ScreenSize placedClient;
        ScreenPoint frame;
    };
    const Case cases[] = {
        {{0, 0}, &small, scanner, {}, 0, scanner, {0, 0}},
        {{100, 5}, &small, scanner, {}, 0, scanner, {100, 5}},
        {{5000, 4000}, &small, scanner, {}, 0, scanner, {126, 7}},
        {{INT_MAX, INT_MAX}, &small, scanner, {}, 0, scanner, {126, 7}},
        {{INT_MIN, INT_MIN}, &small, scanner, {}, 0, scanner, {0, 0}},
        {{INT_MAX, INT_MIN}, &small, scanner, {}, 0, scanner, {126, 0}},
        {{-5000, 4000}, &small, scanner, {}, 0, scanner, {0, 7}},
        {{-1, -20}, &small, scanner, {}, 0, scanner, {0, 0}},
        // Two screens: the one nearest to a position off both.
        {{INT_MAX, 0}, &two, scanner, {}, 1, scanner, {2046, 0}},
        {{5000, 4000}, &two, scanner, {}, 1, scanner, {2046, 319}},
        {{INT_MIN, INT_MAX}, &two, scanner, {}, 0, scanner, {0, 7}},
        {{1300, 100}, &two, scanner, {}, 1, scanner, {1366, 100}},
        // Larger than the screen: made as small as the screen less the frame, or its minimum.
        {{INT_MAX, INT_MAX}, &small, {1400, 800}, {1000, 600}, 0, {1364, 743}, {0, 0}},
        {{300, 300}, &small, {1600, 800}, {1500, 700}, 0, {1500, 743}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored.x) + "," + std::to_string(c.stored.y));
        const vortle::WindowPlace p = vortle::PlaceFrame(c.stored, c.client, c.minimum, openbox, *c.screens);
        EXPECT_EQ(p.screen, c.screen);
        EXPECT_EQ(p.client, c.placedClient);
        EXPECT_EQ(p.frame, c.frame);
        const ScreenSize frame{p.client.width + 2, p.client.height + 25};
        const ScreenRect& screen = (*c.screens)[static_cast<std::size_t>(p.screen)];
        if (frame.width <= screen.width && frame.height <= screen.height) {
            EXPECT_TRUE(Holds(screen, p.frame, frame));
        }
    }
    // Without screens the window stays as asked.
    const vortle::WindowPlace none = vortle::PlaceFrame({INT_MAX, INT_MIN}, scanner, {}, openbox, {});
    EXPECT_EQ(none.screen, -1);
    EXPECT_EQ(none.frame, (ScreenPoint{INT_MAX, INT_MIN}));
    EXPECT_EQ(none.client, scanner);
}
