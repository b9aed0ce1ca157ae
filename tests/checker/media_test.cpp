// The checker's media, sound and network tests.
#include "tests/checker/CheckerTestSupport.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSlider>
#include <QTcpServer>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "controls/mixer/ApplicationVolume.h"
#include "tests/report/LocalHttpServer.h"
#include "tools/checker/GraphElements.h"
#include "tools/checker/TestStream.h"

using namespace checkertest;
using S = checker::StatusLamp::State;

namespace {

bool allElementsPresent() { return checker::MissingElements(checker::GstElementExists).empty(); }

bool haveFfmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1") == 0; }

// A 2 s transport stream made by ffmpeg with the given video and audio encoders.
bool makeStream(const std::string& path, const std::string& video = "mpeg2video", const std::string& audio = "mp2") {
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=1000:sample_rate=48000 "
        "-t 2 -pix_fmt yuv420p -c:v " + video + " -c:a " + audio + " -mpegts_start_pid 0x100 -f mpegts '" + path + "'";
    return std::system(cmd.c_str()) == 0;
}

bool makeMpeg2Stream(const std::string& path) { return makeStream(path); }

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class Pred>
bool spinUntil(Pred pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

}  // namespace

TEST(CheckerMedia, FilterCheckPassesAndEnablesThePlaysWhenTheElementsArePresent) {
    if (!allElementsPresent()) GTEST_SKIP() << "this machine lacks an element of the receiver's graph";
    Checker c;
    c.frm->TestDirectshowBtnClick();
    EXPECT_TRUE(c.frm->filtersOK());
    for (const char* l : {"LedAudioCard", "USRCled", "DemuxLed", "LavLed"}) EXPECT_EQ(c.lamp(l), S::Green) << l;
    EXPECT_EQ(c.lamp("LedQSL"), S::Red);  // no picture in the folder
    EXPECT_TRUE(InOrder(c.memo(), {std::string(70, 'x'), "------ Audio output detection ------",
                                   "1 Sound output(s) found", "product name :Test card", "Stereo",
                                   "------ Search for Directshow filters and codecs ------",
                                   "Filter graph creation success.", "OK :\"Universal Source\" filter found.",
                                   "OK : \"Universal Source\" filter added.", "OK :\"MPEG-2 Demultiplexer\" filter added.",
                                   "OK :\"LAV splitter Source\" filter found.", "OK :\"LAV splitter Source\" filter added.",
                                   "OK :\"LAV video decoder\" filter found.", "OK :\"LAV audio decoder\" filter found."}));
    for (const char* b : {"PlayMpeg2Btn", "PlayH264Btn", "PlayH265Btn"}) EXPECT_TRUE(c.find<QPushButton>(b)->isEnabled());
    EXPECT_TRUE(c.find<QSlider>("AudioLevelBar")->isEnabled());
    // The program's volume was set to half on both channels.
    EXPECT_EQ(controls::ApplicationVolume::process().value(), 0x80008000u);
}

// Without a sound output the play tests stay disabled, and the log says that this is why.
TEST(CheckerMedia, NoSoundOutputLeavesThePlaysDisabled) {
    const std::string why = "the play tests need a sound output: Play Mpeg2+Mpa, Play H264+AAC and Play H265+AC3 "
                            "stay disabled";
    Checker c(defaultScenario(), {});
    c.frm->TestDirectshowBtnClick();
    EXPECT_FALSE(c.frm->filtersOK());
    EXPECT_EQ(count(c.memo(), "no Sound output/card/driver not found "), 1);
    EXPECT_EQ(c.lamp("LedAudioCard"), S::Red);
    EXPECT_FALSE(c.find<QSlider>("AudioLevelBar")->isEnabled());
    for (const char* b : {"PlayMpeg2Btn", "PlayH264Btn", "PlayH265Btn"}) EXPECT_FALSE(c.find<QPushButton>(b)->isEnabled());
    // Said once, after the checks, where the buttons are left disabled.
    EXPECT_EQ(count(c.memo(), why), 1);
    EXPECT_TRUE(InOrder(c.memo(), {"------ Search for Directshow filters and codecs ------", why}));

    // With a sound output the line is not there, whatever else the check finds.
    Checker withSound;
    withSound.frm->TestDirectshowBtnClick();
    EXPECT_EQ(count(withSound.memo(), why), 0);
}

TEST(CheckerMedia, QslPictureIsShownWhenPresentAndItsAbsenceSaid) {
    Checker c;
    // Missing: a line names the picture and the folder where it was looked for.
    c.frm->TestDirectshowBtnClick();
    EXPECT_EQ(c.lamp("LedQSL"), S::Red);
    EXPECT_EQ(count(c.memo(), "\"VortleQSL.jpg\" is missing from the working folder " + c.folder), 1);
    // In the picture's place the stand-by card is drawn: a framed card with writing on it.
    auto* standBy = c.find<QLabel>("Image7");
    auto* picture = c.find<QLabel>("Image5");
    c.frm->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(standBy->isVisible());
    const QRect card(standBy->mapTo(c.frm.get(), QPoint(0, 0)), standBy->size());
    EXPECT_TRUE(picture->geometry().contains(card))
        << "the card lies in the picture's place: " << card.y() << " " << picture->geometry().y();
    const QImage drawn = standBy->grab().toImage();
    ASSERT_GE(drawn.width(), 100);
    ASSERT_GE(drawn.height(), 60);
    int dark = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) dark += qGray(drawn.pixel(x, y)) < 128;
    EXPECT_GT(dark, drawn.width() * drawn.height() / 40) << "writing drawn on the card";
    for (const QPoint edge : {QPoint(1, drawn.height() / 2), QPoint(drawn.width() - 2, drawn.height() / 2),
                              QPoint(drawn.width() / 2, 1), QPoint(drawn.width() / 2, drawn.height() - 2)})
        EXPECT_LT(qGray(drawn.pixel(edge)), 128) << "the card's frame at " << edge.x() << "," << edge.y();
    // Present but not a picture.
    { std::ofstream(c.folder + "/VortleQSL.jpg") << "not a picture"; }
    c.frm->TestDirectshowBtnClick();
    EXPECT_EQ(c.lamp("LedQSL"), S::Red);
    EXPECT_EQ(count(c.memo(), "\"VortleQSL.jpg\" in the working folder " + c.folder + " is not a JPEG picture"), 1);
    // Present.
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(QString::fromStdString(c.folder + "/VortleQSL.jpg"), "JPEG"));
    const std::size_t before = c.memo().size();
    c.frm->TestDirectshowBtnClick();
    EXPECT_EQ(c.lamp("LedQSL"), S::Green);
    EXPECT_TRUE(c.find<QLabel>("Image7")->isHidden());
    const auto memo = c.memo();
    for (std::size_t i = before; i < memo.size(); ++i) EXPECT_EQ(memo[i].find("VortleQSL"), std::string::npos) << memo[i];
}

