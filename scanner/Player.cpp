/*
 * Drives a dynamically loaded player library behind a panel of transport buttons, a video panel
 * and readouts. It also arranges the window's floating info, licence and glass panels.
 * ScannerPlayer owns an instance, a media and a player: newInstance makes the instance, an open
 * function makes the media, and newPlayer makes the player. release tears all three down together.
 * Play on an empty player only opens the stream, so a second call is needed to start playing. A
 * periodic MeasurementReadouts call refreshes rates and size and judges whether any video shows.
 * ScannerViews moves the video between the player's panel and the large glass panel on clicks and
 * Escape.
 */
#include "scanner/Player.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/display/NumberText.h"
#include "controls/MovablePanel.h"
#include "controls/PlayerTracks.h"
#include "scanner/FormControls.h"

namespace scanner {

namespace {

constexpr const char* kNoSize = "- - - -";
constexpr const char* kNoRate = "- - - - -";
constexpr const char* kFileFallback = "udp://@230.0.0.10:10000";

const char* const kLicence =
    "Scan&Vortle, the band scanner of the MiniVortle boxes.\n\n"
    "This program is provided as it is, without any warranty. You may use it and pass it on freely "
    "for amateur radio reception.";

controls::TzGradBtn* button(QWidget* parent, const char* name, const char* caption) {
    return FormButton(parent, caption, name);
}

QLabel* label(QWidget* parent, const char* name, const char* text, const char* tip) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setToolTip(tip);
    return l;
}

}  // namespace

// States 0 to 7 map to the names in order; any other value gives the question marks.
const char* PlayerStateText(int state) {
    static const char* const names[] = {"NothingSpecial", "Opening", "Buffering", "Playing",
                                        "Paused",         "Stopped", "Ended",     "Error"};
    return state >= 0 && state <= 7 ? names[state] : "????";
}

// Item 0 yields a scale of 0, which the scale query reports as fitted to the drawable space. A
// negative item or one past 4 yields no value, so nothing is set.
std::optional<float> PlayerScaleOfItem(int item) {
    switch (item) {
    case 0: return 0.0f;
    case 1: return 1.0f;
    case 2: return 0.5f;
    case 3: return 0.333f;
    case 4: return 0.25f;
    default: return std::nullopt;
    }
}

