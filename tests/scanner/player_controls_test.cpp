// The scanner's player controls on a fake player library (pause, rewind, open file, aspect ratio,
// volume, mute, the size, track and statistics readouts), the window's views (information and
// licence panels, the large video view, the keys) and the stream thread's restart and reset
// operations on the simulated box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/MessageSink.h"
#include "scanner/Player.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/box/BoxTestSupport.h"
#include "scanner/ScanPathPanel.h"
#include "scanner/SweepPanel.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/BusJobs.h"

namespace {

// ---- a fake player library: answers with the values below and records what it is asked ----
struct FakeVlc {
    std::vector<std::string> calls;
    int videoTrack = 68, audioTrack = 69;
    int width = 720, height = 576;
    int mute = 0;
    int volume = 80;
    int playing = 0;
    int state = 3;
    float scale = 0;
    std::string aspect = "16:9";
    libvlc_media_stats_t stats{};
    void call(const std::string& c) { calls.push_back(c); }
    bool called(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
};
FakeVlc& Fake() {
    static FakeVlc f;
    return f;
}
// An entry point the scanner must not call: the rest of the library is bound to it so that
// loading succeeds.
void Unexpected() { ADD_FAILURE() << "the scanner called a player entry point the stand-in does not have"; }

auto* const kPlayer = reinterpret_cast<libvlc_media_player_t*>(0x3000);

bool BindFake(vortle::VlcLibrary& lib) {
    using P = libvlc_media_player_t*;
    static const std::map<std::string, void*> fns = {
        {"libvlc_new", reinterpret_cast<void*>(+[](int, const char* const*) {
             Fake().call("new");
             return reinterpret_cast<libvlc_instance_t*>(0x1000);
         })},
        {"libvlc_release", reinterpret_cast<void*>(+[](libvlc_instance_t*) { Fake().call("release"); })},
        {"libvlc_get_version", reinterpret_cast<void*>(+[] { return "3.0-fake"; })},
        {"libvlc_media_new_location", reinterpret_cast<void*>(+[](libvlc_instance_t*, const char* l) {
             Fake().call(std::string("location ") + l);
             return reinterpret_cast<libvlc_media_t*>(0x2000);
         })},
        {"libvlc_media_new_path", reinterpret_cast<void*>(+[](libvlc_instance_t*, const char* f) {
             Fake().call(std::string("path ") + f);
             return reinterpret_cast<libvlc_media_t*>(0x2001);
         })},
        {"libvlc_media_release", reinterpret_cast<void*>(+[](libvlc_media_t*) {})},
        {"libvlc_media_get_stats", reinterpret_cast<void*>(+[](libvlc_media_t*, libvlc_media_stats_t* s) {
             *s = Fake().stats;
             return 1;
         })},
        {"libvlc_media_player_new_from_media", reinterpret_cast<void*>(+[](libvlc_media_t*) { return kPlayer; })},
        {"libvlc_media_player_set_hwnd", reinterpret_cast<void*>(+[](P, void*) {})},
        {"libvlc_media_player_play", reinterpret_cast<void*>(+[](P) {
             Fake().call("play");
             return 0;
         })},
        {"libvlc_media_player_pause", reinterpret_cast<void*>(+[](P) { Fake().call("pause"); })},
        {"libvlc_media_player_stop", reinterpret_cast<void*>(+[](P) { Fake().call("stop"); })},
        {"libvlc_media_player_release", reinterpret_cast<void*>(+[](P) { Fake().call("player_release"); })},
        {"libvlc_media_player_is_playing", reinterpret_cast<void*>(+[](P) { return Fake().playing; })},
        {"libvlc_media_player_get_state", reinterpret_cast<void*>(+[](P) {
             return static_cast<libvlc_state_t>(Fake().state);
         })},
        {"libvlc_media_player_set_position", reinterpret_cast<void*>(+[](P, float pos) {
             Fake().call("position " + std::to_string(pos));
         })},
        {"libvlc_video_set_aspect_ratio", reinterpret_cast<void*>(+[](P, const char* a) {
             Fake().call(std::string("aspect ") + (a ? a : "none"));
             Fake().aspect = a ? a : "";
         })},
        {"libvlc_video_get_aspect_ratio", reinterpret_cast<void*>(+[](P) { return ::strdup(Fake().aspect.c_str()); })},
        {"libvlc_video_take_snapshot", reinterpret_cast<void*>(+[](P, unsigned, const char*, unsigned, unsigned) {
             return 0;
         })},
        {"libvlc_video_get_width", reinterpret_cast<void*>(+[](P) { return Fake().width; })},
        {"libvlc_video_get_height", reinterpret_cast<void*>(+[](P) { return Fake().height; })},
        {"libvlc_video_set_scale", reinterpret_cast<void*>(+[](P, float s) { Fake().call("scale " + std::to_string(s)); })},
        {"libvlc_video_get_scale", reinterpret_cast<void*>(+[](P) { return Fake().scale; })},
        {"libvlc_audio_get_volume", reinterpret_cast<void*>(+[](P) { return Fake().volume; })},
        {"libvlc_audio_set_volume", reinterpret_cast<void*>(+[](P, int v) {
             Fake().call("volume " + std::to_string(v));
             return 0;
         })},
        {"libvlc_audio_get_mute", reinterpret_cast<void*>(+[](P) { return Fake().mute; })},
        {"libvlc_audio_set_mute", reinterpret_cast<void*>(+[](P, int m) {
             Fake().call("mute " + std::to_string(m));
             Fake().mute = m;
         })},
        {"libvlc_video_set_mouse_input", reinterpret_cast<void*>(+[](P, unsigned on) {
             Fake().call("mouse " + std::to_string(on));
         })},
        {"libvlc_video_get_track", reinterpret_cast<void*>(+[](P) { return Fake().videoTrack; })},
        {"libvlc_audio_get_track", reinterpret_cast<void*>(+[](P) { return Fake().audioTrack; })},
    };
    return lib.bind([](const char* name) -> void* {
        const auto it = fns.find(name);
        return it != fns.end() ? it->second : reinterpret_cast<void*>(&Unexpected);
    });
}

std::size_t Count(const std::string& call) {
    const auto& c = Fake().calls;
    return static_cast<std::size_t>(std::count(c.begin(), c.end(), call));
}

// A player on the fake library inside a plain window, its memos kept.
struct PlayerFixture : ::testing::Test {
    QApplication& application = scannertest::app();
    platform::VirtualClock clock;
    QWidget window;
    controls::TzcMemo* memo1;
    controls::TzcMemo* memo2;
    std::unique_ptr<scanner::ScannerPlayer> p;
    int udpFocus = 0;

