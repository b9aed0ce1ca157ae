// The media player of the scanner's window: the player library (libvlc) loaded at the first
// showing, playing the scanner's own UDP output ("udp://@" + Conf_AddrUDP + ":" + Conf_Port) into
// Panel_video, with snapshots ("photo_" + date and time + ".jpg") and a stop that waits a bounded
// time for the player to leave its playing state.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QPushButton>

#include <functional>
#include <string>

#include "common/VlcLibrary.h"
#include "common/stream/Recorder.h"
#include "controls/zcMemo.h"
#include "platform/Clock.h"

namespace scanner {

class ScannerPlayer : public QObject {
    Q_OBJECT
public:
    // Binds the player library (tests give a stand-in); null: the system's libvlc.so.5.
    using Loader = std::function<bool(vortle::VlcLibrary&)>;

    ScannerPlayer(platform::Clock& clock, controls::TzcMemo* log1, controls::TzcMemo* log2, QWidget* parent);
    // The player is stopped and released, the library unloaded.
    ~ScannerPlayer() override;

    QFrame* panel() const { return panel_; }
    QFrame* Panel_video;
    QLabel* is_playingTxt;
    QLabel* NbVLCinstancesTxt;
    QPushButton* PlayBtn;
    QPushButton* StopBtn;
    QPushButton* Photo;

    // `VLC_LibraryInit`: loads and binds the library; false (after the message) when the program
    // must end.
    bool VLC_LibraryInit(const Loader& loader, const std::function<void(const std::string&)>& showMessage);
    // Where the player listens (the UDP output's settings).
    void SetUdpSource(const std::string& address, const std::string& port);
    // The folder of the snapshots (the program's folder).
    void SetPhotoFolder(const std::string& folder) { photoFolder_ = folder; }
    void SetWallClock(vortle::stream::WallClock c) { wallClock_ = std::move(c); }

    void VLC_openUDPMedia();
    // The first call opens the media, the next one plays it.
    void VLC_btnPlayClick();
    // Stops (waiting at most 5 s for the player to stop playing) and releases the player.
    void VLC_btnStopClick();
    // Snapshot of the video into photo_DD_MM_YYYY_HHhMM_SS.jpg; the path, or "" without a player.
    std::string VLC_PhotoClick();

    bool HasPlayer() const { return player_ != nullptr; }
    bool Playing() const;
    int Instances() const { return instances_; }
    vortle::VlcLibrary& library() { return lib_; }

    // Longest wait of a stop for the player to stop playing.
    static constexpr int kStopPolls = 50;  // of 100 ms

private:
    void log2(const std::string& line) {
        if (log2_) log2_->Lines().Add(QString::fromStdString(line));
    }
    void log1(const std::string& line) {
        if (log1_) log1_->Lines().Add(QString::fromStdString(line));
    }
    void release();

    platform::Clock& clock_;
    controls::TzcMemo* log1_;
    controls::TzcMemo* log2_;
    QFrame* panel_;
    vortle::VlcLibrary lib_;
    libvlc_instance_t* instance_ = nullptr;
    libvlc_media_t* media_ = nullptr;
    libvlc_media_player_t* player_ = nullptr;
    int instances_ = 0;
    int photos_ = 0;
    std::string address_ = "231.0.0.1";
    std::string port_ = "5678";
    std::string photoFolder_ = ".";
    vortle::stream::WallClock wallClock_ = vortle::stream::SystemLocalTime;
};

}  // namespace scanner
