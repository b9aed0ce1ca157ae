#include "controls/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace controls {

QRect FitWindowOnArea(QPoint framePos, QSize client, QMargins frame, QRect area, QSize minimum) {
    const int extraW = frame.left() + frame.right(), extraH = frame.top() + frame.bottom();
    const int w = std::max(std::min(client.width(), area.width() - extraW), minimum.width());
    const int h = std::max(std::min(client.height(), area.height() - extraH), minimum.height());
    // The frame's corner: onto the area, the right and bottom edges first, so that a frame larger
    // than the area keeps its title bar and left edge on it.
    const int fx = std::max(std::min(framePos.x(), area.right() + 1 - (w + extraW)), area.left());
    const int fy = std::max(std::min(framePos.y(), area.bottom() + 1 - (h + extraH)), area.top());
    return {fx + frame.left(), fy + frame.top(), w, h};
}

QMargins FrameMargins(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle && handle->handle() ? handle->frameMargins() : QMargins();
}

namespace {

// Keeps a placement and makes it again while the frame's margins come in from the window system.
class WindowPlacer final : public QObject {
public:
    WindowPlacer(QWidget& window, QPoint framePos, QSize client)
        : QObject(&window), window_(&window), framePos_(framePos), client_(client) {
        setObjectName("WindowPlacer");
        window.installEventFilter(this);
    }

    void apply() {
        if (!window_) return;
        QWidget& w = *window_;
        used_ = FrameMargins(w);
        QScreen* screen = QGuiApplication::screenAt(framePos_);
        if (!screen) screen = w.screen();
        if (!screen) screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(framePos_, client_.grownBy(used_));
        const QRect r = FitWindowOnArea(framePos_, client_, used_, area, w.minimumSize());
        w.setGeometry(r);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && tries_ > 0) {
            switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
                if (window_->isVisible() && !window_->isMaximized() && !window_->isFullScreen() &&
                    FrameMargins(*window_) != used_) {
                    --tries_;
                    apply();
                }
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
    QPoint framePos_;
    QSize client_;
    QMargins used_;
    // A window manager that keeps changing its frame is followed a few times only.
    int tries_ = 4;
};

}  // namespace

void PlaceWindow(QWidget& window, QPoint framePos, QSize client) {
    // One placement per window: a new one replaces the one before.
    delete window.findChild<QObject*>("WindowPlacer", Qt::FindDirectChildrenOnly);
    auto* placer = new WindowPlacer(window, framePos, client);
    placer->apply();
}

}  // namespace controls
