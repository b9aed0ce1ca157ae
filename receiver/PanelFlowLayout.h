// The layout of the window's panels: controls in creation order, packed into rows inside columns
// of a fixed height (a label and its edit, a pair of buttons side by side), a new column when the
// height is used up. A sub-panel (a frame with its own layout) is placed as one unit.
#pragma once

#include <QLayout>
#include <QList>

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

    // The size a control takes in the flow.
    static QSize ItemSize(QLayoutItem* item);

private:
    QSize doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    QRect reserved_;
    int maxHeight_;
    int columnWidth_;
};

}  // namespace receiver
