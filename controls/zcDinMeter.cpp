#include "controls/zcDinMeter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace controls {

TzcDinMeter::TzcDinMeter(QWidget* parent) : QWidget(parent) { resize(100, 100); }

void TzcDinMeter::setMin(int v) {
    fMin = v;
    setMax(fMax);
}

void TzcDinMeter::setMax(int v) {
    fMax = v <= fMin ? fMin + 1 : v;
    setValue(fValue);
    update();
}

void TzcDinMeter::setValue(int v) {
    v = std::clamp(v, fMin, fMax);
    if (v == fValue) return;
    fValue = v;
    update();
}

#define VORTLE_SETTER(name, field)      \
    void TzcDinMeter::name(decltype(field) v) { \
        if (field == v) return;         \
        field = v;                      \
        update();                       \
    }
VORTLE_SETTER(setNeedleLength, fNeedleLength)
VORTLE_SETTER(setScaleType, fScaleType)
VORTLE_SETTER(setDrawScale, fDrawScale)
VORTLE_SETTER(setNeedleColor, fNeedleColor)
VORTLE_SETTER(setScaleColor, fScaleColor)
#undef VORTLE_SETTER

void TzcDinMeter::setDigitsAfterPoint(int v) {
    v = std::clamp(v, 0, 5);
    if (v == fDigits) return;
    fDigits = v;
    update();
}

void TzcDinMeter::setFrameWidth(int v) {
    v = std::clamp(v, 4, 25);
    if (v == fFrameWidth) return;
    fFrameWidth = v;
    update();
}

void TzcDinMeter::setCaption1(const QString& v) {
    if (v == fCaption1) return;
    fCaption1 = v;
    update();
}

void TzcDinMeter::setCaption2(const QString& v) {
    if (v == fCaption2) return;
    fCaption2 = v;
    update();
}

void TzcDinMeter::SetBounds(int left, int top, int width, int) {
    const int side = std::max(width, 40);
    setGeometry(left, top, side, side);
}

double TzcDinMeter::NeedleAngle(int value, int min, int max) {
    const int p = (value - min) * 100 / (max - min);
    return (p + 200) * 2 * std::numbers::pi / 400;
}

QPoint TzcDinMeter::NeedleTip() const {
    const int c = Pivot(width());
    const double a = NeedleAngle(fValue, fMin, fMax);
    return {static_cast<int>(std::trunc(c + std::cos(a) * fNeedleLength)) - 1,
            static_cast<int>(std::trunc(c + std::sin(a) * fNeedleLength)) - 1};
}

bool TzcDinMeter::MajorTick(ScaleType t, int i) {
    switch (t) {
    case ScaleType::st0: return false;
    case ScaleType::st2: return i == 0 || i == 10;
    case ScaleType::st3: return i == 0 || i == 5 || i == 10;
    case ScaleType::st6: return i % 2 == 0;
    case ScaleType::st11: return true;
    }
    return false;
}

void TzcDinMeter::paintEvent(QPaintEvent*) {
    const int w = width(), h = height();
    const int c = Pivot(w);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(gdi::ToQColor(fColor));
    QPainter p(&img);
    if (fDrawScale) {
        const QColor scale = gdi::ToQColor(fScaleColor);
        const int th = p.fontMetrics().height() / 2;
        for (int i = 0; i <= 10; ++i) {
            const double a = (i + 20) * 2 * std::numbers::pi / 40;
            const bool major = MajorTick(fScaleType, i);
            p.setPen(QPen(scale, major ? 2 : 1));
            const double r1 = c - fOffSetDots, r2 = c - fOffSetDots - fDotLength;
            p.drawLine(QPointF(c + std::cos(a) * r1, c + std::sin(a) * r1),
                       QPointF(c + std::cos(a) * r2, c + std::sin(a) * r2));
            if (!major) continue;
            const QString label = QString::number(fMin + i * (fMax - fMin) / 10.0, 'f', fDigits);
            const int tw = p.fontMetrics().horizontalAdvance(label) / 2;
            const double r = c - fOffSetNumbers - th;
            const int x = static_cast<int>(std::trunc(r * std::cos(a) + c - tw)) - 1;
            const int y = static_cast<int>(std::trunc(r * std::sin(a) + c - th)) - 1;
            p.drawText(QPoint(x, y + p.fontMetrics().ascent()), label);
        }
    }
    QFont f1("Arial", 12, QFont::Bold);
    p.setFont(f1);
    p.setPen(Qt::black);
    p.drawText(QPoint(fOffSetDots, fOffSetDots + p.fontMetrics().ascent()), fCaption1);
    p.setFont(QFont("Arial", 8));
    p.drawText(QPoint(fCaption2X, fCaption2Y + p.fontMetrics().ascent()), fCaption2);
    const QColor needle = gdi::ToQColor(fNeedleColor);
    p.setPen(needle);
    p.drawLine(QPoint(c - 1, c - 1), NeedleTip());
    // Frame: a disc around the bottom-right corner and four bands.
    const QColor frame = gdi::ToQColor(fFrameColor);
    const QColor shadow = gdi::ToQColor(gdi::clBtnShadow), light = gdi::ToQColor(gdi::clBtnHighlight);
    const int a = fFrameWidth / 2, F = fFrameWidth;
    p.setBrush(frame);
    p.setPen(frame);
    p.drawEllipse(QRect(QPoint(w / 2 - a, h / 2 - a), QPoint(w / 2 + w + a, h / 2 + h + a)));
    p.setBrush(Qt::NoBrush);
    p.setPen(light);
    p.drawEllipse(QRect(QPoint(w / 2 - a + 1, h / 2 - a + 1), QPoint(w / 2 + w + a - 1, h / 2 + h + a - 1)));
    p.setPen(shadow);
    p.drawEllipse(QRect(QPoint(w / 2 - a, h / 2 - a), QPoint(w / 2 + w + a, h / 2 + h + a)));
    p.fillRect(0, 0, w, F, frame);
    p.fillRect(0, h - F, w, F, frame);
    p.fillRect(2, 0, F - 2, h, frame);
    p.fillRect(w - F, 0, F, h, frame);
    auto poly = [&](const QColor& col, std::initializer_list<QPoint> pts) {
        p.setPen(col);
        p.drawPolyline(std::data(pts), static_cast<int>(pts.size()));
    };
    poly(shadow, {{0, h}, {0, 0}, {w, 0}});
    poly(shadow, {{1, h - 2}, {w - 2, h - 2}, {w - 2, 1}});
    poly(shadow, {{w - F, F}, {w - F, h - F}, {F - 1, h - F}});
    poly(shadow, {{w - F + 1, F - 2}, {F - 2, F - 2}, {F - 2, h - F + 2}});
    poly(Qt::black, {{1, h - 1}, {w - 1, h - 1}, {w - 1, 0}});
    poly(Qt::black, {{w - F, F - 1}, {F - 1, F - 1}, {F - 1, h - F + 1}});
    poly(light, {{1, h - 2}, {1, 1}, {w - 2, 1}});
    poly(light, {{w - F + 1, F - 1}, {w - F + 1, h - F + 1}, {F - 2, h - F + 1}});
    int r = w / 20;
    if (r % 2 == 0) ++r;
    p.setBrush(needle);
    p.setPen(shadow);
    p.drawEllipse(QRect(QPoint(c - r, c - r), QPoint(c + r, c + r)));
    p.end();
    QPainter(this).drawImage(0, 0, img);
    emit OnPaint();
}

}  // namespace controls