    void SetUp() override {
        Fake() = FakeVlc{};
        memo1 = new controls::TzcMemo(&window);
        memo2 = new controls::TzcMemo(&window);
        p = std::make_unique<scanner::ScannerPlayer>(clock, memo1, memo2, &window);
        ASSERT_TRUE(p->VLC_LibraryInit(BindFake, {}));
        p->SetUdpSource("231.0.0.1", "5678");
        p->hooks.focusUdpSwitch = [this] { ++udpFocus; };
    }
    void playing() {
        p->VLC_btnPlayClick();  // opens
        p->VLC_btnPlayClick();  // plays
        ASSERT_TRUE(p->HasPlayer());
        Fake().calls.clear();
    }
    QStringList log2() const { return memo2->Lines().Strings(); }
};

}  // namespace

// The first Play opens the UDP media, the second plays and reads the tracks, the size, the mute
// state, applies the aspect ratio and the volume and enables the sound and picture controls. The
// tracks are shown only when they change, and again after a stop.
TEST_F(PlayerFixture, PlayShowsTracksSizeAndAppliesSoundAndPicture) {
    p->AspectRatioRg->setItemIndex(2);
    Fake().mute = 1;
    p->VLC_btnPlayClick();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"new", "location udp://@231.0.0.1:5678"}));
    EXPECT_FALSE(p->VLCMuteBtn->isEnabled());
    p->VLC_btnPlayClick();
    EXPECT_TRUE(Fake().called("play"));
    EXPECT_EQ(p->PIDvideoTxt->text(), "68");
    EXPECT_EQ(p->PIDaudioTxt->text(), "69");
    EXPECT_EQ(p->largeurTxt->text(), "720");
    EXPECT_EQ(p->hauteurTxt->text(), "576");
    EXPECT_TRUE(p->SizeKnown());
    EXPECT_EQ(p->VLCMuteBtn->Caption(), "UnMute");
    EXPECT_TRUE(Fake().called("aspect 16:9"));
    EXPECT_TRUE(Fake().called("mouse 0"));
    EXPECT_TRUE(Fake().called("volume 100"));
    EXPECT_EQ(p->AudioLevelBarValue->text(), "100");
    for (QWidget* w : std::initializer_list<QWidget*>{p->VLCMuteBtn, p->AudioLevelBar, p->AspectRatioRg, p->Photo})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(log2().contains("Aspect set : 16:9"));

    // The same track again: its readout is left alone.
    p->PIDvideoTxt->setText("kept");
    p->VLC_btnPlayClick();
    EXPECT_EQ(p->PIDvideoTxt->text(), "kept");

    // A stop forgets the video track: the next play shows it again, even the same one.
    p->VLC_btnStopClick();
    EXPECT_FALSE(p->HasPlayer());
    EXPECT_FALSE(p->PlayBtn->isEnabled());
    EXPECT_FALSE(p->VLCMuteBtn->isEnabled());
    p->PlayBtn->setEnabled(true);
    p->VLC_btnPlayClick();
    p->VLC_btnPlayClick();
    EXPECT_EQ(p->PIDvideoTxt->text(), "68");
}

