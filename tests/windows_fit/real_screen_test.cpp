// Every window of the programs as a user's desktop shows it: on an X server of the test's own
// (Xvfb) with a window manager that frames the windows (openbox), the fonts that the set-up
// installs and the platform the programs use there (xcb), on a 1366 x 768 and a 1920 x 1080 screen.
// Each program's states are a row of a table; in every state the window's frame, its title bar
// included, as the X server has it, lies on the screen and every control is usable (Usability.h).
// The tester and the scanner also run as themselves, their frames where they put them. Screenshots
// go to the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "common/settings/Numbers.h"
#include "controls/EventLoopCalls.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/PlaybackControl.h"
#include "receiver/SettingsPresets.h"
#include "receiver/Stations.h"
#include "scanner/SweepPanel.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/checker/CheckerTestSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/XFrame.h"
#include "tests/windows_fit/LockedReceiver.h"
#include "tests/windows_fit/RealScreen.h"
#include "tests/windows_fit/Usability.h"
#include "tools/tester/TForm1.h"

using namespace fittest;
using receiver::kZoomAdapt;
using receiver::kZoomMaxi;
using receiver::kZoomX1;

namespace {

// The screen as the user has it: its free area (all of it: no panel on this desktop).
QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

QString artefact(const QString& name) {
    const QString dir = QDir::currentPath() + "/artefacts/windows_fit_on_real_screen";
    QDir().mkpath(dir);
    return dir + "/" + QString(name).replace(' ', '_') + ".png";
}

// The screen as shown, kept for the reader of a failure.
void Shoot(const QString& name) {
    QGuiApplication::primaryScreen()->grabWindow(0).save(artefact(name));
}

// ---- the receiver: the starter settings, locked on the QO-100 beacon of the default box, a
// picture of each size in each view, and each of its panels.

// The panels of the receiver that hold controls lie apart, each whole, the video beside them.
void CheckReceiverPanels(receiver::TfrmMain& f, const QString& state) {
    receiver::Layout& l = f.layout();
    std::vector<QWidget*> panels;
    for (QWidget* p : {static_cast<QWidget*>(f.PanelCommandesTuner), static_cast<QWidget*>(f.PanelReglages),
                       static_cast<QWidget*>(f.PanelDecodage), static_cast<QWidget*>(f.PanelInstruments),
                       static_cast<QWidget*>(l.PanelQuit)})
        if (p->isVisibleTo(&f)) panels.push_back(p);
    for (QWidget* p : panels) {
        CheckUsable(p, state + " " + p->objectName());
        CheckTabsReachable(p, state);
        for (QWidget* q : panels)
            if (p < q) {
                EXPECT_FALSE(p->geometry().intersects(q->geometry())) << state.toStdString() << ": "
                                                                      << p->objectName().toStdString() << " over "
                                                                      << q->objectName().toStdString();
            }
        if (p != f.PanelReglages) {
            EXPECT_FALSE(p->geometry().intersects(l.VideoGlassPanel->geometry()))
                << state.toStdString() << ": the video over " << p->objectName().toStdString();
        }
    }
}

// The QO-100 panel shown: whole, usable, and over the video (raised above it).
void CheckOscarPanel(receiver::TfrmMain& f, const QString& state) {
    QFrame* oscar = f.settings().OscarPanel2;
    ASSERT_TRUE(oscar->isVisibleTo(&f)) << state.toStdString();
    CheckUsable(oscar, state + " QO-100 panel");
    const QObjectList& order = f.children();
    for (QWidget* video : {static_cast<QWidget*>(f.playback().pnlVideo), static_cast<QWidget*>(f.playback().Panel_video),
                           static_cast<QWidget*>(f.layout().VideoGlassPanel)})
        if (video->isVisibleTo(&f) && video->geometry().intersects(oscar->geometry())) {
            EXPECT_GT(order.indexOf(oscar), order.indexOf(video))
                << state.toStdString() << ": the QO-100 panel under " << video->objectName().toStdString();
        }
}

void ReceiverStates(const QRect& screen) {
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    StartLockedOnDefaultBox(w, "vortle-real-screen-");
    if (::testing::Test::HasFatalFailure()) return;
    receiver::TfrmMain& f = *w.frm;
    receiver::Layout& l = f.layout();
    receiver::Playback& p = f.playback();
    // The read-outs with the values of a received programme: the stream's rates, the media
    // graph's decoders (GStreamer's long names) and a service's name.
    receiver::Measurement& m = f.measurement();
    for (QLabel* rate : {m.TS_bitrateTxt, m.ByteReceivedTxt}) rate->setText("1,377.158kb/s");
    m.NullPacketsPourcentMoyenTxt->setText("100.0%");
    m.VideoPacketsBitrateTxt->setText(" 1234kb/s");
    Settle(true);
    receiver::PlaybackControl::ShowDecoderName(p.control().VideoDecoderCodectxt,
                                               "libav HEVC (High Efficiency Video Coding) decoder");
    receiver::PlaybackControl::ShowDecoderName(p.control().AudioDecoderCodectxt, "libav MP2 (MPEG audio layer 2) decoder");

    for (const char* size : {"720x576", "1920x1080"}) {
        const QStringList wh = QString(size).split('x');
        p.ShowPictureSize(wh[0].toInt(), wh[1].toInt());
        for (int item : {kZoomX1, kZoomAdapt, kZoomMaxi}) {
            const QString state = QString("receiver %1 %2").arg(size, item == kZoomX1 ? "x1" : item == kZoomAdapt ? "adapt" : "maxi");
            SCOPED_TRACE(state.toStdString());
            l.RgAffichage->setItemIndex(item);
            l.SetAffichage();
            Settle(item != kZoomMaxi || l.Z != 1);
            EXPECT_TRUE(OnScreen(f, screen));
            CheckReceiverPanels(f, state);
            Shoot(state);
        }
    }
    l.RgAffichage->setItemIndex(kZoomX1);

    // The QO-100 panel, in "x1" and in the expert view (its button shows it; the starter
    // settings may show it from the start).
    const bool oscarShown = f.settings().OscarPanel2->isVisibleTo(&f);
    if (!oscarShown) f.stations().Oscar100Btn->Click();
    for (bool expert : {false, true}) {
        if (expert) l.ExpertOnOffClick();
        Settle(true);
        const QString state = expert ? "receiver expert QO-100" : "receiver x1 QO-100";
        SCOPED_TRACE(state.toStdString());
        EXPECT_TRUE(OnScreen(f, screen));
        CheckReceiverPanels(f, state);
        CheckOscarPanel(f, state);
        Shoot(state);
    }
    if (!oscarShown) f.stations().CloseOscar100Btn->Click();

    // The side panels of the expert view, one and both; the log and the licence.
    l.ShowExtraPanelChk->setChecked(true);
    Settle(true);
    CheckUsable(l.ExtraPanel, "receiver extra panel");
    l.ShowExternalPanelChk->setChecked(true);
    Settle(true);
    CheckUsable(l.ExternalPanel, "receiver set-up panel");
    EXPECT_TRUE(OnScreen(f, screen));
    Shoot("receiver expert side panels");
    l.ShowExtraPanelChk->setChecked(false);
    l.ShowExternalPanelChk->setChecked(false);
    l.CheckInfo->setChecked(true);
    Settle(true);
    CheckUsable(l.PanelMemo1, "receiver log panel");
    l.SeeLicenseBtnClick();
    Settle(true);
    CheckUsable(l.LicensePanel, "receiver licence panel");
    Shoot("receiver licence");
    l.SeeLicenseBtnClick();
    l.CheckInfo->setChecked(false);
    l.ExpertOnOffClick();
}

// Runs the event loop, and with it the calls the programs' threads hand to the window's thread,
// until `done` holds (30 s at most, or `ms`).
bool Until(const std::function<bool()>& done, int ms = 30000) { return testsupport::pumpUntil(done, ms); }

// ---- the tester as the program opens it: shown, then its device listing on its bus thread, at
// whose end the window is placed at left 40, top 0 (its frame's corner).
void TesterStates(const QRect& screen) {
    boxtest::BoxInFolder box(sim::Scenario::builtinText("default"), boxtest::freshFolder("vortle-real-screen-tester-"));
    vortle::MainThreadCalls& calls = controls::ServeCallsFromEventLoop();
    tester::TForm1 t(tester::TesterServices{box.ftdi.get(), &box.clock, &box.messages, box.folder, &calls});
    t.show();
    ASSERT_TRUE(Until([&] {
        const std::vector<std::string> log = t.memoLines();
        return !log.empty() && log.back() == std::string(62, '=');
    })) << "the device listing did not end";
    Settle(true);
    EXPECT_EQ(testsupport::FrameOnXServer(t).value_or(QRect()).topLeft(), QPoint(40, 0));
    CheckWindow(t, screen, "tester");
    Shoot("tester");
}

// ---- the checker as it opens and after all its tests.
void CheckerStates(const QRect& screen) {
    checkertest::Checker c;
    c.frm->show();
    Settle(true);
    CheckWindow(*c.frm, screen, "checker");
    Shoot("checker");
    c.frm->TestUSBcard();
    Settle(true);
    CheckWindow(*c.frm, screen, "checker after its hardware test");
    Shoot("checker hardware test");
}

// ---- the scanner as it opens, and after a sweep of the default box's band (its eight stations).
void ScannerStates(const QRect& screen) {
    scannertest::WindowOnBox s(sim::Scenario::builtinText("default"));
    s.start();
    s.frm->show();
    Settle(true);
    CheckWindow(*s.frm, screen, "scanner");
    Shoot("scanner");
    scanner::SweepPanel& p = *s.frm->sweepPanel();
    for (int guard = 0; guard < 1000; ++guard) {
        p.AfficheScan();
        if (p.sweep()->SweepPosition == 0) break;
    }
    Settle(true);
    CheckWindow(*s.frm, screen, "scanner after a sweep");
    Shoot("scanner after a sweep");
}

// ---- the programs themselves, started as a user starts them, on the default simulated box: the
// frame of each one's window where the program puts it, as the X server has it. The tester at left
// 40, top 0 once its device listing has ended; the scanner, with no settings file, at 0, 0.
void ProgramFrame(const char* exe, const char* name, QPoint corner, const QRect& screen) {
    testsupport::ChildProgram p(exe, name);
    p.start({{"VORTLE_SIM_STATE", (p.folder() / "sim-state").string()}});
    const testsupport::XServer x;
    std::optional<QRect> frame;
    const bool placed = Until(
        [&] {
            frame = x.frameOfProcess(p.pid());
            return frame && frame->topLeft() == corner;
        },
        60000);
    ASSERT_TRUE(frame) << name << " shows no window\n" << p.output();
    EXPECT_TRUE(placed) << name << " frame at " << frame->x() << "," << frame->y() << ", not at " << corner.x()
                        << "," << corner.y();
    EXPECT_TRUE(Inside(screen, *frame, QString(name) + " frame"));
}
void TesterProgram(const QRect& screen) { ProgramFrame(TESTER_EXE, "TestMyMiniVortlex", {40, 0}, screen); }
void ScannerProgram(const QRect& screen) { ProgramFrame(SCANANDVORTLE_EXE, "ScanAndVortle", {0, 0}, screen); }

// The programs' states: one row each, on the screens given (all when none is named).
struct StateRow {
    const char* name;
    void (*check)(const QRect& screen);
    std::vector<QString> screens;
};
const StateRow kRows[] = {
    {"receiver", ReceiverStates, {}},
    {"tester", TesterStates, {}},
    {"checker", CheckerStates, {}},
    {"scanner", ScannerStates, {}},
    {"tester program", TesterProgram, {}},
    {"scanner program", ScannerProgram, {}},
};

void OnRealScreen(const char* size) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    ASSERT_NO_FATAL_FAILURE(UpOnRealScreen(size, display));
    const QRect screen = screenArea();
    for (const StateRow& row : kRows) {
        if (!row.screens.empty() && std::find(row.screens.begin(), row.screens.end(), QString(size)) == row.screens.end())
            continue;
        SCOPED_TRACE(std::string(row.name) + " on " + size);
        row.check(screen);
    }
}

}  // namespace

