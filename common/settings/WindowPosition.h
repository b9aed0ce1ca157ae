// The window position of a program's settings (Xposition, YPosition): how a coordinate reads, the
// place the window takes for the position asked, and what is said of a coordinate the window
// cannot take as it stands. The receiver takes its position on a monitor, the scanner on the
// desktop; both place the window where all of it lies in the room it has.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/ScreenPlacement.h"
#include "common/settings/BadValues.h"

namespace vortle::settings {

// A coordinate as the settings give it: a whole number, one beyond 32 bits at the nearer limit
// (the place taken from it ends at the screen's edge anyway). Nothing when the text is no whole
// number.
std::optional<int> ReadWindowCoordinate(std::string_view text);

// The room a window has for its position: the free area of the screen its position is taken on,
// in the coordinates of the position, and the window's frame as it is laid out.
struct WindowRoom {
    ScreenRect area;
    ScreenSize frame;
};
// The window's place for the position asked: moved the least so that all of the window lies in the
// free area (a window larger than the area at the area's top-left corner). Without a window (no
// room), a coordinate below 0 becomes 0.
ScreenPoint PlaceWindowOnMonitor(ScreenPoint asked, const std::optional<WindowRoom>& room);
// The coordinates at which the window lies wholly in the area ("0 to 16"); without a room "0 or
// more".
std::string WindowPositionRange(bool x, const std::optional<WindowRoom>& room);

// Says a coordinate of the position that the window does not take as it stands (text: the value
// read; used: the coordinate it takes), with the range the room gives:
//     bad value for Xposition in <file>: -5 is no window position (0 to 366), 0 used
// Nothing is said of a coordinate used as it stands.
void SayWindowCoordinate(const FileValues& file, std::string_view key, std::string_view text, bool x, int used,
                         const std::optional<WindowRoom>& room);

}  // namespace vortle::settings
