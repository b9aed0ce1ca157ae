// The receiver's floating panels (the extra panel, the log panel and the licence panel) on a user's
// 1366 x 768 desktop (Xvfb, openbox, xcb): the operator drags each one by its own background to
// another place in the window; a click on a control inside one acts on that control and leaves the
// panel where it is. The extra panel, shown where the layout puts it, covers the instrument panel's
// DC offset and I/Q balance read-outs; dragged off them, it uncovers them, and they show what the
// chip holds (read only while the extra panel is shown).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <ostream>

#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "sim/Scenario.h"
#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/windows_fit/LockedReceiver.h"
#include "tests/windows_fit/PanelDrags.h"
#include "tests/windows_fit/RealScreen.h"
#include "tests/windows_fit/Usability.h"

using namespace fittest;

void PrintTo(const QPoint& p, std::ostream* os) { *os << p.x() << "," << p.y(); }

namespace {

// A point of the panel's own background, where the operator takes it: beside the tabs of its pages
// where it has pages (its caption row), else in its margin above its contents.
QPoint BackgroundPoint(QWidget* panel) {
    if (auto* pages = panel->findChild<QTabWidget*>()) {
        const QRect bar = pages->tabBar()->geometry();
        return pages->mapTo(panel, QPoint(bar.right() + 12, bar.center().y()));
    }
    return {panel->width() / 2, 2};
}

// A caption of the instrument panel, by its text (one of it).
QLabel* Caption(QWidget* instruments, const QString& text) {
    QLabel* found = nullptr;
    for (QLabel* l : instruments->findChildren<QLabel*>())
        if (l->text() == text) {
            EXPECT_EQ(found, nullptr) << "two captions " << text.toStdString();
            found = l;
        }
    EXPECT_NE(found, nullptr) << "no caption " << text.toStdString();
    return found;
}

}  // namespace

