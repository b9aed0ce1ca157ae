/*
 * Implements the drawing layer on QPainter. Colours resolve through ColorToRGB and the fixed
 * system table on their way to Qt. Canvas keeps one QPainter open on its image from construction
 * to destruction. Its operations turn the window-system pixel rules into Qt calls, often by
 * filling exact pixel runs, because Qt's aliased outline of a QRect reaches one pixel past its
 * right and bottom. DrawEdge and DrawCaption draw through a Canvas. PaintBuffered builds a Canvas
 * on a fresh image for each paint and copies that image once the canvas is gone.
 */
#include "controls/Gdi.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace gdi {

namespace {

// Classic window-system defaults, $BBGGRR, by system colour index.
constexpr std::array<TColor, 31> kSysColors = {
    0xC0C0C0,  //  0 scroll bar
    0x808000,  //  1 desktop background
    0x800000,  //  2 active caption
    0x808080,  //  3 inactive caption
    0xC0C0C0,  //  4 menu
    0xFFFFFF,  //  5 window
    0x000000,  //  6 window frame
    0x000000,  //  7 menu text
    0x000000,  //  8 window text
    0xFFFFFF,  //  9 caption text
    0xC0C0C0,  // 10 active border
    0xC0C0C0,  // 11 inactive border
    0x808080,  // 12 application work space
    0x800000,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xC0C0C0,  // 15 button face
    0x808080,  // 16 button shadow
    0x808080,  // 17 grey text
    0x000000,  // 18 button text
    0xC0C0C0,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x000000,  // 21 3D dark shadow
    0xC0C0C0,  // 22 3D light
    0x000000,  // 23 info text
    0xE1FFFF,  // 24 info background
    0x000000,  // 25 (unused)
    0xFF0000,  // 26 hot light
    0xD08410,  // 27 gradient active caption
    0xB5B5B5,  // 28 gradient inactive caption
    0x800000,  // 29 menu highlight
    0xC0C0C0,  // 30 menu bar
};

QPolygon toPolygon(const std::vector<TPoint>& pts) {
    QPolygon poly;
    poly.reserve(int(pts.size()));
    for (const TPoint& p : pts) poly << QPoint(p.X, p.Y);
    return poly;
}

}  // namespace

TColor GetSysColor(int index) {
    // Index 25 and any index outside the table give 0, which is black.
    if (index < 0 || index >= int(kSysColors.size())) return 0;
    return kSysColors[std::size_t(index)];
}

TColor ColorToRGB(TColor c) {
    // With a high byte of 0xFF, the low byte indexes the table, so clBtnFace (0xFF00000F) resolves
    // to 0xC0C0C0. Any other high byte is simply cut off.
    if ((c & 0xFF000000u) == clSystemColor) return GetSysColor(int(c & 0xFF));
    return c & 0x00FFFFFFu;
}

QColor ToQColor(TColor c) {
    const TColor v = ColorToRGB(c);
    return QColor(GetRValue(v), GetGValue(v), GetBValue(v));
}

TColor FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

