/*
 * Image helpers for the reports: JPEG encoding into memory, reading a PNG file, and a hand-written
 * bilinear resize.
 */
#include "receiver/ReportPictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <cmath>

namespace receiver {

QByteArray EncodeJpeg(const QImage& picture, int quality) {
    // A null picture gives an empty array before any writer is made.
    if (picture.isNull()) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter w(&buffer, "jpeg");
    w.setQuality(quality);
    // JPEG holds no alpha: encode the colours.
    if (!w.write(picture.hasAlphaChannel() ? picture.convertToFormat(QImage::Format_RGB32) : picture)) return {};
    return out;
}

QImage BMPdePNG(const QString& fileName) {
    QImageReader r(fileName, "png");
    QImage img;
    // A read that fails gives a null image rather than a partial one.
    if (!r.read(&img)) return {};
    if (img.hasAlphaChannel()) return img.convertToFormat(QImage::Format_ARGB32);
    return img;
}

void SmoothResize(QImage& picture, int newWidth, int newHeight) {
    const int ow = picture.width();
    const int oh = picture.height();
    // The bilinear blend needs a pair of neighbouring pixels on each axis, so an image under 2×2
    // is left untouched.
    if (ow < 2 || oh < 2 || newWidth <= 0 || newHeight <= 0) return;
    // In RGB888 each pixel is 3 bytes, which the index arithmetic below relies on.
    const QImage src = picture.convertToFormat(QImage::Format_RGB888);
    QImage dst(newWidth, newHeight, QImage::Format_RGB888);
    // With ow=4 and newWidth=6, xscale is 2; x=5 samples sx=2.5, so ix=2 and fx=0.5, an even blend
    // of source columns 2 and 3. Clamping ix to ow-2 keeps ix+1 inside the row.
    const double xscale = static_cast<double>(newWidth) / (ow - 1);
    const double yscale = static_cast<double>(newHeight) / (oh - 1);
    for (int y = 0; y < newHeight; ++y) {
        const double sy = y / yscale;
        const int iy = std::min(static_cast<int>(sy), oh - 2);
        const double fy = sy - iy;
        const uchar* r0 = src.constScanLine(iy);
        const uchar* r1 = src.constScanLine(iy + 1);
        uchar* out = dst.scanLine(y);
        for (int x = 0; x < newWidth; ++x) {
            const double sx = x / xscale;
            const int ix = std::min(static_cast<int>(sx), ow - 2);
            const double fx = sx - ix;
            for (int c = 0; c < 3; ++c) {
                const double v = r0[ix * 3 + c] * (1 - fx) * (1 - fy) + r0[(ix + 1) * 3 + c] * fx * (1 - fy) +
                                 r1[ix * 3 + c] * (1 - fx) * fy + r1[(ix + 1) * 3 + c] * fx * fy;
                // The weighted sum is rounded and held to 0..255 before it is stored as a byte.
                out[x * 3 + c] = static_cast<uchar>(std::clamp(std::nearbyint(v), 0.0, 255.0));
            }
        }
    }
    picture = dst;
}

}  // namespace receiver
