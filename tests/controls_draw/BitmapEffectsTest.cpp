/*
 * Checks the pixel effects of TzFastBmp, a buffer of three bytes per pixel, and of the bitmap
 * control TzBitmap against values worked by hand. Helpers build small RGB32 images from colour or
 * grey lists, read back red channels row by row, and read one pixel of a control's stored bitmap.
 * The TzFastBmp tests cover row padding, out-of-range access, contrast, saturation, blurs,
 * sharpening and noise. The TzBitmap tests cover darken, lighten, greyscale, raster keying, flip,
 * mirror, colour replacement, rotation, sizing and painting with transparency.
 */
#include "controls/zBitmap.h"
#include "controls/zFastBmp.h"

#include "TestApp.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using controls::TzBitmap;
using controls::TzcCustomBitmap;
using controls::TzFastBmp;
using testapp::look;
using testapp::pixel;

namespace {

class BitmapTest : public ::testing::Test {
protected:
    void SetUp() override { testapp::app(); }
};

using FastBmpTest = BitmapTest;

// Fills pixels row by row from the list, which must hold at least w * h colours because the
// iterator is advanced without a check.
QImage image(int w, int h, std::initializer_list<gdi::TColor> colours) {
    QImage img(w, h, QImage::Format_RGB32);
    auto it = colours.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, gdi::ToQColor(*it++).rgb());
    return img;
}

// A grey image from one value per pixel, row by row.
QImage grey(int w, int h, std::initializer_list<int> values) {
    QImage img(w, h, QImage::Format_RGB32);
    auto it = values.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, ++it) img.setPixel(x, y, qRgb(*it, *it, *it));
    return img;
}

// Reads red row by row; for grey images red equals the grey value.
std::vector<int> reds(const TzFastBmp& f) {
    std::vector<int> out;
    for (int y = 0; y < f.Height; ++y)
        for (int x = 0; x < f.Width; ++x) out.push_back(gdi::GetRValue(f.GetPixel(x, y)));
    return out;
}

// Reads the stored bitmap, not what the control paints.
gdi::TColor at(const TzcCustomBitmap& b, int x, int y) { return pixel(b.BitMap(), x, y); }

}  // namespace

TEST_F(FastBmpTest, BufferLayoutAndPixelAccess) {
    TzFastBmp f(5, 2);
    EXPECT_EQ(f.RowI, 16);  // 3 * 5 + 5 mod 4
    // Two rows of 16 padded bytes give 32.
    EXPECT_EQ(f.Size, 32);
    f.SetPixel(4, 1, gdi::RGB(1, 2, 3));
    // Pixel 4 of a row starts at byte 4 * 3 = 12.
    const std::uint8_t* p = f.GetLine(1) + 12;
    EXPECT_EQ(p[0], 3);  // blue, green, red
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(f.GetPixel(4, 1), gdi::RGB(1, 2, 3));
    // Reads outside the bitmap return TColor(-1) rather than a colour.
    EXPECT_EQ(f.GetPixel(5, 0), gdi::TColor(-1));
    EXPECT_EQ(f.GetPixel(0, -1), gdi::TColor(-1));
    f.SetPixel(-1, 0, gdi::clWhite);  // ignored
    f.SetPixel(0, 0, gdi::clBtnFace);  // system colour resolved
    EXPECT_EQ(f.GetPixel(0, 0), gdi::ColorToRGB(gdi::clBtnFace));
}

TEST_F(FastBmpTest, ContrastAndSaturation) {
    TzFastBmp c(grey(3, 1, {200, 50, 127}));
    c.Contrast(128);  // d = |127 - c| * 128 div 255
    // For 200: d = 73 * 128 div 255 = 36, so 236. For 50: d = 77 * 128 div 255 = 38, so 12. For
    // 127: d = 0, so it is unchanged.
    EXPECT_EQ(reds(c), (std::vector<int>{236, 12, 127}));
    TzFastBmp full(grey(2, 1, {200, 50}));
    // With full contrast, d for 200 is 73, giving 273, and d for 50 is 77, giving -27. The
    // expected 255 and 0 show that results are held to the byte range.
    full.Contrast(255);
    EXPECT_EQ(reds(full), (std::vector<int>{255, 0}));

    TzFastBmp s(image(1, 1, {gdi::RGB(200, 100, 0)}));
    s.Saturation(128);  // m = 100; 100 + 128 * (c - 100) div 255, truncated toward zero
    // Red gives 100 + 12800 div 255 = 150; blue gives 100 - 50 = 50, with -50.2 truncated toward
    // zero.
    EXPECT_EQ(s.GetPixel(0, 0), gdi::RGB(150, 100, 50));
    TzFastBmp none(image(1, 1, {gdi::RGB(200, 100, 0)}));
    none.Saturation(0);
    // Zero saturation sets every channel to m, giving plain grey.
    EXPECT_EQ(none.GetPixel(0, 0), gdi::RGB(100, 100, 100));
}

