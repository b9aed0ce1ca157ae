// Service tables, program choice, the player binding and the media graph, playback and sound.
// The player binding (libvlc, loaded at run time) plays the receiver's own UDP output and draws
// into `Panel_video` inside the window. The start-up loads the player library and may build the
// graph; the service tables, the program choice and the renderer control are filled by the
// playback work.
#pragma once

#include <QLabel>
#include <QLineEdit>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/VlcLibrary.h"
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

    // Loads and binds the player library with its memo lines; false (after the message box) when
    // the program has to end.
    bool VLC_LibraryInit();
    // Releases a player still there, then unloads the library.
    void UnloadPlayerLibrary();
    // Builds the graph on pnlVideo; false (with "DirectShow error" logged and the builder's text in
    // error) on failure.
    bool CreateDirectShowGraph(const std::string& graphName, std::string* error = nullptr) override;
    void FreeDirectShowGraph() override { graph_.reset(); }
    // Whether this program builds graphs at all.
    bool GraphBuilderPresent() const { return ctx_.services.mediaGraphs != nullptr; }

    // ---- the media player ----
    // Creates instance, media and player for the UDP output (only when no player exists).
    void VLC_openUDPMedia();
    // No player: creates it (playing starts at the next call; the opening is a hand-over). With
    // one: plays, reads the tracks, the size, the aspect ratio and applies the mute state.
    void VLC_btnPlayClick() override;
    // Stops and releases the player, its media and the instance.
    void VLC_btnStopClick() override;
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

    bool PlayerExists() const override { return player_ != nullptr; }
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
    // Has the player write its current picture as a PNG file at the video panel's size; true when
    // the file was written (false without a player or a picture).
    bool TakePlayerSnapshot(const QString& path);
    // The graph renderer plays (LedGraphe shows it).
    bool GraphLampOn() const { return ctx_.core.state().GraphRunning; }

    // Playback control (renderer, codec change, sound).
    void ApplyMuteState() { control_->AppMuteChkClick(); }
    void ApplyApplicationVolume() { control_->AppVolumeChange(); }
    void ChangeVideoCodec() { control_->ChangeVideoCodec(); }
    void RendererTypeRgClick() { control_->RendererTypeRgClick(); }

private:
    void memo2(const std::string& line);
    void showInstanceCount();
    // Polls is_playing every 100 ms while it answers 1, at most StopPollLimitMs.
    void waitWhilePlaying();
    // The same poll on the hand-over's timer (waited: the time polled so far), for the player
    // `stopping`; then the player released and `then`.
    void pollWhilePlaying(PlaybackHandOver::Steps& steps, libvlc_media_player_t* stopping, int waited,
                          PlaybackHandOver::Step then);
    // A stop of the player running on its own thread has returned (or none was started).
    bool playerStopReturned() const;
    // Waits for a stop of the player on its own thread to return (the library's stop ends).
    void awaitPlayerStop();
    // The stopped player let go: its controls, its media and the instance.
    void releasePlayer();
    void restartSteps(PlaybackHandOver::Steps& steps);
    // Releases the media and the instance of an opening that made no player.
    void releaseIncompleteOpening();
    // The opening of VLC_btnPlayClick as a hand-over: instance, media and player, and 10 ms later
    // a word when there is still no player.
    void openSteps(PlaybackHandOver::Steps& steps);
    // The media and the player library instance let go; true if an instance was released.
    bool releaseMediaAndInstance();
    std::string aspectRatioText();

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
    libvlc_instance_t* instance_ = nullptr;
    libvlc_media_t* media_ = nullptr;
    libvlc_media_player_t* player_ = nullptr;
    // The stop of a hand-over, when the hand-overs are paced: player_ is let go once it returned.
    std::future<void> playerStopping_;
    // The program the player's media was opened with (none: the player's own choice).
    std::optional<int> playerProgram_;
    controls::PlayerVideoOutput videoOutput_;
    vortle::rx::ChoiceListeners shown_;
};

}  // namespace receiver
