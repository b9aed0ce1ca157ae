// The media player's drawing window (`Panel_video`): the player decodes into a picture buffer of
// this panel through libvlc's video callbacks, and the panel paints the last picture inside the
// program's window (a grey background with its caption while there is none). The picture check
// and the snapshots read the real pixels through Picture().
#pragma once

#include <vlc/vlc.h>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vortle {
class VlcLibrary;
}

namespace controls {

class TPlayerVideoPanel final : public QWidget {
    Q_OBJECT
public:
    explicit TPlayerVideoPanel(QWidget* parent = nullptr);
    ~TPlayerVideoPanel() override;

    // Size of the pictures asked of the player (RV32: 4 bytes per pixel, B G R X in memory).
    // Main thread, while no player draws here. With the format callback below the player sets the
    // size itself (prepare(0, 0) then only forgets the last picture).
    void prepare(int width, int height);
    int pictureWidth() const { return width_.load(); }
    int pictureHeight() const { return height_.load(); }
    unsigned pitch() const { return static_cast<unsigned>(width_.load()) * 4; }

    // A size the player can always convert to when it must be given one in advance: the panel's
    // laid-out size made even, at least 64 x 48 and at most 1920 x 1080.
    static QSize FixedPictureSize(QSize panel);

    // The last picture shown (null before the first).
    QImage Picture() const;
    // Pictures the player handed over since prepare().
    long picturesShown() const;
    // Forgets the last picture (the panel shows its background again).
    void clearPicture();
    // The shape the picture is shown in: width / height (4/3, 16/9), or 0 for the picture's own
    // (its width / height as decoded). The picture is as large as the panel holds in that shape,
    // centred, the rest of the panel black.
    void setAspectRatio(double ratio);
    double aspectRatio() const { return aspect_; }
    // Where a picture of that size is drawn in a panel of that size.
    static QRect PictureRect(QSize panel, QSize picture, double ratio);
    // The text on the background while there is no picture.
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }

    // libvlc's video callbacks; opaque is the panel. They run on the player's threads.
    static void* lockCallback(void* opaque, void** planes);
    static void unlockCallback(void* opaque, void* picture, void* const* planes);
    static void displayCallback(void* opaque, void* picture);
    // libvlc's format callback: the pictures come at the stream's own size (the player only
    // converts the colours, never scales: it cannot build a scaler to every size), and the panel
    // scales them when it paints. opaque points to the panel.
    static unsigned formatCallback(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                                   unsigned* lines);
    static void cleanupCallback(void* opaque);
    // A chroma (four characters) of pictures held by the graphics card: the format callback
    // refuses them.
    static bool IsHardwareSurface(const char* chroma);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // The player's threads touch no Qt object: the player draws each picture into one of a few
    // picture stores (never the one shown), hands it over by its number under the mutex and raises
    // a flag that a timer of the panel turns into a repaint. No picture is copied.
    void setSize(int width, int height);  // under mutex_
    int writeSlot() const;                // under mutex_: the store the player draws into next
    void sizeSlot(int slot);              // under mutex_: the store at the pictures' size

    static constexpr int kSlots = 3;
    mutable std::mutex mutex_;  // everything below but the atomics and the timer
    std::size_t pictureBytes_ = 0;
    std::array<std::vector<std::uint8_t>, kSlots> slots_;
    std::array<bool, kSlots> drawing_{};          // locked by the player, not yet handed over
    std::array<std::uint64_t, kSlots> lockedAt_{};  // order of the locks
    std::uint64_t locks_ = 0;
    int lastLocked_ = -1;
    int shownSlot_ = -1;  // the last picture handed over
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    bool hasFrame_ = false;
    long shown_ = 0;
    std::atomic<bool> dirty_{false};
    QTimer repaint_;
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    QString caption_ = QStringLiteral("VLC screen ----\nNo Video");
    double aspect_ = 0;
};

// The player's pictures directed into a panel: libvlc's video-callback entry points, looked up by
// name in the library file the binding loaded (none when the binding was made some other way, as
// with a stand-in library in tests).
class PlayerVideoOutput {
public:
    // After the binding loaded its library.
    void Resolve(const vortle::VlcLibrary& lib, const char* libraryFile = "libvlc.so.5");
    void Reset();
    bool Available() const { return setCallbacks_ && (setFormatCallbacks_ || setFormat_); }
    // The player decodes into panel: at the stream's own size when the library lets the format be
    // chosen per stream, else at the panel's fixed size. False when no callbacks were found.
    bool Attach(libvlc_media_player_t* player, TPlayerVideoPanel* panel) const;

private:
    using VideoSetCallbacks = void (*)(libvlc_media_player_t*, libvlc_video_lock_cb, libvlc_video_unlock_cb,
                                       libvlc_video_display_cb, void*);
    using VideoSetFormat = void (*)(libvlc_media_player_t*, const char*, unsigned, unsigned, unsigned);
    using VideoSetFormatCallbacks = void (*)(libvlc_media_player_t*, libvlc_video_format_cb, libvlc_video_cleanup_cb);
    VideoSetCallbacks setCallbacks_ = nullptr;
    VideoSetFormat setFormat_ = nullptr;
    VideoSetFormatCallbacks setFormatCallbacks_ = nullptr;
};

}  // namespace controls