ScannerPlayer::ScannerPlayer(platform::Clock& clock, controls::TzcMemo* log1, controls::TzcMemo* log2,
                             QWidget* parent)
    : QObject(parent), clock_(clock), log1_(log1), log2_(log2), panel_(new QFrame(parent)) {
    panel_->setObjectName("PanelVLC");
    grid_ = new QGridLayout(panel_);
    grid_->setContentsMargins(2, 2, 2, 2);
    grid_->setSpacing(2);
    // The player decodes into this panel's picture buffer; it shows the caption until a picture comes.
    Panel_video = new controls::TPlayerVideoPanel(panel_);
    Panel_video->setObjectName("Panel_video");
    Panel_video->setMinimumSize(160, 90);
    Panel_video->setCaption({});
    is_playingTxt = label(panel_, "is_playingTxt", "", "player");
    NbVLCinstancesTxt = label(panel_, "NbVLCinstancesTxt", "0", "player instances");
    OuvrirBtn = button(panel_, "OuvrirBtn", "Open...");
    PlayBtn = button(panel_, "PlayBtn", "Play");
    PauseBtn = button(panel_, "PauseBtn", "Pause");
    RewindBtn = button(panel_, "RewindBtn", "Rewind");
    StopBtn = button(panel_, "StopBtn", "Stop");
    Photo = button(panel_, "Photo", "Photo");
    VLCMuteBtn = button(panel_, "VLCMuteBtn", "Mute");
    AudioLevelBar = new QSlider(Qt::Horizontal, panel_);
    AudioLevelBar->setObjectName("AudioLevelBar");
    AudioLevelBar->setRange(0, 100);
    AudioLevelBar->setValue(100);
    AudioLevelBarValue = label(panel_, "AudioLevelBarValue", "100", "volume");
    AspectRatioRg = new controls::TRadioGroup(panel_);
    AspectRatioRg->setObjectName("AspectRatioRg");
    AspectRatioRg->setItems({"no", "4:3", "16:9"});
    AspectRatioRg->setColumns(3);
    AspectRatioRg->setItemIndex(0);
    // Its handler is bound to no control.
    ScaleRg = new controls::TRadioGroup(panel_);
    ScaleRg->setObjectName("ScaleRg");
    ScaleRg->setItems({"Adapted", "1", "1/2", "1/3", "1/4"});
    ScaleRg->setItemIndex(0);
    ScaleRg->hide();
    GetAspectRatioBtn = button(panel_, "GetAspectRatioBtn", "Aspect?");
    GetScaleBtn = button(panel_, "GetScaleBtn", "Scale?");
    GetSizeBtn = button(panel_, "GetSizeBtn", "Size?");
    largeurTxt = label(panel_, "largeurTxt", kNoSize, "picture width");
    hauteurTxt = label(panel_, "hauteurTxt", kNoSize, "picture height");
    PIDvideoTxt = label(panel_, "PIDvideoTxt", kNoSize, "video track");
    PIDaudioTxt = label(panel_, "PIDaudioTxt", kNoSize, "audio track");
    StateTxt = label(panel_, "StateTxt", "", "player state");
    input_bitrateTxt = label(panel_, "input_bitrateTxt", kNoRate, "input rate");
    demux_bitrateTxt = label(panel_, "demux_bitrateTxt", kNoRate, "demultiplexer rate");
    demux_corruptedTxt = label(panel_, "demux_corruptedTxt", kNoRate, "corrupted");
    demux_discontinuityTxt = label(panel_, "demux_discontinuityTxt", kNoRate, "discontinuities");
    efficiencyTxt = label(panel_, "efficiencyTxt", "- -%", "efficiency");
    // The sound and picture controls start disabled; a Play with a player enables them and Stop
    // disables them again.
    EnableSoundAndPicture(false);

    // Under the video: the transport buttons, then the sound and the aspect. The readouts and the
    // query buttons sit on their own panel (the stream page).
    grid_->addWidget(Panel_video, 0, 0, 1, 6);
    int col = 0;
    for (QWidget* w : {OuvrirBtn, PlayBtn, PauseBtn, RewindBtn, StopBtn, Photo}) grid_->addWidget(w, 1, col++);
    grid_->addWidget(VLCMuteBtn, 2, 0);
    grid_->addWidget(AudioLevelBar, 2, 1, 1, 2);
    grid_->addWidget(AudioLevelBarValue, 2, 3);
    grid_->addWidget(AspectRatioRg, 2, 4, 1, 2);
    readouts_ = new QGroupBox("Player", parent);
    readouts_->setObjectName("PlayerReadouts");
    auto* rg = new QGridLayout(readouts_);
    rg->setContentsMargins(4, 2, 4, 2);
    rg->setHorizontalSpacing(8);
    rg->setVerticalSpacing(1);
    col = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{largeurTxt, hauteurTxt, PIDvideoTxt, PIDaudioTxt, is_playingTxt,
                                                      NbVLCinstancesTxt, StateTxt}) {
        // Labels made on the player panel are moved into the group box before they are laid out
        // there.
        w->setParent(readouts_);
        rg->addWidget(w, 0, col++);
    }
    // The rates take columns 0 to 4 of row 1, and col carries on, so the three query buttons land
    // in columns 5, 6 and 7.
    col = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{input_bitrateTxt, demux_bitrateTxt, demux_corruptedTxt,
                                                      demux_discontinuityTxt, efficiencyTxt}) {
        w->setParent(readouts_);
        rg->addWidget(w, 1, col++);
    }
    // The query buttons at the end of the rates' row.
    for (QWidget* w : {GetAspectRatioBtn, GetScaleBtn, GetSizeBtn}) {
        w->setParent(readouts_);
        rg->addWidget(w, 1, col++);
    }

    connect(OuvrirBtn, &controls::TzGradBtn::OnClick, this, &ScannerPlayer::VLC_OuvrirBtnClick);
    connect(PlayBtn, &controls::TzGradBtn::OnClick, this, &ScannerPlayer::VLC_btnPlayClick);
    connect(StopBtn, &controls::TzGradBtn::OnClick, this, &ScannerPlayer::VLC_btnStopClick);
    connect(PauseBtn, &controls::TzGradBtn::OnClick, this, &ScannerPlayer::VLC_PauseBtnClick);
    connect(RewindBtn, &controls::TzGradBtn::OnClick, this, &ScannerPlayer::VLC_RewindBtnClick);
    connect(Photo, &controls::TzGradBtn::OnClick, this, [this] { VLC_PhotoClick(); });
    connect(VLCMuteBtn, &controls::TzGradBtn::OnClick, this, &ScannerPlayer::VLC_MuteBtnClick);
    connect(AudioLevelBar, &QSlider::valueChanged, this, &ScannerPlayer::VLC_VolumeBarChange);
    connect(AspectRatioRg, &controls::TRadioGroup::OnClick, this, &ScannerPlayer::VLC_AspectRatioRgClick);
    connect(GetAspectRatioBtn, &controls::TzGradBtn::OnClick, this, &ScannerPlayer::VLC_GetAspectRatioBtnClick);
    connect(GetScaleBtn, &controls::TzGradBtn::OnClick, this, &ScannerPlayer::VLC_GetScaleBtnClick);
    connect(GetSizeBtn, &controls::TzGradBtn::OnClick, this, &ScannerPlayer::VLC_GetSizeBtnClick);
}

