// What makes a window usable on a screen, as the window tests check it: the window's frame (title
// bar included) on the screen, every control inside its group and its window, covered by no
// sibling, as large as its text needs (no text cut), and its text readable (contrast of at least
// 4.5:1 against what is behind it, as the window draws it).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "controls/MovablePanelPlace.h"
#include "controls/instruments/PieChart.h"
#include "controls/RadioGroup.h"
#include "controls/WindowPlacement.h"
#include "controls/zMovePanel.h"
#include "controls/zColorBtn.h"
#include "controls/zcButtonBase.h"
#include "tests/support/XFrame.h"

namespace fittest {

inline ::testing::AssertionResult Inside(const QRect& outer, const QRect& inner, const QString& what) {
    if (outer.contains(inner)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what.toStdString() << " at " << inner.x() << "," << inner.y() << " "
                                         << inner.width() << "x" << inner.height() << " not inside " << outer.x()
                                         << "," << outer.y() << " " << outer.width() << "x" << outer.height();
}

// A rectangle of a widget in its window's coordinates.
inline QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

inline QString nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
}

// The frame of a top-level window, its title bar included, lies on the screen: on an X server,
// the frame as the server has it.
inline ::testing::AssertionResult OnScreen(const QWidget& w, const QRect& screen) {
    return Inside(screen, testsupport::FrameOnXServer(w).value_or(w.frameGeometry()), nameOf(&w) + " frame");
}

// Lets the platform and its window manager place, frame and draw the top-level windows: events are
// handled until every shown window has its frame (where a window manager frames windows) and no
// window moved or changed size for a while, on the X server where there is one (at most 10 s).
inline void Settle(bool framed) {
    QElapsedTimer t;
    t.start();
    std::map<QWidget*, QRect> last;
    int steady = 0;
    while (t.elapsed() < 10000 && steady < 8) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        bool ready = true;
        std::map<QWidget*, QRect> now;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            now[w] = testsupport::FrameOnXServer(*w).value_or(w->frameGeometry());
            if (framed && !w->windowFlags().testFlag(Qt::FramelessWindowHint) && controls::FrameMargins(*w).isNull())
                ready = false;
            // A window still to be placed again once framed.
            if (w->findChild<QObject*>("PlaceWhenFramed", Qt::FindDirectChildrenOnly)) ready = false;
        }
        steady = ready && now == last ? steady + 1 : 0;
        last = now;
        if (!ready || steady == 0) QThread::msleep(10);
    }
}

// Containers are walked into; every other widget is a control.
inline bool isContainer(const QWidget* w) {
    if (qobject_cast<const controls::TRadioGroup*>(w) || qobject_cast<const controls::TzMovePanel*>(w)) return true;
    const QByteArray cls = w->metaObject()->className();
    return cls == "QWidget" || cls == "QFrame" || cls == "QGroupBox" || cls == "QStackedWidget" ||
           qobject_cast<const QTabWidget*>(w) || qobject_cast<const QTabBar*>(w);
}

// The text a control shows, or an empty text.
inline QString textOf(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->pixmap().isNull() ? l->text() : QString();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    if (auto* c = qobject_cast<const controls::TzcCaptionControl*>(w)) return c->Caption();
    return {};
}

// The width and height the control's text needs (its frame and margins included); an invalid size
// where the control shows no text of one line.
inline QSize textNeeds(const QWidget* w) {
    const QString text = textOf(w);
    if (text.isEmpty() || text.contains('\n')) return {};
    const QFontMetrics fm = w->fontMetrics();
    const int advance = fm.horizontalAdvance(QString(text).remove('&'));
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->textFormat() == Qt::RichText || Qt::mightBeRichText(text)) return {};
        // A wrapping text as high as its lines at its width.
        if (l->wordWrap()) return {0, l->heightForWidth(l->width())};
        return l->sizeHint();
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) return w->sizeHint();
    if (qobject_cast<const QAbstractButton*>(w)) return {advance + 4, fm.height()};
    if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        // The line edit's own margins: the frame and two pixels each side.
        const QMargins m = e->textMargins();
        const int frame = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) : 0;
        return {advance + m.left() + m.right() + 2 * frame + 4, fm.height() + m.top() + m.bottom() + 2 * frame};
    }
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        return {c->width() - field.width() + advance + 2, fm.height()};
    }
    if (auto* cc = qobject_cast<const controls::TzcCaptionControl*>(w)) {
        if (cc->WordWrap() || cc->MultipleLines()) return {};
        // A button whose caption turns bold while it has the focus needs the bold caption's room.
        int shown = advance;
        if (auto* b = qobject_cast<const controls::TzColorBtn*>(w);
            b && b->DefaultLook() == controls::TzColorBtn::dlBold && b->focusPolicy() != Qt::NoFocus) {
            QFont bold = w->font();
            bold.setBold(true);
            shown = std::max(shown, QFontMetrics(bold).horizontalAdvance(QString(text).remove('&')));
        }
        // A push button draws its caption inside its bevels: five pixels on the left, four on the right.
        return {shown + (qobject_cast<const controls::TzcPushControl*>(w) ? 9 : 0), fm.height()};
    }
    return {};
}

