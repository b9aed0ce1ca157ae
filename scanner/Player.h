// The media player of the scanner's window: the player library (libvlc) loaded at the first
// showing, playing the scanner's own UDP output ("udp://@" + Conf_AddrUDP + ":" + Conf_Port) or a
// file the operator picks into Panel_video, with pause, rewind, snapshots ("photo_" + date and
// time + ".jpg"), aspect ratio, volume and mute, the picture's size, tracks and the player's
// statistics; a stop waits a bounded time for the player to leave its playing state.
//
// The window's views around it (ScannerViews): the information and licence panels, the large
// video view and the keyboard shortcuts of the form.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QRect>
#include <QSlider>

#include <functional>
#include <optional>
#include <string>

#include "controls/PlayerVideoPanel.h"
#include "common/VlcLibrary.h"
#include "common/stream/Recorder.h"
#include "controls/RadioGroup.h"
#include "controls/zcMemo.h"
#include "platform/Clock.h"

namespace scanner {

// The state texts of the player's states 0..7 ("????" for any other).
const char* PlayerStateText(int state);

// The scale of the player's picture for the items of ScaleRg ("Adapted", "1", "1/2", "1/3",
// "1/4"; 0 fits the picture to the panel); none outside them.
std::optional<float> PlayerScaleOfItem(int item);

class ScannerPlayer : public QObject {
    Q_OBJECT
public:
    // Binds the player library (tests give a stand-in); null: the system's libvlc.so.5.
    using Loader = std::function<bool(vortle::VlcLibrary&)>;

    struct Hooks {
        // OpenDialog2: the file the operator picked (none when the dialog was cancelled).
        std::function<std::optional<std::string>()> chooseFile;
        // The keyboard focus goes to the UDP switch.
        std::function<void()> focusUdpSwitch;
    };

    ScannerPlayer(platform::Clock& clock, controls::TzcMemo* log1, controls::TzcMemo* log2, QWidget* parent);
    // The player is stopped and released, the library unloaded.
    ~ScannerPlayer() override;

    Hooks hooks;

    QFrame* panel() const { return panel_; }
    // The player's readouts and query buttons, placed apart from the video.
    QWidget* readouts() const { return readouts_; }
    controls::TPlayerVideoPanel* Panel_video;
    QLabel* is_playingTxt;
    QLabel* NbVLCinstancesTxt;
    QPushButton* OuvrirBtn;
    QPushButton* PlayBtn;
    QPushButton* PauseBtn;
    QPushButton* RewindBtn;
    QPushButton* StopBtn;
    QPushButton* Photo;
    QPushButton* VLCMuteBtn;
    QSlider* AudioLevelBar;
    QLabel* AudioLevelBarValue;
    controls::TRadioGroup* AspectRatioRg;
    controls::TRadioGroup* ScaleRg;
    QPushButton* GetAspectRatioBtn;
    QPushButton* GetScaleBtn;
    QPushButton* GetSizeBtn;
    QLabel* largeurTxt;
    QLabel* hauteurTxt;
    QLabel* PIDvideoTxt;
    QLabel* PIDaudioTxt;
    QLabel* StateTxt;
    QLabel* input_bitrateTxt;
    QLabel* demux_bitrateTxt;
    QLabel* demux_corruptedTxt;
    QLabel* demux_discontinuityTxt;
    QLabel* efficiencyTxt;

    // `VLC_LibraryInit`: loads and binds the library; false (after the message) when the program
    // must end.
    bool VLC_LibraryInit(const Loader& loader, const std::function<void(const std::string&)>& showMessage);
    // Where the player listens (the UDP output's settings).
    void SetUdpSource(const std::string& address, const std::string& port);
    // The folder of the snapshots (the program's folder).
    void SetPhotoFolder(const std::string& folder) { photoFolder_ = folder; }
    void SetWallClock(vortle::stream::WallClock c) { wallClock_ = std::move(c); }

    void VLC_openUDPMedia();
    // The picked file, or without one the fixed "udp://@230.0.0.10:10000".
    void VLC_openFileMedia();
    // OpenDialog2; a picked file replaces the player's media and enables its buttons.
    void VLC_OuvrirBtnClick();
    // The first call opens the media, the next one plays it.
    void VLC_btnPlayClick();
    // Stops (waiting at most 5 s for the player to stop playing) and releases the player.
    void VLC_btnStopClick();
    void VLC_PauseBtnClick();
    void VLC_RewindBtnClick();
    // Snapshot of the video into photo_DD_MM_YYYY_HHhMM_SS.jpg; the path, or "" without a player.
    std::string VLC_PhotoClick();
    void VLC_AspectRatioRgClick();
    void VLC_GetAspectRatioBtnClick();
    void VLC_GetScaleBtnClick();
    void VLC_GetSizeBtnClick();
    void VLC_GetStatsBtnClick();
    void VLC_MuteBtnClick();
    void VLC_GetMuteState();
    void VLC_VolumeBarChange();
    void VLC_ScaleRgClick();
    void VLC_ChangeSizeBtnClick();
    void VLC_GetStateBtnClick();
    void VLC_GetVolumeBtnClick();

    // The measurement loop while the player plays: the statistics, then the picture size while
    // none is shown.
    void MeasurementReadouts();
    // The stream's bytes stopped: no photo, the readouts back to their blank texts, the tracks
    // shown again at the next play.
    void ClearReadouts();

    // The UDP switch: the file buttons (off: OuvrirBtn, PlayBtn, PauseBtn, RewindBtn, StopBtn; on:
    // OuvrirBtn only, the others once a file is chosen) and the sound and picture controls
    // (VLCMuteBtn, AudioLevelBar, AspectRatioRg, Photo).
    void EnableFileButtons(bool on);
    void EnableSoundAndPicture(bool on);

