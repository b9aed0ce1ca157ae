/*
 * Implements an owner-drawn flat button base and a check box on top of it. The base repaints on
 * each property change, paints through PaintBuffered into the virtual PaintButton, and tracks
 * hover in fMouseIn. The check box changes state on a left release inside it, on a space release
 * or on its accelerator, each through Toggle, then setState, then Click, which emits OnClick.
 * PaintButton draws the background, the box, the mark or grey pattern, the frame chosen by
 * FrameStyle, the caption and the focus rectangle.
 */
#include "controls/zcCheckBox.h"

#include "controls/FlatFrame.h"
#include "controls/SteelPattern.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <array>

namespace controls {

using namespace gdi;

namespace {

// 7 x 7 check glyphs, row by row from the top; 'X' is a pixel in the glyph colour.
using Glyph = std::array<const char*, 7>;
// The table is indexed by the GlyphType value. Each glyph is drawn 3 pixels in from the box's
// top-left corner, so 3 + 7 leaves a 3-pixel margin in the 13-pixel box.
constexpr std::array<Glyph, 3> kGlyphs = {{
    {"......X", ".....XX", "X...XXX", "XX.XXX.", "XXXXX..", ".XXX...", "..X...."},
    {"XX...XX", ".XX.XX.", "..XXX..", "...X...", "..XXX..", ".XX.XX.", "XX...XX"},
    {".....XX", "....XX.", "...XX..", "..XX...", ".XX....", "XX.....", "X......"},
}};

}  // namespace

// ---------------------------------------------------------- TzcFlatCustomBtn

TzcFlatCustomBtn::TzcFlatCustomBtn(QWidget* parent) : TzcCaptionControl(parent, clBtnFace, taLeftJustify) {
    // Sets mouse transparency for the initial enabled state.
    updateHitTest();
}

void TzcFlatCustomBtn::setDefaultLook(TzcFanceDefLook v) {
    if (v == fDeflook) return;
    fDeflook = v;
    update();
}
void TzcFlatCustomBtn::setGlyphBkColor(TColor v) {
    if (v == fGlyphBkColor) return;
    fGlyphBkColor = v;
    update();
}
void TzcFlatCustomBtn::setGlyphColor(TColor v) {
    if (v == fGlyphColor) return;
    fGlyphColor = v;
    update();
}
void TzcFlatCustomBtn::setFrameStyle(TzcBtnType v) {
    if (v == fLook) return;
    fLook = v;
    update();
}
void TzcFlatCustomBtn::setFrameColor(TColor v) {
    if (v == fFrameColor) return;
    fFrameColor = v;
    update();
}
void TzcFlatCustomBtn::setShadowColor(TColor v) {
    if (v == fShadowColor) return;
    fShadowColor = v;
    update();
}
void TzcFlatCustomBtn::setNonShadowColor(TColor v) {
    if (v == fNonShadowColor) return;
    fNonShadowColor = v;
    update();
}
void TzcFlatCustomBtn::setFocusFrame(bool v) {
    if (v == fFocusFrame) return;
    fFocusFrame = v;
    update();
}
void TzcFlatCustomBtn::setGlyphType(TzcBtnGlyphType v) {
    if (v == fGlyphType) return;
    fGlyphType = v;
    update();
}
// The base button draws nothing of its own; subclasses override this.
void TzcFlatCustomBtn::PaintButton(Canvas&) {}

void TzcFlatCustomBtn::Click() {
    // The signal goes first so that a state change made by a handler shows in the repaint.
    emit OnClick();
    update();
}

void TzcFlatCustomBtn::paintEvent(QPaintEvent*) {
    PaintBuffered(this, fColor, [this](Canvas& c) { PaintButton(c); });
}

void TzcFlatCustomBtn::MouseEntered() {
    // fMouseIn only becomes true for a control that CanFocus accepts. The Normal look ignores
    // hover, so it skips the repaint.
    fMouseIn = CanFocus(this);
    if (fLook != zcbtNormal) update();
}

void TzcFlatCustomBtn::MouseLeft() {
    fMouseIn = false;
    if (fLook != zcbtNormal) update();
}

void TzcFlatCustomBtn::EnabledChanged() { updateHitTest(); }

void TzcFlatCustomBtn::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    updateHitTest();
}

