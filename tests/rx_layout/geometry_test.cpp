#include <gtest/gtest.h>

#include <tuple>

#include "receiver/WindowGeometry.h"

using namespace receiver;

namespace {

// Panels of the receiver's design: the tuning commands 566 high.
LayoutInput panels(QSize area, std::vector<QRect> monitors) {
    LayoutInput in;
    in.commandes = {200, 566};
    in.reglages = {620, 566};
    in.decodage = {260, 566};
    in.instruments = {900, 150};
    in.quit = {260, 150};
    in.client = {800, 600};
    in.frame = {800, 630};  // a 30-pixel title bar
    in.window = QRect(QPoint(10, 10), in.frame);
    in.recorded = {10, 10};
    in.monitors = std::move(monitors);
    in.screenArea = area;
    return in;
}

}  // namespace

TEST(PictureDefinition, FormatsAndReceivedSize) {
    struct Case {
        int item;
        const char* w;
        const char* h;
        int W, H;
    } cases[] = {
        {1, "", "", 960, 540},          // 16/9: (540 x 16 + 1) div 9
        {0, "", "", 720, 540},          // 4/3
        {3, "1280", "720", 1280, 720},  // auto: the received size
        {2, "720", "576", 720, 576},    // 1/1
        {3, "abc", "", 960, 540},       // no number
        {3, "65536", "131072", 960, 540},  // low 16 bits 0
        {0, "1280", "720", 720, 540},   // 4/3 ignores the received size
    };
    for (const Case& c : cases) {
        const PictureDefinition d = getHVdefinition(c.item, c.w, c.h);
        EXPECT_EQ(d.W, c.W) << c.item << " " << c.w;
        EXPECT_EQ(d.H, c.H) << c.item << " " << c.h;
    }
}

TEST(ZoomCycle, X1MaxiAloneMaxiPanelsAdaptThenExpert) {
    ZoomStep s = NextZoom(0, kZoomX1);
    EXPECT_EQ(s.zoom, 1);
    EXPECT_EQ(s.item, kZoomMaxi);
    s = NextZoom(s.zoom, s.item);
    EXPECT_EQ(s.zoom, 3);
    EXPECT_EQ(s.item, kZoomMaxi);
    s = NextZoom(s.zoom, s.item);
    EXPECT_EQ(s.zoom, 4);
    EXPECT_EQ(s.item, kZoomAdapt);
    s = NextZoom(s.zoom, s.item);
    EXPECT_TRUE(s.toExpert);
}

TEST(WindowLayout, X1ShowsThePictureAtItsDefinitionOnALargeScreen) {
    LayoutInput in = panels({1920, 1080}, {QRect(0, 0, 1920, 1080)});
    in.zoom = 0;
    in.zoomItem = kZoomX1;
    const LayoutResult r = ComputeLayout(in);
    EXPECT_DOUBLE_EQ(r.S, 1.0);
    EXPECT_EQ(r.Vw, 960);
    EXPECT_EQ(r.Vh, 540);
    EXPECT_EQ(r.Vt, (566 - 540) / 2);
    EXPECT_EQ(r.Vl, 200);  // room 900 + 260 - 200 - 260 - 2 < 960: right of the tuning commands
    EXPECT_EQ(r.decodage.left(), 200 + 960);
    EXPECT_EQ(r.instruments.top(), 566);
    EXPECT_EQ(r.client, QSize(200 + 960 + 260 + 1, 566 + 150 + 1));
    EXPECT_FALSE(r.reglagesShown);
}

TEST(WindowLayout, X1OnASmallScreenShrinksThePictureToTheWidthLeft) {
    LayoutInput in = panels({1366, 768}, {QRect(0, 0, 1366, 768)});
    const LayoutResult r = ComputeLayout(in);
    // q = 960 / (1366 - 200 - 260 - 17): the picture as wide as the room; the place as high as a
    // 4/3 picture (720 x 540, q = 1) is shown.
    EXPECT_EQ(r.Vw, 889);
    EXPECT_EQ(r.Vh, 540);
    EXPECT_EQ(r.video.width(), 889 - 18);
    EXPECT_EQ(r.video.height(), 500 - 18);
    EXPECT_LE(r.client.width(), 1366);
    EXPECT_LE(r.client.height() + 30, 768);
}

