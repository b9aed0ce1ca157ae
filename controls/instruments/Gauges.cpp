/*
 * Gauge widgets built on one position model. TPositionControl keeps Position inside
 * PositionMin..PositionMax and reduces it to Fraction, 0 to 1, which is all the gauges read of it.
 * TAngularGauge turns a fraction into a scale angle with angleOf and paints its scale, caption and
 * needle around Pivot. TProgressBar turns it into FilledRect inside its frame.
 */
#include "controls/instruments/Gauges.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace instruments {

using namespace gdi;

// ----------------------------------------------------------- TPositionControl
TPositionControl::TPositionControl(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void TPositionControl::setPosition(double v) {
    // Checked first: std::clamp on a NaN returns the NaN, which would then be stored.
    if (std::isnan(v)) return;
    v = std::clamp(v, fMin, fMax);
    // Only a real change repaints and signals; writing 150 into 0..100 while already at 100 does
    // neither.
    if (v == fPosition) return;
    fPosition = v;
    update();
    emit OnPositionChange();
}

void TPositionControl::setPositionMin(double v) {
    if (std::isnan(v)) return;
    fMin = v;
    if (fMax < fMin) fMax = fMin;
    // update() comes first because clampPosition only signals, so the scale repaints even when the
    // position stays. With 0..100 at 20, a minimum of 50 moves the position to 50 and signals; a
    // minimum of 150 moves both maximum and position to 150.
    update();
    clampPosition();
}

void TPositionControl::setPositionMax(double v) {
    if (std::isnan(v)) return;
    fMax = v;
    if (fMin > fMax) fMin = fMax;
    update();
    clampPosition();
}

// Leaves repainting to its callers, which have called update() already.
void TPositionControl::clampPosition() {
    const double p = std::clamp(fPosition, fMin, fMax);
    if (p == fPosition) return;
    fPosition = p;
    emit OnPositionChange();
}

double TPositionControl::Fraction() const {
    const double span = fMax - fMin;
    // Written as !(span > 0) so that a zero span, and a NaN span from infinite bounds, both give
    // 0. With 20..70 at 45: 25 / 50 = 0.5.
    if (!(span > 0)) return 0;
    return std::clamp((fPosition - fMin) / span, 0.0, 1.0);
}

// --------------------------------------------------------------- TAngularGauge
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

QString ScaleText(double v) {
    const double r = std::nearbyint(v);
    // Values within 1e-9 of an integer print without decimals, others with one: 20 gives "20",
    // 12.5 gives "12.5".
    if (std::fabs(v - r) < 1e-9) return QString::number(static_cast<long long>(r));
    return QString::number(v, 'f', 1);
}

}  // namespace

TAngularGauge::TAngularGauge(QWidget* parent) : TPositionControl(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(160, 130);
}

void TAngularGauge::setCaption(const QString& v) {
    fCaption = v;
    update();
}

void TAngularGauge::setArcAngle(double v) {
    if (std::isnan(v)) return;
    fArc = std::clamp(v, 10.0, 360.0);
    update();
}

void TAngularGauge::setMajorTicks(int v) {
    fMajorTicks = std::clamp(v, 1, 20);
    update();
}

void TAngularGauge::setNeedleColor(TColor v) {
    fNeedle = v;
    update();
}
void TAngularGauge::setScaleColor(TColor v) {
    fScale = v;
    update();
}
void TAngularGauge::setFaceColor(TColor v) {
    fFace = v;
    update();
}

// Fraction 0 maps to 90 + arc/2 and 1 to 90 - arc/2; with the default 240 degrees that is 210,
// lower left, and -30, lower right.
double TAngularGauge::angleOf(double fraction) const { return 90.0 + fArc / 2.0 - fraction * fArc; }

double TAngularGauge::NeedleAngle() const { return angleOf(Fraction()); }

int TAngularGauge::captionPixels() const { return std::clamp(height() / 6, 8, 12); }

int TAngularGauge::captionBand() const { return fCaption.isEmpty() ? 0 : captionPixels() + 4; }

QPointF TAngularGauge::Pivot() const {
    // Below the middle when the scale is a shallow arc, so that it fills the face (above the
    // caption's band).
    const double lift = fArc <= 180 ? 0.80 : 0.58;
    return QPointF(width() / 2.0, (height() - captionBand()) * lift);
}

double TAngularGauge::NeedleLength() const {
    const QPointF p = Pivot();
    // The shorter of the pivot's distances to the left and top edges, less 6, times 0.82, at least
    // 4: at 160 x 130 with a 240-degree arc and no caption the pivot is (80, 75.4), giving 69.4 *
    // 0.82, about 56.9.
    return std::max(4.0, std::min({p.x() - 6.0, p.y() - 6.0}) * 0.82);
}

