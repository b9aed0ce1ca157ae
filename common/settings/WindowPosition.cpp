/*
 * Reads window coordinates from settings text and places the window. Placement within a room is
 * handed to PlaceOnScreen. When a coordinate read differs from the one used, the window's allowed
 * range is reported through the file's Say.
 */
#include "common/settings/WindowPosition.h"

#include <algorithm>
#include <cstdint>

#include "common/settings/Numbers.h"

namespace vortle::settings {

std::optional<int> ReadWindowCoordinate(std::string_view text) {
    const auto v = ParseWholeNumberWithin(text, INT32_MIN, INT32_MAX);
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

ScreenPoint PlaceWindowOnMonitor(ScreenPoint asked, const std::optional<WindowRoom>& room) {
    if (room) return PlaceOnScreen(asked, room->frame, room->area);
    // Example: asking for (-5, 20) with no room gives (0, 20).
    return {std::max(0, asked.x), std::max(0, asked.y)};
}

std::string WindowPositionRange(bool x, const std::optional<WindowRoom>& room) {
    if (!room) return "0 or more";
    const long long start = x ? room->area.x : room->area.y;
    // Example: an area at x 0, 400 wide, with a 34-wide frame gives "0 to 366". If the frame is as
    // wide as the area or wider, only the start is given.
    const long long last = start + (x ? room->area.width - room->frame.width : room->area.height - room->frame.height);
    if (last <= start) return std::to_string(start);
    return std::to_string(start) + " to " + std::to_string(last);
}

void SayWindowCoordinate(const FileValues& file, std::string_view key, std::string_view text, bool x, int used,
                         const std::optional<WindowRoom>& room) {
    const auto read = ParseWholeNumber(text);
    // Nothing is said when the text reads as exactly the coordinate used.
    if (read && *read == used) return;
    file.Say(key, text, "window position (" + WindowPositionRange(x, room) + ")", Used(std::to_string(used)));
}

}  // namespace vortle::settings
