// Base of the display controls that only report the mouse (scope trace, bar
// spectrum): OnMouseEnter and OnMouseLeave, OnClick for a left press and
// release inside the control, OnDblClick, a repaint on palette and style
// changes, and an exception thrown by one of their handlers shown at the
// control's own event entry (it never unwinds through the toolkit).
#pragma once

#include <QWidget>

namespace controls {

class TzcGraphicControl : public QWidget {
    Q_OBJECT
public:
    explicit TzcGraphicControl(QWidget* parent = nullptr) : QWidget(parent) {}

signals:
    void OnPaint();
    void OnMouseEnter();
    void OnMouseLeave();
    void OnClick();
    void OnDblClick();

protected:
    // Shows an exception thrown by a handler of this control and goes on.
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool fPressed = false;
};

}  // namespace controls