TEST_F(FastBmpTest, BlurWorksInPlaceWithMirroredEdges) {
    TzFastBmp f(grey(3, 3, {0, 0, 0, 0, 90, 0, 0, 0, 0}));
    f.Blur(1);
    // Top row: (0,0) = (0 + 0 + 0 + 90) / 4; (1,0) reads the new (0,0); (2,0) mirrors to
    // column 1 on both sides.
    const auto r = reds(f);
    EXPECT_EQ(r[0], 22);
    EXPECT_EQ(r[1], 5);
    EXPECT_EQ(r[2], 47);

    // A radius of zero or below leaves both blurs without effect.
    for (int v : {0, -3}) {
        TzFastBmp same(grey(3, 3, {0, 0, 0, 0, 90, 0, 0, 0, 0}));
        same.Blur(v);
        same.GaussianBlur(v);
        EXPECT_EQ(reds(same), (std::vector<int>{0, 0, 0, 0, 90, 0, 0, 0, 0})) << v;
    }
    // Distances beyond the bitmap are held to its size (the same as the largest one).
    TzFastBmp far(grey(3, 3, {0, 0, 0, 0, 90, 0, 0, 0, 10}));
    TzFastBmp two(grey(3, 3, {0, 0, 0, 0, 90, 0, 0, 0, 10}));
    far.Blur(INT_MAX);
    two.Blur(2);
    EXPECT_EQ(reds(far), reds(two));
    far.GaussianBlur(1000);
    two.GaussianBlur(2);
    EXPECT_EQ(reds(far), reds(two));
}

TEST_F(FastBmpTest, SharpenAveragesWithSharpenedNeighbours) {
    TzFastBmp f(grey(3, 1, {0, 90, 0}));
    f.Sharpen(0);
    // x = 0: left mirrors to x + 1; x = 1 reads the new left; x = 2 mirrors to the new x - 1.
    EXPECT_EQ(reds(f), (std::vector<int>{45, 56, 28}));

    TzFastBmp weighted(grey(3, 1, {0, 90, 0}));
    weighted.Sharpen(2);  // (left + right + above + below + 2c) div 6
    EXPECT_EQ(reds(weighted), (std::vector<int>{30, 65, 21}));

    // A negative centre weight is taken as 0 (-4 would divide by zero).
    for (int v : {-4, -1, INT_MIN}) {
        TzFastBmp neg(grey(3, 1, {0, 90, 0}));
        neg.Sharpen(v);
        EXPECT_EQ(reds(neg), (std::vector<int>{45, 56, 28})) << v;
    }
}

TEST_F(FastBmpTest, NoiseStaysWithinItsRange) {
    // A fixed seed makes the noise repeatable, so the checks below see the same pixels each run.
    TzFastBmp::SetRandomSeed(7);
    QImage flat(8, 8, QImage::Format_RGB32);
    flat.fill(qRgb(100, 100, 100));
    TzFastBmp bw(flat);
    // An amount of 21 gives offsets spanning 21 values; the checks below expect 90 to 110 around
    // 100, with one offset shared by all three channels.
    bw.BWNoise(21);
    bool changed = false;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const gdi::TColor c = bw.GetPixel(x, y);
            const int r = gdi::GetRValue(c);
            EXPECT_EQ(gdi::GetGValue(c), r);  // one value for all three channels
            EXPECT_EQ(gdi::GetBValue(c), r);
            EXPECT_GE(r, 90);
            EXPECT_LE(r, 110);
            changed = changed || r != 100;
        }
    // With this seed at least one pixel must move, so a no-op noise would fail.
    EXPECT_TRUE(changed);

    TzFastBmp edge(image(1, 1, {gdi::RGB(255, 0, 128)}));
    edge.ColorNoise(1);  // r in 0..0 minus 0: nothing
    EXPECT_EQ(edge.GetPixel(0, 0), gdi::RGB(255, 0, 128));
    // Zero and negative amounts leave the pixel as it was.
    edge.ColorNoise(0);
    edge.BWNoise(-5);
    EXPECT_EQ(edge.GetPixel(0, 0), gdi::RGB(255, 0, 128));
    for (int i = 0; i < 20; ++i) edge.ColorNoise(600);  // clamped to 0..255, never wraps
    const gdi::TColor c = edge.GetPixel(0, 0);
    EXPECT_LE(gdi::GetRValue(c) | gdi::GetGValue(c) | gdi::GetBValue(c), 255);
}

