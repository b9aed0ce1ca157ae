/*
 * Turns raw widget events into the control's mouse signals and runs every event through
 * Application::guarded. OnClick needs a left press followed by a left release inside the control,
 * while OnDblClick fires on a left double-click by itself.
 */
#include "controls/zcGraphicControl.h"

#include "controls/Application.h"

#include <QEnterEvent>
#include <QMouseEvent>

namespace controls {

bool TzcGraphicControl::event(QEvent* event) {
    bool handled = false;
    // If the base handler does not return normally, handled stays false and the event counts as
    // unhandled.
    Application::guarded([&] { handled = QWidget::event(event); });
    return handled;
}

void TzcGraphicControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
}

void TzcGraphicControl::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit OnMouseEnter();
}

void TzcGraphicControl::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit OnMouseLeave();
}

void TzcGraphicControl::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) fPressed = true;
}

void TzcGraphicControl::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Any release clears fPressed; because of the position test, pressing, dragging out and
    // releasing gives no click.
    const bool click = fPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    fPressed = false;
    if (click) emit OnClick();
}

void TzcGraphicControl::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit OnDblClick();
}

}  // namespace controls
