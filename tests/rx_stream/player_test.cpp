// The media-player binding of the window over a stand-in library that records its calls: the
// first play request creates the player for the receiver's own UDP output, the next one plays it;
// stop releases everything; size and picture format; the UDP switch; missing entry points.
#include <gtest/gtest.h>

#include <QLabel>

#include "RxStreamSupport.h"
#include "controls/PlayerVideoPanel.h"
#include "receiver/Measurement.h"
#include "sim/chips/SimDemodulator.h"
#include "receiver/Playback.h"
#include "receiver/PlaybackControl.h"
#include "receiver/StartupShutdown.h"
#include "receiver/StreamIntake.h"

using namespace receiver;
using rxstream::Stub;

namespace {

struct PlayerWindow : rxstream::StreamWindow {
    explicit PlayerWindow(std::vector<std::string> addresses = {"192.0.2.1"})
        : rxstream::StreamWindow(rcvtest::kProBox, std::move(addresses), rxstream::BindStub) {
        Stub() = rxstream::StubPlayer{};
        start();
    }
    Playback& p() { return frm->playback(); }
    std::string text(const char* name) const { return find<QLabel>(name)->text().toStdString(); }
};

}  // namespace

TEST(Player, FirstPlayCreatesForTheUdpOutputTheNextPlaysAndStopReleasesAll) {
    struct Case {
        const char* what;
        std::vector<std::string> addresses;
        bool hardware;
        const char* location;
        const char* option;
    } cases[] = {
        // The settings' group and port (none read: their defaults).
        {"group", {"192.0.2.1"}, false, "media_new_location udp://@230.0.0.1:1234", "media_add_option :avcodec-hw=none"},
        // No local address: the output goes to loopback, and so does the player.
        {"loopback", {}, true, "media_new_location udp://@127.0.0.1:1234", "media_add_option :avcodec-hw=any"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerWindow w(c.addresses);
        w.p().HardwareAcceleratorChk->setChecked(c.hardware);
        Stub().videoTrack = 256;
        Stub().audioTrack = 257;
        Stub().mute = 1;

        std::size_t at = Stub().calls.size();
        w.p().VLC_btnPlayClick();
        // The instance gets the arguments of this machine's sound.
        const std::string created =
            "new " + std::to_string(vortle::PlayerEnvironmentArguments(vortle::SoundSystemOfThisMachine()).size());
        EXPECT_EQ(rxstream::CallsFrom(at),
                  (std::vector<std::string>{created, c.location, c.option, "media_add_option :network-caching=300",
                                            "player_new_from_media", "set_hwnd"}));
        EXPECT_EQ(w.p().VlcInstanceCount, 1);
        EXPECT_EQ(w.text("NbVLCinstancesTxt"), "1");
        EXPECT_TRUE(w.p().LedVLC->Lit());
        EXPECT_FALSE(w.p().VLC_AudioMuteChk->isEnabled());  // not playing yet

        at = Stub().calls.size();
        w.p().VLC_btnPlayClick();
        EXPECT_EQ(rxstream::CallsFrom(at),
                  (std::vector<std::string>{"play", "video_get_track", "audio_get_track", "get_width", "get_height",
                                            "get_aspect_ratio", "set_mute 0", "get_mute", "set_volume 50",
                                            "get_aspect_ratio", "set_mouse_input 0"}));
        EXPECT_EQ(w.text("VLC_PIDvideoTxt"), "256");
        EXPECT_EQ(w.text("VLC_PIDaudioTxt"), "257");
        EXPECT_EQ(w.text("FormatTxt"), "?");
        EXPECT_TRUE(w.p().VLC_AudioMuteChk->isEnabled());
        EXPECT_TRUE(w.p().VLCAspectRatioRg->isEnabled());
        EXPECT_FALSE(w.p().VLC_AudioMuteChk->Checked());  // the box's state went to the player
        EXPECT_EQ(w.p().VlcInstanceCount, 1);  // no second instance

        at = Stub().calls.size();
        w.p().VLC_btnStopClick();
        EXPECT_EQ(rxstream::CallsFrom(at), (std::vector<std::string>{"stop", "is_playing", "is_playing", "is_playing",
                                                                     "player_release", "media_release", "release"}));
        EXPECT_FALSE(w.p().PlayerExists());
        EXPECT_EQ(w.p().VlcInstanceCount, 0);
        EXPECT_FALSE(w.p().LedVLC->Lit());
        EXPECT_EQ(w.p().LastVideoTrack, -1);
        EXPECT_FALSE(w.p().VLC_AudioMuteChk->isEnabled());
        EXPECT_FALSE(w.p().PlayBtn->isEnabled());

        // Without a player only "No media" shows.
        at = Stub().calls.size();
        w.p().VLC_btnStopClick();
        w.p().VLC_GetSizeBtnClick();
        EXPECT_TRUE(rxstream::CallsFrom(at).empty());
        EXPECT_EQ(w.text("is_playingTxt"), "No media");
    }
}

TEST(Player, StopWaitsForThePlayerBoundedAndAFailedOpeningRetriesAtTheNextCall) {
    PlayerWindow w;
    w.p().VLC_btnPlayClick();
    Stub().isPlayingAnswers = -1;  // never reports that it stopped
    const std::int64_t before = w.clock.nowMicros();
    w.p().VLC_btnStopClick();
    EXPECT_LE(w.clock.nowMicros() - before, 5100000);
    EXPECT_FALSE(w.p().PlayerExists());
    EXPECT_EQ(w.p().VlcInstanceCount, 0);

    Stub().failInstance = true;
    w.p().VLC_btnPlayClick();
    EXPECT_FALSE(w.p().PlayerExists());
    EXPECT_EQ(w.p().VlcInstanceCount, 0);
    Stub().failInstance = false;
    w.p().VLC_btnPlayClick();
    EXPECT_TRUE(w.p().PlayerExists());
    EXPECT_EQ(w.p().VlcInstanceCount, 1);
}

TEST(Player, VideoSizeChoosesThePictureFormat) {
    struct Case {
        int width, height;
        const char* formatBefore;
        const char* format;
        int item;
    } cases[] = {
        {720, 576, "?", "4/3", 0},   {1280, 720, "?", "16/9", 1}, {720, 480, "?", "4/3", 0},
        {640, 400, "?", "1/1", 2},   {640, 400, "16:9", "16:9", 3}, {0, 0, "?", "?", 3},
    };
    PlayerWindow w;
    w.p().VLC_btnPlayClick();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        w.p().VlcSizeKnown = false;
        w.p().RgFormat->setItemIndex(3);
        w.p().ShowFormatText(c.formatBefore);
        Stub().width = c.width;
        Stub().height = c.height;
        w.p().VLC_GetSizeBtnClick();
        EXPECT_EQ(w.text("FormatTxt"), c.format);
        EXPECT_EQ(w.p().RgFormat->ItemIndex(), c.item);
        EXPECT_EQ(w.p().VlcSizeKnown, c.width * c.height != 0);
        if (c.width) {
            EXPECT_EQ(w.text("largeurTxt"), std::to_string(c.width));
        }
    }
}

