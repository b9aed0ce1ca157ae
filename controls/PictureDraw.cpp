/*
 * Narrows a paint event's region to what the painter really reaches and draws a picture rectangle
 * by rectangle, so each draw call runs under a one-rectangle clip.
 */
#include "controls/PictureDraw.h"

#include <QPaintEngine>
#include <QPainter>

namespace controls {

QRegion ShownRegion(const QPainter& p, const QRegion& eventRegion) {
    // The engine's own clip, in the device's coordinates; none: all of the region.
    const QRegion clip = p.paintEngine() ? p.paintEngine()->systemClip() : QRegion();
    if (clip.isEmpty()) return eventRegion;
    return eventRegion.intersected(p.deviceTransform().inverted().map(clip));
}

void DrawPicture(QPainter& p, const QRegion& region, const QRect& area, const QRect& target, const QImage& picture,
                 const QColor& rest) {
    // Only the bars around the picture are filled, so no pixel is painted twice.
    const QRegion margins = QRegion(area).subtracted(QRegion(target));
    for (const QRect& r : region) {
        p.setClipRect(r);
        for (const QRect& m : margins.intersected(r)) p.fillRect(m, rest);
        if (r.intersects(target)) p.drawImage(target, picture);
    }
    p.setClipping(false);
}

}  // namespace controls
