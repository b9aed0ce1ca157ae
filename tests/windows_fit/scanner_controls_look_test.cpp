// The scanner's controls as its forms set them and where a user reaches them, judged on the drawn
// window (Xvfb 1366 x 768, openbox, xcb): the faces of its gradient buttons, its lamp switch and
// LEDs, its program buttons (shown, and choosing the program the player plays), and the panel of
// the ppm mode, which leaves Quit and the LNB tone and F-plug choices of both paths in reach.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTabBar>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controls/EventLoopCalls.h"
#include "controls/Gdi.h"
#include "controls/zGradBtn.h"
#include "controls/zLed.h"
#include "controls/zcOnOff.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/FourProgrammes.h"
#include "tests/support/LoopbackDatagrams.h"
#include "tests/support/PumpUntil.h"
#include "tests/windows_fit/PanelDrags.h"
#include "tests/windows_fit/ScannerOnScreen.h"

using namespace fittest;

namespace {

QImage ScreenShot() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

QRect ScreenRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Each colour component of the pixel within `tolerance` of the colour's.
::testing::AssertionResult Shows(QRgb pixel, gdi::TColor colour, int tolerance, const std::string& where) {
    const QColor want = gdi::ToQColor(colour);
    if (std::abs(qRed(pixel) - want.red()) <= tolerance && std::abs(qGreen(pixel) - want.green()) <= tolerance &&
        std::abs(qBlue(pixel) - want.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << where << " shows (" << qRed(pixel) << "," << qGreen(pixel) << ","
                                         << qBlue(pixel) << "), not (" << want.red() << "," << want.green() << ","
                                         << want.blue() << ")";
}

// What the screen shows at the middle of `w` belongs to it: nothing lies over it there, and a
// click there reaches it.
bool Uncovered(const QWidget* w) {
    const QWidget* at = QApplication::widgetAt(w->mapToGlobal(w->rect().center()));
    return at == w || (at && w->isAncestorOf(at));
}

// Shows each page of the window's lower half in turn, by a click on its tab, and looks at it.
void EachPage(scanner::TfrmMain& f, const std::function<void(const QString& page)>& look) {
    auto* tabs = f.findChild<QTabBar*>("PageTabs");
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i)) continue;
        Click(tabs, tabs->tabRect(i).center());
        Settle(true);
        SCOPED_TRACE("page " + tabs->tabText(i).toStdString());
        look(tabs->tabText(i));
    }
}

void SaveShot(const QString& name) {
    QDir().mkpath(QDir::currentPath() + "/artefacts");
    ScreenShot().save(QDir::currentPath() + "/artefacts/" + name + ".png");
}

}  // namespace

// Every gradient button the user sees, on every page: its face runs from white at the top to
// medium grey at the bottom (a program button to the end colour of its program's codec) and its
// caption stands out from it.
TEST(ScannerOnRealScreen, buttons_have_the_forms_faces) {
    controls::ServeCallsFromEventLoop();
    std::unique_ptr<testsupport::VirtualDisplay> display;
    const auto s = ScannerShown(display, sim::Scenario::builtinText("default"));
    if (!s) return;
    scanner::TfrmMain& f = *s->frm;
    // The demo stream's program named on its button.
    controls::TzGradBtn* first = f.serviceNaming()->programButtons[0];
    ASSERT_TRUE(testsupport::pumpUntil([&] { return first->isEnabled(); }, 60000)) << "no program was found";
    int looked = 0;
    bool autoPid = false;
    EachPage(f, [&](const QString& page) {
        const QImage shot = ScreenShot();
        for (controls::TzGradBtn* b : f.findChildren<controls::TzGradBtn*>()) {
            if (!b->isVisible() || b->window() != &f || !Uncovered(b) || b->height() < 8) continue;
            const std::string name = (page + " " + b->objectName() + " \"" + b->Caption() + "\"").toStdString();
            const bool program = std::find(f.serviceNaming()->programButtons.begin(),
                                           f.serviceNaming()->programButtons.end(), b) !=
                                 f.serviceNaming()->programButtons.end();
            const QRect r = ScreenRect(b);
            // Inside the bevels: two rows from the top and from the bottom, three columns in.
            EXPECT_TRUE(Shows(shot.pixel(r.left() + 3, r.top() + 2), gdi::clWhite, 12, name + " top"));
            EXPECT_TRUE(Shows(shot.pixel(r.left() + 3, r.bottom() - 2),
                              program ? b->EndColor() : gdi::clMedGray, 12, name + " bottom"));
            if (!b->Caption().isEmpty() && b->isEnabled()) {
                EXPECT_GE(drawnContrast(shot.copy(r.adjusted(3, 3, -3, -3))), 4.5) << name << ": caption unreadable";
            }
            autoPid = autoPid || b == f.serviceNaming()->AutoPIDbtn;
            ++looked;
        }
    });
    EXPECT_TRUE(autoPid) << "the Auto PID button was never seen";
    EXPECT_GE(looked, 40) << "gradient buttons seen";
    SaveShot("scanner button faces");
}