TEST(Player, AspectRatioMuteAndStatistics) {
    PlayerWindow w;
    w.p().VLC_btnPlayClick();
    w.p().VLC_btnPlayClick();

    w.p().VLCAspectRatioRg->setItemIndex(1);
    EXPECT_EQ(Stub().aspect, "16:9");
    EXPECT_EQ(w.text("FormatTxt"), "16:9");

    // The check box goes to the player, and the player's answer back to the check box.
    w.p().VLC_AudioMuteChk->setChecked(true);
    EXPECT_EQ(Stub().mute, 1);
    Stub().mute = 0;
    w.p().VLC_GetMuteState();
    EXPECT_FALSE(w.p().VLC_AudioMuteChk->Checked());

    Stub().inputBitrate = 0.25f;  // bytes per millisecond, as the library counts
    w.p().VLC_GetStatsBtnClick();
    EXPECT_EQ(w.text("is_playingTxt"), "media present");
    EXPECT_EQ(w.text("Input_bitrateTxt"), "2,000.0kb/s");
}

// The player plays at the program's volume: the volume bar sets it in percent, the program's mute
// silences it (the player's own mute box stays as it is), and a player made later starts at it.
TEST(Player, ThePlayerFollowsTheProgramsVolumeAndMute) {
    PlayerWindow w;
    PlaybackControl& c = w.p().control();
    w.p().VLC_btnPlayClick();
    w.p().VLC_btnPlayClick();
    EXPECT_EQ(Stub().volume, 50);  // the bar's start, 32768 of 65535
    c.tbAppVolume->setValue(65535);
    EXPECT_EQ(Stub().volume, 100);
    c.tbAppVolume->setValue(13107);
    EXPECT_EQ(Stub().volume, 20);
    c.AppMuteChk->setChecked(true);
    EXPECT_EQ(Stub().volume, 0);
    EXPECT_FALSE(w.p().VLC_AudioMuteChk->Checked());
    c.AppMuteChk->setChecked(false);
    EXPECT_EQ(Stub().volume, 20);

    w.p().VLC_btnStopClick();
    c.tbAppVolume->setValue(65535);
    Stub().volume = -1;
    w.p().VLC_btnPlayClick();
    w.p().VLC_btnPlayClick();
    EXPECT_EQ(Stub().volume, 100);
}

