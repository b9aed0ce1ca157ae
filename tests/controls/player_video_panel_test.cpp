// The player's picture stores: the player draws each picture into a store that is not shown and
// hands it over by the number its lock gave; what the panel shows changes only at a hand-over.
// A picture under controls lying over the panel is drawn on the window's thread alone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

#include <cstdint>
#include <cstring>

#include "controls/PictureDraw.h"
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

// The picture keeps a shape in the panel: its own, or the 4:3 / 16:9 chosen, as large as the panel
// holds and centred, black around it; the drawn panel shows it there.
TEST(PlayerVideoPanel, PictureKeepsItsShapeInThePanel) {
    struct Case {
        QSize panel, picture;
        double ratio;
        QRect expected;
    } cases[] = {
        {{520, 113}, {720, 576}, 0, QRect(189, 0, 141, 113)},       // a low panel: a 5:4 picture, as high
        {{400, 400}, {720, 576}, 0, QRect(0, 40, 400, 320)},        // a square panel: as wide
        {{520, 113}, {720, 576}, 16.0 / 9.0, QRect(159, 0, 201, 113)},
        {{400, 400}, {720, 576}, 4.0 / 3.0, QRect(0, 50, 400, 300)},
        {{320, 180}, {1920, 1080}, 0, QRect(0, 0, 320, 180)},       // the panel's own shape: all of it
        {{320, 180}, {}, 0, QRect(0, 0, 320, 180)},                 // no picture: the whole panel
    };
    for (const Case& c : cases)
        EXPECT_EQ(Panel::PictureRect(c.panel, c.picture, c.ratio), c.expected)
            << c.panel.width() << "x" << c.panel.height() << " " << c.picture.width() << " " << c.ratio;

    ctltest::app();
    Panel panel;
    panel.resize(400, 400);
    panel.prepare(80, 64);
    Panel::displayCallback(&panel, draw(panel, 80, 64, qRgb(255, 0, 0)));
    QImage drawn = panel.grab().toImage();
    EXPECT_EQ(drawn.pixel(200, 20) & 0xFFFFFFu, 0u);           // above the picture: black
    EXPECT_EQ(drawn.pixel(200, 200) & 0xFFFFFFu, 0xFF0000u);   // the picture
    panel.setAspectRatio(16.0 / 9.0);
    drawn = panel.grab().toImage();
    EXPECT_EQ(drawn.pixel(200, 80) & 0xFFFFFFu, 0u);           // 16:9: 225 high, from 87 down
    EXPECT_EQ(drawn.pixel(200, 100) & 0xFFFFFFu, 0xFF0000u);
}

namespace {
// Threads of this process now.
int ThreadCount() { return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }
}  // namespace

// Controls over the video (buttons along its foot) leave a clip of many rectangles, under which
// the raster engine would hand each picture to a pool of threads (waking every one of them 25
// times a second): the panel draws it one rectangle at a time on the window's thread, with the
// pixels one drawing under the whole clip gives.
TEST(PlayerVideoPanel, APictureUnderControlsIsDrawnOnTheWindowsThreadAlone) {
    ctltest::app();
    QImage picture(720, 576, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF));
    const QRect area(0, 0, 577, 427);
    QRegion region(area);
    for (int i = 0; i < 6; ++i) region -= QRect(10 + 45 * i, 400, 40, 22);
    // One drawing clipped to the region, as the raster engine would make it.
    const auto oneDrawing = [&](const QRect& target) {
        QImage one(area.size(), QImage::Format_RGB32);
        one.fill(Qt::white);
        QPainter p(&one);
        p.setClipRegion(region);
        p.fillRect(area, Qt::black);
        p.drawImage(target, picture);
        return one;
    };

    // The panel under opaque controls, drawn as the window draws it (first: the drawing under a
    // clip of many rectangles below starts the engine's threads).
    const int threadsBefore = ThreadCount();
    QWidget window;
    window.resize(area.size());
    Panel& panel = *new Panel(&window);
    panel.setGeometry(area);
    for (int i = 0; i < 6; ++i) {
        auto* control = new QWidget(&window);
        control->setAutoFillBackground(true);
        control->setGeometry(10 + 45 * i, 400, 40, 22);
    }
    panel.prepare(720, 576);
    void* planes[1] = {nullptr};
    void* id = Panel::lockCallback(&panel, planes);
    std::memcpy(planes[0], picture.constBits(), static_cast<std::size_t>(picture.sizeInBytes()));
    Panel::displayCallback(&panel, id);
    window.show();
    QCoreApplication::processEvents();  // shown: painted as a window is, the controls over the panel
    window.repaint();
    EXPECT_LE(ThreadCount(), threadsBefore) << "the picture was drawn by other threads";
    const QImage drawn = panel.grab().toImage();
    const QImage expected = oneDrawing(Panel::PictureRect(area.size(), picture.size(), 0));
    for (const QPoint at : {QPoint(300, 200), QPoint(30, 10), QPoint(570, 420), QPoint(52, 405)})
        EXPECT_EQ(drawn.pixel(at) & 0xFFFFFFu, expected.pixel(at) & 0xFFFFFFu) << at.x() << "," << at.y();

    // The drawing itself: the pixels of one drawing clipped to the region.
    const QRect target(20, 0, 537, 427);
    QImage byRects(area.size(), QImage::Format_RGB32);
    byRects.fill(Qt::white);
    {
        QPainter p(&byRects);
        controls::DrawPicture(p, region, area, target, picture);
    }
    EXPECT_TRUE(oneDrawing(target) == byRects);
}
