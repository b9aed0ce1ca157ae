// The receiver as an operator uses it on a carrier of four programmes: quick clicks on the
// programme buttons never hold the window, the last programme chosen is the one shown, and a quit
// that comes while a choice is still being handed over ends the program at once. The real program
// on the simulated box, whose stream is a four-programme file made by ffmpeg; the operator inside
// it (a Qt plugin) clicks, measures its event loop's turns and reads the video panel's pixels.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/rx_session/SessionSetup.h"
#include "tests/support/LoopbackDatagrams.h"

using namespace std::chrono_literals;
using rxsession::ChildReceiver;
using rxsession::OperatorLog;
using testsupport::Colour;
using testsupport::LookAt;
using testsupport::Near;

namespace {

const Colour kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

std::string Tail(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

struct Renderer {
    const char* what;
    const char* setting;
    const char* panel;  // where the picture shows
};
const Renderer kRenderers[] = {{"the media graph", "G", "pnlVideo"}, {"the player", "V", "Panel_video"}};

// The receiver on the four-programme carrier with that renderer, its UDP output (which the player
// plays) on loopback; Start returns once its first programme (Red) plays, the test failed when it
// never did.
class FourProgrammes {
public:
    FourProgrammes(const std::string& scenario, const Renderer& r) : scenario_(scenario), setting_(r.setting), panel_(r.panel) {}
    // `environment` added to the program's.
    void Start(std::map<std::string, std::string> environment = {}) {
        const std::string& scenario = scenario_;
        rx_.writeFile("four.scenario", scenario);
        rx_.writeFile("minivortleConfig.ini", "[buttons]\nRenderer=" + setting_ + "\n");
        rx_.writeFile("MinivortleConfig.ini", "[UDP]\nTS_AddrUDP=127.0.0.1\nTS_LocalIP=127.0.0.1\nTS_Port=" +
                                                  std::to_string(testsupport::FreeLoopbackPort()) +
                                                  "\nTS_Port_auto_incremented=no\n");
        environment["VORTLE_SIM"] = (rx_.folder() / "four.scenario").string();
        environment["VORTLE_SIM_STATE"] = (rx_.folder() / "state").string();
        rx_.start(rxsession::WithOperator(std::move(environment)));
        std::optional<Colour> seen;
        const auto startLimit = std::chrono::steady_clock::now() + 90s;
        while (std::chrono::steady_clock::now() < startLimit && !(seen && Near(*seen, kRed))) {
            ASSERT_FALSE(rx_.waitForExit(0ms)) << "the receiver ended\n" << rx_.output();
            std::this_thread::sleep_for(200ms);
            seen = look();
        }
        ASSERT_TRUE(seen && Near(*seen, kRed)) << "the first programme never played\n" << OperatorLog(rx_) << rx_.output();
    }
    ChildReceiver& rx() { return rx_; }
    std::optional<Colour> look() { return LookAt(rx_, panel_); }

    // The operator's clicks on these buttons, `intervalMs` apart, all made (bounded).
    void Burst(const std::vector<std::string>& buttons, int intervalMs) {
        const std::size_t from = OperatorLog(rx_).size();
        testsupport::Burst(rx_, buttons, intervalMs);
        const std::string begun = "burst " + std::to_string(buttons.size()) + "\n";
        ASSERT_TRUE(testsupport::Until([&] { return OperatorLog(rx_).find(begun, from) != std::string::npos; }, 10s))
            << OperatorLog(rx_);
        const auto limit = std::chrono::milliseconds(static_cast<long>(buttons.size()) * intervalMs) + 60s;
        ASSERT_TRUE(testsupport::Until([&] { return OperatorLog(rx_).find(begun + "burst done", from) != std::string::npos; },
                                       limit))
            << OperatorLog(rx_);
    }
    // The time until the panel shows `want` (nothing when it did not within `limit`).
    std::optional<std::chrono::milliseconds> Shows(const Colour& want, std::chrono::milliseconds limit) {
        const auto from = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < from + limit) {
            const std::optional<Colour> seen = look();
            if (seen && Near(*seen, want))
                return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
        }
        return std::nullopt;
    }
    // The longest time the window did not answer since the last burst began (the test failed when
    // the operator did not tell it).
    int LongestWait() {
        const std::optional<int> longest = testsupport::LongestWait(rx_);
        EXPECT_TRUE(longest) << OperatorLog(rx_);
        return longest.value_or(1 << 30);
    }

private:
    ChildReceiver rx_;
    std::string scenario_, setting_, panel_;
};

std::optional<std::string> Scenario(const std::filesystem::path& folder, std::string& why) {
    return rxsession::FourProgrammeScenario(folder / "programs.ts", why);
}

}  // namespace

