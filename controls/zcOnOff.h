// On/off switches. TzcCustomOnOff holds the state, the input handling, the two
// click regions and the frame of the paint; TzcLightOnOff draws a 3D rocker
// with a small lamp. The operator toggles a switch by clicking the half of the
// rocker that is up, by space or Enter, or by its accelerator.
#pragma once

#include "controls/zcButtonBase.h"

#include <QRegion>
#include <QWidget>

namespace controls {

class TzcCustomOnOff : public TzcPushControl {
    Q_OBJECT
    // Caption, Alignment, HorzAlign, MultipleLines, WordWrap, Color, FontColor,
    // TabStop, Tag, HighLightColor, ShadowColor and IsDown come from the bases.
    Q_PROPERTY(bool SwitchOn READ SwitchOn WRITE setSwitchOn)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(bool SteelLook READ SteelLook WRITE setSteelLook)
    Q_PROPERTY(bool ShowTextPress READ ShowTextPress WRITE setShowTextPress)
    Q_PROPERTY(bool UseFocusBold READ UseFocusBold WRITE setUseFocusBold)
    Q_PROPERTY(bool UseFocusFrame READ UseFocusFrame WRITE setUseFocusFrame)
    Q_PROPERTY(bool Autofocus READ Autofocus WRITE setAutofocus)

public:
    explicit TzcCustomOnOff(QWidget* parent = nullptr);

    bool SwitchOn() const { return fOn; }
    // A new value is stored, repainted and fires OnOn or OnOff (never OnClick);
    // the current value does nothing.
    void setSwitchOn(bool v);
    gdi::TColor BackColor() const { return fBackColor; }
    void setBackColor(gdi::TColor v);
    bool SteelLook() const { return fSteel; }
    void setSteelLook(bool v);
    bool ShowTextPress() const { return fShowPress; }
    void setShowTextPress(bool v);
    bool UseFocusBold() const { return fBold; }
    void setUseFocusBold(bool v);
    bool UseFocusFrame() const { return fFrame; }
    void setUseFocusFrame(bool v);
    bool Autofocus() const { return fAutoFocus; }
    void setAutofocus(bool v) { fAutoFocus = v; }

    const QRegion& OnRegion() const { return fOnReg; }
    const QRegion& OffRegion() const { return fOffReg; }

    // The platform's click: toggles the switch (then OnClick) when it follows a
    // press on the proper region or comes from the keyboard; nothing otherwise.
    void Click() override;
    void RebuildRegions();

signals:
    void OnOn();
    void OnOff();

protected:
    virtual void PaintDisabled(gdi::Canvas& c);
    virtual void PaintOn(gdi::Canvas& c);
    virtual void PaintOff(gdi::Canvas& c);
    virtual void PaintFrameAndCaption(const gdi::TRect& r, gdi::Canvas& c);
    // Base regions: the upper half switches on, the lower half off.
    virtual QRegion BuildOnRegion();
    virtual QRegion BuildOffRegion();

    // A press counts only on the region of the state a click would set.
    bool PressCounts(QPoint p) override;
    void KeyboardClick() override;

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    bool fKeyBoard = false;
    gdi::TColor fBackColor = gdi::clBtnFace;
    bool fShowPress = true;
    bool fOn = false;
    bool fSteel = false;
    QRegion fOnReg;
    QRegion fOffReg;
    bool fFrame = false;
    bool fBold = true;
    int gleft = 0, gTop = 0, gWidth = 0, gHeight = 0;
    int tLeft = 0, tTop = 0, tWidth = 0, tHeight = 0;
};

class TzcLightOnOff : public TzcCustomOnOff {
    Q_OBJECT
    Q_PROPERTY(int Size READ Size WRITE setSize)
    Q_PROPERTY(quint32 OnColor READ OnColor WRITE setOnColor)
    Q_PROPERTY(quint32 OffColor READ OffColor WRITE setOffColor)
    Q_PROPERTY(TzcOnOffGraphPlacement GlyphAlign READ GlyphAlign WRITE setGlyphAlign)

public:
    enum TzcOnOffGraphPlacement { zcgp_Top, zcgp_Bottom, zcgp_Left, zcgp_Right };
    Q_ENUM(TzcOnOffGraphPlacement)

    explicit TzcLightOnOff(QWidget* parent = nullptr);

    // 1..3; a new size enforces the new minimum size, lays out and rebuilds the regions.
    int Size() const { return fSize; }
    void setSize(int v);
    gdi::TColor OnColor() const { return fOnCol; }
    void setOnColor(gdi::TColor v);
    gdi::TColor OffColor() const { return fOffCol; }
    void setOffColor(gdi::TColor v);
    TzcOnOffGraphPlacement GlyphAlign() const { return fGlyphAlign; }
    void setGlyphAlign(TzcOnOffGraphPlacement v);

    // Width and height no smaller than 10 Size + 18 and 10 Size + 33.
    void SetBounds(int left, int top, int width, int height);
    QRect GlyphRect() const { return QRect(gleft, gTop, gWidth, gHeight); }
    QRect CaptionRect() const { return QRect(tLeft, tTop, tWidth, tHeight); }

protected:
    void PaintDisabled(gdi::Canvas& c) override;
    void PaintOn(gdi::Canvas& c) override;
    void PaintOff(gdi::Canvas& c) override;
    QRegion BuildOnRegion() override;
    QRegion BuildOffRegion() override;

private:
    void Layout();
    void applyMinimumSize();
    gdi::TPoint G(int x, int y) const { return {gleft + x, gTop + y}; }
    void paintRocker(gdi::Canvas& c, bool on);

    int fSize = 1;
    gdi::TColor fOnCol = 0x00FF00;
    gdi::TColor fOffCol = 0x008000;
    TzcOnOffGraphPlacement fGlyphAlign = zcgp_Top;
    int W1 = 0, W2 = 0, H1 = 0, H2 = 0, H3 = 0, H4 = 0;
};

}  // namespace controls
