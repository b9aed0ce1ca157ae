// Indicators of the receiver's window: a lamp (a coloured circle lit or dark) and a segment text
// display that shows a short text in a row of character cells.
#pragma once

#include "controls/Gdi.h"

#include <QWidget>

namespace instruments {

// Lamp: Active shows ActiveColor, inactive InactiveColor. A change of Active repaints and fires
// OnChange; writing the state it already has does nothing.
class TLedLamp : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE setActive)
    Q_PROPERTY(quint32 ActiveColor READ ActiveColor WRITE setActiveColor)
    Q_PROPERTY(quint32 InactiveColor READ InactiveColor WRITE setInactiveColor)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)

public:
    explicit TLedLamp(QWidget* parent = nullptr);

    bool Active() const { return fActive; }
    void setActive(bool v);
    gdi::TColor ActiveColor() const { return fOn; }
    void setActiveColor(gdi::TColor v);
    gdi::TColor InactiveColor() const { return fOff; }
    void setInactiveColor(gdi::TColor v);
    gdi::TColor BackColor() const { return fBack; }
    void setBackColor(gdi::TColor v);
    int Tag() const { return fTag; }
    void setTag(int v) { fTag = v; }

    // The colour the lamp shows now.
    gdi::TColor ShownColor() const { return fActive ? fOn : fOff; }

signals:
    void OnChange();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool fActive = false;
    gdi::TColor fOn = gdi::clLime;
    gdi::TColor fOff = 0x004000;
    gdi::TColor fBack = gdi::clBtnFace;
    int fTag = 0;
};

// Segment text: CharCount cells, each showing one character of Value (upper case) in OnColor on
// BackColor; cells without a character show a dim frame in OffColor. Characters beyond the
// cells are not shown.
class TSegmentDisplay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Value READ Value WRITE setValue)
    Q_PROPERTY(int CharCount READ CharCount WRITE setCharCount)
    Q_PROPERTY(quint32 OnColor READ OnColor WRITE setOnColor)
    Q_PROPERTY(quint32 OffColor READ OffColor WRITE setOffColor)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)

public:
    explicit TSegmentDisplay(QWidget* parent = nullptr);

    QString Value() const { return fValue; }
    void setValue(const QString& v);
    // 1 to 64 cells (8 by default).
    int CharCount() const { return fCount; }
    void setCharCount(int v);
    gdi::TColor OnColor() const { return fOn; }
    void setOnColor(gdi::TColor v);
    gdi::TColor OffColor() const { return fOffC; }
    void setOffColor(gdi::TColor v);
    gdi::TColor BackColor() const { return fBack; }
    void setBackColor(gdi::TColor v);

    // The text the cells show (Value in upper case, cut to CharCount).
    QString ShownText() const;
    // Cell i (0-based) in widget pixels.
    QRect CellRect(int i) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString fValue;
    int fCount = 8;
    gdi::TColor fOn = 0x00FF40;
    gdi::TColor fOffC = 0x203020;
    gdi::TColor fBack = gdi::clBlack;
};

}  // namespace instruments
