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

#ifdef VORTLE_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "tests/rx_session/ChildReceiver.h"
#include "tests/support/VirtualDisplay.h"

using namespace std::chrono_literals;
using rxsession::ChildReceiver;
using testsupport::FindProgram;
using testsupport::VirtualDisplay;

namespace {

#ifdef VORTLE_HAVE_XCB
// The whole screen of an X display, read through the X protocol.
class ScreenReader {
public:
    explicit ScreenReader(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) return;
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
    ~ScreenReader() {
        if (connection_) xcb_disconnect(connection_);
    }
    bool ok() const { return screen_ != nullptr; }
    QImage grab() const {
        if (!screen_ || screen_->root_depth != 24) return QImage();
        const int w = screen_->width_in_pixels;
        const int h = screen_->height_in_pixels;
        xcb_get_image_cookie_t c = xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, 0, 0,
                                                 static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u);
        xcb_get_image_reply_t* r = xcb_get_image_reply(connection_, c, nullptr);
        if (!r) return QImage();
        QImage out;
        // 24-bit depth is held in 32-bit pixels, B G R X in memory on this server.
        if (xcb_get_image_data_length(r) == w * h * 4) {
            out = QImage(w, h, QImage::Format_RGB32);
            const std::uint8_t* data = xcb_get_image_data(r);
            for (int y = 0; y < h; ++y)
                std::copy_n(data + static_cast<std::size_t>(y) * w * 4, static_cast<std::size_t>(w) * 4, out.scanLine(y));
        }
        std::free(r);
        return out;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};
#endif

// The connected areas of saturated pixels on a screen: each one's bounding box, how much of the
// box its pixels fill, and in how many of twelve hues they fall.
struct ColourArea {
    QRect box;
    double filled = 0;
    int hues = 0;
};

bool Saturated(QRgb c) {
    const int hi = std::max({qRed(c), qGreen(c), qBlue(c)});
    const int lo = std::min({qRed(c), qGreen(c), qBlue(c)});
    return hi - lo >= 60;
}

// Areas of fewer than minPixels pixels are left out.
std::vector<ColourArea> ColourAreas(const QImage& img, std::size_t minPixels) {
    const int w = img.width();
    const int h = img.height();
    std::vector<bool> seen(static_cast<std::size_t>(w) * h, false);
    auto mark = [&](int x, int y) { seen[static_cast<std::size_t>(y) * w + x] = true; };
    auto open = [&](int x, int y) { return !seen[static_cast<std::size_t>(y) * w + x] && Saturated(img.pixel(x, y)); };
    std::vector<ColourArea> out;
    std::vector<std::pair<int, int>> stack;
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            if (!open(x0, y0)) continue;
            std::size_t count = 0;
            int left = x0, right = x0, top = y0, bottom = y0;
            std::array<std::size_t, 12> hueCount{};
            stack.assign(1, {x0, y0});
            mark(x0, y0);
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                ++count;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
                const int hue = QColor(img.pixel(x, y)).hsvHue();
                if (hue >= 0) ++hueCount[static_cast<std::size_t>(hue / 30)];
                for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || !open(nx, ny)) continue;
                    mark(nx, ny);
                    stack.emplace_back(nx, ny);
                }
            }
            if (count < minPixels) continue;
            ColourArea a;
            a.box = QRect(QPoint(left, top), QPoint(right, bottom));
            a.filled = static_cast<double>(count) / (static_cast<double>(a.box.width()) * a.box.height());
            // A hue counts from 2 % of the area's pixels on.
            a.hues = static_cast<int>(
                std::count_if(hueCount.begin(), hueCount.end(), [&](std::size_t n) { return n * 50 >= count; }));
            out.push_back(a);
        }
    }
    return out;
}

// The pixels of the box that differ between two screens.
std::size_t ChangedPixels(const QImage& a, const QImage& b, const QRect& box) {
    std::size_t changed = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return changed;
}

// The areas that can be the player's picture: at least about the video panel's smallest size
// (160 x 120), a good part of it in colour, of many hues (the demo stream's colour bars). The
// window's own colours are plain panels, lamps and buttons of one or two hues.
std::vector<ColourArea> PictureCandidates(const QImage& screen) {
    std::vector<ColourArea> out;
    for (const ColourArea& a : ColourAreas(screen, 150 * 110 / 4))
        if (a.box.width() >= 150 && a.box.height() >= 110 && a.filled >= 0.3 && a.hues >= 6) out.push_back(a);
    return out;
}

std::string Describe(const std::vector<ColourArea>& areas) {
    std::ostringstream s;
    for (const ColourArea& a : areas)
        s << a.box.width() << "x" << a.box.height() << " at " << a.box.x() << "," << a.box.y() << " (filled "
          << a.filled << ", hues " << a.hues << ") ";
    return areas.empty() ? "none" : s.str();
}

}  // namespace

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
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    QImage last;
    std::vector<ColourArea> lastAreas;
    std::optional<QRect> picture;
    while (!picture && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(500ms);
        ASSERT_FALSE(rx.waitForExit(0ms)) << "the receiver ended\n" << rx.output();
        const QImage now = screen.grab();
        ASSERT_FALSE(now.isNull());
        const std::vector<ColourArea> areas = PictureCandidates(now);
        for (const ColourArea& a : areas) {
            for (const ColourArea& b : lastAreas) {
                const QRect both = a.box.united(b.box);
                const QRect common = a.box.intersected(b.box);
                const double overlap = static_cast<double>(common.width()) * common.height() /
                                       (static_cast<double>(both.width()) * both.height());
                if (overlap >= 0.8 && ChangedPixels(last, now, both) >= 20) picture = both;
            }
        }
        last = now;
        lastAreas = areas;
    }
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
