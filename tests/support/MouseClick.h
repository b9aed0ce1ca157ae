// A left-button click on a widget, as the window system delivers it: a press, then a release.
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace testsupport {

// Pressed at `pressAt` and released at `releaseAt`, in the widget's own coordinates.
inline void mousePressRelease(QWidget* w, QPointF pressAt, QPointF releaseAt) {
    QMouseEvent press(QEvent::MouseButtonPress, pressAt, w->mapToGlobal(pressAt), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, releaseAt, w->mapToGlobal(releaseAt), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// At `at`, in the widget's own coordinates.
inline void mouseClickAt(QWidget* w, QPointF at) { mousePressRelease(w, at, at); }

// In the middle of the widget.
inline void mouseClick(QWidget* w) { mouseClickAt(w, QPointF(w->width() / 2.0, w->height() / 2.0)); }

}  // namespace testsupport
