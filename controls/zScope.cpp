#include "controls/zScope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace controls {

namespace {

// A 64-bit value brought back into the 32-bit range of the properties.
std::int32_t clamp32(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// Largest multiple of step that is <= v (step > 0).
std::int64_t floorMultiple(std::int64_t v, std::int64_t step) {
    std::int64_t q = v / step;
    if (v % step != 0 && v < 0) --q;
    return q * step;
}

}  // namespace

TzScope::TzScope(QWidget* parent) : TzcGraphicControl(parent) {
    // One sample per pixel column and 1001 samples: the width stays within 20..1000.
    setMinimumSize(kMinWidth, kMinHeight);
    setMaximumWidth(kMaxWidth);
    resize(122, 100);
}

void TzScope::setMin(int value) {
    fMin = value > fMax ? clamp32(std::int64_t(fMax) - 1) : value;
    update();
}

void TzScope::setMax(int value) {
    fMax = value < fMin ? clamp32(std::int64_t(fMin) + 1) : value;
    update();
}

void TzScope::setGridXstep(int value) {
    value = std::clamp(value, 0, width());
    if (value == fGridX) return;
    fGridX = value;
    update();
}

void TzScope::setGridYstep(int value) {
    fGridY = value;
    update();
}

void TzScope::setShowGrid(bool value) {
    if (value == fGrid) return;
    fGrid = value;
    update();
}

void TzScope::setGridColor(gdi::TColor value) {
    if (value == fGridColor) return;
    fGridColor = value;
    update();
}

void TzScope::setBeam1Color(gdi::TColor value) {
    if (value == fBeamColor1) return;
    fBeamColor1 = value;
    update();
}

void TzScope::setBeam2Color(gdi::TColor value) {
    if (value == fBeamColor2) return;
    fBeamColor2 = value;
    update();
}

void TzScope::setShowBeam1(bool value) {
    if (value == fUseBeam1) return;
    fUseBeam1 = value;
    update();
}

void TzScope::setShowBeam2(bool value) {
    if (value == fUseBeam2) return;
    fUseBeam2 = value;
    update();
}

void TzScope::setFaceColor(gdi::TColor value) {
    fFaceColor = value;
    update();
}

void TzScope::setChannel1(int value) {
    fIn1 = value;
    if (fAutoPush) Push();
}

void TzScope::setChannel2(int value) {
    fIn2 = value;
    if (fAutoPush) Push();
}

void TzScope::setAjust1(int value) {
    if (value == fAjust1) return;
    fAjust1 = value;
    update();  // drawn with the window's next paint, not at once with a flush of its own
}

void TzScope::setAjust2(int value) {
    if (value == fAjust2) return;
    fAjust2 = value;
    update();  // drawn with the window's next paint, not at once with a flush of its own
}

void TzScope::Push() {
    bool doPush = true;
    emit OnBeforePush(doPush);
    if (!doPush) return;
    std::copy_backward(fBeam1.begin(), fBeam1.end() - 1, fBeam1.end());
    std::copy_backward(fBeam2.begin(), fBeam2.end() - 1, fBeam2.end());
    fBeam1[0] = fIn1;
    fBeam2[0] = fIn2;
    update();  // drawn with the window's next paint, not at once with a flush of its own
}

void TzScope::SetAllChannel1(const BeamArray& values) {
    std::copy(values.begin(), values.end() - 1, fBeam1.begin());
    update();
}

void TzScope::SetAllChannel2(const BeamArray& values) {
    std::copy(values.begin(), values.end() - 1, fBeam2.begin());
    update();
}

void TzScope::paintEvent(QPaintEvent*) {
    gdi::PaintBuffered(this, fFaceColor, [this](gdi::Canvas& c) { draw(c); });
    emit OnPaint();
}

void TzScope::draw(gdi::Canvas& c) {
    const int W = width();
    const int H = height();
    const int L = 0, T = 0, R = W, B = H;
    // An empty range would divide by zero: it is drawn as a range of one.
    const std::int64_t range = std::max<std::int64_t>(1, std::int64_t(fMax) - fMin);
    const double scale = H / 100.0;

    c.Brush.Color = fFaceColor;
    c.FillRect(gdi::Rect(0, 0, W, H));
    c.Pen.Width = 1;

    if (fGrid) {
        c.Pen.Color = fGridColor;
        if (fGridX > 0) {
            for (int x = ((L + 1 + fGridX - 1) / fGridX) * fGridX; x <= R - 1; x += fGridX) {
                c.MoveTo(R - x, T);
                c.LineTo(R - x, B - 1);
            }
        }
        // Horizontal lines at the absolute multiples of the step between Min and Max. A value
        // v lies at p = (v - Min) * 100 div range, so there are at most 101 distinct rows: for
        // each p, look for a multiple of the step among the values that land on it.
        const std::int64_t step = std::abs(std::int64_t(fGridY));
        if (step > 0) {
            const std::int64_t lo = std::int64_t(fMin) + 1;
            const std::int64_t hi = std::int64_t(fMax) - 1;
            for (std::int64_t p = 0; p <= 100; ++p) {
                // Values with (v - Min) * 100 in [p * range, (p + 1) * range).
                const std::int64_t from = std::max(lo, fMin + (p * range + 99) / 100);
                const std::int64_t to = std::min(hi, fMin + ((p + 1) * range + 99) / 100 - 1);
                if (from > to) continue;
                const std::int64_t first = floorMultiple(to, step);
                if (first < from) continue;
                const int y = gdi::Round(double(p) * scale);
                c.MoveTo(L, B - y);
                c.LineTo(R - 1, B - y);
            }
        }
    }

    if (fUseBeam1) drawBeam(c, fBeam1, fAjust1, fBeamColor1);
    if (fUseBeam2) drawBeam(c, fBeam2, fAjust2, fBeamColor2);
}

void TzScope::drawBeam(gdi::Canvas& c, const BeamArray& beam, int ajust, gdi::TColor color) {
    const int W = std::min(width(), kMaxWidth);
    const int H = height();
    const int R = W, B = H;
    const std::int64_t range = std::max<std::int64_t>(1, std::int64_t(fMax) - fMin);
    const double scale = H / 100.0;
    // Samples far outside the range are drawn outside the control and clipped; their
    // coordinates are held within a few heights of it so nothing overflows.
    const double limit = 4.0 * H + 16;
    auto rowOf = [&](std::int32_t s) {
        const std::int64_t num = (std::int64_t(s) + ajust - fMin) * 100;
        const double h = std::clamp(double(num) / double(range) * scale, -limit, limit);
        return B - int(std::trunc(h)) - 1;
    };
    c.Pen.Color = color;
    c.Pen.Width = 1;
    c.MoveTo(R, rowOf(beam[0]));
    for (int i = 0; i <= W; ++i) c.LineTo(R - i - 1, rowOf(beam[std::size_t(i)]));
}

void TzScope::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

}  // namespace controls
