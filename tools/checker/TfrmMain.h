// The installation checker's window: the hardware test behind "USB Tuner", the media and sound
// test behind "Directshow", the three test-stream plays, and the network test behind "Network".
// Every step is a line of the log memo and turns a status lamp green or red.
//
// The handlers live on the window; the hardware access is CheckerHardware, the graph elements,
// the test-stream scan, the sound outputs and the USB listing are plain classes beside it.
//
// With a bus thread, the hardware test's bus work runs there as one job: its log lines, lamps,
// messages and the program's end reach the window's thread in order, its button is disabled until
// it ends, and closing the window stops it at its next step.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/WindowJobs.h"
#include "common/report/ReportPoster.h"
#include "controls/mediagraph/GraphTools.h"
#include "controls/StatusLamp.h"
#include "controls/mixer/SoundOutputs.h"
#include "hwaccess/nim/NimProfile.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/ftdi/FtdiLibrary.h"
#include "tools/checker/CheckerHardware.h"

class QPushButton;
class QSlider;

namespace controls {
class TzcWaveVolume;
}

namespace checker {

struct CheckerServices {
    platform::FtdiLibrary* ftdi = nullptr;
    platform::Clock* clock = nullptr;
    platform::MessageSink* messages = nullptr;
    // Where the test streams and the QSL picture are looked for (empty: the current directory).
    std::string workingDirectory;
    // sysfs folder of the USB devices for the bridge listing; empty: no listing (simulated box).
    std::string usbSysfsRoot;
    std::string usbDevRoot = "/dev/bus/usb";
    // Sound outputs (nullptr: the ALSA cards).
    std::shared_ptr<controls::SoundOutputs> sound;
    mediagraph::GraphOptions graph;
    // The web monitoring service (its host from the setting ReportHost).
    vortle::report::PostTarget report;
    // What reading the settings file had to say (a file that cannot be read), for the log.
    std::vector<std::string> settingsLines;
    // The player library's file name.
    std::string playerLibrary = "libvlc.so.5";
    // The machine's IPv4 addresses for the network test, loopback left out (null: the
    // interfaces that are up).
    std::function<std::vector<std::string>()> localAddresses;
    // The calls the bus thread hands to the window's thread; none: no bus thread, the hardware
    // test runs in place on the window's thread.
    vortle::MainThreadCalls* calls = nullptr;
};

using controls::StatusLamp;

class TestStreamFeed;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Check Minivortle Driver and Filters V0.4a";

