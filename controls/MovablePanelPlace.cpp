/*
 * Keeps a floating panel and the layout item standing in for it in step. The place copies the
 * panel's size hints and limits; each move, resize or show of the place, or move of an ancestor
 * below the area, calls follow(), which lays the panel over the place until Moved() finds it
 * displaced, and from then on only sizes it. Resizes of the area keep a moved panel inside, and
 * the panel's show, hide and reparenting are mirrored on the place.
 */
#include "controls/MovablePanelPlace.h"

#include "controls/zMovePanel.h"

#include <QEvent>

#include <algorithm>

namespace controls {

MovablePanelPlace::MovablePanelPlace(TzMovePanel* panel, QWidget* parent, QWidget* area)
    : QWidget(parent), panel_(panel), area_(area ? area : (parent ? parent->window() : nullptr)) {
    setObjectName(panel->objectName() + "Place");
    // Read before setParent, which hides a widget it moves, so the panel's own shown or hidden
    // state is restored below.
    const bool hidden = panel->isHidden();
    if (area_ && panel->parentWidget() != area_) panel->setParent(area_);
    // It lies over the widgets of the area; where it is moved to, it hides what lies under it.
    panel->setAutoFillBackground(true);
    panel->setVisible(!hidden);
    panel->raise();
    takeLimits();
    setVisible(!hidden);
    panel->installEventFilter(this);
    if (area_) area_->installEventFilter(this);
    watchAncestors();
}

bool MovablePanelPlace::Moved() const {
    // Latched: the first time the panel is found away from where the place last put it, it counts
    // as moved for good; follow() asks before it sets the geometry, so a drag is seen before it
    // could be overwritten.
    if (!moved_ && placed_ && holds() && panel_->pos() != placedAt_) moved_ = true;
    return moved_;
}

bool MovablePanelPlace::holds() const { return panel_ && area_ && panel_->parentWidget() == area_; }

void MovablePanelPlace::showWithPanel() { setVisible(panel_ && !panel_->isHidden() && holds()); }

QSize MovablePanelPlace::sizeHint() const { return panel_ ? panel_->sizeHint() : QWidget::sizeHint(); }

QSize MovablePanelPlace::minimumSizeHint() const {
    return panel_ ? panel_->minimumSizeHint() : QWidget::minimumSizeHint();
}

void MovablePanelPlace::takeLimits() {
    if (!panel_) return;
    setSizePolicy(panel_->sizePolicy());
    setMinimumSize(panel_->minimumSize());
    setMaximumSize(panel_->maximumSize());
}

void MovablePanelPlace::watchAncestors() {
    for (const QPointer<QWidget>& w : ancestors_)
        if (w) w->removeEventFilter(this);
    ancestors_.clear();
    for (QWidget* w = parentWidget(); w && w != area_; w = w->parentWidget()) {
        w->installEventFilter(this);
        ancestors_.push_back(w);
    }
}

void MovablePanelPlace::follow() {
    if (!panel_ || !area_ || isHidden() || !area_->isAncestorOf(this)) return;
    if (Moved()) {
        if (panel_->size() != size()) panel_->resize(size());
        keepInside();
        return;
    }
    const QRect onPlace(mapTo(area_, QPoint(0, 0)), size());
    panel_->setGeometry(onPlace);
    placedAt_ = onPlace.topLeft();
    placed_ = true;
}

void MovablePanelPlace::keepInside() {
    if (!panel_ || !area_ || !Moved()) return;
    // Example: in an area 800 wide, a panel 300 wide at x 600 is clamped to 500; a panel wider
    // than the area goes to 0.
    const QPoint inside(std::clamp(panel_->x(), 0, std::max(0, area_->width() - panel_->width())),
                        std::clamp(panel_->y(), 0, std::max(0, area_->height() - panel_->height())));
    if (inside != panel_->pos()) panel_->move(inside);
}

bool MovablePanelPlace::event(QEvent* event) {
    const bool done = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show: follow(); break;
    case QEvent::ParentChange: watchAncestors(); break;
    default: break;
    }
    return done;
}

bool MovablePanelPlace::eventFilter(QObject* watched, QEvent* event) {
    if (panel_ && watched == panel_) {
        switch (event->type()) {
        // Shown or hidden by the program (not as its window is): the place with it.
        case QEvent::ShowToParent:
        case QEvent::HideToParent: showWithPanel(); break;
        // Handed to another area: the place stays empty; back, the panel lies where it lay.
        case QEvent::ParentChange:
            if (holds()) {
                // Returning: a moved panel goes back to where it lay when it left, an unmoved one
                // onto its place.
                panel_->move(moved_ ? ownAt_ : placedAt_);
            } else {
                // Leaving: a drag made since the last pass is recorded before the panel's position
                // is saved.
                if (!moved_ && placed_ && panel_->pos() != placedAt_) moved_ = true;
                ownAt_ = panel_->pos();
            }
            showWithPanel();
            break;
        // Its contents changed: the layout asks the place again.
        case QEvent::LayoutRequest:
            takeLimits();
            updateGeometry();
            break;
        default: break;
        }
    } else if (watched == area_) {
        if (event->type() == QEvent::Resize) keepInside();
    } else if (event->type() == QEvent::Move) {
        follow();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace controls
