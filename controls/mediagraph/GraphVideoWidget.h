// The picture of the media graph: the last decoded frame, copied by the streaming thread into a
// frame store and painted by a widget on the main thread.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace mediagraph {

// Shared between the video sink's streaming thread (writes) and the main thread (reads).
class FrameStore {
public:
    // Streaming thread: keeps a deep copy of the frame.
    void Put(QImage frame);
    QImage Last() const;
    std::optional<QSize> NativeSize() const;
    std::uint64_t Count() const;

private:
    mutable std::mutex mutex_;
    QImage frame_;
    std::uint64_t count_ = 0;
};

// Fills its owner (follows its size) and paints the last frame stretched over it, black before
// the first frame.
class GraphVideoWidget final : public QWidget {
public:
    GraphVideoWidget(QWidget* owner, std::shared_ptr<FrameStore> frames);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<FrameStore> frames_;
};

}  // namespace mediagraph