TEST(CheckerMedia, MissingElementsAreNamedWithTheirPackage) {
    // Nothing but the decoders of libav is missing; the MPEG audio need is met by its second element.
    const auto missing = checker::MissingElements([](const std::string& e) {
        return e.rfind("avdec_", 0) != 0 || e == "avdec_mp2float";
    });
    std::vector<std::string> texts;
    for (const auto& m : missing) texts.push_back(checker::MissingElementText(m));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "element \"avdec_mpeg2video\" (Mpeg2 video decoder) not found: install the Debian package gstreamer1.0-libav",
                         "element \"avdec_h264\" (H264 video decoder) not found: install the Debian package gstreamer1.0-libav",
                         "element \"avdec_h265\" (H265 video decoder) not found: install the Debian package gstreamer1.0-libav",
                         "element \"avdec_aac\" (AAC audio decoder) not found: install the Debian package gstreamer1.0-libav",
                         "element \"avdec_eac3\" (E-AC3 audio decoder) not found: install the Debian package gstreamer1.0-libav",
                     }));
    // The AC3 need is missing only when neither of its elements is found.
    const auto noAc3 = checker::MissingElements([](const std::string& e) { return e != "avdec_ac3" && e != "a52dec"; });
    ASSERT_EQ(noAc3.size(), 1u);
    EXPECT_EQ(checker::MissingElementText(noAc3[0]),
              "element \"avdec_ac3\" or \"a52dec\" (AC3 audio decoder) not found: install the Debian package gstreamer1.0-libav");
}

TEST(CheckerMedia, MissingTestStreamIsReportedAndThePlaysStayDisabled) {
    Checker c;
    c.find<QPushButton>("PlayH265Btn")->setEnabled(true);
    c.frm->LoadAndPlayH265();
    EXPECT_EQ(c.texts(), (std::vector<std::string>{"File \"H265AC3.TS\" not found, we cannot test it"}));
    EXPECT_FALSE(c.find<QPushButton>("PlayH265Btn")->isEnabled());
    EXPECT_EQ(c.lamp("LedPlayH265"), S::Red);
}