TEST(Player, UdpSwitchOffStopsThePlayerWithoutReleasingIt) {
    PlayerWindow w;
    StreamIntake& s = w.frm->stream();
    s.UDPswitch();
    EXPECT_EQ(s.UDPOnOff->Tag(), 1);
    EXPECT_EQ(s.UDPOnOff->Picture(), "BoutonOrangeIn");
    EXPECT_TRUE(w.frm->state().UdpOutputOn);
    EXPECT_TRUE(s.udp().OutputOn());
    w.p().VLC_btnPlayClick();
    w.p().VLC_btnPlayClick();
    ASSERT_TRUE(w.p().VLC_AudioMuteChk->isEnabled());

    const std::size_t at = Stub().calls.size();
    s.UDPswitch();
    EXPECT_EQ(rxstream::CallsFrom(at), (std::vector<std::string>{"stop", "is_playing", "is_playing", "is_playing"}));
    EXPECT_EQ(s.UDPOnOff->Tag(), 0);
    EXPECT_FALSE(s.udp().OutputOn());
    EXPECT_FALSE(w.p().VLC_AudioMuteChk->isEnabled());
    EXPECT_TRUE(w.p().PlayerExists());
    w.p().VLC_btnStopClick();
    EXPECT_EQ(Stub().calls.back(), "release");
}

// Once the stream stops (the demodulator loses the stream lock, or the UDP output that the player
// plays is switched off) the panel shows its no-video state, not the last picture it was given.
TEST(Player, AStoppedStreamShowsTheNoVideoStateInsteadOfTheLastPicture) {
    constexpr std::uint16_t kTsStatus = 0xF581 - 0x200;  // receive path 2
    for (const bool lockLost : {true, false}) {
        SCOPED_TRACE(lockLost ? "lock lost" : "UDP off");
        PlayerWindow w;
        StreamIntake& s = w.frm->stream();
        s.UDPswitch();
        ASSERT_TRUE(s.udp().OutputOn());
        w.p().VLC_btnPlayClick();
        w.p().VLC_btnPlayClick();
        w.demod()->setReg(kTsStatus, 0x81);
        w.frm->core().measurement().AfficheTSStatus();  // stream locked with data

        // The player hands over a (black) picture.
        controls::TPlayerVideoPanel* panel = w.p().Panel_video;
        panel->resize(320, 240);
        panel->prepare(4, 4);
        controls::TPlayerVideoPanel::displayCallback(panel, nullptr);
        ASSERT_FALSE(panel->Picture().isNull());
        ASSERT_EQ(panel->grab().toImage().pixelColor(2, 2), QColor(Qt::black));

        if (lockLost) {
            w.demod()->setReg(kTsStatus, 0x00);
            w.frm->core().measurement().AfficheTSStatus();
            EXPECT_FALSE(w.p().PlayerExists());
        } else {
            s.UDPswitch();
            EXPECT_TRUE(w.p().PlayerExists());  // stopped, not released
        }
        EXPECT_TRUE(panel->Picture().isNull());
        EXPECT_EQ(panel->grab().toImage().pixelColor(2, 2), QColor(160, 160, 164));
        EXPECT_EQ(panel->caption(), "VLC screen ----\nNo Video");
    }
}

TEST(Player, AMissingEntryPointIsNamedAndEndsTheProgram) {
    rxstream::StreamWindow w(rcvtest::kProBox, {}, [](vortle::VlcLibrary& lib) {
        Stub() = rxstream::StubPlayer{};
        Stub().missing = {"libvlc_media_player_stop"};
        return rxstream::BindStub(lib);
    });
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
    w.frm->show();
    // The header line, then the missing names one per line.
    const std::vector<std::string> memo = w.memo();
    const auto header = std::find(memo.begin(), memo.end(), "Some VLC functions failed to load : ");
    ASSERT_NE(header, memo.end());
    ASSERT_NE(header + 1, memo.end());
    EXPECT_EQ(*(header + 1), "libvlc_media_player_stop");
    EXPECT_TRUE(header + 2 == memo.end() || (header + 2)->rfind("libvlc_", 0) != 0);
    EXPECT_EQ(w.frm->startup().shutdownsRun(), 1);
    EXPECT_FALSE(w.frm->isVisible());
    EXPECT_FALSE(w.frm->playback().vlc().loaded());
    EXPECT_TRUE(Stub().calls.empty());
}

// Without the player's format callback, the size asked of it is one it can always convert to.
TEST(Player, FixedPictureSizeIsEvenAndBounded) {
    const std::pair<QSize, QSize> cases[] = {{{1531, 861}, {1530, 860}}, {{10, 10}, {64, 48}},
                                             {{4001, 3001}, {1920, 1080}}, {{0, 0}, {64, 48}}};
    for (const auto& [panel, asked] : cases)
        EXPECT_EQ(controls::TPlayerVideoPanel::FixedPictureSize(panel), asked) << panel.width() << "x" << panel.height();
}
