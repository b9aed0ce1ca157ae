// The scanner's stream intake, service naming and player on the simulated box: a station locked
// on path 2 is named from its service tables while its stream reaches the UDP output on loopback
// and the recording unchanged; the analysis ring's reset against a block being stored; the
// player's open, play, bounded stop and snapshot name on a stand-in library.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "common/stream/AnalysisRing.h"
#include "platform/MessageSink.h"
#include "scanner/Player.h"
#include "scanner/TfrmMain.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "sim/StreamSource.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/box/StreamTap.h"
#include "tests/support/LoopbackDatagrams.h"
#include "tests/support/ScopedCurrentDir.h"

using boxtest::TapSource;
using scannertest::app;
using scannertest::ServeUntil;
using testsupport::LoopbackCollector;
using testsupport::ScopedCurrentDir;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kBlock = 1316;

Bytes ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// ---- a stand-in player library: records the calls it gets ----
struct StubPlayer {
    std::vector<std::string> calls;
    std::string location, snapshot;
    std::vector<std::string> args;
    int isPlayingPolls = 0;
    bool stuckPlaying = false;
};
StubPlayer& Stub() {
    static StubPlayer s;
    return s;
}
libvlc_instance_t* FakeHandle() { return reinterpret_cast<libvlc_instance_t*>(0x1000); }
// An entry point the scanner must not call: the rest of the library is bound to it so that
// loading succeeds.
void Unexpected() { ADD_FAILURE() << "the scanner called a player entry point the stand-in does not have"; }
bool BindStub(vortle::VlcLibrary& lib) {
    static const std::map<std::string, void*> fns = {
        {"libvlc_new", reinterpret_cast<void*>(+[](int argc, const char* const* argv) {
             Stub().calls.push_back("new");
             for (int i = 0; i < argc; ++i) Stub().args.push_back(argv[i]);
             return FakeHandle();
         })},
        {"libvlc_release", reinterpret_cast<void*>(+[](libvlc_instance_t*) { Stub().calls.push_back("release"); })},
        {"libvlc_get_version", reinterpret_cast<void*>(+[] { return "3.0-stub"; })},
        {"libvlc_media_new_location", reinterpret_cast<void*>(+[](libvlc_instance_t*, const char* l) {
             Stub().location = l;
             return reinterpret_cast<libvlc_media_t*>(0x2000);
         })},
        {"libvlc_media_release", reinterpret_cast<void*>(+[](libvlc_media_t*) {})},
        {"libvlc_media_player_new_from_media", reinterpret_cast<void*>(+[](libvlc_media_t*) {
             return reinterpret_cast<libvlc_media_player_t*>(0x3000);
         })},
        {"libvlc_media_player_play", reinterpret_cast<void*>(+[](libvlc_media_player_t*) {
             Stub().calls.push_back("play");
             return 0;
         })},
        {"libvlc_media_player_stop", reinterpret_cast<void*>(+[](libvlc_media_player_t*) {
             Stub().calls.push_back("stop");
         })},
        {"libvlc_media_player_release", reinterpret_cast<void*>(+[](libvlc_media_player_t*) {
             Stub().calls.push_back("player_release");
         })},
        {"libvlc_media_player_is_playing", reinterpret_cast<void*>(+[](libvlc_media_player_t*) {
             ++Stub().isPlayingPolls;
             return Stub().stuckPlaying ? 1 : 0;
         })},
        {"libvlc_video_set_mouse_input", reinterpret_cast<void*>(+[](libvlc_media_player_t*, unsigned) {})},
        {"libvlc_audio_set_volume", reinterpret_cast<void*>(+[](libvlc_media_player_t*, int) { return 0; })},
        // What a play reads back: no track, no size, no aspect ratio, sound on.
        {"libvlc_video_get_track", reinterpret_cast<void*>(+[](libvlc_media_player_t*) { return -1; })},
        {"libvlc_audio_get_track", reinterpret_cast<void*>(+[](libvlc_media_player_t*) { return -1; })},
        {"libvlc_video_get_width", reinterpret_cast<void*>(+[](libvlc_media_player_t*) { return 0; })},
        {"libvlc_video_get_height", reinterpret_cast<void*>(+[](libvlc_media_player_t*) { return 0; })},
        {"libvlc_audio_get_mute", reinterpret_cast<void*>(+[](libvlc_media_player_t*) { return 0; })},
        {"libvlc_video_get_aspect_ratio",
         reinterpret_cast<void*>(+[](libvlc_media_player_t*) -> char* { return nullptr; })},
        {"libvlc_video_take_snapshot", reinterpret_cast<void*>(+[](libvlc_media_player_t*, unsigned, const char* f,
                                                                    unsigned, unsigned) {
             Stub().snapshot = f;
             return 0;
         })},
    };
    return lib.bind([](const char* name) -> void* {
        const auto it = fns.find(name);
        return it != fns.end() ? it->second : reinterpret_cast<void*>(&Unexpected);
    });
}

}  // namespace

