// The media player's drawing window (`Panel_video`): the player decodes into a picture buffer of
// this panel through libvlc's video callbacks, and the panel paints the last picture inside the
// receiver's window (a grey background with its caption while there is none). The picture check
// and the snapshots read the real pixels through Picture().
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace receiver {

class TPlayerVideoPanel final : public QWidget {
    Q_OBJECT
public:
    explicit TPlayerVideoPanel(QWidget* parent = nullptr);
    ~TPlayerVideoPanel() override;

    // Size of the pictures asked of the player (RV32: 4 bytes per pixel, B G R X in memory).
    // Main thread, while no player draws here.
    void prepare(int width, int height);
    int pictureWidth() const { return width_; }
    int pictureHeight() const { return height_; }
    unsigned pitch() const { return static_cast<unsigned>(width_) * 4; }

    // The last picture shown (null before the first).
    QImage Picture() const;
    // Pictures the player handed over since prepare().
    long picturesShown() const;
    // Forgets the last picture (the panel shows its background again).
    void clearPicture();

    // libvlc's video callbacks; opaque is the panel. They run on the player's threads.
    static void* lockCallback(void* opaque, void** planes);
    static void unlockCallback(void* opaque, void* picture, void* const* planes);
    static void displayCallback(void* opaque, void* picture);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // The player's threads touch no Qt object: they copy the finished picture under the mutex and
    // raise a flag that a timer of the panel turns into a repaint.
    mutable std::mutex mutex_;  // frame_, hasFrame_ and shown_
    std::vector<std::uint8_t> buffer_;  // written by the player
    std::vector<std::uint8_t> frame_;   // the last picture handed over
    bool hasFrame_ = false;
    long shown_ = 0;
    std::atomic<bool> dirty_{false};
    QTimer repaint_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace receiver
