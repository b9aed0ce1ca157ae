/*
 * Keeps a ring of carrier offsets, one per image row, and paints them into an off-screen image as
 * a yellow polyline with the newest point on the bottom row. Draw stores an offset through
 * Memorise and then repaints the whole picture through redraw. redraw remembers its reference and
 * span, so SetColumns can repaint the picture at a new width. DerotatorTraceView only shows the
 * image and passes each new width to SetColumns.
 */
#include "scanner/DerotatorTrace.h"

#include <QPainter>
#include <QPalette>
#include <QResizeEvent>

#include <cmath>

namespace scanner {

namespace {
const QColor kGreen(0, 0x80, 0);
const QColor kYellow(0xFF, 0xFF, 0);
}  // namespace

// The ring gets at least one slot, so a zero or negative height still leaves a usable vector.
DerotatorTrace::DerotatorTrace(Path path, int width, int height)
    : path_(path), width_(width), height_(height), ring_(static_cast<std::size_t>(std::max(height, 1)), 0) {}

// Each width item halves the range again. For example, receive item 2 gives 16000 / (2 << 2) =
// 2000 kHz. A negative item counts as 0.
double DerotatorTrace::SpanKHz(Path path, int widthItem) {
    const double full = path == Path::Receive ? 16000.0 : 64000.0;
    return full / static_cast<double>(2 << std::max(widthItem, 0));
}

void DerotatorTrace::paintCleared() {
    image_ = QImage(width_, height_, QImage::Format_RGB32);
    image_.fill(Qt::black);
    QPainter p(&image_);
    p.setPen(kGreen);
    p.drawLine(width_ / 2, 0, width_ / 2, height_);
}

void DerotatorTrace::Init() {
    paintCleared();
    initialised_ = true;
    drawn_ = false;
    count_ = 0;
    index_ = 0;
}

// With no image yet, only the width is stored; Init later paints at that width.
void DerotatorTrace::SetColumns(int width) {
    if (width <= 0 || width == width_) return;
    width_ = width;
    if (image_.isNull()) return;
    if (drawn_) redraw(lastReference_, lastSpan_);
    else paintCleared();
}

// The first height offsets fill slots 0, 1, 2 and so on; after that index_ wraps, so with 3 rows
// the fourth offset overwrites slot 0. After each push, index_ marks the newest offset.
void DerotatorTrace::Memorise(std::int32_t offsetKHz) {
    if (SpeedAsked || height_ <= 0) return;
    // The ring holds exactly one slot per row: 0 .. height - 1.
    if (count_ < height_) {
        index_ = count_;
        ++count_;
    } else {
        index_ = (index_ + 1) % height_;
    }
    ring_[static_cast<std::size_t>(index_)] = offsetKHz;
}

// Steps back from the newest slot. For example, with index 0, i 1 and 3 rows the slot is (0 - 1 +
// 3) % 3 = 2.
std::int32_t DerotatorTrace::Newest(int i) const {
    const int k = (index_ - i + height_) % height_;
    return ring_[static_cast<std::size_t>(k)];
}

// Receive path: width 200, reference 500, offset 400 and span 1000 give 100 - 10 = 90. The scan
// path ignores the reference: offset 250 gives 100 + 25 = 125.
int DerotatorTrace::X(std::int32_t offsetKHz, std::int32_t referenceKHz, double spanKHz) const {
    const int centre = width_ / 2;
    if (path_ == Path::Receive)
        return centre - static_cast<int>(std::lround((referenceKHz - offsetKHz) / spanKHz * centre));
    return centre + static_cast<int>(std::lround(offsetKHz / spanKHz * centre));
}

void DerotatorTrace::Draw(std::int32_t offsetKHz, std::int32_t referenceKHz, double spanKHz) {
    if (SpeedAsked) return;
    // On the receive path, the first call after Init or ClearInitialised only clears the picture
    // and stores nothing.
    if (path_ == Path::Receive && !initialised_) {
        Init();
    } else {
        if (image_.isNull()) Init();
        Memorise(offsetKHz);
    }
    redraw(referenceKHz, spanKHz);
}

void DerotatorTrace::redraw(std::int32_t referenceKHz, double spanKHz) {
    drawn_ = true;
    lastReference_ = referenceKHz;
    lastSpan_ = spanKHz;
    if (image_.size() != QSize(width_, height_)) image_ = QImage(width_, height_, QImage::Format_RGB32);
    image_.fill(Qt::black);
    QPainter p(&image_);
    const int centre = width_ / 2;
    const QColor highlight = QPalette().color(QPalette::Highlight);
    int refX = centre;
    if (path_ == Path::Scan) {
        p.setPen(kGreen);
        p.drawLine(centre, 0, centre, height_);
        refX = centre + static_cast<int>(std::lround(-referenceKHz / spanKHz * centre));
    }
    p.setPen(highlight);
    p.drawLine(refX, 0, refX, height_);
    p.setPen(kYellow);
    // The polyline starts at the reference column on the bottom edge, then climbs one row for each
    // older offset.
    QPoint previous(refX, height_);
    for (int i = 0; i < count_; ++i) {
        const QPoint pt(X(Newest(i), referenceKHz, spanKHz), height_ - i - 1);
        p.drawLine(previous, pt);
        previous = pt;
    }
}

DerotatorTraceView::DerotatorTraceView(DerotatorTrace& trace, int minimumWidth, QWidget* parent)
    : QWidget(parent), trace_(trace) {
    setFixedHeight(trace_.Rows());
    setMinimumWidth(minimumWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// No wider than its least: the room it gets beyond that is what its place has to spare.
QSize DerotatorTraceView::sizeHint() const { return {minimumWidth(), trace_.Rows()}; }

void DerotatorTraceView::resizeEvent(QResizeEvent*) { trace_.SetColumns(width()); }

void DerotatorTraceView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (trace_.Image().isNull()) p.fillRect(rect(), Qt::black);
    else p.drawImage(0, 0, trace_.Image());
}

}  // namespace scanner
