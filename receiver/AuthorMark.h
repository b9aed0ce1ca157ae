// The author's mark in the quit panel: a small dish sending waves, drawn here frame by frame and
// played in a loop from start-up until the program quits.
#pragma once

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <vector>

namespace receiver {

class AuthorMark : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 48;
    static constexpr int kHeight = 24;
    static constexpr int kFrameCount = 6;
    static constexpr int kFrameMs = 150;

    AuthorMark();
    ~AuthorMark() override;

    // Shows the first frame on the picture and plays the frames in a loop (a second call while
    // playing changes nothing). Stops by itself when the application quits.
    void Start(QLabel* picture);
    // The frame shown stays on the picture.
    void Stop();
    bool Running() const { return timer_.isActive(); }
    int CurrentFrame() const { return frame_; }

    // The frames of the animation, kWidth x kHeight each.
    static std::vector<QImage> Frames();

private:
    void next();
    void show();

    QTimer timer_;
    QPointer<QLabel> picture_;
    std::vector<QImage> frames_;
    int frame_ = 0;
};

}  // namespace receiver
