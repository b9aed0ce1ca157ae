// What the operator and the program choose for playback: the renderer, the picture format, the
// zoom, the video and audio codecs, the PIDs typed, the automatic PID search, hardware decoding, the application's volume and mute, the
// player's mute and aspect ratio, the picture the web reports send, the photo interval and whether the web pictures are shown. Every choice is set through its operation here, whoever makes it (a control, the
// start-up, a programme's memory, the player's answer); the controls show what the signals
// announce, and every decision reads the value here, never a control.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/receiver/Signal.h"

namespace vortle::rx {

// Items of the renderer choice (RendererTypeRg).
inline constexpr int kRendererGraph = 0;
inline constexpr int kRendererPlayer = 1;
// Items of the picture format (RgFormat): "4/3", "16/9", "1/1", "auto".
inline constexpr int kPictureFormatAuto = 3;
inline constexpr int kApplicationVolumeMax = 65535;
// Items of the codec choices (ChoixCodecVideo: "Mpeg2", "H264", "H265"; ChoixCodecAudio: "MPA",
// "AAC", "AC3").
inline constexpr int kVideoCodecCount = 3;
inline constexpr int kAudioCodecCount = 3;
// Items of the reports' picture (ChoixImage): "Video", "QSL", "Auto", "Stop".
inline constexpr int kReportPictureCount = 4;
inline constexpr int kReportPictureStop = 3;
// Items of the player's aspect ratio (VLCAspectRatioRg): "4:3", "16:9", "default".
inline constexpr int kPlayerAspectCount = 3;
inline constexpr int kPlayerAspectDefault = 2;
// The photo timer's interval when the capture-speed field holds no number (ms).
inline constexpr int kCaptureIntervalDefaultMs = 3000;

class PlaybackChoices {
public:
    // Item numbers follow their radio group: -1 (none) up to the last item; anything outside is
    // taken as the nearest end, as the group would show it.
    int renderer() const { return renderer_; }
    bool playerChosen() const { return renderer_ == kRendererPlayer; }
    void chooseRenderer(int item) { set(renderer_, clampItem(item, 2), rendererChanged); }

    int pictureFormat() const { return pictureFormat_; }
    void choosePictureFormat(int item) { set(pictureFormat_, clampItem(item, 4), pictureFormatChanged); }

    // Zoom item: 0 "adapt", 1 "x1", 2 "maxi".
    int zoom() const { return zoom_; }
    void chooseZoom(int item) { set(zoom_, clampItem(item, 3), zoomChanged); }

    int videoCodec() const { return videoCodec_; }
    void chooseVideoCodec(int item) { set(videoCodec_, clampItem(item, kVideoCodecCount), videoCodecChanged); }
    int audioCodec() const { return audioCodec_; }
    void chooseAudioCodec(int item) { set(audioCodec_, clampItem(item, kAudioCodecCount), audioCodecChanged); }

    // The picture the web reports send; "Stop" (and none) sends none.
    int reportPicture() const { return reportPicture_; }
    bool reportPictureSent() const { return reportPicture_ >= 0 && reportPicture_ < kReportPictureStop; }
    void chooseReportPicture(int item) { set(reportPicture_, clampItem(item, kReportPictureCount), reportPictureChanged); }
    bool webPicturesShown() const { return webPicturesShown_; }
    void showWebPictures(bool on) { set(webPicturesShown_, on, webPicturesShownChanged); }

    // The photo timer's interval (ms), from the capture-speed field's whole seconds.
    int captureIntervalMs() const { return captureIntervalMs_; }
    void setCaptureIntervalMs(int ms) { set(captureIntervalMs_, ms, captureIntervalChanged); }

    // The player's aspect ratio.
    int playerAspect() const { return playerAspect_; }
    void choosePlayerAspect(int item) { set(playerAspect_, clampItem(item, kPlayerAspectCount), playerAspectChanged); }

    // The PID fields' texts (mskVideoPid, mskAudioPid). Set by the program, they are shown;
    // typed by the operator, they are only kept (the field already shows them).
    const std::string& videoPidText() const { return videoPidText_; }
    const std::string& audioPidText() const { return audioPidText_; }
    void showPidTexts(std::string video, std::string audio) {
        videoPidText_ = std::move(video);
        audioPidText_ = std::move(audio);
        pidTextsChanged.send();
    }
    void videoPidEdited(std::string text) { videoPidText_ = std::move(text); }
    void audioPidEdited(std::string text) { audioPidText_ = std::move(text); }

    bool autoPid() const { return autoPid_; }
    void setAutoPid(bool on) { set(autoPid_, on, autoPidChanged); }

    bool hardwareAcceleration() const { return hardwareAcceleration_; }
    void setHardwareAcceleration(bool on) { set(hardwareAcceleration_, on, hardwareAccelerationChanged); }

    // The application's sound (0..65535) and mute, applied to the media graph.
    int volume() const { return volume_; }
    void setVolume(int v) { set(volume_, v < 0 ? 0 : v > kApplicationVolumeMax ? kApplicationVolumeMax : v, volumeChanged); }
    bool muted() const { return muted_; }
    void setMuted(bool on) { set(muted_, on, mutedChanged); }

    // The media player's mute, as the operator asks it and as the player reports it.
    bool playerMuted() const { return playerMuted_; }
    void setPlayerMuted(bool on) { set(playerMuted_, on, playerMutedChanged); }

    // Each announces the value set, a new one or the same again: a control shows it once more,
    // and a control shows no change without running its handler.
    Signal<> rendererChanged;
    Signal<> pictureFormatChanged;
    Signal<> zoomChanged;
    Signal<> videoCodecChanged;
    Signal<> audioCodecChanged;
    Signal<> reportPictureChanged;
    Signal<> webPicturesShownChanged;
    Signal<> autoPidChanged;
    Signal<> captureIntervalChanged;
    Signal<> playerAspectChanged;
    Signal<> pidTextsChanged;
    Signal<> hardwareAccelerationChanged;
    Signal<> volumeChanged;
    Signal<> mutedChanged;
    Signal<> playerMutedChanged;

private:
    static int clampItem(int item, int count) { return item < -1 ? -1 : item >= count ? count - 1 : item; }
    template <class T>
    static void set(T& held, T value, const Signal<>& changed) {
        held = value;
        changed.send();
    }

    // As the window shows them at design.
    int renderer_ = kRendererGraph;
    int pictureFormat_ = kPictureFormatAuto;
    int zoom_ = 1;
    int videoCodec_ = 0;
    int audioCodec_ = 0;
    int reportPicture_ = kReportPictureStop;
    bool webPicturesShown_ = false;
    bool autoPid_ = false;
    int captureIntervalMs_ = kCaptureIntervalDefaultMs;
    int playerAspect_ = kPlayerAspectDefault;
    std::string videoPidText_ = "65535";
    std::string audioPidText_ = "65535";
    bool hardwareAcceleration_ = false;
    int volume_ = 32768;
    bool muted_ = false;
    bool playerMuted_ = false;
};

// The listeners a view holds on the choices' signals; they are let go with the view.
class ChoiceListeners {
public:
    ChoiceListeners() = default;
    ChoiceListeners(const ChoiceListeners&) = delete;
    ChoiceListeners& operator=(const ChoiceListeners&) = delete;
    ~ChoiceListeners() {
        for (auto& [signal, key] : held_) signal->disconnect(key);
    }
    void listen(Signal<>& signal, std::function<void()> f) { held_.emplace_back(&signal, signal.connect(std::move(f))); }

private:
    std::vector<std::pair<Signal<>*, std::size_t>> held_;
};

}  // namespace vortle::rx