TEST(windows_fit_on_real_screen, at_1366x768) { OnRealScreen("1366x768"); }
TEST(windows_fit_on_real_screen, at_1920x1080) { OnRealScreen("1920x1080"); }

// The receiver's zoom layouts as a user meets them just after the program's start, under a window
// manager: twice round the zoom cycle from "x1" (the first entry of each layout and a later one),
// the window's frame, title bar included, as the X server has it, wholly on the screen in each;
// "maxi" with the video alone fills the screen exactly.
TEST(windows_fit_on_real_screen, every_zoom_layout_keeps_the_frame_whole) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    ASSERT_NO_FATAL_FAILURE(UpOnRealScreen("1366x768", display));
    const QRect screen = screenArea();
    rcvtest::Window w(sim::Scenario::builtinText("default"));
    StartLockedOnDefaultBox(w, "vortle-zoom-frames-");
    if (::testing::Test::HasFatalFailure()) return;
    receiver::TfrmMain& f = *w.frm;
    receiver::Layout& l = f.layout();
    ASSERT_EQ(l.RgAffichage->ItemIndex(), kZoomX1);
    Settle(true);
    for (int round = 1; round <= 2; ++round) {
        for (const char* state : {"maxi alone", "maxi with panels", "adapt", "expert", "x1"}) {
            const QString name = QString("receiver zoom round %1 %2").arg(round).arg(state);
            SCOPED_TRACE(name.toStdString());
            l.ChangeFormatAffichage();
            Settle(l.Z != 1 || f.core().expert().expertOn());
            const std::optional<QRect> frame = testsupport::FrameOnXServer(f);
            ASSERT_TRUE(frame);
            EXPECT_TRUE(Inside(screen, *frame, "receiver frame"));
            if (std::string(state) == "maxi alone") {
                EXPECT_TRUE(Inside(*frame, screen, "the screen")) << "the picture alone does not fill the screen";
            }
            Shoot(name);
        }
    }
}

