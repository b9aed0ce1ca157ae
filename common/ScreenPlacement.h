// Where a window's frame goes on the screens, as arithmetic on plain rectangles: the screen that
// holds a window, a place on it where the whole frame (title bar included) can be seen, a place
// beside another window, and the client size and frame corner for a place asked for. Every
// coordinate may be any int (a position read from a settings file): sums and products are taken
// in 64 bits.
#pragma once

#include <vector>

namespace vortle {

struct ScreenPoint {
    int x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct ScreenSize {
    int width = 0, height = 0;
    bool operator==(const ScreenSize&) const = default;
};

// A rectangle by its top-left corner and size (its right edge may lie past the int range).
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The frame's widths around a window's client area.
struct FrameWidths {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Index of the screen that holds the largest part of the rectangle, or, when it lies on none, of
// the screen nearest to its centre; -1 when there are no screens.
int ScreenHolding(const ScreenRect& rect, const std::vector<ScreenRect>& screens);

// Top-left of a frame of that size on the screen, moved the least from `wanted` so that all of it
// lies on the screen; a frame larger than the screen starts at the screen's top-left corner (its
// title bar and left edge in view).
ScreenPoint PlaceOnScreen(ScreenPoint wanted, ScreenSize frame, const ScreenRect& screen);

// Top-left of a frame of that size next to the main window's frame: right of it, else left of it,
// where the screen has the room; else over the main window, its right edge on the main window's;
// in every case wholly on the screen as PlaceOnScreen puts it. The top follows the main window's.
ScreenPoint PlaceBeside(const ScreenRect& mainFrame, ScreenSize frame, const ScreenRect& screen);

// A top-level window placed with its frame's top-left corner asked at `wanted`.
struct WindowPlace {
    int screen = -1;     // the screen that holds most of its frame there; -1: no screens
    ScreenSize client;   // its client size: made smaller where the frame does not fit the screen
    ScreenPoint frame;   // its frame's top-left corner, the frame wholly on that screen
};

// Where a window of that client size and frame goes when its frame is asked at `wanted`: on the
// screen that holds most of it there, its client area made smaller where the frame does not fit
// that screen (never below `minimum`), its frame moved the least to lie wholly on it. Without
// screens the window stays as asked.
WindowPlace PlaceFrame(ScreenPoint wanted, ScreenSize client, ScreenSize minimum, const FrameWidths& frame,
                       const std::vector<ScreenRect>& screens);

}  // namespace vortle
