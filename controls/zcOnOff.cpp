/*
 * Implements the on/off switch and its rocker-and-lamp variant. The base class keeps the state and
 * two click regions (upper half on, lower half off by default). A press only counts on the region
 * of the state a click would set, and Click toggles only after such a press or a keyboard click.
 * Painting fills the background, lets one of three virtual hooks draw the disabled, on or off
 * look, then adds the focus rectangle. TzcLightOnOff re-runs Layout before building a region or
 * painting, so its rocker geometry always follows the current size, Size and GlyphAlign.
 */
#include "controls/zcOnOff.h"

#include <QPolygon>

#include <algorithm>

namespace controls {

using namespace gdi;

namespace {

// Odd-even fill of a single convex quadrilateral, as every caller here passes, covers exactly its
// inside.
QRegion polygonRegion(std::initializer_list<TPoint> pts) {
    QPolygon poly;
    for (const TPoint& p : pts) poly << QPoint(p.X, p.Y);
    return QRegion(poly, Qt::OddEvenFill);
}

}  // namespace

// ------------------------------------------------------------ TzcCustomOnOff

TzcCustomOnOff::TzcCustomOnOff(QWidget* parent)
    : TzcPushControl(parent, 0xFF00FF, {.secondPressClicks = true, .enterNeedsPlainKey = false}) {
    // Inside this constructor the virtual calls in RebuildRegions reach the base half-height
    // regions, not a subclass's; TzcLightOnOff therefore rebuilds them again in its own
    // constructor.
    resize(89, 33);
    RebuildRegions();
}

void TzcCustomOnOff::setSwitchOn(bool v) {
    // An unchanged value returns here, so no repaint and no OnOn or OnOff is emitted.
    if (v == fOn) return;
    fOn = v;
    // repaint draws at once, before the signal, so handlers of OnOn and OnOff run with the new
    // state already on screen.
    repaint();
    if (fOn)
        emit OnOn();
    else
        emit OnOff();
}

void TzcCustomOnOff::setBackColor(TColor v) {
    if (v == fBackColor) return;
    fBackColor = v;
    update();
}
void TzcCustomOnOff::setSteelLook(bool v) {
    fSteel = v;
    update();
}
void TzcCustomOnOff::setShowTextPress(bool v) {
    if (v == fShowPress) return;
    fShowPress = v;
    update();
}
void TzcCustomOnOff::setUseFocusBold(bool v) {
    if (v == fBold) return;
    fBold = v;
    update();
}
void TzcCustomOnOff::setUseFocusFrame(bool v) {
    if (v == fFrame) return;
    fFrame = v;
    update();
}

void TzcCustomOnOff::RebuildRegions() {
    fOnReg = BuildOnRegion();
    fOffReg = BuildOffRegion();
}

// Example: height 33 gives the on region rows 0 to 15 (33 / 2 = 16 rows) and the off region rows
// 16 to 32 (17 rows). An odd row goes to the off half, and the halves never overlap.
QRegion TzcCustomOnOff::BuildOnRegion() { return QRegion(0, 0, width(), height() / 2); }

QRegion TzcCustomOnOff::BuildOffRegion() {
    return QRegion(0, height() / 2, width(), height() - height() / 2);
}

bool TzcCustomOnOff::PressCounts(QPoint p) {
    // While on, only the off region counts, and while off only the on region, so pressing the half
    // that matches the current state does nothing.
    RebuildRegions();  // the size may have changed while the control was hidden
    return (fOn ? fOffReg : fOnReg).contains(p);
}

void TzcCustomOnOff::KeyboardClick() {
    // The flag lets Click pass its press check without a mouse press; Click clears it again.
    fKeyBoard = true;
    Click();
}

void TzcCustomOnOff::Click() {
    // Both flags and dragging are cleared before toggling, so the OnOn or OnOff handler and then
    // OnClick see the control no longer down.
    if (!fDown && !fKeyBoard) return;
    fKeyBoard = false;
    fDown = false;
    fDraging = false;
    setSwitchOn(!fOn);
    emit OnClick();
}

// The base class draws no switch body, so it shows only the background and the focus frame.
void TzcCustomOnOff::PaintDisabled(Canvas&) {}
void TzcCustomOnOff::PaintOn(Canvas&) {}
void TzcCustomOnOff::PaintOff(Canvas&) {}

void TzcCustomOnOff::PaintFrameAndCaption(const TRect& r, Canvas& c) {
    QFont f = font();
    f.setBold(hasFocus() && fBold);
    TRect R = r;
    // The caption shifts one pixel right and down while the control is enabled, held down and
    // ShowTextPress is set.
    if (isEnabled() && fDown && fShowPress) OffsetRect(R, 1, 1);
    PaintCaption(c, R, f);
}

void TzcCustomOnOff::paintEvent(QPaintEvent*) {
    PaintBuffered(this, fBackColor, [this](Canvas& c) {
        const TRect all = Rect(0, 0, width(), height());
        c.Pen.Width = 1;
        c.Brush.Style = BrushStyle::bsSolid;
        if (fSteel) {
            // The steel bitmap is the brush for this one fill only and is reset afterwards, so the
            // hooks' fills use plain brush colours.
            c.Brush.Bitmap = &SteelPattern();
            c.FillRect(all);
            c.Brush.Bitmap = nullptr;
        } else {
            c.Brush.Color = fBackColor;
            c.FillRect(all);
        }
        // Disabled takes precedence over the switch state.
        if (!isEnabled())
            PaintDisabled(c);
        else if (fOn)
            PaintOn(c);
        else
            PaintOff(c);
        // The focus rectangle is drawn after the hook so that it lies on top of the switch body.
        if (hasFocus() && isEnabled() && fFrame) {
            c.Brush.Style = BrushStyle::bsSolid;
            c.DrawFocusRect(all);
        }
    });
    emit OnPaint();
}

void TzcCustomOnOff::resizeEvent(QResizeEvent* e) {
    // The regions depend on width and height, so they are rebuilt on every resize.
    QWidget::resizeEvent(e);
    RebuildRegions();
    update();
}

// ------------------------------------------------------------- TzcLightOnOff

TzcLightOnOff::TzcLightOnOff(QWidget* parent) : TzcCustomOnOff(parent) {
    fColor = clBtnFace;
    fShowPress = false;
    // The minimum size is set before the resize; with Size 1 it is 28 by 43, so 45 by 60 is kept.
    // Layout and RebuildRegions then run this class's overrides.
    applyMinimumSize();
    resize(45, 60);
    Layout();
    RebuildRegions();
}

// The minimum is 3 pixels wider and taller than the glyph (10 Size + 15 by 10 Size + 30). Example:
// Size 2 gives 38 by 53.
void TzcLightOnOff::applyMinimumSize() { setMinimumSize(10 * fSize + 18, 10 * fSize + 33); }

void TzcLightOnOff::SetBounds(int left, int top, int width, int height) {
    setGeometry(left, top, std::max(width, 10 * fSize + 18), std::max(height, 10 * fSize + 33));
    Layout();
    RebuildRegions();
}

void TzcLightOnOff::setSize(int v) {
    // Example: 5 becomes 3 and 0 becomes 1. An unchanged value after clamping returns without any
    // layout.
    v = std::clamp(v, 1, 3);
    if (v == fSize) return;
    fSize = v;
    applyMinimumSize();
    // Re-applying the current geometry enforces the new minimum and re-lays out and rebuilds the
    // regions for the new glyph size.
    SetBounds(x(), y(), width(), height());
    update();
}

void TzcLightOnOff::setOnColor(TColor v) {
    if (v == fOnCol) return;
    fOnCol = v;
    update();
}

void TzcLightOnOff::setOffColor(TColor v) {
    if (v == fOffCol) return;
    fOffCol = v;
    update();
}

void TzcLightOnOff::setGlyphAlign(TzcOnOffGraphPlacement v) {
    if (v == fGlyphAlign) return;
    fGlyphAlign = v;
    RebuildRegions();
    update();
}

// Places a gWidth by gHeight glyph by GlyphAlign and gives the caption the rest, less a 1-pixel
// gap. Example: Size 1 at 45 by 60, top placement: glyph 25 by 40 at (10, 0); caption from y 41,
// 19 rows high.
void TzcLightOnOff::Layout() {
    const int S = fSize;
    const int W = width(), H = height();
    gWidth = 10 * S + 15;
    gHeight = 10 * S + 30;
    switch (fGlyphAlign) {
        case zcgp_Top:
            gleft = (W - gWidth) / 2;
            gTop = 0;
            tLeft = 0, tTop = gHeight + 1, tWidth = W, tHeight = H - gHeight - 1;
            break;
        case zcgp_Bottom:
            gleft = (W - gWidth) / 2;
            gTop = H - gHeight;
            tLeft = 0, tTop = 0, tWidth = W, tHeight = H - gHeight - 1;
            break;
        case zcgp_Left:
            gleft = 0;
            gTop = (H - gHeight) / 2;
            tLeft = gWidth + 1, tTop = 0, tWidth = W - 1 - gWidth, tHeight = H;
            break;
        case zcgp_Right:
            // Right placement keeps the glyph 2 pixels in from the right edge.
            gleft = W - gWidth - 2;
            gTop = (H - gHeight) / 2;
            tLeft = 0, tTop = 0, tWidth = W - 1 - gWidth, tHeight = H;
            break;
    }
    // Rocker bands, example Size 1 with gHeight 40 and gWidth 25: H1 2, H2 10, H4 14, H3 14 (H3
    // takes any odd row), W1 2, W2 4.
    H1 = 2 * S;
    H2 = gHeight / 4;
    H4 = (gHeight - H1 - H2) / 2;
    H3 = gHeight - H1 - H2 - H4;
    W1 = gWidth / 10;
    W2 = 2 * W1;
}

QRegion TzcLightOnOff::BuildOnRegion() {
    Layout();
    const int w = gWidth, h = gHeight;
    // Matches the lower face drawn in the off state, so while off, pressing that face switches on.
    // G shifts glyph points into widget coordinates.
    return polygonRegion({G(W1, H1 + H3), G(w - W1, H1 + H3), G(w - W2, h - H2), G(0, h - H2)});
}

QRegion TzcLightOnOff::BuildOffRegion() {
    Layout();
    const int w = gWidth;
    // Matches the upper face drawn in the on state, the part that switches off.
    return polygonRegion({G(0, H2), G(w - W2, H2), G(w - W1, H2 + H4), G(W1, H2 + H4)});
}

void TzcLightOnOff::PaintDisabled(Canvas& c) {
    Layout();
    const int w = gWidth, h = gHeight;
    c.Pen.Color = clBlack;
    c.Pen.Width = 1;
    c.Brush.Style = BrushStyle::bsSolid;
    c.Brush.Color = fColor;
    // Disabled look: a flat body with highlight lines on the top and left and shadow lines on the
    // right and bottom, with no lamp.
    c.Polygon({G(0, 0), G(0, h), G(w, h), G(w, 0)});
    c.Pen.Color = fHigh;
    c.Polyline({G(0, h), G(0, 0), G(w + 1, 0)});
    c.Pen.Color = fShadow;
    c.Polyline({G(w, 1), G(w, h - 1), G(1, h - 1)});
    PaintFrameAndCaption(Rect(tLeft, tTop, tLeft + tWidth, tTop + tHeight), c);
}

void TzcLightOnOff::PaintOn(Canvas& c) { paintRocker(c, true); }
void TzcLightOnOff::PaintOff(Canvas& c) { paintRocker(c, false); }

void TzcLightOnOff::paintRocker(Canvas& c, bool on) {
    Layout();
    const int S = fSize;
    const int w = gWidth, h = gHeight;
    c.Pen.Color = clBlack;
    c.Pen.Width = 1;
    c.Brush.Style = BrushStyle::bsSolid;
    auto poly = [&c](TColor brush, std::initializer_list<TPoint> pts) {
        c.Brush.Color = brush;
        c.Polygon(pts);
    };
    if (on) {
        poly(fShadow, {G(w, 0), G(w, h), G(w - W1, h - H1), G(w - W1, h - H1 - H3), G(w - W2, H2)});
        poly(fShadow, {G(W1, h - H1), G(w - W1, h - H1), G(w, h), G(W2, h)});
        poly(fHigh, {G(W2, 0), G(w, 0), G(w - W2, H2), G(0, H2)});
        poly(fColor, {G(0, H2), G(w - W2, H2), G(w - W1, H2 + H4), G(W1, H2 + H4)});
        poly(fColor, {G(W1, H2 + H4), G(w - W1, H2 + H4), G(w - W1, h - H1), G(W1, h - H1)});
    } else {
        poly(fShadow, {G(w, 0), G(w, h), G(w - W2, h - H2), G(w - W1, H1 + H3), G(w - W1, H1)});
        poly(fShadow, {G(w, h), G(W2, h), G(0, h - H2), G(w - W2, h - H2)});
        poly(fHigh, {G(W2, 0), G(w, 0), G(w - W1, H1), G(W1, H1)});
        poly(fColor, {G(W1, H1), G(w - W1, H1), G(w - W1, H1 + H3), G(W1, H1 + H3)});
        poly(fColor, {G(W1, H1 + H3), G(w - W1, H1 + H3), G(w - W2, h - H2), G(0, h - H2)});
    }
    // The black edge is a bottom strip at Size 1; larger sizes also get a 1-pixel right edge.
    if (S == 1)
        poly(clBlack, {G(W2 - 1, h - 1), G(W2 - 1, h), G(w, h), G(w, h - 1)});
    else
        poly(clBlack, {G(w - 1, 0), G(w - 1, h - 1), G(W2 - 1, h - 1), G(W2 - 1, h), G(w, h), G(w, 0)});

    // Lamp.
    const TColor lamp = on ? fOnCol : fOffCol;
    c.Pen.Color = lamp;
    c.Brush.Color = lamp;
    TPoint a, b;
    if (on) {
        // Example at Size 1 (w 25, h 40): on gives a lamp from (7, 32) to (20, 36), off from (5,
        // 24) to (18, 28), in glyph coordinates, with corners of radius 3.
        b = G(w - 2 * W2 + W1 + 1, h - 2 * H1);
        a = S == 1 ? G(W2 + 2 * W1 - 1, h - 3 * H1 - 2) : G(W2 + 2 * W1, h - 3 * H1);
    } else {
        b = G(w - 2 * W2 + 1, h - H1 - H2);
        a = S == 1 ? G(W2 + W1 - 1, h - 2 * H1 - H2 - 2) : G(W2 + W1, h - 2 * H1 - H2);
    }
    c.RoundRect(a.X, a.Y, b.X, b.Y, 3 * S, 3 * S);

    // The caption is painted last, into the caption rectangle computed by Layout.
    PaintFrameAndCaption(Rect(tLeft, tTop, tLeft + tWidth, tTop + tHeight), c);
}

}  // namespace controls
