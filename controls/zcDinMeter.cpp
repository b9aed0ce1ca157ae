/*
 * Draws a square quarter-dial meter into a fresh off-screen image on every paint and copies that
 * image to the widget. Setters clamp their input and go through store, which repaints only on a
 * real change. Min, Max and Value stay consistent because setMin calls setMax, which calls
 * setValue. Render layers the face picture or the Color fill, the optional scale, both captions
 * and the needle, and drawFrame adds frame and hub last so they cover the needle where they
 * overlap. Pivot and NeedleAngle give the geometry shared by scale, needle and hub.
 */
#include "controls/zcDinMeter.h"

#include "controls/SteelPattern.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace controls {

using namespace gdi;

TzcDinMeter::TzcDinMeter(QWidget* parent)
    : TzcGraphicControl(parent), fFace(1, 1, QImage::Format_RGB32), fCaption1Font("Arial", 12, QFont::Bold),
      fCaption2Font("Arial", 8) {
    // A 1 x 1 face is the marker for no picture that Render tests for, and the white fill keeps
    // its one pixel defined.
    fFace.fill(Qt::white);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the meter paints all of itself
    resize(100, 100);
}

void TzcDinMeter::setMin(int v) {
    fMin = v;
    // Re-applying Max keeps Max above Min and re-clamps Value: with Max 100, setMin(150) makes Max
    // 151 and Value 150.
    setMax(fMax);
}

void TzcDinMeter::setMax(int v) {
    // std::clamp in setValue needs Min <= Max, which this line guarantees; the unconditional
    // update covers a call that only re-validates after setMin.
    fMax = v <= fMin ? fMin + 1 : v;
    setValue(fValue);
    update();
}

void TzcDinMeter::setValue(int v) { store(fValue, std::clamp(v, fMin, fMax)); }
void TzcDinMeter::setNeedleLength(int v) { store(fNeedleLength, v); }
void TzcDinMeter::setScaleType(ScaleType v) { store(fScaleType, v); }
void TzcDinMeter::setDigitsAfterPoint(int v) { store(fDigits, std::clamp(v, 0, 5)); }
void TzcDinMeter::setDrawScale(bool v) { store(fDrawScale, v); }
void TzcDinMeter::setNeedleColor(TColor v) { store(fNeedleColor, v); }
void TzcDinMeter::setScaleColor(TColor v) { store(fScaleColor, v); }
void TzcDinMeter::setFrameColor(TColor v) { store(fFrameColor, v); }
// Each setter clamps to its own range first, so a clamped value equal to the stored one causes no
// repaint.
void TzcDinMeter::setFrameWidth(int v) { store(fFrameWidth, std::clamp(v, 4, 25)); }
void TzcDinMeter::setSteelLook(bool v) { store(fSteelLook, v); }
void TzcDinMeter::setShadowColor(TColor v) { store(fShadowColor, v); }
void TzcDinMeter::setHighLightColor(TColor v) { store(fHighLightColor, v); }
void TzcDinMeter::setOffSetNumbers(int v) { store(fOffSetNumbers, std::clamp(v, 0, 50)); }
void TzcDinMeter::setOffSetDots(int v) { store(fOffSetDots, std::clamp(v, 0, 50)); }
void TzcDinMeter::setDotLength(int v) { store(fDotLength, std::clamp(v, 0, 255)); }
void TzcDinMeter::setCaption1(const QString& v) { store(fCaption1, v); }
void TzcDinMeter::setCaption1Font(const QFont& v) { store(fCaption1Font, v); }
void TzcDinMeter::setCaption1FontColor(TColor v) { store(fCaption1Color, v); }
void TzcDinMeter::setCaption2(const QString& v) { store(fCaption2, v); }
void TzcDinMeter::setCaption2Font(const QFont& v) { store(fCaption2Font, v); }
void TzcDinMeter::setCaption2FontColor(TColor v) { store(fCaption2Color, v); }
void TzcDinMeter::setCaption2X(int v) { store(fCaption2X, v); }
void TzcDinMeter::setCaption2Y(int v) { store(fCaption2Y, v); }
void TzcDinMeter::setColor(TColor v) { store(fColor, v); }

void TzcDinMeter::setFaceBitmap(const QImage& v) {
    if (v.isNull()) {
        // A null picture restores the 1 x 1 marker, so Render draws no face.
        fFace = QImage(1, 1, QImage::Format_RGB32);
        fFace.fill(Qt::white);
    } else {
        // Converting to RGB32 gives Render a single pixel format; this setter repaints even when
        // the picture is unchanged.
        fFace = v.convertToFormat(QImage::Format_RGB32);
    }
    update();
}

