#include "controls/RadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

namespace controls {

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent) {
    fGrid = new QGridLayout(this);
    fGrid->setContentsMargins(4, 4, 4, 4);
    fGrid->setSpacing(0);
    resize(185, 105);
}

QRadioButton* TRadioGroup::Buttons(int i) const {
    if (i < 0 || i >= int(fButtons.size())) return nullptr;
    return fButtons[std::size_t(i)];
}

void TRadioGroup::setItems(const QStringList& v) {
    fItems = v;
    if (fItemIndex >= fItems.size()) fItemIndex = int(fItems.size()) - 1;
    rebuildButtons();
}

void TRadioGroup::setColumns(int v) {
    v = std::clamp(v, 1, 16);
    if (v == fColumns) return;
    fColumns = v;
    arrangeButtons();
}

void TRadioGroup::rebuildButtons() {
    fUpdating = true;
    for (QRadioButton* b : fButtons) delete b;
    fButtons.clear();
    for (int i = 0; i < fItems.size(); ++i) {
        auto* b = new QRadioButton(fItems[i], this);
        // Never narrower than its caption: the group grows instead.
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        connect(b, &QRadioButton::toggled, this, [this, i](bool on) { buttonToggled(i, on); });
        fButtons.push_back(b);
    }
    arrangeButtons();
    checkButtons();
    fUpdating = false;
}

void TRadioGroup::arrangeButtons() {
    const int count = int(fButtons.size());
    if (count == 0) return;
    // Items fill the first column top to bottom, then the next.
    const int perColumn = (count + fColumns - 1) / fColumns;
    for (int i = 0; i < count; ++i) {
        fGrid->removeWidget(fButtons[std::size_t(i)]);
        fGrid->addWidget(fButtons[std::size_t(i)], i % perColumn, i / perColumn);
    }
}

void TRadioGroup::checkButtons() {
    const bool saved = fUpdating;
    fUpdating = true;
    if (fItemIndex >= 0) {
        fButtons[std::size_t(fItemIndex)]->setChecked(true);  // unchecks the others
    } else {
        // An exclusive button refuses to be unchecked on its own.
        for (QRadioButton* b : fButtons) {
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
    }
    fUpdating = saved;
}

void TRadioGroup::setItemIndex(int v) {
    v = std::clamp(v, -1, int(fButtons.size()) - 1);
    if (v == fItemIndex) return;
    fItemIndex = v;
    checkButtons();
    // As with the operator, the handler runs when an item becomes checked.
    if (fItemIndex >= 0) emit OnClick();
}

void TRadioGroup::buttonToggled(int index, bool on) {
    // Only the button that becomes checked counts (the one it replaces reports too).
    if (fUpdating || !on || index == fItemIndex) return;
    fItemIndex = index;
    emit OnClick();
}

}  // namespace controls
