#include "receiver/AuthorMark.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace receiver {

namespace {

// Frame k: the dish with the first k of its waves lit (none on the first frame, all on the last
// but one, then fading).
QImage frame(int k) {
    QImage img(AuthorMark::kWidth, AuthorMark::kHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The dish: a bowl facing up and right on a short stand.
    const QColor steel(200, 200, 210);
    p.setPen(QPen(steel, 1.5));
    p.setBrush(QColor(90, 90, 110));
    QPainterPath bowl;
    bowl.moveTo(3, 10);
    bowl.quadTo(6, 22, 18, 20);
    bowl.closeSubpath();
    p.drawPath(bowl);
    p.drawLine(QPointF(10, 19), QPointF(8, 23));
    p.drawLine(QPointF(4, 23), QPointF(13, 23));
    // The feed arm and its horn.
    p.drawLine(QPointF(8, 16), QPointF(16, 9));
    p.setBrush(QColor(255, 170, 0));
    p.drawEllipse(QPointF(16.5, 8.5), 1.8, 1.8);
    // The waves: arcs around the horn, lit up to k, the oldest fading on the last frame.
    constexpr int kWaves = AuthorMark::kFrameCount - 2;
    p.setBrush(Qt::NoBrush);
    for (int w = 0; w < kWaves; ++w) {
        int alpha = 0;
        if (k >= 1 && k <= kWaves && w < k) alpha = 255 - 40 * (k - 1 - w);
        else if (k == kWaves + 1) alpha = 60;
        if (alpha <= 0) continue;
        p.setPen(QPen(QColor(80, 220, 80, alpha), 1.5));
        const double r = 5.0 + 6.0 * w;
        p.drawArc(QRectF(16.5 - r, 8.5 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    return img;
}

}  // namespace

AuthorMark::AuthorMark() : frames_(Frames()) {
    timer_.setInterval(kFrameMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { next(); });
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { Stop(); });
}

AuthorMark::~AuthorMark() { Stop(); }

std::vector<QImage> AuthorMark::Frames() {
    std::vector<QImage> out;
    for (int k = 0; k < kFrameCount; ++k) out.push_back(frame(k));
    return out;
}

void AuthorMark::Start(QLabel* picture) {
    if (!picture) return;
    if (picture_ == picture && Running()) return;
    picture_ = picture;
    frame_ = 0;
    show();
    timer_.start();
}

void AuthorMark::Stop() { timer_.stop(); }

void AuthorMark::next() {
    if (!picture_) {
        Stop();
        return;
    }
    frame_ = (frame_ + 1) % kFrameCount;
    show();
}

void AuthorMark::show() {
    if (picture_) picture_->setPixmap(QPixmap::fromImage(frames_[static_cast<std::size_t>(frame_)]));
}

}  // namespace receiver
