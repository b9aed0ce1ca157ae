/*
 * Places a panel's widgets in columns no taller than a set height, packing them side by side in
 * rows within each column's width and stepping around a reserved rectangle. sizeHint runs the same
 * pass without placing anything, to measure the extent. PanelGrid builds one group from chained
 * calls. It uses a QGroupBox when titled and a bare QWidget otherwise, with a grid inside.
 * caption() stores a label that the next add() consumes, next() starts a new row, and done() adds
 * the trailing stretch and hands back the group widget.
 */
#include "receiver/PanelFlowLayout.h"

#include <QAbstractSlider>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "controls/zcButtonBase.h"
#include "controls/zcOnOff.h"

#include <algorithm>
#include <vector>

namespace receiver {

namespace {
// Used both between neighbours in a row and between rows and columns.
constexpr int kSpacing = 3;
constexpr int kMargin = 3;
}  // namespace

PanelFlowLayout::PanelFlowLayout(int maxHeight, int columnWidth) : maxHeight_(maxHeight), columnWidth_(columnWidth) {
    setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    setSpacing(kSpacing);
}

// The layout owns its items; takeAt returns null once the list is empty, which ends the loop.
PanelFlowLayout::~PanelFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void PanelFlowLayout::setMaxHeight(int h) {
    // Clamped to at least 1 so the column height is never zero or negative.
    maxHeight_ = std::max(1, h);
    invalidate();
}

void PanelFlowLayout::setReserved(const QRect& r) {
    reserved_ = r;
    invalidate();
}

void PanelFlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

// The widget goes before the last item holding target; if no item holds it, the widget is appended
// at the end. It is reparented to the layout's widget so it shares the panel's coordinates.
void PanelFlowLayout::insertBefore(QWidget* target, QWidget* w) {
    if (!w) return;
    if (w->parentWidget() != parentWidget()) w->setParent(parentWidget());
    auto* item = new QWidgetItem(w);
    int at = static_cast<int>(items_.size());
    for (int i = 0; i < items_.size(); ++i)
        if (items_.at(i)->widget() == target) at = i;
    items_.insert(at, item);
    invalidate();
}

QList<QWidget*> PanelFlowLayout::widgets() const {
    QList<QWidget*> out;
    for (QLayoutItem* item : items_)
        if (QWidget* w = item->widget()) out.append(w);
    return out;
}

QLayoutItem* PanelFlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* PanelFlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// A fixed-size widget keeps its fixed size. Otherwise the hint is raised to both minimums, then
// capped per type: edits at 84 wide, sliders at 110, text areas at 200 x 100, and labels made at
// least 40 wide. For example, a captioned control whose caption advances 60 px is made at least 84
// wide.
QSize PanelFlowLayout::ItemSize(QLayoutItem* item) {
    QWidget* w = item->widget();
    if (!w) return item->sizeHint();
    if (w->minimumSize() == w->maximumSize()) return w->minimumSize();
    QSize s = w->sizeHint();
    if (!s.isValid()) s = w->minimumSize();
    s = s.expandedTo(w->minimumSize()).expandedTo(w->minimumSizeHint());
    if (qobject_cast<QLineEdit*>(w)) s.setWidth(std::min(s.width(), 84));
    else if (qobject_cast<QAbstractSlider*>(w)) s.setWidth(std::min(s.width(), 110));
    else if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)) s = s.boundedTo({200, 100});
    else if (qobject_cast<QLabel*>(w)) s.setWidth(std::max(s.width(), 40));
    // Captioned buttons and boxes as wide as their caption needs.
    const QFontMetrics fm = w->fontMetrics();
    if (auto* c = qobject_cast<controls::TzcCaptionControl*>(w))
        s.setWidth(std::max(s.width(), fm.horizontalAdvance(c->Caption()) + 24));
    return s.expandedTo({1, 1});
}

