/*
 * Keeps a Format_BGR888 QImage and, in init, caches its size, row stride, pixel address and a
 * table of row pointers (CalcSet). Pixel access and the effects all go through that table. Byte 0
 * of a pixel is blue, 1 green and 2 red. Every effect changes the buffer in place. The noise
 * effects share one generator for the whole process, which SetRandomSeed can reseed.
 */
#include "controls/zFastBmp.h"

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <random>

namespace controls {

namespace {

std::mt19937& generator() {
    // Created on first use and shared by every buffer.
    static std::mt19937 gen{std::random_device{}()};
    return gen;
}

// Uniform in 0..n-1; 0 when n is not positive.
int randomBelow(int n) {
    if (n <= 0) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(generator());
}

// 64-bit input keeps large effect values from overflowing first. Example: 300 gives 255, -5 gives
// 0.
std::uint8_t clampByte(std::int64_t v) { return std::uint8_t(std::clamp<std::int64_t>(v, 0, 255)); }

}  // namespace

void TzFastBmp::SetRandomSeed(std::uint32_t seed) { generator().seed(seed); }

// Negative sizes become 0. The fill sets every pixel to black, since new QImage memory is not
// cleared.
TzFastBmp::TzFastBmp(int width, int height)
    : Handle(std::max(width, 0), std::max(height, 0), QImage::Format_BGR888) {
    Handle.fill(Qt::black);
    init();
}

TzFastBmp::TzFastBmp(const QImage& bmp) : Handle(bmp.convertToFormat(QImage::Format_BGR888)) {
    init();
}

void TzFastBmp::init() {
    Width = Handle.width();
    Height = Handle.height();
    // Rows are padded to 4 bytes: width 5 needs 15 bytes and gets 16. A null image gives 0.
    RowI = Handle.isNull() ? 0 : int(Handle.bytesPerLine());
    Size = RowI * Height;
    Bits = Handle.isNull() ? nullptr : Handle.bits();
    CalcSet.resize(std::size_t(Height));
    for (int y = 0; y < Height; ++y) CalcSet[std::size_t(y)] = Bits + std::size_t(y) * std::size_t(RowI);
}

gdi::TColor TzFastBmp::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return gdi::TColor(-1);
    const std::uint8_t* p = CalcSet[std::size_t(y)] + 3 * x;
    // Stored as B, G, R; RGB takes red, green, blue.
    return gdi::RGB(p[2], p[1], p[0]);
}

void TzFastBmp::SetPixel(int x, int y, gdi::TColor color) {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return;
    const gdi::TColor c = gdi::ColorToRGB(color);
    std::uint8_t* p = px(x, y);
    p[0] = std::uint8_t(gdi::GetBValue(c));
    p[1] = std::uint8_t(gdi::GetGValue(c));
    p[2] = std::uint8_t(gdi::GetRValue(c));
}

void TzFastBmp::SetLine(int y, const std::uint8_t* line) {
    if (y < 0 || y >= Height || line == nullptr) return;
    // Copies only Width x 3 bytes, not the padding; the caller's buffer must hold at least that.
    std::memcpy(CalcSet[std::size_t(y)], line, std::size_t(Width) * 3);
}

void TzFastBmp::GetScanLine(int y, std::uint8_t* line) const {
    if (y < 0 || y >= Height || line == nullptr) return;
    std::memcpy(line, CalcSet[std::size_t(y)], std::size_t(Width) * 3);
}

void TzFastBmp::Draw(QPainter& painter, int x, int y) const { painter.drawImage(QPoint(x, y), Handle); }

void TzFastBmp::Draw(gdi::Canvas& canvas, int x, int y) const { canvas.Draw(x, y, Handle); }

QImage TzFastBmp::ToImage() const { return Handle.convertToFormat(QImage::Format_RGB32); }

void TzFastBmp::ColorNoise(int n) {
    if (n <= 0) return;  // no spread, no noise (a negative one would shift every pixel)
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            std::uint8_t* p = px(x, y);
            // Example n = 20: each channel gets -10..+9. The red, green, blue order fixes which
            // random number goes to which channel for a given seed.
            for (int ch : {2, 1, 0}) p[ch] = clampByte(std::int64_t(p[ch]) + randomBelow(n) - n / 2);
        }
}

void TzFastBmp::BWNoise(int n) {
    if (n <= 0) return;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // The same value goes to all three channels, so a grey pixel stays grey.
            const std::int64_t r = randomBelow(n) - n / 2;
            std::uint8_t* p = px(x, y);
            for (int ch = 0; ch < 3; ++ch) p[ch] = clampByte(p[ch] + r);
        }
}

