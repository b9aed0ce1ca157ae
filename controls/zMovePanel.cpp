/*
 * A frame the operator drags with the left button: the press records the pointer, moves show an
 * outline in the parent, and the release moves the panel, runs DoUpdate, re-sticks it and, if the
 * pointer never moved, emits OnClick. StickToParent places the panel at a chosen edge, moving it
 * along one axis in old style or, otherwise, stretching it along that edge and keeping it there as
 * the parent is resized, through an event filter on the parent. Painting draws a background, a
 * raised edge and a centred caption. Every event goes through Application::guarded.
 */
#include "controls/zMovePanel.h"

#include "controls/Application.h"

#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

#include <algorithm>
#include <cstdint>

namespace controls {

TzMovePanel::TzMovePanel(QWidget* parent) : QFrame(parent) {
    fStick = stNone;
    // Brings a new panel above siblings created before it.
    raise();
    fOldStyle = true;
    resize(185, 41);
}

void TzMovePanel::setStickWhere(TzStickType value) {
    // Re-sticks even when the value is unchanged.
    fStick = value;
    StickToParent();
}

void TzMovePanel::setStickOldStyle(bool value) {
    if (value == fOldStyle) return;
    fOldStyle = value;
    StickToParent();
}

void TzMovePanel::setColor(gdi::TColor value) {
    if (value == fColor) return;
    fColor = value;
    update();
}

void TzMovePanel::setParentBackground(bool value) {
    if (value == fParentBackground) return;
    fParentBackground = value;
    update();
}

void TzMovePanel::setCaption(const QString& value) {
    if (value == fCaption) return;
    fCaption = value;
    update();
}

// Follows reparenting: the filter moves from the old parent to the new one. Resize tracking starts
// only with the first StickToParent.
void TzMovePanel::watchParent() {
    QWidget* p = parentWidget();
    if (p == fWatchedParent) return;
    if (fWatchedParent) fWatchedParent->removeEventFilter(this);
    fWatchedParent = p;
    if (p) p->installEventFilter(this);
}

void TzMovePanel::StickToParent() {
    raise();
    watchParent();
    QWidget* p = parentWidget();
    if (!p) return;
    if (!fOldStyle) {
        applyAlignment();
        return;
    }
    // Old style keeps the size and moves only along the chosen axis: stRight in a 400-wide parent
    // with a 185-wide panel gives x = 215.
    switch (fStick) {
    case stleft: move(0, y()); break;
    case stTop: move(x(), 0); break;
    case stRight: move(p->width() - width(), y()); break;
    case stBottom: move(x(), p->height() - height()); break;
    case stBoth: move(0, 0); break;
    case stNone: break;
    }
}

// The panel fills the chosen edge of its parent and follows the parent's size.
void TzMovePanel::applyAlignment() {
    QWidget* p = parentWidget();
    if (!p || fOldStyle) return;
    const int pw = p->width(), ph = p->height();
    switch (fStick) {
    case stleft: setGeometry(0, 0, width(), ph); break;
    case stTop:
    // In this style stBoth behaves like stTop.
    case stBoth: setGeometry(0, 0, pw, height()); break;
    case stRight: setGeometry(pw - width(), 0, width(), ph); break;
    case stBottom: setGeometry(0, ph - height(), pw, height()); break;
    case stNone: break;
    }
}

bool TzMovePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fWatchedParent && event->type() == QEvent::Resize) applyAlignment();
    // Resizes are watched but not consumed; the parent still handles them.
    return QFrame::eventFilter(watched, event);
}

// Hidden for a moment while it moves or takes its new bounds. A control of the panel that holds the
// keyboard focus hands it to the window (as the class library does), not, as Qt would, to the next
// control of the window, which may be any button (the one that quits, say).
void TzMovePanel::hideWhileMoving() {
    QWidget* focus = window()->focusWidget();
    if (focus && (focus == this || isAncestorOf(focus))) window()->setFocus(Qt::OtherFocusReason);
    hide();
}

