// 24-bit top-down pixel buffer (blue, green, red per pixel, rows 4-byte aligned) with a table
// of row addresses, and the pixel effects that work on it.
#pragma once

#include "controls/Gdi.h"

#include <QImage>

#include <cstdint>
#include <vector>

class QPainter;

namespace controls {

class TzFastBmp {
public:
    TzFastBmp(int width, int height);
    // The same size as bmp, filled with its pixels.
    explicit TzFastBmp(const QImage& bmp);
    TzFastBmp(const TzFastBmp&) = delete;
    TzFastBmp& operator=(const TzFastBmp&) = delete;

    // The colour ($BBGGRR) of a pixel, or -1 (as TColor) outside the buffer.
    gdi::TColor GetPixel(int x, int y) const;
    // Stores the colour (system colours resolved); nothing outside the buffer.
    void SetPixel(int x, int y, gdi::TColor color);
    std::uint8_t* GetLine(int y) { return CalcSet[std::size_t(y)]; }
    // Copies Width x 3 bytes into / out of row y.
    void SetLine(int y, const std::uint8_t* line);
    void GetScanLine(int y, std::uint8_t* line) const;
    // Draws the buffer 1:1 at (x, y).
    void Draw(QPainter& painter, int x, int y) const;
    void Draw(gdi::Canvas& canvas, int x, int y) const;
    // The buffer as a 32-bit image.
    QImage ToImage() const;

    // c := clamp(c + r - n div 2), r uniform in 0..n-1, drawn per channel (red, green, blue);
    // nothing for n <= 0.
    void ColorNoise(int n);
    // One r per pixel, added to all three channels.
    void BWNoise(int n);
    void Contrast(int v);
    void Saturation(int v);
    // Weighted average with the four neighbours (centre weight v, at least 0), in place.
    void Sharpen(int v);
    // Average of the four corners v pixels away, in place; v is held within
    // 0..min(Width, Height) - 1 and 0 changes nothing.
    void Blur(int v);
    // Blur(v), Blur(v - 1), ... Blur(1), v held as for Blur.
    void GaussianBlur(int v);

    // Seeds the generator of the noise effects (tests use a fixed seed).
    static void SetRandomSeed(std::uint32_t seed);

    int Width = 0;
    int Height = 0;
    int Size = 0;  // bytes of pixel data
    int RowI = 0;  // bytes per row, 4-byte aligned
    std::uint8_t* Bits = nullptr;
    std::vector<std::uint8_t*> CalcSet;

private:
    void init();
    std::uint8_t* px(int x, int y) { return CalcSet[std::size_t(y)] + 3 * x; }

    QImage Handle;  // Format_BGR888, owns Bits
};

}  // namespace controls
