// A panel that the operator drags with the left mouse button to any place in its parent.
// During the drag an outline follows the pointer; on release the panel moves there, the
// OnBeforeUpdate handler may adjust the new bounds, and the panel is kept inside a panel
// parent (a window parent lets it reach past its right and bottom edges). A frame, so that a
// program's panels can be movable ones and keep their frames.
#pragma once

#include "controls/Gdi.h"

#include <QFrame>
#include <QPoint>
#include <QRect>

class QRubberBand;

namespace controls {

class TzMovePanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(TzStickType StickWhere READ StickWhere WRITE setStickWhere)
    Q_PROPERTY(bool StickOldStyle READ StickOldStyle WRITE setStickOldStyle)
    Q_PROPERTY(quint32 Color READ Color WRITE setColor)
    Q_PROPERTY(bool ParentBackground READ ParentBackground WRITE setParentBackground)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool Locked READ Locked WRITE setLocked)

public:
    enum TzStickType { stNone, stleft, stTop, stRight, stBottom, stBoth };
    Q_ENUM(TzStickType)

    explicit TzMovePanel(QWidget* parent = nullptr);

    TzStickType StickWhere() const { return fStick; }
    void setStickWhere(TzStickType value);
    bool StickOldStyle() const { return fOldStyle; }
    void setStickOldStyle(bool value);

    // Panel look: background colour (drawn unless ParentBackground), a raised edge and a
    // centred caption.
    gdi::TColor Color() const { return fColor; }
    void setColor(gdi::TColor value);
    bool ParentBackground() const { return fParentBackground; }
    void setParentBackground(bool value);
    QString Caption() const { return fCaption; }
    void setCaption(const QString& value);
    // Stored only, as the forms set it.
    bool Locked() const { return fLocked; }
    void setLocked(bool value) { fLocked = value; }

    // Brings the panel to the front and places it at the edge chosen by StickWhere.
    virtual void StickToParent();
    // Applies the current bounds through OnBeforeUpdate and keeps the panel inside its parent.
    virtual void DoUpdate();

    bool Moving() const { return fMoving; }

signals:
    // Handlers may change the new left, top, width and height.
    void OnBeforeUpdate(int& x, int& y, int& w, int& h);
    void OnMouseEnter();
    void OnMouseLeave();
    void OnClick();
    void OnResize();

protected:
    // Shows an exception thrown by a handler of this control and goes on.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyAlignment();
    void watchParent();
    void showOutline(const QRect& inParent);
    void hideWhileMoving();

    bool fOldStyle = true;
    bool fMoving = false;
    int fLeft = 0, fTop = 0;  // pointer position where the drag started (panel coordinates)
    int fX = 0, fY = 0;       // latest pointer position during the drag
    QRect fRect;              // outline now shown (parent coordinates)
    TzStickType fStick = stNone;
    gdi::TColor fColor = gdi::clBtnFace;
    bool fParentBackground = false;
    QString fCaption;
    bool fLocked = false;
    QRubberBand* fOutline = nullptr;
    QWidget* fWatchedParent = nullptr;
};

}  // namespace controls
