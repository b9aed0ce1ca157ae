#include "controls/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "common/ScreenPlacement.h"

namespace controls {

namespace {

vortle::ScreenRect plain(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
vortle::ScreenSize plain(QSize s) { return {s.width(), s.height()}; }
vortle::ScreenPoint plain(QPoint p) { return {p.x(), p.y()}; }
QPoint qt(vortle::ScreenPoint p) { return {p.x, p.y}; }

std::vector<QRect> freeAreas() {
    std::vector<QRect> out;
    for (QScreen* s : QGuiApplication::screens()) out.push_back(s->availableGeometry());
    return out;
}

std::vector<vortle::ScreenRect> plain(const std::vector<QRect>& rects) {
    std::vector<vortle::ScreenRect> out;
    for (const QRect& r : rects) out.push_back(plain(r));
    return out;
}

// The window's frame as the platform knows it: its client area with the frame's margins (none
// before it is framed).
QRect frameOf(const QWidget& window) { return window.geometry().marginsAdded(FrameMargins(window)); }

// Frame margins of `window`, or of `other` while the window manager has not framed `window` yet.
QMargins marginsOf(const QWidget& window, const QWidget& other) {
    const QMargins m = FrameMargins(window);
    return m.isNull() ? FrameMargins(other) : m;
}

// Puts the window's frame, not its client area, with its top-left corner at `at`. A framed window
// gets its client area at the frame's margins from there. Before the frame is known: a window not
// made yet takes a position as its frame's (QWidget::move); a made window not shown yet gets its
// client area there, so that showing it leaves the place alone, and the frame's position on its
// platform window, where the window manager maps the frame; a shown window is moved by its
// frame's corner (the window manager puts the frame there, whatever its size turns out to be).
void moveFrame(QWidget& window, QPoint at) {
    QWindow* handle = window.windowHandle();
    if (!handle) {
        window.move(at);
        return;
    }
    const QMargins m = FrameMargins(window);
    if (!m.isNull()) {
        window.setGeometry(QRect(at + QPoint(m.left(), m.top()), window.size()));
        return;
    }
    if (!handle->isVisible()) {
        window.move(at);
        handle->resize(window.size());
    }
    handle->setFramePosition(at);
}

// The place PlaceWindow gives the window from the frame's corner `wanted`, with its size, its
// frame as known now and the screens.
vortle::WindowPlace placeFor(const QWidget& window, QPoint wanted) {
    const QMargins m = FrameMargins(window);
    return vortle::PlaceFrame(plain(wanted), plain(window.size()), plain(window.minimumSize()),
                              {m.left(), m.top(), m.right(), m.bottom()}, plain(freeAreas()));
}

void placeAt(QWidget& window, const vortle::WindowPlace& place) {
    const QSize client(place.client.width, place.client.height);
    if (client != window.size()) window.resize(client);
    moveFrame(window, qt(place.frame));
}

// A window placed before the window manager framed it was placed by its client area's size alone,
// and while the frame is made the toolkit's copy of the window's geometry lags the X server's (a
// resize meanwhile sends a stale place). Until the window has stood framed where its wanted corner
// puts it for a while, it is looked at a few times a second and placed again whenever it is not
// there; ten seconds at most (an X11 window manager that never frames it, or another platform).
// Placed again before that, the newest wanted corner counts; moved by the program itself once
// framed, the program's place counts.
class PlaceWhenFramed : public QObject {
public:
    PlaceWhenFramed(QWidget& window, QPoint wanted) : QObject(&window), window_(window), wanted_(wanted) {
        setObjectName("PlaceWhenFramed");
        window.installEventFilter(this);
        look_.setInterval(50);
        connect(&look_, &QTimer::timeout, this, [this] { look(); });
        look_.start();
    }
    void want(QPoint wanted) {
        wanted_ = wanted;
        steady_ = 0;
    }
    // Placed by other means since (beside another window): that place counts.
    void drop() { done(); }
    bool eventFilter(QObject*, QEvent* e) override {
        // A move the program asks for (not one the platform reports) of a framed window.
        if (e->type() == QEvent::Move && !e->spontaneous() && !placing_ && window_.isVisible() &&
            !FrameMargins(window_).isNull())
            done();
        return false;
    }

private:
    void look() {
        if (++looks_ > 200) return done();
        if (!window_.isVisible() || FrameMargins(window_).isNull()) return;
        const vortle::WindowPlace place = placeFor(window_, wanted_);
        if (frameOf(window_).topLeft() == qt(place.frame) && plain(window_.size()) == place.client) {
            if (++steady_ >= 6) done();
            return;
        }
        steady_ = 0;
        placing_ = true;
        placeAt(window_, place);
        placing_ = false;
    }
    void done() {
        look_.stop();
        window_.removeEventFilter(this);
        deleteLater();
        // No longer one of the window's children: a later placement is not this one's.
        setParent(nullptr);
    }
    QWidget& window_;
    QPoint wanted_;
    QTimer look_;
    int looks_ = 0;
    int steady_ = 0;
    bool placing_ = false;
};

}  // namespace

int ScreenHolding(const QRect& rect, const std::vector<QRect>& screens) {
    return vortle::ScreenHolding(plain(rect), plain(screens));
}

QPoint PlaceOnScreen(QPoint wanted, QSize frame, const QRect& screen) {
    return qt(vortle::PlaceOnScreen(plain(wanted), plain(frame), plain(screen)));
}

QMargins FrameMargins(const QWidget& window) {
    // The platform window's own (the widget's copy of them is not renewed once taken, even when
    // it was taken before the window manager framed the window).
    const QWindow* handle = window.windowHandle();
    if (!handle || !handle->handle()) return {};
    const QMargins m = handle->frameMargins();
    // Before the window manager has framed the window, X11 measures the bare window against its
    // own geometry: no left and top widths, right and bottom ones of any sign. Not a frame yet.
    if (m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0) return {};
    if (m.left() == 0 && m.top() == 0) return {};
    return m;
}

QMargins FrameMarginsOrRoom(const QWidget& window) {
    const QMargins m = FrameMargins(window);
    if (!m.isNull() || window.windowFlags().testFlag(Qt::FramelessWindowHint)) return m;
    return QMargins(8, 40, 8, 8);
}

std::optional<vortle::settings::WindowRoom> RoomToPlace(QWidget& window, QPoint wanted) {
    if (QLayout* l = window.layout()) l->activate();
    const std::vector<QRect> screens = freeAreas();
    const QMargins m = FrameMarginsOrRoom(window);
    const vortle::WindowPlace place = vortle::PlaceFrame(plain(wanted), plain(window.size()), plain(window.minimumSize()),
                                                         {m.left(), m.top(), m.right(), m.bottom()}, plain(screens));
    if (place.screen < 0) return std::nullopt;
    const QSize frame = QSize(place.client.width, place.client.height).grownBy(m);
    return vortle::settings::WindowRoom{plain(screens[static_cast<std::size_t>(place.screen)]), plain(frame)};
}

void PlaceWindow(QWidget& window, std::optional<QPoint> wanted) {
    if (QLayout* l = window.layout()) l->activate();
    const QPoint from = wanted.value_or(frameOf(window).topLeft());
    placeAt(window, placeFor(window, from));
    if (!FrameMargins(window).isNull() || window.windowFlags().testFlag(Qt::FramelessWindowHint)) return;
    if (QObject* later = window.findChild<QObject*>("PlaceWhenFramed", Qt::FindDirectChildrenOnly))
        static_cast<PlaceWhenFramed*>(later)->want(from);
    else
        new PlaceWhenFramed(window, from);
}

QSize RoomOnScreenOf(const QWidget& window, const QWidget& onScreenOf) {
    const std::vector<QRect> screens = freeAreas();
    const int k = ScreenHolding(frameOf(onScreenOf), screens);
    if (k < 0) return {};
    return screens[static_cast<std::size_t>(k)].size().shrunkBy(marginsOf(window, onScreenOf));
}

void PlaceBesideWindow(QWidget& window, const QWidget& mainWindow) {
    const std::vector<QRect> screens = freeAreas();
    const QRect main = frameOf(mainWindow);
    const int k = ScreenHolding(main, screens);
    if (k < 0) return;
    const QRect& screen = screens[static_cast<std::size_t>(k)];
    // A place asked earlier by PlaceWindow, still waiting for the frame, would take it back.
    if (QObject* earlier = window.findChild<QObject*>("PlaceWhenFramed", Qt::FindDirectChildrenOnly))
        static_cast<PlaceWhenFramed*>(earlier)->drop();
    const QMargins m = marginsOf(window, mainWindow);
    window.resize(window.size().boundedTo(screen.size().shrunkBy(m)));
    moveFrame(window, qt(vortle::PlaceBeside(plain(main), plain(window.size().grownBy(m)), plain(screen))));
}

int RoomBesideWindow(const QWidget& window, const QWidget& mainWindow) {
    const std::vector<QRect> screens = freeAreas();
    const QRect main = frameOf(mainWindow);
    const int k = ScreenHolding(main, screens);
    if (k < 0) return 0;
    const QRect& screen = screens[static_cast<std::size_t>(k)];
    const int right = screen.x() + screen.width() - (main.x() + main.width());
    const int left = main.x() - screen.x();
    const QMargins m = marginsOf(window, mainWindow);
    return std::max(0, std::max(right, left) - m.left() - m.right());
}

}  // namespace controls
