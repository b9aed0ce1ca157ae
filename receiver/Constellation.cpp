#include "receiver/Constellation.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace receiver {

void ConstellationRing::TakeSample(const ReadPoint& read, double scale, int width, int height) {
    const int hx = width / 2 - 2;
    const int hy = height / 2 - 2;
    for (int n = 0; n < kBatch; ++n) {
        std::int32_t i = 0, q = 0;
        if (!read || !read(i, q)) continue;
        const auto scaled = [scale](std::int32_t v) {
            const double s = std::nearbyint(v * scale);
            return static_cast<std::int32_t>(std::clamp(s, -128.0, 128.0));
        };
        i = scaled(i);
        q = scaled(q);
        lastBatch_[static_cast<std::size_t>(n)] = {i, q};
        points_[static_cast<std::size_t>(writeIndex_ + n)] = {hx * i / 128, hy * q / 128};
    }
    writeIndex_ = static_cast<std::uint16_t>(writeIndex_ + kBatch);
    if (writeIndex_ > kPoints - 1) writeIndex_ = 0;
}

void ConstellationRing::Clear() {
    points_.fill({});
    writeIndex_ = 0;
}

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
        const int l = width / 10, t = height / 10, r = width * 9 / 10, b = height * 9 / 10;
        p.drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
    }
    const QRgb yellow = qRgb(255, 255, 0);
    for (const IQPoint& pt : points) {
        const int x = width / 2 + pt.i;
        const int y = height / 2 + pt.q;
        if (x >= 0 && y >= 0 && x < width && y < height) img.setPixel(x, y, yellow);
    }
    return img;
}

void DerotTrace::Init() {
    ready_ = true;
    count_ = 0;
    last_ = 0;
}

void DerotTrace::Memorise(std::int32_t deviation, int ht) {
    ht = std::clamp(ht, 1, kSamples);
    if (count_ < ht) {
        ++count_;
        last_ = count_;
    } else {
        ++last_;
        if (last_ > ht) last_ = 1;
    }
    samples_[static_cast<std::size_t>(last_ - 1)] = deviation;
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
    const double R = 16000.0 / static_cast<double>(1 << (k + 1));
    const int count = std::min<int>(trace.Count(), ht);
    const int last = trace.Last();
    for (int i = 0; i < count; ++i) {
        const int pos = i < last ? last - i : last + count - i;
        const double d = std::nearbyint((deviationTarget - trace.Sample(pos)) / R * (wt / 2));
        const QPointF to(wt / 2 - d, ht - i - 1);
        p.drawLine(pen, to);
        pen = to;
    }
    return img;
}

}  // namespace receiver
