// Shared helpers of the drawing tests: one application object for the whole program (made on
// first use, as the test runner owns main) and pixel reads in $BBGGRR.
#pragma once

#include "controls/Application.h"
#include "controls/Gdi.h"

#include <QImage>
#include <QWidget>

namespace testapp {

inline controls::Application& app() {
    static int argc = 1;
    static char arg0[] = "test_controls_draw";
    static char* argv[] = {arg0, nullptr};
    static auto* application = new controls::Application(argc, argv);
    return *application;
}

// What the widget shows now, as an image of its size.
inline QImage look(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

inline gdi::TColor pixel(const QImage& img, int x, int y) { return gdi::FromQColor(QColor(img.pixel(x, y))); }

}  // namespace testapp
