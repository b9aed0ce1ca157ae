// The GStreamer media graph fed with transport streams made by ffmpeg at test time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "../receiver/ReceiverTestSupport.h"
#include "../psi/PsiFixtures.h"
#include "controls/mediagraph/GraphTools.h"
#include "controls/mediagraph/MerTone.h"
#include "sim/stream/TsGenerator.h"
#include "tests/support/ClockJump.h"

// Full stacks for the leak checker of the sanitizer build, so that what system libraries allocate
// while they are loaded is recognised as theirs.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace fs = std::filesystem;
using mediagraph::AudioKey;
using mediagraph::GraphOptions;
using mediagraph::GraphTools;
using mediagraph::VideoKey;

namespace {

// One application object for the whole test program (the window tests share it).
QApplication& App() { return rcvtest::app(); }

const fs::path& TempDir() {
    static const fs::path dir = [] {
        char tmpl[] = "/tmp/vortle-graph-XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        return fs::path(d ? d : "/tmp");
    }();
    return dir;
}

// Makes (once) a 2-second transport stream with ffmpeg; the video streams get PIDs 0x100 up. A
// multiplex rate of 0 leaves the stream unpadded.
std::vector<std::uint8_t> Fixture(const std::string& name, const std::string& args, int muxRate = 0) {
    const fs::path file = TempDir() / name;
    if (!fs::exists(file) && !psitest::MakeStream(file, args, muxRate)) return {};
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using psitest::kBlue;
using psitest::kFourPrograms;
using psitest::kFourProgramsMuxRate;
using psitest::kRed;
using psitest::kTone;

// Hands the stream to the graph from a thread in batches of the intake's size (10 x 1316 bytes),
// once, or over and over (with a short pause between batches) until it is destroyed.
class Feeder {
public:
    enum Mode { Once, Loop };
    Feeder(GraphTools& tools, const std::vector<std::uint8_t>& ts, Mode mode = Once)
        : thread_([&tools, &ts, mode, this] {
              constexpr std::size_t batch = 10 * 1316;
              do {
                  for (std::size_t off = 0; off + batch <= ts.size() && !stop_; off += batch) {
                      tools.UniversalSourceSendData(ts.data() + off, static_cast<int>(batch));
                      if (mode == Loop) std::this_thread::sleep_for(std::chrono::microseconds(200));
                  }
              } while (mode == Loop && !stop_);
          }) {}
    ~Feeder() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Serves the main thread's queue until pred holds (bounded).
template <class Pred>
bool WaitFor(Pred pred, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool Near(QRgb c, int r, int g, int b, int tol = 40) {
    return std::abs(qRed(c) - r) <= tol && std::abs(qGreen(c) - g) <= tol && std::abs(qBlue(c) - b) <= tol;
}

QRgb CentreOf(const QImage& img) { return img.isNull() ? 0 : img.pixel(img.width() / 2, img.height() / 2); }

GraphOptions TestOptions() {
    GraphOptions o;
    o.audioSink = "fakesink";
    o.sync = false;
    return o;
}

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ownerWidget = std::make_unique<QWidget>();
        ownerWidget->resize(200, 150);
        owner = ownerWidget.get();
    }
    platform::RecordingMessageSink messages;
    std::unique_ptr<QWidget> ownerWidget;
    QWidget* owner = nullptr;
};

}  // namespace

TEST(GraphCodecKeys, ReadFromTheGraphNameWhereItIsLongEnough) {
    struct Case {
        const char* name;
        VideoKey video;
        AudioKey audio;
    } cases[] = {
        {"decod Mpeg2MPA.grf", VideoKey::Mpeg2, AudioKey::Mpa},
        {"decod h264aac.grf", VideoKey::H264, AudioKey::Aac},
        {"decod H265AC3.grf", VideoKey::H265, AudioKey::Ac3},
        {"decod XXXXMPA.grf", VideoKey::Unknown, AudioKey::Mpa},
        {"decod Mpeg2XYZ.grf", VideoKey::Mpeg2, AudioKey::Unknown},
        {"decod Mpeg", VideoKey::Unknown, AudioKey::Unknown},  // word cut short
        {"decod H26", VideoKey::Unknown, AudioKey::Unknown},
        {"MPA.grf", VideoKey::Unknown, AudioKey::Mpa},
        {"PA.grf", VideoKey::Unknown, AudioKey::Unknown},
        {"", VideoKey::Unknown, AudioKey::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mediagraph::VideoKeyFromGraphName(c.name), c.video) << c.name;
        EXPECT_EQ(mediagraph::AudioKeyFromGraphName(c.name), c.audio) << c.name;
    }
}

// Each codec pair decodes to the picture of its test pattern, in the widget and in the snapshot.
TEST_F(GraphTest, EachCodecPairShowsThePicture) {
    struct Case {
        const char* graphName;
        const char* file;
        std::string args;
    } cases[] = {
        {"decod Mpeg2MPA.grf", "mpeg2mp2.ts", kRed + kTone + "-c:v mpeg2video -b:v 1M -c:a mp2"},
        {"decod H264AAC.grf", "h264aac.ts", kRed + kTone + "-c:v libx264 -preset ultrafast -c:a aac"},
        {"decod H265AC3.grf", "hevcac3.ts", kRed + kTone + "-c:v libx265 -preset ultrafast -x265-params log-level=none -c:a ac3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graphName);
        const auto ts = Fixture(c.file, c.args);
        ASSERT_FALSE(ts.empty());
        GraphTools tools(messages, TestOptions());
        std::string error = "old";
        ASSERT_TRUE(tools.CreateDirectShowGraph(owner, false, false, c.graphName, true, error));
        EXPECT_EQ(error, "");
        int w = 0, h = 0;
        ASSERT_TRUE(tools.ResizeDirectShowVideo(w, h, true));
        EXPECT_EQ(w, 720);  // not yet known
        EXPECT_EQ(h, 540);
        tools.UniversalSourceSetBuffer(10 * 1316);
        tools.Mpeg2DemultiplexerSetNewPids(0x100, 0x101);
        {
            Feeder feed(tools, ts);
            ASSERT_TRUE(WaitFor([&] { return tools.FramesShown() > 5; }));
        }
        const QImage snap = tools.GetDirectShowCurrentImage();
        EXPECT_EQ(snap.size(), QSize(320, 240));
        EXPECT_TRUE(Near(CentreOf(snap), 255, 0, 0)) << std::hex << CentreOf(snap);
        ASSERT_TRUE(tools.ResizeDirectShowVideo(w, h, true));
        EXPECT_EQ(QSize(w, h), QSize(320, 240));
        // The widget on the owner paints it, stretched over the owner.
        WaitFor([] { return false; }, 50);
        const QImage shown = owner->grab().toImage();
        EXPECT_TRUE(Near(CentreOf(shown), 255, 0, 0)) << std::hex << CentreOf(shown);
        // Decoders first, then the fixed filters; nothing past the end.
        std::string names[7];
        for (int i = 0; i < 7; ++i) tools.GetDirectShowFilterName(i, names[i]);
        EXPECT_NE(names[0].find("ecoder"), std::string::npos) << names[0];
        EXPECT_NE(names[1].find("ecoder"), std::string::npos) << names[1];
        EXPECT_NE(names[0], names[1]);
        EXPECT_EQ(names[2], "Video Mixing Renderer");
        EXPECT_EQ(names[5], "Universal Source");
        EXPECT_EQ(names[6], "");
        EXPECT_TRUE(messages.texts().empty());
    }
}

// Buffers that reach the audio sink of the current graph.
class AudioCount {
public:
    explicit AudioCount(GraphTools& tools) {
        GstElement* sink = tools.Graph() ? tools.Graph()->FDirectsoundAudioRendererFilter : nullptr;
        if (GstPad* pad = sink ? gst_element_get_static_pad(sink, "sink") : nullptr) {
            gst_pad_add_probe(
                pad, GST_PAD_PROBE_TYPE_BUFFER,
                [](GstPad*, GstPadProbeInfo*, gpointer n) {
                    static_cast<std::atomic<int>*>(n)->fetch_add(1);
                    return GST_PAD_PROBE_OK;
                },
                &count_, nullptr);
            gst_object_unref(pad);
        }
    }
    int value() const { return count_.load(); }

private:
    std::atomic<int> count_{0};
};

// The service tables name AC-3 and E-AC-3 alike "AC3": the decoder of that key takes both, in the
// stream types of either system, so the picture shows and the sound plays; the saved graph file
// of such a graph plays E-AC-3 too.
TEST_F(GraphTest, Ac3KeyPlaysAc3AndEac3) {
    struct Case {
        const char* file;
        std::string args;
    } cases[] = {
        {"mpeg2ac3.ts", kRed + kTone + "-c:v mpeg2video -b:v 1M -c:a ac3"},
        {"mpeg2eac3.ts", kRed + kTone + "-c:v mpeg2video -b:v 1M -c:a eac3"},
        {"mpeg2eac3b.ts", kRed + kTone + "-c:v mpeg2video -b:v 1M -c:a eac3 -mpegts_flags system_b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto ts = Fixture(c.file, c.args);
        ASSERT_FALSE(ts.empty());
        GraphTools tools(messages, TestOptions());
        QStringList errors;
        QObject::connect(&tools, &GraphTools::GraphError, [&](const QString& e) { errors << e; });
        std::string error;
        ASSERT_TRUE(tools.CreateDirectShowGraph(owner, false, false, "decod Mpeg2AC3.grf", false, error)) << error;
        tools.UniversalSourceSetBuffer(10 * 1316);
        tools.Mpeg2DemultiplexerSetNewPids(0x100, 0x101);
        AudioCount audio(tools);
        {
            Feeder feed(tools, ts);
            EXPECT_TRUE(WaitFor([&] { return tools.FramesShown() > 5 && audio.value() > 5; }))
                << "frames " << tools.FramesShown() << ", audio buffers " << audio.value();
        }
        EXPECT_TRUE(Near(CentreOf(tools.GetDirectShowCurrentImage()), 255, 0, 0));
        EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
        EXPECT_TRUE(messages.texts().empty());
    }
    // The saved graph file of the AC3 key, loaded, plays E-AC-3.
    const auto ts = Fixture("mpeg2eac3.ts", "");
    const auto cwd = fs::current_path();
    fs::current_path(TempDir());
    {
        GraphTools saver(messages, TestOptions());
        std::string error;
        ASSERT_TRUE(saver.CreateDirectShowGraph(owner, false, true, "decod Mpeg2AC3.grf", false, error));
    }
    fs::current_path(cwd);
    const std::string saved = (TempDir() / "Newdecod Mpeg2AC3.grf").string();
    GraphTools tools(messages, TestOptions());
    std::string error;
    ASSERT_TRUE(tools.CreateDirectShowGraph(owner, true, false, saved, false, error)) << error;
    tools.UniversalSourceSetBuffer(10 * 1316);
    tools.Mpeg2DemultiplexerSetNewPids(0x100, 0x101);
    AudioCount audio(tools);
    Feeder feed(tools, ts);
    EXPECT_TRUE(WaitFor([&] { return tools.FramesShown() > 2 && audio.value() > 5; }))
        << "frames " << tools.FramesShown() << ", audio buffers " << audio.value();
}

TEST_F(GraphTest, NewPidsSwitchTheProgramShown) {
    const auto ts = Fixture("redblue.ts", kRed + kBlue + "-map 0 -map 1 -c:v mpeg2video -b:v 1M");
    ASSERT_FALSE(ts.empty());
    GraphTools tools(messages, TestOptions());
    std::string error;
    ASSERT_TRUE(tools.CreateDirectShowGraph(owner, false, false, "decod Mpeg2MPA.grf", true, error));
    tools.UniversalSourceSetBuffer(10 * 1316);
    tools.Mpeg2DemultiplexerSetNewPids(0x100, -1);
    {
        Feeder feed(tools, ts, Feeder::Loop);
        ASSERT_TRUE(WaitFor([&] { return Near(CentreOf(tools.GetDirectShowCurrentImage()), 255, 0, 0); }));
        tools.Mpeg2DemultiplexerSetNewPids(0x101, -1);
        EXPECT_TRUE(WaitFor([&] { return Near(CentreOf(tools.GetDirectShowCurrentImage()), 0, 0, 255); }));
    }
    EXPECT_EQ(tools.Graph()->FActiveVideoPid.load(), 0x101);
    EXPECT_EQ(tools.Graph()->FActiveAudioPid.load(), -1);
    EXPECT_TRUE(messages.texts().empty());
}

// Hands a stream file, looped, to the graph in the intake's batches at the file's own multiplex
// rate, as a box delivers it, until destroyed. While the feed is off (a graph being replaced)
// the stream goes on and its batches are not handed over, as the intake thread does.
class PacedFeeder {
public:
    PacedFeeder(GraphTools& tools, const sim::TsFileLoop& loop)
        : thread_([&tools, &loop, this] {
              std::vector<std::uint8_t> batch(10 * 1316);
              const double rate = static_cast<double>(loop.byteRate());
              const auto t0 = std::chrono::steady_clock::now();
              for (std::uint64_t pos = 0; !stop_; pos += batch.size()) {
                  std::this_thread::sleep_until(t0 + std::chrono::duration<double>(static_cast<double>(pos) / rate));
                  if (!on) continue;
                  loop.read(pos, batch.data(), batch.size());
                  tools.UniversalSourceSendData(batch.data(), static_cast<int>(batch.size()));
              }
          }) {}
    ~PacedFeeder() {
        stop_ = true;
        thread_.join();
    }
    std::atomic<bool> on{false};

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The demultiplexer hands out the streams of one program: the PIDs handed over choose it. Each
// program of a multiplex plays, chosen first or after another one (a new graph for other codecs,
// the same graph for the same codecs), switching back and forth.
TEST_F(GraphTest, graph_plays_the_chosen_program) {
    const auto ts = Fixture("programs.ts", kFourPrograms, kFourProgramsMuxRate);
    ASSERT_FALSE(ts.empty());
    const fs::path file = TempDir() / "programs.ts";
    // The tables as ffprobe reads them.
    const auto probed = psitest::Probe(file);
    ASSERT_EQ(probed.size(), 4u);
    struct Table {
        int number, video, audio;
        const char *videoCodec, *audioCodec;
    } tables[] = {{101, 0x100, 0x101, "mpeg2video", "mp2"},
                  {102, 0x102, 0x103, "h264", "aac"},
                  {103, -1, 0x104, "", "mp2"},
                  {104, 0x105, 0x106, "hevc", "ac3"}};
    for (const Table& t : tables) {
        ASSERT_EQ(probed.count(t.number), 1u) << t.number;
        const psitest::ProbedProgram& p = probed.at(t.number);
        EXPECT_EQ(p.videoPid, t.video) << t.number;
        EXPECT_EQ(p.audioPid, t.audio) << t.number;
        EXPECT_EQ(p.videoCodec, t.videoCodec) << t.number;
        EXPECT_EQ(p.audioCodec, t.audioCodec) << t.number;
    }

    const sim::TsFileLoop loop(file.string());
    ASSERT_GT(loop.byteRate(), 0u);
    struct Step {
        int program;
        const char* graphName;  // null: the graph of the step before
        int video, audio;
        bool picture;
        int r, g, b;
    } steps[] = {
        {102, "decod H264AAC.grf", 0x102, 0x103, true, 0, 255, 0},
        {101, "decod Mpeg2MPA.grf", 0x100, 0x101, true, 255, 0, 0},
        {103, nullptr, -1, 0x104, false, 0, 0, 0},
        {102, "decod H264AAC.grf", 0x102, 0x103, true, 0, 255, 0},
        {104, "decod H265AC3.grf", 0x105, 0x106, true, 0, 0, 255},
        {101, "decod Mpeg2MPA.grf", 0x100, 0x101, true, 255, 0, 0},
        {102, "decod H264AAC.grf", 0x102, 0x103, true, 0, 255, 0},
    };
    std::list<AudioCount> sound;  // outlives the graphs whose sinks it counts at
    GraphTools tools(messages, TestOptions());
    QStringList errors;
    QObject::connect(&tools, &GraphTools::GraphError, [&](const QString& e) { errors << e; });
    PacedFeeder feed(tools, loop);
    for (const Step& s : steps) {
        SCOPED_TRACE("program " + std::to_string(s.program));
        feed.on = false;
        if (s.graphName) {
            std::string error;
            ASSERT_TRUE(tools.CreateDirectShowGraph(owner, false, false, s.graphName, false, error)) << error;
            tools.UniversalSourceSetBuffer(10 * 1316);
        }
        tools.Mpeg2DemultiplexerSetNewPids(s.video, s.audio);
        feed.on = true;
        const AudioCount& audio = sound.emplace_back(tools);
        const std::uint64_t frames = tools.FramesShown();
        auto pictured = [&] {
            return tools.FramesShown() > frames + 2 && Near(CentreOf(tools.GetDirectShowCurrentImage()), s.r, s.g, s.b);
        };
        EXPECT_TRUE(WaitFor([&] { return audio.value() > 5 && (!s.picture || pictured()); }, 20000))
            << "frames " << tools.FramesShown() - frames << ", picture centre " << std::hex
            << CentreOf(tools.GetDirectShowCurrentImage()) << std::dec << ", audio buffers " << audio.value();
        ASSERT_TRUE(tools.HasGraph());
        EXPECT_EQ(tools.Graph()->FActiveVideoPid.load(), s.video);
        EXPECT_EQ(tools.Graph()->FActiveAudioPid.load(), s.audio);
    }
    feed.on = false;
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    EXPECT_TRUE(messages.texts().empty());
}

// The program read from the stream's tables for a PID pair, the bytes cut anywhere (off the
// packet grid at the start, packets split between hand-overs).
TEST(DemuxProgram, ProgramOfTheMappedPids) {
    using mediagraph::DemuxProgram;
    const auto ts = Fixture("programs.ts", kFourPrograms, kFourProgramsMuxRate);
    ASSERT_FALSE(ts.empty());
    struct Case {
        int video, audio, program;
    } cases[] = {
        {0x102, 0x103, 102},
        {0x100, 0x101, 101},
        {0x105, 0x106, 104},
        {-1, 0x104, 103},  // sound only
        {0, 0x104, 103},   // an empty entry's video PID
        {0x105, 0x101, 104},  // PIDs of two programs: the video's
        {0x1234, 0x101, 101},  // a video PID no program lists: the sound's
        {0x1234, 0x1235, DemuxProgram::kAnyProgram},
    };
    DemuxProgram pick;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.video) + "/" + std::to_string(c.audio));
        pick.Start(c.video, c.audio);
        EXPECT_EQ(pick.Program(), DemuxProgram::kNoProgramYet);
        int decisions = 0;
        for (std::size_t at = 100; at < ts.size(); at += 1000)
            decisions += pick.Feed(ts.data() + at, std::min<std::size_t>(1000, ts.size() - at)) ? 1 : 0;
        EXPECT_EQ(decisions, 1);
        EXPECT_EQ(pick.Program(), c.program);
    }
    // Nothing mapped: the demultiplexer's own choice at once.
    pick.Start(-1, -1);
    EXPECT_EQ(pick.Program(), DemuxProgram::kAnyProgram);
}

TEST_F(GraphTest, BuildFailuresGiveTheirTextsAndLeaveNoGraph) {
    struct Case {
        const char* name;
        std::string decoderKey;  // made to name a decoder that does not exist
        const char* errorText;   // in ErrorText and in the message box
        const char* shownOnly;   // in the message box, ErrorText left alone
    } cases[] = {
        {"decod XXXXMPA.grf", "", "Filter demultiplexer video pin not found.", nullptr},
        {"decod Mpeg2XYZ.grf", "", "Filter demultiplexer audio pin not found.", nullptr},
        {"abc", "", "Filter demultiplexer video pin not found.", nullptr},
        {"decod H264AAC.grf", "AAC", "Could not create the AAC audio output pin for the MPEG-2 Demultiplexer.", nullptr},
        {"decod H264MPA.grf", "MPA", "Could not create the audio output pin for the MPEG-2 Demultiplexer.", nullptr},
        {"decod H265AC3.grf", "H265", nullptr, "Could not create the H265 video output pin for the MPEG-2 Demultiplexer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        GraphOptions o = TestOptions();
        if (!c.decoderKey.empty()) o.decoders[c.decoderKey] = {"no_such_decoder"};
        GraphTools tools(messages, o);
        std::string error = "before";
        EXPECT_FALSE(tools.CreateDirectShowGraph(owner, false, false, c.name, true, error));
        EXPECT_FALSE(tools.HasGraph());
        if (c.errorText) {
            EXPECT_EQ(error, c.errorText);
            EXPECT_EQ(messages.texts(), std::vector<std::string>{c.errorText});
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(messages.texts(), std::vector<std::string>{c.shownOnly});
        }
    }
    // An audio sink that cannot be made.
    messages.clear();
    GraphOptions o = TestOptions();
    o.audioSink = "no_such_sink";
    GraphTools tools(messages, o);
    std::string error;
    EXPECT_FALSE(tools.CreateDirectShowGraph(owner, false, false, "decod Mpeg2MPA.grf", true, error));
    EXPECT_EQ(error, "Could not use the AudioRenderer filter.");
}

TEST_F(GraphTest, RefusedRegistrationWarnsAndBuildsUnregistered) {
    GraphTools tools(messages, TestOptions());
    auto& rot = mediagraph::RunningObjectTable::Instance();
    rot.SetRefuse(true);
    std::string error;
    const bool built = tools.CreateDirectShowGraph(owner, false, false, "decod Mpeg2MPA.grf", true, error);
    rot.SetRefuse(false);
    ASSERT_TRUE(built);
    EXPECT_EQ(error, "Filter graph could not be added to the ROT.");
    EXPECT_EQ(messages.texts(), std::vector<std::string>{error});
    EXPECT_EQ(tools.Graph()->FRotEntry, -1);
    // A registered graph is listed under its item name and leaves the table when freed.
    ASSERT_TRUE(tools.CreateDirectShowGraph(owner, false, false, "decod Mpeg2MPA.grf", true, error));
    ASSERT_EQ(rot.Items().size(), 1u);
    EXPECT_EQ(rot.Items()[0].rfind("FilterGraph 0x", 0), 0u) << rot.Items()[0];
    tools.FreeDirectShowGraph();
    EXPECT_TRUE(rot.Items().empty());
}

TEST_F(GraphTest, WithoutAGraphTheOperationsReportOncePerEpisode) {
    GraphTools tools(messages, TestOptions());
    const std::vector<std::uint8_t> batch(1316, 0xFF);
    tools.Mpeg2DemultiplexerSetNewPids(0x100, 0x101);
    tools.UniversalSourceSetBuffer(1316);
    std::thread t([&] {
        for (int i = 0; i < 20; ++i) tools.UniversalSourceSendData(batch.data(), 1316);
    });
    t.join();
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"SetNewPids \"No Graph\"", "UniversalSourceSetBuffer \"No Graph\"",
                                                          "UniversalSourceSendData \"No Graph\""}));
    int w = 1, h = 1;
    EXPECT_FALSE(tools.ResizeDirectShowVideo(w, h, true));
    EXPECT_TRUE(tools.GetDirectShowCurrentImage().isNull());
    std::string name = "x";
    tools.GetDirectShowFilterName(0, name);
    EXPECT_EQ(name, "");
    // A new graph starts a new episode.
    std::string error;
    ASSERT_TRUE(tools.CreateDirectShowGraph(owner, false, false, "decod Mpeg2MPA.grf", false, error));
    tools.FreeDirectShowGraph();
    messages.clear();
    tools.UniversalSourceSendData(batch.data(), 1316);
    tools.UniversalSourceSendData(batch.data(), 1316);
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"UniversalSourceSendData \"No Graph\""});
}

