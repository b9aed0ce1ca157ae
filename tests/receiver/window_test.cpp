// The receiver's window on the simulated box: start-up quits, the start-up log, the first showing,
// both shut-downs and the NIM reset.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <optional>
#include <utility>
#include "sim/chips/displays/SimDigole.h"
#include "sim/chips/displays/SimSsd1306.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QSlider>
#include <QTimer>

#include "ReceiverTestSupport.h"
#include "receiver/DemodDetection.h"
#include "receiver/StartupShutdown.h"
#include "receiver/StreamIntake.h"
#include "receiver/Measurement.h"
#include "receiver/Layout.h"

using namespace receiver;
using rcvtest::Window;


TEST(StartupQuits, EachShowsOnlyItsMessageAndLeavesTheBoxAlone) {
    struct Case {
        const char* name;
        std::string scenario;
        std::function<void(Window&)> prepare;
        std::vector<std::string> messages;  // the boxes, in order
    } cases[] = {
        {"no device", rcvtest::kProBox, [](Window& w) { w.box->unplug(); }, {"No USB device"}},
        {"channel A held", std::string(rcvtest::kProBox) + "[bridge]\nheld = A\n", {},
         {"Device already used, No Handle for the device, we quit"}},
        {"I2C dead", rcvtest::kProBox, [](Window& w) { w.box->setMute(0, true); }, {"I2C controler INIT FAILED"}},
        {"no demodulator", "[box]\nmodel = pro\n", {}, {"NIM not detected, we quit"}},
        // Three writes on channel A fail once the bus is up: the detection finds nothing, and the
        // bus error is said before the quit.
        {"bus error in the detection", rcvtest::kProBox,
         [](Window& w) { w.box->injectStatus({"Write", 0, platform::FT_IO_ERROR, 3, 3}); },
         {"I2C bus error while looking for the NIM: FT_Write A status 4 - General IO error...",
          "NIM not detected, we quit"}},
        // An STV0910 NIM on a board that fits no model.
        {"incompatible", "[bridge]\ndescription = MiniVortlex_Pro_TS2\nserial = VX9\nuser_area_size = 96\n"
                         "[chip demod]\ntype = stv0910\n",
         {}, {"Hardware incompatible, we quit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(c.scenario);
        if (c.prepare) c.prepare(w);
        EXPECT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Quit);
        EXPECT_EQ(w.messages.texts(), c.messages);
        EXPECT_FALSE(w.frm->isVisible());
        EXPECT_FALSE(w.frm->handlers.OnDestroy);
        EXPECT_FALSE(w.frm->handlers.OnShow);
        w.frm.reset();  // destroying the window runs no shut-down either
        // Only the detection's own pulse (when it got that far), never the shut-down's.
        EXPECT_EQ(w.resetPulses, w.demod() ? w.demod()->resetCount() : 0);
        EXPECT_EQ(w.box->settings(1).rxPurges, 0);
        if (w.demod()) {
            EXPECT_EQ(w.demod()->resetCount(), std::string(c.name) == "incompatible" ? 1 : 0);
        }
    }
}

// Asked to end before the start-up quits (a signal, the progress display closed): the quit ends the
// program without a box that would wait for the operator.
TEST(StartupQuits, AQuitAskedBeforeTheFailureShowsNoBox) {
    const std::string incompatible =
        "[bridge]\ndescription = MiniVortlex_Pro_TS2\nserial = VX9\nuser_area_size = 96\ngpio_high = 0x0B\n"
        "[chip demod]\ntype = stv0910\n";
    for (const std::string& scenario : {std::string("[box]\nmodel = pro\n"), incompatible}) {
        Window w(scenario);
        w.frm->startup().QuitRequested(SIGTERM);
        EXPECT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Quit);
        EXPECT_EQ(w.messages.texts(), std::vector<std::string>{});
        EXPECT_FALSE(w.frm->isVisible());
    }
}

TEST(StartupQuits, NoDeviceWritesNothingAtAll) {
    Window w;
    w.box->unplug();
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Quit);
    EXPECT_EQ(w.memo().back(), "No USB device");
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(w.box->settings(ch).resets, 0);
        EXPECT_EQ(w.box->settings(ch).rxPurges, 0);
        EXPECT_FALSE(w.box->isOpen(ch));
    }
    EXPECT_TRUE(w.demod()->writeLog().empty());
}