TEST(CheckerMedia, TestStreamScanFindsPidsAndLength) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string path = freshFolder() + "/QAZLO_TEST.TS";
    ASSERT_TRUE(makeMpeg2Stream(path));
    const auto data = readFile(path);
    const checker::TestStreamInfo info = checker::ScanTestStream(data);
    EXPECT_EQ(info.videoPid, 0x100);
    EXPECT_EQ(info.audioPid, 0x101);
    EXPECT_NEAR(static_cast<double>(info.durationMs), 2000.0, 200.0);
    // Cut streams and damaged tables give nothing rather than reading past the data.
    for (std::size_t cut : {std::size_t{0}, std::size_t{100}, std::size_t{188}, std::size_t{376}}) {
        const auto part = checker::ScanTestStream(std::span(data.data(), std::min(cut, data.size())));
        EXPECT_EQ(part.durationMs, 0);
    }
    std::vector<std::uint8_t> bad(data.begin(), data.begin() + 188 * 20);
    for (std::size_t p = 0; p < bad.size(); p += 188) {
        bad[p + 5] = 0xFF;  // section lengths beyond the packet
        bad[p + 6] = 0xFF;
        bad[p + 7] = 0xFF;
    }
    const auto damaged = checker::ScanTestStream(bad);
    EXPECT_EQ(damaged.videoPid, -1);
}

TEST(CheckerMedia, TestStreamsPlayThroughTheReceiversGraph) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    if (!allElementsPresent()) GTEST_SKIP() << "this machine lacks an element of the receiver's graph";
    struct Member {
        const char* file;
        const char* video;
        const char* audio;
        void (checker::TfrmMain::*play)();
        std::vector<const char*> lamps;
        bool showsTimes;
    };
    const std::vector<Member> members = {
        {"QAZLO_TEST.TS", "mpeg2video", "mp2", &checker::TfrmMain::LoadAndPlayMpeg2,
         {"LedPlayMpeg2", "LedMpegVideo", "LedMpegAudio"}, true},
        {"H264AAC.TS", "libx264 -preset ultrafast", "aac", &checker::TfrmMain::LoadAndPlayH264,
         {"LedPlayH264", "LedH264video", "LedAACaudio"}, false},
        {"H265AC3.TS", "libx265 -preset ultrafast -x265-params log-level=error", "ac3",
         &checker::TfrmMain::LoadAndPlayH265, {"LedPlayH265", "LedH265video", "LedAC3audio"}, false},
    };
    Checker c;
    c.frm->TestDirectshowBtnClick();
    for (const Member& m : members) {
        SCOPED_TRACE(m.file);
        ASSERT_TRUE(makeStream(c.folder + "/" + m.file, m.video, m.audio));
        ASSERT_TRUE(c.find<QPushButton>("PlayMpeg2Btn")->isEnabled());
        (c.frm.get()->*m.play)();
        EXPECT_TRUE(c.texts().empty());
        for (const char* l : m.lamps) EXPECT_EQ(c.lamp(l), S::Green) << l;
        EXPECT_TRUE(c.find<QPushButton>("StopTSbtn")->isEnabled());
        EXPECT_FALSE(c.find<QPushButton>("PlayMpeg2Btn")->isEnabled());
        if (m.showsTimes) {
            EXPECT_NEAR(c.find<QLabel>("durationTxt")->text().toDouble(), 2000.0, 200.0);
        }
        const std::uint64_t before = c.frm->graphTools().FramesShown();
        EXPECT_TRUE(spinUntil([&] { return c.frm->graphTools().FramesShown() > before; }, 10000)) << "no picture decoded";
        c.frm->StopGraph();
        EXPECT_FALSE(c.frm->graphTools().HasGraph());
        EXPECT_TRUE(c.find<QPushButton>("PlayMpeg2Btn")->isEnabled());
    }
}

