// Shared brush bitmaps of the controls. Each is made the first time it is asked for (so never
// before the application object exists) and lives until the program ends.
#pragma once

#include <QImage>

namespace controls {

// 8 x 8, silver with the 16 pixels of odd x and odd y white: the steel look of LEDs and
// lamp switches. The same image as gdi::SteelPattern().
const QImage& SteelPattern();

// 12 x 12 grey dots for grayed flat check boxes: even rows white with grey ($808080) pixels
// at the odd columns, odd rows all white.
const QImage& GreyDotPattern();

}  // namespace controls
