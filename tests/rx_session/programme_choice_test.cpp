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
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/scenarios/Builtin.h"
#include "tests/psi/PsiFixtures.h"
#include "tests/rx_session/SessionSetup.h"
#include "tests/support/LoopbackDatagrams.h"

using namespace std::chrono_literals;
using rxsession::AwaitOperator;
using rxsession::ChildReceiver;
using rxsession::OperatorLog;

namespace {

struct Colour {
    int r, g, b;
};

// The last "colour <name> r g b" line of the operator's log, once a new one came after `before`
// lines of it (bounded).
std::optional<Colour> LookAt(const ChildReceiver& rx, const std::string& control) {
    const std::string before = OperatorLog(rx);
    rx.writeFile("look", control + "\n");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string log = OperatorLog(rx);
        const auto at = log.rfind("colour " + control + " ");
        if (log.size() > before.size() && at != std::string::npos && at >= before.size()) {
            std::istringstream in(log.substr(at + 8 + control.size()));
            Colour c{};
            if (in >> c.r >> c.g >> c.b) return c;
            return std::nullopt;
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

bool Near(const Colour& c, const Colour& want) {
    return std::abs(c.r - want.r) <= 40 && std::abs(c.g - want.g) <= 40 && std::abs(c.b - want.b) <= 40;
}

// The longest time the program's event loop did not turn since the operator's last burst began.
std::optional<int> LongestWait(const ChildReceiver& rx) {
    const std::string before = OperatorLog(rx);
    rx.writeFile("latency", "");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string log = OperatorLog(rx);
        const auto at = log.rfind("longest wait ");
        if (at != std::string::npos && at >= before.size()) return std::atoi(log.c_str() + at + 13);
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

std::string Tail(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

// The operator clicks the buttons 150 ms apart.
void Burst(const ChildReceiver& rx, const std::vector<std::string>& buttons) {
    std::string text = "150\n";
    for (const std::string& b : buttons) text += b + "\n";
    rx.writeFile("burst.tmp", text);
    std::filesystem::rename(rx.folder() / "burst.tmp", rx.folder() / "burst");
}

}  // namespace

// A burst of 24 choices 150 ms apart over three programmes (Red, Green, Blue: MPEG-2, H.264 and
// H.265 with three sound codecs), through the media graph and through the player: the window
// answers within half a second all along, the last programme chosen is on the video panel within
// 5 s of the last click, and a SIGTERM just after two more clicks ends the program within 3 s.
TEST(ProgrammeChoice, quick_programme_choices_keep_the_window_live) {
    for (const char* encoder : {"mpeg2video", "libx264", "libx265", "mp2", "aac", "ac3"})
        if (!psitest::HaveTool("ffmpeg") || !psitest::HaveEncoder(encoder)) GTEST_SKIP() << "ffmpeg cannot encode " << encoder;
    psitest::TempDir dir;
    const std::filesystem::path stream = dir.path / "programs.ts";
    ASSERT_TRUE(psitest::MakeStream(stream, psitest::kFourPrograms, psitest::kFourProgramsMuxRate));
    // The simulated box's stream on its default carrier is the file.
    std::string scenario = *sim::builtinScenarioText("default");
    const auto at = scenario.find("file = demo.ts");
    ASSERT_NE(at, std::string::npos);
    scenario.replace(at, 14, "file = " + stream.string());

    const Colour red{255, 0, 0}, green{0, 255, 0};
    struct Renderer {
        const char* what;
        const char* setting;
        const char* panel;  // where the picture shows
    } renderers[] = {{"the media graph", "G", "pnlVideo"}, {"the player", "V", "Panel_video"}};
    for (const Renderer& r : renderers) {
        SCOPED_TRACE(r.what);
        ChildReceiver rx;
        rx.writeFile("four.scenario", scenario);
        // The UDP output that the player plays stays on loopback.
        rx.writeFile("minivortleConfig.ini", std::string("[buttons]\nRenderer=") + r.setting + "\n");
        rx.writeFile("MinivortleConfig.ini", "[UDP]\nTS_AddrUDP=127.0.0.1\nTS_LocalIP=127.0.0.1\nTS_Port=" +
                                                 std::to_string(testsupport::FreeLoopbackPort()) +
                                                 "\nTS_Port_auto_incremented=no\n");
        rx.start(rxsession::WithOperator({{"VORTLE_SIM", (rx.folder() / "four.scenario").string()},
                                          {"VORTLE_SIM_STATE", (rx.folder() / "state").string()}}));

        // The analysis lists the programmes and the first one plays.
        std::optional<Colour> seen;
        const auto startLimit = std::chrono::steady_clock::now() + 90s;
        while (std::chrono::steady_clock::now() < startLimit && !(seen && Near(*seen, red))) {
            ASSERT_FALSE(rx.waitForExit(0ms)) << "the receiver ended\n" << rx.output();
            std::this_thread::sleep_for(200ms);
            seen = LookAt(rx, r.panel);
        }
        ASSERT_TRUE(seen && Near(*seen, red)) << "the first programme never played\n" << OperatorLog(rx) << rx.output();
        // Blue, Red, Green, ... 24 clicks, the last on Green.
        std::vector<std::string> clicks;
        for (int i = 0; i < 8; ++i)
            for (const char* b : {"program3btn", "program1Btn", "program2Btn"}) clicks.push_back(b);
        Burst(rx, clicks);
        ASSERT_TRUE(AwaitOperator(rx, "burst 24", 10s)) << OperatorLog(rx);
        ASSERT_TRUE(AwaitOperator(rx, "burst done", 60s)) << OperatorLog(rx);
        const auto lastClick = std::chrono::steady_clock::now();
        seen.reset();
        while (std::chrono::steady_clock::now() < lastClick + 5s && !(seen && Near(*seen, green)))
            seen = LookAt(rx, r.panel);
        const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastClick);
        ASSERT_TRUE(seen) << OperatorLog(rx);
        EXPECT_TRUE(Near(*seen, green)) << "5 s after the last click the panel shows " << seen->r << "," << seen->g << ","
                                        << seen->b;
        // It stays on that programme.
        std::this_thread::sleep_for(500ms);
        seen = LookAt(rx, r.panel);
        ASSERT_TRUE(seen);
        EXPECT_TRUE(Near(*seen, green)) << seen->r << "," << seen->g << "," << seen->b;
        const std::optional<int> longest = LongestWait(rx);
        ASSERT_TRUE(longest);
        EXPECT_LT(*longest, 500) << "the window did not answer for " << *longest << " ms\n"
                                 << OperatorLog(rx).substr(0, 2000) << Tail(rx.output());

        // A quit right after two more choices, while they are still being handed over.
        Burst(rx, {"program1Btn", "program3btn"});
        ASSERT_TRUE(AwaitOperator(rx, "burst 2\nburst done", 10s)) << OperatorLog(rx);
        const auto quit = std::chrono::steady_clock::now();
        rx.signal(SIGTERM);
        const std::optional<int> status = rx.waitForExit(30s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - quit);
        ASSERT_TRUE(status) << "still running 30 s after SIGTERM";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
        EXPECT_LE(took.count(), 3000) << "the program took " << took.count() << " ms to end\n" << Tail(rx.output());
        std::cout << r.what << ": longest wait " << *longest << " ms, the last choice shown within " << shown.count()
                  << " ms, exit " << took.count() << " ms\n";
    }
}