// The main thread frees and rebuilds the graph while the intake thread keeps feeding.
TEST_F(GraphTest, FreeingWhileFeedingIsClean) {
    const auto ts = Fixture("mpeg2mp2.ts", kRed + kTone + "-c:v mpeg2video -b:v 1M -c:a mp2");
    ASSERT_FALSE(ts.empty());
    GraphTools tools(messages, TestOptions());
    Feeder feed(tools, ts, Feeder::Loop);
    for (int round = 0; round < 3; ++round) {
        std::string error;
        ASSERT_TRUE(tools.CreateDirectShowGraph(owner, false, false, "decod Mpeg2MPA.grf", true, error));
        tools.UniversalSourceSetBuffer(10 * 1316);
        tools.Mpeg2DemultiplexerSetNewPids(0x100, 0x101);
        ASSERT_TRUE(WaitFor([&] { return tools.FramesShown() > 2; }));
        tools.FreeDirectShowGraph();
        WaitFor([] { return false; }, 30);
    }
    EXPECT_FALSE(tools.HasGraph());
}

// What reaches the audio renderer of the current graph, buffer by buffer: where it lies on the
// running time and when it came, against the moment an audio device plays it (its running time
// plus the latency the renderer keeps). A device skips sound that comes after that moment and
// re-aligns where the running time jumps by more than kAlignment.
class AudioTimeline {
public:
    static constexpr GstClockTime kAlignment = 40 * GST_MSECOND;