// A burst of 24 choices 150 ms apart over three programmes (Red, Green, Blue: MPEG-2, H.264 and
// H.265 with three sound codecs), through the media graph and through the player: the window
// answers within half a second all along, the last programme chosen is on the video panel within
// 5 s of the last click, and a SIGTERM just after two more clicks ends the program within 3 s.
TEST(ProgrammeChoice, quick_programme_choices_keep_the_window_live) {
    psitest::TempDir dir;
    std::string why;
    const std::optional<std::string> scenario = Scenario(dir.path, why);
    if (!scenario) GTEST_SKIP() << why;
    for (const Renderer& r : kRenderers) {
        SCOPED_TRACE(r.what);
        FourProgrammes session(*scenario, r);
        session.Start();
        if (HasFatalFailure()) return;
        ChildReceiver& rx = session.rx();
        // Blue, Red, Green, ... 24 clicks, the last on Green.
        std::vector<std::string> clicks;
        for (int i = 0; i < 8; ++i)
            for (const char* b : {rxsession::kBlueButton, rxsession::kRedButton, rxsession::kGreenButton}) clicks.push_back(b);
        session.Burst(clicks, 150);
        if (HasFatalFailure()) return;
        const std::optional<std::chrono::milliseconds> shown = session.Shows(kGreen, 5s);
        ASSERT_TRUE(shown) << "5 s after the last click the panel does not show the last programme\n" << OperatorLog(rx);
        // It stays on that programme.
        std::this_thread::sleep_for(500ms);
        const std::optional<Colour> seen = session.look();
        ASSERT_TRUE(seen);
        EXPECT_TRUE(Near(*seen, kGreen)) << seen->r << "," << seen->g << "," << seen->b;
        const int longest = session.LongestWait();
        EXPECT_LT(longest, 500) << "the window did not answer for " << longest << " ms\n"
                                << OperatorLog(rx).substr(0, 2000) << Tail(rx.output());

        // A quit right after two more choices, while they are still being handed over.
        session.Burst({rxsession::kRedButton, rxsession::kBlueButton}, 150);
        if (HasFatalFailure()) return;
        const auto quit = std::chrono::steady_clock::now();
        rx.signal(SIGTERM);
        const std::optional<int> status = rx.waitForExit(30s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit);
        ASSERT_TRUE(status) << "still running 30 s after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
        EXPECT_LE(took.count(), 3000) << "the program took " << took.count() << " ms to end\n" << Tail(rx.output());
        std::cout << r.what << ": longest wait " << longest << " ms, the last choice shown within " << shown->count()
                  << " ms, exit " << took.count() << " ms\n";
    }
}

// Four bursts of 120 choices, from hasty clicks 30 ms apart to 150 ms apart, each ending on another
// programme, through the player and through the media graph. The player library is as slow as on a
// busy machine (its stops and releases take 400 ms more): no call of it holds the window, which
// answers within half a second during every burst; the last programme of each burst is then shown.
TEST(ProgrammeChoice, player_choices_keep_the_window_live) {
#ifndef SLOW_PLAYER_FOLDER
    GTEST_SKIP() << "no player library to slow down was found when the tests were built";
#else
    psitest::TempDir dir;
    std::string why;
    const std::optional<std::string> scenario = Scenario(dir.path, why);
    if (!scenario) GTEST_SKIP() << why;
    const std::vector<std::string> cycle = {rxsession::kBlueButton, rxsession::kRedButton, rxsession::kGreenButton};
    const Colour colours[] = {kBlue, kRed, kGreen};
    const int intervals[] = {30, 60, 100, 150};
    for (const Renderer& r : {kRenderers[1], kRenderers[0]}) {
        SCOPED_TRACE(r.what);
        FourProgrammes session(*scenario, r);
        session.Start(rxsession::WithSlowPlayer());
        if (HasFatalFailure()) return;
        std::string figures;
        for (std::size_t b = 0; b < std::size(intervals); ++b) {
            SCOPED_TRACE("clicks " + std::to_string(intervals[b]) + " ms apart");
            // The cycle begins one programme later each burst: each burst ends on another one.
            std::vector<std::string> clicks;
            for (int i = 0; i < 120; ++i) clicks.push_back(cycle[(b + static_cast<std::size_t>(i)) % cycle.size()]);
            const Colour last = colours[(b + 119) % cycle.size()];
            session.Burst(clicks, intervals[b]);
            if (HasFatalFailure()) return;
            const int longest = session.LongestWait();
            EXPECT_LT(longest, 500) << "the window did not answer for " << longest << " ms\n"
                                    << Tail(OperatorLog(session.rx())) << Tail(session.rx().output());
            const std::optional<std::chrono::milliseconds> shown = session.Shows(last, 15s);
            EXPECT_TRUE(shown) << "15 s after the last click the panel does not show the last programme\n"
                               << Tail(OperatorLog(session.rx()));
            figures += " " + std::to_string(longest) + " ms (" + std::to_string(intervals[b]) + " ms apart)";
        }
        std::cout << r.what << ": longest wait in each burst" << figures << "\n";
    }
#endif
}