// WCAG's relative luminance and contrast ratio.
inline double luminance(QRgb c) {
    const auto ch = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * ch(qRed(c)) + 0.7152 * ch(qGreen(c)) + 0.0722 * ch(qBlue(c));
}
inline double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a text as drawn: the commonest colour of its area is the background, the pixel
// that stands out most from it is the text's.
inline double drawnContrast(const QImage& area) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) ++counts[area.pixel(x, y) | 0xFF000000u];
    if (counts.empty()) return 0;
    QRgb back = counts.begin()->first;
    for (const auto& [c, n] : counts)
        if (n > counts[back]) back = c;
    double best = 1;
    for (const auto& [c, n] : counts) best = std::max(best, contrast(c, back));
    return best;
}

// The area of a control where its caption is drawn, in the control's coordinates: beside the
// indicator of a radio button or a check box, the whole control otherwise.
inline QRect captionArea(const QWidget* w) {
    if (auto* r = qobject_cast<const QRadioButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(r);
        opt.text = r->text();
        return r->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, r);
    }
    if (auto* c = qobject_cast<const QCheckBox*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(c);
        opt.text = c->text();
        return c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c);
    }
    return w->rect();
}

// The contrast a caption needs against its background as drawn: 4.5:1 for an enabled control's;
// a disabled one's is greyed, yet stays clearly apart from its background (3:1).
inline double neededContrast(const QWidget* w) { return w->isEnabled() ? 4.5 : 3.0; }

// Whether `w` is a movable panel that lies on the place its layout keeps for it, and `other` that
// place or a widget that holds it: the panel stands for its place there.
inline bool onItsPlace(const QWidget* w, const QWidget* other) {
    if (!qobject_cast<const controls::TzMovePanel*>(w)) return false;
    for (const controls::MovablePanelPlace* place : w->window()->findChildren<controls::MovablePanelPlace*>())
        if (place->panel() == w && !place->Moved()) return place == other || other->isAncestorOf(place);
    return false;
}

