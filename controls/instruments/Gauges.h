// Instrument gauges of the receiver's window: an angular gauge with a needle over a scale and a
// bar gauge (progress bar) filled up to its position.
//
// Both keep a Position inside PositionMin..PositionMax: a position outside the range is held at
// its nearest end, and a range that moves past the position takes the position with it. A change
// of the position (from code or by a range change) repaints and fires OnPositionChange; writing
// the position it already has does nothing. A position that is not a number is ignored.
#pragma once

#include "controls/Gdi.h"

#include <QWidget>

namespace instruments {

class TPositionControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double Position READ Position WRITE setPosition)
    Q_PROPERTY(double PositionMin READ PositionMin WRITE setPositionMin)
    Q_PROPERTY(double PositionMax READ PositionMax WRITE setPositionMax)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)

public:
    explicit TPositionControl(QWidget* parent = nullptr);

    double Position() const { return fPosition; }
    void setPosition(double v);
    double PositionMin() const { return fMin; }
    // A minimum above the maximum pulls the maximum up with it.
    void setPositionMin(double v);
    double PositionMax() const { return fMax; }
    // A maximum below the minimum pulls the minimum down with it.
    void setPositionMax(double v);
    int Tag() const { return fTag; }
    void setTag(int v) { fTag = v; }

    // Where the position lies in the range, 0..1 (0 for an empty range).
    double Fraction() const;

signals:
    void OnPositionChange();

private:
    void clampPosition();

    double fPosition = 0;
    double fMin = 0;
    double fMax = 100;
    int fTag = 0;
};

// Angular gauge: a scale over ArcAngle degrees centred on the top, PositionMin at its left end,
// PositionMax at its right end, major ticks with their values, the caption under the pivot and a
// needle from the pivot to the position.
class TAngularGauge : public TPositionControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(double ArcAngle READ ArcAngle WRITE setArcAngle)
    Q_PROPERTY(int MajorTicks READ MajorTicks WRITE setMajorTicks)
    Q_PROPERTY(quint32 NeedleColor READ NeedleColor WRITE setNeedleColor)
    Q_PROPERTY(quint32 ScaleColor READ ScaleColor WRITE setScaleColor)
    Q_PROPERTY(quint32 FaceColor READ FaceColor WRITE setFaceColor)

public:
    explicit TAngularGauge(QWidget* parent = nullptr);

    QString Caption() const { return fCaption; }
    void setCaption(const QString& v);
    // 10 to 360 degrees (240 by default).
    double ArcAngle() const { return fArc; }
    void setArcAngle(double v);
    // Number of scale intervals between major ticks, 1 to 20 (5 by default).
    int MajorTicks() const { return fMajorTicks; }
    void setMajorTicks(int v);
    gdi::TColor NeedleColor() const { return fNeedle; }
    void setNeedleColor(gdi::TColor v);
    gdi::TColor ScaleColor() const { return fScale; }
    void setScaleColor(gdi::TColor v);
    gdi::TColor FaceColor() const { return fFace; }
    void setFaceColor(gdi::TColor v);

    // Direction of the needle in degrees, counter-clockwise from 3 o'clock (90 is straight up).
    double NeedleAngle() const;
    // The pivot and the needle's length in pixels.
    QPointF Pivot() const;
    double NeedleLength() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double angleOf(double fraction) const;
    // The caption's text size and the band at the bottom that holds it (none without a caption).
    int captionPixels() const;
    int captionBand() const;

    QString fCaption;
    double fArc = 240;
    int fMajorTicks = 5;
    gdi::TColor fNeedle = gdi::clRed;
    gdi::TColor fScale = gdi::clBlack;
    gdi::TColor fFace = gdi::clWhite;
};

// Bar gauge: a frame filled from its left (or bottom, when vertical) up to the position.
// A disabled bar is drawn grey.
class TProgressBar : public TPositionControl {
    Q_OBJECT
    Q_PROPERTY(Qt::Orientation Orientation READ Orientation WRITE setOrientation)
    Q_PROPERTY(quint32 BarColor READ BarColor WRITE setBarColor)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)

public:
    explicit TProgressBar(QWidget* parent = nullptr);

    Qt::Orientation Orientation() const { return fOrientation; }
    void setOrientation(Qt::Orientation v);
    gdi::TColor BarColor() const { return fBar; }
    void setBarColor(gdi::TColor v);
    gdi::TColor BackColor() const { return fBack; }
    void setBackColor(gdi::TColor v);

    // The inner area (inside the 1-pixel frame) and the part of it that is filled.
    QRect InnerRect() const;
    QRect FilledRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Qt::Orientation fOrientation = Qt::Horizontal;
    gdi::TColor fBar = gdi::clLime;
    gdi::TColor fBack = gdi::clBlack;
};

}  // namespace instruments
