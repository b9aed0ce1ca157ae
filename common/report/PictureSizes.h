// Sizes of the pictures the receiver makes: the timed picture of the photo panel and the picture
// report, the photo file, and the picture period.
#pragma once

#include <QString>
#include <optional>

namespace vortle::report {

// The timed picture: always 192 rows in a panel of 220; widths by the format item (0 "4/3",
// 1 "16/9", 2 "1/1", 3 "auto") and, for the last two, the received width and height texts.
struct PictureGeometry {
    int PanelWidth = 264;
    int PanelHeight = 220;
    int Width = 256;
    int Height = 192;
};
PictureGeometry TimedPictureGeometry(int rgFormat, const QString& largeurTxt, const QString& hauteurTxt);

// The photo file's size from the source's size: with a received height H, H rows and a width by
// the format item; without one, the source's size. A width that comes out below 1 is refused
// (the source's size is kept).
struct PictureSize {
    int Width = 0;
    int Height = 0;
};
PictureSize PhotoFileSize(int rgFormat, const QString& largeurTxt, const QString& hauteurTxt, PictureSize source);

// The picture period in ms from the period edit's text: seconds × 1000; 3000 when no number,
// 1000 when 0.
int CaptureIntervalMs(const QString& text);

}  // namespace vortle::report
