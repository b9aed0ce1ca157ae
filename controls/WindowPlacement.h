// Placing a top-level window so that all of it, frame and title bar included, lies on a screen.
//
// A window manager draws the frame around the client area, and reports its width only once the
// window is mapped; a position given for the client alone puts a window placed at y = 0 with its
// title bar above the screen. PlaceWindow therefore places the frame, and places it again once
// the window system has reported the frame's real margins.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace controls {

// The client rectangle of a window whose frame (client grown by `frame`) should have its
// top-left corner at `framePos`: moved the least so that the whole frame lies in `area`, the
// client first shrunk (not below `minimum`) where the frame is larger than the area.
QRect FitWindowOnArea(QPoint framePos, QSize client, QMargins frame, QRect area, QSize minimum = {});

// Places a top-level window: its frame's top-left corner at framePos (a desktop position) and
// its client size `client`, fitted onto the available area of the screen under framePos (the
// window's own screen when none is there). Until the window system has reported the frame of
// the shown window, the same placement is made again each time the frame margins change.
void PlaceWindow(QWidget& window, QPoint framePos, QSize client);

// The frame margins the window system reports for a window (none before it is created).
QMargins FrameMargins(const QWidget& window);

}  // namespace controls
