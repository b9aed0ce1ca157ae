// The layout of the window's panels: controls in creation order, packed into rows inside columns
// of a fixed height (a label and its edit, a pair of buttons side by side), a new column when the
// height is used up. A sub-panel (a frame with its own layout) is placed as one unit.
#pragma once

#include <QLayout>
#include <QList>
#include <QString>

class QGridLayout;
class QLabel;

namespace receiver {

class PanelFlowLayout : public QLayout {
public:
    // maxHeight: the height of a column (content, margins excluded); columnWidth: the width a
    // column has at least (a wider control widens its column).
    explicit PanelFlowLayout(int maxHeight, int columnWidth = 72);
    ~PanelFlowLayout() override;

    void setMaxHeight(int h);
    // A region of the panel (in its own coordinates) that no control may cover.
    void setReserved(const QRect& r);
    int maxHeight() const { return maxHeight_; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override { return sizeHint(); }
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

    // w placed just before target (at the end when target is not in the flow).
    void insertBefore(QWidget* target, QWidget* w);
    // The items of the flow that are widgets, in their order.
    QList<QWidget*> widgets() const;

    // The size a control takes in the flow.
    static QSize ItemSize(QLayoutItem* item);

private:
    QSize doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    QRect reserved_;
    int maxHeight_;
    int columnWidth_;
};

// A group of controls in a grid, built row by row: a caption goes in the cell left of the control it
// names (made only when that control exists), a row of controls shares the grid's columns.
class PanelGrid {
public:
    // title: a framed group with that caption; empty: a plain area (a page, a column).
    PanelGrid(QWidget* parent, const QString& title = {});

    // The caption of the next control added (name: the caption's object name, out: where the
    // caption label is kept).
    PanelGrid& caption(const QString& text, const char* name = nullptr, QLabel** out = nullptr);
    // A control in the next cell (spanning columns and rows); a null control is left out with its
    // caption.
    PanelGrid& add(QWidget* w, int colSpan = 1, int rowSpan = 1);
    // A text in the next cell (a unit after the control it follows).
    PanelGrid& text(const QString& text, const char* name = nullptr, QLabel** out = nullptr);
    // Cells left empty.
    PanelGrid& skip(int n = 1);
    // The next row.
    PanelGrid& next();
    // Everything added: the contents keep to the top left corner of the group.
    QWidget* done();

    QWidget* widget() const { return box_; }
    QGridLayout* grid() const { return grid_; }

private:
    QWidget* box_;
    QGridLayout* grid_;
    int row_ = 0, col_ = 0, maxCol_ = 0;
    QString pending_;
    const char* pendingName_ = nullptr;
    QLabel** pendingOut_ = nullptr;
};

}  // namespace receiver
