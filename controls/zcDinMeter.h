// A square quarter-dial needle meter: the pivot near the bottom-right corner, the scale the
// upper-left quarter from Min (needle pointing left) to Max (needle pointing up).
//
// Every setter stores the value and repaints only when it changed. The meter paints through an
// off-screen image (face picture or Color, scale, captions, needle, frame and hub), then fires
// OnPaint; OnMouseEnter and OnMouseLeave (and OnClick, OnDblClick) come from the base.
#pragma once

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QString>

#include "controls/Gdi.h"
#include "controls/zcGraphicControl.h"

namespace controls {

class TzcDinMeter : public TzcGraphicControl {
    Q_OBJECT
    Q_PROPERTY(int Min READ Min WRITE setMin)
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(int Value READ Value WRITE setValue)
    Q_PROPERTY(int NeedleLength READ NeedleLength WRITE setNeedleLength)
    Q_PROPERTY(quint32 NeedleColor READ NeedleColor WRITE setNeedleColor)
    Q_PROPERTY(quint32 ScaleColor READ ScaleColor WRITE setScaleColor)
    Q_PROPERTY(int DigitsAfterPoint READ DigitsAfterPoint WRITE setDigitsAfterPoint)
    Q_PROPERTY(bool DrawScale READ DrawScale WRITE setDrawScale)
    Q_PROPERTY(quint32 FrameColor READ FrameColor WRITE setFrameColor)
    Q_PROPERTY(int FrameWidth READ FrameWidth WRITE setFrameWidth)
    Q_PROPERTY(bool SteelLook READ SteelLook WRITE setSteelLook)
    Q_PROPERTY(quint32 ShadowColor READ ShadowColor WRITE setShadowColor)
    Q_PROPERTY(quint32 HighLightColor READ HighLightColor WRITE setHighLightColor)
    Q_PROPERTY(int OffSetNumbers READ OffSetNumbers WRITE setOffSetNumbers)
    Q_PROPERTY(int OffSetDots READ OffSetDots WRITE setOffSetDots)
    Q_PROPERTY(int DotLength READ DotLength WRITE setDotLength)
    Q_PROPERTY(QString Caption1 READ Caption1 WRITE setCaption1)
    Q_PROPERTY(QFont Caption1Font READ Caption1Font WRITE setCaption1Font)
    Q_PROPERTY(quint32 Caption1FontColor READ Caption1FontColor WRITE setCaption1FontColor)
    Q_PROPERTY(QString Caption2 READ Caption2 WRITE setCaption2)
    Q_PROPERTY(QFont Caption2Font READ Caption2Font WRITE setCaption2Font)
    Q_PROPERTY(quint32 Caption2FontColor READ Caption2FontColor WRITE setCaption2FontColor)
    Q_PROPERTY(int Caption2X READ Caption2X WRITE setCaption2X)
    Q_PROPERTY(int Caption2Y READ Caption2Y WRITE setCaption2Y)
    Q_PROPERTY(quint32 Color READ Color WRITE setColor)

public:
    enum class ScaleType { st0, st2, st3, st6, st11 };

    explicit TzcDinMeter(QWidget* parent = nullptr);

    int Min() const { return fMin; }
    // Re-applies Max, so that Max stays above Min.
    void setMin(int v);
    int Max() const { return fMax; }
    // A maximum not above Min is stored as Min + 1.
    void setMax(int v);
    int Value() const { return fValue; }
    // Clamped to Min..Max.
    void setValue(int v);
    int NeedleLength() const { return fNeedleLength; }
    void setNeedleLength(int v);
    ScaleType Scale() const { return fScaleType; }
    void setScaleType(ScaleType v);
    // 0..5.
    int DigitsAfterPoint() const { return fDigits; }
    void setDigitsAfterPoint(int v);
    bool DrawScale() const { return fDrawScale; }
    void setDrawScale(bool v);
    gdi::TColor NeedleColor() const { return fNeedleColor; }
    void setNeedleColor(gdi::TColor v);
    gdi::TColor ScaleColor() const { return fScaleColor; }
    void setScaleColor(gdi::TColor v);

