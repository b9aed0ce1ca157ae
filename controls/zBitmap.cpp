/*
 * Holds one image for a widget, draws it as it is, stretched or centred, and can make one key
 * colour see-through when painting. The image is kept in RGB32 and each editing effect rewrites it
 * in place. Effects first call beginEffect, which re-reads the automatic transparent colour from
 * the bottom-left pixel, and then call update to repaint. The transparent colour also drives the
 * Rotate, Raster and saveBack effects. Painting builds a fresh off-screen image every time, and
 * widget events run inside Application::guarded.
 */
#include "controls/zBitmap.h"

#include "controls/Application.h"

#include "controls/zFastBmp.h"

#include <QEnterEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace controls {

namespace {

// A TColor that is negative as a signed 32-bit value counts as a system colour, and paintEvent
// never uses such a key for transparency.
bool isSystemColor(gdi::TColor c) { return std::int32_t(c) < 0; }

// The image with every pixel of `key` made see-through.
QImage withKeyTransparent(const QImage& img, gdi::TColor key) {
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    // Only the RGB bits are compared, so alpha does not matter; a matching pixel becomes 0, which
    // is fully transparent black.
    const QRgb k = gdi::ToQColor(key).rgb() & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == k) line[x] = 0;
    }
    return out;
}

}  // namespace

TzcCustomBitmap::TzcCustomBitmap(QWidget* parent) : QWidget(parent) { resize(30, 30); }

void TzcCustomBitmap::takeBackColor() {
    // Reads the bottom-left pixel; every shown caller checks hasRows first, since an empty image
    // has no row at height() - 1.
    const QRgb p = fBitMap.pixel(0, fBitMap.height() - 1);
    fTransparentColor = gdi::RGB(qRed(p), qGreen(p), qBlue(p));
}

void TzcCustomBitmap::setBitMap(const QImage& bmp) {
    // RGB32 lets the scanLine loops in BW and ReplaceColor treat each row as QRgb words; a null
    // input stays null.
    fBitMap = bmp.isNull() ? QImage() : bmp.convertToFormat(QImage::Format_RGB32);
    // Only the normal draw type sizes the control to the image; a zero dimension falls back to 30,
    // the constructor's size.
    if (fDrawType == bdDrawNormal)
        resize(fBitMap.width() > 0 ? fBitMap.width() : 30, fBitMap.height() > 0 ? fBitMap.height() : 30);
    if (hasRows() && fAutoColor) takeBackColor();
    update();
}

void TzcCustomBitmap::setTransparent(bool value) {
    if (value == fTransparent) return;
    fTransparent = value;
    update();
}

void TzcCustomBitmap::setRealTransparent(bool value) {
    if (value == fRealTransparent) return;
    fRealTransparent = value;
    update();
}

void TzcCustomBitmap::setTransparentColor(gdi::TColor value) {
    if (value == fTransparentColor) return;
    // An explicit colour turns the automatic pick off; otherwise the next paint would overwrite it
    // with the corner pixel.
    fAutoColor = false;
    fTransparentColor = value;
    update();
}

void TzcCustomBitmap::setAutoBackColor(bool value) {
    // No equality check here, so setting true again re-reads the corner pixel.
    fAutoColor = value;
    if (hasRows() && fAutoColor) takeBackColor();
    update();
}

void TzcCustomBitmap::setColor(gdi::TColor value) {
    if (value == fColor) return;
    fColor = value;
    update();
}

void TzcCustomBitmap::setDrawTypeValue(zcBitmapDraw value) {
    if (value == fDrawType) return;
    fDrawType = value;
    update();
}

void TzcCustomBitmap::beginEffect() {
    if (fAutoColor && hasRows()) takeBackColor();
}

void TzcCustomBitmap::shade(bool saveBack, int delta) {
    TzFastBmp fast(fBitMap);
    for (int y = 0; y < fast.Height; ++y)
        for (int x = 0; x < fast.Width; ++x) {
            const gdi::TColor c = fast.GetPixel(x, y);
            // With saveBack, pixels exactly equal to the transparent colour keep their value, so
            // the background is not shaded.
            if (saveBack && c == fTransparentColor) continue;
            // Each channel is shifted and clamped to 0..255; with delta 51, 200 becomes 251 and
            // 230 becomes 255.
            auto f = [delta](int v) { return std::clamp(v + delta, 0, 255); };
            fast.SetPixel(x, y, gdi::RGB(f(gdi::GetRValue(c)), f(gdi::GetGValue(c)), f(gdi::GetBValue(c))));
        }
    fBitMap = fast.ToImage();
}

