/*
 * Builds the playback controls on the panel, keeps them in step with the core's PlaybackChoices in
 * both directions, and runs a media player library that plays the receiver's UDP output. Player
 * work (opening, playing, stopping, queries, snapshots) is queued on a PlayerThread as tasks over
 * PlayerHandles. Each task may return an answer that updates the window, and answers wrapped by
 * current() are dropped once a stop has advanced playerTurn_. On the window side, opening_,
 * playerMade_ and stopsUnderWay_ track the player's life. Multi-step sequences (open, restart,
 * change of program) run as hand-overs whose timed steps poll those fields. VLC_LibraryInit must
 * succeed before a player can open, and UnloadPlayerLibrary stops, drains the thread and unloads,
 * in that order.
 */
#include "receiver/Playback.h"

#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <utility>

#include "receiver/StreamIntake.h"
#include "receiver/StreamRate.h"
#include "common/display/NumberText.h"
#include "common/display/StreamStatistics.h"
#include "controls/PlayerTracks.h"

namespace receiver {

namespace {

// The file name handed to the video output's Resolve after a successful load; the loading itself
// goes through the loadPlayerLibrary service.
constexpr const char* kPlayerLibraryFile = "libvlc.so.5";

// fromStdString reads the bytes as UTF-8; the surrounding whitespace is dropped so the destination
// host fits cleanly into the location text.
QString Trimmed(const std::string& s) { return QString::fromStdString(s).trimmed(); }

}  // namespace

// Builds the controls with their design-time defaults, then wires two directions: clicks push
// choices into the core, and the choices' change signals, listened to through shown_, set the
// controls. The hand-over runner and PlaybackControl come last, after every control they use
// exists.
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
    // pnlVideo is the window the graph renderer draws into (see CreateDirectShowGraph);
    // Panel_video, made below, is the one the player library draws into.
    pnlVideo = named(new QWidget(panel), "pnlVideo");
    pnlVideo->setMinimumSize(160, 120);
    HardwareAcceleratorChk = makeCheck(panel, "HardwareAcceleratorChk", "H-A");

    Panel_video = named(new controls::TPlayerVideoPanel(panel), "Panel_video");
    // Mute and aspect stay disabled until a play has been shown by showPlayed; a stop disables
    // them again.
    VLC_AudioMuteChk = makeCheck(panel, "VLC_AudioMuteChk", "VLCmute");
    VLC_AudioMuteChk->setEnabled(false);
    VLCAspectRatioRg = makeRadio(panel, "VLCAspectRatioRg", {"4:3", "16:9", "default"});
    VLCAspectRatioRg->setItemIndex(2);
    VLCAspectRatioRg->setEnabled(false);
    RgFormat = makeRadio(panel, "RgFormat", {"4/3", "16/9", "1/1", "auto"});
    RgFormat->setItemIndex(3);
    FormatTxt = makeLabel(panel, "FormatTxt", "?");
    // The size labels start from the kept texts, so each label and its stored copy begin equal.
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
    // The memo lives on the debug panel, not on this one, and memo2 writes to it only while
    // debugShown() holds.
    VLCMemo2 = named(new controls::TzcMemo(ctx_.debugPanel), "VLCMemo2");
    VLCMemo2->setReadOnly(true);
    OuvrirBtn = makeButton(panel, "OuvrirBtn", "Open...");
    PlayBtn = makeButton(panel, "PlayBtn", "Play");
    PauseBtn = makeButton(panel, "PauseBtn", "Pause");
    RewindBtn = makeButton(panel, "RewindBtn", "Rewind");
    StopBtn = makeButton(panel, "StopBtn", "Stop");
    ScaleRg = makeRadio(panel, "ScaleRg", {"1", "2"});
    // The open, transport and scale controls all start disabled.
    for (QWidget* w : {static_cast<QWidget*>(OuvrirBtn), static_cast<QWidget*>(PlayBtn), static_cast<QWidget*>(PauseBtn),
                       static_cast<QWidget*>(RewindBtn), static_cast<QWidget*>(StopBtn), static_cast<QWidget*>(ScaleRg)})
        w->setEnabled(false);