void TzFastBmp::Contrast(int v) {
    for (int y = 0; y < Height; ++y) {
        std::uint8_t* p = CalcSet[std::size_t(y)];
        for (int i = 0; i < 3 * Width; ++i) {
            const std::int64_t c = p[i];
            // Distance from 127, scaled by v/255. It moves the channel away from 127 for positive
            // v and toward it for negative v. Example c = 200, v = 51: d = 73*51/255 = 14, giving
            // 214.
            const std::int64_t d = std::abs(127 - c) * v / 255;
            p[i] = clampByte(c > 127 ? c + d : c - d);
        }
    }
}

void TzFastBmp::Saturation(int v) {
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            std::uint8_t* p = px(x, y);
            const std::int64_t m = (std::int64_t(p[0]) + p[1] + p[2]) / 3;
            // Example (90,120,150) has m = 120. v = 0 gives 120 in every channel, v = 255 leaves
            // the pixel as it was, and v above 255 pushes channels further from m.
            for (int ch = 0; ch < 3; ++ch) p[ch] = clampByte(m + std::int64_t(v) * (p[ch] - m) / 255);
        }
}

void TzFastBmp::Sharpen(int v) {
    // A negative centre weight would leave the average (and at -4 divide by zero).
    const std::int64_t w = std::max(v, 0);
    if (Width < 1 || Height < 1) return;
    std::vector<std::uint8_t> row(std::size_t(Width) * 3);
    for (int y = 0; y < Height; ++y) {
        // Above: the row already done (row 1 for the top row); below: the next row (the row
        // above for the bottom row). A single row or column is its own neighbour.
        const int ya = y > 0 ? y - 1 : std::min(1, Height - 1);
        const int yb = y < Height - 1 ? y + 1 : std::max(y - 1, 0);
        const std::uint8_t* above = CalcSet[std::size_t(ya)];
        const std::uint8_t* below = CalcSet[std::size_t(yb)];
        GetScanLine(y, row.data());
        for (int x = 0; x < Width; ++x) {
            const int xl = x > 0 ? x - 1 : std::min(1, Width - 1);
            const int xr = x < Width - 1 ? x + 1 : std::max(x - 1, 0);
            for (int ch = 0; ch < 3; ++ch) {
                // The left neighbour comes from row, which already holds this row's new values;
                // the right one is still old. Example w = 4, four neighbours of 100 and a centre
                // of 200: (400+800)/8 = 150.
                const std::int64_t sum = std::int64_t(row[std::size_t(3 * xl + ch)]) + row[std::size_t(3 * xr + ch)] +
                                         above[3 * x + ch] + below[3 * x + ch] +
                                         w * row[std::size_t(3 * x + ch)];
                row[std::size_t(3 * x + ch)] = clampByte(sum / (w + 4));
            }
        }
        SetLine(y, row.data());
    }
}

void TzFastBmp::Blur(int v) {
    // Further than the bitmap's size the mirrored neighbours would fall outside it.
    v = std::clamp(v, 0, std::max(std::min(Width, Height) - 1, 0));
    if (v == 0) return;
    for (int y = 0; y < Height; ++y) {
        const int yu = y - v < 0 ? y : y - v;
        // Past the bottom the row Height - y is used. With v at most Height - 1 it lies in 1..v,
        // so it is inside the buffer. Example: Height 10, v 3, y 8 gives 2. The top edge uses the
        // pixel's own row instead.
        const int yl = y + v >= Height ? Height - y : y + v;
        for (int x = 0; x < Width; ++x) {
            const int xl = x - v < 0 ? x : x - v;
            const int xr = x + v >= Width ? Width - x : x + v;
            std::uint8_t* p = px(x, y);
            const std::uint8_t* ul = px(xl, yu);
            const std::uint8_t* ll = px(xl, yl);
            const std::uint8_t* ur = px(xr, yu);
            const std::uint8_t* lr = px(xr, yl);
            // Pixels already blurred feed the later ones, and the division truncates: 10+20+30+41
            // gives 25.
            for (int ch = 0; ch < 3; ++ch) p[ch] = std::uint8_t((ul[ch] + ll[ch] + ur[ch] + lr[ch]) / 4);
        }
    }
}

void TzFastBmp::GaussianBlur(int v) {
    v = std::clamp(v, 0, std::max(std::min(Width, Height) - 1, 0));
    // Example v = 3: Blur(3), Blur(2), Blur(1), each radius already inside the range Blur accepts.
    for (int i = v; i >= 1; --i) Blur(i);
}

}  // namespace controls
