#include "controls/zcCenterSpinBtn.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace controls {

TzcCenterSpinBtn::TzcCenterSpinBtn(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(250);
    connect(&timer_, &QTimer::timeout, this, &TzcCenterSpinBtn::TimerTick);
    resize(16, 21);
    zones_ = ZonesFor(16, 21);
}

TzcCenterSpinBtn::Zones TzcCenterSpinBtn::ZonesFor(int width, int height) {
    Zones r;
    r.z = height < 13 ? height / 3 : height / 3 + 1;
    if (r.z <= 5) r.glyph = 0;
    else if (r.z <= 9) r.glyph = r.z - 6;
    else r.glyph = 4;
    while (r.glyph > 0 && 2 * r.glyph + 8 >= width) --r.glyph;
    r.margin = (r.z - r.glyph) / 2;
    return r;
}

TzcCenterSpinBtn::Zone TzcCenterSpinBtn::ZoneAt(int y) const {
    const int h = height(), z = zones_.z;
    if (y <= z) return Up;
    if (y <= h - z) return Centre;
    return Down;
}

void TzcCenterSpinBtn::SetBounds(int left, int top, int width, int height) {
    setGeometry(left, top, std::max(width, 7), std::max(height, 12));
}

void TzcCenterSpinBtn::resizeEvent(QResizeEvent*) { zones_ = ZonesFor(width(), height()); }

bool TzcCenterSpinBtn::inside(Zone zone, const QPoint& p) const {
    if (p.x() < 0 || p.x() >= width()) return false;
    return ZoneAt(p.y()) == zone && p.y() >= 0 && p.y() < height();
}

void TzcCenterSpinBtn::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled() || e->position().x() >= width()) return;
    const Zone z = ZoneAt(static_cast<int>(e->position().y()));
    if (!(pressed_ & Up) || z != Up) {
        pressed_ = z;
        wait_ = 0;
        update();
    }
    drag_ = z;
    dragging_ = true;
    timer_.start();
}

void TzcCenterSpinBtn::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    const bool in = inside(drag_, e->position().toPoint());
    const int now = in ? drag_ : None;
    if (now != pressed_) {
        pressed_ = now;
        update();
    }
}

void TzcCenterSpinBtn::mouseReleaseEvent(QMouseEvent* e) {
    wait_ = 0;
    timer_.stop();
    if (rect().contains(e->position().toPoint())) click();
    pressed_ = None;
    drag_ = None;
    dragging_ = false;
    update();
}

void TzcCenterSpinBtn::click() {
    if (pressed_ & Up) emit OnUpClick();
    if (pressed_ & Down) emit OnDownClick();
    if (pressed_ & Centre) emit OnCenterClick();
}

void TzcCenterSpinBtn::TimerTick() {
    if (!isEnabled() || !fUseRepeat) return;
    if (wait_ <= fWaitRepeat) {
        ++wait_;
        return;
    }
    if (pressed_ != None && dragging_) click();
}

void TzcCenterSpinBtn::paintEvent(QPaintEvent*) {
    const int w = width(), h = height(), z = zones_.z, g = zones_.glyph, m = zones_.margin;
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    const int du = (pressed_ & Up) ? 1 : 0, dd = (pressed_ & Down) ? 1 : 0;
    for (int r = 0; r <= g && g > 0; ++r) {
        p.drawLine(w / 2 - r + du, m + r - 1 + du, w / 2 + r + du, m + r - 1 + du);
        p.drawLine(w / 2 - r + dd, h - m - r - 1 + dd, w / 2 + r + dd, h - m - r - 1 + dd);
    }
    const QColor shadow = pal.color(QPalette::Dark), light = pal.color(QPalette::Light);
    auto bevel = [&](int t, int b, bool down) {
        p.setPen(shadow);
        p.drawLine(0, b, 0, t);
        p.drawLine(0, t, w - 1, t);
        p.setPen(down ? Qt::black : light);
        p.drawLine(1, b, 1, t + 1);
        p.drawLine(1, t + 1, w - 1, t + 1);
        p.setPen(down ? light : Qt::black);
        p.drawLine(w - 1, t, w - 1, b);
        p.drawLine(w - 1, b, 0, b);
    };
    bevel(0, z - 1, pressed_ & Up);
    bevel(z, h - z - 1, pressed_ & Centre);
    bevel(h - z, h - 1, pressed_ & Down);
}

}  // namespace controls
