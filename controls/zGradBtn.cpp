/*
 * Paints a button face as a colour gradient from Color to EndColor, in horizontal strips, vertical
 * strips or concentric rings, over TzColorBtn's painting. The setters for Color, EndColor and fill
 * type refresh the cached start colour and per-channel deltas that bandColor mixes from. Once
 * FitCaption has been called, the button is resized to its bold caption again on every font
 * change.
 */
#include "controls/zGradBtn.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

namespace controls {

using namespace gdi;

TzGradBtn::TzGradBtn(QWidget* parent) : TzColorBtn(parent) { ComputeGradientDeltas(); }

void TzGradBtn::setFillType(gradType v) {
    fGType = v;
    ComputeGradientDeltas();
    update();
}

void TzGradBtn::setEndColor(TColor v) {
    fEndColor = v;
    ComputeGradientDeltas();
    update();
}

void TzGradBtn::setBands(int v) {
    fBands = v;
    update();
}

void TzGradBtn::setColor(TColor v) {
    TzColorBtn::setColor(v);
    ComputeGradientDeltas();
}

// Deltas are signed: Color red 200 and EndColor red 50 give TopRGB red 200 and DRGB red -150.
void TzGradBtn::ComputeGradientDeltas() {
    fTopRGB = {std::uint16_t(GetRValue(fColor)), std::uint16_t(GetGValue(fColor)), std::uint16_t(GetBValue(fColor))};
    fDRGB = {std::int16_t(GetRValue(fEndColor) - GetRValue(fColor)),
             std::int16_t(GetGValue(fEndColor) - GetGValue(fColor)),
             std::int16_t(GetBValue(fEndColor) - GetBValue(fColor))};
}

// Storing a non-negative narrowest arms the refit in changeEvent; a widest below narrowest is
// raised to it.
void TzGradBtn::FitCaption(int narrowest, int widest) {
    fFitNarrowest = std::max(narrowest, 0);
    fFitWidest = std::max(fFitNarrowest, widest);
    QFont bold = font();
    bold.setBold(true);
    // The caption as drawn: an accelerator's '&' is not shown, "&&" shows one.
    QString shown = Caption();
    // Char 1 protects each doubled ampersand while single ones are removed, so "Save && &Quit"
    // becomes "Save & Quit".
    shown.replace(QLatin1String("&&"), QString(QChar(1))).remove(QLatin1Char('&')).replace(QChar(1), QLatin1Char('&'));
    int text = 0;
    for (const QString& line : shown.split(QLatin1Char('\n'))) text = std::max(text, QFontMetrics(bold).horizontalAdvance(line));
    // The caption's rectangle is ten pixels narrower than the button; two more keep its edges clear.
    setMinimumSize(std::clamp(text + 12, fFitNarrowest, fFitWidest), 22);
}

void TzGradBtn::changeEvent(QEvent* e) {
    TzColorBtn::changeEvent(e);
    if (e->type() == QEvent::FontChange && fFitNarrowest >= 0) FitCaption(fFitNarrowest, fFitWidest);
}

// Red from 0 towards 150 with n = 75: band 30 gets MulDiv(30, 150, 75) = 60, and band 75 gets 150.
TColor TzGradBtn::bandColor(int i, int n) const {
    // With no steps there is only the first band, in Color.
    if (n <= 0) return RGB(fTopRGB[0], fTopRGB[1], fTopRGB[2]);
    int ch[3];
    for (int k = 0; k < 3; ++k) ch[k] = std::clamp(fTopRGB[std::size_t(k)] + MulDiv(i, fDRGB[std::size_t(k)], n), 0, 255);
    return RGB(ch[0], ch[1], ch[2]);
}

void TzGradBtn::PaintFace(Canvas& c, int d) {
    const int W = width(), H = height();
    const int X = W - 1, Y = H - 1;
    c.Brush.Style = BrushStyle::bsSolid;
    if (fColor == fEndColor) {
        TzColorBtn::PaintFace(c, d);
        return;
    }
    switch (fGType) {
        case gVert:
        case gHorz: {
            // bands + 1 strips are drawn, the first in Color and the last in EndColor; Bands 0 or
            // below gives one strip in Color.
            const int bands = std::max(fBands, 0);
            const int extent = fGType == gVert ? Y : X;
            for (int i = 0; i <= bands; ++i) {
                // Extent 99 and bands 2 give strips 0..33, 33..66 and 66..99, each starting where
                // the last ended, so no gap is left.
                const int a = MulDiv(i, extent, bands + 1);
                const int b = MulDiv(i + 1, extent, bands + 1);
                c.Brush.Color = bandColor(i, bands);
                if (fGType == gVert)
                    c.FillRect(Bounds(d, a + d, X, b - a));
                else
                    c.FillRect(Bounds(a + d, d, b - a, Y));
            }
            break;
        }
        case gCenter: {
            TRect R = Rect(d, d, W + d, H + d);
            InflateRect(R, -1, -1);
            // A 100 x 24 button with 75 bands gets n = min(75, 49, 11) = 11 rings; there, sx = 49
            // / 11 = 4 and sy = 1.
            const int n = std::min({fBands, X / 2, Y / 2});
            if (n <= 0) {
                // No room (or no steps) for rings: the whole face in Color.
                c.Brush.Color = bandColor(0, 0);
                c.FillRect(R);
                break;
            }
            const int sx = std::max((X / 2) / n, 1);
            const int sy = std::max((Y / 2) / n, 1);
            for (int i = 0; i <= n; ++i) {
                c.Brush.Color = bandColor(i, n);
                // The last step fills what is left inside the rings in EndColor; each earlier step
                // paints four edge strips, then R shrinks.
                if (i == n) {
                    c.FillRect(R);
                } else {
                    c.FillRect(Rect(R.Left, R.Top, R.Right, R.Top + sy));
                    c.FillRect(Rect(R.Left, R.Top, R.Left + sx, R.Bottom));
                    c.FillRect(Rect(R.Left, R.Bottom - sy, R.Right, R.Bottom));
                    c.FillRect(Rect(R.Right - sx, R.Top, R.Right, R.Bottom));
                }
                InflateRect(R, -sx, -sy);
            }
            break;
        }
        default:
            // The diagonal kinds draw no face: the image keeps its fill in Color.
            break;
    }
}

}  // namespace controls
