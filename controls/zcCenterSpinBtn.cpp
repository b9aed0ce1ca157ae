/*
 * Provides a spin button split into up, centre and down zones, whose sizes come from ZonesFor. A
 * left press stores the zone under the pointer in pressed_ and drag_ and starts the repeat timer.
 * Moving out of that zone clears pressed_, and the release emits the signal of whichever zone is
 * still pressed, if the pointer is over the widget. While a zone is held, TimerTick emits more
 * clicks after WaitRepeat ticks, and Render draws from the same zone sizes.
 */
#include "controls/zcCenterSpinBtn.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace controls {

TzcCenterSpinBtn::TzcCenterSpinBtn(QWidget* parent) : QWidget(parent) {
    // This is the default repeat period in milliseconds; SpinSpeed changes it within 50..2500.
    timer_.setInterval(250);
    connect(&timer_, &QTimer::timeout, this, &TzcCenterSpinBtn::TimerTick);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the button paints all of itself
    resize(16, 21);
}

TzcCenterSpinBtn::Zones TzcCenterSpinBtn::ZonesFor(int width, int height) {
    Zones r;
    // Example: height 21 gives z = 8, then glyph 8 - 6 = 2, since 2*2+8 = 12 is under width 16,
    // and margin (8 - 2)/2 = 3. Height 12 gives z = 4, glyph 0 and margin 2.
    r.z = height < 13 ? height / 3 : height / 3 + 1;
    if (r.z <= 5) r.glyph = 0;
    else if (r.z <= 9) r.glyph = r.z - 6;
    else r.glyph = 4;
    while (r.glyph > 0 && 2 * r.glyph + 8 >= width) --r.glyph;
    r.margin = (r.z - r.glyph) / 2;
    return r;
}

TzcCenterSpinBtn::Zone TzcCenterSpinBtn::ZoneAt(int y) const {
    const int h = height(), z = ZonesFor(width(), h).z;
    // With h = 21 and z = 8, y 0..8 is Up, 9..13 is Centre and 14 onwards is Down. A y outside the
    // widget still maps to Up or Down.
    if (y <= z) return Up;
    if (y <= h - z) return Centre;
    return Down;
}

void TzcCenterSpinBtn::SetBounds(int left, int top, int width, int height) {
    setGeometry(left, top, std::max(width, 7), std::max(height, 12));
}

bool TzcCenterSpinBtn::inside(Zone zone, const QPoint& p) const {
    if (p.x() < 0 || p.x() >= width()) return false;
    // y must match the zone and also lie inside the widget, because ZoneAt maps y below 0 to Up
    // and y past the height to Down.
    return ZoneAt(p.y()) == zone && p.y() >= 0 && p.y() < height();
}

void TzcCenterSpinBtn::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled() || e->position().x() >= width()) return;
    const Zone z = ZoneAt(static_cast<int>(e->position().y()));
    // A new press on Up while Up is already pressed keeps pressed_ and the repeat count; any other
    // press restarts both.
    if (!(pressed_ & Up) || z != Up) {
        pressed_ = z;
        wait_ = 0;
        update();
    }
    drag_ = z;
    dragging_ = true;
    // The timer starts even when UseRepeat is off; TimerTick then returns without effect.
    timer_.start();
}

void TzcCenterSpinBtn::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    const bool in = inside(drag_, e->position().toPoint());
    // Leaving the pressed zone sets pressed_ to None, so a release over another zone emits nothing
    // even though it is inside the widget.
    const int now = in ? drag_ : None;
    if (now != pressed_) {
        pressed_ = now;
        update();
    }
}

void TzcCenterSpinBtn::mouseReleaseEvent(QMouseEvent* e) {
    wait_ = 0;
    timer_.stop();
    // click() reads pressed_ before it is reset below.
    if (rect().contains(e->position().toPoint())) click();
    pressed_ = None;
    drag_ = None;
    dragging_ = false;
    update();
}

void TzcCenterSpinBtn::click() {
    // pressed_ is a bit mask, so each set bit fires its own signal.
    if (pressed_ & Up) emit OnUpClick();
    if (pressed_ & Down) emit OnDownClick();
    if (pressed_ & Centre) emit OnCenterClick();
}