// The "no video" caption of the video panel: shown while no player runs; once a player is started,
// only when it has told that no video comes (a sound track without a video track at a tick, or no
// picture for kNoPictureTicks ticks of the measurement loop). While it plays pictures, or is still
// finding the stream's elementary streams, the caption is not shown.
TEST_F(PlayerFixture, NoVideoCaptionOnlyOnceThePlayerFoundNoVideo) {
    const QString noVideo = "No Video or bad codec/PID";
    p->SetVideoCaption(noVideo);
    EXPECT_EQ(p->VideoCaption(), noVideo);
    auto picture = [this] {
        void* planes[1] = {nullptr};
        void* id = controls::TPlayerVideoPanel::lockCallback(p->Panel_video, planes);
        controls::TPlayerVideoPanel::displayCallback(p->Panel_video, id);
    };
    p->Panel_video->prepare(16, 16);
    FakeVlc& f = Fake();
    // Playing, the tracks not yet known: the player is still looking.
    f.videoTrack = -1;
    f.audioTrack = -1;
    playing();
    f.playing = 1;
    EXPECT_EQ(p->VideoCaption(), "");
    // The video plays: never the caption, however long.
    f.videoTrack = 68;
    f.audioTrack = 69;
    for (int tick = 0; tick < 2 * scanner::ScannerPlayer::kNoPictureTicks; ++tick) {
        picture();
        p->MeasurementReadouts();
        ASSERT_EQ(p->VideoCaption(), "") << "tick " << tick;
    }
    EXPECT_FALSE(p->NoVideoFound());
    // Auto PID switched on again (a re-tuning) while it plays: the caption is kept for later.
    p->SetVideoCaption(noVideo);
    EXPECT_EQ(p->VideoCaption(), "");
    // Stopped: no player, the caption.
    p->VLC_btnStopClick();
    EXPECT_EQ(p->VideoCaption(), noVideo);

    // No video, started anew each time: the tick that tells.
    struct Case {
        const char* what;
        int videoTrack, audioTrack;
        int tellingTick;
    };
    const Case cases[] = {
        {"sound only", -1, 69, 1},
        {"a video track, no picture", 68, 69, scanner::ScannerPlayer::kNoPictureTicks},
        {"no track, no picture", -1, -1, scanner::ScannerPlayer::kNoPictureTicks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.playing = 0;
        playing();
        f.playing = 1;
        f.videoTrack = c.videoTrack;
        f.audioTrack = c.audioTrack;
        EXPECT_EQ(p->VideoCaption(), "");
        for (int tick = 1; tick < c.tellingTick; ++tick) {
            p->MeasurementReadouts();
            ASSERT_EQ(p->VideoCaption(), "") << "tick " << tick;
        }
        p->MeasurementReadouts();
        EXPECT_EQ(p->VideoCaption(), noVideo);
        EXPECT_TRUE(p->NoVideoFound());
        // It follows the language.
        p->SetVideoCaption(QString::fromUtf8("Pas de vidéo ou mauvais PID/codec"));
        EXPECT_EQ(p->VideoCaption(), QString::fromUtf8("Pas de vidéo ou mauvais PID/codec"));
        p->SetVideoCaption(noVideo);
        p->VLC_btnStopClick();
    }
}

// Pause, rewind, mute and volume drive the player; without one they show "No media" or do nothing
// (the volume's read-out still shows the bar's position, which a player takes when it starts).
TEST_F(PlayerFixture, PauseRewindMuteAndVolumeDriveThePlayer) {
    p->VLC_PauseBtnClick();
    EXPECT_EQ(p->is_playingTxt->text(), "No media");
    p->AudioLevelBar->setValue(30);
    p->VLC_MuteBtnClick();
    EXPECT_EQ(p->AudioLevelBarValue->text(), "30");
    EXPECT_TRUE(Fake().calls.empty()) << Fake().calls.front();

    playing();
    p->PauseBtn->Click();
    p->RewindBtn->Click();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"pause", "position 0.000000"}));
    EXPECT_TRUE(log2().contains("We rewind to position 0"));

    // Mute toggles the player's state; the caption follows what the player reports.
    const int focusBefore = udpFocus;
    p->VLCMuteBtn->Click();
    EXPECT_EQ(Fake().mute, 1);
    EXPECT_EQ(p->VLCMuteBtn->Caption(), "UnMute");
    p->VLCMuteBtn->Click();
    EXPECT_EQ(Fake().mute, 0);
    EXPECT_EQ(p->VLCMuteBtn->Caption(), "Mute");
    EXPECT_EQ(udpFocus, focusBefore + 2);
    // A mute state the player cannot tell leaves the caption.
    Fake().mute = -1;
    p->VLC_GetMuteState();
    EXPECT_EQ(p->VLCMuteBtn->Caption(), "Mute");

    // The volume bar: shown and sent; 0 is shown but not sent.
    Fake().calls.clear();
    p->AudioLevelBar->setValue(40);
    EXPECT_EQ(p->AudioLevelBarValue->text(), "40");
    p->AudioLevelBar->setValue(0);
    EXPECT_EQ(p->AudioLevelBarValue->text(), "0");
    EXPECT_EQ(Fake().calls, std::vector<std::string>{"volume 40"});
    // The player's volume moves the bar, which sends it back.
    Fake().volume = 55;
    p->VLC_GetVolumeBtnClick();
    EXPECT_EQ(p->AudioLevelBar->value(), 55);
    EXPECT_EQ(Count("volume 55"), 1u);
    EXPECT_TRUE(log2().contains("Volume set to: 55%"));
}

