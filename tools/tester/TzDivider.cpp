/*
 * Paints a two-stroke divider whose colours swap with raised_: light then dark when raised, dark
 * then light when sunken. The setters repaint only on a change. Each paint first grows the widget
 * to at least 2×2 so that both strokes fit, and after drawing it calls OnPaint when one is set.
 */
#include "tools/tester/TzDivider.h"

#include <QPainter>

namespace tester {

TzDivider::TzDivider(QWidget* parent) : QWidget(parent) { resize(50, 50); }

void TzDivider::setOrientation(doType v) {
    // Returning on an unchanged value avoids a needless repaint.
    if (v == orientation_) return;
    orientation_ = v;
    update();
}

void TzDivider::setRaised(bool v) {
    if (v == raised_) return;
    raised_ = v;
    update();
}

QColor TzDivider::firstStroke() const {
    return raised_ ? palette().color(QPalette::Light) : palette().color(QPalette::Dark);
}

QColor TzDivider::secondStroke() const {
    return raised_ ? palette().color(QPalette::Dark) : palette().color(QPalette::Light);
}

void TzDivider::paintEvent(QPaintEvent*) {
    if (height() < 2) resize(width(), 2);
    if (width() < 2) resize(2, height());
    QPainter p(this);
    if (orientation_ == doType::doHorz) {
        p.setPen(QPen(firstStroke(), 1, Qt::SolidLine));
        p.drawLine(0, 0, width(), 0);
        p.setPen(QPen(secondStroke(), 1, Qt::SolidLine));
        p.drawLine(0, 1, width(), 1);
    } else {
        p.setPen(QPen(firstStroke(), 1, Qt::SolidLine));
        p.drawLine(0, 0, 0, height());
        p.setPen(QPen(secondStroke(), 1, Qt::SolidLine));
        p.drawLine(1, 0, 1, height());
    }
    // The hook runs after both strokes are drawn, on every paint.
    if (OnPaint) OnPaint();
}

}  // namespace tester