    explicit AudioTimeline(GraphTools& tools) : sink_(tools.Graph()->FDirectsoundAudioRendererFilter) {
        GstPad* pad = gst_element_get_static_pad(sink_, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &AudioTimeline::OnBuffer, this, nullptr);
        gst_object_unref(pad);
    }
    struct Summary {
        double spanSeconds = 0;   // from the first sound to the end of the last
        double heardSeconds = 0;  // the sound that came in time for its moment
        int breaks = 0;           // jumps of the running time that the device re-aligns
        double skippedSeconds = 0;  // the running time those jumps leave without sound
    };
    Summary Summarise() const {
        const GstClockTime latency = gst_base_sink_get_latency(GST_BASE_SINK(sink_));
        std::lock_guard<std::mutex> lock(mutex_);
        Summary s;
        if (pieces_.empty()) return s;
        GstClockTime heard = 0;
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            const Piece& p = pieces_[i];
            if (p.arrived <= p.start + latency) heard += p.duration;
            if (i > 0) {
                const GstClockTime expected = pieces_[i - 1].start + pieces_[i - 1].duration;
                const GstClockTime jump = p.start > expected ? p.start - expected : expected - p.start;
                if (jump > kAlignment) {
                    ++s.breaks;
                    if (p.start > expected) s.skippedSeconds += static_cast<double>(jump) / GST_SECOND;
                }
            }
        }
        s.spanSeconds = static_cast<double>(pieces_.back().start + pieces_.back().duration - pieces_.front().start) / GST_SECOND;
        s.heardSeconds = static_cast<double>(heard) / GST_SECOND;
        return s;
    }

