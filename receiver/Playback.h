// Service tables, program choice, the player binding and the media graph, playback and sound.
// The player binding (libvlc, loaded at run time) plays the receiver's own UDP output and draws
// into `Panel_video` inside the window. Every call of the player library runs on the player's own
// thread (PlayerThread): the window queues its commands there and shows their answers, and keeps
// what it knows of the player (made, opening, stopping) itself. The start-up loads the player
// library and may build the graph; the service tables, the program choice and the renderer control
// are filled by the playback work.
#pragma once

#include <QLabel>
#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/VlcLibrary.h"
#include "receiver/PlayerThread.h"
#include "controls/zcMemo.h"
#include "receiver/MediaGraph.h"
#include "receiver/Measurement.h"
#include "receiver/PlaybackControl.h"
#include "controls/PlayerVideoPanel.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

class Playback final : public PlaybackRenderers {
public:
    Playback(PlaybackContext context, QWidget* panel);
    ~Playback();

    controls::TRadioGroup* RendererTypeRg;
    controls::TzLed* LedGraphe;
    TImageSwitch* AutoPIDbtn;
    QLineEdit* mskVideoPid;
    QLineEdit* mskAudioPid;
    QLabel* NbGraphStartTxt;
    QWidget* pnlVideo;
    controls::TzcCheckBox* HardwareAcceleratorChk;

    // ---- the media player's controls ----
    controls::TPlayerVideoPanel* Panel_video;
    controls::TzcCheckBox* VLC_AudioMuteChk;
    controls::TRadioGroup* VLCAspectRatioRg;
    // Picture format of the video panel ("4/3", "16/9", "1/1", "auto"; "auto" at design).
    controls::TRadioGroup* RgFormat;
    QLabel* FormatTxt;
    QLabel* largeurTxt;
    QLabel* hauteurTxt;
    QLabel* VLC_PIDvideoTxt;
    QLabel* VLC_PIDaudioTxt;
    QLabel* is_playingTxt;
    QLabel* Input_bitrateTxt;
    QLabel* demux_bitrateTxt;
    QLabel* NBVLCPlayClickTxt;
    QLabel* NbVLCinstancesTxt;
    controls::TzLed* LedVLC;
    controls::TzcMemo* VLCMemo2;
    // The player panel's own buttons stay inactive.
    controls::TzGradBtn* OuvrirBtn;
    controls::TzGradBtn* PlayBtn;
    controls::TzGradBtn* PauseBtn;
    controls::TzGradBtn* RewindBtn;
    controls::TzGradBtn* StopBtn;
    controls::TRadioGroup* ScaleRg;

    vortle::VlcLibrary& vlc() { return vlc_; }
    // The playback choices the controls show (the core's).
    vortle::rx::PlaybackChoices& choices() { return ctx_.core.state().Playback; }
    const vortle::rx::PlaybackChoices& choices() const { return ctx_.core.state().Playback; }
    MediaGraph* graph() override { return graph_.get(); }
    // Renderer choice, codec changes, reset, MER tone, volume and mute.
    PlaybackControl& control() { return *control_; }

    // Loads and binds the player library with its memo lines, and starts the player's thread; false
    // (after the message box) when the program has to end.
    bool VLC_LibraryInit();
    // Stops and releases a player still there, lets the player's thread end once its commands have
    // run (the window serving their answers), then unloads the library.
    void UnloadPlayerLibrary();
    // Builds the graph on pnlVideo; false (with "DirectShow error" logged and the builder's text in
    // error) on failure.
    bool CreateDirectShowGraph(const std::string& graphName, std::string* error = nullptr) override;
    void FreeDirectShowGraph() override { graph_.reset(); }
    // Whether this program builds graphs at all.
    bool GraphBuilderPresent() const { return ctx_.services.mediaGraphs != nullptr; }