// The open button asks the (injected) dialog: a picked file stops the player and opens the file,
// enabling the player's buttons; a cancelled dialog changes nothing; without a chosen file the
// file media is the fixed UDP location whatever the UDP settings say.
TEST_F(PlayerFixture, OpenFileThroughTheInjectedDialog) {
    std::optional<std::string> answer;
    int asked = 0;
    p->hooks.chooseFile = [&] {
        ++asked;
        return answer;
    };
    p->VLC_openFileMedia();
    EXPECT_TRUE(Fake().called("location udp://@230.0.0.10:10000"));
    EXPECT_TRUE(log2().contains("we are ready to play UDP stream @230.0.0.10:10000"));
    EXPECT_EQ(p->Instances(), 1);
    p->VLC_btnStopClick();

    playing();
    p->OuvrirBtn->Click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Fake().calls.empty());
    EXPECT_TRUE(p->HasPlayer());

    answer = "/videos/QO-100 beacon.ts";
    for (controls::TzGradBtn* b : {p->PlayBtn, p->PauseBtn, p->RewindBtn, p->StopBtn}) b->setEnabled(false);
    p->OuvrirBtn->Click();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"stop", "player_release", "release", "new",
                                                      "path /videos/QO-100 beacon.ts"}));
    EXPECT_EQ(p->ChosenFile(), "/videos/QO-100 beacon.ts");
    EXPECT_TRUE(log2().contains("we are ready to play  a video from a file"));
    EXPECT_TRUE(p->HasPlayer());
    EXPECT_EQ(p->Instances(), 1);
    for (controls::TzGradBtn* b : {p->PlayBtn, p->PauseBtn, p->RewindBtn, p->StopBtn}) EXPECT_TRUE(b->isEnabled());
    // Play now plays the file.
    p->PlayBtn->Click();
    EXPECT_EQ(Fake().calls.back(), "volume 100");
    EXPECT_TRUE(Fake().called("play"));
}

