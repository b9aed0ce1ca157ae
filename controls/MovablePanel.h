// A panel of the window that the operator drags to another place in it (a movable panel), drawn
// as the window's other panels: the style's frame over the palette's background, rather than with
// the control's own face. Dragged, it stays wholly inside the window. It floats over the widgets
// that its parent's layouts arrange (the pages of a stack among them): one of those raised, as a
// stack raises the page it shows, goes back under the panel, so that the panel stays in sight
// wherever it was dragged.
#pragma once

#include <QPaintEvent>
#include <QPointer>

#include "controls/zMovePanel.h"

namespace controls {

class MovablePanel : public TzMovePanel {
public:
    explicit MovablePanel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override { QFrame::paintEvent(event); }
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parent's other children watched for a raise (and the parent for new children).
    void watchSiblings();
    // A sibling that the parent's layouts arrange, raised over the panel, goes back under it.
    void keepAbove(QWidget* sibling);

    QPointer<QWidget> siblingsOf_;
};

}  // namespace controls
