// A left-button click on a widget, as the window system delivers it: a press, then a release.
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace testsupport {

// At `at`, in the widget's own coordinates.
inline void mouseClickAt(QWidget* w, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// In the middle of the widget.
inline void mouseClick(QWidget* w) { mouseClickAt(w, QPointF(w->width() / 2.0, w->height() / 2.0)); }

}  // namespace testsupport