// The crossed-stream switch is a lamp switch on the station panel's colours: a click on its lower
// half switches it on (its lamp lime) and crosses the stream outputs, on its upper half off again
// (its lamp dark green). The three LEDs are hidden until the measurement loop first colours them,
// then shown lit on the steel pattern, at the forms' sizes.
TEST(ScannerOnRealScreen, lamp_switches_and_leds_as_the_forms_set_them) {
    controls::ServeCallsFromEventLoop();
    std::unique_ptr<testsupport::VirtualDisplay> display;
    UpOnRealScreen("1366x768", display);
    if (HasFatalFailure()) return;
    scannertest::WindowOnBox s(sim::Scenario::builtinText("default"));
    s.start();
    scanner::TfrmMain& f = *s.frm;
    const char* const ledNames[] = {"zLedCarrier", "zLedSync", "zLedTSdataStatus"};
    for (const char* name : ledNames) {
        SCOPED_TRACE(name);
        auto* led = f.findChild<controls::TzLed*>(name);
        ASSERT_NE(led, nullptr);
        EXPECT_TRUE(led->isHidden()) << "shown before the measurement loop set it";
        EXPECT_TRUE(led->size() == QSize(21, 21) || led->size() == QSize(25, 23)) << led->width() << "x" << led->height();
        EXPECT_TRUE(led->Lit());
    }
    ASSERT_TRUE(s.showAndSettle());
    Settle(true);
    for (const char* name : ledNames) {
        auto* led = f.findChild<controls::TzLed*>(name);
        ASSERT_TRUE(testsupport::pumpUntil([&] { return !led->isHidden(); }, 20000)) << name << " never shown";
    }
    bool ledsSeen = false;
    EachPage(f, [&](const QString&) {
        if (!f.findChild<controls::TzLed*>(ledNames[0])->isVisible()) return;
        ledsSeen = true;
        const QImage shot = ScreenShot();
        for (const char* name : ledNames) {
            SCOPED_TRACE(name);
            auto* led = f.findChild<controls::TzLed*>(name);
            const QRect r = ScreenRect(led);
            // Lit: its middle in the bright colour of its LED colour.
            const gdi::TColor lit = led->LEDColor() == controls::TzLed::lctGreen ? gdi::clLime : gdi::clRed;
            EXPECT_TRUE(Shows(shot.pixel(r.center()), lit, 40, "the LED's middle"));
            // On the steel pattern: its corner holds the pattern's silver and white dots.
            bool silver = false, white = false;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x) {
                    const QRgb p = shot.pixel(r.left() + x, r.top() + y);
                    silver = silver || Shows(p, gdi::clSilver, 4, "");
                    white = white || Shows(p, gdi::clWhite, 4, "");
                }
            EXPECT_TRUE(silver && white) << "no steel pattern in the LED's corner";
        }
    });
    EXPECT_TRUE(ledsSeen) << "the LEDs are on no page";

    controls::TzcLightOnOff* ts = f.switchPanel()->TScroiseBtn;
    ASSERT_TRUE(ts->isVisible());
    EXPECT_GE(ts->width(), 36);
    EXPECT_LE(ts->width(), 54);
    EXPECT_GE(ts->height(), 56);
    EXPECT_LE(ts->height(), 57);
    EXPECT_TRUE(Uncovered(ts));
    const QRect glyph = ts->GlyphRect();
    // The lamp of each state (the rocker of size 1): lit below while on, dark above while off.
    const QPoint onLamp = ScreenRect(ts).topLeft() + glyph.topLeft() + QPoint(13, 34);
    const QPoint offLamp = ScreenRect(ts).topLeft() + glyph.topLeft() + QPoint(11, 26);
    // The halves, where their click regions do not overlap.
    const QPoint onHalf = ts->OnRegion().subtracted(ts->OffRegion()).boundingRect().center();
    const QPoint offHalf = ts->OffRegion().subtracted(ts->OnRegion()).boundingRect().center();
    ASSERT_FALSE(ts->SwitchOn());
    EXPECT_TRUE(Shows(ScreenShot().pixel(offLamp), ts->OffColor(), 8, "the lamp while off"));
    EXPECT_EQ(ts->OffColor(), gdi::TColor{0x008000});
    EXPECT_EQ(ts->OnColor(), gdi::TColor{0x00FF00});
    Click(ts, onHalf);
    Settle(true);
    EXPECT_TRUE(ts->SwitchOn());
    EXPECT_TRUE(f.switchPanel()->TSCrossed);
    EXPECT_TRUE(Shows(ScreenShot().pixel(onLamp), ts->OnColor(), 8, "the lamp while on"));
    SaveShot("scanner lamp switch on");
    // The upper half switches it off.
    Click(ts, offHalf);
    Settle(true);
    EXPECT_FALSE(ts->SwitchOn());
    EXPECT_FALSE(f.switchPanel()->TSCrossed);
    EXPECT_TRUE(Shows(ScreenShot().pixel(offLamp), ts->OffColor(), 8, "the lamp while off again"));
}