// The position shown goes past the end less 50 ms, then the stream starts again from 0; each pass
// takes the stream's own length (the feed's lead is taken once, not at every pass, so the graph is
// never handed more than it plays), and the picture goes on through the loops.
TEST(CheckerMedia, PlayedStreamLoopsFromTheStart) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    if (!allElementsPresent()) GTEST_SKIP() << "this machine lacks an element of the receiver's graph";
    Checker c;
    ASSERT_TRUE(makeMpeg2Stream(c.folder + "/QAZLO_TEST.TS"));
    c.frm->TestDirectshowBtnClick();
    c.frm->LoadAndPlayMpeg2();
    QElapsedTimer sincePlay;
    sincePlay.start();
    auto* position = c.find<QLabel>("positionVideotxt");
    const int duration = c.find<QLabel>("durationTxt")->text().toInt();
    ASSERT_NEAR(duration, 2000, 200);

    // Every change of the label is seen (it changes every 100 ms; the spin looks every 20 ms at most).
    constexpr int kPasses = 3;
    std::vector<std::pair<int, qint64>> wraps;  // value shown before the restart, time of the restart
    int last = position->text().toInt();
    spinUntil(
        [&] {
            const int now = position->text().toInt();
            if (now < last) wraps.emplace_back(last, sincePlay.elapsed());
            last = now;
            return wraps.size() >= kPasses;
        },
        90000);
    ASSERT_EQ(wraps.size(), std::size_t{kPasses}) << "position " << position->text().toStdString();
    for (std::size_t k = 0; k < wraps.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(wraps[k].first, duration - 50);
        // The feed runs at most its lead (500 ms) and a block ahead of the stream's pace.
        EXPECT_GE(wraps[k].second, static_cast<qint64>(k + 1) * duration - 50 - 500 - 50);
    }
    EXPECT_LT(last, 1000);
    const std::uint64_t before = c.frm->graphTools().FramesShown();
    EXPECT_TRUE(spinUntil([&] { return c.frm->graphTools().FramesShown() > before; }, 10000)) << "no picture after the loops";
    c.frm->StopGraph();
}

// The seek bar follows the stream played (in hundredths of its length, every 200 ms) and takes it
// where the operator moves it; the picture goes on from there. With nothing played it stays put.
TEST(CheckerMedia, SeekBarFollowsThePlayAndTakesItWhereMoved) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    if (!allElementsPresent()) GTEST_SKIP() << "this machine lacks an element of the receiver's graph";
    Checker c;
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                            "sine=frequency=1000:sample_rate=48000 -t 8 -pix_fmt yuv420p -c:v mpeg2video -c:a mp2 "
                            "-mpegts_start_pid 0x100 -f mpegts '" + c.folder + "/QAZLO_TEST.TS'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto* bar = c.find<QSlider>("DSTrackBar1");
    auto* position = c.find<QLabel>("positionVideotxt");
    EXPECT_EQ(bar->maximum(), 100);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);  // nothing played: nothing to take anywhere
    EXPECT_EQ(position->text(), "0");

    c.frm->TestDirectshowBtnClick();
    c.frm->LoadAndPlayMpeg2();
    const int duration = c.find<QLabel>("durationTxt")->text().toInt();
    ASSERT_NEAR(duration, 8000, 300);
    bar->setValue(0);
    // The bar shows where the stream is.
    ASSERT_TRUE(spinUntil([&] { return bar->value() >= 5; }, 10000)) << bar->value();
    EXPECT_NEAR(bar->value(), position->text().toInt() * 100 / duration, 5);
    EXPECT_LT(bar->value(), 50);

    // The operator takes it to 70 %: the stream goes on from there, with its picture.
    bar->setSliderPosition(70);
    bar->triggerAction(QAbstractSlider::SliderMove);
    emit bar->sliderReleased();
    EXPECT_NEAR(position->text().toInt(), duration * 70 / 100, 100);
    const std::uint64_t before = c.frm->graphTools().FramesShown();
    EXPECT_TRUE(spinUntil([&] { return c.frm->graphTools().FramesShown() > before + 5; }, 10000)) << "no picture after the move";
    EXPECT_GE(bar->value(), 70);
    c.frm->StopGraph();
}