    // ---- the media player ----
    // The player's commands go to its thread; the controls show their answers as they come (at
    // once without a thread). A player stopped or released shows nothing more of what was asked of
    // it before.
    // Creates instance, media and player for the UDP output (only when no player exists nor is
    // being made).
    void VLC_openUDPMedia();
    // No player: creates it (playing starts at the next call; the opening is a hand-over, which
    // ends once the player's thread has answered). With one: plays, reads the tracks, the size, the
    // aspect ratio and applies the mute state.
    void VLC_btnPlayClick() override;
    // Stops and releases the player, its media and the instance (the player's thread polls it
    // until it stopped playing); the player is gone for the window at once.
    void VLC_btnStopClick() override;
    // The same stop in a hand-over: `then` once the player's thread has released it.
    void StopPlayerThen(PlaybackHandOver::Steps& steps, PlaybackHandOver::Step then) override;
    // Video size and the automatic picture format.
    void VLC_GetSizeBtnClick();
    // Input and demultiplexer bit rates.
    void VLC_GetStatsBtnClick();
    void VLC_AspectRatioRgClick();
    void VLC_AudioMuteChkClick();
    // The operator's picture format and hardware decoding, taken into the choices.
    void RgFormatClick() { choices().choosePictureFormat(RgFormat->ItemIndex()); }
    void HardwareAcceleratorChkClick() { choices().setHardwareAcceleration(HardwareAcceleratorChk->Checked()); }
    void VLC_SetMuteState();
    void VLC_GetMuteState();
    void VLC_VolumeBarChange() {}
    // The UDP output was switched off: the player stops (it is released by the next
    // VLC_btnStopClick).
    void StopPlayerForUdpOff();

    // A player was made (its opening answered) and no stop was asked of it since.
    bool PlayerExists() const override { return playerMade_; }
    // Stops and releases the player, waits 100 ms and makes it anew, its picture size forgotten
    // (a hand-over).
    void RestartPlayer() override;
    // The program chosen, or what the stream's tables tell of it, changed: a player opened on
    // another program than the one to play is opened again on it (a hand-over, which looks at the
    // program to play when its turn comes). The same program, or none known, leaves the player as
    // it is.
    void FollowProgramToPlay();
    // The hand-overs of the graph and the player (PIDs, codecs, renderer, player made anew).
    PlaybackHandOver& handOvers() override { return *handOvers_; }
    // Shut-down: a hand-over under way or waiting is dropped (the shut-down frees the graph and
    // the player itself), and none comes after.
    void StopHandOvers() { handOvers_->stop(); }
    void ApplyPlayerVolume() override;
    // Instances created minus released (shown in NbVLCinstancesTxt; LedVLC lit above 0).
    int VlcInstanceCount = 0;
    // The player reported a video width and height whose product is not 0.
    bool VlcSizeKnown = false;
    int LastVideoTrack = -1;
    int LastAudioTrack = -1;
    int VlcPlayClickCount = 0;
    // Arguments of the player instance (none in the program).
    std::vector<std::string> VlcArguments;
    // Longest wait for the player to report that it stopped playing.
    int StopPollLimitMs = 5000;

    // ---- the player and the stream lock ----
    // The stream is locked with data: the player starts when the UDP output is on, its size is not
    // known yet (or the sound is out of reach) and a renderer is chosen.
    void PlayWhenStreamReady(bool udpOutputOn);
    // The stream lock is lost: a playing player stops and forgets its picture size.
    void StopForLostStream();
    // After the stream thread is held: the automatic PID search is switched on again (setting
    // AutoPID other than "no").
    void RearmAutoPidAfterLostStream();
    // A new tuning: the automatic PID search is switched on again when it is off.
    void RearmAutoPid();
    // After an entry: the focus goes to the automatic PID switch.
    void FocusAutoPid() { AutoPIDbtn->setFocus(); }
    void ShowNoInputRate() { ShowInputRate("-----kb/s"); }

    // ---- picture and rate texts ----
    void ShowPictureSize(int width, int height);
    // The picture format text and its item of `RgFormat`.
    void ShowPictureFormat(const QString& text, int item);
    // Format "?", no size, no PIDs: the bytes stopped.
    void ClearPictureTexts();
    void ShowInputRate(const QString& text);
    void ShowFormatText(const QString& text);
    void ShowPlayerLamp(bool on);
    bool FormatUnknown() const { return formatText_ == "?"; }
    bool SizeUnknown() const { return !sizeKnown_; }
    // The picture's width and height as shown ("- - - -" while unknown).
    const QString& PictureWidthText() const { return widthText_; }
    const QString& PictureHeightText() const { return heightText_; }
    const QString& InputRateText() const { return inputRateText_; }
    // The player lamp is lit (a player instance exists).
    bool PlayerLampOn() const { return playerLampOn_; }
    // The renderer chosen (0 the media graph).
    int RendererItem() const { return choices().renderer(); }
    // Pixel at (100, 80) of the video panel as a colour value 0x00BBGGRR (none while the player
    // has shown no picture).
    std::optional<std::uint32_t> PlayerCanvasPixel() const;
    // The graph's picture is stretched over pnlVideo: the pixel under the panel's point (100, 80).
    std::optional<std::uint32_t> GraphCanvasPixel() const;
    // What the measurement's picture check reads of the renderers: glassShown tells whether the
    // video glass is shown; formatFound hears the picture format the aspect check found.
    PictureProbe pictureProbe(std::function<bool()> glassShown,
                              std::function<void(const std::string&, int)> formatFound);
    // Colour of the pixel (x, y) of the video panel as 0x00BBGGRR: the player's picture where it
    // has shown one, else the panel's background.
    std::uint32_t VideoPanelPixel(int x, int y) const;
    // Has the player write its current picture as a PNG file at the video panel's size; `written`
    // then hears whether the file was written (false without a player or a picture, or while the
    // last snapshot asked for is still being written), on the window's thread.
    void TakePlayerSnapshot(const QString& path, std::function<void(bool)> written);
    // The graph renderer plays (LedGraphe shows it).
    bool GraphLampOn() const { return ctx_.core.state().GraphRunning; }

