// The player binding with the real libvlc: a stream file is sent to the receiver's own UDP output
// address on loopback, at the file's own rate; the player opened by the window plays it, reports
// its video size and draws real pictures into the window's video panel, and plays the program the
// operator chooses on a carrier of several.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <set>

#include "RxStreamSupport.h"
#include "receiver/Playback.h"
#include "receiver/ServiceTables.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StreamIntake.h"
#include "sim/stream/TsGenerator.h"
#include "tests/psi/PsiFixtures.h"

using namespace receiver;

namespace {

// Sends a stream file, looped, in datagrams of 1316 bytes to 127.0.0.1:port at the file's own
// multiplex rate, as the UDP output sends what a box delivers, until destroyed.
class LoopbackSender {
public:
    LoopbackSender(const std::string& file, int port) : loop_(file) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
        thread_ = std::thread([this] {
            const double rate = static_cast<double>(loop_.byteRate());
            std::uint8_t datagram[1316];
            const auto start = std::chrono::steady_clock::now();
            for (std::uint64_t pos = 0; !stop_.load(); pos += sizeof datagram) {
                std::this_thread::sleep_until(start + std::chrono::duration<double>(static_cast<double>(pos) / rate));
                loop_.read(pos, datagram, sizeof datagram);
                ::send(fd_, datagram, sizeof datagram, MSG_NOSIGNAL);
            }
        });
    }
    ~LoopbackSender() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    // The file carries the time stamps its rate is read from.
    static bool Paced(const std::string& file) { return sim::TsFileLoop(file).byteRate() > 0; }

private:
    const sim::TsFileLoop loop_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The player library can start: it loads and makes an instance. That instance stays for the rest
// of the process, so the library's plugins stay loaded and the leak checker can name what they
// keep.
bool PlayerLibraryStarts(std::string& why) {
    static vortle::VlcLibrary* lib = new vortle::VlcLibrary;
    static libvlc_instance_t* instance = nullptr;
    if (instance) return true;
    if (!lib->load("libvlc.so.5")) {
        why = "libvlc.so.5 cannot be loaded";
        return false;
    }
    const char* args[] = {"--aout=dummy", "--vout=dummy", "--quiet"};
    instance = lib->libvlc_new(3, args);
    if (!instance) {
        why = "libvlc_new failed (no plugins?)";
        return false;
    }
    return true;
}

// The window with the real player library, the player quiet, and the UDP output that it plays on a
// free loopback port.
struct RealPlayerWindow : rxstream::StreamWindow {
    const int port = rxstream::FreeLoopbackPort();
    RealPlayerWindow()
        : rxstream::StreamWindow(rcvtest::kProBox, {}, [](vortle::VlcLibrary& lib) { return lib.load("libvlc.so.5"); }) {
        start();
        frm->playback().VlcArguments = {"--aout=dummy", "--no-xlib", "--quiet"};
        frm->settings().settingsStore().Set("TS_Port", std::to_string(port));
        frm->stream().InitTS_UDP();
    }
};

}  // namespace

TEST(PlayerWithLibvlc, PlaysTheUdpOutputAndDrawsIntoTheWindow) {
    std::string why;
    if (!PlayerLibraryStarts(why)) GTEST_SKIP() << "the real player library cannot start here: " << why;
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed (demo stream)";

    std::string folder = (std::filesystem::temp_directory_path() / "vortle-rxstream-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string demo = folder + "/demo.ts";
    const std::string cmd = std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/make-demo-stream '" + demo + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_GT(rxstream::ReadFile(demo).size(), 100000u);
    ASSERT_TRUE(LoopbackSender::Paced(demo));

    RealPlayerWindow w;
    ASSERT_TRUE(rcvtest::InOrder(w.memo(), {"Load vlc library succeeded", "All functions succeeded to load"}));
    Playback& p = w.frm->playback();
    ASSERT_EQ(w.frm->stream().UdpDestination(), "127.0.0.1");

    // A panel of an odd size, as a large screen's layout may give it: the player still draws, at the
    // stream's own size, and the panel scales.
    p.Panel_video->resize(1531, 861);
    p.VLC_btnPlayClick();  // creates
    ASSERT_TRUE(p.PlayerExists());
    EXPECT_EQ(p.VlcInstanceCount, 1);
    LoopbackSender sender(demo, w.port);
    p.VLC_btnPlayClick();  // plays

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < end && !(p.VlcSizeKnown && p.Panel_video->picturesShown() > 2)) {
        QCoreApplication::processEvents();
        p.VLC_GetSizeBtnClick();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(p.VlcSizeKnown) << "the player never reported a video size";
    EXPECT_EQ(w.find<QLabel>("largeurTxt")->text(), "720");
    EXPECT_EQ(w.find<QLabel>("hauteurTxt")->text(), "576");
    EXPECT_EQ(w.find<QLabel>("FormatTxt")->text(), "4/3");

    // Real pictures in the panel: the test card has many colours, the empty panel one.
    ASSERT_GT(p.Panel_video->picturesShown(), 0);
    const QImage picture = p.Panel_video->Picture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), p.Panel_video->pictureWidth());
    EXPECT_EQ(picture.size(), QSize(720, 576));
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 8)
        for (int x = 0; x < picture.width(); x += 8) colours.insert(picture.pixel(x, y) & 0xF0F0F0);
    EXPECT_GT(colours.size(), 8u);

    p.VLC_btnStopClick();
    EXPECT_FALSE(p.PlayerExists());
    EXPECT_EQ(p.VlcInstanceCount, 0);
    EXPECT_FALSE(p.LedVLC->Lit());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// On a carrier of four programs (101 MPEG-2 red with MP2, 102 H.264 green with AAC, 103 sound only,
