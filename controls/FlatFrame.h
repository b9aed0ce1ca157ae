// Frame pieces that the flat check box (around its box) and the framed memo
// (in its 3-pixel ring) draw alike. Each control decides by its own frame
// style which pieces it draws.
#pragma once

#include "controls/Gdi.h"

namespace controls {

// The sunken look: sunken outer edge on all four sides, then sunken inner
// edge on the right and bottom, each shrinking `r`; then black lines from
// (r.Left, r.Bottom - 1) to (r.Left, r.Top) to (r.Right, r.Top) of the shrunk `r`.
void DrawSunkenFlatFrame(gdi::Canvas& c, gdi::TRect& r);

// The shadow look: `nonShadow` fills the bottom-left corner, the top-right
// corner, the right side and the bottom, 3 pixels wide; with `withShadow`,
// `shadow` then fills 2 pixels along the right and the bottom.
void DrawFlatShadow(gdi::Canvas& c, const gdi::TRect& r, gdi::TColor nonShadow, gdi::TColor shadow, bool withShadow);

// A one-pixel rectangle in the current pen through the outer pixels of `r`
// shrunk by `inset` on every side.
void FrameFlatRect(gdi::Canvas& c, const gdi::TRect& r, int inset = 0);

}  // namespace controls
