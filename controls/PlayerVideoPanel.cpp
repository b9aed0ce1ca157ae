/*
 * Receives the player's decoded pictures in memory and paints the latest one scaled into the
 * widget. The player's threads call the static callbacks under one mutex: formatCallback sets the
 * picture size, lockCallback hands out a store that is neither shown nor being written,
 * displayCallback makes it the one shown. A GUI timer turns new pictures into at most one update
 * per tick, and paintEvent draws the shown store under the same mutex. PlayerVideoOutput finds the
 * callback setters in the already loaded library and attaches a panel, calling prepare() before
 * setting the callbacks.
 */
#include "controls/PlayerVideoPanel.h"

#include <cmath>

#include <dlfcn.h>

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "common/VlcLibrary.h"
#include "controls/PictureDraw.h"

namespace controls {

TPlayerVideoPanel::TPlayerVideoPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("Panel_video");
    setMinimumSize(160, 120);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // 40 ms between checks: at most 25 repaints a second however fast pictures arrive; exchange
    // clears the flag so each new picture asks for one update.
    repaint_.setInterval(40);
    QObject::connect(&repaint_, &QTimer::timeout, this, [this] {
        if (dirty_.exchange(false)) update();
    });
}

TPlayerVideoPanel::~TPlayerVideoPanel() = default;

QSize TPlayerVideoPanel::FixedPictureSize(QSize panel) {
    // Clamped to 64..1920 by 48..1080 and rounded down to even: a panel of 801x601 gives 800x600,
    // one of 30x2000 gives 64x1080.
    const int w = std::clamp(panel.width(), 64, 1920) & ~1;
    const int h = std::clamp(panel.height(), 48, 1080) & ~1;
    return {w, h};
}

void TPlayerVideoPanel::setSize(int width, int height) {
    width_ = width;
    height_ = height;
    // Four bytes a pixel, in size_t: 1920x1080 needs 8,294,400 bytes.
    pictureBytes_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

int TPlayerVideoPanel::writeSlot() const {
    // The first store neither shown nor still being written; with every other store locked, the
    // one beside the shown picture is reused rather than the shown one.
    for (int i = 0; i < kSlots; ++i)
        if (i != shownSlot_ && !drawing_[static_cast<std::size_t>(i)]) return i;
    return shownSlot_ == 0 ? 1 : 0;  // never the picture shown
}

void TPlayerVideoPanel::sizeSlot(int slot) {
    std::vector<std::uint8_t>& s = slots_[static_cast<std::size_t>(slot)];
    // Resized and zeroed only when the picture size changed, so steady play reuses the same
    // memory.
    if (s.size() != pictureBytes_) s.assign(pictureBytes_, 0);
}

void TPlayerVideoPanel::prepare(int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    setSize(width, height);
    for (auto& s : slots_) s.clear();
    drawing_.fill(false);
    lastLocked_ = -1;
    shownSlot_ = -1;
    hasFrame_ = false;
    shown_ = 0;
    if (!repaint_.isActive()) repaint_.start();
}

QImage TPlayerVideoPanel::Picture() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasFrame_ || shownSlot_ < 0 || frameWidth_ <= 0 || frameHeight_ <= 0) return QImage();
    const std::vector<std::uint8_t>& frame = slots_[static_cast<std::size_t>(shownSlot_)];
    // Copied row by row into an image that owns its pixels, so it outlives the store's next reuse.
    QImage img(frameWidth_, frameHeight_, QImage::Format_RGB32);
    const std::size_t rowBytes = static_cast<std::size_t>(frameWidth_) * 4;
    for (int y = 0; y < frameHeight_; ++y)
        std::memcpy(img.scanLine(y), frame.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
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
    // Outside the lock: the repaint that follows takes it and, with no frame, draws the caption.
    update();
}

