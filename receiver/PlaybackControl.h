// Which renderer shows the received program (the media graph in pnlVideo or the player in
// Panel_video), the graph rebuild on a codec change, reset, the MER tone and the application's
// volume and mute.
#pragma once

#include <QLabel>
#include <QSlider>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "receiver/ImageSwitch.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

class TfrmMain;
class Playback;

class PlaybackControl {
public:
    PlaybackControl(TfrmMain& frm, Playback& playback, QWidget* panel);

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
    // Plays a WAVE image (the sound card by default); false with the reason.
    std::function<bool(const std::vector<std::uint8_t>&, std::string&)> playWave;
    // The last tone image handed to playWave (empty when none was played).
    std::vector<std::uint8_t> LastTone;

private:
    // Builds the graph for st.GraphFileName when none is there; names the decoders on request.
    bool buildGraph(bool nameDecoders, std::string& error);
    void freeGraph(int waitMs);
    void mapPidsAndFeed(int videoPid, int audioPid);
    void nameDecoders();
    void formGraphName();
    void applySound();
    void memo(const std::string& line);

    TfrmMain& frm_;
    Playback& p_;
    bool audioChange_ = false;
    bool toneFailureLogged_ = false;
    int reapplyItem_ = -1;
    int merToneCounter_ = 0;  // the item the pending step of ReapplyVideoCodec restores
};

}  // namespace receiver
