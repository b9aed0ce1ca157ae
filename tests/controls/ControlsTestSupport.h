// Helpers of the control tests: one application object, synthetic input and
// pixels read back from the widget's own rendering.
#pragma once

#include "controls/Gdi.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace ctltest {

// Reuses the running QApplication if there is one and otherwise creates it once. argc and argv are
// static because QApplication keeps references to them for its whole lifetime.
inline QApplication& app() {
    static int argc = 1;
    static char name[] = "test_controls";
    static char* argv[] = {name, nullptr};
    static QApplication* a = qobject_cast<QApplication*>(QCoreApplication::instance())
                                 ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                 : new QApplication(argc, argv);
    return *a;
}

inline void mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
    // The held buttons are none on a release, the left button on a move (so every move reads as a
    // drag), and otherwise the button pressed.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons(Qt::NoButton)
                                  : type == QEvent::MouseMove      ? Qt::MouseButtons(Qt::LeftButton)
                                                                   : Qt::MouseButtons(button);
    // A move carries no triggering button; only presses, releases and double clicks name one.
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : button;
    // sendEvent delivers the event synchronously, so callers can check state on the very next
    // line.
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
inline void press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonPress, p, b);
}
inline void moveTo(QWidget* w, QPoint p) { mouse(w, QEvent::MouseMove, p); }
inline void release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonRelease, p, b);
}
inline void click(QWidget* w, QPoint p) {
    press(w, p);
    release(w, p);
}

// Returns whether the event was accepted.
inline bool key(QWidget* w, QEvent::Type type, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    // Only Space carries text, a single blank; every other key is sent with empty text.
    QKeyEvent e(type, k, m, k == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QCoreApplication::sendEvent(w, &e);
    return e.isAccepted();
}

// grab() paints the widget into a pixmap even when it is not shown, so pixel tests need no visible
// window.
inline QImage render(QWidget* w) { return w->grab().toImage(); }
// Converts the pixel to TColor so it can be compared directly with gdi constants.
inline gdi::TColor px(const QImage& img, int x, int y) { return gdi::FromQColor(QColor(img.pixel(x, y))); }

}  // namespace ctltest
