// Where a program's windows go on the screens: the screen a window belongs to, a place on it where
// the whole window, frame and title bar included, can be seen, and a place for a second window
// beside (or over) the main one. The arithmetic is common/ScreenPlacement's; PlaceWindow and
// PlaceBesideWindow apply it to a window with the screens and frame of the platform, and place the
// window by its frame's corner (a window manager that has not framed the window yet puts the frame
// there, not the client area).
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

#include "common/settings/WindowPosition.h"

class QWidget;

namespace controls {

// ScreenHolding and PlaceOnScreen (common/ScreenPlacement.h) on Qt's rectangles.
int ScreenHolding(const QRect& rect, const std::vector<QRect>& screens);
QPoint PlaceOnScreen(QPoint wanted, QSize frame, const QRect& screen);

// The frame's margins around the client area of a top-level window, as its platform window
// reports them (none before the window manager has framed the window).
QMargins FrameMargins(const QWidget& window);

// The frame's margins of a top-level window (FrameMargins); before the window manager has framed
// it, room for a title bar and borders as large as window managers draw them, so that a place taken
// for the window stays its place once it is framed (a frame that does not fit moves it). None for a
// frameless window.
QMargins FrameMarginsOrRoom(const QWidget& window);

// The room PlaceWindow gives a top-level window whose frame is asked at `wanted`, as the window is
// laid out now: the free area of the screen that holds most of its frame there, and its frame
// (its client area made smaller where it does not fit that area, its margins as FrameMarginsOrRoom
// gives them). PlaceWindowOnMonitor in that room is where the frame goes; nothing without screens.
std::optional<vortle::settings::WindowRoom> RoomToPlace(QWidget& window, QPoint wanted);

// Moves a top-level window, as it is laid out now, so that its frame lies wholly on the screen
// that holds most of it at `wanted` (the frame's top-left corner; its current place when none).
// A window larger than that screen's free area is made smaller first, down to its minimum size.
// A window not framed yet is placed by its client size with its frame's corner at that place;
// once the window manager has framed it, it is placed once more from `wanted` with its frame.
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