void TzcCustomBitmap::Darken(bool saveBack, TPercentType percent) {
    beginEffect();
    // The percentage is clamped to 0..100 and scaled to 0..255; 20% gives Round(51.0), so 51 is
    // subtracted from each channel.
    shade(saveBack, -gdi::Round(std::clamp(percent, 0, 100) * 2.55));
    update();
}

void TzcCustomBitmap::Lighten(bool saveBack, TPercentType percent) {
    beginEffect();
    shade(saveBack, gdi::Round(std::clamp(percent, 0, 100) * 2.55));
    update();
}

void TzcCustomBitmap::GreyScale(bool saveBack) {
    beginEffect();
    TzFastBmp fast(fBitMap);
    for (int y = 0; y < fast.Height; ++y)
        for (int x = 0; x < fast.Width; ++x) {
            const gdi::TColor c = fast.GetPixel(x, y);
            if (saveBack && c == fTransparentColor) continue;
            // Weighted luminance; for (200, 100, 0) this gives 60 + 59 + 0 = 119 in all three
            // channels.
            const int g = gdi::Round(0.3 * gdi::GetRValue(c) + 0.59 * gdi::GetGValue(c) + 0.11 * gdi::GetBValue(c));
            fast.SetPixel(x, y, gdi::RGB(g, g, g));
        }
    fBitMap = fast.ToImage();
    update();
}

void TzcCustomBitmap::Raster(TzRast rasterPct) {
    beginEffect();
    TzFastBmp fast(fBitMap);
    // Marks one pixel in four along a row: column 1 (mod 4) on even rows and column 3 on odd rows,
    // a staggered 25% pattern.
    auto quarter = [](int x, int y) { return (y % 2 == 1) ? x % 4 == 3 : x % 4 == 1; };
    for (int y = 0; y < fast.Height; ++y)
        for (int x = 0; x < fast.Width; ++x) {
            switch (rasterPct) {
            case Rast25:
                if (quarter(x, y)) fast.SetPixel(x, y, fTransparentColor);
                break;
            case Rast50:
                // Checkerboard: every pixel where x + y is odd, half of the image.
                if ((x + y) % 2 == 1) fast.SetPixel(x, y, fTransparentColor);
                break;
            case Rast75:
                // Sets the marked pixel plus its right and lower neighbours, so away from the
                // edges three of every four pixels change. The bound keeps x + 1 and y + 1 inside
                // the image.
                if (x <= fast.Width - 2 && y <= fast.Height - 2 && quarter(x, y)) {
                    fast.SetPixel(x, y, fTransparentColor);
                    fast.SetPixel(x + 1, y, fTransparentColor);
                    fast.SetPixel(x, y + 1, fTransparentColor);
                }
                break;
            }
        }
    fBitMap = fast.ToImage();
    update();
}

// Each generated method hands the integer to the TzFastBmp method of the same name, takes the
// image back and repaints.
#define ZC_FAST_EFFECT(Name)               \
    void TzcCustomBitmap::Name(int value) { \
        beginEffect();                     \
        TzFastBmp fast(fBitMap);           \
        fast.Name(value);                  \
        fBitMap = fast.ToImage();          \
        update();                          \
    }

ZC_FAST_EFFECT(ColorNoise)
ZC_FAST_EFFECT(BWNoise)
ZC_FAST_EFFECT(Contrast)
ZC_FAST_EFFECT(Saturation)
ZC_FAST_EFFECT(Sharpen)
ZC_FAST_EFFECT(Blur)
ZC_FAST_EFFECT(GaussianBlur)

#undef ZC_FAST_EFFECT