TEST(StartupQuits, MissingLibraryRunsTheDestroyShutdownWithoutTouchingTheBox) {
    Window w(rcvtest::kProBox, {}, /*withFtdi=*/false);
    EXPECT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Quit);
    EXPECT_EQ(w.messages.texts(), std::vector<std::string>{"Driver FTDI or DLL not found"});
    EXPECT_EQ(w.frm->startup().shutdownsRun(), 1);
    w.frm.reset();  // and again at destruction; neither touches the box
    EXPECT_EQ(w.resetPulses, 0);
    EXPECT_FALSE(w.box->isOpen(0));
}

TEST(StartupQuits, RefusedParameterIsReportedAndTheStartGoesOn) {
    Window w(rcvtest::kProBox, {"MinivortleConfig.ini"});
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    EXPECT_EQ(w.messages.texts(), std::vector<std::string>{"parameter no conform: (MinivortleConfig)"});
    EXPECT_EQ(w.frm->state().SettingsFileName, "minivortleConfig.ini");
}

// The payload pie's radius follows the display scale of the layout (75 px at scale 1).
TEST(Startup, PieChartRadiusFollowsTheDisplayScale) {
    Window w;
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    w.frm->show();  // the first showing sets it
    const double s = w.frm->layout().DisplayScale();
    ASSERT_GT(s, 0.0);
    const int r = static_cast<int>(std::lround(75.0 / s));
    EXPECT_EQ(w.frm->measurement().Chart1->CustomXRadius(), r);
    EXPECT_EQ(w.frm->measurement().Chart1->CustomYRadius(), r);
}

TEST(Receiver, receiver_starts_on_simulated_box) {
    // The built-in default scenario, offscreen, up and down again.
    rcvtest::app();
    Window w(sim::Scenario::builtinText("default"));
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    w.frm->show();

    ReceiverState& st = w.frm->state();
    EXPECT_EQ(hw::NimNumber(st.NimState), 5);
    EXPECT_TRUE(st.BoxModel.Pro);
    EXPECT_EQ(st.InstanceCount, 1);
    EXPECT_EQ(w.find<QLabel>("NimNameTxt")->text(), "Serit FTS-4335");
    EXPECT_EQ(w.find<QLabel>("MiniVortlexNameTxt")->text(), "MiniVortlexPro V1");
    EXPECT_EQ(w.find<QLabel>("NbBufferTxt")->text(), "13160 bytes");
    EXPECT_EQ(w.find<controls::TRadioGroup>("FplugChoiceRg")->ItemIndex(), 0);
    EXPECT_EQ(w.find<controls::TRadioGroup>("AlgoDeRecherche")->ItemIndex(), 2);
    EXPECT_EQ(w.find<QSlider>("AGC1RefBar")->value(), 88);
    EXPECT_EQ(w.frm->startup().noticeText(),
              "\n\r  MiniVortlex-Pro with NIM Serit FTS-433x detected  \n\r\n\r"
              "   Please Wait 5 sec, Minivortle V1.0.1 is loading... \n\r");
    EXPECT_EQ(w.frm->startup().notice(), nullptr);  // closed at the end of the start-up
    // The default register sequence went to the chip; the tuner got its start values.
    EXPECT_GT(w.demod()->writeLog().size(), 600u);
    EXPECT_TRUE(rcvtest::InOrder(w.memo(), {"STV0910 init OK", "STV6120 init OK", "Load vlc library succeeded",
                                            "All functions succeeded to load", "Hardware acceleration is OFF"}));
    // First showing: timers and the held stream thread.
    EXPECT_TRUE(w.find<QTimer>("tmrUpdate")->isActive());
    EXPECT_TRUE(w.find<QTimer>("TmrConstell")->isActive());
    EXPECT_FALSE(w.find<QTimer>("TmrAnalyseDVB")->isActive());
    ASSERT_TRUE(w.frm->GetTSThread);
    EXPECT_TRUE(w.frm->GetTSThread->Suspended());
    EXPECT_EQ(w.frm->GetTSThread->passes(), 0);
    EXPECT_TRUE(w.messages.texts().empty());

    w.find<controls::TzGradBtn>("BtnQuitter")->OnClick();
    EXPECT_FALSE(w.frm->GetTSThread);
    EXPECT_TRUE(st.ChannelsReleased);
    EXPECT_FALSE(w.box->isOpen(0));
    EXPECT_FALSE(w.box->isOpen(1));
    EXPECT_EQ(w.resetPulses, 2);  // detection's pulse and the shut-down's
    EXPECT_TRUE(w.messages.texts().empty());
}

