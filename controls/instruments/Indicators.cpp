/*
 * A lamp widget draws a black-edged circle in its active or inactive colour. A text display splits
 * its width into CharCount equal cells, each holding one upper-case character. Both paint through
 * PaintBuffered with their back colour, and their setters schedule a repaint.
 */
#include "controls/instruments/Indicators.h"

#include <QPainter>

#include <algorithm>

namespace instruments {

using namespace gdi;

// ------------------------------------------------------------------ TLedLamp
TLedLamp::TLedLamp(QWidget* parent) : QWidget(parent) {
    // Qt does not erase before painting, so each paint must cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    resize(16, 16);
}

void TLedLamp::setActive(bool v) {
    if (v == fActive) return;
    fActive = v;
    // repaint() paints at once, before OnChange fires, where update() would wait for the event
    // loop.
    repaint();
    emit OnChange();
}

void TLedLamp::setActiveColor(TColor v) {
    fOn = v;
    update();
}
void TLedLamp::setInactiveColor(TColor v) {
    fOff = v;
    update();
}
void TLedLamp::setBackColor(TColor v) {
    fBack = v;
    update();
}

void TLedLamp::paintEvent(QPaintEvent*) {
    PaintBuffered(this, fBack, [&](Canvas& c) {
        // A 16 by 16 lamp gives d = 15 at (0, 0); the highlight then measures max(2, 15/5) = 3 px
        // and sits d/4 = 3 px in from the top left.
        const int d = std::max(2, std::min(width(), height()) - 1);
        const int l = (width() - d) / 2, t = (height() - d) / 2;
        c.Pen.Color = clBlack;
        c.Pen.Width = 1;
        c.Brush.Color = ShownColor();
        c.Ellipse(l, t, l + d, t + d);
        if (fActive && d >= 8) {
            // A small highlight on the lit lamp.
            c.Pen.Style = PenStyle::psClear;
            c.Brush.Color = clWhite;
            const int s = std::max(2, d / 5);
            c.Ellipse(l + d / 4, t + d / 4, l + d / 4 + s, t + d / 4 + s);
        }
    });
}

// ----------------------------------------------------------- TSegmentDisplay
TSegmentDisplay::TSegmentDisplay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    resize(8 * 18, 28);
}

void TSegmentDisplay::setValue(const QString& v) {
    if (v == fValue) return;
    fValue = v;
    update();
}

void TSegmentDisplay::setCharCount(int v) {
    // The lower bound keeps CellRect's division by fCount away from zero.
    fCount = std::clamp(v, 1, 64);
    update();
}

void TSegmentDisplay::setOnColor(TColor v) {
    fOn = v;
    update();
}
void TSegmentDisplay::setOffColor(TColor v) {
    fOffC = v;
    update();
}
void TSegmentDisplay::setBackColor(TColor v) {
    fBack = v;
    update();
}

QString TSegmentDisplay::ShownText() const { return fValue.left(fCount).toUpper(); }

QRect TSegmentDisplay::CellRect(int i) const {
    // Integer division: 150 px over 8 cells gives 18-px cells and leaves 6 px unused at the right.
    const int w = width() / fCount;
    return QRect(i * w, 0, w, height());
}

void TSegmentDisplay::paintEvent(QPaintEvent*) {
    const QString text = ShownText();
    PaintBuffered(this, fBack, [&](Canvas& c) {
        QPainter& g = c.Painter();
        QFont f(QStringLiteral("Monospace"));
        f.setStyleHint(QFont::TypeWriter);
        f.setBold(true);
        f.setPixelSize(std::max(6, height() * 3 / 4));
        g.setFont(f);
        for (int i = 0; i < fCount; ++i) {
            const QRect cell = CellRect(i).adjusted(1, 1, -1, -1);
            g.setPen(ToQColor(fOffC));
            g.setBrush(Qt::NoBrush);
            // Every cell gets the OffColor frame, one pixel smaller so the one-pixel pen stays
            // inside the cell; a character is drawn over it only where the text reaches.
            g.drawRect(cell.adjusted(0, 0, -1, -1));
            if (i < text.size()) {
                g.setPen(ToQColor(fOn));
                g.drawText(cell, Qt::AlignCenter, text.mid(i, 1));
            }
        }
    });
}

}  // namespace instruments