TEST(windows_fit_on_real_screen, floating_panels_move_by_a_drag_on_their_background) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    UpOnRealScreen("1366x768", display);
    if (::testing::Test::HasFatalFailure()) return;
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    StartLockedOnDefaultBox(w, "vortle-movable-panels-");
    if (::testing::Test::HasFatalFailure()) return;
    receiver::TfrmMain& f = *w.frm;
    receiver::Layout& l = f.layout();
    receiver::Measurement& m = f.measurement();
    l.ExpertOnOffClick();
    l.ShowExtraPanelChk->setChecked(true);
    Settle(true);
    QWidget* extra = l.ExtraPanel;
    ASSERT_TRUE(extra->isVisible());

    // The read-outs with their captions, and whether the panel lies over any part of one.
    struct Readout {
        QLabel* value;
        QLabel* caption;
    };
    const Readout readouts[] = {{m.StIDCoffsetStatus, Caption(f.PanelInstruments, "DC I")},
                                {m.StQDCOffsetStatus, Caption(f.PanelInstruments, "DC Q")},
                                {m.StIQComp, Caption(f.PanelInstruments, "Imbal=")},
                                {m.StIQQuadra, Caption(f.PanelInstruments, "Quadrature")}};
    if (::testing::Test::HasFailure()) return;
    const auto covered = [&] {
        for (const Readout& r : readouts)
            for (QLabel* label : {r.value, r.caption})
                if (inWindow(label).intersects(extra->geometry())) return true;
        return false;
    };
    ASSERT_TRUE(covered()) << "the extra panel, where the layout puts it, no longer covers the read-outs";
    const QPoint placed = extra->pos();

    // A click on a control inside the panel acts on it: a page's tab, an item of a radio group.
    auto* pages = extra->findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->currentIndex(), 0);
    Click(pages->tabBar(), pages->tabBar()->tabRect(1).center());
    EXPECT_EQ(pages->currentIndex(), 1);
    Click(pages->tabBar(), pages->tabBar()->tabRect(0).center());
    EXPECT_EQ(pages->currentIndex(), 0);
    controls::TRadioGroup* dcOffset = f.expert().RgDCoffsetComp;
    const int item = dcOffset->ItemIndex() == 0 ? 1 : 0;
    QRadioButton* radio = dcOffset->Buttons(item);
    Click(radio, QPoint(radio->height() / 2, radio->height() / 2));
    EXPECT_EQ(dcOffset->ItemIndex(), item);
    ASSERT_EQ(QApplication::focusWidget(), radio);
    EXPECT_EQ(extra->pos(), placed) << "a click on a control moved the panel";
    EXPECT_TRUE(extra->isVisible());

    // Dragged by its caption row to just above the read-outs.
    int top = f.height();
    for (const Readout& r : readouts) top = std::min({top, inWindow(r.value).top(), inWindow(r.caption).top()});
    const QPoint to(extra->x(), top - 4 - extra->height());
    ASSERT_GE(to.y(), 0);
    ASSERT_EQ(extra->childAt(BackgroundPoint(extra)), pages) << "the caption row is no longer the pages' own";
    Drag(extra, BackgroundPoint(extra), to - extra->pos());
    Settle(true);
    EXPECT_EQ(extra->pos(), to);
    EXPECT_TRUE(extra->isVisible());
    EXPECT_FALSE(covered()) << "the extra panel at " << extra->x() << "," << extra->y() << " still covers a read-out";
    // The focus the radio item had went to the window, not to another control (the quit button
    // comes next after the panel: Enter would have quit).
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus, &f) << (focus ? nameOf(focus).toStdString() : "nothing") << " has the focus";

    // The ticks show the chip's DC offsets and I/Q balance there (path 2 of the default box).
    auto& chip = *dynamic_cast<sim::SimDemodulator*>(w.box->chip("demod"));
    chip.setReg(0xF408 - 0x200, 20);
    chip.setReg(0xF409 - 0x200, 0x70);
    chip.setReg(0xF40C - 0x200, 64);
    chip.setReg(0xF40D - 0x200, 32);
    m.AfficheMesures();
    Settle(true);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QDir().mkpath(QDir::currentPath() + "/artefacts");
    screen.save(QDir::currentPath() + "/artefacts/extra panel moved off the read-outs.png");
    const char* const shown[] = {"-10 ", "16 ", "0.50 ", "0.25 "};
    for (int i = 0; i < 4; ++i) {
        QLabel* value = readouts[i].value;
        SCOPED_TRACE(value->objectName().toStdString());
        EXPECT_EQ(value->text().toStdString(), shown[i]);
        // On the screen as the label draws itself: nothing lies over it.
        const QRect onScreen(value->mapToGlobal(QPoint(0, 0)), value->size());
        EXPECT_EQ(Differing(screen.copy(onScreen), value->grab().toImage()), 0);
    }

    // Shown again, the panel is where the layout puts it.
    l.ShowExtraPanelChk->setChecked(false);
    l.ShowExtraPanelChk->setChecked(true);
    EXPECT_EQ(extra->pos(), placed);
    l.ShowExtraPanelChk->setChecked(false);

    // The log panel and, from it, the licence panel: each dragged by its margin, and kept inside the
    // window when dragged past its edges (the pointer in the window's corners).
    l.CheckInfo->setChecked(true);
    Settle(true);
    for (QWidget* panel : {static_cast<QWidget*>(l.PanelMemo1), static_cast<QWidget*>(l.LicensePanel)}) {
        SCOPED_TRACE(panel->objectName().toStdString());
        if (panel == l.LicensePanel) Click(l.SeeLicenseBtn, l.SeeLicenseBtn->rect().center());
        Settle(true);
        ASSERT_TRUE(panel->isVisible());
        ASSERT_EQ(panel->childAt(BackgroundPoint(panel)), nullptr);
        const QPoint from = panel->pos(), by(from.x() >= 120 ? -120 : 120, 40);
        ASSERT_TRUE(QRect(QPoint(0, 0), f.size()).contains(QRect(from + by, panel->size())));
        const QPoint grip = BackgroundPoint(panel);
        Drag(panel, grip, by);
        Settle(true);
        EXPECT_EQ(panel->pos(), from + by);
        EXPECT_TRUE(panel->isVisible());
        Drag(panel, grip, QPoint(f.width() - 2, f.height() - 2) - panel->mapTo(&f, grip));
        EXPECT_EQ(panel->geometry().bottomRight(), QPoint(f.width() - 1, f.height() - 1));
        Drag(panel, grip, QPoint(1, 1) - panel->mapTo(&f, grip));
        EXPECT_EQ(panel->pos(), QPoint(0, 0));
        EXPECT_TRUE(panel->isVisible());
    }
    // Its close button still closes the licence panel, and the log panel shows again.
    Click(l.Button2, l.Button2->rect().center());
    EXPECT_FALSE(l.LicensePanel->isVisible());
    EXPECT_TRUE(l.PanelMemo1->isVisible());
    l.CheckInfo->setChecked(false);
}
