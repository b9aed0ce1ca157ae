// The scanner's debug view on a user's 1366 x 768 desktop (Xvfb, xcb), with a window manager
// (openbox) and without one: ticked, the view opens wholly on the screen, frame included, where
// it covers none of the main window's controls, so that the Debug tick box (which closes it) and
// every other control stay in reach; without a window manager neither window could be moved or
// raised to bring a covered control back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "controls/zcButtonBase.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/XFrame.h"
#include "tests/windows_fit/PanelDrags.h"
#include "tests/windows_fit/Usability.h"

using namespace fittest;

namespace {

QRect ScreenRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The controls of a window the operator works: buttons and boxes, bars, entries, lists and tabs,
// as shown.
std::vector<QWidget*> Controls(QWidget& window) {
    std::vector<QWidget*> out;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != &window) continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<controls::TzcCaptionControl*>(w) ||
            qobject_cast<QAbstractSlider*>(w) || qobject_cast<QLineEdit*>(w) ||
            qobject_cast<QComboBox*>(w) || qobject_cast<QTabBar*>(w))
            out.push_back(w);
    }
    return out;
}

// The debug view, open, lies wholly on the screen, frame included, and covers none of the main
// window's controls: the screen shows the Debug tick box.
void InReach(scanner::TfrmMain& f, bool windowManager, const std::string& what) {
    SCOPED_TRACE(what);
    controls::TzcCheckBox* debug = f.switchPanel()->DebugViewChk;
    QWidget& view = *f.debugView();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(view.isVisible());
    const QRect frame = testsupport::FrameOnXServer(view).value_or(view.frameGeometry());
    EXPECT_TRUE(OnScreen(view, screen));
    EXPECT_TRUE(OnScreen(f, screen));
    // Of some use: its columns scroll in it.
    EXPECT_GE(view.width(), 80);
    EXPECT_GE(view.height(), 300);
    EXPECT_FALSE(frame.intersects(ScreenRect(debug))) << "the Debug tick box is covered";
    int covered = 0;
    for (QWidget* c : Controls(f))
        if (frame.intersects(ScreenRect(c)) && ++covered <= 5)
            ADD_FAILURE() << nameOf(c).toStdString() << " under the debug view";
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QDir::currentPath() + "/artefacts");
    shot.save(QDir::currentPath() + "/artefacts/scanner debug view " + (windowManager ? "with" : "without") +
              " a window manager.png");
    EXPECT_EQ(Differing(shot.copy(ScreenRect(debug)), debug->grab().toImage().convertToFormat(QImage::Format_RGB32)),
              0)
        << "the screen does not show the Debug tick box";
}

// Ticks the Debug box by a click, as the operator does; the view opens in reach, and stays so
// while the operator looks at the main window's pages (the window may grow for one); the box
// closes it.
void OpenLookAndClose(scanner::TfrmMain& f, bool windowManager, const std::string& when) {
    SCOPED_TRACE(when);
    controls::TzcCheckBox* debug = f.switchPanel()->DebugViewChk;
    ASSERT_FALSE(debug->Checked());
    Click(debug, QPoint(debug->height() / 2, debug->height() / 2));
    Settle(windowManager);
    ASSERT_TRUE(debug->Checked());
    InReach(f, windowManager, "opened");
    auto* tabs = f.findChild<QTabBar*>("PageTabs");
    ASSERT_NE(tabs, nullptr);
    for (int i = tabs->count() - 1; i >= 0; --i) {
        Click(tabs, tabs->tabRect(i).center());
        Settle(windowManager);
        InReach(f, windowManager, "page " + tabs->tabText(i).toStdString());
    }
    Click(debug, QPoint(debug->height() / 2, debug->height() / 2));
    Settle(windowManager);
    EXPECT_FALSE(debug->Checked());
    EXPECT_FALSE(f.debugView()->isVisible());
}

void DebugViewLeavesTheWindowInReach(bool windowManager) {
    const std::optional<std::string> xvfb = testsupport::FindProgram("Xvfb");
    const std::optional<std::string> wm = testsupport::FindProgram("openbox");
    ASSERT_TRUE(xvfb && wm) << "Xvfb and openbox are missing: scripts/setup installs them";
    testsupport::VirtualDisplay display(*xvfb, "1366x768x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not come up";
    if (windowManager) {
        ASSERT_TRUE(display.startWindowManager(*wm)) << "openbox did not come up";
    }
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    scannertest::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    // The scanner as it starts, without settings, and again at the other side of the screen.
    for (const char* place : {"", "[Position]\nXposition=2000\nYPosition=0\n"}) {
        SCOPED_TRACE(*place ? "at the right of the screen" : "where it opens");
        scannertest::WindowOnBox s(sim::Scenario::builtinText("default"), place);
        s.start();
        s.frm->show();
        Settle(windowManager);
        s.frm->AfficheMesuresTmr->stop();
        OpenLookAndClose(*s.frm, windowManager, "first opening");
        if (::testing::Test::HasFatalFailure()) return;
        OpenLookAndClose(*s.frm, windowManager, "opened again");
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace

TEST(ScannerOnRealScreen, debug_view_leaves_the_window_in_reach) { DebugViewLeavesTheWindowInReach(true); }

TEST(ScannerWithoutWindowManager, debug_view_leaves_the_window_in_reach) { DebugViewLeavesTheWindowInReach(false); }
