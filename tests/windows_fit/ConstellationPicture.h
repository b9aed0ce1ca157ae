// The constellation's picture as the X server shows it: what of its green cross and circle and of
// its yellow samples a screen shot of an area holds.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <sstream>
#include <string>

namespace fittest {

// An area of the screen (global coordinates) as shown.
inline QImage ScreenArea(const QRect& r) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A widget's area of the screen as shown.
inline QImage ShownOnScreen(const QWidget* w) { return ScreenArea(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())); }

struct Constellation {
    int cross = 0;    // green (or lit) pixels on the middle row and column
    int circle = 0;   // green pixels away from the cross
    int samples = 0;  // yellow pixels away from the centre
    bool shown(const QImage& img) const {
        return cross >= img.width() + img.height() - 20 && circle >= 150 && samples >= 16;
    }
};

inline Constellation Read(const QImage& img) {
    const QRgb green = qRgb(0, 128, 0), yellow = qRgb(255, 255, 0);
    const int cx = img.width() / 2, cy = img.height() / 2;
    Constellation c;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            const bool onCross = x == cx || y == cy;
            if (onCross && (p == green || p == yellow)) ++c.cross;
            if (std::abs(x - cx) > 2 && std::abs(y - cy) > 2 && p == green) ++c.circle;
            if ((x != cx || y != cy) && p == yellow) ++c.samples;
        }
    return c;
}

inline std::string Describe(const Constellation& c) {
    std::ostringstream s;
    s << "cross " << c.cross << ", circle " << c.circle << ", yellow samples " << c.samples;
    return s.str();
}

}  // namespace fittest