private:
    struct Piece {
        GstClockTime start, duration, arrived;
    };
    static GstPadProbeReturn OnBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self) {
        auto* t = static_cast<AudioTimeline*>(self);
        GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
        GstClock* clock = gst_element_get_clock(t->sink_);
        GstEvent* seg = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
        if (clock && seg && GST_BUFFER_PTS_IS_VALID(buf) && GST_BUFFER_DURATION_IS_VALID(buf)) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(seg, &segment);
            const GstClockTime start = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buf));
            const GstClockTime arrived = gst_clock_get_time(clock) - gst_element_get_base_time(t->sink_);
            std::lock_guard<std::mutex> lock(t->mutex_);
            if (GST_CLOCK_TIME_IS_VALID(start)) t->pieces_.push_back({start, GST_BUFFER_DURATION(buf), arrived});
        }
        if (seg) gst_event_unref(seg);
        if (clock) gst_object_unref(clock);
        return GST_PAD_PROBE_OK;
    }
    GstElement* sink_;
    mutable std::mutex mutex_;
    std::vector<Piece> pieces_;
};

// The box loops a recorded stream and moves its time stamps on by one pass at each wrap, which
// leaves small jumps there (a little more or less than a frame); an encoder that restarts sends
// its time stamps back to their start; a carrier lost for a while comes back with the stream
// moved on by that while. Played at the stream's own rate on a clocked graph, the sound goes on
// through several such jumps: it comes in time for the audio device, and the device never has to
// re-align it (but once where the carrier was away).
TEST_F(GraphTest, SoundStaysContinuousAcrossTimeStampJumps) {
    const auto ts = Fixture("wraps.ts",
                            "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 " + kTone +
                                "-c:v mpeg2video -b:v 500k -g 12 -bf 2 -c:a mp2 -b:a 128k",
                            1000000);
    ASSERT_FALSE(ts.empty());
    const fs::path file = TempDir() / "wraps.ts";
    const sim::TsFileLoop loop(file.string());
    ASSERT_GT(loop.byteRate(), 0u);
    const double passSeconds = static_cast<double>(loop.durationTicks()) / 27e6;
    struct Case {
        const char* what;
        bool restartEachPass;
        double silentSeconds;  // nothing delivered for that long from the middle of the second pass
    } cases[] = {{"the box's looped stream", false, 0},
                 {"an encoder restarting each pass", true, 0},
                 {"a carrier that comes back", false, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphOptions o = TestOptions();
        o.sync = true;
        GraphTools tools(messages, o);
        std::string error;
        ASSERT_TRUE(tools.CreateDirectShowGraph(owner, false, false, "decod Mpeg2MPA.grf", false, error)) << error;
        AudioTimeline timeline(tools);
        tools.UniversalSourceSetBuffer(10 * 1316);
        tools.Mpeg2DemultiplexerSetNewPids(0x100, 0x101);
        // Three and a half passes at the stream's own rate, in the intake's batches.
        const std::uint64_t total = static_cast<std::uint64_t>(3.5 * static_cast<double>(loop.size()));
        const double rate = static_cast<double>(loop.byteRate());
        std::vector<std::uint8_t> batch(10 * 1316);
        const auto t0 = std::chrono::steady_clock::now();
        const auto silentFrom = static_cast<std::uint64_t>(1.5 * static_cast<double>(loop.size()));
        const auto silentTo = silentFrom + static_cast<std::uint64_t>(c.silentSeconds * rate);
        for (std::uint64_t pos = 0; pos < total; pos += batch.size()) {
            if (pos >= silentFrom && pos < silentTo) continue;
            std::this_thread::sleep_until(t0 + std::chrono::duration<double>(static_cast<double>(pos) / rate));
            if (c.restartEachPass)
                for (std::size_t i = 0; i < batch.size(); ++i) batch[i] = ts[(pos + i) % ts.size()];
            else
                loop.read(pos, batch.data(), batch.size());
            tools.UniversalSourceSendData(batch.data(), static_cast<int>(batch.size()));
            QApplication::processEvents();
        }
        const AudioTimeline::Summary s = timeline.Summarise();
        EXPECT_GT(s.spanSeconds, 2.5 * passSeconds);
        // Sound that a jump puts out of time stays late from there on (a pass or more, over a
        // quarter of the span); a busy machine may hold the feeding or decoding thread back for
        // a few pieces, which the bound leaves room for.
        EXPECT_GT(s.heardSeconds, 0.9 * (s.spanSeconds - s.skippedSeconds)) << "span " << s.spanSeconds;
        EXPECT_EQ(s.breaks, c.silentSeconds > 0 ? 1 : 0);
        // What the carrier's absence took, and no more.
        EXPECT_NEAR(s.skippedSeconds, c.silentSeconds, 0.15);
        tools.FreeDirectShowGraph();
    }
}

// When each picture and each piece of sound was played: the frames the graph shows, and the
// buffers its audio renderer (a clocked fake sink) plays, each at the moment it is played.
class PlayedTimes {
public:
    explicit PlayedTimes(GraphTools& tools) : tools_(tools) {
        clock_.start();
        GstElement* sink = tools.Graph()->FDirectsoundAudioRendererFilter;
        g_object_set(sink, "signal-handoffs", TRUE, nullptr);
        g_signal_connect(sink, "handoff", G_CALLBACK(&PlayedTimes::OnSound), this);
    }
    // Main thread: notes a frame when the graph has shown one more since the last look.
    void look() {
        const std::uint64_t n = tools_.FramesShown();
        if (n == frames_) return;
        frames_ = n;
        std::lock_guard<std::mutex> lock(mutex_);
        pictures_.push_back(clock_.elapsed());
    }
    // The longest time without a picture (sound) from the first one to `until` (ms of the clock).
    qint64 longestStill(qint64 until) const { return longest(pictures_, until); }
    qint64 longestSilence(qint64 until) const { return longest(sounds_, until); }
    qint64 now() const { return clock_.elapsed(); }

private:
    static void OnSound(GstElement*, GstBuffer*, GstPad*, gpointer self) {
        auto* t = static_cast<PlayedTimes*>(self);
        std::lock_guard<std::mutex> lock(t->mutex_);
        t->sounds_.push_back(t->clock_.elapsed());
    }
    qint64 longest(const std::vector<qint64>& times, qint64 until) const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (times.empty()) return until;
        qint64 most = 0;
        for (std::size_t i = 1; i < times.size(); ++i) most = std::max(most, times[i] - times[i - 1]);
        return std::max(most, until - times.back());
    }
    GraphTools& tools_;
    QElapsedTimer clock_;
    std::uint64_t frames_ = 0;
    mutable std::mutex mutex_;
    std::vector<qint64> pictures_, sounds_;
};