void TzcDinMeter::SetBounds(int left, int top, int width, int) {
    // The height is ignored: the meter stays square at the given width, at least 40, so Pivot
    // serves both axes.
    const int side = std::max(width, 40);
    setGeometry(left, top, side, side);
}

double TzcDinMeter::NeedleAngle(int value, int min, int max) {
    // Integer percent, so the needle moves in 1% steps: with a range of 0..300, Value 1 gives p =
    // 0.
    const int p = (value - min) * 100 / (max - min);
    // p 0 gives pi (pointing left), 50 gives 1.25 pi, 100 gives 1.5 pi; with y growing downward,
    // sin(1.5 pi) = -1 points up.
    return (p + 200) * 2 * std::numbers::pi / 400;
}

QPoint TzcDinMeter::NeedleTip() const {
    const int c = Pivot(width());
    const double a = NeedleAngle(fValue, fMin, fMax);
    // Width 100 at Min: pivot 80, angle pi, length 72, so the tip is (7, 79); the -1 matches the
    // needle's start at pivot - 1 in Render.
    return {static_cast<int>(std::trunc(c + std::cos(a) * fNeedleLength)) - 1,
            static_cast<int>(std::trunc(c + std::sin(a) * fNeedleLength)) - 1};
}

bool TzcDinMeter::MajorTick(ScaleType t, int i) {
    switch (t) {
    // st0 draws only minor ticks and no labels; st3, for example, labels ticks 0, 5 and 10.
    case ScaleType::st0: return false;
    case ScaleType::st2: return i == 0 || i == 10;
    case ScaleType::st3: return i == 0 || i == 5 || i == 10;
    case ScaleType::st6: return i % 2 == 0;
    case ScaleType::st11: return true;
    }
    return false;
}

