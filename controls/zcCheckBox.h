// Flat check box: paints itself completely (box, one of three check glyphs,
// caption) in one of eleven frame styles.
#pragma once

#include "controls/zcButtonBase.h"

namespace controls {

// Base of the flat buttons: frame colours, hover tracking and the buffered
// paint that calls PaintButton (caption, layout and colours from TzcCaptionControl).
class TzcFlatCustomBtn : public TzcCaptionControl {
    Q_OBJECT
public:
    enum TzcBtnType {
        zcbtNormal,
        zcbtFlat,
        zcbtAlwaysFlat,
        zcbtFlatFocusFrame,
        zcbtAlwaysFlatFocusFrame,
        zcbtFlatThickFrame,
        zcbtAlwaysFlatThickFrame,
        zcbtFlatRaised,
        zcbtAlwaysFlatRaised,
        zcbtFlatShadow,
        zcbtAlwaysFlatShadow
    };
    Q_ENUM(TzcBtnType)
    enum TzcBtnGlyphType { zcbgNormal, zcbgType1, zcbgType2 };
    Q_ENUM(TzcBtnGlyphType)
    enum TzcFanceDefLook { dlfBold, dlfNone };
    Q_ENUM(TzcFanceDefLook)

    Q_PROPERTY(TzcFanceDefLook DefaultLook READ DefaultLook WRITE setDefaultLook)
    Q_PROPERTY(quint32 GlyphBkColor READ GlyphBkColor WRITE setGlyphBkColor)
    Q_PROPERTY(quint32 GlyphColor READ GlyphColor WRITE setGlyphColor)
    Q_PROPERTY(TzcBtnType FrameStyle READ FrameStyle WRITE setFrameStyle)
    Q_PROPERTY(quint32 FrameColor READ FrameColor WRITE setFrameColor)
    Q_PROPERTY(quint32 ShadowColor READ ShadowColor WRITE setShadowColor)
    Q_PROPERTY(quint32 NonShadowColor READ NonShadowColor WRITE setNonShadowColor)
    Q_PROPERTY(bool FocusFrame READ FocusFrame WRITE setFocusFrame)
    Q_PROPERTY(TzcBtnGlyphType GlyphType READ GlyphType WRITE setGlyphType)

public:
    explicit TzcFlatCustomBtn(QWidget* parent = nullptr);

    TzcFanceDefLook DefaultLook() const { return fDeflook; }
    void setDefaultLook(TzcFanceDefLook v);
    gdi::TColor GlyphBkColor() const { return fGlyphBkColor; }
    void setGlyphBkColor(gdi::TColor v);
    gdi::TColor GlyphColor() const { return fGlyphColor; }
    void setGlyphColor(gdi::TColor v);
    TzcBtnType FrameStyle() const { return fLook; }
    void setFrameStyle(TzcBtnType v);
    gdi::TColor FrameColor() const { return fFrameColor; }
    void setFrameColor(gdi::TColor v);
    gdi::TColor ShadowColor() const { return fShadowColor; }
    void setShadowColor(gdi::TColor v);
    gdi::TColor NonShadowColor() const { return fNonShadowColor; }
    void setNonShadowColor(gdi::TColor v);
    bool FocusFrame() const { return fFocusFrame; }
    void setFocusFrame(bool v);
    TzcBtnGlyphType GlyphType() const { return fGlyphType; }
    void setGlyphType(TzcBtnGlyphType v);

    // The pointer is over the control (and it can take the focus).
    bool MouseIn() const { return fMouseIn; }

protected:
    // Paints the control on the off-screen canvas (empty here).
    virtual void PaintButton(gdi::Canvas& c);
    // The platform's click: fires OnClick and repaints.
    virtual void Click();

    // Hover repaints the box frame, except in the plain 3D style.
    void MouseEntered() override;
    void MouseLeft() override;
    void EnabledChanged() override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Lets the pointer through while the control cannot take the focus.
    void updateHitTest();

    TzcFanceDefLook fDeflook = dlfNone;
    gdi::TColor fGlyphBkColor = gdi::clWindow;
    gdi::TColor fGlyphColor = gdi::clBlack;
    TzcBtnType fLook = zcbtFlat;
    bool fMouseIn = false;
    gdi::TColor fFrameColor = gdi::clBlack;
    gdi::TColor fShadowColor = 0x808080;
    gdi::TColor fNonShadowColor = gdi::clBtnFace;
    bool fFocusFrame = true;
    TzcBtnGlyphType fGlyphType = zcbgNormal;
};

class TzcFlatCustomCheckBox : public TzcFlatCustomBtn {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ Checked WRITE setChecked STORED false)
    Q_PROPERTY(gdi::TCheckBoxState State READ State WRITE setState)
    Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE setAllowGrayed)

public:
    explicit TzcFlatCustomCheckBox(QWidget* parent = nullptr);

    // True exactly when the state is cbChecked (a grayed box reads false).
    bool Checked() const { return FState == gdi::cbChecked; }
    // Sets cbChecked or cbUnchecked; a real change fires OnClick.
    void setChecked(bool v) { setState(v ? gdi::cbChecked : gdi::cbUnchecked); }
    gdi::TCheckBoxState State() const { return FState; }
    // A new state is stored, repainted and fires OnClick; the same state does nothing.
    void setState(gdi::TCheckBoxState v);
    bool AllowGrayed() const { return FAllowGrayed; }
    void setAllowGrayed(bool v) { FAllowGrayed = v; }

    // The operator's toggle: unchecked -> grayed (AllowGrayed) or checked,
    // checked -> unchecked, grayed -> checked. Only when the control can take the focus.
    virtual void Toggle();

    // The 12 x 12 grey-dot pattern of the grayed state.
    static const QImage& GreyDotPattern();

protected:
    void PaintButton(gdi::Canvas& c) override;
    // Takes the focus and toggles when it got it.
    bool Accelerator() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    bool FAllowGrayed = false;
    gdi::TCheckBoxState FState = gdi::cbUnchecked;
    bool fMousePressed = false;
    bool fSpacePressed = false;
};

class TzcCheckBox : public TzcFlatCustomCheckBox {
    Q_OBJECT
public:
    explicit TzcCheckBox(QWidget* parent = nullptr) : TzcFlatCustomCheckBox(parent) {}
};

}  // namespace controls