// A station whose encoder restarts sends its clock and time stamps from elsewhere: back 30 s (over
// the 33-bit wrap), on 20 s, or back to just before the wrap, which the stamps then cross. Fed at
// the stream's own rate, the clocked graph shows pictures and plays sound again within two seconds
// of every jump, pass after pass.
TEST_F(GraphTest, PictureAndSoundGoOnAcrossClockJumps) {
    const auto clip = Fixture("restart.ts",
                              "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 " + kTone +
                                  "-c:v mpeg2video -b:v 500k -g 12 -bf 2 -c:a mp2 -b:a 128k",
                              1000000);
    ASSERT_FALSE(clip.empty());
    const std::uint64_t clipTicks = sim::TsFileLoop((TempDir() / "restart.ts").string()).durationTicks();
    ASSERT_GT(clipTicks, 0u);
    struct Case {
        const char* what;
        std::uint64_t shift;
    } cases[] = {{"back 30 s", testsupport::ClockShift(-30)},
                 {"on 20 s", testsupport::ClockShift(20)},
                 {"across the wrap", sim::kPcrWrap - clipTicks}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = TempDir() / "restart-jump.ts";
        {
            const std::vector<std::uint8_t> jump = testsupport::WithClockJump(clip, c.shift);
            std::ofstream(file, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(jump.data()), static_cast<std::streamsize>(jump.size()));
        }
        const sim::TsFileLoop loop(file.string());
        GraphOptions o = TestOptions();
        o.sync = true;
        GraphTools tools(messages, o);
        std::string error;
        ASSERT_TRUE(tools.CreateDirectShowGraph(owner, false, false, "decod Mpeg2MPA.grf", false, error)) << error;
        PlayedTimes played(tools);
        tools.UniversalSourceSetBuffer(10 * 1316);
        tools.Mpeg2DemultiplexerSetNewPids(0x100, 0x101);
        // The clip, the jump, its undoing where the loop turns, the jump again, and two seconds
        // after it.
        {
            PacedFeeder feeder(tools, loop);
            feeder.on = true;
            const qint64 end = played.now() + 8000;
            WaitFor([&] {
                played.look();
                return played.now() >= end;
            }, 20000);
        }
        const qint64 until = played.now();
        EXPECT_LT(played.longestStill(until), 2000);
        EXPECT_LT(played.longestSilence(until), 2000);
        tools.FreeDirectShowGraph();
    }
}

