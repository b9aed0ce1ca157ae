// Shared drawing helpers of the custom controls.
//
// Colours are 32-bit values in the class-library convention: 0x00BBGGRR for
// plain colours, 0xFF0000nn for system colour nn (resolved through a fixed
// table of the classic window-system defaults when drawn).
//
// Canvas draws on a QImage with the window-system pixel rules: a rectangle
// excludes its right and bottom edges, LineTo excludes its end point, pens
// are aliased. Everything the controls paint goes through an off-screen
// image copied to the widget in one step (PaintBuffered).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QPainter;
class QWidget;

namespace gdi {
Q_NAMESPACE

// ---------------------------------------------------------------- colours
using TColor = std::uint32_t;

constexpr TColor clSystemColor = 0xFF000000u;

// Plain colours ($BBGGRR).
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
// The caption of a disabled control: greyed, yet read on the light faces and panels (silver,
// cream, aqua) as on white.
constexpr TColor clDisabledText = 0x666666;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours (0xFF000000 | index).
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

constexpr TColor RGB(int r, int g, int b) {
    return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}
constexpr int GetRValue(TColor c) { return int(c & 0xFF); }
constexpr int GetGValue(TColor c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(TColor c) { return int((c >> 16) & 0xFF); }

// The $BBGGRR value of a system colour index (classic defaults); 0 for an unknown index.
TColor GetSysColor(int index);
// A colour resolved to $BBGGRR (system colours through the table).
TColor ColorToRGB(TColor c);
QColor ToQColor(TColor c);
// The $BBGGRR value of a Qt colour.
TColor FromQColor(const QColor& c);

// ----------------------------------------------------------------- numbers
// Round half to even (the current rounding mode is never changed).
int Round(double v);
// a * b / c with a 64-bit product, rounded to the nearest integer (halves away
// from zero, as the window system does); -1 when c is 0 or the result does not fit.
int MulDiv(int a, int b, int c);

// ---------------------------------------------------------- shared enums
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)
// Vertical placement of a caption (the name is historical).
enum zbHorzAlign { zbha_Center, zbha_Top, zbha_Bottom };
Q_ENUM_NS(zbHorzAlign)
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
Q_ENUM_NS(TCheckBoxState)

// ------------------------------------------------------------ geometry
struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};
// Left/Top included, Right/Bottom excluded.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    friend bool operator==(const TRect&, const TRect&) = default;
};
inline TRect Rect(int l, int t, int r, int b) { return TRect{l, t, r, b}; }
inline TRect Bounds(int l, int t, int w, int h) { return TRect{l, t, l + w, t + h}; }
inline void InflateRect(TRect& r, int dx, int dy) {
    r.Left -= dx; r.Top -= dy; r.Right += dx; r.Bottom += dy;
}
inline void OffsetRect(TRect& r, int dx, int dy) {
    r.Left += dx; r.Top += dy; r.Right += dx; r.Bottom += dy;
}

// ------------------------------------------------------- text format flags
constexpr unsigned DT_TOP = 0x0000;
constexpr unsigned DT_LEFT = 0x0000;
constexpr unsigned DT_CENTER = 0x0001;
constexpr unsigned DT_RIGHT = 0x0002;
constexpr unsigned DT_VCENTER = 0x0004;
constexpr unsigned DT_BOTTOM = 0x0008;
constexpr unsigned DT_WORDBREAK = 0x0010;
constexpr unsigned DT_SINGLELINE = 0x0020;
constexpr unsigned DT_NOPREFIX = 0x0800;

// -------------------------------------------------------------- edges
constexpr unsigned BDR_RAISEDOUTER = 0x0001;
constexpr unsigned BDR_SUNKENOUTER = 0x0002;
constexpr unsigned BDR_RAISEDINNER = 0x0004;
constexpr unsigned BDR_SUNKENINNER = 0x0008;
constexpr unsigned BDR_OUTER = 0x0003;
constexpr unsigned BDR_INNER = 0x000C;
constexpr unsigned EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr unsigned EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr unsigned EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr unsigned EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr unsigned BF_LEFT = 0x0001;
constexpr unsigned BF_TOP = 0x0002;
constexpr unsigned BF_RIGHT = 0x0004;
constexpr unsigned BF_BOTTOM = 0x0008;
constexpr unsigned BF_TOPLEFT = BF_TOP | BF_LEFT;
constexpr unsigned BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
constexpr unsigned BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr unsigned BF_MIDDLE = 0x0800;
constexpr unsigned BF_ADJUST = 0x2000;
constexpr unsigned BF_FLAT = 0x4000;
constexpr unsigned BF_MONO = 0x8000;

