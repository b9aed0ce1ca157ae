/*
 * Paints a panel with a raised outer bevel ring and a sunken inner ring inside it, over a flat
 * Color fill or the Background image, and emits OnClick for a left click. Bevel fractions are
 * clamped when set and turned into pixels from the current width at each paint, so a resize
 * rescales them.
 */
#include "controls/instruments/GlassPanel.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace instruments {

using namespace gdi;

namespace {

// NaN would pass through std::clamp unchanged, so it becomes 0 (no bevel); 0.7 becomes 0.5.
double BevelFraction(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 0.5); }

// One bevel ring between `outer` and `inner`: light from the top left, dark towards the bottom
// right (or the other way round when `sunken`).
void DrawBevel(QPainter& g, const QRectF& outer, const QRectF& inner, bool sunken) {
    // A ring of zero width (a 0-px bevel) draws nothing.
    if (outer.width() <= inner.width()) return;
    QPainterPath ring;
    ring.addRect(outer);
    ring.addRect(inner);
    // Odd-even fill leaves the inner rect as a hole, so only the ring is painted.
    ring.setFillRule(Qt::OddEvenFill);
    QLinearGradient grad(outer.topLeft(), outer.bottomRight());
    const QColor light(235, 240, 245), dark(70, 75, 85);
    grad.setColorAt(0, sunken ? dark : light);
    grad.setColorAt(1, sunken ? light : dark);
    g.fillPath(ring, grad);
}

}  // namespace

TGlassPanel::TGlassPanel(QWidget* parent) : QWidget(parent) { resize(200, 120); }

void TGlassPanel::setTransparent(bool v) {
    fTransparent = v;
    update();
}
void TGlassPanel::setOuterBevelWidth(double v) {
    fOuter = BevelFraction(v);
    update();
}
void TGlassPanel::setInnerBevelWidth(double v) {
    fInner = BevelFraction(v);
    update();
}
void TGlassPanel::setBackground(const QImage& v) {
    fBackground = v;
    update();
}
void TGlassPanel::setColor(TColor v) {
    fColor = v;
    update();
}

// Both axes use the width: with a width of 200 and 0.02, the bevel is 4 px on every side.
int TGlassPanel::OuterBevelPixels() const { return static_cast<int>(std::nearbyint(fOuter * width())); }
int TGlassPanel::InnerBevelPixels() const { return static_cast<int>(std::nearbyint(fInner * width())); }

QRect TGlassPanel::InsideRect() const {
    const int b = OuterBevelPixels() + InnerBevelPixels();
    return rect().adjusted(b, b, -b, -b);
}

void TGlassPanel::paintEvent(QPaintEvent*) {
    QPainter g(this);
    const QRect inside = InsideRect();
    // Transparent with no Background paints nothing here, so only the bevels cover what lies
    // beneath.
    if (!fTransparent)
        g.fillRect(rect(), ToQColor(fColor));
    else if (!fBackground.isNull())
        g.drawImage(rect(), fBackground);
    const int o = OuterBevelPixels();
    const QRectF all(rect());
    const QRectF mid = all.adjusted(o, o, -o, -o);
    DrawBevel(g, all, mid, false);
    DrawBevel(g, mid, QRectF(inside), true);
}

void TGlassPanel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) fPressed = true;
}

void TGlassPanel::mouseReleaseEvent(QMouseEvent* e) {
    // A click needs a left press on the panel and a left release inside its rect; every release
    // clears fPressed.
    const bool click = fPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    fPressed = false;
    if (click) emit OnClick();
}

}  // namespace instruments