    // Frame: its colour, width (4..25), steel pattern and shading.
    gdi::TColor FrameColor() const { return fFrameColor; }
    void setFrameColor(gdi::TColor v);
    int FrameWidth() const { return fFrameWidth; }
    void setFrameWidth(int v);
    bool SteelLook() const { return fSteelLook; }
    void setSteelLook(bool v);
    gdi::TColor ShadowColor() const { return fShadowColor; }
    void setShadowColor(gdi::TColor v);
    gdi::TColor HighLightColor() const { return fHighLightColor; }
    void setHighLightColor(gdi::TColor v);

    // Insets from the dial radius: of the labels, and of the ticks (also where caption 1 sits),
    // 0..50 each; the tick length.
    int OffSetNumbers() const { return fOffSetNumbers; }
    void setOffSetNumbers(int v);
    int OffSetDots() const { return fOffSetDots; }
    void setOffSetDots(int v);
    int DotLength() const { return fDotLength; }
    // 0..255.
    void setDotLength(int v);

    // Background picture: used as it is when at least as large as the meter, else tiled from the
    // top-left corner. The picture is copied; a null image resets it to 1 x 1 (none).
    const QImage& FaceBitmap() const { return fFace; }
    void setFaceBitmap(const QImage& v);

    QString Caption1() const { return fCaption1; }
    void setCaption1(const QString& v);
    QFont Caption1Font() const { return fCaption1Font; }
    void setCaption1Font(const QFont& v);
    gdi::TColor Caption1FontColor() const { return fCaption1Color; }
    void setCaption1FontColor(gdi::TColor v);
    QString Caption2() const { return fCaption2; }
    void setCaption2(const QString& v);
    QFont Caption2Font() const { return fCaption2Font; }
    void setCaption2Font(const QFont& v);
    gdi::TColor Caption2FontColor() const { return fCaption2Color; }
    void setCaption2FontColor(gdi::TColor v);
    int Caption2X() const { return fCaption2X; }
    void setCaption2X(int v);
    int Caption2Y() const { return fCaption2Y; }
    void setCaption2Y(int v);

    gdi::TColor Color() const { return fColor; }
    void setColor(gdi::TColor v);

    // Width and height both become the width (at least 40).
    void SetBounds(int left, int top, int width, int height);

    // Pivot coordinate (both axes) of a meter of the given width.
    static int Pivot(int width) { return width - width / 5; }
    // Needle angle in radians: pi at Min, 1.5 pi at Max (percent steps).
    static double NeedleAngle(int value, int min, int max);
    // End point of the needle of this meter.
    QPoint NeedleTip() const;
    // Major ticks of a scale type, as a bit per tick 0..10.
    static bool MajorTick(ScaleType t, int i);

    // The meter's picture as the next paint draws it.
    QImage Render() const;

    QSize sizeHint() const override { return {width(), width()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    template <class T>
    void store(T& field, const T& v) {
        if (field == v) return;
        field = v;
        update();
    }
    void drawFace(gdi::Canvas& c) const;
    void drawFrame(gdi::Canvas& c) const;

    int fMin = 0, fMax = 100, fValue = 0;
    int fNeedleLength = 72;
    gdi::TColor fNeedleColor = 0x0000FF;
    gdi::TColor fScaleColor = 0xFF0000;
    ScaleType fScaleType = ScaleType::st3;
    int fDigits = 0;
    bool fDrawScale = true;
    gdi::TColor fFrameColor = gdi::clBtnFace;
    int fFrameWidth = 6;
    bool fSteelLook = false;
    gdi::TColor fShadowColor = gdi::clBtnShadow;
    gdi::TColor fHighLightColor = gdi::clBtnHighlight;
    int fOffSetNumbers = 15, fOffSetDots = 9, fDotLength = 4;
    QImage fFace;
    QString fCaption1, fCaption2;
    QFont fCaption1Font, fCaption2Font;
    gdi::TColor fCaption1Color = gdi::clWindowText, fCaption2Color = gdi::clWindowText;
    int fCaption2X = 10, fCaption2Y = 80;
    gdi::TColor fColor = 0xFFFFFF;
};

}  // namespace controls