// The aspect-ratio items, the scale items and the player's state texts.
TEST_F(PlayerFixture, AspectScaleAndStateReadouts) {
    playing();
    struct Case {
        int item;
        const char* call;
    };
    for (const Case& c : {Case{1, "aspect 4:3"}, Case{2, "aspect 16:9"}, Case{0, nullptr}}) {
        Fake().calls.clear();
        p->AspectRatioRg->setItemIndex(c.item);
        if (c.call)
            EXPECT_EQ(Fake().calls, std::vector<std::string>{c.call}) << c.item;
        else
            EXPECT_TRUE(Fake().calls.empty()) << c.item;
    }
    EXPECT_EQ(log2().last(), "Aspect set : 16:9");
    p->GetAspectRatioBtn->Click();
    EXPECT_EQ(log2().last(), "Aspect ratio : 16:9");

    const std::vector<std::optional<float>> scales{0.0f, 1.0f, 0.5f, 0.333f, 0.25f, std::nullopt};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(scanner::PlayerScaleOfItem(i), scales[static_cast<std::size_t>(i)]) << i;
    Fake().calls.clear();
    p->ScaleRg->setItemIndex(2);
    p->VLC_ScaleRgClick();
    EXPECT_EQ(Fake().calls, std::vector<std::string>{"scale 0.500000"});
    p->GetScaleBtn->Click();
    EXPECT_EQ(log2().last(), "scale adapted to drawable space");
    Fake().scale = 0.5f;
    p->GetScaleBtn->Click();
    EXPECT_EQ(log2().last(), "scale: 0.500000");

    const char* states[] = {"NothingSpecial", "Opening", "Buffering", "Playing", "Paused", "Stopped", "Ended", "Error"};
    for (int s = 0; s < 8; ++s) {
        Fake().state = s;
        p->VLC_GetStateBtnClick();
        EXPECT_EQ(p->StateTxt->text(), states[s]);
    }
    EXPECT_STREQ(scanner::PlayerStateText(9), "????");
    Fake().state = 0x80 | 4;  // only the low seven bits count
    p->VLC_GetStateBtnClick();
    EXPECT_EQ(p->StateTxt->text(), "Paused");
}

// The measurement loop's statistics: rates in kb/s, counts, and the efficiency as the mean of
// the last two demultiplexer rates over the input rate, left alone at 100 kb/s or less; the size
// is asked until one is shown; the readouts go blank when the bytes stop.
TEST_F(PlayerFixture, StatisticsAndTheirBlanking) {
    p->VLC_GetStatsBtnClick();
    EXPECT_EQ(p->is_playingTxt->text(), "No media");
    playing();
    FakeVlc& f = Fake();
    f.playing = 1;
    f.stats.f_input_bitrate = 0.25f;  // 2000 kb/s
    f.stats.f_demux_bitrate = 0.2f;   // 1600 kb/s
    f.stats.i_demux_corrupted = 3;
    f.stats.i_demux_discontinuity = 7;
    p->VLC_GetStatsBtnClick();
    EXPECT_EQ(p->is_playingTxt->text(), "media present");
    EXPECT_EQ(p->input_bitrateTxt->text(), "2,000 kb/s");
    EXPECT_EQ(p->demux_bitrateTxt->text(), "1,600 kb/s");
    EXPECT_EQ(p->demux_corruptedTxt->text(), "3");
    EXPECT_EQ(p->demux_discontinuityTxt->text(), "7");
    EXPECT_EQ(p->efficiencyTxt->text(), "80 %");
    f.stats.f_demux_bitrate = 0.225f;  // 1800 kb/s: mean 1700 of 2000
    p->VLC_GetStatsBtnClick();
    EXPECT_EQ(p->efficiencyTxt->text(), "85 %");
    f.stats.f_input_bitrate = 0.01171875f;  // 93.75 kb/s
    p->VLC_GetStatsBtnClick();
    EXPECT_EQ(p->input_bitrateTxt->text(), "94 kb/s");
    EXPECT_EQ(p->efficiencyTxt->text(), "85 %");

    // Bytes stopped: blank readouts, no photo; the loop asks for the size again.
    p->ClearReadouts();
    EXPECT_FALSE(p->Photo->isEnabled());
    EXPECT_EQ(p->efficiencyTxt->text(), "- -%");
    EXPECT_EQ(p->largeurTxt->text(), "- - - -");
    EXPECT_EQ(p->PIDaudioTxt->text(), "- - - -");
    EXPECT_EQ(p->input_bitrateTxt->text(), "- - - - -");
    f.width = 1280;
    f.height = 720;
    p->MeasurementReadouts();
    EXPECT_EQ(p->largeurTxt->text(), "1280");
    EXPECT_EQ(p->hauteurTxt->text(), "720");
}

// ---- the window's views and the stream thread's restart and reset ----

namespace {

struct ViewsWindow : scannertest::WindowOnBox {
    explicit ViewsWindow(bool busThread = false) : WindowOnBox(sim::Scenario::builtinText("default"), {}, busThread) {
        start();
        frm->resize(1366, 768);
        frm->show();
        settle();
        frm->AfficheMesuresTmr->stop();
    }
    // The bus thread's work asked so far made and its results used (none without one).
    void settle() {
        if (frm->busWorker() && frm->busWorker()->Threaded()) {
            EXPECT_TRUE(testsupport::Drained(*frm->busWorker(), vortle::MainThreadCalls::instance()));
        }
    }
    scanner::ScannerViews& v() { return *frm->views(); }
    bool shown(QWidget* w) { return w->isVisibleTo(frm.get()); }
    // Shown within its own panel (whichever page of the window is in front).
    static bool own(QWidget* w) { return !w->isHidden(); }
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(frm->ScanPauseBtn, &press);
    }
};

}  // namespace

