// A panel of the window that the operator drags to another place in it (a movable panel), drawn
// as the window's other panels: the style's frame over the palette's background, rather than with
// the control's own face. Dragged, it stays wholly inside the window.
#pragma once

#include <QPaintEvent>

#include <algorithm>

#include "controls/zMovePanel.h"

namespace controls {

class MovablePanel : public TzMovePanel {
public:
    explicit MovablePanel(QWidget* parent) : TzMovePanel(parent) {
        // Its own background, in its palette's colour (its parent's unless given one): it lies over
        // other controls, which must not show through it.
        setAutoFillBackground(true);
        // The control keeps a panel inside a panel, but lets one reach past a window's right and
        // bottom edges, where it could be dragged out of sight. (Left and top stay at 0 or more.)
        connect(this, &TzMovePanel::OnBeforeUpdate, this, [this](int& x, int& y, int& w, int& h) {
            if (const QWidget* window = parentWidget()) {
                x = std::min(x, window->width() - w);
                y = std::min(y, window->height() - h);
            }
        });
    }

protected:
    void paintEvent(QPaintEvent* event) override { QFrame::paintEvent(event); }
};

}  // namespace controls