TEST_F(GraphTest, ApplicationVolumeReachesTheVolumeElement) {
    GraphTools tools(messages, TestOptions());
    tools.SetVolume(0.25);
    tools.SetMute(true);
    std::string error;
    ASSERT_TRUE(tools.CreateDirectShowGraph(owner, false, false, "decod Mpeg2MPA.grf", false, error));
    auto read = [&] {
        gdouble v = -1;
        gboolean m = FALSE;
        g_object_get(tools.Graph()->FVolume, "volume", &v, "mute", &m, nullptr);
        return std::pair<double, bool>(v, m != FALSE);
    };
    EXPECT_EQ(read(), (std::pair<double, bool>(0.25, true)));  // kept from before the build
    tools.SetVolume(1.0);
    tools.SetMute(false);
    EXPECT_EQ(read(), (std::pair<double, bool>(1.0, false)));
}

TEST_F(GraphTest, SavedGraphFileLoadsAndPlays) {
    const auto ts = Fixture("mpeg2mp2.ts", kRed + kTone + "-c:v mpeg2video -b:v 1M -c:a mp2");
    const std::string name = (TempDir() / "decod Mpeg2MPA.grf").string();
    const std::string saved = (TempDir() / "Newdecod Mpeg2MPA.grf").string();
    GraphTools tools(messages, TestOptions());
    std::string error;
    // The saved file is "New" + the name; the name must be a plain file name here.
    const auto cwd = fs::current_path();
    fs::current_path(TempDir());
    const bool built = tools.CreateDirectShowGraph(owner, false, true, "decod Mpeg2MPA.grf", false, error);
    fs::current_path(cwd);
    ASSERT_TRUE(built);
    ASSERT_TRUE(fs::exists(saved));
    fs::rename(saved, name);
    ASSERT_TRUE(tools.CreateDirectShowGraph(owner, true, false, name, false, error)) << error;
    tools.UniversalSourceSetBuffer(10 * 1316);
    tools.Mpeg2DemultiplexerSetNewPids(0x100, 0x101);
    Feeder feed(tools, ts);
    EXPECT_TRUE(WaitFor([&] { return tools.FramesShown() > 2; }));
    // A file that is not a graph.
    { std::ofstream(name) << "not a graph ! !"; }
    messages.clear();
    EXPECT_FALSE(tools.CreateDirectShowGraph(owner, true, false, name, false, error));
    EXPECT_EQ(error, name + " file not loaded (missing/invalid/incorrect).");
}