int Round(double v) {
    // nearbyint follows the current rounding mode, which is to nearest even by default: 2.5 gives
    // 2 and 3.5 gives 4. The negated test also sends NaN to INT_MIN.
    const double r = std::nearbyint(v);
    if (!(r >= double(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
    if (r > double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return int(r);
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const std::int64_t p = std::int64_t(a) * std::int64_t(b);
    const std::int64_t d = c;
    const std::int64_t ap = p < 0 ? -p : p;
    const std::int64_t ad = d < 0 ? -d : d;
    // Halves are rounded on the magnitudes and the sign is put back afterwards: 5 * 3 / 2 = 7.5
    // gives 8, and -5 * 3 / 2 gives -8. A result of INT_MIN is reported as -1.
    std::int64_t q = (ap + ad / 2) / ad;
    if ((p < 0) != (d < 0)) q = -q;
    if (q > std::numeric_limits<int>::max() || q < -std::int64_t(std::numeric_limits<int>::max()))
        return -1;
    return int(q);
}

// ------------------------------------------------------------------ Canvas

Canvas::Canvas(QImage& image) : image_(image), painter_(std::make_unique<QPainter>(&image_)) {
    // With aliasing off, every pen and text edge falls on whole pixels, as the window-system rules
    // assume.
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, false);
}

Canvas::~Canvas() { painter_->end(); }

QPainter& Canvas::Painter() { return *painter_; }

void Canvas::applyFill() {
    // A clear style means no fill; otherwise a non-null pattern bitmap is used, and failing that,
    // the brush colour.
    if (Brush.Style == BrushStyle::bsClear) {
        painter_->setBrush(Qt::NoBrush);
    } else if (Brush.Bitmap != nullptr && !Brush.Bitmap->isNull()) {
        painter_->setBrush(QBrush(*Brush.Bitmap));
    } else {
        painter_->setBrush(QBrush(ToQColor(Brush.Color)));
    }
}

void Canvas::FillRect(const TRect& r) {
    // An empty or reversed rectangle, or a clear brush, paints nothing. Because there is no pen,
    // the fill covers exactly Width x Height pixels.
    if (r.Width() <= 0 || r.Height() <= 0 || Brush.Style == BrushStyle::bsClear) return;
    applyFill();
    painter_->setPen(Qt::NoPen);
    painter_->drawRect(QRect(r.Left, r.Top, r.Width(), r.Height()));
}

void Canvas::Rectangle(int l, int t, int r, int b) {
    // Corners given in the wrong order are sorted first, so Rectangle(10, 10, 0, 0) draws as
    // Rectangle(0, 0, 10, 10).
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    const bool pen = Pen.Style != PenStyle::psClear;
    if (!pen) {
        // Without a pen the filled area is one pixel smaller.
        FillRect(Rect(l, t, r - 1, b - 1));
        return;
    }
    if (Pen.Width <= 1) {
        // With a 1-pixel pen, the inside is filled first and the outline is then painted as exact
        // pixel runs: Rectangle(0, 0, 10, 10) outlines rows and columns 0 and 9 around a filled
        // 1..8.
        FillRect(Rect(l + 1, t + 1, r - 1, b - 1));
        if (r - l <= 0 || b - t <= 0) return;
        const QColor pc = ToQColor(Pen.Color);
        painter_->fillRect(QRect(l, t, r - l, 1), pc);
        painter_->fillRect(QRect(l, b - 1, r - l, 1), pc);
        painter_->fillRect(QRect(l, t, 1, b - t), pc);
        painter_->fillRect(QRect(r - 1, t, 1, b - t), pc);
        return;
    }
    applyFill();
    QPen qp(ToQColor(Pen.Color), Pen.Width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter_->setPen(qp);
    // A wider pen is centred on a rectangle inset by half its width, which keeps the stroke inside
    // l..r: width 3 on 0..10 strokes around x = 1.5 and 8.5, covering 0 up to 10.
    painter_->drawRect(QRectF(l + Pen.Width / 2.0, t + Pen.Width / 2.0, r - l - Pen.Width, b - t - Pen.Width));
}

void Canvas::RoundRect(int l, int t, int r, int b, int ew, int eh) {
    applyFill();
    if (Pen.Style == PenStyle::psClear)
        painter_->setPen(Qt::NoPen);
    else
        painter_->setPen(QPen(ToQColor(Pen.Color), std::max(1, Pen.Width)));
    // One pixel is taken off the size because Qt's outline of a QRect reaches one pixel past it.
    // ew and eh are the width and height of the corner ellipse, hence the halving.
    painter_->drawRoundedRect(QRect(l, t, r - l - 1, b - t - 1), ew / 2.0, eh / 2.0, Qt::AbsoluteSize);
}

void Canvas::Ellipse(int l, int t, int r, int b) {
    applyFill();
    if (Pen.Style == PenStyle::psClear)
        painter_->setPen(Qt::NoPen);
    else
        painter_->setPen(QPen(ToQColor(Pen.Color), std::max(1, Pen.Width)));
    painter_->drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
}

void Canvas::Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    if (Pen.Style == PenStyle::psClear) return;
    const double cx = (l + r) / 2.0;
    const double cy = (t + b) / 2.0;
    constexpr double kDeg = 180.0 / 3.14159265358979323846;
    // y is negated because image y grows downward while Qt's angles turn counter-clockwise with y
    // upward: with centre (5, 5), the point (10, 5) gives 0 degrees and (5, 0) gives 90.
    const double a1 = std::atan2(-(y1 - cy), x1 - cx) * kDeg;
    const double a2 = std::atan2(-(y2 - cy), x2 - cx) * kDeg;
    // The span is brought into (0, 360], so equal rays give a whole ellipse rather than nothing.
    // Qt takes angles in sixteenths of a degree.
    double span = a2 - a1;
    while (span <= 0) span += 360.0;
    while (span > 360.0) span -= 360.0;
    painter_->setBrush(Qt::NoBrush);
    painter_->setPen(QPen(ToQColor(Pen.Color), std::max(1, Pen.Width), Qt::SolidLine, Qt::FlatCap));
    painter_->drawArc(QRect(l, t, r - l - 1, b - t - 1), Round(a1 * 16), Round(span * 16));
}

void Canvas::linePixels(TPoint a, TPoint b, bool includeEnd) {
    QPolygon pts;
    int x = a.X, y = a.Y;
    const int dx = std::abs(b.X - a.X), dy = -std::abs(b.Y - a.Y);
    const int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
    // A single error term steps both axes. From (0, 0) to (3, 1) it plots (0, 0), (1, 0) and (2,
    // 1), then stops at (3, 1), which is plotted only with includeEnd.
    int err = dx + dy;
    while (x != b.X || y != b.Y) {
        pts << QPoint(x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
    if (includeEnd) pts << QPoint(x, y);
    if (pts.isEmpty()) return;
    painter_->setPen(QPen(ToQColor(Pen.Color), 1));
    painter_->drawPoints(pts);
}

void Canvas::wideLine(TPoint a, TPoint b) {
    // Wide lines go to Qt whole, with round caps, so the end point is not left out as it is for
    // 1-pixel pens.
    painter_->setPen(QPen(ToQColor(Pen.Color), Pen.Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter_->drawLine(QPoint(a.X, a.Y), QPoint(b.X, b.Y));
}

void Canvas::LineTo(int x, int y) {
    const TPoint to{x, y};
    // A clear pen still moves the current position.
    if (Pen.Style != PenStyle::psClear) {
        if (Pen.Width <= 1)
            linePixels(pos_, to, false);
        else
            wideLine(pos_, to);
    }
    pos_ = to;
}

void Canvas::Polyline(const std::vector<TPoint>& pts) {
    if (pts.empty()) return;
    // The current position is saved and restored, so Polyline leaves it unchanged. Each segment
    // leaves out its end and the next segment starts there, so only the last point is missing.
    const TPoint saved = pos_;
    MoveTo(pts[0].X, pts[0].Y);
    for (std::size_t i = 1; i < pts.size(); ++i) LineTo(pts[i].X, pts[i].Y);
    pos_ = saved;
}

void Canvas::Polygon(const std::vector<TPoint>& pts) {
    // Fewer than 2 points draw nothing; where the outline crosses itself, the odd-even rule
    // decides what is filled.
    if (pts.size() < 2) return;
    applyFill();
    if (Pen.Style == PenStyle::psClear)
        painter_->setPen(Qt::NoPen);
    else
        painter_->setPen(QPen(ToQColor(Pen.Color), std::max(1, Pen.Width)));
    painter_->drawPolygon(toPolygon(pts), Qt::OddEvenFill);
}

void Canvas::SetPixel(int x, int y, TColor c) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
    painter_->fillRect(QRect(x, y, 1, 1), ToQColor(c));
}

TColor Canvas::GetPixel(int x, int y) const {
    // TColor(-1) is 0xFFFFFFFF, a value no pixel inside the image can give.
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return TColor(-1);
    return FromQColor(QColor(image_.pixel(x, y)));
}

void Canvas::DrawText(const QString& text, const TRect& r, unsigned format) {
    int flags = 0;
    // DT_CENTER wins over DT_RIGHT, and DT_LEFT, being 0, is what remains; DT_VCENTER, DT_BOTTOM
    // and DT_TOP work the same way, and DT_SINGLELINE wins over DT_WORDBREAK.
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (format & DT_VCENTER)
        flags |= Qt::AlignVCenter;
    else if (format & DT_BOTTOM)
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    if (format & DT_SINGLELINE)
        flags |= Qt::TextSingleLine;
    else if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    painter_->save();
    // A line of text is cut at the sides of its rectangle only: the marks above capitals (the
    // dots of Ö, Ä, Ü) and the letters below the line stay whole where the rectangle is lower
    // than the font.
    QRect clip(r.Left, r.Top, r.Width(), r.Height());
    if ((format & DT_SINGLELINE) && painter_->device()) {
        clip.setRect(r.Left, 0, r.Width(), painter_->device()->height());
        flags |= Qt::TextDontClip;
    }
    painter_->setClipRect(clip);
    painter_->setFont(Font);
    painter_->setPen(ToQColor(FontColor));
    painter_->drawText(QRect(r.Left, r.Top, r.Width(), r.Height()), flags, text);
    // Restoring drops the clip and the font, so later drawing is not cut.
    painter_->restore();
}

void Canvas::DrawFocusRect(const TRect& r) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    QPolygon pts;
    auto add = [&](int x, int y) {
        // Only pixels where x + y is even are touched, which gives the dotted look.
        if (((x + y) & 1) == 0) pts << QPoint(x, y);
    };
    for (int x = r.Left; x < r.Right; ++x) {
        add(x, r.Top);
        // A rectangle one pixel high or wide skips its second line, because XORing the same pixel
        // twice would undo it; for the same reason, the side loops below leave out the top and
        // bottom rows.
        if (r.Bottom - 1 != r.Top) add(x, r.Bottom - 1);
    }
    for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
        add(r.Left, y);
        if (r.Right - 1 != r.Left) add(r.Right - 1, y);
    }
    if (pts.isEmpty()) return;
    painter_->save();
    painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_->setPen(QPen(QColor(255, 255, 255), 1));
    painter_->drawPoints(pts);
    painter_->restore();
}

void Canvas::Draw(int x, int y, const QImage& img) { painter_->drawImage(QPoint(x, y), img); }

void Canvas::StretchDraw(const TRect& r, const QImage& img) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    painter_->drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), img);
}

// ------------------------------------------------------------------ edges

void DrawEdge(Canvas& c, TRect& rect, unsigned edge, unsigned flags) {
    // The function works on a copy, so the caller's rectangle changes only with BF_ADJUST.
    TRect r = rect;
    QPainter& p = c.Painter();
    const bool mono = flags & BF_MONO;
    const bool flat = flags & BF_FLAT;
    auto side = [&](TColor topLeft, TColor bottomRight) {
        const QColor tl = ToQColor(topLeft), br = ToQColor(bottomRight);
        if (r.Width() <= 0 || r.Height() <= 0) return;
        // The right and bottom lines own the corners they share with the others.
        if (flags & BF_LEFT) p.fillRect(QRect(r.Left, r.Top, 1, r.Height() - ((flags & BF_BOTTOM) ? 1 : 0)), tl);
        if (flags & BF_TOP) p.fillRect(QRect(r.Left, r.Top, r.Width() - ((flags & BF_RIGHT) ? 1 : 0), 1), tl);
        if (flags & BF_RIGHT) p.fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), br);
        if (flags & BF_BOTTOM) p.fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), br);
        if (flags & BF_LEFT) ++r.Left;
        if (flags & BF_TOP) ++r.Top;
        if (flags & BF_RIGHT) --r.Right;
        if (flags & BF_BOTTOM) --r.Bottom;
    };
    const unsigned outer = edge & BDR_OUTER;
    const unsigned inner = edge & BDR_INNER;
    // The outer ring comes first, then the inner one, each one pixel wide. Mono wins over flat,
    // and a sunken ring is dark at the top left and light at the bottom right.
    if (outer) {
        if (mono)
            side(clWindowFrame, clWindowFrame);
        else if (flat)
            side(clBtnShadow, clBtnShadow);
        else if (outer & BDR_RAISEDOUTER)
            side(cl3DLight, cl3DDkShadow);
        else
            side(clBtnShadow, clBtnHighlight);
    }
    if (inner) {
        if (mono)
            side(clWindow, clWindow);
        else if (flat)
            side(clBtnFace, clBtnFace);
        else if (inner & BDR_RAISEDINNER)
            side(clBtnHighlight, clBtnShadow);
        else
            side(cl3DDkShadow, cl3DLight);
    }
    if ((flags & BF_MIDDLE) && r.Width() > 0 && r.Height() > 0)
        p.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), ToQColor(mono ? clWindow : clBtnFace));
    if (flags & BF_ADJUST) rect = r;
}

