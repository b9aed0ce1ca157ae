// The receiver's playback through the GStreamer graph: renderer choice, codec changes, the MER
// tone, the application volume, and the picture of the default scenario's demo stream.
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QXmlStreamReader>

#include <gst/gst.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <thread>

#include "../receiver/ReceiverTestSupport.h"
#include "controls/mediagraph/MerTone.h"
#include "controls/mixer/ApplicationMixerBackend.h"
#include "controls/mixer/zMM.h"
#include "receiver/GraphRenderer.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/Reports.h"
#include "receiver/ServiceTables.h"
#include "receiver/PlaybackControl.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StreamIntake.h"
#include "receiver/Tuning.h"
#include "sim/scenarios/Builtin.h"
#include "tests/mixer/FakeSoundOutputs.h"
#include "tests/support/ScopedCurrentDir.h"

using namespace receiver;

namespace {

// Counts the graphs built and names them, and keeps count of their pipelines still alive (each
// one built is watched until GStreamer finalises it).
class CountingFactory final : public MediaGraphFactory {
public:
    explicit CountingFactory(platform::MessageSink& messages) : inner_(messages, Options()) {}
    std::unique_ptr<MediaGraph> CreateDirectShowGraph(QWidget* owner, const std::string& graphName,
                                                      std::string& error) override {
        names.push_back(graphName);
        std::unique_ptr<MediaGraph> g = inner_.CreateDirectShowGraph(owner, graphName, error);
        if (g) {
            livePipelines->fetch_add(1);
            g_object_weak_ref(G_OBJECT(inner_.tools().Graph()->FGraphBuilder), &CountingFactory::PipelineGone,
                              livePipelines.get());
        }
        return g;
    }
    mediagraph::GraphTools& tools() { return inner_.tools(); }
    std::vector<std::string> names;
    // Outlives the factory: a pipeline finalised late still finds its counter.
    std::shared_ptr<std::atomic<int>> livePipelines = std::make_shared<std::atomic<int>>(0);

private:
    static void PipelineGone(gpointer counter, GObject*) { static_cast<std::atomic<int>*>(counter)->fetch_sub(1); }
    static mediagraph::GraphOptions Options() {
        mediagraph::GraphOptions o;
        o.audioSink = "fakesink";
        return o;
    }
    GstMediaGraphFactory inner_;
};

// The window on a simulated box with the GStreamer graph (sound into a fake sink).
struct GraphWindow : rcvtest::SimulatedBox {
    platform::RecordingMessageSink messages;
    rcvtest::FixedProcessList processes;
    CountingFactory graphs{messages};
    std::unique_ptr<TfrmMain> frm;