// The UDP client goes on the first of the machine's own (non-loopback) addresses; with none, the
// interface is "0.0.0.0", nothing is opened and the lamp stays red.
TEST(CheckerNetwork, UdpClientOnTheFirstOwnAddressOrNone) {
    struct Case {
        std::vector<std::string> addresses;
        std::string interfaceText;
        S lamp;
        bool socketError;
    } cases[] = {
        {{}, "0.0.0.0", S::Red, false},
        {{"127.0.0.1", "192.0.2.7"}, "127.0.0.1", S::Green, false},  // bindable: the lamp turns green
        {{"192.0.2.7"}, "192.0.2.7", S::Red, true},                  // not this machine's: no socket
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.interfaceText);
        Checker c(defaultScenario(), {{"Test card", 2, true}}, {},
                  [&](checker::CheckerServices& s) { s.localAddresses = [&] { return k.addresses; }; });
        const std::size_t before = c.memo().size();
        c.frm->testUDP();
        const auto memo = c.memo();
        std::vector<std::string> expected = {std::string(70, 'x'), "------ IP and UDP detection ------"};
        for (std::size_t i = 0; i < k.addresses.size(); ++i)
            expected.push_back("IP n\xC2\xB0 " + std::to_string(i + 1) + " = " + k.addresses[i]);
        expected.push_back("UDP address : 230.0.0.1 port : 1234 using IP interface : " + k.interfaceText +
                           (k.socketError ? "pas de Socket, UDP Impossible!" : ""));
        EXPECT_EQ(std::vector<std::string>(memo.begin() + static_cast<long>(before), memo.end()), expected);
        EXPECT_EQ(c.lamp("LedUDP"), k.lamp);
    }
    // The machine's own list never offers a loopback address.
    Checker c;
    c.frm->testUDP();
    for (const std::string& l : c.memo()) {
        EXPECT_EQ(l.find("= 127."), std::string::npos) << l;
        EXPECT_EQ(l.find("interface : 127."), std::string::npos) << l;
    }
}

// The web test posts four empty reports (the root element alone) and says each failure.
TEST(CheckerNetwork, WebPostSucceedsOrLogsEachFailure) {
    {
        LocalHttpServer server(HttpReply(200, "OK"));
        vortle::report::PostTarget t;
        t.Host = "127.0.0.1";
        t.Port = server.port();
        Checker c(defaultScenario(), {{"Test card", 2, true}}, t);
        c.frm->TestNetworkBtnClick();
        ASSERT_TRUE(spinUntil([&] { return c.lamp("LedWeb") == S::Green; }, 10000));
        EXPECT_EQ(c.memo().back(), "XML to Web OK ");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 4u);
        for (const RecordedRequest& r : requests) {
            EXPECT_TRUE(r.Line.startsWith("POST /tuvortle-ihm/tuvortle-set.php ")) << r.Line.toStdString();
            EXPECT_TRUE(r.Body.contains("<VortleReport/>"));
        }
    }
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        vortle::report::PostTarget t;
        t.Host = "127.0.0.1";
        t.Port = s.serverPort();
        s.close();
        Checker c(defaultScenario(), {{"Test card", 2, true}}, t);
        c.frm->testXMLtoWeb();
        // One failure text per post.
        EXPECT_TRUE(spinUntil([&] { return count(c.memo(), "Socket Error # 10061") == 4; }, 10000));
        spinUntil([] { return false; }, 100);
        const auto memo = c.memo();
        EXPECT_EQ(count(memo, "Socket Error # 10061"), 4);
        EXPECT_EQ(c.lamp("LedWeb"), S::Red);
        EXPECT_EQ(count(memo, "XML to Web OK "), 0);
    }
}

// The posts wait for the network off the window's thread: while a service that never answers keeps
// them waiting, the window's thread goes on (its timers run); closing the window stops them before
// the next post and waits only for the one under way (its time-out at most).
TEST(CheckerNetwork, WebPostsNeverHoldTheWindowsThread) {
    LocalHttpServer silent{QByteArray()};
    vortle::report::PostTarget t;
    t.Host = "127.0.0.1";
    t.Port = silent.port();
    t.TimeoutMs = 1500;
    auto c = std::make_unique<Checker>(defaultScenario(), std::vector<controls::SoundOutputCaps>{{"Test card", 2, true}}, t);
    c->frm->TestNetworkBtnClick();
    EXPECT_EQ(c->lamp("LedWeb"), S::Red);
    bool ticked = false;
    QTimer::singleShot(10, [&] { ticked = true; });
    ASSERT_TRUE(spinUntil([&] { return ticked && silent.requests().size() == 1u; }, 5000));
    EXPECT_EQ(count(c->memo(), "XML to Web OK "), 0);
    EXPECT_EQ(count(c->memo(), "Socket Error # 10060"), 0);  // the first post still waits

    c->frm->btnExitClick();
    c.reset();
    // The post under way timed out; no other was made.
    EXPECT_EQ(silent.requests().size(), 1u);
}
