// Which renderer shows the received program (the media graph in pnlVideo or the player in
// Panel_video), the graph rebuild on a codec change, reset, the MER tone and the application's
// volume and mute.
#pragma once

#include <QLabel>
#include <QSlider>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/mixer/ApplicationVolume.h"
#include "receiver/Core.h"
#include "receiver/ImageSwitch.h"
#include "receiver/PlaybackHandOver.h"
#include "receiver/ReceiverServices.h"
#include "receiver/WidgetFactory.h"

namespace controls {
class TzcMMMixer;
class TzcWaveVolume;
}  // namespace controls

namespace receiver {

class MediaGraph;
class StreamIntake;

// What the playback works with: the core, the injected services (player library, graph builder,
// clock, message box), the stream intake it plays from, and the window's operations it asks for
// (wired by the window).
struct PlaybackContext {
    ReceiverCore& core;
    const ReceiverServices& services;
    StreamIntake& stream;
    QWidget* debugPanel = nullptr;  // holds the player's memo
    std::function<void(const std::string&)> log;
    std::function<bool()> debugShown;  // the debug panel is shown
    // The automatic PID search was switched on (the service tables look for the PIDs).
    std::function<void()> autoPidSwitched;
    // The window laid out again (the renderer's video area changed).
    std::function<void()> relayout;
    // The program of the stream the player is to play (none: the player's own choice).
    std::function<std::optional<int>()> programToPlay;
};

// The renderers the control switches between, as the playback that owns it has them.
class PlaybackRenderers {
public:
    virtual MediaGraph* graph() = 0;
    // false (with "DirectShow error" logged and the builder's text in error) on failure.
    virtual bool CreateDirectShowGraph(const std::string& graphName, std::string* error) = 0;
    virtual void FreeDirectShowGraph() = 0;
    virtual bool PlayerExists() const = 0;
    virtual void VLC_btnPlayClick() = 0;
    virtual void VLC_btnStopClick() = 0;
    // The same stop as a hand-over's steps (the wait for the player to stop on their timer), then
    // `then`.
    virtual void StopPlayerThen(PlaybackHandOver::Steps& steps, PlaybackHandOver::Step then) = 0;
    // The player stopped and released, then made anew (the measurement loop starts it).
    virtual void RestartPlayer() = 0;
    // The player takes the program's output volume and mute (when there is a player).
    virtual void ApplyPlayerVolume() = 0;
    // Where the renderer changes run, one after the other, their pauses on a timer.
    virtual PlaybackHandOver& handOvers() = 0;

protected:
    ~PlaybackRenderers() = default;
};

// The playback's controls that the renderer choice shows and hides.
struct RendererControls {
    controls::TRadioGroup* RendererTypeRg = nullptr;
    controls::TzLed* LedGraphe = nullptr;
    QLabel* NbGraphStartTxt = nullptr;
    QWidget* Panel_video = nullptr;
    QWidget* pnlVideo = nullptr;
};

class PlaybackControl {
public:
    PlaybackControl(PlaybackContext context, PlaybackRenderers& renderers, const RendererControls& shown,
                    QWidget* panel);
    ~PlaybackControl();

    // The program's wave output: the volume and mute that every sound of the program follows (the
    // media graph, the player, the MER tone). The mixer sets its mute, the wave volume its volume,
    // as the sound card's own components would.
    controls::ApplicationVolume WaveOutput;
    controls::TzcMMMixer* AppMixer;
    controls::TzcWaveVolume* zcWaveVolume1;

    controls::TRadioGroup* ChoixCodecVideo;
    controls::TRadioGroup* ChoixCodecAudio;
    QLabel* V_CodecTxt;
    QLabel* A_CodecTxt;
    QLabel* AudioDecoderCodectxt;
    QLabel* VideoDecoderCodectxt;
    controls::TzGradBtn* Button1;
    controls::TzGradBtn* ResetGraphBtn;
    TImageSwitch* BtnSound;
    QSlider* tbAppVolume;
    controls::TzcCheckBox* AppMuteChk;