TEST(WindowLayout, ExpertClientSizeIsLimitedToTheScreenArea) {
    LayoutInput in = panels({1366, 768}, {QRect(0, 0, 1366, 768)});
    in.expert = true;
    in.reglages = {1000, 566};
    const LayoutResult r = ComputeLayout(in);
    EXPECT_EQ(r.client, QSize(1366, 566 + 150 + 1));  // only the width is cut
    EXPECT_TRUE(r.reglagesShown);
    EXPECT_EQ(r.decodage.left(), 200 + 1000);
    EXPECT_EQ(r.instruments.topLeft(), QPoint(0, 566));
    EXPECT_EQ(r.quit.topLeft(), QPoint(900, 566));
    // The small video at its design place in the settings panel (S = 1).
    EXPECT_EQ(r.video, QRect(200 + 190, 332, 398, 224));
    EXPECT_EQ(r.glass, QRect(200 + 181, 323, 416, 242));

    in = panels({1920, 1080}, {QRect(0, 0, 1920, 1080)});
    in.expert = true;
    // The meters' row with the quit panel (900 + 260) is wider than the upper row (1080): the
    // window holds it whole.
    EXPECT_EQ(ComputeLayout(in).client, QSize(900 + 260 + 1, 566 + 150 + 1));
    in.quit = {100, 150};
    EXPECT_EQ(ComputeLayout(in).client, QSize(200 + 620 + 260 + 1, 566 + 150 + 1));
}

TEST(WindowLayout, ExpertSmallVideoKeepsThePictureShape) {
    LayoutInput in = panels({1920, 1080}, {QRect(0, 0, 1920, 1080)});
    in.expert = true;
    struct Case {
        int W, H;
        QRect video;
    } cases[] = {
        {720, 576, QRect(200 + 190 + 59, 332, 280, 224)},   // 5:4: as high as the place, centred across
        {1920, 1080, QRect(200 + 190, 332, 398, 224)},      // 16:9 fills it
        {1592, 400, QRect(200 + 190, 332 + 62, 398, 100)},  // wider: as wide, centred down
    };
    for (const Case& c : cases) {
        in.picture = {c.W, c.H};
        const LayoutResult r = ComputeLayout(in);
        EXPECT_EQ(r.video, c.video) << c.W << "x" << c.H;
        EXPECT_EQ(r.glass, r.videoPlace);
        // The place kept for the video (what lies over it stays there) is the whole place with its
        // glass, whatever the picture's shape.
        EXPECT_EQ(r.videoPlace, QRect(200 + 190 - 9, 332 - 9, 398 + 18, 224 + 18)) << c.W << "x" << c.H;
    }
}

// The panels and the place of the video stay where they are whatever picture comes (or none): the
// picture takes its size inside the place.
TEST(WindowLayout, PanelsStayPutWhateverThePicture) {
    for (const QRect& screen : {QRect(0, 0, 1366, 768), QRect(0, 0, 1920, 1080)}) {
        for (const auto& [zoom, item, expert] : {std::tuple{0, int(kZoomX1), false}, std::tuple{4, int(kZoomAdapt), false},
                                                 std::tuple{3, int(kZoomMaxi), false}, std::tuple{0, int(kZoomX1), true}}) {
            LayoutInput in = panels(screen.size(), {screen});
            in.zoom = zoom;
            in.zoomItem = item;
            in.expert = expert;
            const LayoutResult first = ComputeLayout(in);
            for (const PictureDefinition& d : {PictureDefinition{720, 540}, PictureDefinition{720, 576},
                                               PictureDefinition{1920, 1080}, PictureDefinition{320, 240},
                                               PictureDefinition{1440, 1080}}) {
                SCOPED_TRACE(std::to_string(screen.width()) + " zoom " + std::to_string(zoom) + (expert ? " expert " : " ") +
                             std::to_string(d.W) + "x" + std::to_string(d.H));
                in.picture = d;
                const LayoutResult r = ComputeLayout(in);
                for (const auto& [a, b] : {std::pair{r.commandes, first.commandes}, std::pair{r.decodage, first.decodage},
                                           std::pair{r.instruments, first.instruments}, std::pair{r.quit, first.quit},
                                           std::pair{r.glass, first.glass}, std::pair{r.videoPlace, first.videoPlace}})
                    EXPECT_EQ(a, b);
                EXPECT_EQ(r.client, first.client);
                EXPECT_TRUE(r.glass.contains(r.video));
                // The picture's shape kept (to a pixel of rounding).
                EXPECT_NEAR(double(r.video.width()) / r.video.height(), double(d.W) / d.H, 0.05);
            }
        }
    }
}

TEST(WindowLayout, WiderMetersRowEndsTheDecodingPanelWhereTheQuitPanelEnds) {
    // The meters and the narrow quit panel wider than the tuning panel, the picture and the
    // decoding panel: the window is as wide as the meters' row, the decoding panel at its right.
    LayoutInput in = panels({1366, 768}, {QRect(0, 0, 1366, 768)});
    in.instruments = {1300, 150};
    in.quit = {60, 150};
    in.picture = {720, 576};
    in.zoomItem = kZoomX1;
    in.zoom = 0;
    const LayoutResult r = ComputeLayout(in);
    ASSERT_LT(200 + r.Vw + 260, 1300 + 60);
    EXPECT_EQ(r.decodage.right(), r.quit.right());
    EXPECT_EQ(r.client.width(), 1300 + 60 + 1);
    EXPECT_GE(r.decodage.left(), r.Vl + r.Vw);
}