// Stops any player first. Everything made from the library is released before the library is
// unloaded, because release still calls into it.
ScannerPlayer::~ScannerPlayer() {
    if (player_) VLC_btnStopClick();
    release();
    videoOutput_.Reset();
    lib_.unload();
}

// Without a loader, the library is loaded by its shared-object name. A failure with no missing
// names means the library itself did not load. A failure with missing names means it loaded only
// partly, so the names are reported and the library is unloaded. The video output resolves its
// entry points only after a full load.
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
    videoOutput_.Resolve(lib_);
    return true;
}

void ScannerPlayer::SetUdpSource(const std::string& address, const std::string& port) {
    address_ = address;
    port_ = port;
}

// Also false when the library lacks the is-playing function.
bool ScannerPlayer::Playing() const {
    return player_ && lib_.libvlc_media_player_is_playing && lib_.libvlc_media_player_is_playing(player_) == 1;
}

// Guards the handlers that need a player and tells the operator when there is none.
bool ScannerPlayer::needPlayer() {
    if (player_) return true;
    is_playingTxt->setText("No media");
    return false;
}

// Each new instance raises the count shown on the panel; release lowers it again.
bool ScannerPlayer::newInstance() {
    if (!lib_.loaded()) return false;
    // Snapshots are written as JPEG, as their ".jpg" name says (the library's own default is PNG).
    static const char* const args[] = {"--snapshot-format=jpg"};
    instance_ = lib_.libvlc_new(1, args);
    if (!instance_) return false;
    ++instances_;
    NbVLCinstancesTxt->setText(QString::number(instances_));
    log2("********************************");
    return true;
}

// The picture count taken here is the baseline that judgeVideo compares against. The no-video
// verdict and the tick counter start fresh for each player.
void ScannerPlayer::newPlayer() {
    if (!media_) return;
    player_ = lib_.libvlc_media_player_new_from_media(media_);
    if (player_) videoOutput_.Attach(player_, Panel_video);
    picturesAtStart_ = Panel_video->picturesShown();
    ticksWithoutPicture_ = 0;
    noVideoFound_ = false;
    showVideoCaption();
}

void ScannerPlayer::SetVideoCaption(const QString& caption) {
    noVideoCaption_ = caption;
    showVideoCaption();
}

// The no-video caption shows while there is no player or no picture was found; a player that shows
// pictures leaves the panel blank.
void ScannerPlayer::showVideoCaption() {
    Panel_video->setCaption(!player_ || noVideoFound_ ? noVideoCaption_ : QString());
}

// Called on each measurement tick. Any new picture resets the tick count. Once the verdict is
// reached it stays until newPlayer makes the next player.
void ScannerPlayer::judgeVideo() {
    if (!player_ || noVideoFound_) return;
    if (Panel_video->picturesShown() != picturesAtStart_) {
        ticksWithoutPicture_ = 0;
        return;
    }
    // A sound track without a video track: the stream's program has no video the player can
    // show. Without either, the player is still looking, for a bounded number of ticks.
    const bool soundOnly = lib_.libvlc_video_get_track(player_) == -1 && lib_.libvlc_audio_get_track(player_) != -1;
    if (soundOnly || ++ticksWithoutPicture_ >= kNoPictureTicks) {
        noVideoFound_ = true;
        showVideoCaption();
    }
}

// Does nothing while a player exists. The location is built from the address and port given to
// SetUdpSource and trimmed of surrounding blanks.
void ScannerPlayer::VLC_openUDPMedia() {
    if (player_ || !newInstance()) return;
    QString location = QString::fromStdString("udp://@" + address_ + ":" + port_).trimmed();
    media_ = lib_.libvlc_media_new_location(instance_, location.toLocal8Bit().constData());
    // The UDP output carries the whole stream: of several programs, the one chosen.
    if (media_ && program_ && lib_.libvlc_media_add_option)
        lib_.libvlc_media_add_option(media_, (":program=" + std::to_string(*program_)).c_str());
    log2("VLC is ready to play UDP stream @" + address_ + ":" + port_);
    newPlayer();
}

void ScannerPlayer::VLC_openFileMedia() {
    // The open button stopped and released any player before; what an earlier opening left is
    // released, never leaked.
    release();
    if (!newInstance()) return;
    if (!fileName_.empty()) {
        // QFile::encodeName gives the path in the file system's local encoding.
        media_ = lib_.libvlc_media_new_path(instance_, QFile::encodeName(QString::fromStdString(fileName_)).constData());
        log2("we are ready to play  a video from a file");
    } else {
        // With no file chosen, a fixed multicast location is opened instead.
        media_ = lib_.libvlc_media_new_location(instance_, kFileFallback);
        log2("we are ready to play UDP stream @230.0.0.10:10000");
    }
    newPlayer();
}

