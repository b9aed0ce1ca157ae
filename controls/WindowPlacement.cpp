#include "controls/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace controls {

namespace {

std::vector<QRect> freeAreas() {
    std::vector<QRect> out;
    for (QScreen* s : QGuiApplication::screens()) out.push_back(s->availableGeometry());
    return out;
}

long long squaredDistance(QPoint p, const QRect& r) {
    const long long dx = std::clamp(p.x(), r.left(), r.right()) - p.x();
    const long long dy = std::clamp(p.y(), r.top(), r.bottom()) - p.y();
    return dx * dx + dy * dy;
}

// Per axis: the start moved the least to put [v, v + size) inside [start, start + length), or the
// start of the range when the size does not fit.
int inside(int v, int size, int start, int length) {
    if (size >= length) return start;
    return std::clamp(v, start, start + length - size);
}

// Frame margins of `window`, or of `other` while the window manager has not framed `window` yet.
QMargins marginsOf(const QWidget& window, const QWidget& other) {
    const QMargins m = FrameMargins(window);
    return m.isNull() ? FrameMargins(other) : m;
}

// Places the window once more when the window manager has given it its frame: a window placed
// before it was framed was placed by its client area's size alone. A window manager that frames
// the window where its client area already is (an X11 reparenting window manager) moves nothing,
// so the frame is also looked for a few times a second for a while (ten seconds at most).
class PlaceWhenFramed : public QObject {
public:
    explicit PlaceWhenFramed(QWidget& window) : QObject(&window), window_(window) {
        setObjectName("PlaceWhenFramed");
        window.installEventFilter(this);
        look_.setInterval(50);
        connect(&look_, &QTimer::timeout, this, [this] {
            if (++looks_ > 200) done(false);
            else if (window_.isVisible() && !FrameMargins(window_).isNull()) done(true);
        });
        look_.start();
    }
    bool eventFilter(QObject*, QEvent* e) override {
        const QEvent::Type t = e->type();
        if ((t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show) && !FrameMargins(window_).isNull())
            done(true);
        return false;
    }

private:
    void done(bool framed) {
        look_.stop();
        window_.removeEventFilter(this);
        deleteLater();
        if (framed) PlaceWindow(window_);
    }
    QWidget& window_;
    QTimer look_;
    int looks_ = 0;
};

}  // namespace

int ScreenHolding(const QRect& rect, const std::vector<QRect>& screens) {
    int best = -1;
    long long bestArea = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const QRect common = rect.intersected(screens[i]);
        const long long area = static_cast<long long>(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0) return best;
    long long nearest = std::numeric_limits<long long>::max();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const long long d = squaredDistance(rect.center(), screens[i]);
        if (d < nearest) {
            nearest = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

QPoint PlaceOnScreen(QPoint wanted, QSize frame, const QRect& screen) {
    return {inside(wanted.x(), frame.width(), screen.x(), screen.width()),
            inside(wanted.y(), frame.height(), screen.y(), screen.height())};
}

QPoint PlaceBeside(const QRect& mainFrame, QSize frame, const QRect& screen) {
    int x = mainFrame.x() + mainFrame.width();  // right of the main window
    if (x + frame.width() > screen.x() + screen.width()) {
        x = mainFrame.x() - frame.width();  // left of it
        if (x < screen.x()) x = mainFrame.x() + mainFrame.width() - frame.width();  // over it
    }
    return PlaceOnScreen({x, mainFrame.y()}, frame, screen);
}

QMargins FrameMargins(const QWidget& window) {
    const QRect f = window.frameGeometry(), g = window.geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

void PlaceWindow(QWidget& window, std::optional<QPoint> wanted) {
    if (QLayout* l = window.layout()) l->activate();
    const QMargins m = FrameMargins(window);
    const QPoint from = wanted.value_or(window.frameGeometry().topLeft());
    const std::vector<QRect> screens = freeAreas();
    const int k = ScreenHolding(QRect(from, window.size().grownBy(m)), screens);
    if (k < 0) {
        window.move(from);
        return;
    }
    const QRect& screen = screens[static_cast<std::size_t>(k)];
    const QSize room = screen.size().shrunkBy(m);
    if (window.width() > room.width() || window.height() > room.height())
        window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
    window.move(PlaceOnScreen(from, window.size().grownBy(m), screen));
    if (m.isNull() && !window.findChild<QObject*>("PlaceWhenFramed", Qt::FindDirectChildrenOnly))
        new PlaceWhenFramed(window);
}

QSize RoomOnScreenOf(const QWidget& window, const QWidget& onScreenOf) {
    const std::vector<QRect> screens = freeAreas();
    const int k = ScreenHolding(onScreenOf.frameGeometry(), screens);
    if (k < 0) return {};
    return screens[static_cast<std::size_t>(k)].size().shrunkBy(marginsOf(window, onScreenOf));
}

void PlaceBesideWindow(QWidget& window, const QWidget& mainWindow) {
    const std::vector<QRect> screens = freeAreas();
    const int k = ScreenHolding(mainWindow.frameGeometry(), screens);
    if (k < 0) return;
    const QRect& screen = screens[static_cast<std::size_t>(k)];
    const QMargins m = marginsOf(window, mainWindow);
    window.resize(window.size().boundedTo(screen.size().shrunkBy(m)));
    window.move(PlaceBeside(mainWindow.frameGeometry(), window.size().grownBy(m), screen));
}

int RoomBesideWindow(const QWidget& window, const QWidget& mainWindow) {
    const std::vector<QRect> screens = freeAreas();
    const int k = ScreenHolding(mainWindow.frameGeometry(), screens);
    if (k < 0) return 0;
    const QRect& screen = screens[static_cast<std::size_t>(k)];
    const QRect main = mainWindow.frameGeometry();
    const int right = screen.x() + screen.width() - (main.x() + main.width());
    const int left = main.x() - screen.x();
    const QMargins m = marginsOf(window, mainWindow);
    return std::max(0, std::max(right, left) - m.left() - m.right());
}

}  // namespace controls