    // The operator's choices go to the core first; whoever reacts to the same click reads them there.
    QObject::connect(RgFormat, &controls::TRadioGroup::OnClick, [this] { RgFormatClick(); });
    QObject::connect(HardwareAcceleratorChk, &controls::TzcCheckBox::OnClick, [this] { HardwareAcceleratorChkClick(); });
    // The controls show the choices, whoever made them (a control's change runs its click).
    vortle::rx::PlaybackChoices& c = choices();
    // The listeners keep a reference to the choices object, so they hold only as long as that
    // object outlives shown_'s subscriptions.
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
        // Both texts are copied before either field is set, because setting the video field
        // already runs its edit handler into the choices; the audio field still gets the text that
        // this change carried.
        const std::string video = c.videoPidText(), audio = c.audioPidText();
        mskVideoPid->setText(QString::fromStdString(video));
        mskAudioPid->setText(QString::fromStdString(audio));
    });
    // The choice is stored before VLC_AspectRatioRgClick runs, because that method reads
    // choices().playerAspect(); the other order would send the previous aspect to the player.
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

// Pending hand-over steps are stopped first, so none of them opens a player while the library is
// being unloaded.
Playback::~Playback() {
    handOvers_->stop();
    // No player may draw into the panel once the window goes.
    UnloadPlayerLibrary();
}

// There are three outcomes. When the load fails with no function named as missing, an error
// message is shown and false is returned. When some functions are missing, they are listed and the
// library is unloaded again (false). When all are present, the version is logged, the video output
// is resolved, and true is returned.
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
    // A missing version function and a null result both end up as an empty version text.
    const char* version = vlc_.libvlc_get_version ? vlc_.libvlc_get_version() : "";
    log(std::string("VLC Version: ") + (version ? version : ""));
    log(choices().hardwareAcceleration() ? "Hardware acceleration is ON" : "Hardware acceleration is OFF");
    log("*********************************");
    videoOutput_.Resolve(vlc_, kPlayerLibraryFile);
    // The player thread is made once; a later successful init keeps the existing thread and its
    // queue.
    if (!player_) player_ = std::make_unique<PlayerThread>(*ctx_.services.mainThreadCalls, ctx_.services.playerThread);
    return true;
}

// The order matters: the stop is queued first, Finish lets it and the other queued tasks run, and
// only then are the thread, the video output and the library dropped. Unloading earlier would
// leave queued tasks calling functions that are gone.
void Playback::UnloadPlayerLibrary() {
    if (playerMade_ || opening_) VLC_btnStopClick();
    // The commands still queued (this stop among them) run; nothing runs in the library after.
    if (player_) player_->Finish();
    player_.reset();
    videoOutput_.Reset();
    vlc_.unload();
}

