/*
 * The player writes each picture into buffer_ through the lock callback. The display callback
 * copies it into frame_ under the mutex and sets an atomic flag. A 40 ms panel timer turns that
 * flag into a repaint, and painting draws a copy of frame_ taken through Picture().
 */
#include "receiver/PlayerVideoPanel.h"

#include <QPainter>

#include <cstring>

namespace receiver {

TPlayerVideoPanel::TPlayerVideoPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("Panel_video");
    setMinimumSize(160, 120);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // At most 25 repaints a second, and only when a picture arrived since the last tick.
    repaint_.setInterval(40);
    QObject::connect(&repaint_, &QTimer::timeout, this, [this] {
        if (dirty_.exchange(false)) update();
    });
}

TPlayerVideoPanel::~TPlayerVideoPanel() = default;

void TPlayerVideoPanel::prepare(int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    width_ = width;
    height_ = height;
    // Four bytes per pixel: 720×576 gives 1,658,880 bytes; the last picture and the count start
    // over.
    buffer_.assign(static_cast<std::size_t>(width) * height * 4, 0);
    frame_.clear();
    hasFrame_ = false;
    shown_ = 0;
    if (!repaint_.isActive()) repaint_.start();
}

QImage TPlayerVideoPanel::Picture() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasFrame_) return QImage();
    QImage img(width_, height_, QImage::Format_RGB32);
    // Each row is pitch() bytes both in frame_ and in the RGB32 image.
    for (int y = 0; y < height_; ++y)
        std::memcpy(img.scanLine(y), frame_.data() + static_cast<std::size_t>(y) * pitch(), pitch());
    return img;
}

long TPlayerVideoPanel::picturesShown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

void TPlayerVideoPanel::clearPicture() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hasFrame_ = false;
    }
    update();
}

void* TPlayerVideoPanel::lockCallback(void* opaque, void** planes) {
    auto* self = static_cast<TPlayerVideoPanel*>(opaque);
    // A single plane; the returned picture id is unused by the other callbacks.
    planes[0] = self->buffer_.data();
    return nullptr;
}

void TPlayerVideoPanel::unlockCallback(void*, void*, void* const*) {}

void TPlayerVideoPanel::displayCallback(void* opaque, void*) {
    auto* self = static_cast<TPlayerVideoPanel*>(opaque);
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        // frame_ is a separate copy, so the player may fill buffer_ with the next picture while
        // the panel paints this one.
        self->frame_ = self->buffer_;
        self->hasFrame_ = true;
        ++self->shown_;
    }
    self->dirty_ = true;
}

void TPlayerVideoPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Picture() copies under the lock, so drawing holds no lock; the picture is scaled to the
    // panel.
    const QImage picture = Picture();
    if (picture.isNull()) {
        p.fillRect(rect(), QColor(160, 160, 164));
        p.setPen(Qt::black);
        p.drawText(rect(), Qt::AlignCenter, "VLC screen ----\nNo Video");
        return;
    }
    p.drawImage(rect(), picture);
}

}  // namespace receiver
