/*
 * Turns the format item and the received width and height texts into the timed picture's and the
 * photo file's sizes, and the period edit's text into milliseconds. Every text goes through
 * numberOf, so a blank or non-numeric text falls back to a default size.
 */
#include "common/report/PictureSizes.h"

#include <cmath>

namespace vortle::report {

namespace {
std::optional<long long> numberOf(const QString& t) {
    bool ok = false;
    const long long n = t.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}
// std::nearbyint rounds in the current rounding mode, which is to nearest with ties to even by
// default: 340.5 gives 340 and 341.5 gives 342.
int roundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

PictureGeometry TimedPictureGeometry(int rgFormat, const QString& largeurTxt, const QString& hauteurTxt) {
    PictureGeometry g;  // the "4/3" widths, set first in every case
    if (rgFormat == 1) {
        g.PanelWidth = 349;
        g.Width = 341;
    } else if (rgFormat == 2 || rgFormat == 3) {
        long long h = numberOf(hauteurTxt).value_or(576);
        if (h == 0) h = 1;  // never divided by
        if (const auto w = numberOf(largeurTxt)) {
            // A height of 576 maps the width to one third: 720 wide by 576 high gives 720 / 3 =
            // 240, and 720 by 288 gives 720 / 1.5 = 480. A missing height counts as 576.
            const int width = roundHalfEven(static_cast<double>(*w) / (static_cast<double>(h) * 3.0 / 576.0));
            // A width below one pixel (a negative or zero received width) leaves the "4/3" widths.
            if (width >= 1 && width <= 16384) {
                g.Width = width;
                g.PanelWidth = width + 8;
            }
        }
    }
    return g;
}

PictureSize PhotoFileSize(int rgFormat, const QString& largeurTxt, const QString& hauteurTxt, PictureSize source) {
    const auto h = numberOf(hauteurTxt);
    if (!h || *h < 1 || *h > 16384) return source;
    PictureSize s{source.Width, static_cast<int>(*h)};
    switch (rgFormat) {
    // A height of 576 gives 576 * 4 / 3 = 768 columns.
    case 0: s.Width = roundHalfEven(static_cast<double>(*h) * 4.0 / 3.0); break;
    // A height of 576 gives 576 * 16 / 9 = 1024 columns.
    case 1: s.Width = roundHalfEven(static_cast<double>(*h) * 16.0 / 9.0); break;
    case 2:
        if (const auto w = numberOf(largeurTxt); w && *w >= 1 && *w <= 16384) s.Width = static_cast<int>(*w);
        break;
    default: break;
    }
    if (s.Width < 1) return source;
    return s;
}

int CaptureIntervalMs(const QString& text) {
    const auto n = numberOf(text);
    // The 2000000 cap keeps n * 1000 within int: 2000000 gives 2000000000, below 2147483647.
    if (!n || *n < 0 || *n > 2000000) return 3000;
    if (*n == 0) return 1000;
    return static_cast<int>(*n * 1000);
}

}  // namespace vortle::report