TEST_F(BitmapTest, DarkenLightenAndGreyScale) {
    const QImage src = image(3, 1, {gdi::RGB(200, 100, 10), gdi::clWhite, gdi::RGB(250, 100, 0)});
    TzBitmap b;
    b.setBitMap(src);
    b.Darken(false, 50);  // 50 x 2.55 lies just below 127.5: 127
    EXPECT_EQ(at(b, 0, 0), gdi::RGB(73, 0, 0));
    // 200 - 127 = 73, while 100 and 10 fall to 0. With false, white is darkened too: 255 - 127 =
    // 128.
    EXPECT_EQ(at(b, 1, 0), gdi::RGB(128, 128, 128));

    b.setBitMap(src);
    b.Darken(true, 100);  // black except the transparent colour (white)
    EXPECT_EQ(at(b, 0, 0), gdi::clBlack);
    EXPECT_EQ(at(b, 1, 0), gdi::clWhite);
    EXPECT_EQ(at(b, 2, 0), gdi::clBlack);

    b.setBitMap(src);
    // 200, 100 and 10 each gain 26. For the third pixel, 250 + 26 is held to 255. White is kept
    // because it is the transparent colour.
    b.Lighten(true, 10);  // 25.5: to the even 26
    EXPECT_EQ(at(b, 0, 0), gdi::RGB(226, 126, 36));
    EXPECT_EQ(at(b, 1, 0), gdi::clWhite);
    EXPECT_EQ(at(b, 2, 0), gdi::RGB(255, 126, 26));
    b.setBitMap(src);
    // 200 + 76 = 276 is held to 255, 100 gives 176, and 10 gives 86.
    b.Lighten(false, 30);  // 76.5 exactly: to the even 76
    EXPECT_EQ(at(b, 0, 0), gdi::RGB(255, 176, 86));
    b.setBitMap(src);
    b.Lighten(false, 1000);  // a percentage: held to 100
    EXPECT_EQ(at(b, 0, 0), gdi::clWhite);

    b.setBitMap(image(3, 1, {gdi::RGB(255, 0, 0), gdi::RGB(0, 255, 0), gdi::RGB(0, 0, 255)}));
    b.GreyScale(false);
    EXPECT_EQ(at(b, 0, 0), gdi::RGB(76, 76, 76));
    EXPECT_EQ(at(b, 1, 0), gdi::RGB(150, 150, 150));
    EXPECT_EQ(at(b, 2, 0), gdi::RGB(28, 28, 28));
}