void TzcFlatCustomBtn::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    updateHitTest();
}

void TzcFlatCustomBtn::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    update();
}

void TzcFlatCustomBtn::updateHitTest() {
    // A control that is hidden cannot be under the pointer anyway; only the enabled state matters.
    setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
}

// ------------------------------------------------------ TzcFlatCustomCheckBox

TzcFlatCustomCheckBox::TzcFlatCustomCheckBox(QWidget* parent) : TzcFlatCustomBtn(parent) {
    resize(97, 20);
}

const QImage& TzcFlatCustomCheckBox::GreyDotPattern() { return controls::GreyDotPattern(); }

void TzcFlatCustomCheckBox::setState(TCheckBoxState v) {
    if (v == FState) return;
    // Every real change, from code or from input, goes through Click and so emits OnClick; setting
    // the same state emits nothing.
    FState = v;
    Click();
}

void TzcFlatCustomCheckBox::Toggle() {
    if (!CanFocus(this)) return;
    // With AllowGrayed the cycle runs unchecked, grayed, checked, unchecked; without it, unchecked
    // and checked alternate. Grayed always moves to checked.
    switch (FState) {
        case cbUnchecked: setState(FAllowGrayed ? cbGrayed : cbChecked); break;
        case cbChecked: setState(cbUnchecked); break;
        case cbGrayed: setState(cbChecked); break;
    }
}

bool TzcFlatCustomCheckBox::Accelerator() {
    // A control that cannot take focus leaves the shortcut to the platform. Otherwise the shortcut
    // is consumed, but the state toggles only if focus really arrived.
    if (!CanFocus(this)) return false;
    setFocus(Qt::ShortcutFocusReason);
    if (hasFocus()) Toggle();
    return true;
}

void TzcFlatCustomCheckBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // A press only arms fMousePressed; the toggle waits for the release.
        fMousePressed = true;
        e->accept();
        return;
    }
    TzcFlatCustomBtn::mousePressEvent(e);
}

void TzcFlatCustomCheckBox::mouseDoubleClickEvent(QMouseEvent* e) {
    // A button turns a double click into a second click.
    mousePressEvent(e);
}

void TzcFlatCustomCheckBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && fMousePressed) {
        fMousePressed = false;
        // A release outside the rectangle disarms without toggling, so dragging off cancels.
        if (rect().contains(e->position().toPoint())) Toggle();
        e->accept();
        return;
    }
    TzcFlatCustomBtn::mouseReleaseEvent(e);
}

void TzcFlatCustomCheckBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space) {
        // Auto-repeated presses do not re-arm, so holding space gives one toggle on the final
        // release.
        if (!e->isAutoRepeat()) fSpacePressed = true;
        e->accept();
        return;
    }
    TzcFlatCustomBtn::keyPressEvent(e);
}

void TzcFlatCustomCheckBox::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space) {
        if (!e->isAutoRepeat() && fSpacePressed) {
            fSpacePressed = false;
            Toggle();
        }
        e->accept();
        return;
    }
    TzcFlatCustomBtn::keyReleaseEvent(e);
}