// The information panel shows the start-up log itself; the licence panel takes its place beside
// the glass panel, and closes back to it.
TEST(ScannerViews, InformationAndLicencePanels) {
    ViewsWindow w;
    scanner::ScannerViews& v = w.v();
    EXPECT_FALSE(w.shown(v.PanelMemo1));
    scannertest::ClickBox(v.CheckInfo);
    EXPECT_TRUE(w.shown(v.PanelMemo1));
    EXPECT_EQ(v.PanelMemo1->pos(), QPoint(172, 52));
    w.frm->ScanMemo1->Lines().Add("a line of the start-up log");
    EXPECT_TRUE(v.PanelMemo1Report->toPlainText().contains("a line of the start-up log"));

    v.SeeLicenseBtn->Click();
    EXPECT_TRUE(w.shown(v.LicensePanel));
    EXPECT_FALSE(w.shown(v.PanelMemo1));
    EXPECT_FALSE(v.LicenseMemo->toPlainText().isEmpty());
    EXPECT_EQ(v.LicensePanel->geometry().right(), v.PanelMemo1->geometry().right());
    EXPECT_EQ(v.ILGlassPanel1->x(), v.LicensePanel->x() + v.LicensePanel->width() + 1);
    EXPECT_EQ(v.ILGlassPanel1->x() + v.ILGlassPanel1->width(), 445 + 690);
    v.Button3->Click();
    EXPECT_FALSE(w.shown(v.LicensePanel));
    EXPECT_TRUE(w.shown(v.PanelMemo1));
    EXPECT_EQ(v.ILGlassPanel1->x(), 445);
    EXPECT_EQ(v.ILGlassPanel1->width(), 690);

    v.SeeLicenseBtn->Click();
    scannertest::ClickBox(v.CheckInfo);  // unchecked: both panels go
    EXPECT_FALSE(w.shown(v.PanelMemo1));
    EXPECT_FALSE(w.shown(v.LicensePanel));
    EXPECT_EQ(v.PanelMemo1->pos(), QPoint(2512, 52));
}