    // The renderer choice, the codec changes and the reset: the handler makes the choice, and its
    // work on the graph and the player is a hand-over (PlaybackHandOver), run in turn with its
    // pauses on the window's timer.
    void RendererTypeRgClick();
    void ChangeVideoCodec();
    void ChangeAudioCodec();
    void ResetGraphBtnClick();
    // The measurement loop's MER reading in tenths of a dB.
    void PlaySound(int merTenths);
    // Each tick: while the sound switch is on, every third tick plays the tone of the C/N meter's
    // reading (from 2 dB; nothing while nothing was measured).
    void MerTone(std::optional<double> meterPosition);
    void btnSoundClick();
    void Button1Click();
    void AppMuteChkClick();
    void AppVolumeChange();
    // Without a sound output the log says that the picture plays without sound; with one it says
    // nothing. The start-up asks once.
    void SayMissingSoundOutput();

    // The bytes stopped while the stream thread and its data lamp were on: the video codec choice
    // is applied again for the next stream, through another item and back 100 ms later (1: 0 then
    // 1; 0: 1 then 0; 2: 0 then 2), each change running the choice's handler. The step back runs
    // on CodecReapplyTimer; a new request drops a pending step and starts from the item it was to
    // restore.
    void ReapplyVideoCodec();
    QTimer* CodecReapplyTimer;

    // Set by the program choice while it applies a program (its codecs come with it).
    bool SelectionInProgress = false;
    // The program's "reselect program 1" (the graph mode's reset); rebuilds the graph when unset.
    std::function<void()> SetProgram1Click;
    // Plays a WAVE image at an output volume of 0 to 1 (the sound card by default); false with the
    // reason.
    std::function<bool(const std::vector<std::uint8_t>&, double, std::string&)> playWave;
    // The last tone image handed to playWave (empty when none was played).
    std::vector<std::uint8_t> LastTone;
    // A decoder's name in its read-out: shortened in the middle to the read-out's width, the whole
    // name in its tip.
    static void ShowDecoderName(QLabel* label, const std::string& name);

private:
    vortle::rx::PlaybackChoices& choices() { return ctx_.core.state().Playback; }
    // Builds the graph for st.GraphFileName when none is there; names the decoders on request.
    bool buildGraph(bool nameDecoders, std::string& error);
    // Freeing the graph: its feed off first, then, once the stream thread has left it (the pause
    // between the two), the graph freed.
    void stopGraphFeed();
    void releaseGraph();
    // The renderer choice's work for the graph and for the player.
    void chooseGraphRenderer(PlaybackHandOver::Steps& steps);
    void choosePlayerRenderer(PlaybackHandOver::Steps& steps);
    void rearmAutoPid();
    // The video codec change stops before the rebuild: no graph was built, its lamp is dark, or an
    // audio codec change rebuilds it.
    bool videoCodecChangeAbandoned();
    // The graph built again for the video codec (selection: a program choice asked for it) or the
    // audio codec chosen, the graph freed before; its PIDs and its feed follow after a pause.
    void rebuildForVideoCodec(PlaybackHandOver::Steps& steps, bool selection);
    void rebuildForAudioCodec(PlaybackHandOver::Steps& steps);
    void mapPidsAndFeed(int videoPid, int audioPid);
    void nameDecoders();
    void formGraphName();
    void applySound();
    void memo(const std::string& line);

    PlaybackContext ctx_;
    PlaybackRenderers& p_;
    std::unique_ptr<controls::TzcMMMixer> mixer_;
    std::unique_ptr<controls::TzcWaveVolume> waveVolume_;
    RendererControls w_;
    bool soundOn_ = false;  // the MER tone's switch
    bool audioChange_ = false;
    bool toneFailureLogged_ = false;
    int reapplyItem_ = -1;
    int merToneCounter_ = 0;  // the item the pending step of ReapplyVideoCodec restores
    vortle::rx::ChoiceListeners shown_;
};

}  // namespace receiver