TEST(WindowLayout, MaxiFillsTheMonitorHoldingMostOfTheWindow) {
    const std::vector<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1366, 768)};
    LayoutInput in = panels({1920, 1080}, two);
    in.window = QRect(1800, 100, 800, 630);  // 120 pixels on the first, 680 on the second
    in.zoom = 1;
    in.zoomItem = kZoomMaxi;
    LayoutResult r = ComputeLayout(in);
    EXPECT_EQ(r.windowPos, QPoint(1920, 0));
    EXPECT_EQ(r.screenArea, QSize(1366, 768));
    EXPECT_EQ(r.client, QSize(1366, 768));
    EXPECT_TRUE(r.frameless);
    EXPECT_FALSE(r.panelsShown);
    // The whole area for the video: q = 540 / 768 (height-bound, 540/768 > 960/1366).
    EXPECT_EQ(r.Vh, 768);
    EXPECT_EQ(r.Vw, 1365);
    EXPECT_EQ(r.Vl, 0);

    in.zoom = 3;
    r = ComputeLayout(in);
    EXPECT_FALSE(r.frameless);
    EXPECT_TRUE(r.panelsShown);
    EXPECT_LE(r.client.width(), 1366);
    EXPECT_LE(r.client.height(), 768 - 30);
    EXPECT_GT(r.Vw, 0);
}

TEST(WindowLayout, TinyScreenGivesNoZeroOrNegativeSizes) {
    LayoutInput in = panels({320, 200}, {QRect(0, 0, 320, 200)});
    for (int item : {kZoomX1, kZoomAdapt, kZoomMaxi}) {
        for (int z : {0, 1, 3, 4}) {
            in.zoom = z;
            in.zoomItem = item;
            for (bool expert : {false, true}) {
                in.expert = expert;
                const LayoutResult r = ComputeLayout(in);
                EXPECT_GT(r.client.width(), 0);
                EXPECT_GT(r.client.height(), 0);
                EXPECT_GT(r.video.width(), 0);
                EXPECT_GT(r.video.height(), 0);
                EXPECT_GT(r.glass.width(), 0);
            }
        }
    }
}

TEST(WindowPosition, RecordedPositionIsClampedOntoTheChosenMonitor) {
    const std::vector<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1366, 768)};
    const QSize frame(800, 600);
    struct Case {
        QPoint recorded, expected;
    } cases[] = {
        {{-30000, -30000}, {0, 0}},        // far left and above: the nearest monitor, the first
        {{65535, 65535}, {1920 + 566, 168}},  // far right and below: onto the second
        {{100, 100}, {100, 100}},          // already inside
        {{1900, 50}, {1920, 50}},          // mostly on the second: onto it, not to 0
        {{-200, 300}, {0, 300}},
        {{1500, 700}, {1120, 480}},        // corner on the first monitor, the rest past its edges
        {{1000, 0}, {1000, 0}},            // wholly on the first
        {{1919, 200}, {1920, 168}},        // all but a column on the second: onto it, up to fit its height
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampOntoMonitor(c.recorded, frame, two), c.expected) << c.recorded.x() << "," << c.recorded.y();
    // A window larger than its monitor: at the monitor's top-left corner, its title bar in view.
    EXPECT_EQ(ClampOntoMonitor({0, 40}, {1000, 900}, {QRect(0, 0, 800, 600)}), QPoint(0, 0));
    EXPECT_EQ(ClampOntoMonitor({-5000, 40}, {1000, 900}, {QRect(0, 0, 800, 600)}), QPoint(0, 0));
}

TEST(LetterboxResize, WideSourceFitsTheHeightTallSourceTheWidth) {
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::white);
    const QImage a = ResizeBitmap(wide, 100, 0xA4A0A0, 100);
    ASSERT_EQ(a.size(), QSize(100, 100));
    // Scaled to 200 x 100 and centred: it covers the whole target.
    EXPECT_EQ(a.pixel(0, 50), qRgb(255, 255, 255));

    QImage tall(50, 100, QImage::Format_RGB32);
    tall.fill(Qt::white);
    const QImage b = ResizeBitmap(tall, 100, 0xA4A0A0, 100);
    // Scaled to 100 x 200, centred vertically: the middle is the picture, no fill shows.
    EXPECT_EQ(b.pixel(50, 50), qRgb(255, 255, 255));

    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(Qt::white);
    const QImage c = ResizeBitmap(small, 100, 0xA4A0A0, 50);
    // Scaled to 50 x 50 and centred: fill colour (BGR 0xA4A0A0) on both sides.
    EXPECT_EQ(c.pixel(5, 25), qRgb(0xA0, 0xA0, 0xA4));
    EXPECT_EQ(c.pixel(50, 25), qRgb(255, 255, 255));

    EXPECT_TRUE(ResizeBitmap(QImage(), 100, 0, 100).isNull());
}