    // Playback control (renderer, codec change, sound).
    void ApplyMuteState() { control_->AppMuteChkClick(); }
    void ApplyApplicationVolume() { control_->AppVolumeChange(); }
    void ChangeVideoCodec() { control_->ChangeVideoCodec(); }
    void RendererTypeRgClick() { control_->RendererTypeRgClick(); }

private:
    // What the opening made, what a play found.
    struct Opened {
        bool instance = false, media = false, player = false;
    };
    struct PlayRequest {
        bool askSize = false;
        int muted = 0;
        std::optional<int> volume;
        int aspect = 2;
    };
    struct Played {
        int videoTrack = -1, audioTrack = -1;
        std::optional<std::pair<int, int>> size;
        std::string ratio, ratioSet;
        int mute = -1;
    };

    void memo2(const std::string& line);
    void showInstanceCount();
    // Queues a command on the player's thread (none before the library is loaded and after it is
    // unloaded: false). A command given while the player was stopped since shows nothing: the
    // answer runs only while the player is the one it was asked of (current).
    bool toPlayer(PlayerThread::Kind kind, PlayerThread::Task command);
    std::function<void()> current(std::function<void()> answer) const;
    // On the player's thread: the opening, a play, a stop (polled while playing, at most
    // `pollLimitMs`) and the release of what is there.
    Opened open(PlayerHandles& h, const std::vector<std::string>& args, const std::string& location,
                const std::string& hardware, const std::optional<std::string>& program, void* window);
    Played play(PlayerHandles& h, const PlayRequest& r);
    void stopPolled(PlayerHandles& h, int pollLimitMs);
    bool releaseAll(PlayerHandles& h);
    std::string aspectRatioText(libvlc_media_player_t* player);
    // On the window's thread: what a play found, a video size, the player's mute state.
    void showPlayed(const Played& a);
    void showVideoSize(int width, int height);
    void showMuteState(int mute);
    // The player's volume in percent of the program's output (none without the output).
    std::optional<int> playerVolume() const;
    void restartSteps(PlaybackHandOver::Steps& steps);
    // The opening of VLC_btnPlayClick as a hand-over: instance, media and player, and 10 ms after
    // the player's thread answered, a word when there is still no player.
    void openSteps(PlaybackHandOver::Steps& steps);
    void awaitOpening(PlaybackHandOver::Steps& steps);
    // Until the player's thread has answered every stop asked of it, then `then`.
    void awaitStops(PlaybackHandOver::Steps& steps, PlaybackHandOver::Step then);

    // The mute switch answers (a player plays).
    void showMuteInReach(bool inReach);

    QString formatText_ = "?";
    bool sizeKnown_ = false;
    QString widthText_ = "- - - -";
    QString heightText_ = "- - - -";
    bool muteInReach_ = false;
    QString inputRateText_ = "- - - - -";
    bool playerLampOn_ = false;

    void log(const std::string& line) { ctx_.log(line); }
    bool debugShown() const { return ctx_.debugShown(); }

    PlaybackContext ctx_;
    vortle::VlcLibrary vlc_;
    std::unique_ptr<PlaybackHandOver> handOvers_;
    std::unique_ptr<MediaGraph> graph_;
    std::unique_ptr<PlaybackControl> control_;
    // The player's thread (made with the library), and what the window knows of the player.
    std::unique_ptr<PlayerThread> player_;
    bool playerMade_ = false;
    bool opening_ = false;    // an opening was asked and not yet answered
    int stopsUnderWay_ = 0;   // stops asked and not yet answered
    std::uint64_t playerTurn_ = 0;  // grows with each stop asked: answers of older commands show nothing
    // The program the player's media was opened with (none: the player's own choice).
    std::optional<int> playerProgram_;
    controls::PlayerVideoOutput videoOutput_;
    vortle::rx::ChoiceListeners shown_;
};

}  // namespace receiver