// 104 H.265 blue with AC-3) the player plays the program chosen: from its opening, and after
// switching back and forth by the program buttons and by PIDs typed. Its tracks are the chosen
// PIDs (the player numbers a transport stream's tracks by their PIDs) and its pictures have the
// program's colour.
TEST(PlayerWithLibvlc, player_plays_the_chosen_program) {
    std::string why;
    if (!PlayerLibraryStarts(why)) GTEST_SKIP() << "the real player library cannot start here: " << why;
    for (const char* encoder : {"mpeg2video", "libx264", "libx265", "mp2", "aac", "ac3"})
        if (!psitest::HaveTool("ffmpeg") || !psitest::HaveEncoder(encoder)) GTEST_SKIP() << "ffmpeg cannot encode " << encoder;
    rxstream::TempWorkFolder folder;
    const std::string file = folder.path + "/programs.ts";
    ASSERT_TRUE(psitest::MakeStream(file, psitest::kFourPrograms, psitest::kFourProgramsMuxRate));
    ASSERT_TRUE(LoopbackSender::Paced(file));

    RealPlayerWindow w;
    Playback& p = w.frm->playback();
    ServiceTables& t = w.frm->serviceTables();
    ASSERT_EQ(w.frm->stream().UdpDestination(), "127.0.0.1");
    p.RendererTypeRg->setItemIndex(1);  // "VLCdll"
    // The analysis reads the carrier's tables: the slots hold the programs with video.
    rxstream::FillAnalysisRing(w, rxstream::ReadFile(file));
    t.TmrAnalyseDVBTimer();
    ASSERT_EQ(t.ProgramTable[0].name, "Red");
    ASSERT_EQ(t.ProgramTable[1].name, "Green");
    ASSERT_EQ(t.ProgramTable[2].name, "Blue");
    LoopbackSender sender(file, w.port);

    const auto typed = [&](const char* video, const char* audio) {
        return [&p, video, audio] {
            p.mskVideoPid->setText(video);
            rcvtest::Enter(p.mskAudioPid, audio);
        };
    };
    struct Step {
        const char* what;
        std::function<void()> choose;
        int video, audio;  // the tracks played (-1: none)
        QRgb colour;
    } steps[] = {
        {"Green, chosen before the player opens", [&] { t.ProgramButtons[1]->OnClick(); }, 0x102, 0x103, qRgb(0, 255, 0)},
        {"Blue", [&] { t.ProgramButtons[2]->OnClick(); }, 0x105, 0x106, qRgb(0, 0, 255)},
        {"Red", [&] { t.ProgramButtons[0]->OnClick(); }, 0x100, 0x101, qRgb(255, 0, 0)},
        {"sound only, its PIDs typed", typed("00000", "00260"), -1, 0x104, 0},
        {"Green again", [&] { t.ProgramButtons[1]->OnClick(); }, 0x102, 0x103, qRgb(0, 255, 0)},
        {"Red again", [&] { t.ProgramButtons[0]->OnClick(); }, 0x100, 0x101, qRgb(255, 0, 0)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.choose();
        const auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 &&
                   std::abs(qBlue(a) - qBlue(b)) <= 40;
        };
        const auto plays = [&] {
            const QImage picture = p.Panel_video->Picture();
            const bool pictured = s.video < 0 ? picture.isNull()
                                              : !picture.isNull() &&
                                                    near(picture.pixel(picture.width() / 2, picture.height() / 2), s.colour);
            return p.LastVideoTrack == s.video && p.LastAudioTrack == s.audio && pictured;
        };
        // The measurement loop's play requests while the stream is locked (the first one makes
        // the player), at most 20 s.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end && !plays()) {
            QCoreApplication::processEvents();
            p.VLC_btnPlayClick();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const QImage picture = p.Panel_video->Picture();
        EXPECT_TRUE(plays()) << "tracks " << p.LastVideoTrack << "/" << p.LastAudioTrack << ", picture centre "
                             << std::hex << (picture.isNull() ? 0 : picture.pixel(picture.width() / 2, picture.height() / 2));
        EXPECT_EQ(p.VlcInstanceCount, 1);
    }
    p.VLC_btnStopClick();
    EXPECT_EQ(p.VlcInstanceCount, 0);
}
