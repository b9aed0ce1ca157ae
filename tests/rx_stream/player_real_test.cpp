// The player binding with the real libvlc: the demo stream that the default scenario loops is sent
// to the receiver's own UDP output address on loopback; the player opened by the window plays it,
// reports its video size and draws real pictures into the window's video panel.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QImage>
#include <QLabel>

#include <set>

#include "RxStreamSupport.h"
#include "receiver/Playback.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StreamIntake.h"

using namespace receiver;

namespace {

// Sends the file's blocks as datagrams to 127.0.0.1:port, looping, at about twice its rate
// (2 Mbit/s muxed), until stopped.
class LoopbackSender {
public:
    LoopbackSender(rxstream::Bytes stream, int port) : stream_(std::move(stream)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
        thread_ = std::thread([this] {
            std::size_t at = 0;
            while (!stop_.load()) {
                if (at + 1316 > stream_.size()) at = 0;
                ::send(fd_, stream_.data() + at, 1316, MSG_NOSIGNAL);
                at += 1316;
                std::this_thread::sleep_for(std::chrono::microseconds(2500));
            }
        });
    }
    ~LoopbackSender() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

private:
    rxstream::Bytes stream_;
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
    const rxstream::Bytes stream = rxstream::ReadFile(demo);
    ASSERT_GT(stream.size(), 100000u);

    rxstream::StreamWindow w(rcvtest::kProBox, {}, [](vortle::VlcLibrary& lib) { return lib.load("libvlc.so.5"); });
    w.start();
    ASSERT_TRUE(rcvtest::InOrder(w.memo(), {"Load vlc library succeeded", "All functions succeeded to load"}));
    Playback& p = w.frm->playback();
    p.VlcArguments = {"--aout=dummy", "--no-xlib", "--quiet"};

    const int port = rxstream::FreeLoopbackPort();
    w.frm->settings().settingsStore().Set("TS_Port", std::to_string(port));
    w.frm->stream().InitTS_UDP();
    ASSERT_EQ(w.frm->stream().UdpDestination(), "127.0.0.1");

    // A panel of an odd size, as a large screen's layout may give it: the player still draws, at the
    // stream's own size, and the panel scales.
    p.Panel_video->resize(1531, 861);
    p.VLC_btnPlayClick();  // creates
    ASSERT_TRUE(p.PlayerExists());
    EXPECT_EQ(p.VlcInstanceCount, 1);
    LoopbackSender sender(stream, port);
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
