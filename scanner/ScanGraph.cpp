/*
 * Draws sweeps onto an off-screen QImage and shows a snapshot copy of it in the widget. Clear and
 * EndTrace decide when the picture is copied to the window. Point plots each sample, and pen_
 * carries the end of the trace from one point to the next. traceCount_ counts finished traces
 * since the last Clear, which TenLines uses to decide when the graph must be cleared.
 */
#include "scanner/ScanGraph.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace scanner {

namespace {
const QColor kTrace(255, 255, 0);
const QColor kGrid(0, 128, 0);
// Rounds with the current rounding mode; by default ties go to even, so 127.5 gives 128.
int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

ScanGraph::ScanGraph(QWidget* parent, int width, int height, double pixelScale)
    : QWidget(parent), image_(width, height, QImage::Format_RGB32), scale_(pixelScale) {
    // The grid is drawn and copied here so that the window shows it before the first Clear.
    setFixedSize(width, height);
    background();
    copyToWindow();
}

void ScanGraph::copyToWindow() {
    shown_ = image_.copy();
    update();
}

void ScanGraph::background() {
    image_.fill(Qt::black);
    QPainter p(&image_);
    p.setPen(kGrid);
    const int w = image_.width();
    // With the default width of 267, the grid lines fall at 100 and 200.
    p.drawLine(rnd(w * 0.375), 0, rnd(w * 0.375), image_.height());
    p.drawLine(rnd(w * 0.75), 0, rnd(w * 0.75), image_.height());
}

int ScanGraph::rowOf(std::uint32_t barValue) const {
    // Computed in 64 bits so that a bar taller than the picture gives a negative row instead of
    // wrapping. For example, height 128 and bar 200 give -73, which is clamped to row 0.
    const std::int64_t y = static_cast<std::int64_t>(image_.height()) - barValue - 1;
    return static_cast<int>(std::clamp<std::int64_t>(y, 0, image_.height() - 1));
}

void ScanGraph::Clear(std::uint32_t barValue) {
    background();
    // The window is refreshed before the bar line is drawn, so that line only appears at the next
    // copy.
    copyToWindow();
    const int y = rowOf(barValue);
    QPainter p(&image_);
    p.setPen(kTrace);
    p.drawLine(0, y, image_.width(), y);
    pen_ = QPoint(0, y);
    traceCount_ = 0;
}

std::uint32_t ScanGraph::Point(std::uint32_t pos, std::uint32_t barValue, Style style) {
    // For example, bar 255 at scale 1 gives 127.5, which rounds to 128. The row is then 128-128-1
    // = -1, which is clamped to the top row.
    const auto bar = static_cast<std::uint32_t>(std::nearbyint(barValue / 2.0 * scale_));
    const int x = rnd(pos * scale_);
    const int y = rowOf(bar);
    QPainter p(&image_);
    p.setPen(kTrace);
    auto fill = [&](double toPos) {
        const int x2 = rnd(toPos * scale_);
        // The span is at least one pixel even when x2-1 falls left of x.
        p.fillRect(QRect(QPoint(x, y), QPoint(std::max(x, x2 - 1), y)), kTrace);
    };
    switch (style) {
    case Style::Pixels:
        fill(pos + 2.0);
        break;
    case Style::JoinedPixels:
        p.drawLine(pen_, QPoint(x, y));
        fill(pos + 3.0);
        // The pen stays two positions ahead, so the next join starts at the right edge of this
        // point's fill.
        pen_ = QPoint(rnd((pos + 2) * scale_), y);
        break;
    case Style::Lines:
        // The first point of a sweep is a dot; the pen stays where the trace before left it.
        if (pos == 0) {
            fill(pos + 2.0);
        } else {
            p.drawLine(pen_, QPoint(x, y));
            pen_ = QPoint(x, y);
        }
        break;
    }
    return bar;
}

bool ScanGraph::EndTrace(std::uint32_t barValue, Presentation mode) {
    copyToWindow();
    ++traceCount_;
    // x = -1 makes the next trace's first line start just off the left edge.
    const QPoint start(-1, rowOf(barValue));
    switch (mode) {
    case Presentation::KeepLines:
        pen_ = start;
        return false;
    case Presentation::TenLines:
        // Traces 1 to 10 keep piling up. On the 11th call true is returned and the pen is not
        // reset, because the caller does the clearing.
        if (traceCount_ < 11) {
            pen_ = start;
            return false;
        }
        return true;
    case Presentation::OneLine:
        // The background is redrawn after the copy, so the window keeps the finished sweep while
        // the next one is drawn.
        background();
        pen_ = start;
        return false;
    }
    return false;
}

void ScanGraph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, shown_);
}

}  // namespace scanner
