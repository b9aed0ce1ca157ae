/*
 * Tests the picture-size helpers, one table row per call. TimedPictureGeometry takes a format and
 * the received width and height texts. PhotoFileSize takes a format, the received texts and the
 * source size. CaptureIntervalMs turns a seconds text into milliseconds.
 */
#include <gtest/gtest.h>

#include "common/report/PictureSizes.h"

using namespace vortle::report;

TEST(PictureSizes, TimedPictureWidthsByFormat) {
    struct Case {
        int format;
        const char* largeur;
        const char* hauteur;
        int width;
    };
    const Case cases[] = {
        {0, "720", "576", 256},  {1, "720", "576", 341},  {2, "720", "576", 240},  {3, "1280", "720", 341},
        {2, "720", "?", 240},    // height no number: 576
        {2, "?", "576", 256},    // width no number: the 4/3 widths
        {2, "3", "0", 576},      // height 0 counts as 1, never divided by
        {3, "720", "0", 256},    // a width beyond any picture is refused
        {2, "-5", "576", 256},   // a negative width is refused
    };
    for (const Case& c : cases) {
        // For every case only Width varies: the panel is always 8 wider, and the height and panel
        // height stay 192 and 220.
        const PictureGeometry g = TimedPictureGeometry(c.format, c.largeur, c.hauteur);
        EXPECT_EQ(g.Width, c.width) << c.format << " " << c.largeur << "x" << c.hauteur;
        // For example, the 16:9 row with width 341 expects a panel of 349.
        EXPECT_EQ(g.PanelWidth, c.width + 8);
        EXPECT_EQ(g.Height, 192);
        EXPECT_EQ(g.PanelHeight, 220);
    }
}

TEST(PictureSizes, PhotoFileSizeFromTheReceivedHeight) {
    // src is the size returned whenever the received texts are refused, as in the last three rows.
    const PictureSize src{720, 576};
    struct Case {
        int format;
        const char* largeur;
        const char* hauteur;
        int w, h;
    };
    const Case cases[] = {
        {0, "720", "576", 768, 576}, {1, "720", "576", 1024, 576}, {2, "704", "576", 704, 576},
        {3, "704", "576", 720, 576}, {2, "x", "576", 720, 576},    {0, "720", "x", 720, 576},
        {0, "720", "0", 720, 576},   // a height of 0 is refused: the source's size stays
    };
    for (const Case& c : cases) {
        const PictureSize s = PhotoFileSize(c.format, c.largeur, c.hauteur, src);
        EXPECT_EQ(s.Width, c.w) << c.format << " " << c.hauteur;
        EXPECT_EQ(s.Height, c.h) << c.format << " " << c.hauteur;
    }
}

TEST(PictureSizes, CaptureInterval) {
    // A valid "5" gives 5000. "0" gives 1000, and a blank or non-numeric text falls back to 3000.
    EXPECT_EQ(CaptureIntervalMs("5"), 5000);
    EXPECT_EQ(CaptureIntervalMs("0"), 1000);
    EXPECT_EQ(CaptureIntervalMs(" "), 3000);
    EXPECT_EQ(CaptureIntervalMs("x"), 3000);
}
