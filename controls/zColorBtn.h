// Owner-drawn push button with a plain face, a 3D frame, a caption that moves
// by one pixel while pressed, an optional hover (flat) look and the keyboard
// handling of a dialog push button (Enter, Esc, space, accelerator).
#pragma once

#include "controls/Gdi.h"

#include <QPointer>
#include <QWidget>

namespace controls {

class TzColorBtn : public QWidget {
    Q_OBJECT
public:
    enum TzcDefLook { dlBold, dlFrame, dlNone };
    Q_ENUM(TzcDefLook)

    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool ShowFocus READ ShowFocus WRITE setShowFocus)
    Q_PROPERTY(TzcDefLook DefaultLook READ DefaultLook WRITE setDefaultLook)
    Q_PROPERTY(bool AutoFocus READ AutoFocus WRITE setAutoFocus)
    Q_PROPERTY(bool Flat READ Flat WRITE setFlat)
    Q_PROPERTY(gdi::zbHorzAlign HorzAlign READ HorzAlign WRITE setHorzAlign)
    Q_PROPERTY(bool MultipleLines READ MultipleLines WRITE setMultipleLines)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE setWordWrap)
    Q_PROPERTY(gdi::TAlignment Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(bool Cancel READ Cancel WRITE setCancel)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE setModalResult)
    Q_PROPERTY(bool Default READ Default WRITE setDefault)
    Q_PROPERTY(quint32 Color READ Color WRITE setColor)
    Q_PROPERTY(quint32 HighLightColor READ HighLightColor WRITE setHighLightColor)
    Q_PROPERTY(quint32 ShadowColor READ ShadowColor WRITE setShadowColor)
    Q_PROPERTY(quint32 FontColor READ FontColor WRITE setFontColor)
    Q_PROPERTY(bool TabStop READ TabStop WRITE setTabStop)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QString Hint READ Hint WRITE setHint)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE setShowHint)
    Q_PROPERTY(bool IsDown READ IsDown)

public:
    explicit TzColorBtn(QWidget* parent = nullptr);

    QString Caption() const { return fCaption; }
    void setCaption(const QString& v);
    bool ShowFocus() const { return fShowFocusRect; }
    void setShowFocus(bool v);
    TzcDefLook DefaultLook() const { return fDeflook; }
    void setDefaultLook(TzcDefLook v);
    bool AutoFocus() const { return fAutoFocus; }
    void setAutoFocus(bool v) { fAutoFocus = v; }
    bool Flat() const { return fFlat; }
    void setFlat(bool v);
    gdi::zbHorzAlign HorzAlign() const { return fHorzAlign; }
    void setHorzAlign(gdi::zbHorzAlign v);
    bool MultipleLines() const { return fMulti; }
    void setMultipleLines(bool v);
    bool WordWrap() const { return fWordWrap; }
    void setWordWrap(bool v);
    gdi::TAlignment Alignment() const { return fAlign; }
    void setAlignment(gdi::TAlignment v);
    bool Cancel() const { return fCancel; }
    void setCancel(bool v);
    int ModalResult() const { return fModalResult; }
    void setModalResult(int v) { fModalResult = v; }
    bool Default() const { return fDefault; }
    void setDefault(bool v);
    gdi::TColor Color() const { return fColor; }
    virtual void setColor(gdi::TColor v);
    gdi::TColor HighLightColor() const { return fHigh; }
    void setHighLightColor(gdi::TColor v);
    gdi::TColor ShadowColor() const { return fShadow; }
    void setShadowColor(gdi::TColor v);
    gdi::TColor FontColor() const { return fFontColor; }
    void setFontColor(gdi::TColor v);
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void setTabStop(bool v);
    int Tag() const { return fTag; }
    void setTag(int v) { fTag = v; }
    QString Hint() const { return fHint; }
    void setHint(const QString& v);
    bool ShowHint() const { return fShowHint; }
    void setShowHint(bool v);

    // Drawn pressed.
    bool IsDown() const { return fDown; }
    // The left button was pressed on the button and is still held.
    bool IsDragging() const { return fDraging; }
    // The button answers the Enter key in its window: it has the focus, or it
    // is the Default button while the focus is on a control of another kind.
    bool IsActive() const;
    bool MouseInControl() const { return fMouseInCtrl; }

    // The platform's click: clears hover and press state, sets the dialog's
    // result to ModalResult (when not 0), fires OnClick.
    virtual void Click();

signals:
    void OnClick();
    void OnDblClick();
    void OnPaint();
    void OnMouseEnter();
    void OnMouseLeave();
    void OnEnter();
    void OnExit();

protected:
    // Paints the face (plain Color here).
    virtual void PaintFace(gdi::Canvas& c, int d);
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

    // Brings the hover state in line with the pointer (flat look only).
    void HoverRefresh();
    void setDown(bool v);
    void updateDialogKeys();
    void updateMnemonic();

    bool fShowFocusRect = true;
    bool fFlat = false;
    bool fMouseInCtrl = false;
    bool fAutoFocus = false;
    gdi::TAlignment fAlign = gdi::taCenter;
    gdi::TColor fHigh = gdi::clBtnHighlight;
    gdi::TColor fShadow = gdi::clBtnShadow;
    bool fDefault = false;
    bool fCancel = false;
    int fModalResult = 0;
    bool fMulti = false;
    bool fWordWrap = false;
    gdi::zbHorzAlign fHorzAlign = gdi::zbha_Center;
    TzcDefLook fDeflook = dlBold;
    bool fDown = false;
    bool fDraging = false;

    gdi::TColor fColor = gdi::clWindow;
    gdi::TColor fFontColor = gdi::clWindowText;
    QString fCaption;
    QString fHint;
    bool fShowHint = false;
    int fTag = 0;
    int fShortcutId = 0;
    bool fClickPending = false;  // left press on the control, waiting for its release
    QPointer<QWidget> fKeyWindow;
};

}  // namespace controls