// One pass serves both measuring and placing. Each item first tries the open row, which needs room
// within the column width, room above the bottom and no overlap with reserved. Failing that, it
// opens a new row below, or a new column when that row would pass the bottom. With a column width
// of 100 and items 40 wide, the second fits beside the first (3+40+40 = 83 ≤ 100) and the third
// starts a new row (126 > 100).
QSize PanelFlowLayout::doLayout(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const int left = rect.x() + m.left();
    const int top = rect.y() + m.top();
    const int bottom = top + maxHeight_;
    // The reserved rectangle is kept relative to the layout's origin, so it is moved with the rect
    // given.
    const QRect reserved = reserved_.isValid() ? reserved_.translated(rect.topLeft()) : QRect();
    const auto blocked = [&reserved](const QRect& r) { return reserved.isValid() && r.intersects(reserved); };
    struct Placed {
        QLayoutItem* item;
        QRect r;
        int row;
    };
    std::vector<Placed> placed;
    std::vector<int> rowHeights;
    int colX = left, colW = 0;
    int rowX = left, rowY = top, rowH = 0;
    bool rowOpen = false, colOpen = false;
    int extentW = 0, extentH = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = ItemSize(item);
        const int width = std::max(colW, columnWidth_);
        if (rowOpen && rowX + kSpacing + s.width() <= colX + width && rowY + s.height() <= bottom &&
            !blocked(QRect(QPoint(rowX + kSpacing, rowY), s))) {
            placed.push_back({item, QRect(QPoint(rowX + kSpacing, rowY), s), static_cast<int>(rowHeights.size()) - 1});
            rowX += kSpacing + s.width();
            rowH = std::max(rowH, s.height());
            rowHeights.back() = rowH;
            colW = std::max(colW, rowX - colX);
        } else {
            int y = rowOpen ? rowY + rowH + kSpacing : top;
            // colOpen is false for the first item, so it always starts at the top even if it is
            // taller than maxHeight_.
            if (colOpen && (y + s.height() > bottom || blocked(QRect(QPoint(colX, y), s)))) {
                colX += std::max(colW, columnWidth_) + kSpacing;
                colW = 0;
                y = top;
            }
            // A column that starts beside the reserved region moves on past it.
            while (blocked(QRect(QPoint(colX, y), s))) {
                // Steps one nominal column at a time until the item's spot no longer meets the
                // reserved region.
                colX += std::max(columnWidth_, 1) + kSpacing;
                colW = 0;
            }
            rowX = colX + s.width();
            rowY = y;
            rowH = s.height();
            rowHeights.push_back(rowH);
            placed.push_back({item, QRect(QPoint(colX, y), s), static_cast<int>(rowHeights.size()) - 1});
            colW = std::max(colW, s.width());
            rowOpen = colOpen = true;
        }
        extentW = std::max(extentW, colX + std::max(colW, columnWidth_) - left);
        extentH = std::max(extentH, rowY + rowH - top);
    }
    if (apply)
        for (const Placed& p : placed) {
            // Controls of one row share its centre line.
            const int dy = (rowHeights[static_cast<std::size_t>(p.row)] - p.r.height()) / 2;
            p.item->setGeometry(p.r.translated(0, dy));
        }
    return {extentW + m.left() + m.right(), extentH + m.top() + m.bottom()};
}

// The width returned follows from maxHeight_ and the items, not from any width offered.
QSize PanelFlowLayout::sizeHint() const { return doLayout(QRect(0, 0, 0, 0), false); }

void PanelFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

// ------------------------------------------------------------------ PanelGrid

PanelGrid::PanelGrid(QWidget* parent, const QString& title)
    : box_(title.isEmpty() ? new QWidget(parent) : new QGroupBox(title, parent)), grid_(new QGridLayout(box_)) {
    if (title.isEmpty()) grid_->setContentsMargins(0, 0, 0, 0);
    else grid_->setContentsMargins(4, 2, 4, 3);
    grid_->setHorizontalSpacing(4);
    grid_->setVerticalSpacing(2);
}

PanelGrid& PanelGrid::caption(const QString& text, const char* name, QLabel** out) {
    pending_ = text;
    pendingName_ = name;
    pendingOut_ = out;
    return *this;
}

// The pending caption is cleared before the null check, so a null widget still uses it up. The
// caption label takes its own column, and the control takes the next one.
PanelGrid& PanelGrid::add(QWidget* w, int colSpan, int rowSpan) {
    const QString text = pending_;
    const char* name = pendingName_;
    QLabel** out = pendingOut_;
    pending_.clear();
    pendingName_ = nullptr;
    pendingOut_ = nullptr;
    if (!w) return *this;
    if (!text.isEmpty()) {
        auto* label = new QLabel(text, box_);
        if (name) label->setObjectName(name);
        if (out) *out = label;
        // A caption is never cut: its column keeps its width.
        label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        grid_->addWidget(label, row_, col_++, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // A control keeps its hidden state when it moves into the group.
    const bool hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
    // An edit as wide as a frequency needs, not the whole column.
    if (qobject_cast<QLineEdit*>(w) && w->maximumWidth() == QWIDGETSIZE_MAX) w->setMaximumWidth(92);
    // A captioned box or button keeps its whole caption (a switch's caption spans its whole width).
    if (auto* c = qobject_cast<controls::TzcCaptionControl*>(w)) {
        // A switch needs only a 4 px margin beyond its caption; other captioned controls get 24.
        const int margin = qobject_cast<controls::TzcCustomOnOff*>(w) ? 4 : 24;
        w->setMinimumWidth(std::max(w->minimumWidth(), w->fontMetrics().horizontalAdvance(c->Caption()) + margin));
    }
    grid_->addWidget(w, row_, col_, rowSpan, colSpan);
    if (hidden) w->hide();
    col_ += colSpan;
    maxCol_ = std::max(maxCol_, col_);
    return *this;
}

PanelGrid& PanelGrid::text(const QString& text, const char* name, QLabel** out) {
    // The pending caption is dropped first, so the text label is placed without a caption of its
    // own.
    auto* label = new QLabel(text);
    if (name) label->setObjectName(name);
    if (out) *out = label;
    pending_.clear();
    return add(label);
}

// Skipped cells count toward maxCol_, so the stretch column in done() lands after them.
PanelGrid& PanelGrid::skip(int n) {
    col_ += n;
    maxCol_ = std::max(maxCol_, col_);
    return *this;
}

// A caption pending at the end of a row is discarded rather than carried to the next row.
PanelGrid& PanelGrid::next() {
    pending_.clear();
    ++row_;
    col_ = 0;
    return *this;
}

QWidget* PanelGrid::done() {
    // The empty column after the last used one and the row after the last row take all extra
    // space, which keeps the controls packed at the top left. Call this once, after every add.
    grid_->setColumnStretch(maxCol_, 1);
    grid_->setRowStretch(row_ + 1, 1);
    return box_;
}

}  // namespace receiver