// --------------------------------------------------------------- helpers

void PaintBuffered(QWidget* widget, TColor fill, const std::function<void(Canvas&)>& draw) {
    if (widget == nullptr || widget->width() <= 0 || widget->height() <= 0) return;
    QImage img(widget->size(), QImage::Format_RGB32);
    img.fill(ToQColor(fill));
    {
        // The block destroys the canvas, and its painter with it, before the image is copied to
        // the widget.
        Canvas c(img);
        c.Font = widget->font();
        draw(c);
    }
    QPainter p(widget);
    p.drawImage(QPoint(0, 0), img);
}

const QImage& SteelPattern() {
    // The pattern is built once, on the first call, and shared by every caller.
    static const QImage pattern = [] {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(ToQColor(clSilver));
        for (int y = 1; y < 8; y += 2)
            for (int x = 1; x < 8; x += 2) img.setPixel(x, y, qRgb(255, 255, 255));
        return img;
    }();
    return pattern;
}

bool IsAccel(QChar ch, const QString& caption) {
    int i = 0;
    while (true) {
        // A "&&" is skipped as a literal '&'. The first single '&' decides, and one at the very
        // end means there is no accelerator: in "Save && &Quit", 'q' matches.
        i = int(caption.indexOf(QLatin1Char('&'), i));
        if (i < 0 || i + 1 >= caption.size()) return false;
        const QChar next = caption.at(i + 1);
        if (next == QLatin1Char('&')) {
            i += 2;
            continue;
        }
        return next.toUpper() == ch.toUpper();
    }
}