void* TPlayerVideoPanel::lockCallback(void* opaque, void** planes) {
    auto* self = static_cast<TPlayerVideoPanel*>(opaque);
    std::lock_guard<std::mutex> lock(self->mutex_);
    const int slot = self->writeSlot();
    self->sizeSlot(slot);
    const auto k = static_cast<std::size_t>(slot);
    self->drawing_[k] = true;
    // A rising count records the order of locks, which displayCallback uses to tell older,
    // abandoned stores from the one handed over.
    self->lockedAt_[k] = ++self->locks_;
    self->lastLocked_ = slot;
    planes[0] = self->slots_[k].data();
    // Slot plus one, so store 0 is never a null picture pointer and displayCallback can check that
    // the number lies in 1..kSlots.
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(slot + 1));
}

void TPlayerVideoPanel::unlockCallback(void*, void*, void* const*) {}

void TPlayerVideoPanel::displayCallback(void* opaque, void* picture) {
    auto* self = static_cast<TPlayerVideoPanel*>(opaque);
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        // The picture's store by the number the lock gave; without one, the store locked last (or,
        // with none locked, the one the player would draw into).
        const auto id = reinterpret_cast<std::intptr_t>(picture);
        int slot = id >= 1 && id <= kSlots ? static_cast<int>(id - 1) : self->lastLocked_;
        if (slot < 0) slot = self->writeSlot();
        self->sizeSlot(slot);
        const auto k = static_cast<std::size_t>(slot);
        // Pictures locked before this one and never handed over were dropped by the player.
        for (std::size_t i = 0; i < kSlots; ++i)
            if (self->drawing_[i] && self->lockedAt_[i] <= self->lockedAt_[k]) self->drawing_[i] = false;
        self->drawing_[k] = false;
        self->lastLocked_ = -1;
        self->shownSlot_ = slot;
        self->frameWidth_ = self->width_;
        self->frameHeight_ = self->height_;
        self->hasFrame_ = true;
        ++self->shown_;
    }
    self->dirty_ = true;
}

bool TPlayerVideoPanel::IsHardwareSurface(const char* chroma) {
    static constexpr const char* kSurfaces[] = {"VAOP", "VAO0", "VDV0", "VDV2", "VDV4", "VDOR"};
    return std::any_of(std::begin(kSurfaces), std::end(kSurfaces),
                       [chroma](const char* s) { return std::memcmp(chroma, s, 4) == 0; });
}

unsigned TPlayerVideoPanel::formatCallback(void** opaque, char* chroma, unsigned* width, unsigned* height,
                                           unsigned* pitches, unsigned* lines) {
    auto* self = static_cast<TPlayerVideoPanel*>(*opaque);
    // Pictures that stay in the graphics card (VA-API, VDPAU surfaces) cannot be read into memory:
    // refused at once, the decoder goes on to pictures in memory without the player first trying
    // every chain of converters to RV32 (and logging each failure).
    if (IsHardwareSurface(chroma)) return 0;
    // A picture size no stream has is refused rather than allocated.
    if (*width == 0 || *height == 0 || *width > 8192 || *height > 8192) return 0;
    std::memcpy(chroma, "RV32", 4);
    // One plane of 4 bytes a pixel, rows packed with no padding; returning 0 above refuses the
    // format.
    pitches[0] = *width * 4;
    lines[0] = *height;
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->setSize(static_cast<int>(*width), static_cast<int>(*height));
    return 1;
}

void TPlayerVideoPanel::cleanupCallback(void*) {}

void TPlayerVideoPanel::setCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TPlayerVideoPanel::setAspectRatio(double ratio) {
    aspect_ = ratio > 0 ? ratio : 0;
    update();
}