TEST(Shutdown, QuitRunsOneShutdown) {
    Window w;
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    w.frm->show();
    const int pulsesBefore = w.resetPulses;
    const int purgesA = w.box->settings(0).rxPurges;
    int ended = 0;
    QObject::connect(w.frm.get(), &TfrmMain::applicationEnded, [&ended] { ++ended; });
    w.find<controls::TzGradBtn>("BtnQuitter")->OnClick();
    // The program ends with its shut-down; a signal to end that comes after it ends it again
    // instead of being ignored, and runs no second shut-down.
    EXPECT_EQ(ended, 1);
    w.frm->startup().QuitRequested(SIGTERM);
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(w.frm->startup().shutdownsRun(), 1);
    w.frm.reset();
    EXPECT_EQ(w.resetPulses - pulsesBefore, 1);
    EXPECT_EQ(w.box->settings(0).rxPurges - purgesA, 1);
    // Channel B: the stream thread's restart of its channel as it started, and the shut-down's.
    EXPECT_EQ(w.box->settings(1).rxPurges, 2);
    EXPECT_EQ(w.box->settings(1).txPurges, 1);
    EXPECT_FALSE(w.box->isOpen(0));
    EXPECT_FALSE(w.box->isOpen(1));
}

TEST(Shutdown, WindowCloseRunsOneShutdown) {
    Window w;
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    w.frm->show();
    const int pulsesBefore = w.resetPulses;
    w.frm->close();
    const StartupShutdown* s = &w.frm->startup();
    EXPECT_EQ(s->shutdownsRun(), 0);
    w.frm.reset();
    EXPECT_EQ(w.resetPulses - pulsesBefore, 1);
    EXPECT_EQ(w.box->settings(1).rxPurges, 2);  // the stream thread's and the shut-down's
    EXPECT_FALSE(w.box->isOpen(0));
}

TEST(Shutdown, NoResetPulseWithTheDebugPanelShown) {
    Window w;
    w.frm->PanelDebug->setVisible(true);
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    EXPECT_EQ(rcvtest::count(w.memo(), "lancement FULL INITIALISATION"), 1);
    EXPECT_EQ(w.find<QLabel>("TSCFGHtxt")->text(), "$80");
    w.frm->show();
    const int pulsesBefore = w.resetPulses;
    w.frm->startup().btnExitClick();
    EXPECT_EQ(w.resetPulses, pulsesBefore);
    EXPECT_EQ(w.box->settings(1).rxPurges, 2);  // the stream thread's and the shut-down's
    EXPECT_FALSE(w.box->isOpen(0));
}

// A quit hides the window before its shut-down touches the box: its waits and transfers happen
// with no window left on the screen.
TEST(Shutdown, QuitHidesTheWindowBeforeTheBoxIsTouched) {
    struct HideWatch : QObject {
        std::function<void()> hidden;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide && hidden) std::exchange(hidden, nullptr)();
            return false;
        }
    };
    Window w;
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    w.frm->show();
    auto traffic = [&w] { return w.box->mpsse(0).traffic().writes + w.box->mpsse(0).traffic().reads; };
    const auto before = traffic();
    std::optional<decltype(traffic())> atHide;
    HideWatch watch;
    watch.hidden = [&] { atHide = traffic(); };
    w.frm->installEventFilter(&watch);
    w.frm->startup().btnExitClick();
    w.frm->removeEventFilter(&watch);
    ASSERT_TRUE(atHide.has_value()) << "the window was not hidden";
    EXPECT_EQ(*atHide, before) << "the box was touched while the window was still shown";
    EXPECT_GT(traffic(), before);  // the shut-down did reach the box
    EXPECT_FALSE(w.box->isOpen(0));
}

TEST(NimReset, ReinitialisesTheChipsAndClearsTheStreamThread) {
    Window w;
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    w.frm->show();
    ASSERT_TRUE(w.frm->GetTSThread);
    w.find<QTimer>("tmrUpdate")->stop();
    const int pulsesBefore = w.resetPulses;
    w.demod()->clearWriteLog();

    w.find<controls::TzGradBtn>("ResetNIM")->OnClick();

    EXPECT_FALSE(w.frm->GetTSThread);  // freed and cleared; the tick's existence test sees none
    EXPECT_EQ(w.resetPulses - pulsesBefore, 2);  // the button's pulse and the detection's
    EXPECT_EQ(hw::NimNumber(w.frm->state().NimState), 5);
    EXPECT_TRUE(w.find<QTimer>("tmrUpdate")->isActive());
    EXPECT_EQ(w.find<receiver::TImageSwitch>("ExpertOnOff")->Tag(), 1);
    EXPECT_GT(w.demod()->writeLog().size(), 600u);
    // The reset applies the presets again (symbol rate 1: 250 kS/s), so the ring target is 250 / 4.
    EXPECT_EQ(w.frm->state().AnalysisRingTarget, 62);
    EXPECT_TRUE(w.messages.texts().empty());
    // Quit still shuts down cleanly without a stream thread.
    w.frm->startup().btnExitClick();
    EXPECT_FALSE(w.box->isOpen(1));
}