// A cancelled choice, or a missing chooser hook, leaves the current player untouched. Otherwise
// the current player is stopped before the chosen file is opened.
void ScannerPlayer::VLC_OuvrirBtnClick() {
    const std::optional<std::string> file = hooks.chooseFile ? hooks.chooseFile() : std::nullopt;
    if (!file) return;
    VLC_btnStopClick();
    fileName_ = *file;
    VLC_openFileMedia();
    for (controls::TzGradBtn* b : {PlayBtn, PauseBtn, RewindBtn, StopBtn}) b->setEnabled(true);
}

// Turning on only enables Open; the transport buttons wait for a file to be opened.
void ScannerPlayer::EnableFileButtons(bool on) {
    OuvrirBtn->setEnabled(on);
    if (!on)
        for (controls::TzGradBtn* b : {PlayBtn, PauseBtn, RewindBtn, StopBtn}) b->setEnabled(false);
}

void ScannerPlayer::EnableSoundAndPicture(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{VLCMuteBtn, AudioLevelBar, AspectRatioRg, Photo})
        w->setEnabled(on);
}

// Starting from no player takes two calls: the first opens, the second plays. Each play with a
// player shows the tracks, and asks for the size until one is known. It also reapplies the mute
// caption, the aspect and the volume, and switches off the library's own mouse handling of the
// video.
void ScannerPlayer::VLC_btnPlayClick() {
    log2("VLC_btnPlayClick asked");
    if (!player_) {
        // Opening makes the player at once: nothing to wait for on the window's thread. Playing
        // starts at the next call.
        VLC_openUDPMedia();
        if (!player_) log2("VLC can't play: no media file");
        return;
    }
    NbVLCinstancesTxt->setText(QString::number(instances_));
    controls::PlayAndShowTracks(lib_, player_, {lastVideoTrack_, PIDvideoTxt}, {lastAudioTrack_, PIDaudioTxt});
    if (!sizeKnown_) VLC_GetSizeBtnClick();
    EnableSoundAndPicture(true);
    VLC_GetMuteState();
    VLC_AspectRatioRgClick();
    lib_.libvlc_video_set_mouse_input(player_, 0);
    VLC_VolumeBarChange();
}

void ScannerPlayer::VLC_btnStopClick() {
    if (!needPlayer()) return;
    log2("We stop the player");
    lib_.libvlc_media_player_stop(player_);
    // The library's stop returns once the player has stopped; a player that still reports playing
    // is waited for a bounded time only.
    for (int i = 0; i < kStopPolls && lib_.libvlc_media_player_is_playing(player_) == 1; ++i)
        clock_.sleepMicros(100000);
    EnableSoundAndPicture(false);
    // release comes after the wait, so the player is only freed once the stop has returned.
    release();
    showVideoCaption();
    NbVLCinstancesTxt->setText(QString::number(instances_));
    lastVideoTrack_ = -1;
    // Stop itself stays enabled; Play stays disabled until Open enables it again. PlayProgram
    // calls the handlers directly, so the disabled buttons do not stop it.
    for (controls::TzGradBtn* b : {PlayBtn, PauseBtn, RewindBtn}) b->setEnabled(false);
}

// The program is stored before stopping, so the reopened stream carries it as a media option.
void ScannerPlayer::PlayProgram(int serviceNumber) {
    program_ = serviceNumber;
    log2("VLC plays program " + std::to_string(serviceNumber));
    if (player_) VLC_btnStopClick();
    VLC_btnPlayClick();  // opens the stream with the program chosen
    VLC_btnPlayClick();  // plays it
}

// Releases the player, then the media, then the instance. Each pointer is nulled, so a second call
// releases nothing.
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

void ScannerPlayer::VLC_PauseBtnClick() {
    if (!needPlayer()) return;
    lib_.libvlc_media_player_pause(player_);
}

void ScannerPlayer::VLC_RewindBtnClick() {
    if (!needPlayer()) return;
    log2("We rewind to position 0");
    lib_.libvlc_media_player_set_position(player_, 0.0f);
}

// Returns the file name, or an empty string when there is no player. The stamp is day, month and
// year, then hour, 'h', minute and second, each zero-padded. The library snapshot is asked for
// when the panel has no picture or the JPEG save fails, and its name is returned as well.
std::string ScannerPlayer::VLC_PhotoClick() {
    if (!needPlayer()) return {};
    log2("We take a photo");
    ++photos_;
    const vortle::stream::LocalDateTime t = wallClock_();
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "_%02d_%02d_%04d_%02dh%02d_%02d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
    const std::string file = photoFolder_ + "/photo" + stamp + ".jpg";
    // The picture the player handed to the panel, at its own size, as a JPEG; the library's own
    // snapshot (at the picture's own size) while the panel has none.
    const QImage picture = Panel_video->Picture();
    if (!picture.isNull() && picture.save(QString::fromStdString(file), "JPG", 90)) return file;
    lib_.libvlc_video_take_snapshot(player_, 0, QFile::encodeName(QString::fromStdString(file)).constData(), 0, 0);
    return file;
}