// The default carrier locked on path 2 for found station 3: the service tables name the station
// after the demo stream's service, and the UDP datagrams on loopback and the recording are, byte
// for byte, one stretch of what the box sent.
TEST(ScannerStream, scanner_names_station_and_streams) {
    boxtest::SimulatedBox b(sim::Scenario::builtinText("default"));
    const std::string folder = boxtest::freshFolder();
    ScopedCurrentDir cwd(folder);
    LoopbackCollector udp;
    {
        std::ofstream ini(folder + "/Scan&Vortle.ini");
        ini << "[UDP]\nConf_AddrUDP=127.0.0.1\nConf_Port=" << udp.port() << "\nUDPbutton=On\n";
    }
    platform::RecordingMessageSink messages;
    app();
    Stub() = StubPlayer{};
    scanner::ScannerServices s;
    s.ftdi = b.ftdi.get();
    s.clock = &b.clock;
    s.messages = &messages;
    s.executablePath = folder + "/ScanAndVortle";
    s.loadPlayerLibrary = BindStub;
    // A documentation address stands for the machine's interface; nothing is sent to it.
    s.localAddresses = [] { return std::vector<std::string>{"192.0.2.10"}; };
    scanner::TfrmMain frm(s);
    ASSERT_EQ(frm.FormCreate(), scanner::TfrmMain::StartResult::Run);
    frm.show();
    frm.AfficheMesuresTmr->stop();
    ASSERT_EQ(frm.UDPaddressTxt->text().toStdString(), "127.0.0.1:" + std::to_string(udp.port()));
    ASSERT_NE(frm.stream().thread(), nullptr);
    EXPECT_TRUE(frm.stream().thread()->Suspended());
    EXPECT_TRUE(frm.serviceNaming()->AutoPid());

    auto tap = std::make_shared<TapSource>(b.box->streamSource(0));
    b.box->setStreamSource(0, tap);
    frm.stream().SetRecordRequested(true);

    // Found station 3 is being received.
    frm.sweepPanel()->table()[3].NomStation = "3";
    frm.state().CurrentStation = 3;
    scanner::ReceivePanel* panel = frm.receivePanel();
    panel->controlValues().offsetText = "00000000";
    panel->mskSymbolRate->setText("01500");
    panel->mskFrequency->setText("01255000");
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(panel->mskSymbolRate, &out);

    // The measurement loop releases the thread once the stream is locked.
    scanner::ReceiveLockState& ls = frm.receiveMeasurement()->lockState();
    for (int tick = 0; tick < 60 && !ls.TSThreadReleased.load(); ++tick) {
        b.clock.advance(200000);
        frm.receiveMeasurement()->AfficheMesuresP2();
        vortle::MainThreadCalls::instance().serve();
    }
    ASSERT_TRUE(ls.TSThreadReleased.load()) << "the stream thread was never released";
    EXPECT_EQ(Stub().calls, std::vector<std::string>{"new"}) << "the first start only opens the media";
    EXPECT_EQ(Stub().location, "udp://@127.0.0.1:" + std::to_string(udp.port()));

    // The first block of the ring starts the analysis; its ticks name the station.
    ASSERT_TRUE(ServeUntil([&] { return frm.serviceNaming()->TmrAnalyseDVB->isActive(); }, 10000));
    for (int tick = 0; tick < 40 && !frm.serviceNaming()->ReportDone(); ++tick) {
        ServeUntil([] { return false; }, 50);
        frm.serviceNaming()->AnalyseDVBTimer();
    }
    ASSERT_TRUE(frm.serviceNaming()->ReportDone()) << frm.serviceNaming()->Memo1->Lines().Text().toStdString();
    EXPECT_EQ(frm.sweepPanel()->station(3).NomStation, "VORTLE D");
    EXPECT_TRUE(frm.sweepPanel()->station(3).detected);
    EXPECT_EQ(frm.sweepPanel()->scanStationBtn2[2]->Caption().section('\r', 1, 1), "VORTLE D");
    EXPECT_EQ(frm.sweepPanel()->BtcallTxt[2]->text(), "VORTLE");
    EXPECT_EQ(frm.serviceNaming()->ProgramTable()[0].name, "VORTLE DEMO");
    EXPECT_FALSE(frm.serviceNaming()->TmrAnalyseDVB->isActive());
    EXPECT_FALSE(frm.serviceNaming()->AutoPid());

    // Some hundred blocks more, then the box stops sending and the channel drains.
    const std::uint64_t wanted = frm.stream().intake().TotalBytesReceived.load() + 300 * kBlock;
    ASSERT_TRUE(ServeUntil([&] { return frm.stream().intake().TotalBytesReceived.load() >= wanted; }, 20000));
    tap->close();
    ASSERT_TRUE(ServeUntil(boxtest::StreamSettled(*b.box, frm.stream().intake().TotalBytesReceived), 10000));

    // Exit: the player and the thread end with the window; the UDP output sends what it holds.
    frm.btnExitClick();
    EXPECT_EQ(frm.stream().thread(), nullptr);
    EXPECT_FALSE(ls.TSThreadReleased.load());

    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".TS") files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("video_", 0), 0u) << files[0];
    const Bytes recording = ReadFile(files[0]);
    ASSERT_GE(recording.size(), 300 * kBlock);
    // Its last datagrams may still be on their way to the collector when the window has gone.
    EXPECT_EQ(frm.stream().udp().Dropped(), 0u);
    EXPECT_TRUE(udp.waitForDatagrams(frm.stream().udp().Sent(), 10000)) << frm.stream().udp().Sent() << " sent";
    for (std::size_t n : udp.sizes()) ASSERT_EQ(n, kBlock);
    EXPECT_TRUE(recording == udp.bytes()) << recording.size() << " recorded, " << udp.bytes().size() << " over UDP";
    const Bytes sent = tap->sent();
    std::uint64_t overflowed = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(b.box->mutex());
        overflowed = b.box->streamQueue(0).dropped();
    }
    if (overflowed == 0) {
        const auto at = std::search(sent.begin(), sent.end(), recording.begin(), recording.end());
        ASSERT_NE(at, sent.end()) << "the recording is no stretch of the stream the box sent";
        EXPECT_LT(sent.end() - at - static_cast<std::ptrdiff_t>(recording.size()),
                  static_cast<std::ptrdiff_t>(2 * kBlock));
    } else {
        // A busy machine let the box's queue overflow: a packet cut there is dropped whole, so
        // every recorded packet is still one the box sent, in the order it sent them.
        auto from = sent.begin();
        for (std::size_t i = 0; i + 188 <= recording.size(); i += 188) {
            from = std::search(from, sent.end(), recording.begin() + static_cast<std::ptrdiff_t>(i),
                               recording.begin() + static_cast<std::ptrdiff_t>(i + 188));
            ASSERT_NE(from, sent.end()) << "recorded packet " << i / 188 << " was never sent (queue dropped "
                                        << overflowed << " bytes)";
            from += 188;
        }
    }
}