// The scanner as the program shows it, from the position stored in its settings, whatever its
// value: once its first showing has laid it out, its frame lies wholly on the screen at the place
// nearest to the stored corner (a word: the window's own place), and a coordinate it does not take
// as it stands is said once with the one it takes: the frame, as the X server has it, stands where
// the lines (or the settings) say. With its bus thread running, as in the program, the window is
// mostly framed by then; without one, the first showing is made within show(), before the window
// manager has framed the window, and the place is taken with room for a frame.
TEST(ScannerOnRealScreen, extreme_positions_place_the_window_whole) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    ASSERT_NO_FATAL_FAILURE(UpOnRealScreen("1366x768", display));
    const QRect screen = screenArea();
    controls::ServeCallsFromEventLoop();
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"},  // the built-in values: nothing said
        {"2147483647", "2147483647"},
        {"5000", "4000"},
        {"-2147483648", "-2147483648"},
        {"32767", "-20"},
        {"100", "-20"},  // the title bar above the screen
        {"abc", "99999999999999999999"},
        {"-5", "3"},
    };
    for (const bool busThread : {true, false}) {
        for (const auto& [x, y] : cases) {
            SCOPED_TRACE(std::string(x) + "," + y + (busThread ? " with its bus thread" : " without a bus thread"));
            scannertest::WindowOnBox s(sim::Scenario::builtinText("default"),
                                       std::string("[Position]\nXposition=") + x + "\nYPosition=" + y + "\n", busThread);
            s.start();
            const QPoint before = s.frm->pos();
            s.frm->show();
            ASSERT_TRUE(Until([&] { return s.frm->loadingHint() == nullptr; })) << "the first showing did not end";
            // The coordinate said, checked against the range the line names: the one nearest to the
            // value asked (a word asks for the window's place before); the value itself where nothing
            // is said.
            const auto used = [&](const std::string& key, const std::string& value, bool isX) {
                const std::string head = "bad value for " + key + " in Scan&Vortle.ini: " + value + " is no window position (";
                std::vector<std::string> lines;
                for (const QString& l : s.frm->ScanMemo1->Lines().Strings())
                    if (l.startsWith(QString::fromStdString("bad value for " + key + " "))) lines.push_back(l.toStdString());
                if (lines.empty()) return std::stoi(value);
                EXPECT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
                const std::string& l = lines[0];
                const std::size_t close = l.find("), ");
                if (l.rfind(head, 0) != 0 || close == std::string::npos || l.substr(l.find(' ', close + 3)) != " used") {
                    ADD_FAILURE() << "not a window position said with the one used: " << l;
                    return INT_MIN;
                }
                const std::string range = l.substr(head.size(), close - head.size());
                const int first = std::stoi(range);
                const int last = range.find(" to ") == std::string::npos ? first : std::stoi(range.substr(range.find(" to ") + 4));
                const int at = std::stoi(l.substr(close + 3));
                const std::optional<long long> asked = vortle::settings::ParseWholeNumberWithin(value, INT32_MIN, INT32_MAX);
                EXPECT_EQ(at, std::clamp<long long>(asked.value_or(isX ? before.x() : before.y()), first, last)) << l;
                EXPECT_NE(asked, std::optional<long long>(at)) << l;
                return at;
            };
            const QPoint said = screen.topLeft() + QPoint(used("Xposition", x, true), used("YPosition", y, false));
            // The window manager frames and moves the window in its own time, later on a busy
            // machine: the frame is looked at until it stands where it belongs, then again once
            // nothing moves any more.
            std::optional<QRect> frame;
            Until([&] {
                frame = testsupport::FrameOnXServer(*s.frm);
                return frame && frame->topLeft() == said;
            });
            Settle(true);
            frame = testsupport::FrameOnXServer(*s.frm);
            ASSERT_TRUE(frame);
            EXPECT_TRUE(Inside(screen, *frame, "scanner frame"));
            EXPECT_EQ(frame->topLeft(), said);
            Shoot(QString("scanner at %1,%2%3").arg(x, y, busThread ? "" : " without a bus thread"));
        }
    }
}