bool CanFocus(const QWidget* w) { return w != nullptr && w->isVisible() && w->isEnabled(); }

unsigned CaptionFormat(TAlignment align, zbHorzAlign vert, bool multipleLines, bool wordWrap) {
    unsigned f = 0;
    // An unknown placement counts as centred and an unknown alignment as left: taCenter, zbha_Top
    // and a single line give DT_TOP | DT_SINGLELINE | DT_CENTER = 0x21.
    switch (vert) {
        case zbha_Top: f |= DT_TOP; break;
        case zbha_Bottom: f |= DT_BOTTOM; break;
        default: f |= DT_VCENTER; break;
    }
    if (!multipleLines) f |= DT_SINGLELINE;
    if (wordWrap) f |= DT_WORDBREAK;
    switch (align) {
        case taRightJustify: f |= DT_RIGHT; break;
        case taCenter: f |= DT_CENTER; break;
        default: f |= DT_LEFT; break;
    }
    return f;
}

void DrawCaption(Canvas& c, const QString& caption, const TRect& r, unsigned format, bool enabled,
                 TColor fontColor) {
    const QString text = caption.left(255);
    // The brush is clear while the caption is drawn and is left solid afterwards, whatever its
    // style was before.
    c.Brush.Style = BrushStyle::bsClear;
    if (enabled) {
        c.FontColor = fontColor;
        c.DrawText(text, r, format);
    } else {
        TRect moved = r;
        // The white copy is drawn first, so the grey text drawn last covers it everywhere except
        // along the lower right.
        OffsetRect(moved, 1, 1);
        c.FontColor = clWhite;
        c.DrawText(text, moved, format);
        c.FontColor = clDisabledText;
        c.DrawText(text, r, format);
    }
    c.Brush.Style = BrushStyle::bsSolid;
}

}  // namespace gdi