// The ppm mode's panel, opened by a click on "Width", leaves Quit and both paths' 22 kHz and F-plug
// choices uncovered: a click there reaches them.
TEST(ScannerOnRealScreen, calibration_panel_leaves_quit_in_reach) {
    controls::ServeCallsFromEventLoop();
    std::unique_ptr<testsupport::VirtualDisplay> display;
    const auto s = ScannerShown(display, sim::Scenario::builtinText("default"));
    if (!s) return;
    scanner::TfrmMain& f = *s->frm;
    auto* tabs = f.findChild<QTabBar*>("PageTabs");
    ASSERT_NE(tabs, nullptr);
    Click(tabs, tabs->tabRect(0).center());
    Settle(true);
    scanner::CalibrationPanel& cal = *f.calibrationPanel();
    Click(cal.DetectPPMbtn, cal.DetectPPMbtn->rect().center());
    Settle(true);
    ASSERT_TRUE(cal.PPM_Panel->isVisible()) << "the ppm mode did not open";
    SaveShot("scanner ppm mode");
    scanner::ReceivePanel& r = *f.receivePanel();
    const QRect panel = ScreenRect(cal.PPM_Panel);
    for (QWidget* w : std::initializer_list<QWidget*>{f.ScanBtnQuitter, r.Rg22kHz, r.FplugChoiceRg, r.scanRg22kHz,
                                                      r.scanFplugChoiceRg}) {
        SCOPED_TRACE(w->objectName().toStdString());
        ASSERT_TRUE(w->isVisible());
        EXPECT_FALSE(panel.intersects(ScreenRect(w))) << "under the ppm panel";
        EXPECT_TRUE(Uncovered(w));
    }
    // The panel's own controls are in reach too.
    for (QWidget* w : std::initializer_list<QWidget*>{cal.exitPPMmodeBtn, cal.getPPMbtn, cal.scanWritePPMbtn})
        EXPECT_TRUE(Uncovered(w)) << w->objectName().toStdString();
    // A click on the F-plug choice of the receive path chooses it.
    const int before = r.FplugChoiceRg->ItemIndex();
    QWidget* other = r.FplugChoiceRg->Buttons(before == 1 ? 0 : 1);
    ASSERT_NE(other, nullptr);
    Click(other, QPoint(other->height() / 2, other->height() / 2));
    Settle(true);
    EXPECT_NE(r.FplugChoiceRg->ItemIndex(), before);
    // "exit PPM" closes the mode.
    Click(cal.exitPPMmodeBtn, cal.exitPPMmodeBtn->rect().center());
    Settle(true);
    EXPECT_FALSE(cal.PPM_Panel->isVisible());
}