// Both callers check for a player before asking.
std::string ScannerPlayer::aspectRatio() {
    char* r = lib_.libvlc_video_get_aspect_ratio(player_);
    if (!r) return {};
    std::string text(r);
    std::free(r);  // the library hands over a string of the C heap
    return text;
}

// The panel's shape is set even with no player. Item 0 sends nothing to the library and only
// clears the panel's shape.
void ScannerPlayer::VLC_AspectRatioRgClick() {
    // The panel shows the picture in the shape chosen ("no": the stream's own).
    static const double kShapes[] = {0, 4.0 / 3.0, 16.0 / 9.0};
    const int item = AspectRatioRg->ItemIndex();
    Panel_video->setAspectRatio(item >= 0 && item <= 2 ? kShapes[item] : 0);
    if (!player_) return;
    switch (AspectRatioRg->ItemIndex()) {
    case 1: lib_.libvlc_video_set_aspect_ratio(player_, "4:3"); break;
    case 2: lib_.libvlc_video_set_aspect_ratio(player_, "16:9"); break;
    default: break;
    }
    log2("Aspect set : " + aspectRatio());
}

void ScannerPlayer::VLC_GetAspectRatioBtnClick() {
    if (!needPlayer()) return;
    log2("Aspect ratio : " + aspectRatio());
}

// A zero scale is the library's fit-to-drawable mode.
void ScannerPlayer::VLC_GetScaleBtnClick() {
    if (!needPlayer()) return;
    const float s = lib_.libvlc_video_get_scale(player_);
    if (s != 0.0f) {
        char text[64];
        std::snprintf(text, sizeof text, "scale: %f", static_cast<double>(s));
        log2(text);
    } else {
        log2("scale adapted to drawable space");
    }
}

void ScannerPlayer::VLC_GetSizeBtnClick() {
    if (!needPlayer()) return;
    const int w = lib_.libvlc_video_get_width(player_);
    const int h = lib_.libvlc_video_get_height(player_);
    // The product is taken in long long so it cannot overflow, and it is zero whenever either side
    // is 0.
    if (static_cast<long long>(w) * h != 0) {
        // sizeKnown_ stops Play from asking again. sizeShown_ is cleared by ClearReadouts, so the
        // measurement tick fills the labels again.
        sizeKnown_ = true;
        sizeShown_ = true;
        largeurTxt->setText(QString::number(w));
        hauteurTxt->setText(QString::number(h));
    }
}

void ScannerPlayer::VLC_GetStatsBtnClick() {
    if (!needPlayer()) return;
    is_playingTxt->setText("media present");
    // Stats are read only when there is media and the player plays or some instance exists.
    if (!media_ || !(lib_.libvlc_media_player_is_playing(player_) == 1 || instances_ > 0)) return;
    libvlc_media_stats_t stats{};
    if (!lib_.libvlc_media_get_stats(media_, &stats)) return;
    namespace vd = vortle::display;
    const double in = static_cast<double>(stats.f_input_bitrate) * 8000.0;
    const double dm = static_cast<double>(stats.f_demux_bitrate) * 8000.0;
    input_bitrateTxt->setText(QString::fromStdString(vd::FormatThousands(in, 0) + " kb/s"));
    demux_bitrateTxt->setText(QString::fromStdString(vd::FormatThousands(dm, 0) + " kb/s"));
    demux_corruptedTxt->setText(QString::number(stats.i_demux_corrupted));
    demux_discontinuityTxt->setText(QString::number(stats.i_demux_discontinuity));
    // Efficiency is the mean of the previous and current demux rates as a percent of the input
    // rate. For example, previous 900, current 1100 and input 1000 give 2000 × 50 / 1000 = 100 %.
    // The first reading pairs with itself, and an input rate of 100 or less leaves the label as it
    // was.
    if (previousDemuxRate_ == 0) previousDemuxRate_ = dm;
    if (in > 100)
        efficiencyTxt->setText(
            QString::fromStdString(vd::FormatThousands((previousDemuxRate_ + dm) * 50.0 / in, 0) + " %"));
    previousDemuxRate_ = dm;
}

// Meant for a periodic tick: it reads the stats, then the size until it has been shown, then
// judges whether video is present.
void ScannerPlayer::MeasurementReadouts() {
    VLC_GetStatsBtnClick();
    if (!sizeShown_) VLC_GetSizeBtnClick();
    judgeVideo();
}