// Every visible control under `panel` lies inside its group and its window's client area, covers
// no sibling, is as large as its text needs, and shows its text readably (on `shot`, the window as
// drawn, when given). The pages of tab widgets are each shown and checked in turn.
// `backdrops` (the video areas and their glass) are places for what lies over them.
inline void CheckUsable(QWidget* panel, const QString& what, bool readable = true,
                        const std::vector<QWidget*>& backdrops = {}) {
    SCOPED_TRACE(what.toStdString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* window = panel->window();
    const QRect client(QPoint(0, 0), window->size());
    ASSERT_TRUE(panel->isVisibleTo(window)) << what.toStdString();
    EXPECT_TRUE(Inside(client, inWindow(panel), nameOf(panel)));
    QImage shot;
    std::vector<QTabWidget*> tabs;
    const std::function<void(QWidget*)> walk = [&](QWidget* parent) {
        std::vector<QWidget*> shown;
        for (QObject* o : parent->children())
            if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow() && c->isVisibleTo(parent)) shown.push_back(c);
        for (QWidget* c : shown) {
            const QString name = nameOf(c);
            EXPECT_TRUE(Inside(parent->rect(), c->geometry(), name + " in " + nameOf(parent)));
            if (auto* t = qobject_cast<QTabWidget*>(c)) tabs.push_back(t);
            if (isContainer(c)) {
                if (auto* g = qobject_cast<QGroupBox*>(c); g && !g->title().isEmpty()) {
                    EXPECT_GE(g->width(), g->fontMetrics().horizontalAdvance(g->title()) + 8)
                        << name.toStdString() << " title \"" << g->title().toStdString() << "\" cut";
                    // A disabled group's title, greyed, still read.
                    if (readable && !g->isEnabled()) {
                        if (shot.isNull()) shot = window->grab().toImage();
                        QStyleOptionGroupBox opt;
                        opt.initFrom(g);
                        opt.text = g->title();
                        opt.subControls = QStyle::SC_GroupBoxLabel;
                        const QRect label =
                            g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
                        const double r = drawnContrast(shot.copy(label.translated(inWindow(g).topLeft())));
                        EXPECT_GE(r, neededContrast(g)) << name.toStdString() << " (disabled) title \""
                                                        << g->title().toStdString() << "\" hard to read: contrast " << r;
                    }
                }
                walk(c);
                continue;
            }
            // (A bar without text has no text to cut.)
            auto* bar = qobject_cast<QProgressBar*>(c);
            if (c->minimumSizeHint().isValid() && !(bar && !bar->isTextVisible())) {
                EXPECT_GE(c->height(), c->minimumSizeHint().height()) << name.toStdString();
            }
            // A pie chart's title and the legend that names its slices, whole.
            if (auto* pie = qobject_cast<instruments::TPieChart*>(c)) {
                const QLegend* legend = pie->Chart()->legend();
                const QSizeF want = legend->effectiveSizeHint(Qt::PreferredSize);
                EXPECT_TRUE(legend->isVisible()) << name.toStdString() << ": no legend";
                EXPECT_GE(legend->geometry().width() + 0.5, want.width()) << name.toStdString() << " legend cut";
                EXPECT_GE(legend->geometry().height() + 0.5, want.height()) << name.toStdString() << " legend cut";
                const QStringList lines = pie->Title().split("<br>");
                for (const QString& line : lines)
                    EXPECT_GE(pie->width(), QFontMetrics(pie->Chart()->titleFont()).horizontalAdvance(line))
                        << name.toStdString() << " title \"" << line.toStdString() << "\" cut";
                EXPECT_GE(std::min(pie->Chart()->plotArea().width(), pie->Chart()->plotArea().height()), 30)
                    << name.toStdString() << ": no room for the pie";
            }
            const QSize needs = textNeeds(c);
            if (needs.isValid()) {
                EXPECT_GE(c->width(), needs.width())
                    << name.toStdString() << " \"" << textOf(c).toStdString() << "\" cut: " << c->width() << " < "
                    << needs.width();
                EXPECT_GE(c->height(), needs.height())
                    << name.toStdString() << " \"" << textOf(c).toStdString() << "\" cut: height " << c->height()
                    << " < " << needs.height();
            }
            // Its caption readable where it is drawn, enabled and disabled.
            if (readable && !textOf(c).trimmed().isEmpty() &&
                (c->isEnabled() ? qobject_cast<QLabel*>(c) || qobject_cast<QLineEdit*>(c) : true)) {
                if (shot.isNull()) shot = window->grab().toImage();
                const QRect area = captionArea(c).translated(inWindow(c).topLeft()) & QRect(QPoint(0, 0), shot.size());
                const double r = drawnContrast(shot.copy(area));
                EXPECT_GE(r, neededContrast(c))
                    << name.toStdString() << (c->isEnabled() ? "" : " (disabled)") << " \"" << textOf(c).toStdString()
                    << "\" hard to read: contrast " << r;
            }
        }
        for (std::size_t a = 0; a < shown.size(); ++a)
            for (std::size_t b = a + 1; b < shown.size(); ++b)
                EXPECT_FALSE(shown[a]->geometry().intersects(shown[b]->geometry()) &&
                             !onItsPlace(shown[a], shown[b]) && !onItsPlace(shown[b], shown[a]) &&
                             std::find(backdrops.begin(), backdrops.end(), shown[a]) == backdrops.end() &&
                             std::find(backdrops.begin(), backdrops.end(), shown[b]) == backdrops.end())
                    << nameOf(shown[a]).toStdString() << " covers " << nameOf(shown[b]).toStdString();
    };
    walk(panel);
    // The other pages of the tab widgets, each in turn; the page shown before is shown again.
    for (std::size_t k = 0; k < tabs.size(); ++k) {
        QTabWidget* t = tabs[k];
        const int current = t->currentIndex();
        for (int i = 0; i < t->count(); ++i) {
            if (i == current) continue;
            t->setCurrentIndex(i);
            shot = QImage();
            walk(t->widget(i)->parentWidget());
        }
        t->setCurrentIndex(current);
    }
}

// Where each visible control of the window lies (its corner in the window), the containers and
// the widgets in `skip` (and what they hold) left out.
inline std::map<QWidget*, QPoint> ControlPlaces(QWidget& window, const std::vector<QWidget*>& skip = {}) {
    std::map<QWidget*, QPoint> out;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isWindow() || w->window() != &window || !w->isVisibleTo(&window) || isContainer(w)) continue;
        if (std::any_of(skip.begin(), skip.end(), [w](QWidget* s) { return s == w || s->isAncestorOf(w); })) continue;
        out[w] = w->mapTo(&window, QPoint(0, 0));
    }
    return out;
}