// On a carrier of four programs (Red MPEG-2, Green H.264, a radio, Blue H.265), the Stream page
// shows all six program buttons, drawn where nothing covers them; the analysis fills one for each
// program with video, and a click on each filled one has the player play that program (the video
// panel shows its colour).
TEST(ScannerOnRealScreen, scanner_programme_buttons_choose_the_programme) {
    psitest::TempDir dir;
    std::string why;
    const std::optional<std::string> scenario = testsupport::FourProgrammeScenario(dir.path / "programs.ts", why);
    if (!scenario) GTEST_SKIP() << why;
    controls::ServeCallsFromEventLoop();
    std::unique_ptr<testsupport::VirtualDisplay> display;
    UpOnRealScreen("1366x768", display);
    if (HasFatalFailure()) return;
    // The UDP output, which the player plays, on loopback (a documentation address stands for the
    // machine's interface); the player library the program loads.
    scannertest::WindowOnBox s(
        *scenario,
        "[UDP]\nConf_AddrUDP=127.0.0.1\nConf_Port=" + std::to_string(testsupport::FreeLoopbackPort()) +
            "\nUDPbutton=On\n",
        false, [] { return std::vector<std::string>{"192.0.2.10"}; },
        [](scanner::ScannerServices& services) {
            services.loadPlayerLibrary = [](vortle::VlcLibrary& lib) { return lib.load("libvlc.so.5"); };
        });
    s.start();
    ASSERT_TRUE(s.showAndSettle());
    Settle(true);
    scanner::TfrmMain& f = *s.frm;
    // The video panel shares its place with the derotator traces: the traces off.
    if (f.DerotatorViewChk->Checked()) Click(f.DerotatorViewChk, QPoint(6, f.DerotatorViewChk->height() / 2));
    auto* tabs = f.findChild<QTabBar*>("PageTabs");
    ASSERT_NE(tabs, nullptr);
    Click(tabs, tabs->tabRect(2).center());
    Settle(true);
    ASSERT_EQ(tabs->tabText(tabs->currentIndex()), "Stream");
    const auto& buttons = f.serviceNaming()->programButtons;
    ASSERT_TRUE(testsupport::pumpUntil([&] { return buttons[2]->isEnabled(); }, 120000))
        << "the analysis did not list the three programs with video";
    Settle(true);
    SaveShot("scanner program buttons");

    const QImage shot = ScreenShot();
    for (controls::TzGradBtn* b : buttons) {
        SCOPED_TRACE(b->objectName().toStdString());
        ASSERT_TRUE(b->isVisible());
        EXPECT_GE(b->height(), 20);
        EXPECT_GE(b->width(), 40);
        EXPECT_TRUE(Uncovered(b));
        EXPECT_EQ(Differing(shot.copy(ScreenRect(b)), b->grab().toImage().convertToFormat(QImage::Format_RGB32)), 0)
            << "the screen does not show the button";
    }
    EXPECT_FALSE(buttons[3]->isEnabled());

    QWidget* video = f.player()->Panel_video;
    ASSERT_TRUE(video->isVisible()) << "the video panel is not shown";
    const QRect v = ScreenRect(video);
    auto middle = [&] {
        return QGuiApplication::primaryScreen()->grabWindow(0, v.center().x(), v.center().y(), 1, 1).toImage().pixel(0, 0);
    };
    const std::pair<const char*, gdi::TColor> programs[] = {
        {"Blue", gdi::clBlue}, {"Red", gdi::clRed}, {"Green", gdi::clLime}, {"Blue", gdi::clBlue}};
    for (const auto& [name, colour] : programs) {
        SCOPED_TRACE(name);
        controls::TzGradBtn* b = nullptr;
        for (controls::TzGradBtn* c : buttons)
            if (c->Caption() == name) b = c;
        ASSERT_NE(b, nullptr) << "no program button " << name;
        Click(b, b->rect().center());
        QRgb seen = 0;
        EXPECT_TRUE(testsupport::pumpUntil(
            [&] {
                seen = middle();
                return Shows(seen, colour, 40, "").operator bool();
            },
            30000))
            << Shows(seen, colour, 40, "the video panel's middle").message();
    }
    SaveShot("scanner program chosen");
}
