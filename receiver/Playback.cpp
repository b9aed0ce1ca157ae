#include "receiver/Playback.h"

#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <future>
#include <memory>
#include <utility>

#include "receiver/StreamIntake.h"
#include "receiver/StreamRate.h"
#include "common/display/NumberText.h"
#include "common/display/StreamStatistics.h"
#include "controls/PlayerTracks.h"

namespace receiver {

namespace {

constexpr const char* kPlayerLibraryFile = "libvlc.so.5";

QString Trimmed(const std::string& s) { return QString::fromStdString(s).trimmed(); }

}  // namespace

Playback::Playback(PlaybackContext context, QWidget* panel) : ctx_(std::move(context)) {
    RendererTypeRg = makeRadio(panel, "RendererTypeRg", {"Graph", "VLCdll"});
    RendererTypeRg->setCaption("Renderer");
    RendererTypeRg->setItemIndex(0);  // at design
    LedGraphe = makeLed(panel, "LedGraphe");
    AutoPIDbtn = makeSwitch(panel, "AutoPIDbtn");
    AutoPIDbtn->showPicture("BoutonOrangeOutCyan");
    mskVideoPid = makeEdit(panel, "mskVideoPid", "65535");
    mskAudioPid = makeEdit(panel, "mskAudioPid", "65535");
    // Five character positions each, as the fields are designed.
    mskVideoPid->setMaxLength(5);
    mskAudioPid->setMaxLength(5);
    NbGraphStartTxt = makeLabel(panel, "NbGraphStartTxt", "0");
    pnlVideo = named(new QWidget(panel), "pnlVideo");
    pnlVideo->setMinimumSize(160, 120);
    HardwareAcceleratorChk = makeCheck(panel, "HardwareAcceleratorChk", "H-A");

    Panel_video = named(new controls::TPlayerVideoPanel(panel), "Panel_video");
    VLC_AudioMuteChk = makeCheck(panel, "VLC_AudioMuteChk", "VLCmute");
    VLC_AudioMuteChk->setEnabled(false);
    VLCAspectRatioRg = makeRadio(panel, "VLCAspectRatioRg", {"4:3", "16:9", "default"});
    VLCAspectRatioRg->setItemIndex(2);
    VLCAspectRatioRg->setEnabled(false);
    RgFormat = makeRadio(panel, "RgFormat", {"4/3", "16/9", "1/1", "auto"});
    RgFormat->setItemIndex(3);
    FormatTxt = makeLabel(panel, "FormatTxt", "?");
    largeurTxt = makeLabel(panel, "largeurTxt", widthText_);
    hauteurTxt = makeLabel(panel, "hauteurTxt", heightText_);
    VLC_PIDvideoTxt = makeLabel(panel, "VLC_PIDvideoTxt", "- - - -");
    VLC_PIDaudioTxt = makeLabel(panel, "VLC_PIDaudioTxt", "- - - -");
    is_playingTxt = makeLabel(panel, "is_playingTxt");
    Input_bitrateTxt = makeLabel(panel, "Input_bitrateTxt", "- - - - -");
    demux_bitrateTxt = makeLabel(panel, "demux_bitrateTxt");
    NBVLCPlayClickTxt = makeLabel(panel, "NBVLCPlayClickTxt", "0");
    NbVLCinstancesTxt = makeLabel(panel, "NbVLCinstancesTxt", "0");
    LedVLC = makeLed(panel, "LedVLC");
    VLCMemo2 = named(new controls::TzcMemo(ctx_.debugPanel), "VLCMemo2");
    VLCMemo2->setReadOnly(true);
    OuvrirBtn = makeButton(panel, "OuvrirBtn", "Open...");
    PlayBtn = makeButton(panel, "PlayBtn", "Play");
    PauseBtn = makeButton(panel, "PauseBtn", "Pause");
    RewindBtn = makeButton(panel, "RewindBtn", "Rewind");
    StopBtn = makeButton(panel, "StopBtn", "Stop");
    ScaleRg = makeRadio(panel, "ScaleRg", {"1", "2"});
    for (QWidget* w : {static_cast<QWidget*>(OuvrirBtn), static_cast<QWidget*>(PlayBtn), static_cast<QWidget*>(PauseBtn),
                       static_cast<QWidget*>(RewindBtn), static_cast<QWidget*>(StopBtn), static_cast<QWidget*>(ScaleRg)})
        w->setEnabled(false);

    // The operator's choices go to the core first; whoever reacts to the same click reads them there.
    QObject::connect(RgFormat, &controls::TRadioGroup::OnClick, [this] { RgFormatClick(); });
    QObject::connect(HardwareAcceleratorChk, &controls::TzcCheckBox::OnClick, [this] { HardwareAcceleratorChkClick(); });
    // The controls show the choices, whoever made them (a control's change runs its click).
    vortle::rx::PlaybackChoices& c = choices();
    shown_.listen(c.rendererChanged, [this, &c] { RendererTypeRg->setItemIndex(c.renderer()); });
    shown_.listen(c.pictureFormatChanged, [this, &c] { RgFormat->setItemIndex(c.pictureFormat()); });
    shown_.listen(c.autoPidChanged,
                  [this, &c] { AutoPIDbtn->setSwitch(c.autoPid(), "BoutonOrangeInCyan", "BoutonOrangeOutCyan"); });
    shown_.listen(c.hardwareAccelerationChanged, [this, &c] { HardwareAcceleratorChk->setChecked(c.hardwareAcceleration()); });
    shown_.listen(c.playerMutedChanged, [this, &c] { VLC_AudioMuteChk->setChecked(c.playerMuted()); });
    shown_.listen(c.playerAspectChanged, [this, &c] {
        VLCAspectRatioRg->setItemIndex(c.playerAspect());
        // The player's panel shows the picture in that shape ("default": the stream's own).
        static const double kShapes[] = {4.0 / 3.0, 16.0 / 9.0};
        const int item = c.playerAspect();
        Panel_video->setAspectRatio(item >= 0 && item <= 1 ? kShapes[item] : 0);
    });
    // The PID fields: what the operator types is kept; what the program sets is shown (each
    // change of a field's text runs its change handlers, as typing does).
    QObject::connect(mskVideoPid, &QLineEdit::textChanged, [this](const QString& t) { choices().videoPidEdited(t.toStdString()); });
    QObject::connect(mskAudioPid, &QLineEdit::textChanged, [this](const QString& t) { choices().audioPidEdited(t.toStdString()); });
    shown_.listen(c.pidTextsChanged, [this, &c] {
        const std::string video = c.videoPidText(), audio = c.audioPidText();
        mskVideoPid->setText(QString::fromStdString(video));
        mskAudioPid->setText(QString::fromStdString(audio));
    });
    QObject::connect(VLCAspectRatioRg, &controls::TRadioGroup::OnClick, [this] {
        choices().choosePlayerAspect(VLCAspectRatioRg->ItemIndex());
        VLC_AspectRatioRgClick();
    });
    QObject::connect(VLC_AudioMuteChk, &controls::TzcCheckBox::OnClick, [this] { VLC_AudioMuteChkClick(); });
    handOvers_ = std::make_unique<PlaybackHandOver>(*ctx_.services.clock, ctx_.services.pacedHandOvers);
    control_ = std::make_unique<PlaybackControl>(
        ctx_, *this,
        RendererControls{RendererTypeRg, LedGraphe, NbGraphStartTxt, Panel_video, pnlVideo}, panel);
}

Playback::~Playback() {
    handOvers_->stop();
    // No player may draw into the panel once the window goes.
    UnloadPlayerLibrary();
}

bool Playback::VLC_LibraryInit() {
    log("************* VLC ****************");
    const auto& load = ctx_.services.loadPlayerLibrary;
    const bool ok = load && load(vlc_);
    if (!ok && vlc_.missing().empty()) {
        log("Load vlc library failed");
        ctx_.services.messages->show("Load vlc library failed", platform::MessageKind::Error);
        return false;
    }
    log("Load vlc library succeeded");
    if (!ok) {
        std::string text = "Some VLC functions failed to load : \r\n";
        for (const std::string& name : vlc_.missing()) text += name + "\n";
        log(text);
        vlc_.unload();
        return false;
    }
    log("All functions succeeded to load");
    const char* version = vlc_.libvlc_get_version ? vlc_.libvlc_get_version() : "";
    log(std::string("VLC Version: ") + (version ? version : ""));
    log(choices().hardwareAcceleration() ? "Hardware acceleration is ON" : "Hardware acceleration is OFF");
    log("*********************************");
    videoOutput_.Resolve(vlc_, kPlayerLibraryFile);
    return true;
}

void Playback::UnloadPlayerLibrary() {
    // A stop under way still runs in the library.
    awaitPlayerStop();
    if (player_) VLC_btnStopClick();
    releaseIncompleteOpening();
    videoOutput_.Reset();
    vlc_.unload();
}

bool Playback::CreateDirectShowGraph(const std::string& graphName, std::string* errorOut) {
    std::string error;
    MediaGraphFactory* factory = ctx_.services.mediaGraphs;
    if (factory) graph_ = factory->CreateDirectShowGraph(pnlVideo, graphName, error);
    if (!graph_) {
        // The builder reports its own failures.
        if (!factory) {
            error = "Filter graph creation error.";
            ctx_.services.messages->show(error, platform::MessageKind::Error);
        }
        log("DirectShow error");
        if (errorOut) *errorOut = error;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The media player

void Playback::memo2(const std::string& line) {
    if (debugShown()) VLCMemo2->Lines().Add(QString::fromStdString(line));
}

void Playback::showInstanceCount() {
    NbVLCinstancesTxt->setText(QString::number(VlcInstanceCount));
    ShowPlayerLamp(VlcInstanceCount > 0);
}

void Playback::VLC_openUDPMedia() {
    if (player_ || !vlc_.loaded()) return;
    // The arguments the program was given, then those of this machine (no sound: a silent
    // output), unless already given.
    std::vector<std::string> args = VlcArguments;
    for (const std::string& a : vortle::PlayerEnvironmentArguments(vortle::SoundSystemOfThisMachine())) {
        const std::string key = a.substr(0, a.find('='));
        const bool given = std::any_of(args.begin(), args.end(), [&](const std::string& g) { return g.rfind(key, 0) == 0; });
        if (!given) args.push_back(a);
    }
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    instance_ = vlc_.libvlc_new(static_cast<int>(argv.size()), argv.empty() ? nullptr : argv.data());
    if (!instance_) return;
    ++VlcInstanceCount;
    showInstanceCount();
    memo2("********************************");

    const StreamIntake& out = ctx_.stream;
    const QString location =
        ("udp://@" + Trimmed(out.UdpDestination()) + ":" + QString::number(out.UdpPort())).trimmed();
    const QByteArray location8 = location.toLocal8Bit();
    media_ = vlc_.libvlc_media_new_location(instance_, location8.constData());
    if (!media_) {
        releaseIncompleteOpening();
        return;
    }
    memo2("VLC is ready to play UDP stream: " + location.toStdString());
    vlc_.libvlc_media_add_option(media_, choices().hardwareAcceleration() ? ":avcodec-hw=any" : ":avcodec-hw=none");
    // The stream comes from this program on this machine, with no network between: a short cache
    // is enough, and it is what the player waits for each time it starts (again after a jump of the
    // stream's clock too) before its picture moves.
    vlc_.libvlc_media_add_option(media_, ":network-caching=300");
    // The UDP output carries the whole stream: of several programs, the player plays the chosen one.
    playerProgram_ = ctx_.programToPlay ? ctx_.programToPlay() : std::nullopt;
    if (playerProgram_) vlc_.libvlc_media_add_option(media_, (":program=" + std::to_string(*playerProgram_)).c_str());

    player_ = vlc_.libvlc_media_player_new_from_media(media_);
    if (!player_) {
        releaseIncompleteOpening();
        return;
    }
    vlc_.libvlc_media_player_set_hwnd(player_, reinterpret_cast<void*>(Panel_video->effectiveWinId()));
    // The picture is drawn inside the window: the player decodes into the panel's buffer.
    videoOutput_.Attach(player_, Panel_video);
}

void Playback::openSteps(PlaybackHandOver::Steps& s) {
    VLC_openUDPMedia();
    s.after(10, [this](PlaybackHandOver::Steps&) {
        if (!player_) memo2("VLC can't play: no media file");
    });
}

void Playback::releaseIncompleteOpening() {
    if (releaseMediaAndInstance()) showInstanceCount();
}

bool Playback::releaseMediaAndInstance() {
    if (media_) vlc_.libvlc_media_release(media_);
    media_ = nullptr;
    if (!instance_) return false;
    vlc_.libvlc_release(instance_);
    instance_ = nullptr;
    --VlcInstanceCount;
    return true;
}

void Playback::VLC_btnPlayClick() {
    if (!vlc_.loaded()) return;
    if (debugShown()) {
        memo2("VLC_btnPlayClick asked");
        ++VlcPlayClickCount;
        NBVLCPlayClickTxt->setText(QString::number(VlcPlayClickCount));
    }
    if (!player_) {
        // Made as a hand-over (playing starts at the next call).
        handOvers_->post(PlaybackHandOver::Kind::PlayerOpen, [this](PlaybackHandOver::Steps& s) { openSteps(s); });
        return;
    }
    showInstanceCount();
    controls::PlayAndShowTracks(vlc_, player_, {LastVideoTrack, VLC_PIDvideoTxt}, {LastAudioTrack, VLC_PIDaudioTxt});
    if (!VlcSizeKnown) VLC_GetSizeBtnClick();

    showMuteInReach(true);
    VLCAspectRatioRg->setEnabled(true);
    const std::string ratio = aspectRatioText();
    ShowFormatText(QString::fromStdString(ratio));
    memo2("Aspect ratio lu réglé à : " + ratio);

    VLC_SetMuteState();
    ApplyPlayerVolume();
    VLC_AspectRatioRgClick();
    vlc_.libvlc_video_set_mouse_input(player_, 0);
}

std::string Playback::aspectRatioText() {
    char* r = vlc_.libvlc_video_get_aspect_ratio(player_);
    if (!r) return "?";
    std::string text(r);
    std::free(r);  // the library hands over a string of the C heap
    return text;
}

void Playback::waitWhilePlaying() {
    for (int waited = 0; waited < StopPollLimitMs && vlc_.libvlc_media_player_is_playing(player_) == 1; waited += 100)
        ctx_.services.clock->sleepMicros(100000);
}

void Playback::VLC_btnStopClick() {
    if (!player_) {
        is_playingTxt->setText("No media");
        return;
    }
    memo2("We stop the player");
    awaitPlayerStop();
    vlc_.libvlc_media_player_stop(player_);
    waitWhilePlaying();
    releasePlayer();
}

void Playback::StopPlayerThen(PlaybackHandOver::Steps& s, PlaybackHandOver::Step then) {
    if (!player_) {
        is_playingTxt->setText("No media");
        then(s);
        return;
    }
    memo2("We stop the player");
    if (ctx_.services.pacedHandOvers) {
        // The library's stop waits for its input and decoders to end (a second and more when they
        // are still opening): it runs on a thread of its own while the window goes on.
        awaitPlayerStop();
        const auto stop = vlc_.libvlc_media_player_stop;
        playerStopping_ = std::async(std::launch::async, [stop, player = player_] { stop(player); });
    } else {
        vlc_.libvlc_media_player_stop(player_);
    }
    pollWhilePlaying(s, player_, 0, std::move(then));
}

bool Playback::playerStopReturned() const {
    return !playerStopping_.valid() || playerStopping_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void Playback::awaitPlayerStop() {
    if (playerStopping_.valid()) playerStopping_.get();
}

void Playback::pollWhilePlaying(PlaybackHandOver::Steps& s, libvlc_media_player_t* stopping, int waited,
                                PlaybackHandOver::Step then) {
    // Released meanwhile (the stream lost, a tuning): nothing is left to let go.
    if (player_ != stopping) {
        then(s);
        return;
    }
    // The player is let go only once its stop has returned, however long that takes.
    if (!playerStopReturned() || (waited < StopPollLimitMs && vlc_.libvlc_media_player_is_playing(player_) == 1)) {
        s.after(100, [this, stopping, waited, then = std::move(then)](PlaybackHandOver::Steps& s) {
            pollWhilePlaying(s, stopping, waited + 100, then);
        });
        return;
    }
    awaitPlayerStop();
    releasePlayer();
    then(s);
}

void Playback::releasePlayer() {
    if (!player_) return;
    showMuteInReach(false);
    VLCAspectRatioRg->setEnabled(false);
    vlc_.libvlc_media_player_release(player_);
    player_ = nullptr;
    releaseMediaAndInstance();
    showInstanceCount();
    LastVideoTrack = -1;
    // No stream: the panel shows its no-video state, not the last picture.
    Panel_video->clearPicture();
    PlayBtn->setEnabled(false);
    PauseBtn->setEnabled(false);
    RewindBtn->setEnabled(false);
}

void Playback::RestartPlayer() {
    handOvers_->post(PlaybackHandOver::Kind::PlayerReset, [this](PlaybackHandOver::Steps& s) { restartSteps(s); });
}

void Playback::restartSteps(PlaybackHandOver::Steps& s) {
    StopPlayerThen(s, [this](PlaybackHandOver::Steps& s) {
        s.after(100, [this](PlaybackHandOver::Steps&) {
            VlcSizeKnown = false;
            VLC_btnPlayClick();
        });
    });
}

void Playback::FollowProgramToPlay() {
    if (!player_ || !ctx_.programToPlay) return;
    handOvers_->post(PlaybackHandOver::Kind::PlayerProgram, [this](PlaybackHandOver::Steps& s) {
        if (!player_) return;  // made anew meanwhile: it opens on the program to play then
        const std::optional<int> program = ctx_.programToPlay();
        if (program && program != playerProgram_) restartSteps(s);
    });
}

void Playback::StopPlayerForUdpOff() {
    if (!player_) return;
    awaitPlayerStop();
    vlc_.libvlc_media_player_stop(player_);
    showMuteInReach(false);
    waitWhilePlaying();
    Panel_video->clearPicture();
}

void Playback::VLC_GetSizeBtnClick() {
    if (!player_) {
        is_playingTxt->setText("No media");
        return;
    }
    const int w = vlc_.libvlc_video_get_width(player_);
    const int h = vlc_.libvlc_video_get_height(player_);
    const unsigned width = w < 0 ? 0u : static_cast<unsigned>(w);
    const unsigned height = h < 0 ? 0u : static_cast<unsigned>(h);
    if (static_cast<std::uint64_t>(width) * height != 0) {
        VlcSizeKnown = true;
        ShowPictureSize(static_cast<int>(width), static_cast<int>(height));
    }
    if (choices().pictureFormat() == vortle::rx::kPictureFormatAuto && height > 0) {
        const long r = std::lrint(std::nearbyint(static_cast<double>(width) * 100.0 / height));
        if (r >= 120 && r <= 150) {
            ShowFormatText("4/3");
            choices().choosePictureFormat(0);
        } else if (r >= 170) {
            ShowFormatText("16/9");
            choices().choosePictureFormat(1);
        }
        if (FormatUnknown()) {
            ShowFormatText("1/1");
            choices().choosePictureFormat(2);
        }
    }
}

void Playback::VLC_GetStatsBtnClick() {
    if (!player_) {
        is_playingTxt->setText("No media");
        ShowPlayerLamp(false);
        return;
    }
    is_playingTxt->setText("media present");
    if (media_ && (vlc_.libvlc_media_player_is_playing(player_) == 1 || VlcInstanceCount > 0)) {
        libvlc_media_stats_t stats{};
        if (vlc_.libvlc_media_get_stats(media_, &stats)) {
            ShowInputRate(QString::fromStdString(vortle::display::FormatThousands(stats.f_input_bitrate * 8000.0, 1) + "kb/s"));
            if (debugShown())
                demux_bitrateTxt->setText(
                    QString::fromStdString(vortle::display::FormatThousands(stats.f_demux_bitrate * 8000.0, 0) + " kb/s"));
        }
    }
}

void Playback::VLC_AspectRatioRgClick() {
    if (!player_) return;
    switch (choices().playerAspect()) {
    case 0:
        vlc_.libvlc_video_set_aspect_ratio(player_, "4:3");
        break;
    case 1:
        vlc_.libvlc_video_set_aspect_ratio(player_, "16:9");
        break;
    default:
        break;
    }
    const std::string ratio = aspectRatioText();
    ShowFormatText(QString::fromStdString(ratio));
    memo2("Aspect set : " + ratio);
}

void Playback::ApplyPlayerVolume() {
    if (!player_ || !control_) return;
    // The player's volume in percent of the program's output; none while that is muted.
    const controls::ApplicationVolume& out = control_->WaveOutput;
    vlc_.libvlc_audio_set_volume(player_, out.muted() ? 0 : static_cast<int>(std::lround(out.gain() * 100)));
}

void Playback::VLC_SetMuteState() {
    if (!player_) return;
    vlc_.libvlc_audio_set_mute(player_, choices().playerMuted() ? 1 : 0);
    VLC_GetMuteState();
}

void Playback::VLC_AudioMuteChkClick() {
    choices().setPlayerMuted(VLC_AudioMuteChk->Checked());
    if (!player_) return;
    VLC_SetMuteState();
    ctx_.stream.FocusUdpSwitch();
}

void Playback::VLC_GetMuteState() {
    if (!player_) return;
    switch (vlc_.libvlc_audio_get_mute(player_)) {
    case 0:
        choices().setPlayerMuted(false);
        break;
    case 1:
        choices().setPlayerMuted(true);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// The player and the stream lock

void Playback::PlayWhenStreamReady(bool udpOutputOn) {
    // Not while a hand-over is under way (a player being made anew, say): the tick after it.
    if (handOvers_->busy()) return;
    const bool muteOutOfReach = !muteInReach_;
    if (udpOutputOn && (muteOutOfReach || !VlcSizeKnown) && choices().renderer() != vortle::rx::kRendererGraph) VLC_btnPlayClick();
}

void Playback::StopForLostStream() {
    if (VlcInstanceCount <= 0) return;
    VLC_btnStopClick();
    VlcSizeKnown = false;
}

void Playback::RearmAutoPidAfterLostStream() {
    if (ctx_.core.setting("AutoPID") == "no") return;
    choices().setAutoPid(true);
    ctx_.autoPidSwitched();
}

void Playback::RearmAutoPid() {
    if (ctx_.core.setting("AutoPID") == "no" || choices().autoPid()) return;
    choices().setAutoPid(true);
    ctx_.autoPidSwitched();
}

// ---------------------------------------------------------------------------------------------
// Picture and rate texts (what they show is kept here, not read back from them)

void Playback::ShowFormatText(const QString& text) {
    formatText_ = text;
    FormatTxt->setText(text);
}

void Playback::ShowPlayerLamp(bool on) {
    playerLampOn_ = on;
    LedVLC->setLit(on);
}

void Playback::showMuteInReach(bool inReach) {
    muteInReach_ = inReach;
    VLC_AudioMuteChk->setEnabled(inReach);
}

void Playback::ShowPictureSize(int width, int height) {
    sizeKnown_ = true;
    widthText_ = QString::number(width);
    heightText_ = QString::number(height);
    largeurTxt->setText(widthText_);
    hauteurTxt->setText(heightText_);
}

void Playback::ShowPictureFormat(const QString& text, int item) {
    ShowFormatText(text);
    choices().choosePictureFormat(item);
}

void Playback::ClearPictureTexts() {
    ShowFormatText("?");
    sizeKnown_ = false;
    for (QLabel* l : {VLC_PIDvideoTxt, VLC_PIDaudioTxt, largeurTxt, hauteurTxt})
        l->setText(vortle::display::kNoSizeText);
    widthText_ = heightText_ = vortle::display::kNoSizeText;
    LastVideoTrack = -1;
    LastAudioTrack = -1;
}

void Playback::ShowInputRate(const QString& text) {
    inputRateText_ = text;
    Input_bitrateTxt->setText(text);
}

// Pixel at (100, 80) of the video panel as 0x00BBGGRR.
std::optional<std::uint32_t> Playback::GraphCanvasPixel() const {
    MediaGraph* g = graph_.get();
    if (!g || pnlVideo->width() <= 0 || pnlVideo->height() <= 0) return std::nullopt;
    const QImage picture = g->GetDirectShowCurrentImage();
    if (picture.isNull()) return std::nullopt;
    const int x = 100 * picture.width() / pnlVideo->width();
    const int y = 80 * picture.height() / pnlVideo->height();
    if (!picture.valid(x, y)) return std::nullopt;
    const QRgb c = picture.pixel(x, y);
    return static_cast<std::uint32_t>(qRed(c)) | static_cast<std::uint32_t>(qGreen(c)) << 8 |
           static_cast<std::uint32_t>(qBlue(c)) << 16;
}

PictureProbe Playback::pictureProbe(std::function<bool()> glassShown,
                                    std::function<void(const std::string&, int)> formatFound) {
    PictureProbe p;
    p.videoGlassShown = std::move(glassShown);
    p.graphPixel = [this]() -> std::optional<std::uint32_t> {
        return GraphLampOn() ? GraphCanvasPixel() : std::nullopt;
    };
    p.playerPixel = [this]() -> std::optional<std::uint32_t> {
        return PlayerLampOn() ? PlayerCanvasPixel() : std::nullopt;
    };
    p.formatUnknown = [this] { return FormatUnknown(); };
    p.askPictureSize = [this, formatFound = std::move(formatFound)] {
        if (RendererItem() != 0) {
            VLC_GetSizeBtnClick();
            return;
        }
        int w = 0, h = 0;
        MediaGraph* g = graph_.get();
        if (!g || !g->ResizeDirectShowVideo(w, h)) return;
        ShowPictureSize(w, h);
        const auto r = vortle::display::AspectRatioPercent(w, h);
        if (!r) return;
        const vortle::display::AspectFormat f = vortle::display::AspectFromRatio(*r);
        ShowPictureFormat(QString::fromStdString(f.text), f.item);
        if (formatFound) formatFound(f.text, f.item);
    };
    return p;
}

std::optional<std::uint32_t> Playback::PlayerCanvasPixel() const {
    const controls::TPlayerVideoPanel* panel = Panel_video;
    const QImage picture = panel->Picture();
    if (picture.isNull() || panel->width() <= 0 || panel->height() <= 0) return std::nullopt;
    // The panel shows the picture over its whole area.
    const int x = 100 * picture.width() / panel->width();
    const int y = 80 * picture.height() / panel->height();
    if (!picture.valid(x, y)) return std::nullopt;
    const QRgb c = picture.pixel(x, y);
    return static_cast<std::uint32_t>(qRed(c)) | static_cast<std::uint32_t>(qGreen(c)) << 8 |
           static_cast<std::uint32_t>(qBlue(c)) << 16;
}

std::uint32_t Playback::VideoPanelPixel(int x, int y) const {
    const controls::TPlayerVideoPanel* panel = Panel_video;
    const QImage picture = panel->Picture();
    QRgb c = panel->palette().color(panel->backgroundRole()).rgb();
    if (!picture.isNull() && panel->width() > 0 && panel->height() > 0) {
        const int px = x * picture.width() / panel->width();
        const int py = y * picture.height() / panel->height();
        if (picture.valid(px, py)) c = picture.pixel(px, py);
    }
    return static_cast<std::uint32_t>(qRed(c)) | static_cast<std::uint32_t>(qGreen(c)) << 8 |
           static_cast<std::uint32_t>(qBlue(c)) << 16;
}

bool Playback::TakePlayerSnapshot(const QString& path) {
    if (!player_ || !vlc_.libvlc_video_take_snapshot) return false;
    const QByteArray file = QFile::encodeName(path);
    const int w = std::max(1, Panel_video->width());
    const int h = std::max(1, Panel_video->height());
    // The library writes the file before it returns (its own wait is bounded).
    return vlc_.libvlc_video_take_snapshot(player_, 0, file.constData(), static_cast<unsigned>(w),
                                           static_cast<unsigned>(h)) == 0 &&
        QFileInfo(path).size() > 0;
}

}  // namespace receiver