    GraphWindow(const std::string& scenario, const std::string& executablePath = {})
        : rcvtest::SimulatedBox(scenario) {
        rcvtest::app();
        ReceiverServices s;
        s.ftdi = ftdi.get();
        s.clock = &clock;
        s.messages = &messages;
        s.processes = &processes;
        s.localAddresses = [] { return std::vector<std::string>{}; };
        s.loadPlayerLibrary = [](vortle::VlcLibrary& lib) { return lib.load("libvlc.so.5"); };
        s.mediaGraphs = &graphs;
        s.soundOutputs = std::make_shared<mixertest::FakeSoundOutputs>(mixertest::OneTestCard());
        s.executablePath = executablePath;
        frm = std::make_unique<TfrmMain>(s, std::vector<std::string>{});
    }
    ~GraphWindow() {
        frm.reset();
    }
    void start() {
        ASSERT_EQ(frm->FormCreate(), TfrmMain::StartResult::Running);
        frm->show();
        frm->tmrUpdate->stop();
        frm->TmrConstell->stop();
    }
    Playback& p() { return frm->playback(); }
    PlaybackControl& c() { return frm->playback().control(); }
    // Serves the threads' calls and the graph's queued calls until done() (bounded).
    bool serveUntil(const std::function<bool()>& done, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            frm->mainThreadCalls().serve();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
};

using rcvtest::Enter;

std::string TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vortle-rxgraph-XXXXXX").string();
    return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// The default scenario playing the demo stream (made by the simulator's script in a fresh folder,
// which also holds settings choosing the graph renderer, "G").
struct DemoScenario {
    std::string folder;
    std::string demo;  // the stream file
    std::string text;  // the scenario
    ~DemoScenario() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};

void MakeDemoScenario(DemoScenario& d) {
    d.folder = TempFolder();
    ASSERT_FALSE(d.folder.empty());
    d.demo = d.folder + "/demo.ts";
    const std::string make =
        std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/make-demo-stream '" + d.demo + "' >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    { std::ofstream(d.folder + "/minivortleConfig.ini") << "[buttons]\r\nRenderer=G\r\n"; }
    d.text = *sim::builtinScenarioText("default");
    const auto at = d.text.find("file = demo.ts");
    ASSERT_NE(at, std::string::npos);
    d.text.replace(at, 14, "file = " + d.demo);
}

// Tunes the demo carrier and runs measurement ticks until the stream thread is released.
void TuneDemoCarrier(GraphWindow& w) {
    ReceiverState& st = w.frm->state();
    Tuning& t = w.frm->tuning();
    Enter(t.mskSymbolRate, "01500");
    Enter(t.MskLNBOffset, "00000000");
    Enter(t.mskFrequency, "01255000");
    for (int tick = 0; tick < 40 && !st.TSThreadRunning; ++tick) {
        w.clock.advance(200000);
        w.frm->measurement().AfficheMesures();
        w.frm->mainThreadCalls().serve();
    }
    ASSERT_TRUE(st.TSThreadRunning) << "the stream thread was never released";
}

// The demo carrier tuned; then the program choice's PIDs and codecs rebuild the graph for the demo
// program.
void PlayDemoProgram(GraphWindow& w) {
    ASSERT_NO_FATAL_FAILURE(TuneDemoCarrier(w));
    ReceiverState& st = w.frm->state();
    st.ChosenVideoPid = 0x100;
    st.ChosenAudioPid = 0x101;
    st.VideoCodec = "Mpeg2";
    st.AudioCodec = "MPA";
    w.p().ChangeVideoCodec();
    ASSERT_TRUE(st.GraphFeedOn);
}

int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

}  // namespace

TEST(ReceiverGraph, RendererSwitchBetweenGraphAndPlayer) {
    GraphWindow w(rcvtest::kProBox);
    w.start();
    Playback& p = w.p();
    PlaybackControl& c = w.c();
    StreamIntake& s = w.frm->stream();
    ReceiverState& st = w.frm->state();
    // Without a settings file the graph the window shows chosen is started by the first showing
    // (built, then again by the codec change that follows, as with the settings' "G" or "GV").
    EXPECT_EQ(w.graphs.names, (std::vector<std::string>{"decod Mpeg2MPA.grf", "decod Mpeg2MPA.grf"}));
    if (s.UDPOnOff->Tag() == 1) s.UDPswitch();
    ASSERT_EQ(s.UDPOnOff->Tag(), 0);
    EXPECT_TRUE(p.LedGraphe->Lit());
    EXPECT_EQ(st.GraphStartCount, 1);
    EXPECT_TRUE(st.GraphRunning);
    EXPECT_TRUE(p.pnlVideo->isVisibleTo(w.frm.get()));
    EXPECT_TRUE(p.RendererTypeRg->isEnabled());

    // The player: the graph goes and the UDP output comes on.
    p.RendererTypeRg->setItemIndex(1);
    EXPECT_FALSE(p.LedGraphe->Lit());
    EXPECT_EQ(st.GraphStartCount, 0);
    EXPECT_FALSE(st.GraphFeedOn);
    EXPECT_EQ(p.graph(), nullptr);
    EXPECT_FALSE(w.graphs.tools().HasGraph());
    EXPECT_EQ(s.UDPOnOff->Tag(), 1);
    EXPECT_EQ(c.AudioDecoderCodectxt->text(), "VLC audio decoder");
    EXPECT_EQ(c.VideoDecoderCodectxt->text(), "VLC video decoder");
    EXPECT_FALSE(p.pnlVideo->isVisibleTo(w.frm.get()));

    c.ChoixCodecVideo->setItemIndex(1);  // no graph: nothing is built
    c.ChoixCodecAudio->setItemIndex(1);
    EXPECT_EQ(w.graphs.names.size(), 2u);

    // Back to the graph: one graph, named for the codec groups.
    p.RendererTypeRg->setItemIndex(0);
    EXPECT_EQ(w.graphs.names.size(), 3u);
    EXPECT_EQ(w.graphs.names.back(), "decod H264AAC.grf");
    EXPECT_TRUE(p.LedGraphe->Lit());
    EXPECT_EQ(st.GraphStartCount, 1);
    EXPECT_TRUE(st.GraphRunning);
    EXPECT_TRUE(st.GraphFeedOn);
    EXPECT_EQ(p.NbGraphStartTxt->text(), "1");
    EXPECT_EQ(c.V_CodecTxt->text(), "V_H264");
    EXPECT_EQ(c.A_CodecTxt->text(), "AAC");
    // The decoders the graph inserted, not its fixed filters.
    EXPECT_TRUE(c.AudioDecoderCodectxt->text().contains("AAC", Qt::CaseInsensitive)) << c.AudioDecoderCodectxt->text().toStdString();
    EXPECT_TRUE(c.VideoDecoderCodectxt->text().contains("264")) << c.VideoDecoderCodectxt->text().toStdString();
    EXPECT_TRUE(p.pnlVideo->isVisibleTo(w.frm.get()));
    EXPECT_TRUE(w.graphs.tools().HasGraph());
    EXPECT_TRUE(w.messages.texts().empty() || w.messages.texts() == std::vector<std::string>{"SetNewPids \"No Graph\""});
}

TEST(ReceiverGraph, CodecChangesRebuildOnce) {
    GraphWindow w(rcvtest::kProBox);
    w.start();
    Playback& p = w.p();
    PlaybackControl& c = w.c();
    ReceiverState& st = w.frm->state();
    // The graph of the first showing (no settings file: built, then again by its codec change),
    // chosen once more: nothing more is built while it runs.
    p.RendererTypeRgClick();
    ASSERT_EQ(w.graphs.names, (std::vector<std::string>{"decod Mpeg2MPA.grf", "decod Mpeg2MPA.grf"}));
    st.ChosenVideoPid = 0x100;
    st.ChosenAudioPid = 0x101;

    c.ChoixCodecAudio->setItemIndex(2);  // MPA -> AC3
    EXPECT_EQ(w.graphs.names,
              (std::vector<std::string>{"decod Mpeg2MPA.grf", "decod Mpeg2MPA.grf", "decod Mpeg2AC3.grf"}));
    EXPECT_EQ(c.ChoixCodecVideo->ItemIndex(), 0);
    EXPECT_EQ(st.GraphStartCount, 1);
    EXPECT_TRUE(st.GraphFeedOn);
    EXPECT_EQ(w.graphs.tools().Graph()->FActiveVideoPid.load(), 0x100);
    EXPECT_EQ(w.graphs.tools().Graph()->FActiveAudioPid.load(), 0x101);
    EXPECT_EQ(c.V_CodecTxt->text(), "Mpeg2");

    c.ChoixCodecVideo->setItemIndex(2);  // H265
    EXPECT_EQ(w.graphs.names.back(), "decod H265AC3.grf");
    EXPECT_EQ(w.graphs.names.size(), 4u);
    EXPECT_EQ(c.V_CodecTxt->text(), "V_H265");
    EXPECT_EQ(p.RgFormat->ItemIndex(), 3);

    // With the lamp dark the change is refused and only the names are adjusted.
    p.RendererTypeRg->setItemIndex(1);
    st.GraphStartCount = 1;  // a graph was built once and its lamp went dark
    c.ChoixCodecAudio->setItemIndex(1);
    EXPECT_EQ(w.graphs.names.size(), 4u);
    EXPECT_EQ(st.VideoCodec, "Mpeg2");
    EXPECT_EQ(st.AudioCodec, "MPA");
    st.GraphStartCount = 0;
}

namespace {
// The tone images the control hands to the sound card, kept in `played` (the card plays them),
// with the output volume of each in `gains` when given.
void recordTones(PlaybackControl& c, std::vector<std::vector<std::uint8_t>>& played, std::vector<double>* gains = nullptr) {
    c.playWave = [&played, gains](const std::vector<std::uint8_t>& wave, double gain, std::string&) {
        played.push_back(wave);
        if (gains) gains->push_back(gain);
        return true;
    };
}
}  // namespace

TEST(ReceiverGraph, MerToneAndApplicationVolume) {
    GraphWindow w(rcvtest::kProBox);
    w.start();
    PlaybackControl& c = w.c();
    std::vector<std::vector<std::uint8_t>> played;
    std::vector<double> gains;
    recordTones(c, played, &gains);
    c.PlaySound(125);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_NEAR(gains[0], 32768 / 65535.0, 1e-9);  // the volume bar's start
    const auto samples = mediagraph::WaveSamples(played[0]);
    ASSERT_EQ(samples.size(), 882u);
    EXPECT_GE(*std::min_element(samples.begin(), samples.end()), 47);
    EXPECT_LE(*std::max_element(samples.begin(), samples.end()), 207);
    EXPECT_EQ(played[0], mediagraph::MakeToneWave(3125, 80, 80));
    c.PlaySound(265);
    EXPECT_EQ(played.size(), 1u);
    // A sound card that refuses: a line, no message box.
    c.playWave = [](const std::vector<std::uint8_t>&, double, std::string& why) {
        why = "no device";
        return false;
    };
    c.PlaySound(125);
    c.PlaySound(130);
    EXPECT_TRUE(w.messages.texts().empty());
    EXPECT_EQ(rcvtest::count(w.frm->memoLines(), "MER tone not played: no device"), 1);

    // The tone switch.
    EXPECT_EQ(c.BtnSound->Tag(), 0);
    c.btnSoundClick();
    EXPECT_EQ(c.BtnSound->Tag(), 1);
    c.btnSoundClick();
    EXPECT_EQ(c.BtnSound->Tag(), 0);

    // Volume and mute reach the program's wave output, which the graph follows (also a graph
    // built later) and the tone too: nothing sounds while muted.
    c.tbAppVolume->setValue(65535);
    c.AppMuteChk->setChecked(true);
    EXPECT_EQ(c.WaveOutput.left(), 65535);
    EXPECT_EQ(c.WaveOutput.right(), 65535);
    EXPECT_TRUE(c.WaveOutput.muted());
    w.p().RendererTypeRgClick();
    ASSERT_TRUE(w.graphs.tools().HasGraph());
    EXPECT_DOUBLE_EQ(w.graphs.tools().Volume(), 1.0);
    EXPECT_TRUE(w.graphs.tools().Muted());
    recordTones(c, played, &gains);
    const std::size_t tones = played.size();
    c.PlaySound(125);
    EXPECT_EQ(played.size(), tones);
    c.AppMuteChk->setChecked(false);
    c.PlaySound(125);
    ASSERT_EQ(played.size(), tones + 1);
    EXPECT_DOUBLE_EQ(gains.back(), 1.0);
    c.tbAppVolume->setValue(0);
    EXPECT_DOUBLE_EQ(w.graphs.tools().Volume(), 0.0);
    EXPECT_FALSE(w.graphs.tools().Muted());
    EXPECT_TRUE(rcvtest::count(w.frm->memoLines(), "Mute not supported") == 0 &&
                rcvtest::count(w.frm->memoLines(), "volume not set") == 0);

    // A mixer without a mute control on the wave output, a wave volume without a device: each
    // says so in the log, and the sound stays as it was.
    controls::ApplicationVolume elsewhere;
    controls::TzcMMMixer closed(nullptr, std::make_unique<controls::ApplicationMixerBackend>(elsewhere));
    controls::TzcWaveVolume none(nullptr, nullptr);
    controls::TzcMMMixer* const mixer = c.AppMixer;
    controls::TzcWaveVolume* const waveVolume = c.zcWaveVolume1;
    c.AppMixer = &closed;
    c.zcWaveVolume1 = &none;
    c.AppMuteChk->setChecked(true);
    c.tbAppVolume->setValue(40000);
    EXPECT_EQ(rcvtest::count(w.frm->memoLines(), "Mute not supported"), 1);
    EXPECT_EQ(rcvtest::count(w.frm->memoLines(), "volume not set"), 1);
    EXPECT_FALSE(c.WaveOutput.muted());
    EXPECT_EQ(c.WaveOutput.left(), 0);
    c.AppMixer = mixer;
    c.zcWaveVolume1 = waveVolume;
    c.Button1Click();
    EXPECT_EQ(c.Button1->Caption(), "Mpeg2+MPA");
}

// The tone follows the sound switch: while it is on, every third tick sounds the C/N meter's
// reading (none under 2 dB or without a reading); while it is off, no tick sounds.
TEST(ReceiverGraph, MerToneSoundsEveryThirdTickWhileTheSwitchIsOn) {
    GraphWindow w(rcvtest::kProBox);
    w.start();
    PlaybackControl& c = w.c();
    std::vector<std::vector<std::uint8_t>> played;
    recordTones(c, played);
    for (int tick = 0; tick < 4; ++tick) c.MerTone(12.5);
    EXPECT_TRUE(played.empty());

    c.btnSoundClick();
    const std::optional<double> readings[] = {12.5, 12.5, 12.5, 1.5, 12.5, 12.5, std::nullopt, 9.0, 9.0, 2.0};
    for (const std::optional<double>& r : readings) c.MerTone(r);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0], mediagraph::MakeToneWave(125 * 25, 80, 80));
    EXPECT_EQ(played[1], mediagraph::MakeToneWave(20 * 25, 80, 80));

    c.btnSoundClick();
    for (int tick = 0; tick < 4; ++tick) c.MerTone(12.5);
    EXPECT_EQ(played.size(), 2u);
}

