// The place that a layout keeps for a movable panel. A layout would put a panel back where it
// arranges it at its next pass, whatever the operator did: so the panel is not in the layout but
// floats over an area of the window (the window itself by default), and this place stands in the
// layout for it. The place takes the panel's size hints and size limits and is shown exactly
// while the panel is, so the layout arranges the window as if the panel were in it. The panel
// lies on its place, as the layout moves and sizes it, until it is moved elsewhere (the operator
// drags it): from then on it stays where it was put, wholly inside the area, and only its size
// follows the place; its place stays empty. A panel that the program hands to another area (a
// window of its own) for a while leaves its place empty and hidden there; back in the area, it
// returns where it lay before.
#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace controls {

class TzMovePanel;

class MovablePanelPlace final : public QWidget {
    Q_OBJECT
public:
    // `panel` becomes a child of `area`, an ancestor of `parent` (null: the window of `parent`),
    // above the area's other children; the place is a child of `parent`, for its layout.
    MovablePanelPlace(TzMovePanel* panel, QWidget* parent, QWidget* area = nullptr);

    TzMovePanel* panel() const { return panel_; }
    QWidget* area() const { return area_; }
    // Whether the panel has been moved away from its place (it no longer follows it).
    bool Moved() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the panel lies in the area (and not in another one, for a while).
    bool holds() const;
    // The place shown exactly while the panel is, in the area.
    void showWithPanel();
    // The panel's size policy and size limits, for the layout.
    void takeLimits();
    // The panel on its place (or, once moved, at its own place with the place's size).
    void follow();
    // The place's ancestors below the area: a move of one moves the place without telling it.
    void watchAncestors();
    // A panel moved elsewhere kept wholly inside the area.
    void keepInside();

    QPointer<TzMovePanel> panel_;
    QPointer<QWidget> area_;
    QList<QPointer<QWidget>> ancestors_;
    QPoint placedAt_;  // where the place last put the panel (area coordinates)
    QPoint ownAt_;     // where a moved panel lay when it left the area
    bool placed_ = false;
    mutable bool moved_ = false;
};

}  // namespace controls