// Every control seen in both states stands at the same place in both.
inline void ExpectSamePlaces(const std::map<QWidget*, QPoint>& before, const std::map<QWidget*, QPoint>& after,
                             const QString& change) {
    int compared = 0;
    for (const auto& [w, at] : before) {
        const auto now = after.find(w);
        if (now == after.end()) continue;
        ++compared;
        EXPECT_EQ(now->second, at) << nameOf(w).toStdString() << " \"" << textOf(w).toStdString() << "\" moved from "
                                   << at.x() << "," << at.y() << " to " << now->second.x() << "," << now->second.y()
                                   << " when " << change.toStdString();
    }
    EXPECT_GT(compared, 50) << change.toStdString() << ": the two states share few controls";
}

// No visible control of the window lies over another one that is not its own (its child or its
// parent), wherever each sits in the window's tree. `backdrops` (the video areas and their glass)
// are places for what lies over them, and a movable panel on the place its layout keeps for it
// stands for that place.
inline void CheckNothingCovered(QWidget& window, const QString& what, const std::vector<QWidget*>& backdrops = {}) {
    SCOPED_TRACE(what.toStdString());
    const auto under = [&](QWidget* w) {
        for (QWidget* b : backdrops)
            if (b == w || b->isAncestorOf(w)) return true;
        return false;
    };
    // A widget that holds others and is none of the controls (a program's own panel class, a
    // scrolled area) is walked into like the plain holders.
    const auto holder = [](const QWidget* w) {
        if (isContainer(w) || QByteArray(w->metaObject()->className()) == "QScrollArea") return true;
        if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) || qobject_cast<const QLineEdit*>(w) ||
            qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
            qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
            qobject_cast<const controls::TzcCaptionControl*>(w))
            return false;
        return !w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
    };
    std::vector<std::pair<QWidget*, QRect>> shown;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isWindow() || w->window() != &window || !w->isVisibleTo(&window) || holder(w) || under(w)) continue;
        // Inside a control (a spin box's editor): part of it.
        bool inControl = false;
        for (QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget())
            if (!holder(p)) inControl = true;
        if (!inControl) shown.emplace_back(w, inWindow(w));
    }
    const auto movedPanelOf = [](QWidget* w) -> QWidget* {
        for (QWidget* p = w; p; p = p->parentWidget())
            if (qobject_cast<controls::TzMovePanel*>(p)) return p;
        return nullptr;
    };
    for (std::size_t a = 0; a < shown.size(); ++a)
        for (std::size_t b = a + 1; b < shown.size(); ++b) {
            QWidget* x = shown[a].first;
            QWidget* y = shown[b].first;
            if (!shown[a].second.intersects(shown[b].second) || x->isAncestorOf(y) || y->isAncestorOf(x)) continue;
            QWidget* px = movedPanelOf(x);
            QWidget* py = movedPanelOf(y);
            if ((px && onItsPlace(px, y)) || (py && onItsPlace(py, x))) continue;
            ADD_FAILURE() << nameOf(x).toStdString() << " \"" << textOf(x).toStdString() << "\" and " << nameOf(y).toStdString()
                          << " \"" << textOf(y).toStdString() << "\" lie over each other at " << shown[a].second.x() << ","
                          << shown[a].second.y() << " / " << shown[b].second.x() << "," << shown[b].second.y();
        }
}

// Every tab of the panel's tab widgets can be reached: its tab lies inside the window.
inline void CheckTabsReachable(QWidget* panel, const QString& what) {
    for (QTabWidget* tabs : panel->findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(panel->window())) continue;
        const QRect client(QPoint(0, 0), panel->window()->size());
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect tab(tabs->tabBar()->mapTo(panel->window(), tabs->tabBar()->tabRect(i).topLeft()),
                            tabs->tabBar()->tabRect(i).size());
            EXPECT_TRUE(Inside(client, tab, what + " tab " + tabs->tabText(i)));
        }
    }
}

// A top-level window and all its controls usable on the screen.
inline void CheckWindow(QWidget& window, const QRect& screen, const QString& what,
                        const std::vector<QWidget*>& backdrops = {}) {
    EXPECT_TRUE(OnScreen(window, screen)) << what.toStdString();
    CheckUsable(&window, what, true, backdrops);
    CheckTabsReachable(&window, what);
}

}  // namespace fittest