// Puts the labels back to their dashes and forgets the last tracks and the shown size.
void ScannerPlayer::ClearReadouts() {
    Photo->setEnabled(false);
    efficiencyTxt->setText("- -%");
    for (QLabel* l : {PIDvideoTxt, PIDaudioTxt, largeurTxt, hauteurTxt}) l->setText(kNoSize);
    for (QLabel* l : {input_bitrateTxt, demux_bitrateTxt, demux_corruptedTxt, demux_discontinuityTxt})
        l->setText(kNoRate);
    lastVideoTrack_ = -1;
    lastAudioTrack_ = -1;
    sizeShown_ = false;
}

// Reads the mute state back to set the caption, then hands focus back through focusUdp.
void ScannerPlayer::VLC_MuteBtnClick() {
    if (!player_) return;
    // The toggle of the library's mute state (its own toggle is the same two calls).
    lib_.libvlc_audio_set_mute(player_, lib_.libvlc_audio_get_mute(player_) == 0 ? 1 : 0);
    VLC_GetMuteState();
    focusUdp();
}

void ScannerPlayer::VLC_GetMuteState() {
    if (!player_) return;
    // Any other value leaves the caption as it is.
    switch (lib_.libvlc_audio_get_mute(player_)) {
    case 0: VLCMuteBtn->setCaption("Mute"); break;
    case 1: VLCMuteBtn->setCaption("UnMute"); break;
    default: break;
    }
}

void ScannerPlayer::VLC_VolumeBarChange() {
    // The read-out follows the bar, a player or not: it never shows another volume than the bar's,
    // which a player takes when it starts.
    const int v = AudioLevelBar->value();
    AudioLevelBarValue->setText(QString::number(v));
    if (!player_) return;
    // A volume of 0 is not sent, so the library's volume stays as it was.
    if (v > 0) lib_.libvlc_audio_set_volume(player_, v);
    focusUdp();
}

// Items outside 0 to 4 change nothing.
void ScannerPlayer::VLC_ScaleRgClick() {
    if (!player_) return;
    if (const std::optional<float> s = PlayerScaleOfItem(ScaleRg->ItemIndex())) lib_.libvlc_video_set_scale(player_, *s);
}

// Toggles between two fixed sizes: a width of 600 or more goes to 512 × 288, anything narrower to
// 1024 × 576.
void ScannerPlayer::VLC_ChangeSizeBtnClick() {
    if (Panel_video->width() >= 600) {
        Panel_video->resize(512, 288);
        log2("video renderer size : 512 x 288");
    } else {
        Panel_video->resize(1024, 576);
        log2("video renderer size : 1024 x 576");
    }
}

void ScannerPlayer::VLC_GetStateBtnClick() {
    if (!needPlayer()) return;
    is_playingTxt->setText(QString::number(lib_.libvlc_media_player_is_playing(player_)));
    // The state is masked to its low seven bits; values above 7 still show as question marks.
    StateTxt->setText(PlayerStateText(static_cast<int>(lib_.libvlc_media_player_get_state(player_)) & 0x7F));
}

// Setting the bar fires its change signal, which updates the readout and sends the volume back to
// the player.
void ScannerPlayer::VLC_GetVolumeBtnClick() {
    if (!player_) return;
    const int v = lib_.libvlc_audio_get_volume(player_);
    log2("Volume set to: " + std::to_string(v) + "%");
    AudioLevelBar->setValue(v);
}

// The panel leaves the grid before it is reparented, so the layout no longer places it; a panel
// already in the host is not reparented.
void ScannerPlayer::PutVideoInto(QWidget* host, const QRect& geometry) {
    if (Panel_video->parentWidget() != host) {
        grid_->removeWidget(Panel_video);
        Panel_video->setParent(host);
    }
    Panel_video->setGeometry(geometry);
    Panel_video->show();
}

void ScannerPlayer::DockVideo() {
    if (Panel_video->parentWidget() == panel_) return;
    // Adding it to the grid reparents it back to the player's panel, this time spanning eight
    // columns.
    grid_->addWidget(Panel_video, 0, 0, 1, 8);
    Panel_video->show();
}

// ---------------------------------------------------------------------------------------------
// The window's views

