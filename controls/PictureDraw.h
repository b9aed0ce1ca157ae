// Drawing a video picture into the part of a widget that shows: one rectangle at a time.
//
// Controls that lie over a video panel leave its paint clip made of many rectangles. Qt's raster
// engine spreads a drawing under such a clip over its thread pool, waking each of the pool's
// threads for every picture (several hundred wake-ups a second at 25 pictures a second); under a
// one-rectangle clip it draws on the calling thread, with the same pixels.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>

class QPainter;

namespace controls {

// The part of a paint event's region that the painter draws (the controls over the widget left
// out), in the widget's coordinates.
QRegion ShownRegion(const QPainter& p, const QRegion& eventRegion);

// Draws `picture` stretched over `target` and fills the rest of `area` with `rest`, clipped to
// `region`, one of its rectangles at a time.
void DrawPicture(QPainter& p, const QRegion& region, const QRect& area, const QRect& target, const QImage& picture,
                 const QColor& rest = Qt::black);

}  // namespace controls
