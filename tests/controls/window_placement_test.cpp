// Placing a window with its frame wholly on a screen area.
#include "controls/WindowPlacement.h"

#include "ControlsTestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

using controls::FitWindowOnArea;

// A 1366 x 768 screen and a frame of 4 pixels with a 28-pixel title bar.
TEST(WindowPlacement, FrameAndTitleBarLandOnTheArea) {
    const QMargins frame(4, 28, 4, 4);
    const QRect screen(0, 0, 1366, 768);
    struct Case {
        const char* what;
        QPoint framePos;
        QSize client;
        QRect area;
        QSize minimum;
        QRect expected;  // client rectangle
    } cases[] = {
        {"at the top edge: the title bar below it", {40, 0}, {1300, 700}, screen, {}, {44, 28, 1300, 700}},
        {"too large: shrunk to the area", {40, 0}, {1500, 900}, screen, {}, {4, 28, 1358, 736}},
        {"past the right and bottom", {1000, 500}, {1300, 700}, screen, {}, {62, 64, 1300, 700}},
        {"far out on both sides", {-32767, 32767}, {1300, 700}, screen, {}, {4, 64, 1300, 700}},
        {"larger than the area at its minimum: title bar and left edge kept on it", {40, 0}, {1500, 900}, screen,
         {1400, 800}, {4, 28, 1400, 800}},
        {"a second screen below a panel", {1960, 0}, {1300, 700}, {1920, 27, 1366, 741}, {}, {1964, 55, 1300, 700}},
        {"already on the area: left where it is", {100, 30}, {800, 600}, screen, {}, {104, 58, 800, 600}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QRect r = FitWindowOnArea(k.framePos, k.client, frame, k.area, k.minimum);
        EXPECT_EQ(r, k.expected) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        if (k.minimum.isEmpty()) {
            EXPECT_TRUE(k.area.contains(r.marginsAdded(frame)));
        }
    }
}

// Placed before it is shown, a window knows no frame yet; once shown (the offscreen platform gives
// windows a frame too) it is placed again with its frame, which then fills the area exactly.
TEST(WindowPlacement, PlacedAgainOnceTheFrameIsKnown) {
    ctltest::app();
    QWidget w;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    controls::PlaceWindow(w, area.topLeft() + QPoint(area.width() - 50, -100), area.size() * 2);
    EXPECT_EQ(w.geometry(), area);
    w.show();
    const QMargins frame = controls::FrameMargins(w);
    ASSERT_FALSE(frame.isNull()) << "this platform reports no frame";
    EXPECT_EQ(w.frameGeometry(), area);
    EXPECT_EQ(w.geometry(), area.marginsRemoved(frame));
    // A new placement replaces the old one.
    controls::PlaceWindow(w, area.topLeft() + QPoint(10, 10), QSize(200, 100));
    EXPECT_EQ(w.geometry(), QRect(area.topLeft() + QPoint(10 + frame.left(), 10 + frame.top()), QSize(200, 100)));
    EXPECT_EQ(w.findChildren<QObject*>("WindowPlacer").size(), 1);
}
