/*
 * Implements owner-drawn caption controls and their push-button input on top of QWidget.
 * TzcCaptionControl keeps the caption's mnemonic shortcut registered and turns Qt focus, hover and
 * change events into virtual hooks followed by signals. TzcPushControl drives fDown, fDraging and
 * fClickPending from the left button, space and Enter, so that a press followed by a release
 * inside the control ends in Click(). The PushInput flags decide how double clicks and modified
 * Enter behave.
 */
#include "controls/zcButtonBase.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcutEvent>

namespace controls {

using namespace gdi;

// --------------------------------------------------------- TzcCaptionControl

TzcCaptionControl::TzcCaptionControl(QWidget* parent, TColor color, TAlignment align)
    : QWidget(parent), fAlign(align), fColor(color) {
    // Qt does not clear the background before painting, so every subclass must paint its whole
    // rectangle. StrongFocus makes TabStop true from the start.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void TzcCaptionControl::setCaption(const QString& v) {
    if (v == fCaption) return;
    fCaption = v;
    // The old mnemonic is released first. A caption without an accelerator leaves fShortcutId at
    // 0, which event() reads as no shortcut.
    if (fShortcutId != 0) releaseShortcut(fShortcutId);
    fShortcutId = 0;
    const QKeySequence seq = QKeySequence::mnemonic(fCaption);
    if (!seq.isEmpty()) fShortcutId = grabShortcut(seq);
    update();
}

void TzcCaptionControl::setAlignment(TAlignment v) {
    if (v == fAlign) return;
    fAlign = v;
    update();
}
void TzcCaptionControl::setMultipleLines(bool v) {
    fMulti = v;
    update();
}
void TzcCaptionControl::setWordWrap(bool v) {
    fWordWrap = v;
    update();
}
void TzcCaptionControl::setHorzAlign(zbHorzAlign v) {
    fHorzAlign = v;
    update();
}
void TzcCaptionControl::setColor(TColor v) {
    fColor = v;
    update();
}
void TzcCaptionControl::setFontColor(TColor v) {
    fFontColor = v;
    update();
}
// false keeps focus by click but takes the control out of the tab chain.
void TzcCaptionControl::setTabStop(bool v) { setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus); }

void TzcCaptionControl::PaintCaption(Canvas& c, const TRect& r, const QFont& f) const {
    // The canvas font is set first so the caption is measured and drawn with f.
    c.Font = f;
    DrawCaption(c, fCaption, r, CaptionFormat(fAlign, fHorzAlign, fMulti, fWordWrap), isEnabled(), fFontColor);
}

bool TzcCaptionControl::event(QEvent* e) {
    // Only this control's own shortcut id reaches Accelerator(); when it returns false the event
    // falls through to QWidget::event.
    if (e->type() == QEvent::Shortcut && fShortcutId != 0 &&
        static_cast<QShortcutEvent*>(e)->shortcutId() == fShortcutId && Accelerator())
        return true;
    return QWidget::event(e);
}

void TzcCaptionControl::enterEvent(QEnterEvent* e) {
    // The hook runs before the signal, so OnMouseEnter handlers see what the hook changed.
    if (e) QWidget::enterEvent(e);
    MouseEntered();
    emit OnMouseEnter();
}

void TzcCaptionControl::leaveEvent(QEvent* e) {
    MouseLeft();
    if (e) QWidget::leaveEvent(e);
    emit OnMouseLeave();
}

void TzcCaptionControl::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    FocusChanged(true);
    update();
    emit OnEnter();
}

void TzcCaptionControl::focusOutEvent(QFocusEvent* e) {
    FocusChanged(false);
    QWidget::focusOutEvent(e);
    update();
    emit OnExit();
}

void TzcCaptionControl::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    switch (e->type()) {
        case QEvent::EnabledChange:
            // The hook comes before the repaint so the new enabled look is what gets painted.
            EnabledChanged();
            update();
            break;
        case QEvent::FontChange:
        case QEvent::PaletteChange:
            update();
            break;
        default:
            break;
    }
}

// ------------------------------------------------------------ TzcPushControl

