// The operator's clicks while the stream restarts: on the real receiver, on an X server of the
// test's own with a window manager, the mouse moved and clicked through the window system
// (xdotool), a tab clicked 0.1, 0.2 and 1 s after "Restart TS", and 0.1 s after a "Restart TS" that
// brings an unplugged box back (the simulated box unplugged and plugged back on its schedule), is
// taken: the tab's page shows.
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
#include "tests/rx_session/ChildReceiver.h"
#include "tests/support/Operator.h"
#include "tests/support/VirtualDisplay.h"

using namespace std::chrono_literals;
using rxsession::ChildReceiver;
using testsupport::FindProgram;
using testsupport::ScreenPlace;

namespace {

// The built-in box with an unplug and a replug on its schedule (box time since the program began).
std::string DefaultBoxUnpluggedAt(int unplugMs, int replugMs) {
    std::string s = *sim::builtinScenarioText("default");
    const auto box = s.find("[box]\n");
    return s.insert(box + 6, "unplug_at_ms = " + std::to_string(unplugMs) + "\nreplug_at_ms = " +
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

}  // namespace

TEST(RestartTs, clicks_after_restart_ts_are_taken) {
    const std::optional<std::string> xvfb = FindProgram("Xvfb");
    const std::optional<std::string> wm = FindProgram("openbox");
    const std::optional<std::string> xdotool = FindProgram("xdotool");
    ASSERT_TRUE(xvfb && wm && xdotool) << "Xvfb, openbox or xdotool is missing: scripts/setup installs them";
    testsupport::VirtualDisplay display(*xvfb, "1366x768x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not come up";
    ASSERT_TRUE(display.startWindowManager(*wm)) << "openbox did not come up";

    // The box goes away when the clicks without an unplug are long made, and comes back two
    // seconds later.
    constexpr int kUnplugMs = 35000;
    constexpr int kReplugMs = 37000;
    ChildReceiver rx;
    rx.writeFile("minivortleConfig.ini", StarterSettings());
    rx.writeFile("box.scenario", DefaultBoxUnpluggedAt(kUnplugMs, kReplugMs));
    const std::filesystem::path state = rx.folder() / "state";
    std::filesystem::create_directories(state);
    const char* asan = std::getenv("ASAN_OPTIONS");
    rx.start(testsupport::OperatorEnvironment(
        {{"DISPLAY", display.name()},
         {"QT_QPA_PLATFORM", "xcb"},
         {"VORTLE_SIM", (rx.folder() / "box.scenario").string()},
         {"VORTLE_SIM_STATE", state.string()},
         {"ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"}}));

    const std::string streamTab = "DecodingPages:Stream";
    const std::string playerTab = "DecodingPages:Player";
    bool shown = false;
    ASSERT_TRUE(Within(60s, [&] {
        const auto found = testsupport::Where(rx, {streamTab, playerTab});
        shown = found && found->count(streamTab) && found->count(playerTab);
        return shown || rx.waitForExit(0ms);
    })) << "the window's tabs never showed\n"
        << rx.output();
    ASSERT_TRUE(shown) << "the receiver ended\n" << rx.output();

    // Clicks through the window system, each after the pause before it (seconds).
    const auto click = [&](const std::vector<std::pair<ScreenPlace, double>>& clicks) {
        std::string cmd = "DISPLAY=" + display.name() + " '" + *xdotool + "'";
        for (const auto& [place, pause] : clicks) {
            if (pause > 0) cmd += " sleep " + std::to_string(pause);
            cmd += " mousemove " + std::to_string(place.centreX()) + " " + std::to_string(place.centreY()) + " click 1";
        }
        return std::system(cmd.c_str()) == 0;
    };
    // The Stream page (where "Restart TS" is) shows.
    const auto streamPageShown = [&] {
        const auto r = testsupport::Read(rx, {"RestartGetTSbtn"});
        return r && r->count("RestartGetTSbtn") && r->at("RestartGetTSbtn").shown;
    };
    const auto memoSays = [&](const std::string& text) {
        const auto r = testsupport::Read(rx, {"Memo1"});
        return r && r->count("Memo1") && r->at("Memo1").text.find(text) != std::string::npos;
    };

    struct Case {
        const char* what;
        double after;    // seconds from the click on "Restart TS" to the click on the tab
        bool unplugged;  // the box unplugged and plugged back before
    } cases[] = {{"0.1 s after", 0.1, false},
                 {"0.2 s after", 0.2, false},
                 {"1 s after", 1.0, false},
                 {"0.1 s after, the box unplugged and plugged back before", 0.1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unplugged) {
            ASSERT_TRUE(Within(90s, [&] { return memoSays("USB box lost"); })) << "the box was never lost\n"
                                                                                << rx.output();
            // Plugged back meanwhile (two seconds after the unplug, which the tick found at once).
            std::this_thread::sleep_for(4s);
        }
        // The Stream page brought up (the window placed and laid out by now, or at a later try).
        for (int attempt = 0; attempt < 5 && !streamPageShown(); ++attempt) {
            const auto places = testsupport::Where(rx, {streamTab});
            ASSERT_TRUE(places && places->count(streamTab)) << rx.output();
            ASSERT_TRUE(click({{places->at(streamTab), 0}}));
            Within(3s, streamPageShown);
        }
        ASSERT_TRUE(streamPageShown()) << "the Stream page did not show\n" << rx.output();
        const auto places = testsupport::Where(rx, {"RestartGetTSbtn", playerTab});
        ASSERT_TRUE(places && places->count("RestartGetTSbtn") && places->count(playerTab));
        const auto clicked = std::chrono::steady_clock::now();
        ASSERT_TRUE(click({{places->at("RestartGetTSbtn"), 0}, {places->at(playerTab), c.after}}));
        // Taken: the Player page shows, once the restart has ended.
        const bool taken = Within(30s, [&] { return !streamPageShown(); });
        EXPECT_TRUE(taken) << "the click on the Player tab was lost (the Stream page still shows 30 s later)";
        if (taken)
            std::cout << c.what << ": the Player page showed "
                      << std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count()
                      << " s after the click on Restart TS\n";
    }

    rx.signal(SIGTERM);
    ASSERT_TRUE(rx.waitForExit(30s)) << "still running after SIGTERM";
}
