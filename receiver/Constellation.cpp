/*
 * Paints the core's points and offsets into new images, each returned empty when a size is zero or
 * negative.
 */
#include "receiver/Constellation.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace receiver {

QImage DrawConstellationImage(const std::array<IQPoint, ConstellationRing::kPoints>& points, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        p.setPen(QColor(0, 128, 0));
        p.setBrush(Qt::NoBrush);
        p.drawLine(0, height / 2, width, height / 2);
        p.drawLine(width / 2, 0, width / 2, height);
        // The circle is inset a tenth on each side; for width 100 it spans from 10 with a width of
        // 79.
        const int l = width / 10, t = height / 10, r = width * 9 / 10, b = height * 9 / 10;
        p.drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
    }
    const QRgb yellow = qRgb(255, 255, 0);
    for (const IQPoint& pt : points) {
        const int x = width / 2 + pt.i;
        const int y = height / 2 + pt.q;
        // Points are offsets from the centre, and those outside the picture are dropped.
        if (x >= 0 && y >= 0 && x < width && y < height) img.setPixel(x, y, yellow);
    }
    return img;
}

QImage DrawDerotTraceImage(const DerotTrace& trace, int wt, int ht, std::int32_t deviationTarget, int scanWidthItem,
                           const QColor& highlight) {
    if (wt <= 0 || ht <= 0) return {};
    QImage img(wt, ht, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setPen(highlight);
    p.drawLine(wt / 2, 0, wt / 2, ht);
    QPointF pen(wt / 2, ht);
    p.setPen(QColor(255, 255, 0));
    const int k = std::clamp(scanWidthItem, 0, 6);
    // The half-range halves with each item: 8000 for item 0 and 125 for item 6, the clamp's upper
    // end.
    const double R = 16000.0 / static_cast<double>(1 << (k + 1));
    const int count = std::min<int>(trace.Count(), ht);
    const int last = trace.Last();
    for (int i = 0; i < count; ++i) {
        // Walks back from the last sample; once i reaches last, positions go on from last+count-i
        // downward.
        const int pos = i < last ? last - i : last + count - i;
        // A difference of R reaches the edge: with wt 200, R 8000 and target-sample 4000, d is 50
        // and x is 50.
        const double d = std::nearbyint((deviationTarget - trace.Sample(pos)) / R * (wt / 2));
        const QPointF to(wt / 2 - d, ht - i - 1);
        p.drawLine(pen, to);
        pen = to;
    }
    return img;
}

}  // namespace receiver