// The default scenario with the renderer setting "G": the receiver locks, the program's PIDs are
// mapped and pnlVideo shows the demo stream's picture.
TEST(ReceiverGraph, receiver_shows_picture_with_graph) {
    DemoScenario d;
    ASSERT_NO_FATAL_FAILURE(MakeDemoScenario(d));
    const std::string& folder = d.folder;
    const std::string& demo = d.demo;

    GraphWindow w(d.text, folder + "/MiniVortle");
    w.frm->settings().setProgramFolder(folder);
    w.start();
    Playback& p = w.p();
    ReceiverState& st = w.frm->state();
    ASSERT_EQ(w.frm->settings().Setting("Renderer"), "G");
    ASSERT_TRUE(p.LedGraphe->Lit());
    EXPECT_FALSE(p.RendererTypeRg->isEnabled());
    ASSERT_FALSE(w.graphs.names.empty());
    EXPECT_EQ(w.graphs.names.back(), "decod Mpeg2MPA.grf");

    // The program choice hands over the demo program's PIDs and rebuilds the graph for its codecs.
    ASSERT_NO_FATAL_FAILURE(PlayDemoProgram(w));

    mediagraph::GraphTools& tools = w.graphs.tools();
    const bool pictured = w.serveUntil([&] { return tools.FramesShown() >= 3; }, 30000);
    if (!pictured) {
        std::string why = "bytes " + std::to_string(w.frm->stream().intake().TotalBytesReceived.load()) + " feed " +
                          std::to_string(st.GraphFeedOn.load()) + " running " + std::to_string(st.GraphRunning) +
                          " count " + std::to_string(st.GraphStartCount) + " graph " + std::to_string(tools.HasGraph());
        for (const auto& m : w.messages.texts()) why += "\nmsg: " + m;
        const auto memo = w.frm->memoLines();
        for (std::size_t i = memo.size() > 30 ? memo.size() - 30 : 0; i < memo.size(); ++i) why += "\nmemo: " + memo[i];
        FAIL() << "no picture: " << why;
    }
    w.serveUntil([] { return false; }, 100);
    // The service tables' own choice of program 1 may rebuild the graph once more meanwhile: wait for
    // the rebuilt graph's picture.
    QImage snap;
    w.serveUntil([&] { return !(snap = tools.GetDirectShowCurrentImage()).isNull(); }, 30000);
    ASSERT_EQ(snap.size(), QSize(720, 576));
    int width = 0, height = 0;
    ASSERT_TRUE(p.graph()->ResizeDirectShowVideo(width, height));
    EXPECT_EQ(QSize(width, height), QSize(720, 576));
    // The measurement tick's picture check reads the graph's picture and its size.
    for (int tick = 0; tick < 10 && (p.largeurTxt->text() != "720" || p.FormatTxt->text() != "4/3"); ++tick) {
        w.clock.advance(200000);
        w.frm->measurement().AfficheMesures();
        w.serveUntil([] { return false; }, 20);
    }
    EXPECT_EQ(p.largeurTxt->text(), "720");
    EXPECT_EQ(p.hauteurTxt->text(), "576");
    EXPECT_EQ(p.FormatTxt->text(), "4/3");

    // A photo taken from the graph's picture is a JPEG at the 4/3 size of the picture's height.
    ASSERT_EQ(p.RgFormat->ItemIndex(), 0);
    w.frm->reports().AskPhoto();
    const QStringList photos = QDir(QString::fromStdString(folder)).entryList({"photoT*.JPG"}, QDir::Files);
    ASSERT_EQ(photos.size(), 1);
    QImageReader photo(QDir(QString::fromStdString(folder)).filePath(photos[0]));
    EXPECT_EQ(photo.format(), "jpeg");
    const QImage photoImage = photo.read();
    EXPECT_EQ(photoImage.size(), QSize(768, 576));

    // The panel shows it: compared at 90 x 72 with every frame ffmpeg decodes from the demo file,
    // the nearest one is close.
    const QImage shown = p.pnlVideo->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    const QImage small = shown.scaled(90, 72, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::string cmd = "ffmpeg -nostdin -loglevel error -i '" + demo +
                            "' -vf scale=90:72:flags=area -f rawvideo -pix_fmt bgra -";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::uint8_t> frame(90 * 72 * 4);
    double best = std::numeric_limits<double>::max();
    int frames = 0;
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) {
        ++frames;
        double sum = 0;
        for (int y = 0; y < 72; ++y)
            for (int x = 0; x < 90; ++x) {
                const QRgb c = small.pixel(x, y);
                const std::uint8_t* f = &frame[static_cast<std::size_t>((y * 90 + x) * 4)];
                sum += std::abs(qBlue(c) - f[0]) + std::abs(qGreen(c) - f[1]) + std::abs(qRed(c) - f[2]);
            }
        best = std::min(best, sum / (90 * 72 * 3));
    }
    ::pclose(pipe);
    EXPECT_GT(frames, 100);
    EXPECT_LT(best, 12.0) << "mean difference per channel to the nearest decoded frame";
}

