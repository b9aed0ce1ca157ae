/*
 * Paints an owned push button and keeps its state in step with the pointer and the keyboard. Each
 * paint draws the face, an optional 3D bevel, an optional black default frame, the caption and a
 * focus rectangle into a buffered canvas. In the flat look, fMouseInCtrl records whether the
 * pointer is over the button; HoverRefresh, MouseEntered and MouseLeft keep it current. A Default
 * or Cancel button installs an event filter on its window to catch Enter and Esc. Click clears the
 * press and drag state, ends a QDialog with ModalResult and then emits OnClick.
 */
#include "controls/zColorBtn.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace controls {

using namespace gdi;

namespace {

// True only when Shift, Ctrl and Alt are all up; other modifiers are ignored, so keypad Enter,
// which carries the keypad modifier, still counts.
bool noShiftCtrlAlt(const QKeyEvent* e) {
    return (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

TzColorBtn::TzColorBtn(QWidget* parent)
    : TzcPushControl(parent, clWindow, {.secondPressClicks = false, .enterNeedsPlainKey = true}) {
    // Mouse moves arrive even with no button held, so mouseMoveEvent can resync the hover state.
    setMouseTracking(true);
    resize(89, 33);
}

void TzColorBtn::setShowFocus(bool v) {
    fShowFocusRect = v;
    update();
}
void TzColorBtn::setDefaultLook(TzcDefLook v) {
    if (v == fDeflook) return;
    fDeflook = v;
    update();
}
void TzColorBtn::setFlat(bool v) {
    if (v == fFlat) return;
    fFlat = v;
    // HoverRefresh does nothing unless the button is flat, so turning Flat on takes the hover
    // state from where the pointer is now.
    HoverRefresh();
    update();
}
void TzColorBtn::setCancel(bool v) {
    fCancel = v;
    updateDialogKeys();
}
void TzColorBtn::setDefault(bool v) {
    fDefault = v;
    updateDialogKeys();
    update();
}
void TzColorBtn::setHint(const QString& v) {
    fHint = v;
    setToolTip(fShowHint ? fHint : QString());
}
void TzColorBtn::setShowHint(bool v) {
    fShowHint = v;
    setToolTip(fShowHint ? fHint : QString());
}

bool TzColorBtn::IsActive() const {
    if (hasFocus()) return true;
    // When focus is on another TzColorBtn, that button answers Enter, so the Default button stays
    // out. Focus on a line edit leaves the Default button active.
    return fDefault && qobject_cast<TzColorBtn*>(QApplication::focusWidget()) == nullptr;
}

// Enter and Esc that no focused control took travel up to the window, where
// the Default and Cancel buttons pick them up.
void TzColorBtn::updateDialogKeys() {
    // Only Default or Cancel buttons need to watch their window.
    QWidget* win = (fDefault || fCancel) ? window() : nullptr;
    if (win == this) win = nullptr;
    // An unchanged window keeps its filter, so the filter is never installed twice.
    if (fKeyWindow == win) return;
    if (fKeyWindow) fKeyWindow->removeEventFilter(this);
    fKeyWindow = win;
    if (fKeyWindow) fKeyWindow->installEventFilter(this);
}

bool TzColorBtn::eventFilter(QObject* watched, QEvent* e) {
    if (watched == fKeyWindow && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (noShiftCtrlAlt(ke) && CanFocus(this)) {
            // Enter needs Default and IsActive; Esc only needs Cancel. Returning true consumes the
            // key, so the window does nothing more with it.
            if ((isEnterKey(ke->key()) && fDefault && IsActive()) || (ke->key() == Qt::Key_Escape && fCancel)) {
                Click();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TzColorBtn::HoverRefresh() {
    if (!fFlat || !isEnabled()) return;
    if (QApplication::widgetAt(QCursor::pos()) == this) {
        // The flag is set to the opposite state first, because MouseEntered and MouseLeft act only
        // on a change and would skip the repaint.
        fMouseInCtrl = false;
        enterEvent(nullptr);
    } else {
        fMouseInCtrl = true;
        leaveEvent(nullptr);
    }
}

void TzColorBtn::MouseEntered() {
    if (fFlat && !fMouseInCtrl && isEnabled()) {
        fMouseInCtrl = true;
        repaint();
    }
    TzcPushControl::MouseEntered();
}

void TzColorBtn::MouseLeft() {
    // While dragging, the hover look stays even after the pointer leaves.
    if (fFlat && fMouseInCtrl && !fDraging) {
        fMouseInCtrl = false;
        repaint();
    }
}

void TzColorBtn::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    emit OnDblClick();
    // The second press of a double click gives no click of its own.
    TzcPushControl::mouseDoubleClickEvent(e);
}

void TzColorBtn::mouseMoveEvent(QMouseEvent* e) {
    // Catches a pointer that is inside although no enter was recorded.
    if (!fMouseInCtrl) HoverRefresh();
    TzcPushControl::mouseMoveEvent(e);
}

void TzColorBtn::SpaceReleased() {
    Click();
    fDown = false;
    HoverRefresh();
    repaint();
}

bool TzColorBtn::event(QEvent* e) {
    // A new parent can mean a new window(), so the key filter moves with the button.
    if (e->type() == QEvent::ParentChange) updateDialogKeys();
    return TzcPushControl::event(e);
}

void TzColorBtn::Click() {
    fMouseInCtrl = false;
    HoverRefresh();
    fDown = false;
    fDraging = false;
    repaint();
    // The dialog's result is set before OnClick runs, so handlers run after done(); a ModalResult
    // of 0 leaves the dialog open.
    if (auto* dlg = qobject_cast<QDialog*>(window()); dlg != nullptr && fModalResult != 0) dlg->done(fModalResult);
    emit OnClick();
}

QSize TzColorBtn::sizeHint() const {
    QFont f = font();
    // Measured in bold because the focused or Default caption is drawn bold, so the hint fits both
    // looks.
    if (fDeflook == dlBold) f.setBold(true);
    const QFontMetrics m(f);
    const QStringList lines = fMulti ? fCaption.split(QRegularExpression("\r\n|\r|\n")) : QStringList{fCaption};
    int widest = 0;
    // The '&' accelerator marks take no room in the drawn caption.
    for (const QString& l : lines) widest = std::max(widest, m.horizontalAdvance(QString(l).remove('&')));
    return {widest + 10, m.height() * static_cast<int>(lines.size()) + 6};
}

QSize TzColorBtn::minimumSizeHint() const { return sizeHint(); }

void TzColorBtn::PaintFace(Canvas& c, int) {
    c.Brush.Style = BrushStyle::bsSolid;
    c.Brush.Color = fColor;
    c.FillRect(Rect(0, 0, width(), height()));
}

void TzColorBtn::paintEvent(QPaintEvent*) {
    const int W = width(), H = height();
    const int X = W - 1, Y = H - 1;
    const bool enabled = isEnabled();
    const bool focusOrDefault = hasFocus() || fDefault;
    PaintBuffered(this, fColor, [&](Canvas& c) {
        // Frame inset and press offset.
        const int f = (fDeflook == dlFrame && focusOrDefault) ? 1 : 0;
        const int d = fDown ? 1 : 0;
        // Face.
        PaintFace(c, d);
        // 3D frame.
        if (!fFlat || (fMouseInCtrl && enabled) || fDraging || fDown) {
            c.Pen.Width = 1;
            c.Pen.Color = fShadow;
            c.Polyline({{f, Y - f}, {f, f}, {X - f, f}});
            c.Polyline({{X - 1 - f, f + 1}, {X - 1 - f, Y - 1 - f}, {f, Y - 1 - f}});
            // Pressed swaps black and highlight, so the bevel looks sunken.
            c.Pen.Color = fDown ? clBlack : fHigh;
            c.Polyline({{f + 1, Y - f}, {f + 1, f + 1}, {X - f, f + 1}});
            c.Pen.Color = fDown ? fHigh : clBlack;
            c.Polyline({{X - f, -f}, {X - f, Y - f}, {f, Y - f}});
        }
        // Default frame.
        if (fDeflook == dlFrame && focusOrDefault) {
            c.Pen.Color = clBlack;
            c.Polyline({{0, 0}, {X, 0}, {X, Y}, {0, Y}, {0, 0}});
        }
        // Caption.
        TRect T = Rect(5, 5, X - 4, Y - 4);
        QFont fnt = font();
        if (fDeflook == dlBold) fnt.setBold(focusOrDefault);
        // A pressed, enabled caption moves one pixel right and down.
        if (enabled && fDown) OffsetRect(T, 1, 1);
        PaintCaption(c, T, fnt);
        // Focus rectangle.
        if (hasFocus() && enabled && fShowFocusRect) {
            TRect r = Rect(0, 0, W, H);
            // Example: an 89x33 button with f = 0 gives a focus rectangle from (3,3) to (86,30).
            InflateRect(r, -(3 + f), -(3 + f));
            c.DrawFocusRect(r);
        }
    });
    emit OnPaint();
}

}  // namespace controls