ScannerViews::ScannerViews(Context context) : QObject(context.window), ctx_(std::move(context)) {
    QWidget* w = ctx_.window;
    // On the player's silver panel.
    CheckInfo = FormCheckBox(ctx_.player->panel(), "info", "CheckInfo", gdi::clSilver);
    // The info box is placed on row 5, column 3 only when the player's panel has a grid layout.
    if (auto* g = qobject_cast<QGridLayout*>(ctx_.player->panel()->layout())) g->addWidget(CheckInfo, 5, 3);

    // The floating panels lie over the window, outside its layout; the operator may drag them
    // elsewhere.
    PanelMemo1 = new controls::MovablePanel(w);
    PanelMemo1->setObjectName("PanelMemo1");
    PanelMemo1->setFrameShape(QFrame::StyledPanel);
    PanelMemo1->setAutoFillBackground(true);
    auto* ml = new QVBoxLayout(PanelMemo1);
    ml->setContentsMargins(2, 2, 2, 2);
    ml->addWidget(new QLabel("Init and test report", PanelMemo1));
    PanelMemo1Report = new controls::TzcMemo(PanelMemo1);
    PanelMemo1Report->setObjectName("PanelMemo1Report");
    PanelMemo1Report->setReadOnly(true);
    if (ctx_.report) {
        // The panel shows the start-up log as it grows (a plain-text document has one view).
        connect(ctx_.report, &QPlainTextEdit::textChanged, this, [this] {
            // The report view gets a copy of the log's text, taken only while the panel is shown;
            // VoirInfos takes a fresh copy when it shows the panel.
            if (!PanelMemo1->isHidden()) showReport();
        });
    }
    ml->addWidget(PanelMemo1Report, 1);
    SeeLicenseBtn = FormButton(PanelMemo1, "License", "SeeLicenseBtn");
    ml->addWidget(SeeLicenseBtn);
    PanelMemo1->resize(scaled(420), scaled(380));
    // Until shown, the info panel is parked at a scaled x of 2512; VoirInfos brings it in to 172
    // and parks it there again on uncheck.
    PanelMemo1->move(scaled(2512), scaled(52));
    PanelMemo1->hide();

    LicensePanel = new controls::MovablePanel(w);
    LicensePanel->setObjectName("LicensePanel");
    LicensePanel->setFrameShape(QFrame::StyledPanel);
    LicensePanel->setAutoFillBackground(true);
    auto* ll = new QVBoxLayout(LicensePanel);
    ll->setContentsMargins(2, 2, 2, 2);
    LicenseMemo = new controls::TzcMemo(LicensePanel);
    LicenseMemo->setObjectName("LicenseMemo");
    LicenseMemo->setPlainText(kLicence);
    LicenseMemo->setReadOnly(true);
    ll->addWidget(LicenseMemo, 1);
    Button3 = FormButton(LicensePanel, "Close", "Button3");
    ll->addWidget(Button3);
    LicensePanel->resize(scaled(360), scaled(260));
    LicensePanel->hide();

    // The glass panel frames the large video view.
    ILGlassPanel1 = new QFrame(w);
    ILGlassPanel1->setObjectName("ILGlassPanel1");
    ILGlassPanel1->setFrameShape(QFrame::StyledPanel);
    ILGlassPanel1->setAutoFillBackground(true);
    ILGlassPanel1->setGeometry(Scaled(445, 82, 690, 401));
    ILGlassPanel1->hide();

    connect(CheckInfo, &controls::TzcCheckBox::OnClick, this, [this] { VoirInfos(); });
    connect(SeeLicenseBtn, &controls::TzGradBtn::OnClick, this, [this] { SeeLicenseBtnClick(); });
    connect(Button3, &controls::TzGradBtn::OnClick, this, [this] { SeeLicenseBtnClick(); });
    // The filter turns a press on the video, the player's panel or the glass panel into
    // Panel_videoClick.
    clicks_ = new ClickFilter(this);
    for (QWidget* v : {static_cast<QWidget*>(ctx_.player->Panel_video), static_cast<QWidget*>(ctx_.player->panel()),
                       static_cast<QWidget*>(ILGlassPanel1)})
        v->installEventFilter(clicks_);
}

ScannerViews::~ScannerViews() {
}

// A missing or non-positive scale counts as 1. nearbyint rounds halves to even in the default
// mode: at scale 1.5, 445 becomes 667.5, which gives 668.
int ScannerViews::scaled(int v) const {
    const double s = ctx_.scale ? ctx_.scale() : 1.0;
    return static_cast<int>(std::nearbyint(v * (s > 0 ? s : 1.0)));
}

QRect ScannerViews::Scaled(int left, int top, int width, int height) const {
    return QRect(scaled(left), scaled(top), scaled(width), scaled(height));
}

void ScannerViews::showReport() {
    if (!ctx_.report) return;
    PanelMemo1Report->setPlainText(ctx_.report->toPlainText());
    PanelMemo1Report->moveCursor(QTextCursor::End);
}

// Unchecking also hides the licence panel, so no floating panel is left open.
void ScannerViews::VoirInfos() {
    if (CheckInfo->Checked()) {
        showReport();
        PanelMemo1->move(scaled(172), scaled(52));
        PanelMemo1->show();
        PanelMemo1->raise();
        return;
    }
    PanelMemo1->hide();
    LicensePanel->hide();
    PanelMemo1->move(scaled(2512), scaled(52));
}

