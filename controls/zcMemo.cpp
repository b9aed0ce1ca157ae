/*
 * Gives a QPlainTextEdit a line-list view and a frame it paints itself. TzcMemoLines reads and
 * writes the wrapped editor's document and counts its blocks as lines. TzcCustomMemo keeps a
 * 3-pixel platform frame as room for its ring, lets the editor paint first and then paints the
 * ring and frame lines on top through PaintBuffered. The ring's look depends on FrameStyle and on
 * whether the pointer is over the control or it has the focus, so enter, leave and focus changes
 * repaint it.
 */
#include "controls/zcMemo.h"

#include "controls/FlatFrame.h"

#include <QEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>

namespace controls {

using namespace gdi;

// ----------------------------------------------------------------- lines

QStringList PlainTextLines(const QPlainTextEdit& memo) {
    QStringList out;
    const QTextDocument* doc = memo.document();
    // An empty document still holds one empty block; returning no lines here agrees with Count,
    // which reports 0.
    if (doc->isEmpty()) return out;
    // Each block is one paragraph, so a line shown wrapped on screen still counts once.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) out << b.text();
    return out;
}

// appendPlainText adds a new paragraph; once kMemoMaxLines is passed, the editor drops the oldest.
void TzcMemoLines::Add(const QString& line) { memo_->appendPlainText(line); }

void TzcMemoLines::Clear() { memo_->clear(); }

int TzcMemoLines::Count() const {
    const QTextDocument* doc = memo_->document();
    if (doc->isEmpty()) return 0;
    return doc->blockCount();
}

QString TzcMemoLines::operator[](int index) const {
    return memo_->document()->findBlockByNumber(index).text();
}

QStringList TzcMemoLines::Strings() const { return PlainTextLines(*memo_); }

QString TzcMemoLines::Text() const { return memo_->toPlainText(); }

// ----------------------------------------------------------------- memo

TzcCustomMemo::TzcCustomMemo(QWidget* parent) : QPlainTextEdit(parent) {
    // No platform border: the control draws its own 3-pixel ring.
    // A plain 3-pixel platform frame reserves the ring; PaintFrame paints over it.
    QFrame::setFrameStyle(QFrame::Box | QFrame::Plain);
    // This width matches the 3-pixel ring that fillRing paints over.
    setLineWidth(3);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setMaximumBlockCount(kMemoMaxLines);
    // Both scroll bars start off; PaintFrame does nothing yet because the widget is not visible.
    setScrollBars(ssNone);
    applyColors();
}

void TzcCustomMemo::applyColors() {
    QPalette pal = palette();
    // Base colours the text area and Window the rest, both from Color, so they match the ring
    // fill.
    pal.setColor(QPalette::Base, ToQColor(fColor));
    pal.setColor(QPalette::Window, ToQColor(fColor));
    pal.setColor(QPalette::Text, ToQColor(fFontColor));
    setPalette(pal);
}

void TzcCustomMemo::setFrameStyle(TzcEditType v) {
    if (v == fLook) return;
    fLook = v;
    PaintFrame();
}
void TzcCustomMemo::setFrameWhere(TzcEditFrameType v) {
    if (v == fWhere) return;
    fWhere = v;
    PaintFrame();
}
void TzcCustomMemo::setFrameColor(TColor v) {
    if (v == fFrameColor) return;
    fFrameColor = v;
    PaintFrame();
}
void TzcCustomMemo::setShadowColor(TColor v) {
    if (v == fShadowColor) return;
    fShadowColor = v;
    PaintFrame();
}
void TzcCustomMemo::setNonShadowColor(TColor v) {
    if (v == fNonShadowColor) return;
    fNonShadowColor = v;
    PaintFrame();
}
void TzcCustomMemo::setColor(TColor v) {
    // There is no equality test: the palette is applied and the frame repainted on every call.
    fColor = v;
    applyColors();
    PaintFrame();
}
void TzcCustomMemo::setFontColor(TColor v) {
    fFontColor = v;
    // The frame uses no font colour, so only the palette changes.
    applyColors();
}

void TzcCustomMemo::setScrollBars(TScrollStyle v) {
    fScrollBars = v;
    const bool h = v == ssHorizontal || v == ssBoth;
    const bool vert = v == ssVertical || v == ssBoth;
    // Bars are either always shown or always hidden, never shown as needed, so the corner square
    // in paintFrameOn appears exactly for ssBoth.
    setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    PaintFrame();
}

void TzcCustomMemo::setWordWrap(bool v) {
    setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TzcCustomMemo::PaintFrame() {
    // repaint paints at once; a hidden memo picks up the change on its next paint.
    if (isVisible()) repaint();
}

bool TzcCustomMemo::event(QEvent* e) {
    if (e->type() == QEvent::Paint) {
        // The editor paints first, so the frame drawn next lies on top of it.
        const bool r = QPlainTextEdit::event(e);
        PaintBuffered(this, fColor, [this](Canvas& c) { paintFrameOn(c); });
        return r;
    }
    return QPlainTextEdit::event(e);
}

void TzcCustomMemo::paintFrameOn(Canvas& c) {
    TRect R = Rect(0, 0, width(), height());
    const bool active = fMouseIn || hasFocus();
    c.Brush.Style = BrushStyle::bsSolid;
    c.Pen.Width = 1;
    auto fillRing = [&] {
        c.Brush.Color = fColor;
        c.FillRect(Rect(R.Left, R.Top, R.Left + 3, R.Bottom));
        c.FillRect(Rect(R.Left, R.Top, R.Right, R.Top + 3));
        c.FillRect(Rect(R.Right - 3, R.Top, R.Right, R.Bottom));
        c.FillRect(Rect(R.Left, R.Bottom - 3, R.Right, R.Bottom));
    };

    // Corner square between the two scroll bars.
    if (fScrollBars == ssBoth) {
        const int sw = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        c.Brush.Color = fColor;
        // With 16-pixel bars on a 200 x 100 memo, this fills x 181..200 and y 81..100.
        c.FillRect(Rect(R.Right - sw - 3, R.Bottom - sw - 3, R.Right, R.Bottom));
    }

    // Ring by style.
    if (fLook == zcetNormal || (fLook == zcetFlat && active)) {
        fillRing();
        DrawSunkenFlatFrame(c, R);
    } else if ((fLook == zcetFlatRaised && active) || fLook == zcetAlwaysFlatRaised) {
        fillRing();
        c.Brush.Color = clBtnFace;
        DrawEdge(c, R, BDR_RAISEDOUTER, BF_RECT | BF_ADJUST);
        // BF_ADJUST has shrunk R, so these fill the new left and top edges in button face before
        // the inner edge goes on the right and bottom.
        c.FillRect(Rect(R.Left, R.Top, R.Left + 1, R.Bottom - 1));
        c.FillRect(Rect(R.Left, R.Top, R.Right - 1, R.Top + 1));
        DrawEdge(c, R, BDR_RAISEDINNER, BF_RIGHT | BF_BOTTOM | BF_ADJUST);
    } else if ((fLook == zcetFlatShadow && active) || fLook == zcetAlwaysFlatShadow) {
        fillRing();
        DrawFlatShadow(c, R, fNonShadowColor, fShadowColor, true);
    } else if (fLook == zcetFlatShadow) {
        // An inactive zcetFlatShadow still draws a shadow, with the last flag false.
        fillRing();
        DrawFlatShadow(c, R, fNonShadowColor, fShadowColor, false);
    } else {
        fillRing();
    }

    // Frame lines.
    c.Pen.Color = fFrameColor;
    // Draws only the sides set in FrameWhere; inset 1 adds the second line of a thick frame.
    auto sideLines = [&](int inset) {
        if (fWhere & zcefLeft) {
            c.MoveTo(R.Left + inset, R.Top);
            c.LineTo(R.Left + inset, R.Bottom);
        }
        if (fWhere & zcefRight) {
            c.MoveTo(R.Right - 1 - inset, R.Top);
            c.LineTo(R.Right - 1 - inset, R.Bottom);
        }
        if (fWhere & zcefTop) {
            c.MoveTo(R.Left, R.Top + inset);
            c.LineTo(R.Right - 1, R.Top + inset);
        }
        if (fWhere & zcefBottom) {
            c.MoveTo(R.Left, R.Bottom - 1 - inset);
            c.LineTo(R.Right, R.Bottom - 1 - inset);
        }
    };
    if ((fLook == zcetAdvFocusFrame && active) || fLook == zcetAlwaysAdvFocusFrame) sideLines(0);
    if ((fLook == zcetAdvThickFrame && active) || fLook == zcetAlwaysAdvThickFrame) {
        sideLines(0);
        sideLines(1);
    }
    // The flat frames ring the whole rectangle and ignore FrameWhere.
    if ((fLook == zcetFlatFocusFrame && active) || fLook == zcetAlwaysFlatFocusFrame) FrameFlatRect(c, R);
    if ((fLook == zcetFlatThickFrame && active) || fLook == zcetAlwaysFlatThickFrame) {
        FrameFlatRect(c, R, 0);
        FrameFlatRect(c, R, 1);
    }
}

void TzcCustomMemo::enterEvent(QEnterEvent* e) {
    QPlainTextEdit::enterEvent(e);
    fMouseIn = true;
    // zcetNormal looks the same with or without the pointer, so it skips the repaint.
    if (fLook != zcetNormal) PaintFrame();
    emit OnMouseEnter();
}

void TzcCustomMemo::leaveEvent(QEvent* e) {
    QPlainTextEdit::leaveEvent(e);
    fMouseIn = false;
    if (fLook != zcetNormal) PaintFrame();
    emit OnMouseLeave();
}

void TzcCustomMemo::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    // Focus switches the active look of the flat styles, so both focus events repaint whatever the
    // style.
    PaintFrame();
}

void TzcCustomMemo::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    PaintFrame();
}

}  // namespace controls
