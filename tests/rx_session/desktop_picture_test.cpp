// The receiver on a real X server: with the media player chosen as renderer, the program locks on
// the simulated box, starts the player, and the player's picture appears in the window. The test
// starts its own Xvfb, runs the program there, and reads the screen's pixels through the X
// protocol: a moving colour picture of at least the video panel's smallest size must show.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <chrono>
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

#include "tests/rx_session/ChildReceiver.h"
#include "tests/rx_session/ScreenPicture.h"
#include "tests/support/VirtualDisplay.h"

using namespace std::chrono_literals;
using namespace rxsession;
using testsupport::FindProgram;
using testsupport::VirtualDisplay;

// Runs the receiver with these settings beside it on an X server of its own, and expects a moving
// colour picture on the screen.
// With a state folder of its own, the simulated box keeps its state there and plays the demo
// stream that sim/scenarios/make-demo-stream makes in it, as scripts/setup makes it for a new
// user (else whatever the user's state folder holds).
void ExpectMovingPicture(const std::string& settings, bool ownStateFolder) {
    const std::optional<std::string> xvfb = FindProgram("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): no X server to run the receiver on";
#ifndef VORTLE_HAVE_XCB
    GTEST_SKIP() << "built without the X protocol library (Debian package libxcb1-dev): the screen cannot be read";
#else
    VirtualDisplay display(*xvfb);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not come up";
    ScreenReader screen(display.name());
    ASSERT_TRUE(screen.ok()) << "cannot connect to " << display.name();
    const QImage empty = screen.grab();
    ASSERT_FALSE(empty.isNull());
    ASSERT_TRUE(PictureCandidates(empty).empty()) << "the empty screen already passes the check";

    ChildReceiver rx;
    rx.writeFile("minivortleConfig.ini", settings);
    // On a desktop the program loads D-Bus and plugins that keep what they allocate to the end:
    // in the sanitizer build, only the leak check is left out for the program (memory errors
    // still end it with a failure).
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
    std::map<std::string, std::string> environment = {
        {"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {"ASAN_OPTIONS", asanOptions}};
    if (ownStateFolder) {
        const std::filesystem::path state = rx.folder() / "state";
        const std::string make = std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/make-demo-stream '" +
                                 (state / "demo.ts").string() + "' > /dev/null";
        if (std::system(make.c_str()) != 0) GTEST_SKIP() << "the demo stream cannot be made (ffmpeg missing?)";
        environment["VORTLE_SIM_STATE"] = state.string();
    }
    rx.start(environment);

    // The picture shows, and it moves: two looks, half a second apart, find it in the same place
    // with pixels changed inside it.
    QImage last;
    std::vector<ColourArea> lastAreas;
    bool running = true;
    const std::optional<QRect> picture = AwaitMovingPicture(screen, 60s, [&] { return running = !rx.waitForExit(0ms); }, last, lastAreas);
    ASSERT_TRUE(running) << "the receiver ended\n" << rx.output();
    if (!picture) {
        const std::string file = (std::filesystem::temp_directory_path() / "vortle-desktop-picture-last.png").string();
        last.save(QString::fromStdString(file));
        FAIL() << "no moving colour picture within 60 s (candidates on the last screen: " << Describe(lastAreas)
               << "; the screen is in " << file << ")\n"
               << rx.output();
    }
    std::cout << "picture " << picture->width() << "x" << picture->height() << " at " << picture->x() << ","
              << picture->y() << "\n";
    rx.signal(SIGTERM);
    const std::optional<int> status = rx.waitForExit(30s);
    ASSERT_TRUE(status) << "still running after SIGTERM";
    const std::string out = rx.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "exit status " << *status << "\n" << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
#endif
}

TEST(DesktopPicture, PlayerChosenAsRendererShowsTheStreamInTheVideoPanel) {
    ExpectMovingPicture("[buttons]\nRenderer=V\n", true);
}

// The README's first command: the starter settings that scripts/setup puts beside the receiver.
TEST(DesktopPicture, StarterSettingsShowAMovingPictureThroughTheGraph) {
    std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/scripts/starter/minivortleConfig.ini", std::ios::binary);
    ASSERT_TRUE(in) << "the starter settings file is missing";
    std::ostringstream text;
    text << in.rdbuf();
    ExpectMovingPicture(text.str(), true);
}