// With a factory, the graph comes from it, and its error text goes to errorOut. Without one, this
// method shows its own error. errorOut may be null.
bool Playback::CreateDirectShowGraph(const std::string& graphName, std::string* errorOut) {
    std::string error;
    MediaGraphFactory* factory = ctx_.services.mediaGraphs;
    if (factory) graph_ = factory->CreateDirectShowGraph(pnlVideo, graphName, error);
    if (!graph_) {
        // The builder reports its own failures.
        if (!factory) {
            // This text is reached only when no factory was configured.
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

// The lamp is lit whenever at least one player instance is counted.
void Playback::showInstanceCount() {
    NbVLCinstancesTxt->setText(QString::number(VlcInstanceCount));
    ShowPlayerLamp(VlcInstanceCount > 0);
}

// Returns false when there is no player thread (the library was not initialised) or Queue refuses
// the task; the task then never runs, and TakePlayerSnapshot relies on that false.
bool Playback::toPlayer(PlayerThread::Kind kind, PlayerThread::Task command) {
    return player_ && player_->Queue(kind, std::move(command));
}

// The turn is captured when current() is called, not when the answer runs. Example: turn 3 is
// captured, VLC_btnStopClick then makes it 4, and the answer sees 3 != 4 and does nothing.
std::function<void()> Playback::current(std::function<void()> answer) const {
    return [this, turn = playerTurn_, answer = std::move(answer)] {
        if (turn == playerTurn_) answer();
    };
}

// Returns at once while a player exists, an opening is under way or the library is not loaded, so
// at most one opening is queued at a time.
void Playback::VLC_openUDPMedia() {
    if (playerMade_ || opening_ || !vlc_.loaded()) return;
    // The arguments the program was given, then those of this machine (no sound: a silent
    // output), unless already given.
    std::vector<std::string> args = VlcArguments;
    // The key is the text before '=' (the whole argument when there is none), and a given argument
    // counts when it starts with that key. Example: an environment argument "--x=1" is skipped
    // when args already holds "--x=2"; "--xyz" would also match the key "--x".
    for (const std::string& a : vortle::PlayerEnvironmentArguments(vortle::SoundSystemOfThisMachine())) {
        const std::string key = a.substr(0, a.find('='));
        const bool given = std::any_of(args.begin(), args.end(), [&](const std::string& g) { return g.rfind(key, 0) == 0; });
        if (!given) args.push_back(a);
    }
    const StreamIntake& out = ctx_.stream;
    const QString location =
        ("udp://@" + Trimmed(out.UdpDestination()) + ":" + QString::number(out.UdpPort())).trimmed();
    const std::string hardware = choices().hardwareAcceleration() ? ":avcodec-hw=any" : ":avcodec-hw=none";
    // The UDP output carries the whole stream: of several programs, the player plays the chosen one.
    playerProgram_ = ctx_.programToPlay ? ctx_.programToPlay() : std::nullopt;
    std::optional<std::string> program;
    if (playerProgram_) program = ":program=" + std::to_string(*playerProgram_);
    // The window handle is read here on the window's thread; the task that uses it runs on the
    // player thread.
    void* window = reinterpret_cast<void*>(Panel_video->effectiveWinId());
    const std::string location8 = location.toLocal8Bit().toStdString();
    // The turn is captured at queueing. Only the answer clears opening_, which is what
    // awaitOpening and StopPlayerThen wait on.
    opening_ = true;
    const std::uint64_t turn = playerTurn_;
    toPlayer(PlayerThread::Command, [=, this](PlayerHandles& h) -> std::function<void()> {
        const Opened o = open(h, args, location8, hardware, program, window);
        return [this, o, turn, location] {
            opening_ = false;
            // The answer counts the instance when open() made one. When no player came of it, the
            // count is taken back, because open() has already released that instance.
            if (o.instance) {
                ++VlcInstanceCount;
                showInstanceCount();
                memo2("********************************");
            }
            if (o.media) memo2("VLC is ready to play UDP stream: " + location.toStdString());
            // An opening that made no player let go of what it made.
            if (o.instance && !o.player) {
                --VlcInstanceCount;
                showInstanceCount();
            }
            // Stopped meanwhile: the stop asked after the opening releases what it made.
            if (o.player && turn == playerTurn_) playerMade_ = true;
        };
    });
}

// The steps run on the player thread: instance, media, options, player, window. A failure at any
// step releases what exists so far, and the returned flags tell how far it got. On success, the
// handles stay in h for later tasks.
Playback::Opened Playback::open(PlayerHandles& h, const std::vector<std::string>& args, const std::string& location,
                                const std::string& hardware, const std::optional<std::string>& program, void* window) {
    Opened o;
    std::vector<const char*> argv;
    // argv points into the strings of args, which stay alive for the libvlc_new call; an empty
    // list passes a null array.
    for (const std::string& a : args) argv.push_back(a.c_str());
    h.instance = vlc_.libvlc_new(static_cast<int>(argv.size()), argv.empty() ? nullptr : argv.data());
    if (!h.instance) return o;
    o.instance = true;
    h.media = vlc_.libvlc_media_new_location(h.instance, location.c_str());
    if (!h.media) {
        releaseAll(h);
        return o;
    }
    o.media = true;
    vlc_.libvlc_media_add_option(h.media, hardware.c_str());
    // The stream comes from this program on this machine, with no network between: a short cache
    // is enough, and it is what the player waits for each time it starts (again after a jump of the
    // stream's clock too) before its picture moves.
    vlc_.libvlc_media_add_option(h.media, ":network-caching=300");
    if (program) vlc_.libvlc_media_add_option(h.media, program->c_str());
    h.player = vlc_.libvlc_media_player_new_from_media(h.media);
    if (!h.player) {
        releaseAll(h);
        return o;
    }
    // set_hwnd receives the handle that was read on the window's thread before queueing.
    vlc_.libvlc_media_player_set_hwnd(h.player, window);
    // The picture is drawn inside the window: the player decodes into the panel's buffer, which
    // the window's thread prepares (no player draws there now: the one before was released first).
    libvlc_media_player_t* made = h.player;
    // When OnWindow reports false, everything made is released and o.player stays false, so the
    // answer takes the instance back out of the count.
    if (!player_->OnWindow([this, made] { videoOutput_.Attach(made, Panel_video); })) {
        releaseAll(h);
        return o;
    }
    o.player = true;
    return o;
}

// Queues the opening, then keeps this hand-over going until the opening's answer has run.
void Playback::openSteps(PlaybackHandOver::Steps& s) {
    VLC_openUDPMedia();
    awaitOpening(s);
}

// Re-checks every 10 ms. Once the answer has cleared opening_, a missing player is reported in the
// memo.
void Playback::awaitOpening(PlaybackHandOver::Steps& s) {
    s.after(10, [this](PlaybackHandOver::Steps& s) {
        if (opening_) {
            awaitOpening(s);
            return;
        }
        if (!playerMade_) memo2("VLC can't play: no media file");
    });
}

// Releases in the reverse order of creation and nulls each handle, so a second call does nothing.
// It returns true only when an instance was released; the callers use that to decrement
// VlcInstanceCount.
bool Playback::releaseAll(PlayerHandles& h) {
    if (h.player) vlc_.libvlc_media_player_release(h.player);
    h.player = nullptr;
    if (h.media) vlc_.libvlc_media_release(h.media);
    h.media = nullptr;
    if (!h.instance) return false;
    vlc_.libvlc_release(h.instance);
    h.instance = nullptr;
    return true;
}

// Without control_ there is no volume, and play() then leaves the player's own volume unchanged.
std::optional<int> Playback::playerVolume() const {
    if (!control_) return std::nullopt;
    // The player's volume in percent of the program's output; none while that is muted.
    const controls::ApplicationVolume& out = control_->WaveOutput;
    // Example: a gain of 0.456 gives 46; a muted output gives 0.
    return out.muted() ? 0 : static_cast<int>(std::lround(out.gain() * 100));
}

// Without a player, this call only posts the open hand-over, and a later call (such as
// PlayWhenStreamReady on a later tick) plays. With a player, the request is built here from the
// choices, so the task carries plain values instead of reading controls from the player thread.
void Playback::VLC_btnPlayClick() {
    if (!vlc_.loaded()) return;
    if (debugShown()) {
        memo2("VLC_btnPlayClick asked");
        ++VlcPlayClickCount;
        NBVLCPlayClickTxt->setText(QString::number(VlcPlayClickCount));
    }
    if (!playerMade_) {
        // Made as a hand-over (playing starts at the next call).
        handOvers_->post(PlaybackHandOver::Kind::PlayerOpen, [this](PlaybackHandOver::Steps& s) { openSteps(s); });
        return;
    }
    showInstanceCount();
    // The size is asked for only until showVideoSize has marked it known.
    PlayRequest r;
    r.askSize = !VlcSizeKnown;
    r.muted = choices().playerMuted() ? 1 : 0;
    r.volume = playerVolume();
    r.aspect = choices().playerAspect();
    toPlayer(PlayerThread::Play, [this, r](PlayerHandles& h) -> std::function<void()> {
        if (!h.player) return {};
        const Played a = play(h, r);
        return [this, a] { showPlayed(a); };
    });
}

// The aspect ratio is read twice: once before the aspect is set and once after. showPlayed shows
// the two readings in turn. Mute is read back after being set, so the window shows what the player
// really has.
Playback::Played Playback::play(PlayerHandles& h, const PlayRequest& r) {
    Played a;
    vlc_.libvlc_media_player_play(h.player);
    a.videoTrack = vlc_.libvlc_video_get_track(h.player);
    a.audioTrack = vlc_.libvlc_audio_get_track(h.player);
    if (r.askSize) {
        const int width = vlc_.libvlc_video_get_width(h.player);
        a.size = std::make_pair(width, vlc_.libvlc_video_get_height(h.player));
    }
    a.ratio = aspectRatioText(h.player);
    vlc_.libvlc_audio_set_mute(h.player, r.muted);
    a.mute = vlc_.libvlc_audio_get_mute(h.player);
    if (r.volume) vlc_.libvlc_audio_set_volume(h.player, *r.volume);
    // Items 0 and 1 set a shape; item 2 ("default") leaves the player's own aspect in place.
    if (r.aspect == 0) vlc_.libvlc_video_set_aspect_ratio(h.player, "4:3");
    if (r.aspect == 1) vlc_.libvlc_video_set_aspect_ratio(h.player, "16:9");
    a.ratioSet = aspectRatioText(h.player);
    vlc_.libvlc_video_set_mouse_input(h.player, 0);
    return a;
}

void Playback::showPlayed(const Played& a) {
    // A play asked before a stop shows nothing (the player that played is gone).
    if (!playerMade_) return;
    // The remembered tracks and PID texts are updated through ShowTrack, and the size is shown
    // only when the request asked for it.
    controls::ShowTrack(a.videoTrack, {LastVideoTrack, VLC_PIDvideoTxt});
    controls::ShowTrack(a.audioTrack, {LastAudioTrack, VLC_PIDaudioTxt});
    if (a.size) showVideoSize(a.size->first, a.size->second);
    showMuteInReach(true);
    VLCAspectRatioRg->setEnabled(true);
    // The format text shows the first reading and is then overwritten by the reading taken after
    // setting; both go to the memo.
    ShowFormatText(QString::fromStdString(a.ratio));
    memo2("Aspect ratio lu réglé à : " + a.ratio);
    showMuteState(a.mute);
    ShowFormatText(QString::fromStdString(a.ratioSet));
    memo2("Aspect set : " + a.ratioSet);
}

// The string is copied before the library's buffer is freed, and a null result becomes "?".
std::string Playback::aspectRatioText(libvlc_media_player_t* player) {
    char* r = vlc_.libvlc_video_get_aspect_ratio(player);
    if (!r) return "?";
    std::string text(r);
    std::free(r);  // the library hands over a string of the C heap
    return text;
}

// Polls every 100 ms until the player stops playing or the limit passes. Example: a limit of 1000
// allows at most 10 sleeps, and a limit of 0 does not wait at all.
void Playback::stopPolled(PlayerHandles& h, int pollLimitMs) {
    vlc_.libvlc_media_player_stop(h.player);
    for (int waited = 0; waited < pollLimitMs && vlc_.libvlc_media_player_is_playing(h.player) == 1; waited += 100)
        ctx_.services.clock->sleepMicros(100000);
}

// When nothing is made or opening, only "No media" is shown. Otherwise the window forgets the
// player at once, and the queued task stops it, releases it, and answers on the window side.
void Playback::VLC_btnStopClick() {
    if (!playerMade_ && !opening_) {
        is_playingTxt->setText("No media");
        return;
    }
    memo2("We stop the player");
    // Gone for the window at once; what was asked of it before shows nothing more.
    ++playerTurn_;
    playerMade_ = false;
    showMuteInReach(false);
    VLCAspectRatioRg->setEnabled(false);
    LastVideoTrack = -1;
    // Play, Pause and Rewind are disabled; the Stop and Open buttons are left as they are.
    PlayBtn->setEnabled(false);
    PauseBtn->setEnabled(false);
    RewindBtn->setEnabled(false);
    // Counted before queueing, so awaitStops waits for this stop's answer.
    ++stopsUnderWay_;
    const int limit = StopPollLimitMs;
    toPlayer(PlayerThread::Command, [this, limit](PlayerHandles& h) -> std::function<void()> {
        if (h.player) stopPolled(h, limit);
        const bool released = releaseAll(h);
        // This answer is not wrapped by current(): it has to run so that stopsUnderWay_ and the
        // instance count stay balanced.
        return [this, released] {
            --stopsUnderWay_;
            if (released) {
                --VlcInstanceCount;
                showInstanceCount();
            }
            // No stream: the panel shows its no-video state, not the last picture.
            Panel_video->clearPicture();
        };
    });
}

// Both branches wait through awaitStops, so a stop already under way from elsewhere is also waited
// for before then runs.
void Playback::StopPlayerThen(PlaybackHandOver::Steps& s, PlaybackHandOver::Step then) {
    if (!playerMade_ && !opening_) {
        is_playingTxt->setText("No media");
        awaitStops(s, std::move(then));
        return;
    }
    VLC_btnStopClick();
    awaitStops(s, std::move(then));
}

// Re-checks every 20 ms; then runs as soon as no stop answer is outstanding.
void Playback::awaitStops(PlaybackHandOver::Steps& s, PlaybackHandOver::Step then) {
    if (stopsUnderWay_ == 0) {
        then(s);
        return;
    }
    s.after(20, [this, then = std::move(then)](PlaybackHandOver::Steps& s) { awaitStops(s, then); });
}

void Playback::RestartPlayer() {
    handOvers_->post(PlaybackHandOver::Kind::PlayerReset, [this](PlaybackHandOver::Steps& s) { restartSteps(s); });
}

// After the stops, it waits 100 ms more and forgets the size, so that the next play asks for it.
// Because playerMade_ is now false, VLC_btnPlayClick only posts a new opening.
void Playback::restartSteps(PlaybackHandOver::Steps& s) {
    StopPlayerThen(s, [this](PlaybackHandOver::Steps& s) {
        s.after(100, [this](PlaybackHandOver::Steps&) {
            VlcSizeKnown = false;
            VLC_btnPlayClick();
        });
    });
}

// Only a made or opening player can follow a change, and only when the context has a source for
// the program to play.
void Playback::FollowProgramToPlay() {
    if ((!playerMade_ && !opening_) || !ctx_.programToPlay) return;
    handOvers_->post(PlaybackHandOver::Kind::PlayerProgram, [this](PlaybackHandOver::Steps& s) {
        if (!playerMade_) return;  // made anew meanwhile: it opens on the program to play then
        const std::optional<int> program = ctx_.programToPlay();
        // Example: playing program 2 with 3 now chosen restarts; nullopt or 2 leaves the player as
        // it is.
        if (program && program != playerProgram_) restartSteps(s);
    });
}

// Stops playback but keeps the handles and playerMade_, and does not advance the turn, so a later
// play restarts the same player without opening it again.
void Playback::StopPlayerForUdpOff() {
    if (!playerMade_) return;
    showMuteInReach(false);
    const int limit = StopPollLimitMs;
    toPlayer(PlayerThread::Command, [this, limit](PlayerHandles& h) -> std::function<void()> {
        if (!h.player) return {};
        stopPolled(h, limit);
        return current([this] { Panel_video->clearPicture(); });
    });
}

// The size is read on the player thread; the answer is dropped if a stop intervened.
void Playback::VLC_GetSizeBtnClick() {
    if (!playerMade_) {
        is_playingTxt->setText("No media");
        return;
    }
    toPlayer(PlayerThread::VideoSize, [this](PlayerHandles& h) -> std::function<void()> {
        if (!h.player) return {};
        const int w = vlc_.libvlc_video_get_width(h.player);
        const int ht = vlc_.libvlc_video_get_height(h.player);
        return current([this, w, ht] { showVideoSize(w, ht); });
    });
}

// Negative sizes count as 0, and the product is taken in 64 bits, so large sizes cannot overflow
// the test.
void Playback::showVideoSize(int w, int h) {
    const unsigned width = w < 0 ? 0u : static_cast<unsigned>(w);
    const unsigned height = h < 0 ? 0u : static_cast<unsigned>(h);
    if (static_cast<std::uint64_t>(width) * height != 0) {
        VlcSizeKnown = true;
        ShowPictureSize(static_cast<int>(width), static_cast<int>(height));
    }
    if (choices().pictureFormat() == vortle::rx::kPictureFormatAuto && height > 0) {
        // Worked: 720x576 gives 125, which is 4/3; 1920x1080 gives 177.8, rounded to 178, which is
        // 16/9. 1024x640 gives 160, which fits neither range, so only the 1/1 fallback can apply.
        const long r = std::lrint(std::nearbyint(static_cast<double>(width) * 100.0 / height));
        if (r >= 120 && r <= 150) {
            ShowFormatText("4/3");
            choices().choosePictureFormat(0);
        } else if (r >= 170) {
            ShowFormatText("16/9");
            choices().choosePictureFormat(1);
        }
        // Choosing a format through the choices also sets RgFormat through the
        // pictureFormatChanged listener.
        if (FormatUnknown()) {
            ShowFormatText("1/1");
            choices().choosePictureFormat(2);
        }
    }
}

// The instance count is read here, on the window's thread, and passed to the task as a value.
void Playback::VLC_GetStatsBtnClick() {
    if (!playerMade_) {
        is_playingTxt->setText("No media");
        ShowPlayerLamp(false);
        return;
    }
    is_playingTxt->setText("media present");
    const bool instances = VlcInstanceCount > 0;
    toPlayer(PlayerThread::Statistics, [this, instances](PlayerHandles& h) -> std::function<void()> {
        // Nothing is shown without a player and media, or when the player is neither playing nor
        // counted, or when reading the statistics fails.
        if (!h.player || !h.media || !(vlc_.libvlc_media_player_is_playing(h.player) == 1 || instances)) return {};
        libvlc_media_stats_t stats{};
        if (!vlc_.libvlc_media_get_stats(h.media, &stats)) return {};
        return current([this, stats] {
            // Both rates are scaled by 8000; the input rate is shown with one decimal, and the
            // demux rate is shown with none and only in debug.
            ShowInputRate(QString::fromStdString(vortle::display::FormatThousands(stats.f_input_bitrate * 8000.0, 1) + "kb/s"));
            if (debugShown())
                demux_bitrateTxt->setText(
                    QString::fromStdString(vortle::display::FormatThousands(stats.f_demux_bitrate * 8000.0, 0) + " kb/s"));
        });
    });
}

// Items 0 and 1 set a shape; for any other item, the current ratio is only read back and shown.
void Playback::VLC_AspectRatioRgClick() {
    if (!playerMade_) return;
    const int aspect = choices().playerAspect();
    toPlayer(PlayerThread::Command, [this, aspect](PlayerHandles& h) -> std::function<void()> {
        if (!h.player) return {};
        if (aspect == 0) vlc_.libvlc_video_set_aspect_ratio(h.player, "4:3");
        if (aspect == 1) vlc_.libvlc_video_set_aspect_ratio(h.player, "16:9");
        const std::string ratio = aspectRatioText(h.player);
        return current([this, ratio] {
            ShowFormatText(QString::fromStdString(ratio));
            memo2("Aspect set : " + ratio);
        });
    });
}

// Does nothing without a player or without a volume to send; no answer is needed.
void Playback::ApplyPlayerVolume() {
    const std::optional<int> volume = playerVolume();
    if (!playerMade_ || !volume) return;
    toPlayer(PlayerThread::Command, [this, v = *volume](PlayerHandles& h) -> std::function<void()> {
        if (h.player) vlc_.libvlc_audio_set_volume(h.player, v);
        return {};
    });
}

// Sets the mute, then reads it back, and the read value goes into the choices through
// showMuteState.
void Playback::VLC_SetMuteState() {
    if (!playerMade_) return;
    const int muted = choices().playerMuted() ? 1 : 0;
    toPlayer(PlayerThread::Command, [this, muted](PlayerHandles& h) -> std::function<void()> {
        if (!h.player) return {};
        vlc_.libvlc_audio_set_mute(h.player, muted);
        const int state = vlc_.libvlc_audio_get_mute(h.player);
        return current([this, state] { showMuteState(state); });
    });
}

// The choice is stored even without a player, so the next play request carries it in r.muted.
void Playback::VLC_AudioMuteChkClick() {
    choices().setPlayerMuted(VLC_AudioMuteChk->Checked());
    if (!playerMade_) return;
    VLC_SetMuteState();
    ctx_.stream.FocusUdpSwitch();
}

void Playback::VLC_GetMuteState() {
    if (!playerMade_) return;
    toPlayer(PlayerThread::Command, [this](PlayerHandles& h) -> std::function<void()> {
        if (!h.player) return {};
        const int state = vlc_.libvlc_audio_get_mute(h.player);
        return current([this, state] { showMuteState(state); });
    });
}

// Only 0 and 1 change the choice; any other value leaves it as it was.
void Playback::showMuteState(int mute) {
    switch (mute) {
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
    // Plays only while the UDP output is on and the renderer is not the graph, and only while a
    // play has not yet been shown (mute out of reach) or the size is still unknown. Once
    // showPlayed has run and the size is known, later ticks ask nothing.
    const bool muteOutOfReach = !muteInReach_;
    if (udpOutputOn && (muteOutOfReach || !VlcSizeKnown) && choices().renderer() != vortle::rx::kRendererGraph) VLC_btnPlayClick();
}

// Acts when any instance is counted or an opening is under way; the size is forgotten, so the next
// play asks for it again.
void Playback::StopForLostStream() {
    if (VlcInstanceCount <= 0 && !opening_) return;
    VLC_btnStopClick();
    VlcSizeKnown = false;
}

// Unlike RearmAutoPid, this switches AutoPID on and notifies even when it is already on, unless
// the setting is "no".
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
    // sizeKnown_ and the texts are kept here, so readers need not parse the labels.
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

// Resets the four texts to kNoSizeText and both remembered tracks to -1.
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
    // No pixel without a graph, with a zero-sized panel, or with a null picture.
    MediaGraph* g = graph_.get();
    if (!g || pnlVideo->width() <= 0 || pnlVideo->height() <= 0) return std::nullopt;
    const QImage picture = g->GetDirectShowCurrentImage();
    if (picture.isNull()) return std::nullopt;
    // Maps the panel point onto the picture. Example: a 320x240 panel showing a 640x480 picture
    // gives x=200, y=160.
    const int x = 100 * picture.width() / pnlVideo->width();
    const int y = 80 * picture.height() / pnlVideo->height();
    if (!picture.valid(x, y)) return std::nullopt;
    // Red goes to the low byte and blue to the third, giving the 0x00BBGGRR order.
    const QRgb c = picture.pixel(x, y);
    return static_cast<std::uint32_t>(qRed(c)) | static_cast<std::uint32_t>(qGreen(c)) << 8 |
           static_cast<std::uint32_t>(qBlue(c)) << 16;
}

// Each pixel callback reads only while its renderer's lamp is lit; the others are filled in the
// same way.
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
        // A renderer item other than 0 asks the player for its size on the player thread, and the
        // answer arrives later through showVideoSize.
        if (RendererItem() != 0) {
            VLC_GetSizeBtnClick();
            return;
        }
        int w = 0, h = 0;
        MediaGraph* g = graph_.get();
        // For the graph, the size comes back from ResizeDirectShowVideo and is shown right away.
        if (!g || !g->ResizeDirectShowVideo(w, h)) return;
        ShowPictureSize(w, h);
        // When no ratio results, the format is left as it was, and formatFound is not called.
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

// Falls back to the panel's background colour when there is no picture, the panel has no size, or
// the mapped point lies outside the picture.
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

// written is called with false at once when no player is made or the library has no snapshot
// function.
void Playback::TakePlayerSnapshot(const QString& path, std::function<void(bool)> written) {
    if (!playerMade_ || !vlc_.libvlc_video_take_snapshot) {
        written(false);
        return;
    }
    // encodeName gives the path in the file system's encoding; the size is at least 1x1.
    const std::string file = QFile::encodeName(path).toStdString();
    const unsigned w = static_cast<unsigned>(std::max(1, Panel_video->width()));
    const unsigned h = static_cast<unsigned>(std::max(1, Panel_video->height()));
    // The library writes the file before it returns (its own wait is bounded).
    const bool asked = toPlayer(PlayerThread::Snapshot, [this, file, w, h, path, written](PlayerHandles& handles) {
        // Success needs the library's result 0 and a non-empty file at the path.
        const bool taken = handles.player && vlc_.libvlc_video_take_snapshot(handles.player, 0, file.c_str(), w, h) == 0;
        return std::function<void()>([taken, path, written] { written(taken && QFileInfo(path).size() > 0); });
    });
    if (!asked) written(false);
}

}  // namespace receiver
