// Group of radio buttons with the class library's radio-group behaviour:
// ItemIndex -1..Items.count-1, items laid out in Columns, one OnClick per
// change of the checked item (from code or by the operator), none when the
// index stays the same.
#pragma once

#include <QGroupBox>
#include <QStringList>

#include <vector>

class QGridLayout;
class QRadioButton;

namespace controls {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QStringList Items READ Items WRITE setItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE setItemIndex)
    Q_PROPERTY(int Columns READ Columns WRITE setColumns)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)

public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    QString Caption() const { return title(); }
    void setCaption(const QString& v) { setTitle(v); }
    QStringList Items() const { return fItems; }
    // Replaces the items; an index beyond the new list becomes the last item
    // (or -1), without OnClick.
    void setItems(const QStringList& v);
    int ItemIndex() const { return fItemIndex; }
    // Checks item v (clamped to -1..count-1). A different item runs OnClick once;
    // the same index, and unchecking every item (-1), run nothing.
    void setItemIndex(int v);
    int Columns() const { return fColumns; }
    // 1..16.
    void setColumns(int v);
    int Tag() const { return fTag; }
    void setTag(int v) { fTag = v; }

    // The radio button of item i (null outside the list).
    QRadioButton* Buttons(int i) const;

signals:
    void OnClick();

private:
    void rebuildButtons();
    void arrangeButtons();
    void checkButtons();
    void buttonToggled(int index, bool on);

    QStringList fItems;
    int fItemIndex = -1;
    int fColumns = 1;
    int fTag = 0;
    bool fUpdating = false;
    std::vector<QRadioButton*> fButtons;
    QGridLayout* fGrid = nullptr;
};

}  // namespace controls