    bool HasPlayer() const { return player_ != nullptr; }
    bool Playing() const;
    int Instances() const { return instances_; }
    bool SizeKnown() const { return sizeKnown_; }
    int LastVideoTrack() const { return lastVideoTrack_; }
    const std::string& ChosenFile() const { return fileName_; }
    int Photos() const { return photos_; }
    vortle::VlcLibrary& library() { return lib_; }

    // The caption saying the stream has no video (shown while no picture covers the panel). A
    // player that has been started shows it only once it has told that no video comes: until
    // then the panel stays blank, as the player needs a moment after a tuning to find the
    // stream's elementary streams and decode the first picture.
    void SetVideoCaption(const QString& caption);
    QString VideoCaption() const { return Panel_video->caption(); }
    // The player plays and has found no video: no video track beside a sound track, or no
    // picture after kNoPictureTicks ticks of the measurement loop.
    bool NoVideoFound() const { return noVideoFound_; }

    // The video panel leaves the player's panel for `host` (the large view) or comes back.
    void PutVideoInto(QWidget* host, const QRect& geometry);
    void DockVideo();

    // Longest wait of a stop for the player to stop playing.
    static constexpr int kStopPolls = 50;  // of 100 ms
    // Ticks of the measurement loop (200 ms) a playing player may take to show its first picture.
    static constexpr int kNoPictureTicks = 25;

private:
    void log2(const std::string& line) {
        if (log2_) log2_->Lines().Add(QString::fromStdString(line));
    }
    void log1(const std::string& line) {
        if (log1_) log1_->Lines().Add(QString::fromStdString(line));
    }
    // Creates the instance (counted and shown) and logs the opening line; false without one.
    bool newInstance();
    // The media player on media_, drawing into Panel_video.
    void newPlayer();
    void release();
    bool needPlayer();
    void focusUdp() {
        if (hooks.focusUdpSwitch) hooks.focusUdpSwitch();
    }
    std::string aspectRatio();
    // What the player tells of the stream's video, at each tick of the measurement loop.
    void judgeVideo();
    void showVideoCaption();

    platform::Clock& clock_;
    controls::TzcMemo* log1_;
    controls::TzcMemo* log2_;
    QFrame* panel_;
    QGridLayout* grid_;
    controls::PlayerVideoOutput videoOutput_;
    QWidget* readouts_ = nullptr;
    vortle::VlcLibrary lib_;
    libvlc_instance_t* instance_ = nullptr;
    libvlc_media_t* media_ = nullptr;
    libvlc_media_player_t* player_ = nullptr;
    int instances_ = 0;
    int photos_ = 0;
    int lastVideoTrack_ = -1;
    int lastAudioTrack_ = -1;
    // The player reported a non-zero picture size once.
    bool sizeKnown_ = false;
    // largeurTxt and hauteurTxt show a size (not their blank text).
    bool sizeShown_ = false;
    double previousDemuxRate_ = 0;
    QString noVideoCaption_;
    // Pictures the panel had shown when the player was created, and the player's ticks since
    // without a new one.
    long picturesAtStart_ = 0;
    int ticksWithoutPicture_ = 0;
    bool noVideoFound_ = false;
    std::string fileName_;
    std::string address_ = "231.0.0.1";
    std::string port_ = "5678";
    std::string photoFolder_ = ".";
    vortle::stream::WallClock wallClock_ = vortle::stream::SystemLocalTime;
};

// The information panel ("Init and test report", the start-up log), the licence panel, the large
// video view under its glass panel and the form's keys. Positions are design pixels times the
// window's scale, rounded.
class ScannerViews : public QObject {
    Q_OBJECT
public:
    struct Context {
        QWidget* window = nullptr;
        ScannerPlayer* player = nullptr;
        // The start-up log that the information panel shows.
        controls::TzcMemo* report = nullptr;
        QWidget* PanelInstruments = nullptr;
        QWidget* PanelDerotator = nullptr;
        QCheckBox* DerotatorViewChk = nullptr;
        QWidget* OscarPanel = nullptr;
        QWidget* ExtraPanel = nullptr;
        QWidget* PanelDebug = nullptr;
        // The window's scale factor (PixelScale).
        std::function<double()> scale;
        // The sweep's set-up group back to its first item ("No").
        std::function<void()> scanSetupToFirstItem;
    };

    explicit ScannerViews(Context context);
    ~ScannerViews() override;

    QCheckBox* CheckInfo;
    QFrame* PanelMemo1;
    controls::TzcMemo* PanelMemo1Report;
    QPushButton* SeeLicenseBtn;
    QFrame* LicensePanel;
    controls::TzcMemo* LicenseMemo;
    QPushButton* Button3;
    QFrame* ILGlassPanel1;

    void VoirInfos();
    void SeeLicenseBtnClick();
    void Panel_videoClick();
    // Characters: Escape toggles the large view.
    void FormKeyPress(int ch);
    // Keys with the Control key: Ctrl+A shows or hides the extra panel. True when the key was used.
    bool FormKeyDown(int key, bool ctrl);

    // Panel_video's Tag: 1 while the large view is shown.
    int VideoTag() const { return videoTag_; }
    // A design rectangle at the window's scale.
    QRect Scaled(int left, int top, int width, int height) const;

private:
    // Clicks on the video panel, the player's panel and the glass panel.
    class ClickFilter : public QObject {
    public:
        explicit ClickFilter(ScannerViews* views) : QObject(views), views_(views) {}
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        ScannerViews* views_;
    };

    int scaled(int v) const;
    void showReport();
    bool licenceShown() const { return LicensePanel->isVisibleTo(ctx_.window); }

    Context ctx_;
    ClickFilter* clicks_ = nullptr;
    int videoTag_ = 0;
};

}  // namespace scanner
