/*
 * Draws the flat frame pieces straight onto a gdi::Canvas; only DrawSunkenFlatFrame changes the
 * caller's rectangle.
 */
#include "controls/FlatFrame.h"

namespace controls {

using namespace gdi;

void DrawSunkenFlatFrame(Canvas& c, TRect& r) {
    // Both edge calls use BF_ADJUST, so r loses 1 pixel on the left and top and 2 on the right and
    // bottom before the black lines.
    DrawEdge(c, r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    DrawEdge(c, r, BDR_SUNKENINNER, BF_RIGHT | BF_BOTTOM | BF_ADJUST);
    c.Pen.Color = clBlack;
    c.Pen.Width = 1;
    // Polyline leaves out its last point, so the top line stops at r.Right - 1.
    c.Polyline({{r.Left, r.Bottom - 1}, {r.Left, r.Top}, {r.Right, r.Top}});
}

void DrawFlatShadow(Canvas& c, const TRect& r, TColor nonShadow, TColor shadow, bool withShadow) {
    c.Brush.Style = BrushStyle::bsSolid;
    c.Brush.Color = nonShadow;
    c.FillRect(Rect(r.Left, r.Bottom - 3, r.Left + 3, r.Bottom));
    c.FillRect(Rect(r.Right - 3, r.Top, r.Right, r.Top + 3));
    c.FillRect(Rect(r.Right - 3, r.Top, r.Right, r.Bottom));
    c.FillRect(Rect(r.Left, r.Bottom - 3, r.Right, r.Bottom));
    if (!withShadow) return;
    c.Brush.Color = shadow;
    // Starting 2 pixels in from the left and the top leaves the nonShadow colour at the near end
    // of each shadow strip.
    c.FillRect(Rect(r.Left + 2, r.Bottom - 2, r.Right, r.Bottom));
    c.FillRect(Rect(r.Right - 2, r.Top + 2, r.Right, r.Bottom));
}

void FrameFlatRect(Canvas& c, const TRect& r, int inset) {
    const int left = r.Left + inset, top = r.Top + inset;
    // Right and Bottom lie outside the rectangle, hence the - 1. Returning to the start closes the
    // frame, with each corner drawn once.
    const int right = r.Right - 1 - inset, bottom = r.Bottom - 1 - inset;
    c.Polyline({{left, top}, {left, bottom}, {right, bottom}, {right, top}, {left, top}});
}

}  // namespace controls
