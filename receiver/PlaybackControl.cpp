/*
 * Builds and runs the receiver's renderer, codec and sound controls on a panel. The codec groups,
 * decoder labels, reset and sound switches, volume bar and mute check are made and connected
 * first, and the playback choices are then listened to, so choices made elsewhere show on the
 * controls. Renderer and codec changes become hand-overs on the renderers: stop the graph's feed,
 * wait, free the graph, build one named after the codecs, then map the PIDs and feed it again. The
 * steps share the core's ReceiverState (GraphRunning, GraphStartCount, codec names, graph file
 * name, feed flag, chosen PIDs). The audioChange_ and SelectionInProgress flags let a codec change
 * nested in another give way. Volume and mute go from the wave output to both the graph and the
 * player.
 */
#include "receiver/PlaybackControl.h"

#include <algorithm>

#include <cmath>

#include <QEvent>
#include <QMouseEvent>

#include "common/display/StreamStatistics.h"
#include "common/stations/CodecNames.h"
#include "controls/mediagraph/MerTone.h"
#include "controls/mixer/ApplicationMixerBackend.h"
#include "controls/mixer/SoundOutputs.h"
#include "controls/mixer/zMM.h"
#include "receiver/MediaGraph.h"
#include "receiver/StreamIntake.h"

namespace receiver {

namespace {

using vortle::stations::AudioCodecItem;
using vortle::stations::AudioCodecName;
using vortle::stations::VideoCodecItem;
using vortle::stations::VideoCodecName;

// Item i of the radio group is element i of the name array, so a group's ItemIndex can be used
// directly as a codec index.
template <std::size_t N>
QStringList Captions(const std::array<const char*, N>& names) {
    return QStringList(names.begin(), names.end());
}

// A left click released on the picture button.
class ClickOn final : public QObject {
public:
    // Parented to the target, so it is deleted with the widget; it filters the target's events
    // from then on.
    ClickOn(QWidget* target, std::function<void()> onClick) : QObject(target), onClick_(std::move(onClick)) {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(e);
            auto* w = qobject_cast<QWidget*>(watched);
            // A release counts only for the left button and only inside the widget, so a press
            // dragged off the button does nothing; returning true keeps the release from the
            // widget itself.
            if (me->button() == Qt::LeftButton && w && w->rect().contains(me->position().toPoint())) {
                onClick_();
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> onClick_;
};

// A PID of the program choice as the graph takes it (none = -1).
int GraphPid(std::uint16_t pid) { return pid > 0x1FFF ? -1 : pid; }

}  // namespace

PlaybackControl::PlaybackControl(PlaybackContext context, PlaybackRenderers& renderers, const RendererControls& shown,
                                 QWidget* panel)
    : ctx_(std::move(context)), p_(renderers), w_(shown) {
    ChoixCodecVideo = makeRadio(panel, "ChoixCodecVideo", Captions(vortle::stations::kVideoCodecNames));
    ChoixCodecVideo->setCaption("Codec");
    ChoixCodecVideo->setItemIndex(0);
    ChoixCodecAudio = makeRadio(panel, "ChoixCodecAudio", Captions(vortle::stations::kAudioCodecNames));
    ChoixCodecAudio->setCaption("Audio");
    ChoixCodecAudio->setItemIndex(0);
    V_CodecTxt = makeLabel(panel, "V_CodecTxt");
    A_CodecTxt = makeLabel(panel, "A_CodecTxt");
    AudioDecoderCodectxt = makeLabel(panel, "AudioDecoderCodectxt", "- - - - - ");
    VideoDecoderCodectxt = makeLabel(panel, "VideoDecoderCodectxt", "- - - - - ");
    Button1 = makeButton(panel, "Button1", "VOIR video+audio codec");
    ResetGraphBtn = makeButton(panel, "ResetGraphBtn", "Reset");
    BtnSound = makeSwitch(panel, "BtnSound");
    // The switch starts showing soundOn_'s initial state, and btnSoundClick keeps the two together
    // afterwards.
    BtnSound->setSwitch(soundOn_, "BoutonOrangeIn", "BoutonOrangeOut");
    // The bar covers the full 16-bit range and starts at 32768, the middle; AppVolumeChange casts
    // its value to quint16, which therefore always fits.
    tbAppVolume = makeTrackBar(panel, "tbAppVolume", 0, 65535);
    tbAppVolume->setValue(32768);
    AppMuteChk = makeCheck(panel, "AppMuteChk", "mute");
    // The mixer works on WaveOutput through the application backend, and Loaded() runs before
    // AppMuteChkClick can ask it about mute support.
    mixer_ = std::make_unique<controls::TzcMMMixer>(nullptr, std::make_unique<controls::ApplicationMixerBackend>(WaveOutput));
    mixer_->setObjectName("AppMixer");
    mixer_->Loaded();
    AppMixer = mixer_.get();
    waveVolume_ = std::make_unique<controls::TzcWaveVolume>(nullptr, &WaveOutput);
    waveVolume_->setObjectName("zcWaveVolume1");
    waveVolume_->setLeftVolume(26213);
    waveVolume_->setRightVolume(26213);
    zcWaveVolume1 = waveVolume_.get();
    // Every sound follows the wave output.
    QObject::connect(&WaveOutput, &controls::ApplicationVolume::changed, &WaveOutput, [this] { applySound(); });
    // playWave is a replaceable member; by default it forwards to mediagraph::PlayWave, which
    // reports why a wave failed through `why`.
    playWave = [](const std::vector<std::uint8_t>& wave, double gain, std::string& why) {
        return mediagraph::PlayWave(wave, gain, why);
    };

    // Single-shot, 100 ms: the second step of ReapplyVideoCodec, whose item waits in reapplyItem_.
    CodecReapplyTimer = new QTimer(panel);
    CodecReapplyTimer->setObjectName("CodecReapplyTimer");
    CodecReapplyTimer->setSingleShot(true);
    CodecReapplyTimer->setInterval(100);
    QObject::connect(CodecReapplyTimer, &QTimer::timeout, [this] {
        // The pending item is taken and cleared before the choice is made, so -1 again means
        // nothing is waiting, whatever the choice then triggers.
        const int item = reapplyItem_;
        reapplyItem_ = -1;
        if (item >= 0) choices().chooseVideoCodec(item);
    });
    QObject::connect(w_.RendererTypeRg, &controls::TRadioGroup::OnClick, [this] { RendererTypeRgClick(); });
    QObject::connect(ChoixCodecVideo, &controls::TRadioGroup::OnClick, [this] { ChangeVideoCodec(); });
    QObject::connect(ChoixCodecAudio, &controls::TRadioGroup::OnClick, [this] { ChangeAudioCodec(); });
    QObject::connect(Button1, &controls::TzGradBtn::OnClick, [this] { Button1Click(); });
    QObject::connect(ResetGraphBtn, &controls::TzGradBtn::OnClick, [this] { ResetGraphBtnClick(); });
    QObject::connect(AppMuteChk, &controls::TzcCheckBox::OnClick, [this] { AppMuteChkClick(); });
    QObject::connect(tbAppVolume, &QSlider::valueChanged, [this] { AppVolumeChange(); });
    // The controls show the sound choices, whoever made them.
    vortle::rx::PlaybackChoices& c = choices();
    // These listeners only move the controls; the controls' own handlers (valueChanged, OnClick)
    // then run as they would for the operator.
    shown_.listen(c.volumeChanged, [this, &c] { tbAppVolume->setValue(c.volume()); });
    shown_.listen(c.mutedChanged, [this, &c] { AppMuteChk->setChecked(c.muted()); });
    // A codec chosen in code shows on its group, whose click runs the codec's change.
    shown_.listen(c.videoCodecChanged, [this, &c] { ChoixCodecVideo->setItemIndex(c.videoCodec()); });
    shown_.listen(c.audioCodecChanged, [this, &c] { ChoixCodecAudio->setItemIndex(c.audioCodec()); });
    // The filter is owned by BtnSound, so it needs no explicit delete.
    new ClickOn(BtnSound, [this] { btnSoundClick(); });
}

PlaybackControl::~PlaybackControl() = default;

// Lines appear in the log only while the debug view is shown.
void PlaybackControl::memo(const std::string& line) {
    if (ctx_.debugShown()) ctx_.log(line);
}

// Example: VideoCodec "Mpeg2" and AudioCodec "MPA" give "decod Mpeg2MPA.grf", the name
// CreateDirectShowGraph is given.
void PlaybackControl::formGraphName() {
    ReceiverState& st = ctx_.core.state();
    st.GraphFileName = "decod " + st.VideoCodec + st.AudioCodec + ".grf";
}

// The graph takes one volume, the mean of both channels: left 40000 and right 20000 give 30000.
// The player is updated too, with or without a graph.
void PlaybackControl::applySound() {
    if (MediaGraph* g = p_.graph()) {
        g->SetVolume((WaveOutput.left() + WaveOutput.right()) / 2);
        g->SetMute(WaveOutput.muted());
    }
    p_.ApplyPlayerVolume();
}

// Only one graph at a time: nothing is built while one runs or is still counted. On failure the
// lamp goes out and `error` holds the builder's text. On success the buffer is 1316 bytes times
// Totalbuffers (10 give 13160), sound is applied, and the feed is synced last so the stream intake
// sees the running graph.
bool PlaybackControl::buildGraph(bool decoders, std::string& error) {
    ReceiverState& st = ctx_.core.state();
    if (st.GraphRunning || st.GraphStartCount != 0) return false;
    if (!p_.CreateDirectShowGraph(st.GraphFileName, &error)) {
        w_.LedGraphe->setLit(false);
        st.GraphRunning = false;
        return false;
    }
    p_.graph()->UniversalSourceSetBuffer(static_cast<std::size_t>(1316 * st.Totalbuffers));
    applySound();
    w_.LedGraphe->setLit(true);
    st.GraphRunning = true;
    ++st.GraphStartCount;
    w_.NbGraphStartTxt->setText(QString::number(st.GraphStartCount));
    // The audio-codec rebuild passes false and keeps the decoder labels as they were.
    if (decoders) nameDecoders();
    ctx_.stream.SyncGraphFeed();
    return true;
}

void PlaybackControl::ShowDecoderName(QLabel* label, const std::string& name) {
    const QString full = QString::fromStdString(name);
    // Room is the label's width, but never less than the width of "MMMM"; longer names lose their
    // middle, and the tooltip keeps the full name.
    const int room = std::max(label->fontMetrics().horizontalAdvance("MMMM"), label->contentsRect().width());
    label->setText(label->fontMetrics().elidedText(full, Qt::ElideMiddle, room));
    label->setToolTip(full);
}

// Filter indices 0 to 8 are scanned until the first empty name. The source, demultiplexer,
// renderer and sound device are skipped, and the first two remaining names go to the audio label
// and then the video label. Example: Universal Source, X, MPEG-2 Demultiplexer, Y shows X as audio
// and Y as video.
void PlaybackControl::nameDecoders() {
    MediaGraph* g = p_.graph();
    if (!g) return;
    int found = 0;
    for (int i = 0; i <= 8; ++i) {
        const std::string name = g->GetDirectShowFilterName(i);
        if (name.empty()) break;
        if (name == "Default DirectSound Device" || name == "Video Mixing Renderer" || name == "MPEG-2 Demultiplexer" ||
            name == "Universal Source")
            continue;
        if (found == 0) ShowDecoderName(AudioDecoderCodectxt, name);
        if (found == 1) ShowDecoderName(VideoDecoderCodectxt, name);
        if (++found == 2) break;
    }
}

// The feed flag goes off before the wait that precedes every graph release, and the stream intake
// is told at once.
void PlaybackControl::stopGraphFeed() {
    ctx_.core.state().GraphFeedOn = false;
    ctx_.stream.SyncGraphFeed();
}

void PlaybackControl::releaseGraph() {
    ReceiverState& st = ctx_.core.state();
    p_.FreeDirectShowGraph();
    // The count never goes below zero, so a release without a build leaves it at 0.
    if (st.GraphStartCount > 0) --st.GraphStartCount;
    w_.NbGraphStartTxt->setText(QString::number(st.GraphStartCount));
    st.GraphRunning = false;
    w_.LedGraphe->setLit(false);
    ctx_.stream.SyncGraphFeed();
}

// Without a graph only a message is shown, yet the feed flag is still switched on and synced.
void PlaybackControl::mapPidsAndFeed(int videoPid, int audioPid) {
    ReceiverState& st = ctx_.core.state();
    if (MediaGraph* g = p_.graph())
        g->Mpeg2DemultiplexerSetNewPids(videoPid, audioPid);
    else
        ctx_.services.messages->show("SetNewPids \"No Graph\"", platform::MessageKind::Plain);
    st.GraphFeedOn = true;
    ctx_.stream.SyncGraphFeed();
}

// The choice is stored at once; the posted hand-over reads it again when its turn comes.
void PlaybackControl::RendererTypeRgClick() {
    choices().chooseRenderer(w_.RendererTypeRg->ItemIndex());
    p_.handOvers().post(PlaybackHandOver::Kind::Renderer, [this](PlaybackHandOver::Steps& s) {
        // The renderer chosen when the hand-over's turn comes (a later choice replaced this one).
        if (choices().renderer() == vortle::rx::kRendererGraph) {
            chooseGraphRenderer(s);
        } else if (choices().playerChosen()) {
            choosePlayerRenderer(s);
        } else {
            // Neither the graph nor the player is chosen: nothing is rebuilt, and only the
            // automatic PID search is rearmed.
            rearmAutoPid();
        }
    });
}

// Order: feed off, 200 ms, then the player is stopped and the step waits for its release. The
// player panel is hidden, the codec names come from the choices, and the graph is built; the codec
// labels change only when the build succeeds. After another 200 ms the PIDs are mapped and fed in
// any case, and without a graph this shows the "No Graph" message.
void PlaybackControl::chooseGraphRenderer(PlaybackHandOver::Steps& s) {
    stopGraphFeed();
    s.after(200, [this](PlaybackHandOver::Steps& s) {
        p_.StopPlayerThen(s, [this](PlaybackHandOver::Steps& s) {
            ReceiverState& st = ctx_.core.state();
            w_.Panel_video->hide();
            st.VideoCodec = VideoCodecName(choices().videoCodec());
            st.AudioCodec = AudioCodecName(choices().audioCodec());
            formGraphName();
            std::string error;
            if (buildGraph(true, error)) {
                V_CodecTxt->setText(QString::fromStdString("V_" + st.VideoCodec));
                A_CodecTxt->setText(QString::fromStdString(st.AudioCodec));
            }
            s.after(200, [this](PlaybackHandOver::Steps&) {
                const ReceiverState& st = ctx_.core.state();
                mapPidsAndFeed(GraphPid(st.ChosenVideoPid), GraphPid(st.ChosenAudioPid));
                ctx_.relayout();
                w_.pnlVideo->show();
                rearmAutoPid();
            });
        });
    });
}

// The player reads the UDP output, so the output is switched on if it is off. Play is clicked only
// for a player that already exists. When a graph was never built, this runs at once; otherwise the
// feed stops and the graph is freed 200 ms later first.
void PlaybackControl::choosePlayerRenderer(PlaybackHandOver::Steps& s) {
    auto player = [this](PlaybackHandOver::Steps&) {
        ReceiverState& st = ctx_.core.state();
        StreamIntake& out = ctx_.stream;
        if (!st.UdpOutputOn) out.UDPswitch();
        if (p_.PlayerExists()) p_.VLC_btnPlayClick();
        w_.Panel_video->show();
        w_.pnlVideo->hide();
        AudioDecoderCodectxt->setText("VLC audio decoder");
        VideoDecoderCodectxt->setText("VLC video decoder");
        ctx_.relayout();
        rearmAutoPid();
    };
    const ReceiverState& st = ctx_.core.state();
    if (!st.GraphRunning && st.GraphStartCount == 0) {
        player(s);
        return;
    }
    stopGraphFeed();
    s.after(200, [this, player](PlaybackHandOver::Steps& s) {
        releaseGraph();
        player(s);
    });
}

void PlaybackControl::rearmAutoPid() {
    // Rearms only when the AutoPID setting is not "no" and the search is off, so the window is
    // told only of a real switch.
    if (ctx_.core.setting("AutoPID") != "no" && !choices().autoPid()) {
        choices().setAutoPid(true);
        ctx_.autoPidSwitched();
    }
}

// While the timer still waits, its pending item is the starting point, not the shown codec. Only a
// two-item sequence is applied: the first item now, the second 100 ms later by CodecReapplyTimer.
// Any other length leaves everything as it is, with any pending step cancelled.
void PlaybackControl::ReapplyVideoCodec() {
    const int current = CodecReapplyTimer->isActive() ? reapplyItem_ : choices().videoCodec();
    CodecReapplyTimer->stop();
    reapplyItem_ = -1;
    const std::vector<int> steps = vortle::display::CodecReapplySequence(current);
    if (steps.size() != 2) return;
    choices().chooseVideoCodec(steps[0]);
    reapplyItem_ = steps[1];
    CodecReapplyTimer->start();
}

// True means give up. It always gives up while no graph was built (count 0), goes on only when a
// graph runs and no audio change is under way, and otherwise fills in the default codec names if
// the graph is down without a video name, clearing audioChange_.
bool PlaybackControl::videoCodecChangeAbandoned() {
    ReceiverState& st = ctx_.core.state();
    if (st.GraphStartCount == 0) return true;
    if (st.GraphRunning && !audioChange_) return false;
    if (!st.GraphRunning && st.VideoCodec.empty()) {
        st.VideoCodec = "Mpeg2";
        st.AudioCodec = "MPA";
    }
    memo("Change VideoCodec Abandonné");
    audioChange_ = false;
    return true;
}

void PlaybackControl::ChangeVideoCodec() {
    choices().chooseVideoCodec(ChoixCodecVideo->ItemIndex());
    // Within an audio codec change's rebuild, which builds the graph itself.
    if (audioChange_) {
        videoCodecChangeAbandoned();
        return;
    }
    // The flag is read at click time; the hand-over runs later, when a program choice may already
    // have cleared it.
    const bool selection = SelectionInProgress;
    p_.handOvers().post(PlaybackHandOver::Kind::VideoCodec, [this, selection](PlaybackHandOver::Steps& s) {
        if (videoCodecChangeAbandoned()) return;
        memo("Change VideoCodec Demandé");
        if (choices().playerChosen()) {
            rebuildForVideoCodec(s, selection);
            return;
        }
        stopGraphFeed();
        // A later codec change finds the graph still there with its feed off, and frees it itself.
        s.afterUnlessReplaced(500, [this, selection](PlaybackHandOver::Steps& s) {
            releaseGraph();
            rebuildForVideoCodec(s, selection);
        });
    });
}

void PlaybackControl::rebuildForVideoCodec(PlaybackHandOver::Steps& s, bool selection) {
    ReceiverState& st = ctx_.core.state();
    st.VideoCodec = VideoCodecName(choices().videoCodec());
    // The audio choice is made with SelectionInProgress set, so the ChangeAudioCodec it triggers
    // sees a selection and abandons; this rebuild serves both codecs.
    if (selection) {
        // The program choice's audio codec shows on its group; the choice rebuilds for both.
        SelectionInProgress = true;
        if (const auto a = AudioCodecItem(st.AudioCodec)) choices().chooseAudioCodec(*a);
        SelectionInProgress = false;
    }
    V_CodecTxt->setText(QString::fromStdString("V_" + st.VideoCodec));
    A_CodecTxt->setText(QString::fromStdString(st.AudioCodec));
    formGraphName();
    std::string error;
    // With the player chosen no graph is built and `error` stays empty, so nothing is logged and
    // only the picture format returns to automatic.
    if (!choices().playerChosen() && buildGraph(true, error)) {
        // A later codec change finds the new graph unfed, and frees it itself.
        s.afterUnlessReplaced(200, [this](PlaybackHandOver::Steps&) {
            const ReceiverState& st = ctx_.core.state();
            mapPidsAndFeed(GraphPid(st.ChosenVideoPid), GraphPid(st.ChosenAudioPid));
            choices().choosePictureFormat(vortle::rx::kPictureFormatAuto);
        });
        return;
    }
    if (!error.empty()) ctx_.log("DirectShow error:" + error);
    choices().choosePictureFormat(vortle::rx::kPictureFormatAuto);
}

// Abandoned when no graph was ever built; also when the graph is down (the defaults "Mpeg2"/"MPA"
// are set) or a program choice is under way, which clears SelectionInProgress. Otherwise the graph
// is fed off and rebuilt 200 ms later, or rebuilt at once with the player chosen.
void PlaybackControl::ChangeAudioCodec() {
    choices().chooseAudioCodec(ChoixCodecAudio->ItemIndex());
    // A program choice sets the codecs itself and rebuilds once, for both.
    const bool selection = SelectionInProgress;
    p_.handOvers().post(PlaybackHandOver::Kind::AudioCodec, [this, selection](PlaybackHandOver::Steps& s) {
        ReceiverState& st = ctx_.core.state();
        if (st.GraphStartCount == 0) return;
        if (!st.GraphRunning || selection) {
            if (!st.GraphRunning) {
                st.VideoCodec = "Mpeg2";
                st.AudioCodec = "MPA";
            }
            memo(selection ? "Change AudioCodec Abandonné car ChangeAudioCodecfait"
                           : "Change AudioCodec Abandonné car graphe pas dispo");
            SelectionInProgress = false;
            return;
        }
        memo("Change AudioCodec demandé");
        if (choices().playerChosen()) {
            rebuildForAudioCodec(s);
            return;
        }
        stopGraphFeed();
        s.afterUnlessReplaced(200, [this](PlaybackHandOver::Steps& s) {
            releaseGraph();
            rebuildForAudioCodec(s);
        });
    });
}

void PlaybackControl::rebuildForAudioCodec(PlaybackHandOver::Steps& s) {
    ReceiverState& st = ctx_.core.state();
    // audioChange_ is set only around the video choice, so the ChangeVideoCodec it triggers calls
    // videoCodecChangeAbandoned and returns without posting.
    audioChange_ = true;
    const bool emptyVideo = st.VideoCodec.empty();
    if (emptyVideo) {
        st.VideoCodec = VideoCodecName(choices().videoCodec());
    } else if (const auto v = VideoCodecItem(st.VideoCodec)) {
        // A changed index runs ChangeVideoCodec, which gives up because of the flag.
        choices().chooseVideoCodec(*v);
    }
    audioChange_ = false;
    st.AudioCodec = AudioCodecName(choices().audioCodec());
    // Unlike the video change, the video label here shows the bare codec name, without the "V_"
    // prefix.
    V_CodecTxt->setText(QString::fromStdString(st.VideoCodec));
    A_CodecTxt->setText(QString::fromStdString(st.AudioCodec));
    formGraphName();
    std::string error;
    // false: the decoder labels keep their names across an audio-only rebuild.
    const bool built = !choices().playerChosen() && buildGraph(false, error);
    if (!built && !error.empty()) ctx_.log("DirectShow error:" + error);
    // The name served this rebuild's graph.
    if (emptyVideo) st.VideoCodec.clear();
    if (!built) {
        choices().choosePictureFormat(vortle::rx::kPictureFormatAuto);
        return;
    }
    s.afterUnlessReplaced(200, [this](PlaybackHandOver::Steps&) {
        const ReceiverState& st = ctx_.core.state();
        mapPidsAndFeed(GraphPid(st.ChosenVideoPid), GraphPid(st.ChosenAudioPid));
        choices().choosePictureFormat(vortle::rx::kPictureFormatAuto);
    });
}

// With the graph renderer, the program choice's handler is used when set. Otherwise, with a graph
// built, GraphRunning is forced true and audioChange_ cleared so that ChangeVideoCodec's check
// lets the rebuild go on. With the player chosen, the player is restarted.
void PlaybackControl::ResetGraphBtnClick() {
    if (!choices().playerChosen()) {
        if (SetProgram1Click) {
            SetProgram1Click();
        } else if (ctx_.core.state().GraphStartCount != 0) {
            // Without the program choice: the graph is rebuilt for the current program.
            w_.LedGraphe->setLit(true);
            ctx_.core.state().GraphRunning = true;
            audioChange_ = false;
            ChangeVideoCodec();
        }
        return;
    }
    p_.RestartPlayer();
}

// The counter cycles 0, 1, 2 whether or not a tone sounds, so at most every third call plays.
// Positions below 2, or none, play nothing. Example: position 3.46 gives 35 tenths, and
// MakeToneWave gets 875. With the sound switch off the counter stays still.
void PlaybackControl::MerTone(std::optional<double> meterPosition) {
    if (!soundOn_) return;
    if (merToneCounter_ == 0 && meterPosition && *meterPosition >= 2)
        PlaySound(static_cast<int>(std::nearbyint(*meterPosition * 10)));
    merToneCounter_ = (merToneCounter_ + 1) % 3;
}

void PlaybackControl::PlaySound(int merTenths) {
    // LastTone keeps the wave even when the output is muted or playing fails.
    LastTone = mediagraph::MakeToneWave(merTenths * 25, 80, 80);
    // The muted output sounds nothing.
    if (LastTone.empty() || WaveOutput.muted()) return;
    std::string why;
    const bool played = playWave(LastTone, WaveOutput.gain(), why);
    // A machine without a sound card: one line, until the tone sounds again.
    if (!played && !toneFailureLogged_) ctx_.log("MER tone not played: " + why);
    // The flag goes off on the next success, so a later failure is logged again.
    toneFailureLogged_ = !played;
}

void PlaybackControl::btnSoundClick() {
    soundOn_ = !soundOn_;
    BtnSound->setSwitch(soundOn_, "BoutonOrangeIn", "BoutonOrangeOut");
}

void PlaybackControl::Button1Click() {
    const ReceiverState& st = ctx_.core.state();
    // Shows the codec pair in the button's caption, e.g. "Mpeg2+MPA", as currently held in the
    // core state.
    Button1->setCaption(QString::fromStdString(st.VideoCodec + "+" + st.AudioCodec));
}

void PlaybackControl::AppMuteChkClick() {
    const bool mute = AppMuteChk->Checked();
    // The choice is stored even when the mixer cannot mute the wave output, in which case only the
    // log line shows it.
    choices().setMuted(mute);
    if (AppMixer && AppMixer->IsSupportedMute(controls::zc_SRC_WAVEOUT))
        AppMixer->SetMute(controls::zc_SRC_WAVEOUT, mute);
    else
        ctx_.log("Mute not supported");
}

void PlaybackControl::SayMissingSoundOutput() {
    controls::SayMissingSoundOutput(ctx_.services.soundOutputs.get(), "both renderers, Graph and VLCdll", ctx_.log);
}

// The choice and both channels of the wave volume get the same value.
void PlaybackControl::AppVolumeChange() {
    const int v = tbAppVolume->value();
    choices().setVolume(v);
    zcWaveVolume1->setLeftVolume(static_cast<quint16>(v));
    zcWaveVolume1->setRightVolume(static_cast<quint16>(v));
    if (!zcWaveVolume1->SetData()) ctx_.log("volume not set");
}

}  // namespace receiver