void TzcCenterSpinBtn::TimerTick() {
    if (!isEnabled() || !fUseRepeat) return;
    // wait_ counts delay ticks. With WaitRepeat 2 the ticks take it 0→1→2→3, and the fourth tick
    // emits the first repeat: about 1 s after the press at the 250 ms default.
    if (wait_ <= fWaitRepeat) {
        ++wait_;
        return;
    }
    if (pressed_ != None && dragging_) click();
}

QImage TzcCenterSpinBtn::Render() const {
    const int w = std::max(width(), 1), h = std::max(height(), 1);
    const Zones zones = ZonesFor(w, h);
    const int z = zones.z, g = zones.glyph, m = zones.margin;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(gdi::ToQColor(fColor));
    gdi::Canvas c(img);
    // Glyphs: a triangle in each end zone, apex outwards; a pressed zone's moves by (1, 1).
    c.Pen.Color = isEnabled() ? fGlyphColor : fGlyphDisableColor;
    const int du = (pressed_ & Up) ? 1 : 0, dd = (pressed_ & Down) ? 1 : 0;
    // Each row is one pixel wider on either side. The up glyph grows downward from y = m - 1 and
    // the down glyph upward from y = h - m - 1; with m = 3 and g = 2 the up glyph covers y 2..4.
    for (int r = 0; r <= g; ++r) {
        c.MoveTo(w / 2 - r + du, m + r - 1 + du);
        c.LineTo(w / 2 + r + 1 + du, m + r - 1 + du);
        c.MoveTo(w / 2 - r + dd, h - m - r - 1 + dd);
        c.LineTo(w / 2 + r + 1 + dd, h - m - r - 1 + dd);
    }
    const bool bevels = fFrame && (!fFlat || mouseIn_ || pressed_ != None);
    if (!bevels) return img;
    auto bevel = [&](int t, int b, bool down) {
        c.Pen.Color = fShadowColor;
        c.Polyline({{0, b}, {0, t}, {w - 1, t}});
        c.Polyline({{w - 2, t + 1}, {w - 2, b - 1}, {0, b - 1}});
        // A pressed zone swaps black and the highlight colour between its inner top-left and outer
        // bottom-right lines.
        c.Pen.Color = down ? gdi::clBlack : fHighLightColor;
        c.Polyline({{1, b}, {1, t + 1}, {w - 1, t + 1}});
        c.Pen.Color = down ? fHighLightColor : gdi::clBlack;
        c.Polyline({{w - 1, t}, {w - 1, b}, {0, b}});
    };
    // With h = 21 and z = 8 the bevels span rows 0..7, 8..12 and 13..20.
    bevel(0, z - 1, pressed_ & Up);
    bevel(z, h - z - 1, pressed_ & Centre);
    bevel(h - z, h - 1, pressed_ & Down);
    return img;
}

void TzcCenterSpinBtn::paintEvent(QPaintEvent*) {
    QPainter(this).drawImage(0, 0, Render());
    emit OnPaint();
}

void TzcCenterSpinBtn::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    mouseIn_ = true;
    update();
}

void TzcCenterSpinBtn::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    mouseIn_ = false;
    update();
}

void TzcCenterSpinBtn::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The glyph colour depends on the enabled state, so that change repaints.
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::PaletteChange) update();
}

void TzcCenterSpinBtn::setFlat(bool v) { store(fFlat, v); }
void TzcCenterSpinBtn::setFrame(bool v) { store(fFrame, v); }
void TzcCenterSpinBtn::setColor(gdi::TColor v) { store(fColor, v); }
void TzcCenterSpinBtn::setGlyphColor(gdi::TColor v) { store(fGlyphColor, v); }
void TzcCenterSpinBtn::setGlyphDisableColor(gdi::TColor v) { store(fGlyphDisableColor, v); }
void TzcCenterSpinBtn::setHighLightColor(gdi::TColor v) { store(fHighLightColor, v); }
void TzcCenterSpinBtn::setShadowColor(gdi::TColor v) { store(fShadowColor, v); }

}  // namespace controls
