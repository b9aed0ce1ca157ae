// Where a program's windows go on the screens: the screen a window belongs to, a place on it where
// the whole window, frame and title bar included, can be seen, and a place for a second window
// beside (or over) the main one. The arithmetic is on rectangles; PlaceWindow and PlaceBesideWindow
// apply it to a window with the screens and frame of the platform.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

class QWidget;

namespace controls {

// Index of the screen that holds the largest part of the rectangle, or, when it lies on none, of
// the screen nearest to its centre; -1 when there are no screens.
int ScreenHolding(const QRect& rect, const std::vector<QRect>& screens);

// Top-left of a frame of that size on the screen, moved the least from `wanted` so that all of it
// lies on the screen; a frame larger than the screen starts at the screen's top-left corner (its
// title bar and left edge in view).
QPoint PlaceOnScreen(QPoint wanted, QSize frame, const QRect& screen);

// Top-left of a frame of that size next to the main window's frame: right of it, else left of it,
// where the screen has the room; else over the main window, its right edge on the main window's;
// in every case wholly on the screen as PlaceOnScreen puts it. The top follows the main window's.
QPoint PlaceBeside(const QRect& mainFrame, QSize frame, const QRect& screen);

// The frame's margins around the client area of a top-level window, as the platform reports them
// (none before the window manager has framed the window).
QMargins FrameMargins(const QWidget& window);

// Moves a top-level window, as it is laid out now, so that its frame lies wholly on the screen
// that holds most of it at `wanted` (the frame's top-left corner; its current place when none).
// A window larger than that screen's free area is made smaller first, down to its minimum size.
// When the window manager frames the window later, it is placed once more with that frame.
void PlaceWindow(QWidget& window, std::optional<QPoint> wanted = std::nullopt);

// The room a top-level window's client area has on the screen that holds most of `onScreenOf`:
// that screen's free area less the window's frame (the other window's frame while it has none
// yet). Empty when there are no screens.
QSize RoomOnScreenOf(const QWidget& window, const QWidget& onScreenOf);

// Places a second top-level window beside or over the main window (PlaceBeside) on the main
// window's screen, made smaller first where it does not fit that screen.
void PlaceBesideWindow(QWidget& window, const QWidget& mainWindow);

// The width a top-level window's client area has beside the main window on the main window's
// screen: the larger of the free widths right and left of the main window's frame, less the
// window's frame (the main window's while it has none yet); 0 when there are no screens.
int RoomBesideWindow(const QWidget& window, const QWidget& mainWindow);

}  // namespace controls