TEST(MerTone, WaveImageOfTheTone) {
    // 12.5 dB: 125 x 25 Hz for 80 ms at amplitude 80.
    const auto wave = mediagraph::MakeToneWave(125 * 25, 80, 80);
    ASSERT_EQ(wave.size(), 46u + 882u);
    const std::string header(wave.begin(), wave.begin() + 46);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_EQ(wave[4] | wave[5] << 8 | wave[6] << 16, 882 + 38);
    EXPECT_EQ(header.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(wave[16], 18);
    EXPECT_EQ(std::vector<int>(wave.begin() + 20, wave.begin() + 36),
              (std::vector<int>{1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0, 1, 0, 8, 0}));
    EXPECT_EQ(header.substr(38, 4), "data");
    const auto samples = mediagraph::WaveSamples(wave);
    ASSERT_EQ(samples.size(), 882u);
    EXPECT_EQ(samples[0], 127);
    // Between 47 and 207: trunc(sin x 80) reaches -79 and 79 here.
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), 48);
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 206);
    // sin(2 pi 3125 / 11025) x 80 = 78.2 -> 78
    EXPECT_EQ(samples[1], 127 + 78);
    // 26.5 dB: 6625 Hz is above 0.6 x 11025 Hz, 26.4 dB still sounds.
    EXPECT_TRUE(mediagraph::MakeToneWave(265 * 25, 80, 80).empty());
    EXPECT_FALSE(mediagraph::MakeToneWave(264 * 25, 80, 80).empty());
    // Through an output at half volume the swing around 127 halves.
    const auto half = mediagraph::ScaledSamples(samples, 0.5);
    EXPECT_EQ(half[0], 127);
    EXPECT_EQ(half[1], 127 + 39);
    EXPECT_EQ(mediagraph::ScaledSamples(samples, 0.0), std::vector<std::uint8_t>(882, 127));
    EXPECT_EQ(mediagraph::ScaledSamples(samples, 1.0), samples);
    std::string why;
    EXPECT_FALSE(mediagraph::PlayWave({}, 1.0, why));
}
