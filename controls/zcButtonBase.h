// Bases of the owner-drawn controls with a caption.
//
// TzcCaptionControl: the caption and its accelerator, the caption layout
// (Alignment, HorzAlign, MultipleLines, WordWrap), Color, FontColor, TabStop,
// Tag, the focus, enter/leave and enabled/font/colour notifications. The
// controls tell their own reactions through small hooks.
//
// TzcPushControl: the push-button input of the colour buttons and the lamp
// switches: pressed and dragging states that follow the left button and the
// space key, Enter on the focused control, a press dropped on losing the
// focus, AutoFocus on mouse enter, and the 3D colours.
#pragma once

#include "controls/Gdi.h"

#include <QWidget>

namespace controls {

class TzcCaptionControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(gdi::TAlignment Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(bool MultipleLines READ MultipleLines WRITE setMultipleLines)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE setWordWrap)
    Q_PROPERTY(gdi::zbHorzAlign HorzAlign READ HorzAlign WRITE setHorzAlign)
    Q_PROPERTY(quint32 Color READ Color WRITE setColor)
    Q_PROPERTY(quint32 FontColor READ FontColor WRITE setFontColor)
    Q_PROPERTY(bool TabStop READ TabStop WRITE setTabStop)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)

public:
    // A new caption moves the accelerator ("&x") and repaints.
    QString Caption() const { return fCaption; }
    void setCaption(const QString& v);
    gdi::TAlignment Alignment() const { return fAlign; }
    void setAlignment(gdi::TAlignment v);
    bool MultipleLines() const { return fMulti; }
    void setMultipleLines(bool v);
    bool WordWrap() const { return fWordWrap; }
    void setWordWrap(bool v);
    gdi::zbHorzAlign HorzAlign() const { return fHorzAlign; }
    void setHorzAlign(gdi::zbHorzAlign v);
    gdi::TColor Color() const { return fColor; }
    virtual void setColor(gdi::TColor v);
    gdi::TColor FontColor() const { return fFontColor; }
    void setFontColor(gdi::TColor v);
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void setTabStop(bool v);
    int Tag() const { return fTag; }
    void setTag(int v) { fTag = v; }

signals:
    void OnClick();
    void OnMouseEnter();
    void OnMouseLeave();
    void OnEnter();
    void OnExit();

protected:
    TzcCaptionControl(QWidget* parent, gdi::TColor color, gdi::TAlignment align);

    // The caption's accelerator was typed. Returns whether the control took it
    // (otherwise the event goes on to the platform).
    virtual bool Accelerator() { return false; }
    // Run after the platform's focus-in handling and before its focus-out handling;
    // the control repaints and fires OnEnter or OnExit after it.
    virtual void FocusChanged(bool /*focused*/) {}
    // Run after the platform's handling of an enabled change, before the repaint.
    virtual void EnabledChanged() {}
    // Run on mouse enter and leave, before OnMouseEnter and OnMouseLeave.
    virtual void MouseEntered() {}
    virtual void MouseLeft() {}

    // The caption in `r` with font `f`, in the control's caption format: once in
    // FontColor when enabled, engraved when disabled.
    void PaintCaption(gdi::Canvas& c, const gdi::TRect& r, const QFont& f) const;

    bool event(QEvent* e) override;
    // A null event stands for a notification the control sends itself.
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

    gdi::TAlignment fAlign;
    bool fMulti = false;
    bool fWordWrap = false;
    gdi::zbHorzAlign fHorzAlign = gdi::zbha_Center;
    gdi::TColor fColor;
    gdi::TColor fFontColor = gdi::clWindowText;
    QString fCaption;
    int fTag = 0;

private:
    int fShortcutId = 0;
};

class TzcPushControl : public TzcCaptionControl {
    Q_OBJECT
    Q_PROPERTY(quint32 HighLightColor READ HighLightColor WRITE setHighLightColor)
    Q_PROPERTY(quint32 ShadowColor READ ShadowColor WRITE setShadowColor)
    Q_PROPERTY(bool IsDown READ IsDown)

public:
    gdi::TColor HighLightColor() const { return fHigh; }
    void setHighLightColor(gdi::TColor v);
    gdi::TColor ShadowColor() const { return fShadow; }
    void setShadowColor(gdi::TColor v);

    // Drawn pressed.
    bool IsDown() const { return fDown; }
    // The left button was pressed on the control and is still held.
    bool IsDragging() const { return fDraging; }

    // The platform's click: what a completed press, Enter or the accelerator does.
    virtual void Click() = 0;

signals:
    void OnPaint();

protected:
    // How the controls differ in the shared input.
    struct PushInput {
        // The second press of a double click ends in a click of its own.
        bool secondPressClicks;
        // Enter held with shift, control or alt is left to the platform.
        bool enterNeedsPlainKey;
    };
    TzcPushControl(QWidget* parent, gdi::TColor color, PushInput input);

    // Whether a left press at `p` counts (only inside the client area is asked
    // for too). Asked on every left press, also of a disabled control.
    virtual bool PressCounts(QPoint /*p*/) { return true; }
    // A click from the keyboard (Enter, accelerator).
    virtual void KeyboardClick() { Click(); }
    // Space released after a press from the keyboard: pressed off, then the click.
    virtual void SpaceReleased();
    // Brings a hover look in line with the pointer; nothing for a control without one.
    virtual void HoverRefresh() {}

    bool Accelerator() override;
    void FocusChanged(bool focused) override;
    void EnabledChanged() override;
    void MouseEntered() override;

    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

    // Pressed on or off, repainted at once when it changes.
    void setDown(bool v);

    bool fAutoFocus = false;
    gdi::TColor fHigh = gdi::clBtnHighlight;
    gdi::TColor fShadow = gdi::clBtnShadow;
    bool fDown = false;
    bool fDraging = false;
    bool fClickPending = false;  // left press on the control, waiting for its release

private:
    PushInput fInput;
};

}  // namespace controls