TEST(FirstShow, MissingPlayerLibraryEndsTheProgramWithOneShutdown) {
    struct Case {
        const char* name;
        Window::Loader loader;
        const char* message;  // nullptr: none
        const char* memo;
    } cases[] = {
        {"library missing", [](vortle::VlcLibrary& lib) { return lib.load("libvortle-no-such-player.so"); },
         "Load vlc library failed", "Load vlc library failed"},
        {"entry points missing", [](vortle::VlcLibrary& lib) { return lib.bind([](const char*) { return nullptr; }); },
         nullptr, "Load vlc library succeeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(rcvtest::kProBox, {}, true, c.loader);
        ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
        const int pulsesBefore = w.resetPulses;
        w.frm->show();
        if (c.message) {
            EXPECT_EQ(w.messages.texts(), std::vector<std::string>{c.message});
        } else {
            EXPECT_TRUE(w.messages.texts().empty());
            std::string all;
            for (const auto& l : w.memo()) all += l + "|";
            EXPECT_NE(all.find("Some VLC functions failed to load : "), std::string::npos) << all;
            EXPECT_NE(all.find("libvlc_new"), std::string::npos) << all;
        }
        EXPECT_EQ(rcvtest::count(w.memo(), c.memo), 1);
        EXPECT_FALSE(w.frm->isVisible());
        EXPECT_FALSE(w.box->isOpen(0));
        EXPECT_EQ(w.frm->startup().shutdownsRun(), 1);
        w.frm.reset();
        EXPECT_EQ(w.resetPulses - pulsesBefore, 1);
    }
}

TEST(Startup, FrontPanelDisplays) {
    Window w(std::string(rcvtest::kProBox) + "[chip oled]\ntype = ssd1306\n[chip digole]\ntype = digole\n");
    w.frm->state().OledOn = true;
    w.frm->state().DigoleOn = true;
    w.frm->state().DigoleSetting = "26";
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    EXPECT_EQ(rcvtest::count(w.memo(), "Oled init OK"), 1);
    EXPECT_TRUE(w.frm->state().OledOn);
    EXPECT_TRUE(w.frm->state().DigoleOn);
    auto* oled = dynamic_cast<sim::SimSsd1306*>(w.box->chip("oled"));
    ASSERT_NE(oled, nullptr);
    EXPECT_TRUE(oled->displayOn());
    auto* digole = dynamic_cast<sim::SimDigole*>(w.box->chip("digole"));
    ASSERT_NE(digole, nullptr);
    std::vector<std::string> texts;
    int circles = 0;
    for (const auto& cmd : digole->commands()) {
        if (cmd.name == "TT") texts.push_back(cmd.text);
        if (cmd.name == "CC") ++circles;
    }
    // Handlers of the earlier start-up steps write to the display before its initialisation, as
    // on the original; the layout starts with the model name. The values are preset 1's, which
    // the full initialisation tuned.
    const auto first = std::find(texts.begin(), texts.end(), "MiniVortlex-PRO");
    ASSERT_NE(first, texts.end());
    EXPECT_EQ(std::vector<std::string>(first, texts.end()),
              (std::vector<std::string>{"MiniVortlex-PRO", "TUNER A ", "Freq:", "01255000 KHz", "SR:", "00250 KS/s",
                                        "RFlevel:", "MER:"}));
    EXPECT_EQ(circles, 5);
    EXPECT_EQ(w.frm->core().frontPanel().startLayout().rfLevel, 15);

    // Without the displays on the bus both are switched off.
    Window bare;
    bare.frm->state().OledOn = true;
    bare.frm->state().DigoleOn = true;
    ASSERT_EQ(bare.frm->FormCreate(), TfrmMain::StartResult::Running);
    EXPECT_TRUE(rcvtest::InOrder(bare.memo(), {"Digole init ERROR", "Oled init ERROR"}));
    EXPECT_FALSE(bare.frm->state().OledOn);
    EXPECT_FALSE(bare.frm->state().DigoleOn);
}

TEST(Startup, AmplifierBoardIsReportedAsType6) {
    Window w(std::string(rcvtest::kProBox) + "[chip lna]\ntype = stvvglna\nbehind = demod\n");
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    EXPECT_EQ(hw::NimNumber(w.frm->state().NimState), 6);
    EXPECT_EQ(w.find<QLabel>("NimNameTxt")->text(), "Serit FTS-4334L");
    EXPECT_TRUE(w.find<controls::TzGradBtn>("Read_LNA_btn")->isEnabled());
    EXPECT_TRUE(w.messages.texts().empty());
}