void TzMovePanel::DoUpdate() {
    // Handlers get the current bounds by reference; after resize the width and height are read
    // back, since the widget may not take the requested size.
    int X = x(), Y = y(), W = width(), H = height();
    const bool wasHidden = isHidden();
    hideWhileMoving();
    emit OnBeforeUpdate(X, Y, W, H);
    resize(W, H);
    W = width();
    H = height();
    // 64-bit sums keep left + W from overflowing. With parent width 300, W 185 and X 200, left
    // becomes 300 - 185 - 1 = 114.
    std::int64_t left = X, top = Y;
    QWidget* p = parentWidget();
    if (p && !p->isWindow()) {
        if (left + W > p->width()) left = std::int64_t(p->width()) - W - 1;
        if (top + H > p->height()) top = std::int64_t(p->height()) - H - 1;
    }
    // Last, so that a panel larger than its parent still starts at its left or top edge.
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    move(int(left), int(top));
    // Restores the visibility the panel had before the move.
    setVisible(!wasHidden);
}

void TzMovePanel::showOutline(const QRect& inParent) {
    if (!fOutline) {
        // Created once, as a child of the parent, so its geometry is in the parent's coordinates.
        fOutline = new QRubberBand(QRubberBand::Rectangle, parentWidget());
        fOutline->setObjectName(QStringLiteral("MoveOutline"));
    }
    fOutline->setGeometry(inParent);
    fOutline->show();
    fOutline->raise();
}

void TzMovePanel::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint pt = event->position().toPoint();
    fRect = geometry();
    fMoving = true;
    fLeft = fX = pt.x();
    fTop = fY = pt.y();
    showOutline(fRect);
}

void TzMovePanel::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (!fMoving) return;
    const QPoint pt = event->position().toPoint();
    fX = pt.x();
    fY = pt.y();
    // The panel itself stays put during the drag, so pointer deltas are in fixed coordinates:
    // panel at (50, 40), pressed at (10, 5), pointer at (30, 25) puts the outline at (70, 60).
    fRect = QRect(x() + fX - fLeft, y() + fY - fTop, width(), height());
    showOutline(fRect);
}

void TzMovePanel::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    if (fMoving) {
        fMoving = false;  // before any handler runs, which may throw
        if (fOutline) fOutline->hide();
        const QPoint pt = event->position().toPoint();
        // A release at the press point counts as a click: the panel is not moved, but DoUpdate and
        // StickToParent still run before OnClick.
        const bool moved = pt.x() != fLeft || pt.y() != fTop;
        if (moved) {
            const bool wasHidden = isHidden();
            hideWhileMoving();
            move(x() + pt.x() - fLeft, y() + pt.y() - fTop);
            setVisible(!wasHidden);
        }
        DoUpdate();
        StickToParent();
        if (!moved) emit OnClick();
    }
    // Also clears the flag after a release of another button.
    fMoving = false;
}

void TzMovePanel::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    QImage img(size(), QImage::Format_ARGB32_Premultiplied);
    // With ParentBackground, the image starts transparent rather than in Color.
    img.fill(fParentBackground ? QColor(Qt::transparent) : gdi::ToQColor(fColor));
    {
        gdi::Canvas c(img);
        c.Font = font();
        gdi::TRect r = gdi::Rect(0, 0, width(), height());
        // BF_ADJUST leaves r as the area inside the edge, and the caption is centred in that area.
        gdi::DrawEdge(c, r, gdi::BDR_RAISEDINNER, gdi::BF_RECT | gdi::BF_ADJUST);
        if (!fCaption.isEmpty()) {
            c.FontColor = gdi::clBtnText;
            c.DrawText(fCaption, r, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
        }
    }
    QPainter p(this);
    p.drawImage(QPoint(0, 0), img);
}

void TzMovePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit OnResize();
}

void TzMovePanel::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit OnMouseEnter();
}

void TzMovePanel::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit OnMouseLeave();
}

bool TzMovePanel::event(QEvent* event) {
    bool handled = false;
    // If the call throws, handled stays false.
    Application::guarded([&] { handled = QFrame::event(event); });
    return handled;
}

}  // namespace controls