namespace {

bool noShiftCtrlAlt(const QKeyEvent* e) {
    // Only shift, control and alt are tested, so the keypad modifier carried by the numeric Enter
    // key still counts as a plain key.
    return (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

TzcPushControl::TzcPushControl(QWidget* parent, TColor color, PushInput input)
    : TzcCaptionControl(parent, color, taCenter), fInput(input) {}

void TzcPushControl::setHighLightColor(TColor v) {
    if (v == fHigh) return;
    fHigh = v;
    update();
}

void TzcPushControl::setShadowColor(TColor v) {
    if (v == fShadow) return;
    fShadow = v;
    update();
}

void TzcPushControl::setDown(bool v) {
    if (v == fDown) return;
    fDown = v;
    repaint();
}

bool TzcPushControl::Accelerator() {
    // Returns true whether or not the click ran, so this control always consumes its shortcut.
    if (CanFocus(this)) KeyboardClick();
    return true;
}

void TzcPushControl::SpaceReleased() {
    // fDown is cleared directly rather than through setDown, so no repaint is forced before
    // KeyboardClick.
    fDown = false;
    KeyboardClick();
}

void TzcPushControl::FocusChanged(bool focused) {
    // Losing focus drops a keyboard press or a drag in progress, so a later release does not
    // click.
    if (!focused) {
        fDown = false;
        fDraging = false;
    }
    HoverRefresh();
}

void TzcPushControl::EnabledChanged() { HoverRefresh(); }

void TzcPushControl::MouseEntered() {
    if (fAutoFocus && !hasFocus() && CanFocus(this)) setFocus(Qt::MouseFocusReason);
}

void TzcPushControl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    e->accept();
    // Every left press sets fClickPending. PressCounts and the checks below decide only the
    // pressed look and dragging; the release position alone decides the click.
    fClickPending = true;
    const QPoint p = e->position().toPoint();
    const bool counts = PressCounts(p);
    if (isEnabled() && rect().contains(p) && counts) {
        if (!fDown) {
            setFocus(Qt::MouseFocusReason);
            setDown(true);
        }
        fDraging = true;
    }
}

void TzcPushControl::mouseDoubleClickEvent(QMouseEvent* e) {
    mousePressEvent(e);
    // Qt sends press, release, double-click, release. The double-click is handled as a press.
    // Without secondPressClicks the pending click is dropped, so a double click gives one Click,
    // from the first release.
    if (e->button() == Qt::LeftButton && !fInput.secondPressClicks) fClickPending = false;
}

void TzcPushControl::mouseMoveEvent(QMouseEvent* e) {
    // While dragging, the pressed look follows the pointer: it pops up outside the rectangle and
    // goes down again back inside.
    if (fDraging) setDown(rect().contains(e->position().toPoint()));
    QWidget::mouseMoveEvent(e);
}

void TzcPushControl::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    e->accept();
    const bool click = fClickPending && rect().contains(e->position().toPoint());
    fClickPending = false;
    // Click runs before dragging is cleared, so it still sees IsDown and IsDragging as they were
    // at release.
    if (click) Click();
    if (fDraging) {
        fDraging = false;
        setDown(false);
        HoverRefresh();
    }
}

void TzcPushControl::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space) {
        e->accept();
        // Auto-repeat and a press while already down are ignored. Setting fDraging false marks the
        // press as a keyboard one, which keyReleaseEvent requires.
        if (e->isAutoRepeat() || fDown) return;
        setFocus(Qt::OtherFocusReason);
        HoverRefresh();
        fDraging = false;
        setDown(true);
        return;
    }
    // Enter clicks only the focused control; with enterNeedsPlainKey, Enter held with shift,
    // control or alt goes on to QWidget.
    if (isEnterKey(e->key()) && (!fInput.enterNeedsPlainKey || noShiftCtrlAlt(e)) && hasFocus() &&
        CanFocus(this)) {
        e->accept();
        KeyboardClick();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TzcPushControl::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space) {
        e->accept();
        if (e->isAutoRepeat()) return;
        // A space released during a mouse drag does not click; the mouse release decides instead.
        if (fDown && !fDraging) SpaceReleased();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

}  // namespace controls
