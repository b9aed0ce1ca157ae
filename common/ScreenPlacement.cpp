#include "common/ScreenPlacement.h"

#include <algorithm>
#include <limits>

namespace vortle {

namespace {

using Wide = long long;

// The length of [a, a + aLength) within [b, b + bLength).
Wide overlap(Wide a, Wide aLength, Wide b, Wide bLength) {
    return std::max<Wide>(0, std::min(a + aLength, b + bLength) - std::max(a, b));
}

// The distance from v to the nearest point of [start, start + length).
Wide distance(Wide v, Wide start, Wide length) {
    return std::max(start, std::min(v, start + length - 1)) - v;
}

// Per axis: the start moved the least to put [v, v + size) inside [start, start + length), or the
// start of the range when the size does not fit.
int inside(Wide v, Wide size, int start, int length) {
    if (size >= length) return start;
    return static_cast<int>(std::clamp(v, static_cast<Wide>(start), static_cast<Wide>(start) + length - size));
}

}  // namespace

int ScreenHolding(const ScreenRect& rect, const std::vector<ScreenRect>& screens) {
    int best = -1;
    Wide bestArea = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const ScreenRect& s = screens[i];
        const Wide area = overlap(rect.x, rect.width, s.x, s.width) * overlap(rect.y, rect.height, s.y, s.height);
        if (area > bestArea) {
            bestArea = area;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0) return best;
    // On none: the nearest to its centre (squared distances up to 2^65: compared as doubles).
    const Wide cx = static_cast<Wide>(rect.x) + rect.width / 2;
    const Wide cy = static_cast<Wide>(rect.y) + rect.height / 2;
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const double dx = static_cast<double>(distance(cx, screens[i].x, screens[i].width));
        const double dy = static_cast<double>(distance(cy, screens[i].y, screens[i].height));
        if (dx * dx + dy * dy < nearest) {
            nearest = dx * dx + dy * dy;
            best = static_cast<int>(i);
        }
    }
    return best;
}

ScreenPoint PlaceOnScreen(ScreenPoint wanted, ScreenSize frame, const ScreenRect& screen) {
    return {inside(wanted.x, frame.width, screen.x, screen.width),
            inside(wanted.y, frame.height, screen.y, screen.height)};
}

ScreenPoint PlaceBeside(const ScreenRect& mainFrame, ScreenSize frame, const ScreenRect& screen) {
    const Wide right = static_cast<Wide>(mainFrame.x) + mainFrame.width;
    Wide x = right;  // right of the main window
    if (x + frame.width > static_cast<Wide>(screen.x) + screen.width) {
        x = static_cast<Wide>(mainFrame.x) - frame.width;  // left of it
        if (x < screen.x) x = right - frame.width;          // over it
    }
    return {inside(x, frame.width, screen.x, screen.width), inside(mainFrame.y, frame.height, screen.y, screen.height)};
}

WindowPlace PlaceFrame(ScreenPoint wanted, ScreenSize client, ScreenSize minimum, const FrameWidths& frame,
                       const std::vector<ScreenRect>& screens) {
    const int extraW = frame.left + frame.right;
    const int extraH = frame.top + frame.bottom;
    WindowPlace p{ScreenHolding({wanted.x, wanted.y, client.width + extraW, client.height + extraH}, screens), client,
                  wanted};
    if (p.screen < 0) return p;
    const ScreenRect& screen = screens[static_cast<std::size_t>(p.screen)];
    const ScreenSize room{screen.width - extraW, screen.height - extraH};
    if (client.width > room.width || client.height > room.height)
        p.client = {std::max(std::min(client.width, room.width), minimum.width),
                    std::max(std::min(client.height, room.height), minimum.height)};
    p.frame = PlaceOnScreen(wanted, {p.client.width + extraW, p.client.height + extraH}, screen);
    return p;
}

}  // namespace vortle
