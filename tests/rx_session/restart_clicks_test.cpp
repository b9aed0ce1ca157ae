// The operator's clicks while the stream restarts: on the real receiver, on an X server of the
// test's own with a window manager, the mouse moved and clicked through the window system
// (xdotool), a tab clicked 0.1, 0.2 and 1 s after "Restart TS", and 0.1 s after a "Restart TS" that
// brings an unplugged box back (the simulated box unplugged and plugged back on its schedule), is
// taken: the tab's page shows. A programme chosen so (the Programs tab, then a programme's button)
// is the programme then playing.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/scenarios/Builtin.h"
#include "tests/rx_session/SessionSetup.h"
#include "tests/support/LoopbackDatagrams.h"
#include "tests/rx_session/ChildReceiver.h"
#include "tests/support/Operator.h"
#include "tests/support/VirtualDisplay.h"

using namespace std::chrono_literals;
using rxsession::ChildReceiver;
using testsupport::FindProgram;
using testsupport::ScreenPlace;

namespace {

// The box of `scenario` with an unplug and a replug on its schedule (box time since the program
// began).
std::string UnpluggedAt(std::string scenario, int unplugMs, int replugMs) {
    const auto box = scenario.find("[box]\n");
    return scenario.insert(box + 6, "unplug_at_ms = " + std::to_string(unplugMs) + "\nreplug_at_ms = " +
                                        std::to_string(replugMs) + "\n");
}

std::string StarterSettings() {
    std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/scripts/starter/minivortleConfig.ini", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

template <class Pred>
bool Within(std::chrono::milliseconds limit, Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

const std::string kStreamTab = "DecodingPages:Stream";
const std::string kPlayerTab = "DecodingPages:Player";
const std::string kProgramsTab = "DecodingPages:Programs";

// The receiver on an X server of the test's own with a window manager (the box unplugged and
// plugged back at those times), its settings files written, the operator inside it telling where
// its controls lie; the mouse clicked through the window system.
class ReceiverOnScreen {
public:
    // Returns once the window's tabs show (the test failed when they never did). The box goes away
    // `unplugMs` after the program began (when the clicks without an unplug are long made; never
    // for 0), and comes back two seconds later.
    void Start(const std::string& scenario, const std::map<std::string, std::string>& files, int unplugMs) {
        xvfb_ = FindProgram("Xvfb");
        const std::optional<std::string> wm = FindProgram("openbox");
        xdotool_ = FindProgram("xdotool");
        ASSERT_TRUE(xvfb_ && wm && xdotool_) << "Xvfb, openbox or xdotool is missing: scripts/setup installs them";
        display_ = std::make_unique<testsupport::VirtualDisplay>(*xvfb_, "1366x768x24");
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not come up";
        ASSERT_TRUE(display_->startWindowManager(*wm)) << "openbox did not come up";
        for (const auto& [name, text] : files) rx_.writeFile(name, text);
        rx_.writeFile("box.scenario", unplugMs > 0 ? UnpluggedAt(scenario, unplugMs, unplugMs + 2000) : scenario);
        const std::filesystem::path state = rx_.folder() / "state";
        std::filesystem::create_directories(state);
        const char* asan = std::getenv("ASAN_OPTIONS");
        rx_.start(testsupport::OperatorEnvironment(
            {{"DISPLAY", display_->name()},
             {"QT_QPA_PLATFORM", "xcb"},
             {"VORTLE_SIM", (rx_.folder() / "box.scenario").string()},
             {"VORTLE_SIM_STATE", state.string()},
             {"ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"}}));
        bool shown = false;
        ASSERT_TRUE(Within(60s, [&] {
            const auto found = testsupport::Where(rx_, {kStreamTab, kPlayerTab});
            shown = found && found->count(kStreamTab) && found->count(kPlayerTab);
            return shown || rx_.waitForExit(0ms);
        })) << "the window's tabs never showed\n"
            << rx_.output();
        ASSERT_TRUE(shown) << "the receiver ended\n" << rx_.output();
    }
    ChildReceiver& rx() { return rx_; }

    // Clicks through the window system, each after the pause before it (seconds).
    bool Click(const std::vector<std::pair<ScreenPlace, double>>& clicks) {
        std::string cmd = "DISPLAY=" + display_->name() + " '" + *xdotool_ + "'";
        for (const auto& [place, pause] : clicks) {
            if (pause > 0) cmd += " sleep " + std::to_string(pause);
            cmd += " mousemove " + std::to_string(place.centreX()) + " " + std::to_string(place.centreY()) + " click 1";
        }
        return std::system(cmd.c_str()) == 0;
    }
    // The control shown.
    bool Shown(const std::string& control) {
        const auto r = testsupport::Read(rx_, {control});
        return r && r->count(control) && r->at(control).shown;
    }
    // The page of that tab brought up, the control on it shown (a few tries: the window may still
    // be placed and laid out).
    bool BringUp(const std::string& tab, const std::string& control) {
        for (int attempt = 0; attempt < 5 && !Shown(control); ++attempt) {
            const auto places = testsupport::Where(rx_, {tab});
            if (!places || !places->count(tab) || !Click({{places->at(tab), 0}})) return false;
            Within(3s, [&] { return Shown(control); });
        }
        return Shown(control);
    }
    bool MemoSays(const std::string& text) {
        const auto r = testsupport::Read(rx_, {"Memo1"});
        return r && r->count("Memo1") && r->at("Memo1").text.find(text) != std::string::npos;
    }
    // Until the box was lost and plugged back.
    void AwaitUnplugAndReplug() {
        ASSERT_TRUE(Within(240s, [&] { return MemoSays("USB box lost"); })) << "the box was never lost\n" << rx_.output();
        // Plugged back meanwhile (two seconds after the unplug, which the tick found at once).
        std::this_thread::sleep_for(4s);
    }
    void Quit() {
        rx_.signal(SIGTERM);
        ASSERT_TRUE(rx_.waitForExit(30s)) << "still running after SIGTERM";
    }

private:
    std::optional<std::string> xvfb_, xdotool_;
    std::unique_ptr<testsupport::VirtualDisplay> display_;
    ChildReceiver rx_;
};

struct Case {
    const char* what;
    double after;    // seconds from the click on "Restart TS" to the next click
    bool unplugged;  // the box unplugged and plugged back before
};
const Case kCases[] = {{"0.1 s after", 0.1, false},
                       {"0.2 s after", 0.2, false},
                       {"1 s after", 1.0, false},
                       {"0.1 s after, the box unplugged and plugged back before", 0.1, true}};

}  // namespace

TEST(RestartTs, clicks_after_restart_ts_are_taken) {
    ReceiverOnScreen screen;
    screen.Start(*sim::builtinScenarioText("default"), {{"minivortleConfig.ini", StarterSettings()}}, 35000);
    if (HasFatalFailure()) return;
    ChildReceiver& rx = screen.rx();
    // The Stream page (where "Restart TS" is) shows.
    const auto streamPageShown = [&] { return screen.Shown("RestartGetTSbtn"); };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.unplugged) {
            screen.AwaitUnplugAndReplug();
            if (HasFatalFailure()) return;
        }
        ASSERT_TRUE(screen.BringUp(kStreamTab, "RestartGetTSbtn")) << "the Stream page did not show\n" << rx.output();
        const auto places = testsupport::Where(rx, {"RestartGetTSbtn", kPlayerTab});
        ASSERT_TRUE(places && places->count("RestartGetTSbtn") && places->count(kPlayerTab));
        const auto clicked = std::chrono::steady_clock::now();
        ASSERT_TRUE(screen.Click({{places->at("RestartGetTSbtn"), 0}, {places->at(kPlayerTab), c.after}}));
        // Taken: the Player page shows, once the restart has ended.
        const bool taken = Within(30s, [&] { return !streamPageShown(); });
        EXPECT_TRUE(taken) << "the click on the Player tab was lost (the Stream page still shows 30 s later)";
        if (taken)
            std::cout << c.what << ": the Player page showed "
                      << std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count()
                      << " s after the click on Restart TS\n";
    }
    screen.Quit();
}