// The window's own timed picture of the demo stream (MPEG-2 video, MPEG-1 layer II sound), its
// program chosen by the service analysis: the picture report names both codecs.
TEST(ReceiverGraph, picture_report_carries_both_codecs) {
    DemoScenario d;
    ASSERT_NO_FATAL_FAILURE(MakeDemoScenario(d));
    testsupport::ScopedCurrentDir here(d.folder);  // where the report's copy "image.xml" goes
    GraphWindow w(d.text, d.folder + "/MiniVortle");
    w.frm->settings().setProgramFolder(d.folder);
    w.start();
    ASSERT_NO_FATAL_FAILURE(TuneDemoCarrier(w));
    // The analysis names the program and hands its codecs to the graph, which then shows pictures.
    ServiceTables& tables = w.frm->serviceTables();
    ASSERT_TRUE(w.serveUntil([&] { return tables.ShownProgramName() == "VORTLE DEMO"; }, 30000))
        << "program: " << tables.ShownProgramName();
    mediagraph::GraphTools& tools = w.graphs.tools();
    ASSERT_TRUE(w.serveUntil([&] { return !tools.GetDirectShowCurrentImage().isNull(); }, 30000));

    // One timed picture of the video, its report kept as a copy.
    Reports& r = w.frm->reports();
    r.ChoixImage->setItemIndex(0);
    r.SavePictureXMLClick();
    r.btnSnapshotClick();
    ASSERT_FALSE(r.LastImageReport().isEmpty());
    QXmlStreamReader xml(r.LastImageReport());
    QString coding;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("CodageVideo"))
            coding = xml.readElementText();
    EXPECT_EQ(coding.toStdString(), "Mpeg2+MPA");
}