void TzcFlatCustomCheckBox::PaintButton(Canvas& c) {
    const int W = width();
    const int H = height();
    const bool enabled = isEnabled();
    const bool active = fMouseIn || hasFocus();

    // Box and caption rectangles.
    TRect B = Rect(0, 0, 13, 13);
    // HorzAlign places the box vertically. For example, H = 20 with the default centring gives a
    // box top of (20 - 13)/2 = 3.
    switch (fHorzAlign) {
        case zbha_Top: break;
        case zbha_Bottom: OffsetRect(B, 0, H - 13); break;
        default: OffsetRect(B, 0, (H - 13) / 2); break;
    }
    TRect T;
    // Right-justified puts the box at the right edge and the text in 0..W-17; otherwise the text
    // starts at 17. For W = 97, H = 20, left-aligned, the text rectangle (17,0,97,20) becomes
    // (19,2,95,18) after the inset.
    if (fAlign == taRightJustify) {
        OffsetRect(B, W - 13, 0);
        T = Rect(0, 0, W - 17, H);
    } else {
        T = Rect(17, 0, W, H);
    }
    InflateRect(T, -2, -2);

    // Background and box.
    c.Brush.Style = BrushStyle::bsSolid;
    c.Brush.Color = fColor;
    c.FillRect(Rect(0, 0, W, H));
    // A disabled box takes the face colour so it blends into the background.
    c.Brush.Color = enabled ? fGlyphBkColor : fColor;
    c.FillRect(B);

    // Check mark.
    if (FState == cbChecked) {
        const TColor gc = enabled ? fGlyphColor : TColor(0x808080);
        const Glyph& g = kGlyphs[std::size_t(fGlyphType)];
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 7; ++j)
                if (g[std::size_t(i)][j] == 'X') c.SetPixel(B.Left + 3 + j, B.Top + 3 + i, gc);
    } else if (FState == cbGrayed) {
        TRect G = B;
        InflateRect(G, -2, -2);
        QImage dots = GreyDotPattern().copy(0, 0, 10, 10);
        // c.Brush.Color still holds the box fill chosen above, so the pattern's white dots take
        // the box colour. The 10 x 10 patch is stretched into G, which is the box inset by 2.
        const QRgb fill = ToQColor(c.Brush.Color).rgb();
        for (int y = 0; y < dots.height(); ++y)
            for (int x = 0; x < dots.width(); ++x)
                if (dots.pixel(x, y) == qRgb(255, 255, 255)) dots.setPixel(x, y, fill);
        c.StretchDraw(G, dots);
    }

    // Frame of the box.
    if (fLook == zcbtNormal || (fLook == zcbtFlat && active)) {
        // Normal is always sunken, and Flat only while hovered or focused. The remaining styles
        // add a raised edge or a flat shadow.
        DrawSunkenFlatFrame(c, B);
    } else if ((fLook == zcbtFlatRaised && active) || fLook == zcbtAlwaysFlatRaised) {
        c.Brush.Color = clBtnFace;
        DrawEdge(c, B, BDR_RAISEDOUTER, BF_RECT | BF_ADJUST);
        DrawEdge(c, B, BDR_RAISEDINNER, BF_RIGHT | BF_BOTTOM | BF_ADJUST);
    } else if (fLook == zcbtFlatShadow || fLook == zcbtAlwaysFlatShadow) {
        DrawFlatShadow(c, B, fNonShadowColor, fShadowColor, active || fLook == zcbtAlwaysFlatShadow);
    }
    // The pen set here serves the focus and thick frames below.
    c.Pen.Color = fFrameColor;
    c.Pen.Width = 1;
    if ((fLook == zcbtFlatFocusFrame && active) || fLook == zcbtAlwaysFlatFocusFrame) FrameFlatRect(c, B);
    if ((fLook == zcbtFlatThickFrame && active) || fLook == zcbtAlwaysFlatThickFrame) {
        FrameFlatRect(c, B, 0);
        FrameFlatRect(c, B, 1);
    }

    // Caption.
    QFont f = font();
    // With dlfBold the caption is bold only while focused; otherwise the widget font is used
    // unchanged.
    if (fDeflook == dlfBold) f.setBold(hasFocus());
    PaintCaption(c, T, f);

    // Focus rectangle.
    InflateRect(T, 2, 2);
    // The 2-pixel caption inset is undone first, so the focus rectangle surrounds the whole
    // caption area; right-justified captions shift it one pixel right.
    if (fAlign == taRightJustify) OffsetRect(T, 1, 0);
    if (fFocusFrame && hasFocus()) c.DrawFocusRect(T);
}

}  // namespace controls