void TAngularGauge::paintEvent(QPaintEvent*) {
    PaintBuffered(this, fFace, [&](Canvas& c) {
        QPainter& g = c.Painter();
        g.setRenderHint(QPainter::Antialiasing, true);
        const QPointF pivot = Pivot();
        const double len = NeedleLength();
        // Undoes NeedleLength's 0.82 factor; ticks reach inward from 0.9 of this radius and values
        // sit at 0.62 of it.
        const double radius = len / 0.82;
        auto at = [&](double angle, double r) {
            return QPointF(pivot.x() + r * std::cos(angle * kDegree), pivot.y() - r * std::sin(angle * kDegree));
        };
        // Frame.
        g.setPen(QPen(ToQColor(fScale), 1));
        g.setBrush(Qt::NoBrush);
        g.drawRect(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
        // Scale arc.
        const QRectF arcBox(pivot.x() - radius * 0.9, pivot.y() - radius * 0.9, radius * 1.8, radius * 1.8);
        g.setPen(QPen(ToQColor(fScale), 2));
        // QPainter angles are in sixteenths of a degree; the arc starts at the right end,
        // angleOf(1), and runs counter-clockwise over fArc to the left end.
        g.drawArc(arcBox, static_cast<int>(std::lround(angleOf(1.0) * 16)), static_cast<int>(std::lround(fArc * 16)));
        // Ticks: major with values, four minor between two majors.
        QFont f = font();
        f.setPixelSize(std::max(7, static_cast<int>(radius * 0.16)));
        g.setFont(f);
        const int minor = fMajorTicks * 5;
        // Values on every major tick, or on every second (third ...) one when they would overlap.
        const QFontMetricsF fm(f);
        // The widest value text over all major ticks, so that one stride suits the whole scale.
        double labelWidth = 0;
        for (int m = 0; m <= fMajorTicks; ++m) {
            const double value = PositionMin() + m * (PositionMax() - PositionMin()) / fMajorTicks;
            labelWidth = std::max(labelWidth, fm.horizontalAdvance(ScaleText(value)));
        }
        const double stepAngle = fArc / fMajorTicks * kDegree;
        // Straight distance between neighbouring values on the 0.62 circle; the step is capped at
        // pi so the half-angle sine stays on its rising part.
        const double chord = 2 * radius * 0.62 * std::sin(std::min(stepAngle, std::numbers::pi) / 2);
        // For example, 30-pixel values with a 20-pixel chord give ceil(33 / 20) = 2: a value on
        // every second major tick.
        const int labelStride = std::max(1, static_cast<int>(std::ceil((labelWidth + 3) / std::max(chord, 1.0))));
        for (int i = 0; i <= minor; ++i) {
            const double fr = static_cast<double>(i) / minor;
            const double a = angleOf(fr);
            const bool major = i % 5 == 0;
            g.setPen(QPen(ToQColor(fScale), major ? 2 : 1));
            g.drawLine(at(a, radius * 0.9), at(a, radius * (major ? 0.76 : 0.83)));
            if (major && (i / 5) % labelStride == 0) {
                const double value = PositionMin() + fr * (PositionMax() - PositionMin());
                const QPointF t = at(a, radius * 0.62);
                g.drawText(QRectF(t.x() - 20, t.y() - 8, 40, 16), Qt::AlignCenter, ScaleText(value));
            }
        }
        // Caption under the pivot, in a band of its own below the scale.
        if (!fCaption.isEmpty()) {
            QFont cf = font();
            cf.setPixelSize(captionPixels());
            g.setFont(cf);
            g.setPen(ToQColor(fScale));
            const int band = captionBand();
            g.drawText(QRectF(1, height() - band, width() - 2.0, band - 2.0), Qt::AlignHCenter | Qt::AlignVCenter,
                       fCaption);
        }
        // Needle and pivot.
        g.setPen(QPen(ToQColor(fNeedle), 3, Qt::SolidLine, Qt::RoundCap));
        g.drawLine(pivot, at(NeedleAngle(), len));
        g.setPen(Qt::NoPen);
        g.setBrush(ToQColor(fScale));
        g.drawEllipse(pivot, 4, 4);
    });
}

// ---------------------------------------------------------------- TProgressBar
TProgressBar::TProgressBar(QWidget* parent) : TPositionControl(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(120, 16);
}

void TProgressBar::setOrientation(Qt::Orientation v) {
    fOrientation = v;
    update();
}
void TProgressBar::setBarColor(TColor v) {
    fBar = v;
    update();
}
void TProgressBar::setBackColor(TColor v) {
    fBack = v;
    update();
}

// Held at 0 so a widget 1 pixel wide or tall gives an empty rectangle, not a negative one.
QRect TProgressBar::InnerRect() const { return QRect(1, 1, std::max(0, width() - 2), std::max(0, height() - 2)); }

QRect TProgressBar::FilledRect() const {
    const QRect in = InnerRect();
    if (fOrientation == Qt::Horizontal) {
        const int w = static_cast<int>(std::nearbyint(in.width() * Fraction()));
        return QRect(in.left(), in.top(), w, in.height());
    }
    const int h = static_cast<int>(std::nearbyint(in.height() * Fraction()));
    // Grows up from the bottom: 16 pixels high gives inner rows 1..14; at 0.5, h = 7 and the fill
    // covers rows 8..14.
    return QRect(in.left(), in.bottom() + 1 - h, in.width(), h);
}

void TProgressBar::paintEvent(QPaintEvent*) {
    PaintBuffered(this, fBack, [&](Canvas& c) {
        c.Pen.Color = clGray;
        c.Brush.Color = fBack;
        c.Rectangle(0, 0, width(), height());
        const QRect r = FilledRect();
        // A fraction that rounds to no pixels draws no fill.
        if (r.width() > 0 && r.height() > 0) {
            c.Brush.Color = isEnabled() ? fBar : clGray;
            c.FillRect(Bounds(r.left(), r.top(), r.width(), r.height()));
        }
    });
}

}  // namespace instruments