// Toggles the licence. Closing restores the glass panel's usual left and width, and shows the
// report again if the info box is checked. Opening right-aligns the licence with the info panel
// and keeps it from reaching below the instruments. It then narrows the glass to start one pixel
// after the licence: a licence at x 100 with width 360 gives a glass left of 461, ending at scaled
// 1135.
void ScannerViews::SeeLicenseBtnClick() {
    const QRect glass = ILGlassPanel1->geometry();
    if (licenceShown()) {
        ILGlassPanel1->setGeometry(scaled(445), glass.y(), scaled(690), glass.height());
        LicensePanel->hide();
        if (CheckInfo->Checked()) {
            showReport();
            PanelMemo1->show();
        }
        return;
    }
    const int left = std::max(0, PanelMemo1->x() + PanelMemo1->width() - LicensePanel->width());
    int top = PanelMemo1->y();
    if (ctx_.PanelInstruments) {
        const QWidget* ins = ctx_.PanelInstruments;
        const int bottom = ins->mapTo(ctx_.window, QPoint(0, 0)).y() + ins->height();
        if (top + LicensePanel->height() > bottom) top = bottom - LicensePanel->height();
    }
    LicensePanel->move(left, std::max(0, top));
    PanelMemo1->hide();
    LicensePanel->show();
    LicensePanel->raise();
    const int glassLeft = LicensePanel->x() + LicensePanel->width() + 1;
    const int glassRight = scaled(445 + 690);
    ILGlassPanel1->setGeometry(glassLeft, glass.y(), std::max(0, glassRight - glassLeft), glass.height());
}

// videoTag_ 1 means the large view is up. Going large unchecks the info box, calls the scan-setup
// hook and moves the video into the glass panel. Going back docks the video and shows the
// derotator panel again if its view box is checked. It also moves the other panel to the glass
// panel's place, mapped into its parent's coordinates when that parent lies inside the window.
void ScannerViews::Panel_videoClick() {
    ScannerPlayer& p = *ctx_.player;
    if (videoTag_ == 1) {
        // Back to the small view: the video returns to the player's panel.
        ILGlassPanel1->setGeometry(Scaled(445, 82, 690, 401));
        ILGlassPanel1->hide();
        p.DockVideo();
        videoTag_ = 0;
        if (ctx_.PanelDerotator && ctx_.DerotatorViewChk && ctx_.DerotatorViewChk->Checked())
            ctx_.PanelDerotator->show();
        if (QWidget* oscar = ctx_.OscarPanel) {
            QWidget* parent = oscar->parentWidget();
            const QPoint at = ILGlassPanel1->pos();
            oscar->move(parent && parent != ctx_.window && ctx_.window->isAncestorOf(parent) ? parent->mapFrom(ctx_.window, at)
                                                                                             : at);
        }
        return;
    }
    if (CheckInfo->Checked()) {
        CheckInfo->setChecked(false);
        VoirInfos();
    }
    if (ctx_.scanSetupToFirstItem) ctx_.scanSetupToFirstItem();
    const QRect glass = Scaled(180, 2, 968, 562);
    ILGlassPanel1->setGeometry(glass);
    // Panel_video at (190, 20, 935, 526) of the window, inside the glass.
    p.PutVideoInto(ILGlassPanel1, QRect(scaled(190) - glass.x(), scaled(20) - glass.y(), scaled(935), scaled(526)));
    ILGlassPanel1->show();
    ILGlassPanel1->raise();
    videoTag_ = 1;
    if (ctx_.PanelDerotator) ctx_.PanelDerotator->hide();
}

void ScannerViews::FormKeyPress(int ch) {
    // Character 27, Escape, toggles the video view just like a click.
    if (ch == 27) Panel_videoClick();
}

// Only Ctrl with key 0x41 and an extra panel is handled, and then it returns true. Visibility is
// toggled relative to the parent, so a hidden ancestor does not count.
bool ScannerViews::FormKeyDown(int key, bool ctrl) {
    if (!ctrl || key != 0x41 || !ctx_.ExtraPanel) return false;
    QWidget* extra = ctx_.ExtraPanel;
    // A floating extra panel goes over the player's panel while the debug panel is shown, else
    // beside the instruments; one laid out in its panel keeps its place.
    if (extra->isWindow() || extra->parentWidget() == ctx_.window) {
        if (ctx_.PanelDebug && ctx_.PanelDebug->isVisible()) {
            extra->move(ctx_.player->panel()->mapTo(ctx_.window, QPoint(0, 0)));
        } else if (ctx_.PanelInstruments) {
            const QPoint ins = ctx_.PanelInstruments->mapTo(ctx_.window, QPoint(0, 0));
            extra->move(extra->x(), std::max(0, ins.y() - 1 - extra->height()));
        }
    }
    extra->setVisible(!extra->isVisibleTo(extra->parentWidget()));
    return true;
}

bool ScannerViews::ClickFilter::eventFilter(QObject* watched, QEvent* event) {
    // Only presses are handled; returning true swallows the press so that the watched widget does
    // not get it.
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // A click on the panel itself, not one that a control of the panel passed on.
    if (!w || w->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) return false;
    views_->Panel_videoClick();
    return true;
}

}  // namespace scanner