TEST_F(BitmapTest, RasterPatterns) {
    struct Case { TzcCustomBitmap::TzRast kind; int w, h; std::vector<QPoint> keyed; };
    const Case cases[] = {
        {TzcCustomBitmap::Rast25, 4, 2, {{1, 0}, {3, 1}}},
        {TzcCustomBitmap::Rast50, 3, 2, {{1, 0}, {0, 1}, {2, 1}}},
        {TzcCustomBitmap::Rast75, 4, 3, {{1, 0}, {2, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        TzBitmap b;
        QImage img(c.w, c.h, QImage::Format_RGB32);
        img.fill(Qt::black);
        b.setBitMap(img);
        b.setTransparentColor(gdi::clFuchsia);
        b.Raster(c.kind);
        int keyed = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) keyed += at(b, x, y) == gdi::clFuchsia;
        // Comparing the total with the listed positions ensures that no other pixel was keyed.
        EXPECT_EQ(keyed, int(c.keyed.size())) << int(c.kind);
        for (const QPoint& p : c.keyed) EXPECT_EQ(at(b, p.x(), p.y()), gdi::clFuchsia) << int(c.kind);
    }
}

TEST_F(BitmapTest, FlipMirrorReplaceAndBlackWhite) {
    const gdi::TColor a = gdi::clRed, bb = gdi::clLime, c = gdi::clBlue, w = gdi::clWhite;
    TzBitmap b;
    b.setBitMap(image(2, 2, {a, bb, c, w}));
    // The image starts as rows a bb / c w. Flip swaps the rows to c w / a bb; Mirror below swaps
    // the columns to w c / bb a.
    b.Flip();
    EXPECT_EQ(at(b, 0, 0), c);
    EXPECT_EQ(at(b, 1, 1), bb);
    b.Mirror();
    EXPECT_EQ(at(b, 0, 0), w);
    EXPECT_EQ(at(b, 1, 1), a);
    b.ReplaceColor(gdi::clBlue, gdi::clYellow);
    EXPECT_EQ(at(b, 1, 0), gdi::clYellow);
    EXPECT_EQ(at(b, 0, 1), bb);
    // White stays white, while yellow (from the replaced blue) and lime both become black.
    b.BW();
    EXPECT_EQ(at(b, 0, 0), gdi::clWhite);
    EXPECT_EQ(at(b, 1, 0), gdi::clBlack);
    EXPECT_EQ(at(b, 0, 1), gdi::clBlack);
}

TEST_F(BitmapTest, RotateMapsAroundTheCentres) {
    QImage src(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) src.setPixel(x, y, qRgb(x * 16, y * 16, 0));
    TzBitmap b;
    b.setBitMap(src);
    b.setTransparentColor(gdi::clBlue);
    b.Rotate(90);
    EXPECT_EQ(b.BitMap().size(), QSize(8, 8));
    EXPECT_EQ(at(b, 4, 4), gdi::RGB(64, 64, 0));   // the centre stays
    EXPECT_EQ(at(b, 5, 6), gdi::RGB(32, 80, 0));   // from (2, 5)
    EXPECT_EQ(at(b, 0, 0), gdi::clBlue);            // its source lies outside
}

TEST_F(BitmapTest, SizeColoursAndPainting) {
    TzBitmap b;
    b.resize(50, 40);
    b.setBitMap(QImage());  // empty, drawn normal: 30 x 30, white
    EXPECT_EQ(b.size(), QSize(30, 30));
    EXPECT_EQ(pixel(look(b), 15, 15), gdi::clWhite);

    // The transparent colour from the bottom-left pixel; writing one switches that off.
    const QImage src = image(3, 2, {gdi::clRed, gdi::clLime, gdi::clBlue, gdi::clAqua, gdi::clRed, gdi::clRed});
    // The bottom-left pixel of src is aqua, the first colour of its second row.
    b.setAutoBackColor(true);
    b.setBitMap(src);
    EXPECT_EQ(b.size(), QSize(3, 2));
    EXPECT_EQ(b.TransparentColor(), gdi::clAqua);
    b.setTransparentColor(gdi::clRed);
    EXPECT_FALSE(b.AutoBackColor());

    // Pixels of the transparent colour show the control's Color ...
    b.setColor(gdi::clYellow);
    QImage img = look(b);
    EXPECT_EQ(pixel(img, 0, 0), gdi::clYellow);
    EXPECT_EQ(pixel(img, 1, 0), gdi::clLime);
    // ... or, not transparent, themselves ...
    b.setTransparent(false);
    EXPECT_EQ(pixel(look(b), 0, 0), gdi::clRed);
    // A control larger than its bitmap shows its Color where the bitmap does not reach.
    b.resize(6, 4);
    img = look(b);
    // (2, 1) lies in the 3 x 2 bitmap and is red. (5, 3) lies beyond it and shows the control's
    // yellow.
    EXPECT_EQ(pixel(img, 2, 1), gdi::clRed);
    EXPECT_EQ(pixel(img, 5, 3), gdi::clYellow);
    b.resize(3, 2);
    // ... or, really transparent, the parent.
    QWidget parent;
    parent.resize(20, 20);
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(128, 0, 128));
    parent.setPalette(pal);
    parent.setAutoFillBackground(true);
    b.setParent(&parent);
    b.setTransparent(true);
    b.setRealTransparent(true);
    img = look(parent);
    // (0, 0) is red, the transparent colour, so the parent's purple shows through; (2, 0) is blue
    // and is drawn.
    EXPECT_EQ(pixel(img, 0, 0), gdi::clPurple);
    EXPECT_EQ(pixel(img, 2, 0), gdi::clBlue);
    b.setParent(nullptr);

    // Stretched over the whole control.
    b.setRealTransparent(false);
    b.setTransparent(false);
    b.setDrawType(TzcCustomBitmap::bdDrawStretch);
    b.resize(30, 20);
    img = look(b);
    // The 3 x 2 bitmap stretched to 30 x 20 puts source (2, 0), blue, at the right end of the top
    // row, and source (0, 1), aqua, at the bottom-left.
    EXPECT_EQ(pixel(img, 29, 0), gdi::clBlue);
    EXPECT_EQ(pixel(img, 0, 19), gdi::clAqua);
}