QRect TPlayerVideoPanel::PictureRect(QSize panel, QSize picture, double ratio) {
    if (panel.isEmpty() || picture.isEmpty()) return QRect(QPoint(0, 0), panel);
    const double shape = ratio > 0 ? ratio : static_cast<double>(picture.width()) / picture.height();
    // Full width first, then full height if that is too tall: a 400x300 panel with a 1920x1080
    // picture gives 400x225 at (0,37); a 400x200 panel gives 356x200 at (22,0).
    QSize s(panel.width(), static_cast<int>(std::lround(panel.width() / shape)));
    if (s.height() > panel.height()) s = QSize(static_cast<int>(std::lround(panel.height() * shape)), panel.height());
    s = s.expandedTo({1, 1});
    return QRect(QPoint((panel.width() - s.width()) / 2, (panel.height() - s.height()) / 2), s);
}

void TPlayerVideoPanel::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    {
        // The last picture drawn straight from its storage, which the player leaves alone while
        // the lock is held.
        std::lock_guard<std::mutex> lock(mutex_);
        if (hasFrame_ && shownSlot_ >= 0 && frameWidth_ > 0 && frameHeight_ > 0) {
            // Wraps the store's memory without a copy; valid only while the lock is held, which is
            // why the draw stays inside this scope.
            const QImage view(static_cast<const uchar*>(slots_[static_cast<std::size_t>(shownSlot_)].data()), frameWidth_, frameHeight_, static_cast<qsizetype>(frameWidth_) * 4,
                              QImage::Format_RGB32);
            DrawPicture(p, ShownRegion(p, event->region()), rect(), PictureRect(size(), view.size(), aspect_), view);
            return;
        }
    }
    p.fillRect(rect(), QColor(160, 160, 164));
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, caption_);
}

void PlayerVideoOutput::Resolve(const vortle::VlcLibrary& lib, const char* libraryFile) {
    Reset();
    // RTLD_NOLOAD succeeds only for a library already loaded, so nothing new is loaded here.
    void* h = ::dlopen(libraryFile, RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
    if (!h) return;
    // The setters are taken only if this copy's libvlc_new is the very function the binding calls,
    // so they act on the same loaded library as the player.
    if (::dlsym(h, "libvlc_new") == reinterpret_cast<void*>(lib.libvlc_new)) {
        setCallbacks_ = reinterpret_cast<VideoSetCallbacks>(::dlsym(h, "libvlc_video_set_callbacks"));
        setFormat_ = reinterpret_cast<VideoSetFormat>(::dlsym(h, "libvlc_video_set_format"));
        setFormatCallbacks_ = reinterpret_cast<VideoSetFormatCallbacks>(::dlsym(h, "libvlc_video_set_format_callbacks"));
    }
    ::dlclose(h);  // the binding keeps its own reference
}

void PlayerVideoOutput::Reset() {
    setCallbacks_ = nullptr;
    setFormat_ = nullptr;
    setFormatCallbacks_ = nullptr;
}

bool PlayerVideoOutput::Attach(libvlc_media_player_t* player, TPlayerVideoPanel* panel) const {
    if (!player || !panel || !setCallbacks_) return false;
    // The format callbacks are preferred; without them the picture size is fixed from the panel's
    // current size and does not follow a later resize.
    if (setFormatCallbacks_) {
        // The pictures at the stream's own size, scaled by the panel whatever its size is now.
        panel->prepare(0, 0);
        setCallbacks_(player, &TPlayerVideoPanel::lockCallback, &TPlayerVideoPanel::unlockCallback,
                      &TPlayerVideoPanel::displayCallback, panel);
        setFormatCallbacks_(player, &TPlayerVideoPanel::formatCallback, &TPlayerVideoPanel::cleanupCallback);
        return true;
    }
    if (!setFormat_) return false;
    const QSize size = TPlayerVideoPanel::FixedPictureSize(panel->size());
    panel->prepare(size.width(), size.height());
    setCallbacks_(player, &TPlayerVideoPanel::lockCallback, &TPlayerVideoPanel::unlockCallback,
                  &TPlayerVideoPanel::displayCallback, panel);
    setFormat_(player, "RV32", static_cast<unsigned>(size.width()), static_cast<unsigned>(size.height()),
               panel->pitch());
    return true;
}

}  // namespace controls