// The player on the stand-in library: the first Play opens the scanner's UDP output, the next one
// plays; a snapshot goes to photo_DD_MM_YYYY_HHhMM_SS.jpg, written as JPEG; a player that keeps
// reporting "playing" after its stop is waited for a bounded time, then released.
TEST(ScannerStream, PlayerOpensPlaysPhotographsAndStopsWithinItsBound) {
    app();
    Stub() = StubPlayer{};
    platform::VirtualClock clock;
    QWidget window;
    scanner::ScannerPlayer p(clock, nullptr, nullptr, &window);
    ASSERT_TRUE(p.VLC_LibraryInit(BindStub, {}));
    p.SetUdpSource("231.0.0.1", "5678 ");
    p.SetPhotoFolder("/pictures");
    p.SetWallClock([] { return vortle::stream::LocalDateTime{2026, 3, 7, 9, 5, 2}; });

    EXPECT_EQ(p.VLC_PhotoClick(), "");
    EXPECT_EQ(p.is_playingTxt->text(), "No media");
    p.VLC_btnPlayClick();
    EXPECT_EQ(Stub().calls, std::vector<std::string>{"new"});
    EXPECT_EQ(Stub().location, "udp://@231.0.0.1:5678");
    EXPECT_EQ(Stub().args, std::vector<std::string>{"--snapshot-format=jpg"});
    p.VLC_btnPlayClick();
    EXPECT_EQ(Stub().calls, (std::vector<std::string>{"new", "play"}));
    EXPECT_EQ(p.VLC_PhotoClick(), "/pictures/photo_07_03_2026_09h05_02.jpg");
    EXPECT_EQ(Stub().snapshot, "/pictures/photo_07_03_2026_09h05_02.jpg");

    // With a picture in the panel (the player's 720 x 576 in a low panel): that picture, at its
    // own size, written as a JPEG.
    const std::string folder = boxtest::freshFolder("vortle-scanner-photo-");
    p.SetPhotoFolder(folder);
    Stub().snapshot.clear();
    p.Panel_video->resize(520, 113);
    p.Panel_video->prepare(720, 576);
    void* planes[1] = {nullptr};
    void* id = controls::TPlayerVideoPanel::lockCallback(p.Panel_video, planes);
    std::fill_n(static_cast<std::uint8_t*>(planes[0]), 720 * 576 * 4, std::uint8_t{0x80});
    controls::TPlayerVideoPanel::unlockCallback(p.Panel_video, id, planes);
    controls::TPlayerVideoPanel::displayCallback(p.Panel_video, id);
    const std::string photo = p.VLC_PhotoClick();
    EXPECT_EQ(photo, folder + "/photo_07_03_2026_09h05_02.jpg");
    EXPECT_TRUE(Stub().snapshot.empty());
    std::ifstream in(photo, std::ios::binary);
    char magic[3] = {};
    in.read(magic, 3);
    EXPECT_EQ(std::string(magic, 3), "\xFF\xD8\xFF");  // a JPEG's start of image
    EXPECT_EQ(QImage(QString::fromStdString(photo)).size(), QSize(720, 576));

    Stub().stuckPlaying = true;
    const std::int64_t before = clock.nowMicros();
    p.VLC_btnStopClick();
    EXPECT_EQ(clock.nowMicros() - before, scanner::ScannerPlayer::kStopPolls * 100000LL);
    EXPECT_FALSE(p.HasPlayer());
    EXPECT_EQ(p.Instances(), 0);
    EXPECT_EQ(Stub().calls, (std::vector<std::string>{"new", "play", "stop", "player_release", "release"}));
}

// A window given no local addresses (as in the tests of other concerns) leaves its UDP output
// unconnected, so no datagram leaves for the default multicast group.
TEST(ScannerStream, WithoutLocalAddressesNoUdpOutput) {
    scannertest::WindowOnBox w(sim::Scenario::builtinText("default"));
    ASSERT_EQ(w.frm->FormCreate(), scanner::TfrmMain::StartResult::Run);
    w.frm->show();
    EXPECT_EQ(w.frm->UDPaddressTxt->text(), " **** NO UDP ****");
    EXPECT_FALSE(w.frm->stream().udp().Connected());
    EXPECT_FALSE(w.frm->player()->library().loaded());
    w.frm->btnExitClick();
}