// Escape and clicks on the video toggle the large view under the glass panel at the window's
// scale; Ctrl+A shows and hides the extra panel that the measurement loop then fills.
TEST(ScannerViews, LargeVideoViewAndKeys) {
    ViewsWindow w;
    scanner::ScannerViews& v = w.v();
    scanner::ScannerPlayer* p = w.frm->player();
    // Auto PID, switched on at the first showing, captions the video panel.
    EXPECT_EQ(p->VideoCaption(), "No Video or bad codec/PID");
    QWidget* derot = w.frm->receiveMeasurement()->PanelDerotator;
    // Shown by the settings' default (DerotatorView 1).
    ASSERT_TRUE(w.frm->DerotatorViewChk->Checked());
    ASSERT_TRUE(w.own(derot));
    scannertest::ClickBox(v.CheckInfo);
    w.frm->state().PixelScale = 0.5;
    scanner::ScanPathPanel& scanSetup = *w.frm->sweepPanel()->ScanPanelDebug;
    scanSetup.scanSetuprg->setItemIndex(1);

    w.key(Qt::Key_Escape);
    EXPECT_EQ(v.VideoTag(), 1);
    EXPECT_EQ(scanSetup.scanSetuprg->ItemIndex(), 0);  // the large view takes the scan set-up back
    EXPECT_FALSE(v.CheckInfo->Checked());
    EXPECT_FALSE(w.shown(v.PanelMemo1));
    EXPECT_TRUE(w.shown(v.ILGlassPanel1));
    EXPECT_EQ(v.ILGlassPanel1->geometry(), QRect(90, 1, 484, 281));
    EXPECT_EQ(p->Panel_video->parentWidget(), v.ILGlassPanel1);
    EXPECT_EQ(p->Panel_video->geometry(), QRect(5, 9, 468, 263));
    EXPECT_FALSE(w.own(derot));

    // A click on the video (here on its caption) brings the small view back.
    const QPointF at(p->Panel_video->width() / 2, p->Panel_video->height() / 2);
    QMouseEvent click(QEvent::MouseButtonPress, at, p->Panel_video->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(p->Panel_video, &click);
    EXPECT_EQ(v.VideoTag(), 0);
    EXPECT_EQ(p->Panel_video->parentWidget(), p->panel());
    EXPECT_FALSE(w.shown(v.ILGlassPanel1));
    EXPECT_TRUE(w.own(derot));
    QWidget* oscar = w.frm->presetPanel()->OscarPanel;
    EXPECT_EQ(oscar->mapTo(w.frm.get(), QPoint(0, 0)), QPoint(222, 41));
    // A click that a control of the player's panel passes on is no click on the panel.
    const QPointF inLabel(2, 2);
    QMouseEvent onLabel(QEvent::MouseButtonPress, inLabel, p->largeurTxt->mapToGlobal(inLabel), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p->largeurTxt, &onLabel);
    EXPECT_EQ(v.VideoTag(), 0);

    // Ctrl+A: the extra panel, and the measurement loop's view of it.
    QWidget* extra = w.frm->receiveMeasurement()->ExtraReadouts;
    const auto& shownHook = w.frm->receiveMeasurement()->hooks.extraPanelShown;
    ASSERT_TRUE(shownHook);
    EXPECT_FALSE(shownHook());
    w.key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(extra->isVisibleTo(w.frm->receiveMeasurement()->panel()));
    EXPECT_TRUE(shownHook());
    w.key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(shownHook());
    // A plain A is no shortcut.
    w.key(Qt::Key_A);
    EXPECT_FALSE(shownHook());
    EXPECT_EQ(v.VideoTag(), 0);
}

// The reset's decisions: the decoder step only while the stream is locked without thread and
// data, the lamp step only while thread and data are seen without the bytes lamp.
TEST(ScannerStreamReset, DecisionTable) {
    using scanner::LdpcReset;
    using scanner::StreamLamps;
    struct Case {
        StreamLamps lamps;
        int dvbModeItem;
        bool demodDvbS;
        LdpcReset decoder;
        bool lightBytes;
    };
    const StreamLamps lockedOnly{true, false, false, false};
    const StreamLamps flowing{true, false, true, true};
    const Case cases[] = {
        {lockedOnly, 1, false, LdpcReset::Set, false},
        {lockedOnly, 2, false, LdpcReset::Set, false},
        {lockedOnly, 2, true, LdpcReset::Stop, false},
        {lockedOnly, 0, false, LdpcReset::Stop, false},
        {{false, false, false, false}, 1, false, LdpcReset::None, false},
        {{true, true, false, false}, 1, false, LdpcReset::None, false},
        {{true, false, true, false}, 1, false, LdpcReset::None, false},
        {flowing, 1, false, LdpcReset::None, true},
        {{true, true, true, true}, 1, false, LdpcReset::None, false},
        {{false, false, true, true}, 1, false, LdpcReset::None, false},
    };
    for (const Case& c : cases) {
        const StreamLamps& l = c.lamps;
        const std::string name = std::to_string(l.tsOk) + std::to_string(l.bytesReceived) + std::to_string(l.threadOn) +
                                 std::to_string(l.dataPresent) + " item " + std::to_string(c.dvbModeItem);
        EXPECT_EQ(scanner::ResetTSDecoderStep(l, c.dvbModeItem, c.demodDvbS), c.decoder) << name;
        EXPECT_EQ(scanner::ResetTSLightsBytesReceived(l), c.lightBytes) << name;
    }
}

// On the window: a stream seen by thread and data but not by the bytes lamp gets the lamp lit; a
// locked stream without thread or data resets the decoder once.
TEST(ScannerStreamReset, WindowResetDrivesLampAndDecoder) {
    ViewsWindow w;
    scanner::ReceiveMeasurement* m = w.frm->receiveMeasurement();
    for (instruments::TImage* l : {m->LedTS_OK, m->LedGetTSthreadON, m->LedTSDataPresent})
        if (l->Tag() == 0) m->ChangeCouleurLedCyan(l);
    ASSERT_EQ(m->LedBytesReceived->Tag(), 0);
    w.frm->stream().ResetTSbtnClickP2();
    EXPECT_EQ(m->LedBytesReceived->Tag(), 1);

    int stops = 0, sets = 0;
    scanner::StreamIntake::ResetHooks& h = w.frm->stream().resetHooks;
    h.StopLDPCmodeP2 = [&] { ++stops; };
    h.SetLDPCmodeP2 = [&] { ++sets; };
    for (instruments::TImage* l : {m->LedBytesReceived, m->LedGetTSthreadON, m->LedTSDataPresent})
        m->ChangeCouleurLedCyan(l);
    w.frm->receivePanel()->controlValues().dvbModeItem = 1;
    w.frm->stream().ResetTSbtnClickP2();
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(m->LedBytesReceived->Tag(), 0);
    w.frm->receivePanel()->controlValues().dvbModeItem = 0;
    w.frm->stream().ResetTSbtnClickP2();
    EXPECT_EQ(stops, 1);
}

using scannertest::ServeUntil;

namespace {
void replacedAndRestartedThreadsRunOn(bool busThread) {
    ViewsWindow w(busThread);
    scanner::ReceivePanel* panel = w.frm->receivePanel();
    panel->controlValues().offsetText = "00000000";
    panel->mskSymbolRate->setText("01500");
    panel->mskFrequency->setText("01255000");
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(panel->mskSymbolRate, &out);
    scanner::ReceiveLockState& ls = w.frm->receiveMeasurement()->lockState();
    for (int tick = 0; tick < 60 && !ls.TSThreadReleased.load(); ++tick) {
        w.clock.advance(200000);
        w.frm->receiveMeasurement()->AfficheMesuresP2();
        w.settle();
        vortle::MainThreadCalls::instance().serve();
    }
    ASSERT_TRUE(ls.TSThreadReleased.load()) << "the stream was never locked";
    auto& total = w.frm->stream().intake().TotalBytesReceived;
    auto flows = [&] {
        const auto from = total.load();
        return ServeUntil([&] { return total.load() >= from + 20 * 1316; }, 10000);
    };
    ASSERT_TRUE(flows());

    const int made = w.frm->stream().ThreadsMade();
    w.frm->ResartGetTSbtn->Click();
    // On the bus thread the click only posts it: the thread's steps wait for this thread.
    if (busThread) {
        EXPECT_EQ(w.frm->stream().ThreadsMade(), made);
    }
    w.settle();
    ASSERT_NE(w.frm->stream().thread(), nullptr);
    EXPECT_EQ(w.frm->stream().ThreadsMade(), made + 1);
    EXPECT_FALSE(w.frm->stream().thread()->Suspended());
    EXPECT_TRUE(ls.TSThreadReleased.load());
    EXPECT_TRUE(flows()) << "the new thread reads no stream";

    EXPECT_TRUE(w.frm->stream().RestartGetTSbtnClick());
    EXPECT_EQ(w.frm->stream().ThreadsMade(), made + 1);
    EXPECT_FALSE(w.frm->stream().thread()->Suspended());
    EXPECT_TRUE(ls.TSThreadReleased.load());
    const auto msgs = w.messages.entries();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().text, "threadGetTS en pause, on va essayer de la relancer");
    EXPECT_TRUE(flows()) << "the restarted thread reads no stream";

    w.frm->btnExitClick();
    EXPECT_EQ(w.frm->stream().thread(), nullptr);
}
}  // namespace

