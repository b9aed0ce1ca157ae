// What a test reads of a program's window on a real X server: the screen's pixels through the X
// protocol, and the moving colour picture of a video panel among them (the demo stream's colour
// bars and moving parts; the window's own colours are plain panels, lamps and buttons of one or
// two hues).
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef VORTLE_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace rxsession {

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
    // The whole screen, or the part `box` of it.
    QImage grab() const { return screen_ ? grab(QRect(0, 0, screen_->width_in_pixels, screen_->height_in_pixels)) : QImage(); }
    QImage grab(const QRect& box) const {
        if (!screen_ || screen_->root_depth != 24 || box.isEmpty()) return QImage();
        const int w = box.width();
        const int h = box.height();
        xcb_get_image_cookie_t c =
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, static_cast<std::int16_t>(box.x()),
                          static_cast<std::int16_t>(box.y()), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u);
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

inline bool Saturated(QRgb c) {
    const int hi = std::max({qRed(c), qGreen(c), qBlue(c)});
    const int lo = std::min({qRed(c), qGreen(c), qBlue(c)});
    return hi - lo >= 60;
}

// Areas of fewer than minPixels pixels are left out.
inline std::vector<ColourArea> ColourAreas(const QImage& img, std::size_t minPixels) {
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
inline std::size_t ChangedPixels(const QImage& a, const QImage& b, const QRect& box) {
    std::size_t changed = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return changed;
}

// The areas that can be the player's picture: at least about the video panel's smallest size
// (160 x 120), a good part of it in colour, of many hues (the demo stream's colour bars). The
// window's own colours are plain panels, lamps and buttons of one or two hues.
inline std::vector<ColourArea> PictureCandidates(const QImage& screen) {
    std::vector<ColourArea> out;
    for (const ColourArea& a : ColourAreas(screen, 150 * 110 / 4))
        if (a.box.width() >= 150 && a.box.height() >= 110 && a.filled >= 0.3 && a.hues >= 6) out.push_back(a);
    return out;
}

inline std::string Describe(const std::vector<ColourArea>& areas) {
    std::ostringstream s;
    for (const ColourArea& a : areas)
        s << a.box.width() << "x" << a.box.height() << " at " << a.box.x() << "," << a.box.y() << " (filled "
          << a.filled << ", hues " << a.hues << ") ";
    return areas.empty() ? "none" : s.str();
}

#ifdef VORTLE_HAVE_XCB
// The moving picture on the screen: two looks, half a second apart, find a picture candidate in
// the same place with pixels changed inside it. Looks until `limit` has passed or `goOn` says
// no; the last look's screen and candidates are left in `last` and `lastAreas`.
inline std::optional<QRect> AwaitMovingPicture(const ScreenReader& screen, std::chrono::seconds limit,
                                               const std::function<bool()>& goOn, QImage& last,
                                               std::vector<ColourArea>& lastAreas) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(500ms);
        if (!goOn()) return std::nullopt;
        const QImage now = screen.grab();
        if (now.isNull()) return std::nullopt;
        const std::vector<ColourArea> areas = PictureCandidates(now);
        std::optional<QRect> picture;
        for (const ColourArea& a : areas) {
            for (const ColourArea& b : lastAreas) {
                const QRect both = a.box.united(b.box);
                const QRect common = a.box.intersected(b.box);
                const double overlap = static_cast<double>(common.width()) * common.height() /
                                       (static_cast<double>(both.width()) * both.height());
                if (!last.isNull() && overlap >= 0.8 && ChangedPixels(last, now, both) >= 20) picture = both;
            }
        }
        last = now;
        lastAreas = areas;
        if (picture) return picture;
    }
    return std::nullopt;
}
#endif

}  // namespace rxsession