// The receiver placed from the position in its settings, at its start under a window manager: a
// coordinate the window cannot take as it stands is said with the one it takes, and once framed the
// window's frame, wholly on the screen, stands where the lines (or the settings) say.
TEST(ReceiverOnRealScreen, settings_positions_are_said_as_placed) {
    std::unique_ptr<testsupport::VirtualDisplay> display;
    ASSERT_NO_FATAL_FAILURE(UpOnRealScreen("1920x1080", display));
    const QRect screen = screenArea();
    const std::pair<const char*, const char*> cases[] = {
        {"-5", "-5"}, {"65531", "20"}, {"100", "40"}, {"abc", "99999999999999999999"}};
    for (const auto& [x, y] : cases) {
        SCOPED_TRACE(std::string(x) + "," + y);
        const auto folder = std::filesystem::path(boxtest::freshFolder("vortle-real-screen-position-"));
        {
            std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/scripts/starter/minivortleConfig.ini", std::ios::binary);
            std::ofstream out(folder / "minivortleConfig.ini", std::ios::binary);
            out << in.rdbuf() << "\r\n[Position]\r\nXposition=" << x << "\r\nYPosition=" << y << "\r\n";
        }
        rcvtest::Window w(sim::Scenario::builtinText("default"));
        w.frm->settings().setProgramFolder(folder);
        ASSERT_EQ(w.frm->FormCreate(), receiver::TfrmMain::StartResult::Running);
        w.frm->show();
        Settle(true);
        // The coordinate said, or the one the settings give where nothing is said.
        const auto used = [&](const std::string& key, const std::string& value) {
            const std::string head = "bad value for " + key + " in minivortleConfig.ini: " + value + " is no window position (";
            for (const std::string& l : w.memo())
                if (l.rfind(head, 0) == 0) {
                    const std::size_t from = l.find("), ") + 3;
                    EXPECT_EQ(l.substr(l.find(' ', from)), " used") << l;
                    return std::stoi(l.substr(from));
                }
            return std::stoi(value);
        };
        const std::optional<QRect> frame = testsupport::FrameOnXServer(*w.frm);
        ASSERT_TRUE(frame);
        EXPECT_TRUE(Inside(screen, *frame, "receiver frame"));
        EXPECT_EQ(frame->topLeft() - screen.topLeft(), QPoint(used("Xposition", x), used("YPosition", y)));
        Shoot(QString("receiver at %1,%2").arg(x, y));
    }
}
