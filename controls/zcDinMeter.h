// A square quarter-dial needle meter: the pivot near the bottom-right corner, the scale the
// upper-left quarter from Min (needle pointing left) to Max (needle pointing up).
#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>

#include "controls/Gdi.h"

namespace controls {

class TzcDinMeter : public QWidget {
    Q_OBJECT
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
    int DigitsAfterPoint() const { return fDigits; }
    void setDigitsAfterPoint(int v);
    bool DrawScale() const { return fDrawScale; }
    void setDrawScale(bool v);
    int FrameWidth() const { return fFrameWidth; }
    void setFrameWidth(int v);
    QString Caption1() const { return fCaption1; }
    void setCaption1(const QString& v);
    QString Caption2() const { return fCaption2; }
    void setCaption2(const QString& v);
    gdi::TColor NeedleColor() const { return fNeedleColor; }
    void setNeedleColor(gdi::TColor v);
    gdi::TColor ScaleColor() const { return fScaleColor; }
    void setScaleColor(gdi::TColor v);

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

    QSize sizeHint() const override { return {width(), width()}; }

signals:
    void OnPaint();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int fMin = 0, fMax = 100, fValue = 0;
    int fNeedleLength = 72;
    gdi::TColor fNeedleColor = 0x0000FF;
    gdi::TColor fScaleColor = 0xFF0000;
    ScaleType fScaleType = ScaleType::st3;
    int fDigits = 0;
    bool fDrawScale = true;
    gdi::TColor fFrameColor = gdi::clBtnFace;
    int fFrameWidth = 6;
    int fOffSetNumbers = 15, fOffSetDots = 9, fDotLength = 4;
    QString fCaption1, fCaption2;
    int fCaption2X = 10, fCaption2Y = 80;
    gdi::TColor fColor = 0xFFFFFF;
};

}  // namespace controls
