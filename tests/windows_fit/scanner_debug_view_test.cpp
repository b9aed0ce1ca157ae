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

#include "common/display/ReceptionDisplay.h"
#include "common/display/SignalQuality.h"
#include "common/display/StreamStatistics.h"
#include "controls/zcButtonBase.h"
#include "scanner/ReceiveQuality.h"
#include "scanner/ScannerRegisterAccess.h"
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

// A user's 1366 x 768 screen, with openbox or without a window manager, that the test's windows
// open on.
void UserScreen(std::unique_ptr<testsupport::VirtualDisplay>& display, bool windowManager) {
    const std::optional<std::string> xvfb = testsupport::FindProgram("Xvfb");
    const std::optional<std::string> wm = testsupport::FindProgram("openbox");
    ASSERT_TRUE(xvfb && wm) << "Xvfb and openbox are missing: scripts/setup installs them";
    display = std::make_unique<testsupport::VirtualDisplay>(*xvfb, "1366x768x24");
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not come up";
    if (windowManager) {
        ASSERT_TRUE(display->startWindowManager(*wm)) << "openbox did not come up";
    }
    ::setenv("DISPLAY", display->name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    scannertest::app();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
}

void DebugViewLeavesTheWindowInReach(bool windowManager) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    UserScreen(display, windowManager);
    if (::testing::Test::HasFatalFailure()) return;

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

namespace vd = vortle::display;

// The longest texts a lock gives the read-outs of the Measurements and Stream pages, as the
// program writes them: a DVB-S2 lock's noise, C/N, FEC with frame and roll-off, margin, error
// counters and rates; the stream's packet count, a long program and provider name, the codecs.
std::vector<std::pair<const char*, QString>> LockReadouts() {
    auto q = [](const std::string& t) { return QString::fromStdString(t); };
    return {
        {"NoiseTxt", q(vd::NoiseText(true, 65535, 350))},
        {"StNoise", q(vd::CnText(true, vd::CnChip::SinglePath, -55))},
        {"FecTxt", q(scanner::ModcodName(28) + vd::FrameSuffix(3) + "35")},
        {"CNneededTxt", q(scanner::CNNeededText(18.52))},
        {"ReportTxt", q(vd::MarginText(-150, 18.5))},
        {"GvberTxt", "100%"},
        {"Error1Text", q(scanner::ErrorCounterLabel(false, 15))},
        {"NbErr1Txt", "4294967295"},
        {"NbErr2Txt", "4294967295"},
        {"NbErr3Txt", "4294967295"},
        {"ByteReceivedTxt", "123456 kb/s"},
        {"BitRateTxt", "123456789"},
        {"LockTimeTxt", "123456 ms"},
        {"DeltaAfficheTimeTxt", "100%"},
        {"DeviationCibleTxt", "-10000kHz"},
        {"StNiveaudBm", q(vd::RfLevelText(-1000))},
        {"StGainAGC2", q(vd::AgcGainText(-88.8))},
        {"StAGC1Unit", "65535"},
        {"StFreqReal", q(vd::KHzText(12345678))},
        {"stSRlu", "45000000S"},
        {"SRtrouveTxt", "45000 kS/s"},
        {"CFRupTxt", q(scanner::CarrierLimitText(-30000, 135000000))},
        {"CFRlowTxt", q(scanner::CarrierLimitText(-30000, 135000000))},
        {"txtPacketCount", q(vd::PacketCountText(0xFFFFFFFFull))},
        {"ProgramCALLtxt", "Deutsche Welle HD"},
        {"ProviderTxt", "Es'hail-2 QO-100"},
        {"CodecVideoTxt", "Mpeg2"},
        {"CodecaudioTxt", "AAC"},
    };
}

}  // namespace

// A lock fills the read-outs of the Measurements and Stream pages: neither window moves or
// changes its size for their texts on any page, and each text shows whole.
TEST(ScannerOnRealScreen, lock_readouts_leave_both_windows_in_place) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    UserScreen(display, true);
    if (HasFatalFailure()) return;
    scannertest::WindowOnBox s(sim::Scenario::builtinText("default"));
    s.start();
    s.frm->show();
    Settle(true);
    s.frm->AfficheMesuresTmr->stop();
    scanner::TfrmMain& f = *s.frm;
    controls::TzcCheckBox* debug = f.switchPanel()->DebugViewChk;
    Click(debug, QPoint(debug->height() / 2, debug->height() / 2));
    Settle(true);
    ASSERT_TRUE(f.debugView()->isVisible());
    auto* tabs = f.findChild<QTabBar*>("PageTabs");
    ASSERT_NE(tabs, nullptr);
    const QRect window = f.frameGeometry(), view = f.debugView()->frameGeometry();
    std::vector<QLabel*> readouts;
    for (const auto& [name, text] : LockReadouts()) {
        auto* l = f.findChild<QLabel*>(name);
        ASSERT_NE(l, nullptr) << name;
        l->setText(text);
        readouts.push_back(l);
    }
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE("page " + tabs->tabText(i).toStdString());
        Click(tabs, tabs->tabRect(i).center());
        Settle(true);
        EXPECT_EQ(f.frameGeometry(), window) << "the main window moved or changed its size";
        EXPECT_EQ(f.debugView()->frameGeometry(), view) << "the debug view moved or changed its size";
        EXPECT_FALSE(view.intersects(window)) << "the debug view lies over the main window";
        InReach(f, true, "locked");
        for (QLabel* l : readouts)
            if (l->isVisible())
                EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()))
                    << nameOf(l).toStdString() << " cut: " << l->text().toStdString();
        QDir().mkpath(QDir::currentPath() + "/artefacts");
        QGuiApplication::primaryScreen()->grabWindow(0).save(QDir::currentPath() + "/artefacts/scanner locked, page " +
                                                             tabs->tabText(i) + ".png");
    }
}

TEST(ScannerOnRealScreen, debug_view_leaves_the_window_in_reach) { DebugViewLeavesTheWindowInReach(true); }

TEST(ScannerWithoutWindowManager, debug_view_leaves_the_window_in_reach) { DebugViewLeavesTheWindowInReach(false); }
