// An inventory of every program's window as a user meets it on a 1366 x 768 desktop (Xvfb,
// openbox, xcb): the receiver, the scanner, the checker and the tester, each in the states a user
// goes through, one row of a table each. In every state every control is seen (visible, with a
// size, inside the visible area of its ancestors and its window), lies over no control that is
// not its own, shows its caption whole (bold where the focus makes it bold) and readable in the
// drawn pixels, enabled and disabled; each page of the tab widgets in turn. Screenshots go to the
// build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <functional>
#include <memory>

#include "controls/EventLoopCalls.h"
#include "receiver/Layout.h"
#include "receiver/Playback.h"
#include "receiver/SettingsPresets.h"
#include "receiver/Stations.h"
#include "receiver/Tuning.h"
#include "scanner/CalibrationPanel.h"
#include "scanner/DebugPanel.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/checker/CheckerTestSupport.h"
#include "tests/rx_tuning/TuningTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/PumpUntil.h"
#include "tests/windows_fit/LockedReceiver.h"
#include "tests/windows_fit/RealScreen.h"
#include "tests/windows_fit/Usability.h"
#include "tools/tester/TForm1.h"

using namespace fittest;

namespace {

// One state of a window, checked whole.
void Inventory(QWidget& window, const QString& state, const std::vector<QWidget*>& backdrops = {}) {
    SCOPED_TRACE(state.toStdString());
    Settle(true);
    const QString dir = QDir::currentPath() + "/artefacts/inventory";
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/" + QString(state).replace(' ', '_') + ".png");
    CheckWindow(window, QGuiApplication::primaryScreen()->availableGeometry(), state, backdrops);
    CheckNothingCovered(window, state, backdrops);
}

void Ticks(rcvtest::Window& w, int n) {
    for (int i = 0; i < n; ++i) {
        w.clock.advance(200000);
        w.frm->measurement().AfficheMesures();
        w.frm->mainThreadCalls().serve();
    }
}

void Receiver() {
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    StartLockedOnDefaultBox(w, "vortle-inventory-");
    if (::testing::Test::HasFatalFailure()) return;
    receiver::TfrmMain& f = *w.frm;
    receiver::Playback& p = f.playback();
    receiver::Layout& l = f.layout();
    // The video areas and their glass are the place of the QO-100 panel that lies over them (its own
    // test sees that it covers no control).
    const std::vector<QWidget*> videos{p.pnlVideo, p.Panel_video, l.VideoGlassPanel, f.settings().OscarPanel2};
    Inventory(f, "receiver plain start", videos);
    p.ShowPictureSize(720, 576);
    p.ShowPictureFormat("4/3", 0);
    Ticks(w, 8);
    Inventory(f, "receiver locked and playing", videos);
    l.ExpertOnOffClick();
    Inventory(f, "receiver expert layout", videos);
    l.ExpertOnOffClick();
    rxtuning::typeInto(f.tuning().mskFrequency, "10480000");
    rxtuning::pressEnter(f.tuning().mskFrequency);
    Ticks(w, 40);
    Inventory(f, "receiver nothing playing", videos);
}

void Scanner() {
    scannertest::WindowOnBox s(sim::Scenario::builtinText("default"));
    s.start();
    s.frm->show();
    Inventory(*s.frm, "scanner plain start");
    scannertest::ClickBox(s.frm->switchPanel()->DebugViewChk);
    Inventory(*s.frm, "scanner debug view");
    scannertest::ClickBox(s.frm->switchPanel()->DebugViewChk);
    // The PPM mode, as its "Width" switch starts it.
    s.frm->calibrationPanel()->DetectPPMbtnClick();
    Inventory(*s.frm, "scanner PPM mode");
    // Left with the debug view on: its panel stays for the view, the window back as before.
    scannertest::ClickBox(s.frm->switchPanel()->DebugViewChk);
    Inventory(*s.frm, "scanner PPM mode with the debug view");
    s.frm->calibrationPanel()->exitPPMmodeBtnClick();
    Inventory(*s.frm, "scanner debug view after the PPM mode");
    EXPECT_TRUE(s.frm->calibrationPanel()->PPM_Panel->isVisible());
    EXPECT_EQ(s.frm->calibrationPanel()->PPM_Panel->window(), s.frm->debugView()) << "the PPM panel not in the debug view";
}

void Checker() {
    checkertest::Checker c;
    c.frm->show();
    Inventory(*c.frm, "checker plain start");
    c.frm->TestUSBcard();
    Inventory(*c.frm, "checker after its hardware test");
}

void Tester() {
    boxtest::BoxInFolder box(sim::Scenario::builtinText("default"), boxtest::freshFolder("vortle-inventory-tester-"));
    vortle::MainThreadCalls& calls = controls::ServeCallsFromEventLoop();
    tester::TForm1 t(tester::TesterServices{box.ftdi.get(), &box.clock, &box.messages, box.folder, &calls});
    t.show();
    ASSERT_TRUE(testsupport::pumpUntil(
        [&] {
            const std::vector<std::string> log = t.memoLines();
            return !log.empty() && log.back() == std::string(62, '=');
        },
        30000))
        << "the device listing did not end";
    Inventory(t, "tester plain start");
}

struct Program {
    const char* name;
    void (*states)();
};
const Program kPrograms[] = {{"receiver", Receiver}, {"scanner", Scanner}, {"checker", Checker}, {"tester", Tester}};

}  // namespace

TEST(windows_fit_on_real_screen, every_control_is_seen_and_readable) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    ASSERT_NO_FATAL_FAILURE(UpOnRealScreen("1366x768", display));
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        p.states();
    }
}