    explicit TfrmMain(const CheckerServices& services, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // ---- Hardware test ----
    void FormCreate();
    void FormDestroy();
    void btnExitClick();
    void TestUSBcard();
    void OpenA();
    void OpenB();
    void InitDemod();
    bool DetectDemodulateur();
    void DetectSynthetiseur();
    void detectLNA();
    void DoAllTests();

    // ---- Media, sound and network tests ----
    void TestDirectshowBtnClick();
    // True when a sound output was found.
    bool detectSoundCard();
    void detectDirectshowfilters();
    void LoadAndPlayMpeg2();
    void LoadAndPlayH264();
    void LoadAndPlayH265();
    void StopGraph();
    void GetVideoPos();
    void setAudioLevel();
    void TestNetworkBtnClick();
    void testUDP();
    void testXMLtoWeb();
    void PlayRessourceTS() {}

    // State the tests read.
    std::vector<std::string> memoLines() const;
    hw::NimType nimState() const { return nimState_; }
    std::uint32_t demodCrystal() const { return demodCrystal_; }
    bool filtersOK() const { return filtersOK_; }
    // False once a fatal condition has decided that the window is not to be shown.
    bool mayShow() const { return mayShow_; }
    CheckerHardware& hardware() { return *hw_; }
    // Whether the hardware test's bus work is under way (or its end not yet shown on the window).
    bool checkRunning() const { return jobs_->running(); }
    mediagraph::GraphTools& graphTools() { return *graph_; }

protected:
    void showEvent(QShowEvent* event) override;

signals:
    // The program is to end (after the handler that decided it returns).
    void applicationEnded();

private:
    void buildControls();
    void connectHandlers();
    // The hardware test, then (on the window's thread, after all it showed) `then`.
    void runCheck(std::function<void()> then);
    // The hardware test's bus work (on the bus thread when there is one).
    void checkUsbCard();
    // Whether the window is closing: the hardware test stops before its next step.
    bool halted() const { return jobs_->stopping(); }
    // What the window shows, from either thread: on the window's thread, in order.
    void onWindow(std::function<void()> fn) { jobs_->onWindow(std::move(fn)); }
    void log(const std::string& line);
    void rule(char c, int n) { log(std::string(static_cast<std::size_t>(n), c)); }
    void xRule() { rule('x', 70); }
    void repaintNow() {
        onWindow([this] { update(); });
    }
    void setLamp(StatusLamp* lamp, StatusLamp::State state) {
        onWindow([lamp, state] { lamp->setState(state); });
    }
    void setNimName(std::string_view name) {
        onWindow([this, text = QString::fromUtf8(name.data(), static_cast<int>(name.size()))] { NimNameTxt->setText(text); });
    }
    void hideForFatal();
    // The program's end: at once from the window, at the end of the hardware test from within it.
    void endApplication();
    void endNow();
    std::string pathOf(const std::string& file) const;
    void closeChannels();
    void initTuners();
    struct PlayMember;
    void LoadAndPlay(const PlayMember& m);
    // The web test's posts, made one after the other on a thread of their own. Closing the window
    // stops them between two posts; its end waits for the one under way (its time-out at most).
    struct WebPosts {
        std::thread thread;
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        ~WebPosts() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    };
    // Window's thread: the end of the web test's posts (the failures were logged as they came).
    void webPostsEnded(int errors);
    void setPlayButtons(bool enabled);
    // The seek bar: shows the position every 200 ms while a stream plays; the operator's move
    // takes the stream there.
    void trackBarTimer();
    void trackBarSeek(int position);

    CheckerServices services_;
    // The bus thread and the hand-over to the window's thread.
    std::unique_ptr<vortle::WindowJobs> jobs_;
    // The messages of the hardware test and its access, shown by the window's thread.
    std::unique_ptr<platform::MessageSink> windowMessages_;
    std::unique_ptr<CheckerHardware> hw_;
    std::unique_ptr<mediagraph::GraphTools> graph_;
    std::unique_ptr<TestStreamFeed> feed_;
    std::shared_ptr<controls::SoundOutputs> sound_;
    std::unique_ptr<WebPosts> webPosts_;

    // Program state of the hardware test.
    std::uint32_t indexA_ = 0, indexB_ = 0;
    platform::FT_HANDLE handleA_ = 0, handleB_ = 0;
    bool foundA_ = false, foundB_ = false;
    bool channelsClosed_ = true;
    std::uint32_t deviceCount_ = 0;
    std::uint8_t tunerAddress_ = 0xC0;
    std::uint32_t demodCrystal_ = 0;
    hw::NimType nimState_ = hw::NimType::None;
    bool mayShow_ = true;
    bool ended_ = false;
    std::atomic<bool> endAfterCheck_{false};
    bool filtersOK_ = false;
    bool placed_ = false;

public:
    // ---- Controls (object names as the handlers name them) ----
    QPlainTextEdit* mmoDriver = nullptr;
    StatusLamp* Led1 = nullptr;
    StatusLamp* Led2 = nullptr;
    StatusLamp* Led3 = nullptr;
    StatusLamp* Led4 = nullptr;
    StatusLamp* Led5 = nullptr;
    QLabel* NimNameTxt = nullptr;
    QPushButton* TestPCIcardBtn = nullptr;
    QPushButton* btnExit = nullptr;

    QPushButton* TestDirectshowBtn = nullptr;
    QPushButton* TestNetworkBtn = nullptr;
    QPushButton* PlayMpeg2Btn = nullptr;
    QPushButton* PlayH264Btn = nullptr;
    QPushButton* PlayH265Btn = nullptr;
    QPushButton* StopTSbtn = nullptr;
    QPushButton* PlayRessourceBtn = nullptr;
    QSlider* AudioLevelBar = nullptr;
    controls::TzcWaveVolume* zcWaveVolume1 = nullptr;
    QTimer* Timer1 = nullptr;
    QLabel* positionVideotxt = nullptr;
    QLabel* durationTxt = nullptr;
    QWidget* VideoWindow1 = nullptr;
    QSlider* DSTrackBar1 = nullptr;
    QTimer* DSTrackBar1Timer = nullptr;
    QLabel* Image5 = nullptr;
    QLabel* Image7 = nullptr;
    StatusLamp* LedAudioCard = nullptr;
    StatusLamp* USRCled = nullptr;
    StatusLamp* DemuxLed = nullptr;
    StatusLamp* LavLed = nullptr;
    StatusLamp* LedQSL = nullptr;
    StatusLamp* LedUDP = nullptr;
    StatusLamp* LedWeb = nullptr;
    StatusLamp* LedPlayMpeg2 = nullptr;
    StatusLamp* LedMpegVideo = nullptr;
    StatusLamp* LedMpegAudio = nullptr;
    StatusLamp* LedPlayH264 = nullptr;
    StatusLamp* LedH264video = nullptr;
    StatusLamp* LedAACaudio = nullptr;
    StatusLamp* LedPlayH265 = nullptr;
    StatusLamp* LedH265video = nullptr;
    StatusLamp* LedAC3audio = nullptr;
};

}  // namespace checker
