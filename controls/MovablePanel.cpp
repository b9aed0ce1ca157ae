#include "controls/MovablePanel.h"

#include <QChildEvent>
#include <QEvent>
#include <QLayout>

#include <algorithm>

namespace controls {

namespace {

// Whether `w` is one of the widgets that `layout` or a layout inside it arranges.
bool Arranges(const QLayout* layout, const QWidget* w) {
    if (!layout) return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (!item) continue;
        if (item->widget() == w) return true;
        if (Arranges(item->layout(), w)) return true;
    }
    return false;
}

}  // namespace

MovablePanel::MovablePanel(QWidget* parent) : TzMovePanel(parent) {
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
    watchSiblings();
}

bool MovablePanel::event(QEvent* event) {
    const bool done = TzMovePanel::event(event);
    if (event->type() == QEvent::ParentChange) watchSiblings();
    return done;
}

void MovablePanel::watchSiblings() {
    QWidget* parent = parentWidget();
    if (parent == siblingsOf_) return;
    // The filters left on the children of a former parent look at nothing there (a sibling is
    // taken only while it shares the panel's parent).
    siblingsOf_ = parent;
    if (!parent) return;
    parent->installEventFilter(this);
    for (QObject* child : parent->children())
        if (child != this && child->isWidgetType()) child->installEventFilter(this);
}

void MovablePanel::keepAbove(QWidget* sibling) {
    QWidget* parent = parentWidget();
    if (!parent || sibling == this || sibling->parentWidget() != parent || sibling->isWindow()) return;
    // The panels among themselves keep the order the operator and the program gave them.
    if (qobject_cast<TzMovePanel*>(sibling)) return;
    // Raised above the panel (a widget's children are listed bottom to top)?
    const QObjectList& order = parent->children();
    if (order.indexOf(sibling) < order.indexOf(this)) return;
    // Only what the layouts arrange lies under the panels; a view the program opens over the
    // window on purpose keeps its place.
    if (!Arranges(parent->layout(), sibling)) return;
    sibling->stackUnder(this);
}

bool MovablePanel::eventFilter(QObject* watched, QEvent* event) {
    if (siblingsOf_ && watched == siblingsOf_) {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child != this && child->isWidgetType()) child->installEventFilter(this);
        }
    } else if (siblingsOf_ && event->type() == QEvent::ZOrderChange && watched->isWidgetType()) {
        keepAbove(static_cast<QWidget*>(watched));
    }
    return TzMovePanel::eventFilter(watched, event);
}

}  // namespace controls
