/*
 * Draws up to 100 vertical bars from a fixed array of values, of which only the first
 * NumberOfChannels are shown. Min and Max set the range, and SetChannel clamps to it, but
 * SetAllChannel stores values as given. Each paint fills the face, draws each bar as a percentage
 * of the range scaled by pixels per percent, then a separator and a top marker per bar. In LED
 * mode, face-coloured scan lines then cut the bars into segments.
 */
#include "controls/zcSpectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace controls {

namespace {

// Keeps Max - 1 and Min + 1 from wrapping at the int32 ends. Example: Max at the int32 minimum and
// setMin(0) leave Min at that same minimum.
std::int32_t clamp32(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

TzcSpectrum::TzcSpectrum(QWidget* parent) : TzcGraphicControl(parent) {
    setMinimumSize(kMinWidth, kMinHeight);
    resize(100, 100);
    recompute();
}

void TzcSpectrum::recompute() {
    W1 = BarPitch();
    H1 = PixelsPerPercent();
}

void TzcSpectrum::reclamp() {
    // All 100 values are clamped, including those of channels not shown.
    for (auto& v : fData) v = std::max(std::min(v, fMax), fMin);
}

void TzcSpectrum::setUseSep(bool value) {
    if (value == fSplit) return;
    fSplit = value;
    update();
}

void TzcSpectrum::setUseLed(bool value) {
    if (value == fLed) return;
    fLed = value;
    update();
}

void TzcSpectrum::setNumberOfChannels(int value) {
    // At least 1 keeps BarPitch from dividing by zero, and at most 100 fits the byte and the
    // array.
    value = std::clamp(value, 1, kMaxChannels);
    if (value == fNum) return;
    fNum = std::uint8_t(value);
    recompute();
    update();
}

void TzcSpectrum::setMin(int value) {
    // Example: Max 100 and setMin(150) give Min 99. Min may equal Max, which draw handles with a
    // range of 1.
    fMin = value > fMax ? clamp32(std::int64_t(fMax) - 1) : value;
    reclamp();
    update();
}

void TzcSpectrum::setMax(int value) {
    fMax = value < fMin ? clamp32(std::int64_t(fMin) + 1) : value;
    reclamp();
    update();
}

void TzcSpectrum::setBarColor(gdi::TColor value) {
    fBarColor = value;
    update();
}

void TzcSpectrum::setBarOffColor(gdi::TColor value) {
    fBarOff = value;
    update();
}

void TzcSpectrum::setTopColor(gdi::TColor value) {
    fTopColor = value;
    update();
}

void TzcSpectrum::setFaceColor(gdi::TColor value) {
    fFaceColor = value;
    update();
}

void TzcSpectrum::setTopSize(int value) {
    // Clamped into the byte field: 300 becomes 255 and -3 becomes 0.
    const auto v = std::uint8_t(std::clamp(value, 0, 255));
    if (v == fTop) return;
    fTop = v;
    update();
}

int TzcSpectrum::channelIndex(int channel) {
    if (channel < 0 || channel > 255) return -1;
    // Bit 7 is dropped: channel 129 maps to index 0, while 0 and 128 are rejected.
    const int ch = channel & 0x7F;
    if (ch < 1 || ch > kMaxChannels) return -1;
    return ch - 1;
}

void TzcSpectrum::SetChannel(int channel, int value) {
    const int i = channelIndex(channel);
    if (i < 0) return;
    fData[std::size_t(i)] = std::max(std::min(value, fMax), fMin);
    update();
}

int TzcSpectrum::GetChannel(int channel) const {
    const int i = channelIndex(channel);
    return i < 0 ? 0 : fData[std::size_t(i)];
}

void TzcSpectrum::SetAllChannel(const SpectrumArray& values) {
    fData = values;
    update();
}

void TzcSpectrum::paintEvent(QPaintEvent*) {
    gdi::PaintBuffered(this, fLed ? fBarOff : fFaceColor, [this](gdi::Canvas& c) { draw(c); });
    emit OnPaint();
}

void TzcSpectrum::draw(gdi::Canvas& c) {
    const int W = width();
    const int H = height();
    // The range is taken in 64 bits and is at least 1, so Min equal to Max or a full int32 span
    // neither divides by zero nor overflows.
    const std::int64_t range = std::max<std::int64_t>(1, std::int64_t(fMax) - fMin);
    // Pitch and scale are refreshed here because a hidden control gets no resize events.
    recompute();

    c.Brush.Color = fLed ? fBarOff : fFaceColor;
    c.Pen.Color = c.Brush.Color;
    c.FillRect(gdi::Rect(0, 0, W, H));
    c.Pen.Width = 1;

    for (int i = 0; i < fNum; ++i) {
        // Example: range 0..100, value 50, height 100, 20 channels at width 100: p is 50 and top
        // is 50; bar 1 spans x 5 to 9, since the separator takes x 10.
        const std::int64_t p = (std::int64_t(fData[std::size_t(i)]) - fMin) * 100 / range;
        const int x1 = int(std::trunc(i * W1));
        int x2 = int(std::trunc((i + 1) * W1));
        if (fSplit) x2 -= 1;
        // Values stored without clamping may lie far outside the range: the bar top is held
        // just outside the control, which clips the same way.
        const double h = std::clamp(double(p) * H1, -1.0 * H - 1, 2.0 * H + fTop + 1);
        const int top = H - int(std::trunc(h));

        c.Pen.Color = fBarColor;
        c.Brush.Color = fBarColor;
        // The min and max order the rectangle, so a bar with a negative percentage fills downward
        // below the baseline.
        if (x2 > x1) c.FillRect(gdi::Rect(x1, std::min(top, H), x2, std::max(top, H)));

        c.Pen.Color = fFaceColor;
        c.MoveTo(x2, 0);
        c.LineTo(x2, H);

        if (fTop > 0 && x2 > x1) {
            c.Pen.Color = fTopColor;
            c.Brush.Color = fTopColor;
            // The marker runs fTop rows down from the bar top.
            c.FillRect(gdi::Rect(x1, top, x2, top + fTop));
        }
    }

    if (fLed) {
        c.Pen.Color = fFaceColor;
        // Every other row from y 1 gets a face-coloured line, leaving 1-pixel segments.
        for (int y = 1; y <= H; y += 2) {
            c.MoveTo(0, y);
            c.LineTo(W, y);
        }
    }
}

void TzcSpectrum::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    recompute();
    update();
}

}  // namespace controls