// Each rebuild of the graph (a codec change, a reset, a new program) frees the pipeline it
// replaces with everything it holds (its bus, its elements' buffer pools, its messages): after 50
// rebuilds with the stream playing, the process has the descriptors it had with the first graph,
// and only the pipeline playing is alive; none is once the receiver has closed.
TEST(ReceiverGraph, graph_rebuild_leaks_nothing) {
    DemoScenario d;
    ASSERT_NO_FATAL_FAILURE(MakeDemoScenario(d));
    GraphWindow w(d.text, d.folder + "/MiniVortle");
    w.frm->settings().setProgramFolder(d.folder);
    w.start();
    ASSERT_NO_FATAL_FAILURE(PlayDemoProgram(w));
    mediagraph::GraphTools& tools = w.graphs.tools();
    // A graph counts as playing once it has decoded a picture (its decoders, pools and sinks are
    // all at work then).
    auto playing = [&] { return w.serveUntil([&] { return tools.FramesShown() >= 1; }, 20000); };
    ASSERT_TRUE(playing());
    const int descriptors = OpenDescriptors();
    const std::size_t built = w.graphs.names.size();
    EXPECT_EQ(w.graphs.livePipelines->load(), 1);

    for (int rebuild = 1; rebuild <= 50; ++rebuild) {
        w.p().ChangeVideoCodec();
        ASSERT_TRUE(playing()) << "rebuild " << rebuild << " shows no picture";
    }
    EXPECT_GE(w.graphs.names.size(), built + 50);
    EXPECT_EQ(w.graphs.livePipelines->load(), 1);
    // A pipeline left behind holds at least its bus's wake-up pair; a little room for what the
    // other threads may hold open at this moment.
    EXPECT_LE(OpenDescriptors(), descriptors + 1);

    const auto live = w.graphs.livePipelines;
    w.frm.reset();
    EXPECT_EQ(live->load(), 0);
}
