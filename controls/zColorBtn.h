// Owner-drawn push button with a plain face, a 3D frame, a caption that moves
// by one pixel while pressed, an optional hover (flat) look and the keyboard
// handling of a dialog push button (Enter, Esc, space, accelerator).
#pragma once

#include "controls/zcButtonBase.h"

#include <QPointer>
#include <QWidget>

namespace controls {

class TzColorBtn : public TzcPushControl {
    Q_OBJECT
public:
    enum TzcDefLook { dlBold, dlFrame, dlNone };
    Q_ENUM(TzcDefLook)

    // Caption, Alignment, HorzAlign, MultipleLines, WordWrap, Color, FontColor,
    // TabStop, Tag, HighLightColor, ShadowColor and IsDown come from the bases.
    Q_PROPERTY(bool ShowFocus READ ShowFocus WRITE setShowFocus)
    Q_PROPERTY(TzcDefLook DefaultLook READ DefaultLook WRITE setDefaultLook)
    Q_PROPERTY(bool AutoFocus READ AutoFocus WRITE setAutoFocus)
    Q_PROPERTY(bool Flat READ Flat WRITE setFlat)
    Q_PROPERTY(bool Cancel READ Cancel WRITE setCancel)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE setModalResult)
    Q_PROPERTY(bool Default READ Default WRITE setDefault)
    Q_PROPERTY(QString Hint READ Hint WRITE setHint)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE setShowHint)

public:
    explicit TzColorBtn(QWidget* parent = nullptr);

    bool ShowFocus() const { return fShowFocusRect; }
    void setShowFocus(bool v);
    TzcDefLook DefaultLook() const { return fDeflook; }
    void setDefaultLook(TzcDefLook v);
    bool AutoFocus() const { return fAutoFocus; }
    void setAutoFocus(bool v) { fAutoFocus = v; }
    bool Flat() const { return fFlat; }
    void setFlat(bool v);
    bool Cancel() const { return fCancel; }
    void setCancel(bool v);
    int ModalResult() const { return fModalResult; }
    void setModalResult(int v) { fModalResult = v; }
    bool Default() const { return fDefault; }
    void setDefault(bool v);
    QString Hint() const { return fHint; }
    void setHint(const QString& v);
    bool ShowHint() const { return fShowHint; }
    void setShowHint(bool v);

    // The button answers the Enter key in its window: it has the focus, or it
    // is the Default button while the focus is on a control of another kind.
    bool IsActive() const;
    bool MouseInControl() const { return fMouseInCtrl; }

    // The platform's click: clears hover and press state, sets the dialog's
    // result to ModalResult (when not 0), fires OnClick.
    void Click() override;

    // Room for the caption inside the face's bevels (its text rectangle is 5 pixels in from the
    // left and top, 4 from the right and bottom), a line per caption line with MultipleLines.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void OnDblClick();

protected:
    // Paints the face (plain Color here).
    virtual void PaintFace(gdi::Canvas& c, int d);
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

    // Brings the hover state in line with the pointer (flat look only).
    void HoverRefresh() override;
    void SpaceReleased() override;
    void MouseEntered() override;
    void MouseLeft() override;
    void updateDialogKeys();

    bool fShowFocusRect = true;
    bool fFlat = false;
    bool fMouseInCtrl = false;
    bool fDefault = false;
    bool fCancel = false;
    int fModalResult = 0;
    TzcDefLook fDeflook = dlBold;

    QString fHint;
    bool fShowHint = false;
    QPointer<QWidget> fKeyWindow;
};

}  // namespace controls