// ------------------------------------------------------------- canvas
enum class PenStyle { psSolid, psClear };
enum class BrushStyle { bsSolid, bsClear };

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    PenStyle Style = PenStyle::psSolid;
};
struct TBrush {
    TColor Color = clWhite;
    BrushStyle Style = BrushStyle::bsSolid;
    // A pattern bitmap used instead of Color when set (tiled from the image origin).
    const QImage* Bitmap = nullptr;
};

// Drawing surface over a QImage. Pen, Brush, Font and FontColor work like the
// class library's canvas: every operation reads them when it runs.
class Canvas {
public:
    explicit Canvas(QImage& image);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    TPen Pen;
    TBrush Brush;
    QFont Font;
    TColor FontColor = clBlack;

    QImage& Image() { return image_; }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }

    // Brush only, right/bottom excluded.
    void FillRect(const TRect& r);
    // Brush inside, pen outline; right/bottom excluded.
    void Rectangle(int l, int t, int r, int b);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void RoundRect(int l, int t, int r, int b, int ew, int eh);
    void Ellipse(int l, int t, int r, int b);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    // Counter-clockwise arc of the ellipse in the box, from the ray through
    // (x1, y1) to the ray through (x2, y2).
    void Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2);
    void MoveTo(int x, int y) { pos_ = {x, y}; }
    // Line from the current position, end point excluded; the end becomes the current position.
    void LineTo(int x, int y);
    // Connected lines, the last point excluded.
    void Polyline(const std::vector<TPoint>& pts);
    void Polyline(std::initializer_list<TPoint> pts) { Polyline(std::vector<TPoint>(pts)); }
    // Closed filled polygon (alternate fill), outlined with the pen.
    void Polygon(const std::vector<TPoint>& pts);
    void Polygon(std::initializer_list<TPoint> pts) { Polygon(std::vector<TPoint>(pts)); }
    void SetPixel(int x, int y, TColor c);
    // $BBGGRR of a pixel; -1 (as TColor) outside the image.
    TColor GetPixel(int x, int y) const;
    // Text in the rectangle with DT_ flags, in Font and FontColor, transparent background.
    // '&' marks an accelerator (shown underlined) unless DT_NOPREFIX.
    void DrawText(const QString& text, const TRect& r, unsigned format);
    // Dotted inverted outline (drawing it twice restores the pixels).
    void DrawFocusRect(const TRect& r);
    void Draw(int x, int y, const QImage& img);
    void StretchDraw(const TRect& r, const QImage& img);

    // The underlying painter, for what the helpers above do not cover.
    QPainter& Painter();

private:
    void applyFill();
    void linePixels(TPoint a, TPoint b, bool includeEnd);
    void wideLine(TPoint a, TPoint b);

    QImage& image_;
    std::unique_ptr<QPainter> painter_;
    TPoint pos_;
};

// 3D edge like the window system's edge drawing: BDR_* in edge, BF_* in flags.
// With BF_ADJUST the rectangle shrinks by the width of every side drawn.
void DrawEdge(Canvas& c, TRect& r, unsigned edge, unsigned flags);

// Paints a widget through an off-screen image of its size: the image is first
// filled with `fill`, then `draw` paints it, then it is copied to the widget in
// one step. Call from paintEvent.
void PaintBuffered(QWidget* widget, TColor fill, const std::function<void(Canvas&)>& draw);

// The shared 8 x 8 steel brush: silver with white pixels at odd x and odd y.
const QImage& SteelPattern();

// True when `ch` is the accelerator of `caption` ("&x"; "&&" is a literal '&'), case-insensitive.
bool IsAccel(QChar ch, const QString& caption);

// --------------------------------------------------- shared control helpers
// The control can take the focus: enabled and shown (its whole parent chain).
bool CanFocus(const QWidget* w);
// DrawText flags of a control caption: vertical placement, single line unless
// `multipleLines`, word breaking with `wordWrap`, horizontal by `align`.
unsigned CaptionFormat(TAlignment align, zbHorzAlign vert, bool multipleLines, bool wordWrap);
// A caption as the controls draw it: at most 255 characters. Enabled: once in
// `fontColor`; disabled: engraved (white moved by (1, 1), then $808080).
void DrawCaption(Canvas& c, const QString& caption, const TRect& r, unsigned format, bool enabled,
                 TColor fontColor);

}  // namespace gdi
