#include "scanner/Player.h"

#include <QGridLayout>

#include <cstdio>

namespace scanner {

ScannerPlayer::ScannerPlayer(platform::Clock& clock, controls::TzcMemo* log1, controls::TzcMemo* log2,
                             QWidget* parent)
    : QObject(parent), clock_(clock), log1_(log1), log2_(log2), panel_(new QFrame(parent)) {
    panel_->setObjectName("PanelVLC");
    auto* g = new QGridLayout(panel_);
    Panel_video = new QFrame(panel_);
    Panel_video->setObjectName("Panel_video");
    Panel_video->setMinimumSize(160, 90);
    is_playingTxt = new QLabel(panel_);
    is_playingTxt->setObjectName("is_playingTxt");
    NbVLCinstancesTxt = new QLabel("0", panel_);
    NbVLCinstancesTxt->setObjectName("NbVLCinstancesTxt");
    PlayBtn = new QPushButton("Play", panel_);
    PlayBtn->setObjectName("PlayBtn");
    StopBtn = new QPushButton("Stop", panel_);
    StopBtn->setObjectName("StopBtn");
    Photo = new QPushButton("Photo", panel_);
    Photo->setObjectName("Photo");
    Photo->setEnabled(false);
    g->addWidget(Panel_video, 0, 0, 1, 5);
    g->addWidget(PlayBtn, 1, 0);
    g->addWidget(StopBtn, 1, 1);
    g->addWidget(Photo, 1, 2);
    g->addWidget(is_playingTxt, 1, 3);
    g->addWidget(NbVLCinstancesTxt, 1, 4);
    connect(PlayBtn, &QPushButton::clicked, this, &ScannerPlayer::VLC_btnPlayClick);
    connect(StopBtn, &QPushButton::clicked, this, &ScannerPlayer::VLC_btnStopClick);
    connect(Photo, &QPushButton::clicked, this, [this] { VLC_PhotoClick(); });
}

ScannerPlayer::~ScannerPlayer() {
    if (player_) VLC_btnStopClick();
    release();
    lib_.unload();
}

bool ScannerPlayer::VLC_LibraryInit(const Loader& loader, const std::function<void(const std::string&)>& showMessage) {
    log1("************* VLC ****************");
    const bool ok = loader ? loader(lib_) : lib_.load("libvlc.so.5");
    if (!ok && lib_.missing().empty()) {
        log1("Load vlc library failed");
        if (showMessage) showMessage("Load vlc library failed");
        return false;
    }
    if (!ok) {
        std::string names;
        for (const std::string& n : lib_.missing()) names += n + "\n";
        log1("Some functions failed to load : \n" + names);
        if (showMessage) showMessage("Some functions failed to load : \n" + names);
        lib_.unload();
        return false;
    }
    log1("Load vlc library succeeded");
    log1("All functions succeeded to load");
    const char* v = lib_.libvlc_get_version ? lib_.libvlc_get_version() : nullptr;
    log1(std::string("VLC Version: ") + (v ? v : ""));
    log1("*********************************");
    return true;
}

void ScannerPlayer::SetUdpSource(const std::string& address, const std::string& port) {
    address_ = address;
    port_ = port;
}

bool ScannerPlayer::Playing() const {
    return player_ && lib_.libvlc_media_player_is_playing && lib_.libvlc_media_player_is_playing(player_) == 1;
}

void ScannerPlayer::VLC_openUDPMedia() {
    if (player_ || !lib_.loaded()) return;
    // Snapshots are written as JPEG, as their ".jpg" name says (the library's own default is PNG).
    static const char* const args[] = {"--snapshot-format=jpg"};
    instance_ = lib_.libvlc_new(1, args);
    if (!instance_) return;
    ++instances_;
    NbVLCinstancesTxt->setText(QString::number(instances_));
    log2("********************************");
    QString location = QString::fromStdString("udp://@" + address_ + ":" + port_).trimmed();
    media_ = lib_.libvlc_media_new_location(instance_, location.toLocal8Bit().constData());
    log2("VLC is ready to play UDP stream @" + address_ + ":" + port_);
    if (!media_) return;
    player_ = lib_.libvlc_media_player_new_from_media(media_);
    if (player_ && lib_.libvlc_media_player_set_hwnd)
        lib_.libvlc_media_player_set_hwnd(player_, reinterpret_cast<void*>(Panel_video->winId()));
}

void ScannerPlayer::VLC_btnPlayClick() {
    log2("VLC_btnPlayClick asked");
    if (!player_) {
        VLC_openUDPMedia();
        clock_.sleepMicros(10000);
        if (!player_) log2("VLC can't play: no media file");
        return;
    }
    NbVLCinstancesTxt->setText(QString::number(instances_));
    lib_.libvlc_media_player_play(player_);
    Photo->setEnabled(true);
    if (lib_.libvlc_video_set_mouse_input) lib_.libvlc_video_set_mouse_input(player_, 0);
}

void ScannerPlayer::VLC_btnStopClick() {
    if (!player_) {
        is_playingTxt->setText("No media");
        return;
    }
    log2("We stop the player");
    lib_.libvlc_media_player_stop(player_);
    // The library's stop returns once the player has stopped; a player that still reports playing
    // is waited for a bounded time only.
    for (int i = 0; i < kStopPolls && lib_.libvlc_media_player_is_playing(player_) == 1; ++i)
        clock_.sleepMicros(100000);
    Photo->setEnabled(false);
    release();
    NbVLCinstancesTxt->setText(QString::number(instances_));
}

void ScannerPlayer::release() {
    if (player_) lib_.libvlc_media_player_release(player_);
    player_ = nullptr;
    if (media_ && lib_.libvlc_media_release) lib_.libvlc_media_release(media_);
    media_ = nullptr;
    if (instance_) {
        lib_.libvlc_release(instance_);
        --instances_;
    }
    instance_ = nullptr;
}

std::string ScannerPlayer::VLC_PhotoClick() {
    if (!player_) {
        is_playingTxt->setText("No media");
        return {};
    }
    log2("We take a photo");
    ++photos_;
    const vortle::stream::LocalDateTime t = wallClock_();
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "_%02d_%02d_%04d_%02dh%02d_%02d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
    const std::string file = photoFolder_ + "/photo" + stamp + ".jpg";
    lib_.libvlc_video_take_snapshot(player_, 0, file.c_str(), static_cast<unsigned>(Panel_video->width()),
                                    static_cast<unsigned>(Panel_video->height()));
    return file;
}

}  // namespace scanner