// Converting to one bit per pixel keeps the pixels of the background colour (white) white and
// turns every other pixel black; the result is stored in colour again.
void TzcCustomBitmap::BW() {
    beginEffect();
    // Writes the rows directly as 32-bit QRgb words; only pure white survives, every other colour
    // becomes black.
    for (int y = 0; y < fBitMap.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(fBitMap.scanLine(y));
        for (int x = 0; x < fBitMap.width(); ++x)
            line[x] = (line[x] & 0xFFFFFF) == 0xFFFFFF ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    update();
}

void TzcCustomBitmap::Flip() {
    beginEffect();
    // A vertical flip: the top row becomes the bottom row.
    fBitMap = fBitMap.mirrored(false, true);
    update();
}

void TzcCustomBitmap::Mirror() {
    beginEffect();
    fBitMap = fBitMap.mirrored(true, false);
    update();
}

void TzcCustomBitmap::ReplaceColor(gdi::TColor oldColor, gdi::TColor newColor) {
    beginEffect();
    // The old colour is matched without alpha, and the new one is written with the alpha rgb()
    // returns.
    const QRgb from = gdi::ToQColor(oldColor).rgb() & 0xFFFFFF;
    const QRgb to = gdi::ToQColor(newColor).rgb();
    for (int y = 0; y < fBitMap.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(fBitMap.scanLine(y));
        for (int x = 0; x < fBitMap.width(); ++x)
            if ((line[x] & 0xFFFFFF) == from) line[x] = to;
    }
    update();
}

void TzcCustomBitmap::Rotate(int degrees) {
    beginEffect();
    const QImage& S = fBitMap;
    // The target is sized to the control, not the source, at least 1x1, and filled with the
    // transparent colour so uncovered corners read as background.
    QImage T(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    T.fill(gdi::ToQColor(fTransparentColor));
    const int cx = S.width() / 2, cy = S.height() / 2;
    const int tx = T.width() / 2, ty = T.height() / 2;
    // Half the larger side, so the loop covers a square quadrant that reaches the target's edges.
    const int n = std::max(T.width(), T.height()) / 2;
    const double base = degrees * std::numbers::pi / 180.0;
    auto copy = [&](int sx, int sy, int dx, int dy) {
        // Positions outside either image are skipped without writing.
        if (sx < 0 || sy < 0 || sx >= S.width() || sy >= S.height()) return;
        if (dx < 0 || dy < 0 || dx >= T.width() || dy >= T.height()) return;
        T.setPixel(dx, dy, S.pixel(sx, sy));
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // For a target offset (i, j), the rotation plus atan(j / i) (pi/2 when i is 0) gives
            // the source direction. The four copies reuse it for all quadrants by 90-degree
            // symmetry. At 0 degrees, i = 3 and j = 4 give r = 5, f = 3 and g = 4.
            const double angle = base + (i == 0 ? std::numbers::pi / 2 : std::atan(double(j) / i));
            const double r = std::nearbyint(std::sqrt(double(i) * i + double(j) * j));
            const int f = gdi::Round(std::cos(angle) * r);
            const int g = gdi::Round(std::sin(angle) * r);
            copy(cx + f, cy + g, tx + i, ty + j);
            copy(cx - f, cy - g, tx - i, ty - j);
            copy(cx + g, cy - f, tx + j, ty - i);
            copy(cx - g, cy + f, tx - j, ty + i);
        }
    fBitMap = T;
    update();
}

// The owned bitmap as drawn: as it is, stretched to the control, or centred on a control-sized
// bitmap of the transparent colour.
QImage TzcCustomBitmap::workBitmap() const {
    const int W = width(), H = height();
    switch (fDrawType) {
    case bdDrawStretch:
        // Aspect ratio is ignored and pixels are sampled without smoothing.
        return fBitMap.scaled(W, H, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    case bdDrawCenter: {
        QImage work(W, H, QImage::Format_RGB32);
        work.fill(gdi::ToQColor(fTransparentColor));
        QPainter p(&work);
        // When the image is larger than the control, the offsets go negative and it is cropped
        // evenly on both sides.
        p.drawImage(QPoint((W - fBitMap.width()) / 2, (H - fBitMap.height()) / 2), fBitMap);
        return work;
    }
    case bdDrawNormal:
        break;
    }
    return fBitMap;
}

void TzcCustomBitmap::paintEvent(QPaintEvent*) {
    const int W = width(), H = height();
    if (W > 0 && H > 0) {
        QImage off(W, H, QImage::Format_ARGB32_Premultiplied);
        if (!hasRows()) {
            off.fill(Qt::white);
        } else {
            if (fAutoColor) takeBackColor();
            const QImage work = workBitmap();
            // A system colour disables keying even when Transparent is set.
            const bool keyed = fTransparent && !isSystemColor(fTransparentColor);
            // Filled first, so that what the bitmap does not cover is the control's colour
            // (or, really transparent, the parent's look).
            off.fill(keyed && fRealTransparent ? QColor(Qt::transparent) : gdi::ToQColor(fColor));
            QPainter p(&off);
            p.drawImage(QPoint(0, 0), keyed ? withKeyTransparent(work, fTransparentColor) : work);
        }
        QPainter p(this);
        p.drawImage(QPoint(0, 0), off);
    }
    // OnPaint is emitted even when the control has no area to draw.
    emit OnPaint();
}

void TzcCustomBitmap::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit OnMouseEnter();
}

void TzcCustomBitmap::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit OnMouseLeave();
}

TzBitmap::TzBitmap(QWidget* parent) : TzcCustomBitmap(parent) {}

bool TzcCustomBitmap::event(QEvent* event) {
    bool handled = false;
    // handled stays false unless QWidget::event returns inside the guarded call.
    Application::guarded([&] { handled = QWidget::event(event); });
    return handled;
}

}  // namespace controls
