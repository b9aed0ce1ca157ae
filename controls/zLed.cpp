/*
 * Draws a round, plain round or square lamp whose lit and dark colours come from a table indexed
 * by LedColorType, over the steel pattern or the parent's colour. One QTimer serves either
 * blinking, which toggles Lit on each tick, or a single pulse that lights the lamp and darkens it
 * at the first timeout. Blinking and pulsing exclude each other: freeTimer ends whichever runs,
 * and Pulse does nothing while blinking. For lctUser, the colour handlers may replace the table
 * colour on each paint. Clicks, mouse entry and leaving, and paints are passed on as signals.
 */
#include "controls/zLed.h"

#include <QMouseEvent>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <array>

namespace controls {

using namespace gdi;

namespace {

// One lit and one dark colour per LED colour.
struct LedColours {
    TColor lit;
    TColor dark;
};

// Rows must stay in the order of LedColorType, because LitColor and DarkColor index by the enum
// value.
constexpr std::array<LedColours, 9> kLedColours = {{
    {0x0000FF, 0x000080},  // lctRed
    {0xFF0000, 0x800000},  // lctBlue
    {0x00FF00, 0x008000},  // lctGreen
    {0x00FFFF, 0x008080},  // lctyellow
    {0xFF00FF, 0x800080},  // lctMangenta
    {0xC0C0C0, 0x000000},  // lctGrey
    {0xFFFF00, 0x808000},  // lctCyan
    {0xFFFFFF, 0x808080},  // lctWhite
    {0x0000FF, 0x000080},  // lctUser, before the window's handlers
}};

}  // namespace

TzLed::TzLed(QWidget* parent) : QWidget(parent) {
    // paintEvent covers the whole widget, background included, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    resize(17, 17);
}

TzLed::~TzLed() { freeTimer(); }

TColor TzLed::LitColor(LedColorType c) { return kLedColours[std::size_t(c)].lit; }
TColor TzLed::DarkColor(LedColorType c) { return kLedColours[std::size_t(c)].dark; }

// repaint, not update, shows the new state at once; OnChange fires only on a real change, so each
// blink tick fires it once.
void TzLed::setLit(bool v) {
    if (v == fLEDON) return;
    fLEDON = v;
    repaint();
    emit OnChange();
}

void TzLed::setLEDColor(LedColorType v) {
    // The same colour again (each measurement sets it) draws nothing; the user's colour is asked
    // for again at each setting.
    if (v == fLEDColor && v != lctUser) return;
    fLEDColor = v;
    update();
}

void TzLed::setLedStyle(LedStyleType v) {
    if (v == fStyle) return;
    fStyle = v;
    update();
}

void TzLed::setSteelLook(bool v) {
    fSteel = v;
    update();
}

// Disconnecting first keeps any timeout still pending from reaching this LED; deleteLater is
// needed because PulseEnd runs inside the timer's own timeout.
void TzLed::freeTimer() {
    if (fTimer == nullptr) return;
    fTimer->stop();
    fTimer->disconnect(this);
    fTimer->deleteLater();
    fTimer = nullptr;
    fPulsing = false;
}

// Expects fTimer to be null, so callers free any earlier timer first; the timer is parented to the
// LED.
void TzLed::startBlinkTimer() {
    fTimer = new QTimer(this);
    fTimer->setObjectName(QStringLiteral("fTimer"));
    fTimer->setInterval(fInterval);
    connect(fTimer, &QTimer::timeout, this, &TzLed::BlinkTimer);
    fTimer->start();
}

// Also cancels a running pulse. Turning blinking off leaves the lamp lit or dark as it last was.
void TzLed::setBlink(bool v) {
    if (v == fIsBlink) return;
    freeTimer();
    fIsBlink = v;
    if (fIsBlink) startBlinkTimer();
    repaint();
}

void TzLed::setBlinkInterval(int v) {
    if (v == fInterval) return;
    fInterval = v;
    // A running pulse keeps its own time; only the blink timer takes the new interval.
    if (fIsBlink) {
        freeTimer();
        // Restarting the timer begins a new period, so the next toggle comes one full interval
        // later.
        startBlinkTimer();
    }
    repaint();
}

void TzLed::BlinkTimer() { setLit(!fLEDON); }

// Pulse(3) lights the LED for 300 ms. A running pulse's timer is reused with its connection
// replaced, so only one PulseEnd follows.
void TzLed::Pulse(int Duration) {
    if (fIsBlink) return;
    if (fTimer == nullptr) {
        fTimer = new QTimer(this);
        fTimer->setObjectName(QStringLiteral("fTimer"));
    }
    fTimer->stop();
    fTimer->disconnect(this);
    fTimer->setInterval(Duration * 100);
    connect(fTimer, &QTimer::timeout, this, &TzLed::PulseEnd);
    fPulsing = true;
    fTimer->start();
    setLit(true);
}

void TzLed::PulseEnd() {
    freeTimer();
    setLit(false);
}

// A parent with a "Color" property convertible to quint32 (such as TzMovePanel) gives that colour;
// otherwise the parent's palette colour for its background role is used.
TColor TzLed::backgroundColor() const {
    const QWidget* p = parentWidget();
    if (p == nullptr) return clBtnFace;
    const QVariant v = p->property("Color");
    if (v.isValid() && v.canConvert<quint32>()) return TColor(v.value<quint32>());
    return FromQColor(p->palette().color(p->backgroundRole()));
}

void TzLed::paintEvent(QPaintEvent*) {
    const int W = width(), H = height();
    const TColor back = backgroundColor();
    TColor colour = fLEDON ? LitColor(fLEDColor) : DarkColor(fLEDColor);
    // Handlers receive the table colour by reference and may overwrite it before drawing.
    if (fLEDColor == lctUser) {
        if (fLEDON)
            emit OnGetOnColor(colour);
        else
            emit OnGetOffColor(colour);
    }
    PaintBuffered(this, back, [&](Canvas& c) {
        // Pen widths.
        const int v = std::clamp(W / 17, 1, 6);
        const int u = std::max(v / 2, 1);
        const TRect all = Rect(0, 0, W, H);
        // Background.
        c.Brush.Style = BrushStyle::bsSolid;
        if (fSteel) {
            c.Brush.Bitmap = &SteelPattern();
            c.FillRect(all);
            // Cleared so later fills use the brush colour, not the pattern.
            c.Brush.Bitmap = nullptr;
        } else {
            c.Brush.Color = back;
            c.FillRect(all);
        }
        // Lamp colour.
        c.Brush.Color = colour;
        c.Pen.Color = clBlack;
        c.Pen.Width = v;
        // Draws three arcs on an ellipse inset by 4v. It leaves the pen width and colour changed,
        // so each style calls it last.
        auto reflections = [&] {
            c.Pen.Width = u;
            c.Pen.Color = 0x808080;
            c.Arc(4 * v, 4 * v, W - 4 * v, H - 4 * v, W - 4 * v, H - 2 * v, W - 4 * v, H - 9 * v);
            c.Pen.Color = clWhite;
            c.Arc(4 * v, 4 * v, W - 4 * v, H - 4 * v, 8 * v, 0, 7 * v, 9 * v);
            c.Pen.Color = 0xC0C0C0;
            c.Arc(4 * v, 4 * v, W - 4 * v, H - 4 * v, 8 * v, 0, 7 * v, 8 * v);
        };
        // Lamp.
        switch (fStyle) {
            case lstRound: {
                c.Ellipse(0, 0, W, H);
                c.Pen.Color = 0xC0C0C0;
                c.Ellipse(v, v, W - v, H - v);
                c.Pen.Color = 0x808080;
                c.Arc(v, v, W - v, H - v, v, H - v, W - v, v);
                c.Pen.Color = clBlack;
                c.Ellipse(2 * v, 2 * v, W - 2 * v, H - 2 * v);
                const int cx = W / 2, cy = H / 2;
                c.Arc(v, v, W - v, H - v, cx + 3 * v, v, cx - 3 * v, v);
                c.Arc(v, v, W - v, H - v, cx - 3 * v, H - v, cx + 3 * v, H - v);
                c.Arc(v, v, W - v, H - v, v, cy - 3 * v, v, cy + 3 * v);
                c.Arc(v, v, W - v, H - v, W - v, cy + 3 * v, W - v, cy - 3 * v);
                reflections();
                break;
            }
            case lstSimpleRound:
                c.Ellipse(0, 0, W, H);
                reflections();
                break;
            case lstSquare: {
                // The square style fills the whole control with the lamp colour, covering the
                // background just drawn.
                c.FillRect(all);
                c.Polyline({{v - 1, v - 1}, {W - 1, v - 1}, {W - 1, H - 1}, {v - 1, H - 1}, {v - 1, v - 1}});
                c.Polyline({{3 * v - 1, 3 * v - 1},
                            {W - 1 - 2 * v, 3 * v - 1},
                            {W - 1 - 2 * v, H - 1 - 2 * v},
                            {3 * v - 1, H - 1 - 2 * v},
                            {3 * v - 1, 3 * v - 1}});
                c.Pen.Color = 0xC0C0C0;
                c.Polyline({{2 * v - 1, H - v - 1}, {2 * v - 1, 2 * v - 1}, {W - 2 * v + 1, 2 * v - 1}});
                c.Pen.Color = 0x808080;
                c.Polyline({{W - v - 1, 3 * v - 1}, {W - v - 1, H - v - 1}, {2 * v - 1, H - v - 1}});
                c.Brush.Color = 0x808080;
                c.FillRect(Rect(W - 6 * v, H - 5 * v, W - 4 * v, H - 4 * v));
                c.FillRect(Rect(W - 9 * v, H - 5 * v, W - 7 * v, H - 4 * v));
                // The two small rectangles use a one-pixel pen, whatever v is.
                c.Pen.Width = 1;
                c.Brush.Color = clWhite;
                c.Pen.Color = clWhite;
                c.Rectangle(4 * v, 4 * v, 6 * v, 5 * v);
                c.Brush.Color = 0xC0C0C0;
                c.Pen.Color = 0xC0C0C0;
                c.Rectangle(7 * v, 4 * v, 9 * v, 5 * v);
                break;
            }
        }
    });
    emit OnPaint();
}

void TzLed::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    emit OnMouseEnter();
}

void TzLed::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    emit OnMouseLeave();
}

void TzLed::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) fPressed = true;
    QWidget::mousePressEvent(e);
}

void TzLed::mouseReleaseEvent(QMouseEvent* e) {
    // A click is a left press and release with the pointer still inside; a release outside clears
    // the press without a click.
    const bool click = e->button() == Qt::LeftButton && fPressed && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton) fPressed = false;
    if (click) emit OnClick();
    QWidget::mouseReleaseEvent(e);
}

void MakeStatusLed(TzLed* led) {
    led->setFixedSize(21, 21);
    led->setLEDColor(TzLed::lctRed);
    led->setSteelLook(true);
    // Lit before hiding, so the LED shows lit red when first shown.
    led->setLit(true);
    QSizePolicy keep = led->sizePolicy();
    // Keeps the LED's place in a layout while it is hidden.
    keep.setRetainSizeWhenHidden(true);
    led->setSizePolicy(keep);
    led->hide();
}

}  // namespace controls