// With the stream of path 2 locked, ResartGetTS replaces the thread by a new one that runs and
// reads the stream (made on the window's thread, or on the bus thread with the thread's own steps
// handed to the window's thread); the restart holds the thread, says so and lets the same thread
// read on.
TEST(ScannerStreamRestart, ReplacedAndRestartedThreadsRunOn) {
    for (bool busThread : {false, true}) {
        SCOPED_TRACE(busThread ? "bus thread" : "in place");
        replacedAndRestartedThreadsRunOn(busThread);
    }
}

// The settings give the aspect-ratio item and the volume; a volume outside 0..100 ends at the
// nearer limit, an unreadable aspect ratio leaves the control at its design value.
TEST(ScannerViews, PlayerSettingsApplied) {
    struct Case {
        const char* ini;
        int item;
        int volume;
    };
    for (const Case& c : {Case{"", 2, 75}, Case{"[VLCvideo]\nAspectRatio=1\nVolume=150\n", 1, 100},
                          Case{"[VLCvideo]\nAspectRatio=x\nVolume=-5\n", 0, 0}}) {
        scannertest::WindowOnBox w(sim::Scenario::builtinText("default"), c.ini);
        w.start();
        w.frm->show();
        EXPECT_EQ(w.frm->player()->AspectRatioRg->ItemIndex(), c.item) << c.ini;
        EXPECT_EQ(w.frm->player()->AudioLevelBar->value(), c.volume) << c.ini;
        EXPECT_EQ(w.frm->player()->AudioLevelBarValue->text(), QString::number(c.volume)) << c.ini;
    }
}
