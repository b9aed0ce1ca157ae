// The operator's pointer on a window on a real screen, and the pixels a panel shows there: for the
// tests of the panels the operator drags.
#pragma once

#include <QImage>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace fittest {

// The pixels in which two pictures differ (all of them when their sizes differ).
inline int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) | 0xFF000000u) != (b.pixel(x, y) | 0xFF000000u);
    return n;
}

// Mouse events as the window system hands them to the window: each goes to the control under the
// pointer, and on to the widgets holding it where that control leaves it. Points are in `w`'s
// coordinates.
inline void Drag(QWidget* w, QPoint from, QPoint by) {
    QWindow* window = w->window()->windowHandle();
    const QPoint start = w->mapTo(w->window(), from);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(window, start + by * step / 4);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + by);
}

inline void Click(QWidget* w, QPoint p) {
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), p));
}

}  // namespace fittest
