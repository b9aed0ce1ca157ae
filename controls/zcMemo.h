// Multi-line text control (the log panes of the windows) whose border is a
// 3-pixel ring that the control paints itself in one of fifteen frame styles.
#pragma once

#include "controls/Gdi.h"

#include <QPlainTextEdit>
#include <QStringList>

#include <algorithm>

namespace controls {

class TzcCustomMemo;

// Lines a log memo keeps: past it the oldest lines are dropped, so that no input can grow a
// memo's memory without bound.
constexpr int kMemoMaxLines = 10000;

// The lines of a plain-text log as it shows them.
QStringList PlainTextLines(const QPlainTextEdit& memo);

// The memo's lines, like the class library's string list.
class TzcMemoLines {
public:
    explicit TzcMemoLines(TzcCustomMemo* memo) : memo_(memo) {}
    // Appends a line at the end.
    void Add(const QString& line);
    void Clear();
    int Count() const;
    QString operator[](int index) const;
    QStringList Strings() const;
    QString Text() const;

private:
    TzcCustomMemo* memo_;
};

class TzcCustomMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    enum TzcEditType {
        zcetNormal,
        zcetFlat,
        zcetAlwaysFlat,
        zcetFlatFocusFrame,
        zcetAlwaysFlatFocusFrame,
        zcetFlatThickFrame,
        zcetAlwaysFlatThickFrame,
        zcetFlatRaised,
        zcetAlwaysFlatRaised,
        zcetFlatShadow,
        zcetAlwaysFlatShadow,
        zcetAdvFocusFrame,
        zcetAlwaysAdvFocusFrame,
        zcetAdvThickFrame,
        zcetAlwaysAdvThickFrame
    };
    Q_ENUM(TzcEditType)
    enum TzcEditFrameSide { zcefLeft = 1, zcefTop = 2, zcefRight = 4, zcefBottom = 8 };
    Q_DECLARE_FLAGS(TzcEditFrameType, TzcEditFrameSide)
    Q_FLAG(TzcEditFrameType)
    enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
    Q_ENUM(TScrollStyle)

    Q_PROPERTY(TzcEditType FrameStyle READ FrameStyle WRITE setFrameStyle)
    Q_PROPERTY(TzcEditFrameType FrameWhere READ FrameWhere WRITE setFrameWhere)
    Q_PROPERTY(quint32 FrameColor READ FrameColor WRITE setFrameColor)
    Q_PROPERTY(quint32 ShadowColor READ ShadowColor WRITE setShadowColor)
    Q_PROPERTY(quint32 NonShadowColor READ NonShadowColor WRITE setNonShadowColor)
    Q_PROPERTY(quint32 Color READ Color WRITE setColor)
    Q_PROPERTY(quint32 FontColor READ FontColor WRITE setFontColor)
    Q_PROPERTY(TScrollStyle ScrollBars READ ScrollBars WRITE setScrollBars)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE setWordWrap)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(int MaxLines READ MaxLines WRITE setMaxLines)

public:
    explicit TzcCustomMemo(QWidget* parent = nullptr);

    TzcEditType FrameStyle() const { return fLook; }
    void setFrameStyle(TzcEditType v);
    TzcEditFrameType FrameWhere() const { return fWhere; }
    void setFrameWhere(TzcEditFrameType v);
    gdi::TColor FrameColor() const { return fFrameColor; }
    void setFrameColor(gdi::TColor v);
    gdi::TColor ShadowColor() const { return fShadowColor; }
    void setShadowColor(gdi::TColor v);
    gdi::TColor NonShadowColor() const { return fNonShadowColor; }
    void setNonShadowColor(gdi::TColor v);
    gdi::TColor Color() const { return fColor; }
    void setColor(gdi::TColor v);
    gdi::TColor FontColor() const { return fFontColor; }
    void setFontColor(gdi::TColor v);
    TScrollStyle ScrollBars() const { return fScrollBars; }
    void setScrollBars(TScrollStyle v);
    bool WordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
    void setWordWrap(bool v);
    bool ReadOnly() const { return isReadOnly(); }
    void setReadOnly(bool v) { QPlainTextEdit::setReadOnly(v); }
    int Tag() const { return fTag; }
    void setTag(int v) { fTag = v; }
    // Lines kept (at least 1, kMemoMaxLines by default); adding past it drops the oldest.
    int MaxLines() const { return maximumBlockCount(); }
    void setMaxLines(int v) { setMaximumBlockCount(std::max(v, 1)); }

    TzcMemoLines& Lines() { return fLines; }
    const TzcMemoLines& Lines() const { return fLines; }
    bool MouseIn() const { return fMouseIn; }

    // Paints the 3-pixel ring at once.
    virtual void PaintFrame();

signals:
    void OnMouseEnter();
    void OnMouseLeave();

protected:
    bool event(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void paintFrameOn(gdi::Canvas& c);
    void applyColors();

    gdi::TColor fFrameColor = gdi::clBlack;
    gdi::TColor fShadowColor = 0x808080;
    gdi::TColor fNonShadowColor = gdi::clBtnFace;
    bool fMouseIn = false;
    TzcEditType fLook = zcetFlat;
    TzcEditFrameType fWhere = zcefBottom;
    gdi::TColor fColor = gdi::clWindow;
    gdi::TColor fFontColor = gdi::clWindowText;
    TScrollStyle fScrollBars = ssNone;
    int fTag = 0;
    bool fFramePainting = false;
    TzcMemoLines fLines{this};
};

class TzcMemo : public TzcCustomMemo {
    Q_OBJECT
public:
    explicit TzcMemo(QWidget* parent = nullptr) : TzcCustomMemo(parent) {}
};

}  // namespace controls

Q_DECLARE_OPERATORS_FOR_FLAGS(controls::TzcCustomMemo::TzcEditFrameType)