void TzcDinMeter::drawFace(Canvas& c) const {
    const int pivot = Pivot(width());
    const QFontMetrics fm(font());
    const int th = fm.height() / 2;
    c.Font = font();
    c.FontColor = fScaleColor;
    for (int i = 0; i <= 10; ++i) {
        // Tick i sits at pi + i * pi / 20, the same sweep as NeedleAngle, so tick 5 lines up with
        // a value halfway through the range.
        const double a = (i + 20) * 2 * std::numbers::pi / 40;
        const bool major = MajorTick(fScaleType, i);
        c.Pen.Color = fScaleColor;
        c.Pen.Width = major ? 2 : 1;
        // Ticks start OffSetDots inside the pivot radius and run DotLength pixels inward.
        const double r1 = pivot - fOffSetDots, r2 = pivot - fOffSetDots - fDotLength;
        c.MoveTo(Round(pivot + std::cos(a) * r1), Round(pivot + std::sin(a) * r1));
        c.LineTo(Round(pivot + std::cos(a) * r2), Round(pivot + std::sin(a) * r2));
        if (!major) continue;
        // Labels split the range into tenths: Min 0, Max 100 and i 5 give "50" with
        // DigitsAfterPoint 0.
        const QString label = QString::number(fMin + i * (fMax - fMin) / 10.0, 'f', fDigits);
        const int tw = fm.horizontalAdvance(label) / 2;
        // Subtracting half the text height here and half the width below centres each label on a
        // point OffSetNumbers in from the tick radius.
        const double r = pivot - fOffSetNumbers - th;
        const int x = static_cast<int>(std::trunc(r * std::cos(a) + pivot - tw)) - 1;
        const int y = static_cast<int>(std::trunc(r * std::sin(a) + pivot - th)) - 1;
        c.DrawText(label, Rect(x, y, c.Width(), c.Height()), DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    }
    c.Pen.Width = 1;
}

void TzcDinMeter::drawFrame(Canvas& c) const {
    const int W = c.Width(), H = c.Height(), F = fFrameWidth, a = F / 2;
    c.Pen.Width = 1;
    c.Pen.Color = fFrameColor;
    c.Brush.Style = BrushStyle::bsSolid;
    c.Brush.Color = fFrameColor;
    // With SteelLook on, SteelPattern fills the disc and the four bands; the bitmap is cleared
    // before the bevel lines.
    c.Brush.Bitmap = fSteelLook ? &SteelPattern() : nullptr;
    // A disc centred on the bottom-right corner, its rim shaded, then the four bands.
    const TRect disc = Rect(W / 2 - a, H / 2 - a, W / 2 + W + a, H / 2 + H + a);
    c.Ellipse(disc);
    c.Brush.Style = BrushStyle::bsClear;
    c.Pen.Color = fHighLightColor;
    // The clear brush keeps the disc fill while the highlight ring goes one pixel inside and the
    // shadow ring on the outer edge.
    c.Ellipse(disc.Left + 1, disc.Top + 1, disc.Right - 1, disc.Bottom - 1);
    c.Pen.Color = fShadowColor;
    c.Ellipse(disc);
    c.Brush.Style = BrushStyle::bsSolid;
    c.FillRect(Rect(0, 0, W, F));
    c.FillRect(Rect(0, H - F, W, H));
    c.FillRect(Rect(2, 0, F, H));
    c.FillRect(Rect(W - F, 0, W, H));
    c.Brush.Bitmap = nullptr;
    // Bevels: the outer edge raised, the inner edge sunk.
    auto line = [&](TColor col, std::initializer_list<TPoint> pts) {
        c.Pen.Color = col;
        c.Polyline(pts);
    };
    line(fShadowColor, {{0, H}, {0, 0}, {W, 0}});
    line(fShadowColor, {{1, H - 2}, {W - 2, H - 2}, {W - 2, 1}});
    line(fShadowColor, {{W - F, F}, {W - F, H - F}, {F - 1, H - F}});
    line(fShadowColor, {{W - F + 1, F - 2}, {F - 2, F - 2}, {F - 2, H - F + 2}});
    line(clBlack, {{1, H - 1}, {W - 1, H - 1}, {W - 1, 0}});
    line(clBlack, {{W - F, F - 1}, {F - 1, F - 1}, {F - 1, H - F + 1}});
    line(fHighLightColor, {{1, H - 2}, {1, 1}, {W - 2, 1}});
    line(fHighLightColor, {{W - F + 1, F - 1}, {W - F + 1, H - F + 1}, {F - 2, H - F + 1}});
    // The hub.
    const int pivot = Pivot(W);
    // The hub radius is a twentieth of the width, made odd: 100 gives 5, 120 gives 7.
    int r = W / 20;
    if (r % 2 == 0) ++r;
    c.Brush.Color = fNeedleColor;
    c.Pen.Color = fShadowColor;
    // Drawn last, the hub covers the needle's root at the pivot.
    c.Ellipse(pivot - r, pivot - r, pivot + r, pivot + r);
}

QImage TzcDinMeter::Render() const {
    // A zero-size widget still gets a 1 x 1 image.
    const int w = std::max(width(), 1), h = std::max(height(), 1);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(ToQColor(fColor));
    {
        Canvas c(img);
        // Only a real picture is drawn; the 1 x 1 marker leaves the Color fill showing.
        if (fFace.width() > 1 || fFace.height() > 1) {
            if (fFace.width() >= w && fFace.height() >= h) {
                c.Draw(0, 0, fFace);
            } else {
                // Two extra columns and rows cover the remainder: a 30-pixel-wide face on a
                // 100-pixel meter gives 5 columns, reaching 150.
                const int cols = w / fFace.width() + 2, rows = h / fFace.height() + 2;
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < cols; ++x) c.Draw(x * fFace.width(), y * fFace.height(), fFace);
            }
        }
        if (fDrawScale) drawFace(c);
        const unsigned text = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;
        c.Font = fCaption1Font;
        c.FontColor = fCaption1Color;
        // Caption 1 is placed at the tick inset, so it moves with OffSetDots.
        c.DrawText(fCaption1, Rect(fOffSetDots, fOffSetDots, w, h), text);
        c.Font = fCaption2Font;
        c.FontColor = fCaption2Color;
        c.DrawText(fCaption2, Rect(fCaption2X, fCaption2Y, w, h), text);
        const int pivot = Pivot(w);
        c.Pen.Color = fNeedleColor;
        c.Pen.Width = 1;
        // The needle starts at pivot - 1 on both axes, matching the -1 in NeedleTip.
        c.MoveTo(pivot - 1, pivot - 1);
        const QPoint tip = NeedleTip();
        c.LineTo(tip.x(), tip.y());
        drawFrame(c);
    }
    return img;
}

void TzcDinMeter::paintEvent(QPaintEvent*) {
    // Each paint renders a whole new image; OnPaint fires after that image is drawn.
    QPainter(this).drawImage(0, 0, Render());
    emit OnPaint();
}

void TzcDinMeter::changeEvent(QEvent* event) {
    TzcGraphicControl::changeEvent(event);
    // Scale labels are measured and drawn with the widget font, so a font change must repaint.
    if (event->type() == QEvent::FontChange) update();
}

}  // namespace controls
