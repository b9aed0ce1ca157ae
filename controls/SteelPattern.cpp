/*
 * Hands out the shared brush images: the steel one from gdi, the grey dots built here.
 */
#include "controls/SteelPattern.h"

#include "controls/Gdi.h"

namespace controls {

const QImage& SteelPattern() { return gdi::SteelPattern(); }

const QImage& GreyDotPattern() {
    // A function-local static, built on the first call only.
    static const QImage pattern = [] {
        QImage img(12, 12, QImage::Format_RGB32);
        img.fill(qRgb(255, 255, 255));
        for (int y = 0; y < 12; y += 2)
            for (int x = 1; x < 12; x += 2) img.setPixel(x, y, qRgb(0x80, 0x80, 0x80));
        return img;
    }();
    return pattern;
}

}  // namespace controls
