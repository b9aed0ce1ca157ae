// A movable panel dragged over a window's pages stays above them whatever page the operator then
// chooses, in the scanner and in the receiver, on a user's 1366 x 768 desktop (Xvfb, openbox,
// xcb): after each change of tab, what the screen shows where the panel lies is the panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "receiver/Layout.h"
#include "scanner/ReceiveMeasurement.h"
#include "scanner/ReceivePanel.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/windows_fit/LockedReceiver.h"
#include "tests/windows_fit/PanelDrags.h"
#include "tests/windows_fit/RealScreen.h"
#include "tests/windows_fit/ScannerOnScreen.h"
#include "tests/windows_fit/Usability.h"

using namespace fittest;

namespace {

QImage Screen() {
    Settle(true);
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}
QRect ScreenRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The panel as it draws itself.
QImage Drawn(QWidget* panel) { return panel->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The panel, taken at `grip`, dragged so that its top-left corner lies at `to` (its parent's
// coordinates), where it stays.
void DragTo(QWidget* panel, QPoint grip, QPoint to) {
    Drag(panel, grip, to - panel->pos());
    Settle(true);
    ASSERT_EQ(panel->pos(), to);
    ASSERT_TRUE(panel->isVisible());
}

// Every tab of `tabs` chosen by a click, from the last to the first and back to the last; after
// each the panel shows whole on the screen, and the page chosen shows.
void EveryTabLeavesThePanelOnTop(QTabBar* tabs, QWidget* panel, const std::function<QWidget*(int)>& page) {
    ASSERT_GE(tabs->count(), 2);
    std::vector<int> order;
    for (int i = tabs->count() - 1; i >= 0; --i) order.push_back(i);
    for (int i = 1; i < tabs->count(); ++i) order.push_back(i);
    for (int i : order) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        Click(tabs, tabs->tabRect(i).center());
        const QImage shot = Screen();
        ASSERT_EQ(tabs->currentIndex(), i);
        QWidget* shown = page(i);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());
        // The page lies (partly) under the panel: the test shows something.
        EXPECT_TRUE(ScreenRect(shown).intersects(ScreenRect(panel))) << "the panel does not lie over the page";
        EXPECT_EQ(Differing(shot.copy(ScreenRect(panel)), Drawn(panel)), 0) << "the page covers the panel";
        if (i == order.back()) {
            QDir().mkpath(QDir::currentPath() + "/artefacts");
            shot.save(QDir::currentPath() + "/artefacts/" + nameOf(panel) + " over the pages.png");
        }
    }
}

}  // namespace

// The scan graph dragged over the lower pages (Receive, Measurements, Stream, Logs).
TEST(ScannerOnRealScreen, moved_panels_stay_above_the_pages) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    const auto onScreen = ScannerShown(display, sim::Scenario::builtinText("default"));
    ASSERT_TRUE(onScreen);
    scanner::TfrmMain& f = *onScreen->frm;
    auto* tabs = f.findChild<QTabBar*>("PageTabs");
    ASSERT_NE(tabs, nullptr);
    auto* graph = f.findChild<QWidget*>("ScanGraphicPanel");
    ASSERT_NE(graph, nullptr);
    // The pages, as the tabs name them.
    const auto page = [&f](int tab) -> QWidget* {
        switch (tab) {
        case 0: return f.receivePanel();
        case 1: return f.receiveMeasurement()->panel();
        case 2: return f.findChild<QWidget*>("PanelStream");
        default: return f.findChild<QWidget*>("PanelMemos");
        }
    };
    // Over the pages' top left, as far down as the window lets it.
    const QRect pages = inWindow(page(tabs->currentIndex()));
    const QPoint to(pages.x() + 20, std::min(pages.y() + 20, f.height() - graph->height()));
    ASSERT_TRUE(f.rect().contains(QRect(to, graph->size())));
    DragTo(graph, f.sweepPanel()->ScanGraphic2->mapTo(graph, f.sweepPanel()->ScanGraphic2->rect().center()), to);
    if (HasFatalFailure()) return;
    EveryTabLeavesThePanelOnTop(tabs, graph, page);
}

// The constellation square (expert layout) dragged over the decoding pages.
TEST(windows_fit_on_real_screen, moved_panels_stay_above_the_pages) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    UpOnRealScreen("1366x768", display);
    if (HasFatalFailure()) return;
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    StartLockedOnDefaultBox(w, "vortle-panels-over-pages-");
    if (HasFatalFailure()) return;
    receiver::TfrmMain& f = *w.frm;
    receiver::Layout& l = f.layout();
    l.ExpertOnOffClick();
    Settle(true);
    QWidget* square = l.zConstell;
    ASSERT_TRUE(square->isVisible());
    int checked = 0;
    for (const char* name : {"DecodingPages", "SettingsPages", "TunerPages"}) {
        SCOPED_TRACE(name);
        auto* pages = f.findChild<QTabWidget*>(name);
        if (!pages || !pages->isVisible()) continue;
        // Over the pages' top left, inside the window.
        const QRect at = inWindow(pages);
        const QPoint to(std::min(at.x() + 10, f.width() - square->width()),
                        std::min(at.y() + pages->tabBar()->height() + 10, f.height() - square->height()));
        DragTo(square, QPoint(square->width() / 2, square->height() / 2), to);
        if (HasFatalFailure()) return;
        EveryTabLeavesThePanelOnTop(pages->tabBar(), square, [pages](int i) { return pages->widget(i); });
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no pages shown";
}
