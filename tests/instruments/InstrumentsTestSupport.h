// Helpers of the instrument tests: one application object, synthetic mouse input and pixels read
// back from a widget's own rendering ($BBGGRR).
#pragma once

#include "controls/Gdi.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

namespace insttest {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "test_instruments";
    static char* argv[] = {name, nullptr};
    static QApplication* a = qobject_cast<QApplication*>(QCoreApplication::instance())
                                 ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                 : new QApplication(argc, argv);
    return *a;
}

inline void mouse(QWidget* w, QEvent::Type type, QPoint p) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons(Qt::NoButton)
                                                                     : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
inline void click(QWidget* w, QPoint p) {
    mouse(w, QEvent::MouseButtonPress, p);
    mouse(w, QEvent::MouseButtonRelease, p);
}
// Press, release, double click, release: what the platform sends for a double click.
inline void doubleClick(QWidget* w, QPoint p) {
    click(w, p);
    mouse(w, QEvent::MouseButtonDblClick, p);
    mouse(w, QEvent::MouseButtonRelease, p);
}

inline QImage look(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }
inline gdi::TColor px(const QImage& img, int x, int y) { return gdi::FromQColor(QColor(img.pixel(x, y))); }
inline gdi::TColor px(const QImage& img, QPointF p) { return px(img, int(p.x()), int(p.y())); }

}  // namespace insttest
