/*
 * Hands decoded frames from the streaming thread to the main thread. FrameStore keeps the latest
 * frame and a count of frames put, each access under one mutex, and GraphVideoWidget reads the
 * latest frame on every paint while covering its owner and following its resizes.
 */
#include "controls/mediagraph/GraphVideoWidget.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include "controls/PictureDraw.h"

namespace mediagraph {

void FrameStore::Put(QImage frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    frame_ = std::move(frame);
    // Counts every put, including one that replaces a frame that was never painted.
    ++count_;
}

QImage FrameStore::Last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frame_;
}

std::optional<QSize> FrameStore::NativeSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (frame_.isNull()) return std::nullopt;
    return frame_.size();
}

std::uint64_t FrameStore::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

GraphVideoWidget::GraphVideoWidget(QWidget* owner, std::shared_ptr<FrameStore> frames)
    : QWidget(owner), frames_(std::move(frames)) {
    setObjectName("GraphVideo");
    // Every pixel is painted, either black or the frame, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (owner) {
        setGeometry(owner->rect());
        owner->installEventFilter(this);
    }
    show();
}

void GraphVideoWidget::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QImage frame = frames_->Last();
    if (frame.isNull())
        p.fillRect(rect(), Qt::black);
    else
        controls::DrawPicture(p, controls::ShownRegion(p, event->region()), rect(), rect(), frame);
}

bool GraphVideoWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

}  // namespace mediagraph
