// A station whose encoder restarts: its stream's clock references and time stamps jump. The
// receiver on a real X server plays such a stream from the simulated box (the demo stream, then its
// copy with the clock moved, looped: the jump, and its undoing where the loop turns, six seconds
// apart) through either renderer, and its picture moves again within two seconds of every jump.
// The moving picture is read from the screen's pixels.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/stream/TsGenerator.h"
#include "tests/rx_session/ChildReceiver.h"
#include "tests/rx_session/ScreenPicture.h"
#include "tests/support/ClockJump.h"
#include "tests/support/VirtualDisplay.h"

using namespace std::chrono_literals;
using namespace rxsession;
using testsupport::FindProgram;
using testsupport::VirtualDisplay;

namespace {

// The demo stream, made as scripts/setup makes it for the simulated box (sim/scenarios/
// make-demo-stream: six seconds of picture and tone at the default carrier's multiplex rate).
std::vector<std::uint8_t> DemoClip(const std::filesystem::path& file) {
    const std::string cmd =
        std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/make-demo-stream '" + file.string() + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The starter settings with the renderer `renderer`.
std::string StarterSettings(const std::string& renderer) {
    std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/scripts/starter/minivortleConfig.ini", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const auto at = s.find("\nRenderer=");
    if (at == std::string::npos) return s + "\n[buttons]\nRenderer=" + renderer + "\n";
    const auto end = s.find_first_of("\r\n", at + 1);
    return s.replace(at + 1, end - at - 1, "Renderer=" + renderer);
}

// The picture in `box` watched for `span`: the longest time it stood still (from a change of the
// picture to the next one, and from the last one to the end). A picture that changes, or that
// shows in an empty panel (a player that started again), moves; a panel that empties does not.
double LongestStill(const ScreenReader& screen, const QRect& box, std::chrono::milliseconds span) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto lastChange = start;
    double longest = 0;
    QImage before;
    while (Clock::now() - start < span) {
        const QImage now = screen.grab(box);
        const auto at = Clock::now();
        if (!before.isNull() && !now.isNull() && !PictureCandidates(now).empty() &&
            ChangedPixels(before, now, QRect(QPoint(0, 0), box.size())) >= 20) {
            longest = std::max(longest, std::chrono::duration<double>(at - lastChange).count());
            lastChange = at;
        }
        before = now;
        std::this_thread::sleep_for(50ms);
    }
    return std::max(longest, std::chrono::duration<double>(Clock::now() - lastChange).count());
}

}  // namespace

TEST(ClockJumps, picture_returns_after_a_timestamp_jump) {
    const std::optional<std::string> xvfb = FindProgram("Xvfb");
    ASSERT_TRUE(xvfb) << "Xvfb is missing: scripts/setup installs it";
#ifndef VORTLE_HAVE_XCB
    GTEST_SKIP() << "built without the X protocol library (Debian package libxcb1-dev): the screen cannot be read";
#else
    VirtualDisplay display(*xvfb, "1366x768x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not come up";
    ScreenReader screen(display.name());
    ASSERT_TRUE(screen.ok()) << "cannot connect to " << display.name();

    const std::filesystem::path clipFile = std::filesystem::temp_directory_path() /
                                           ("vortle-clock-jump-clip-" + std::to_string(::getpid()) + ".ts");
    const std::vector<std::uint8_t> clip = DemoClip(clipFile);
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    const std::uint64_t clipTicks = sim::TsFileLoop(clipFile.string()).durationTicks();
    std::filesystem::remove(clipFile);
    ASSERT_GT(clipTicks, 0u);

    struct Jump {
        const char* what;
        std::uint64_t shift;  // of the copy's clock against the clip's
    } jumps[] = {{"back 30 s, over the 33-bit wrap", testsupport::ClockShift(-30)},
                 {"on 20 s", testsupport::ClockShift(20)},
                 {"back to just before the wrap, which the stamps then cross", sim::kPcrWrap - clipTicks}};
    for (const char* renderer : {"GV", "VG"}) {
        for (const Jump& j : jumps) {
            SCOPED_TRACE(std::string(renderer == std::string("GV") ? "Graph" : "VLCdll") + ", " + j.what);
            ChildReceiver rx;
            rx.writeFile("minivortleConfig.ini", StarterSettings(renderer));
            const std::filesystem::path state = rx.folder() / "state";
            std::filesystem::create_directories(state);
            {
                const std::vector<std::uint8_t> ts = testsupport::WithClockJump(clip, j.shift);
                std::ofstream(state / "demo.ts", std::ios::binary)
                    .write(reinterpret_cast<const char*>(ts.data()), static_cast<std::streamsize>(ts.size()));
            }
            const char* asan = std::getenv("ASAN_OPTIONS");
            rx.start({{"DISPLAY", display.name()},
                      {"QT_QPA_PLATFORM", "xcb"},
                      {"VORTLE_SIM_STATE", state.string()},
                      {"ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0"}});

            QImage last;
            std::vector<ColourArea> lastAreas;
            bool running = true;
            const std::optional<QRect> picture =
                AwaitMovingPicture(screen, 60s, [&] { return running = !rx.waitForExit(0ms); }, last, lastAreas);
            ASSERT_TRUE(running) << "the receiver ended\n" << rx.output();
            ASSERT_TRUE(picture) << "no moving picture within 60 s (candidates: " << Describe(lastAreas) << ")\n"
                                 << rx.output();
            // Past a player's start (it fills its buffer once it shows its first picture), then
            // a jump and more than two seconds after it, wherever the watch begins.
            std::this_thread::sleep_for(2s);
            const double still = LongestStill(screen, *picture, 9s);
            std::cout << renderer << ", " << j.what << ": the picture stood still " << still << " s at most\n";
            EXPECT_LT(still, 2.0);

            rx.signal(SIGTERM);
            ASSERT_TRUE(rx.waitForExit(30s)) << "still running after SIGTERM";
        }
    }
#endif
}