// A programme's button clicked while "Restart TS" holds the receiver (its Programs tab, then the
// button, 0.1, 0.2 and 1 s after the restart), on a carrier of several programmes played by the
// player: once the restart has ended, the programme chosen is the one named and shown, and it stays
// so.
TEST(RestartTs, programme_click_during_restart_ts_takes_effect) {
    psitest::TempDir dir;
    std::string why;
    const std::optional<std::string> scenario = rxsession::FourProgrammeScenario(dir.path / "programs.ts", why);
    if (!scenario) GTEST_SKIP() << why;
    ReceiverOnScreen screen;
    screen.Start(*scenario, {{"minivortleConfig.ini", "[buttons]\nRenderer=V\n"},
                             {"MinivortleConfig.ini", "[UDP]\nTS_AddrUDP=127.0.0.1\nTS_LocalIP=127.0.0.1\nTS_Port=" +
                                                          std::to_string(testsupport::FreeLoopbackPort()) +
                                                          "\nTS_Port_auto_incremented=no\n"}},
                 0);
    if (HasFatalFailure()) return;
    ChildReceiver& rx = screen.rx();
    using testsupport::Colour;
    const Colour kRed{255, 0, 0}, kGreen{0, 255, 0};
    // The programme named on the Programs page and the picture the player shows.
    const auto named = [&]() -> std::string {
        const auto r = testsupport::Read(rx, {"ProgramRcvTxt"});
        return r && r->count("ProgramRcvTxt") ? r->at("ProgramRcvTxt").text : std::string();
    };
    const auto playing = [&](const std::string& name, const Colour& picture) {
        const std::optional<Colour> seen = testsupport::LookAt(rx, "Panel_video");
        return named() == name && seen && testsupport::Near(*seen, picture);
    };
    ASSERT_TRUE(Within(90s, [&] { return playing("Red", kRed); }))
        << "the first programme never played (" << named() << ")\n" << rx.output();

    for (const Case& c : kCases) {
        if (c.unplugged) continue;
        SCOPED_TRACE(c.what);
        // The first programme playing, and where the Programs tab and the second programme's
        // button lie.
        ASSERT_TRUE(screen.BringUp(kProgramsTab, rxsession::kGreenButton)) << rx.output();
        if (!playing("Red", kRed)) {
            const auto red = testsupport::Where(rx, {rxsession::kRedButton});
            ASSERT_TRUE(red && red->count(rxsession::kRedButton));
            ASSERT_TRUE(screen.Click({{red->at(rxsession::kRedButton), 0}}));
        }
        ASSERT_TRUE(Within(30s, [&] { return playing("Red", kRed); })) << "the first programme did not play again";
        auto places = testsupport::Where(rx, {rxsession::kGreenButton, kProgramsTab});
        ASSERT_TRUE(places && places->count(rxsession::kGreenButton) && places->count(kProgramsTab));
        const ScreenPlace tab = places->at(kProgramsTab), green = places->at(rxsession::kGreenButton);
        ASSERT_TRUE(screen.BringUp(kStreamTab, "RestartGetTSbtn")) << "the Stream page did not show\n" << rx.output();
        places = testsupport::Where(rx, {"RestartGetTSbtn"});
        ASSERT_TRUE(places && places->count("RestartGetTSbtn"));
        const auto clicked = std::chrono::steady_clock::now();
        ASSERT_TRUE(screen.Click({{places->at("RestartGetTSbtn"), 0}, {tab, c.after}, {green, 0}}));
        // Taken once the restart has ended: the second programme named and shown, 6 s later too.
        const bool taken = Within(30s, [&] { return playing("Green", kGreen); });
        EXPECT_TRUE(taken) << "the programme chosen does not play 30 s later (" << named() << ")";
        if (!taken) continue;
        std::cout << c.what << ": the programme chosen played "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count()
                  << " s after the click on Restart TS\n";
        std::this_thread::sleep_for(6s);
        EXPECT_TRUE(playing("Green", kGreen)) << "the programme chosen did not stay (" << named() << ")";
    }
    screen.Quit();
}
