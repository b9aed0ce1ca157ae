#include "receiver/PlayerVideoPanel.h"

#include <QMetaObject>
#include <QPainter>

#include <cstring>

namespace receiver {

TPlayerVideoPanel::TPlayerVideoPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("Panel_video");
    setMinimumSize(160, 120);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TPlayerVideoPanel::~TPlayerVideoPanel() = default;

void TPlayerVideoPanel::prepare(int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    width_ = width;
    height_ = height;
    buffer_.assign(static_cast<std::size_t>(width) * height * 4, 0);
    shown_ = 0;
}

QImage TPlayerVideoPanel::Picture() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return front_;
}

long TPlayerVideoPanel::picturesShown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

void TPlayerVideoPanel::clearPicture() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        front_ = QImage();
    }
    update();
}

void* TPlayerVideoPanel::lockCallback(void* opaque, void** planes) {
    auto* self = static_cast<TPlayerVideoPanel*>(opaque);
    planes[0] = self->buffer_.data();
    return nullptr;
}

void TPlayerVideoPanel::unlockCallback(void*, void*, void* const*) {}

void TPlayerVideoPanel::displayCallback(void* opaque, void*) {
    auto* self = static_cast<TPlayerVideoPanel*>(opaque);
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        QImage img(self->width_, self->height_, QImage::Format_RGB32);
        for (int y = 0; y < self->height_; ++y)
            std::memcpy(img.scanLine(y), self->buffer_.data() + static_cast<std::size_t>(y) * self->pitch(), self->pitch());
        self->front_ = std::move(img);
        ++self->shown_;
    }
    QMetaObject::invokeMethod(self, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void TPlayerVideoPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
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
