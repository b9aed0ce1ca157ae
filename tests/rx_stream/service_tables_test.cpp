// The window's service-table analysis and program choice: the analysis timer over the analysis
// ring, Memo2, the six program buttons, program 1's selection, the automatic-choice switch and
// PIDs typed by the operator; and, end to end, the programs of the simulated box's demo stream.
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "RxStreamSupport.h"
#include "common/receiver/settings/ReceiverSettings.h"
#include "common/stream/AnalysisRing.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/ServiceTables.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StreamIntake.h"
#include "receiver/Tuning.h"
#include "sim/StreamSource.h"
#include "sim/signal/SignalStream.h"
#include "sim/scenarios/Builtin.h"
#include "tests/psi/PsiFixtures.h"

using namespace receiver;
using namespace psitest;

namespace {

using rcvtest::Enter;
using rxstream::Click;

std::vector<std::string> Lines(controls::TzcMemo* m) {
    std::vector<std::string> out;
    for (const QString& s : m->Lines().Strings()) out.push_back(s.toStdString());
    return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& s) {
    return std::find(lines.begin(), lines.end(), s) != lines.end();
}

Bytes NullPacket() {
    Bytes p(188, 0xFF);
    p[0] = 0x47;
    p[1] = 0x1F;
    p[2] = 0xFF;
    p[3] = 0x10;
    return p;
}

// `blocks` blocks of null packets: a stream that carries no table.
Bytes NullBlocks(int blocks) {
    Bytes out;
    for (int i = 0; i < 7 * blocks; ++i) {
        const Bytes n = NullPacket();
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

// A stream of `count` programs: odd ones MPEG-2 with MP2, even ones H.264 with AAC, program 3
// audio only; every program named in the SDT. Whole blocks, padded with null packets.
Bytes SomePrograms(unsigned count, const std::string& namePrefix = "Channel ", const std::string& providerPrefix = "Provider") {
    std::vector<std::pair<unsigned, unsigned>> pat;
    std::vector<Bytes> packets;
    std::vector<SdtServiceDef> services;
    std::vector<Bytes> pmts;
    for (unsigned n = 1; n <= count; ++n) {
        const unsigned base = 0x200 + n * 0x10;
        pat.emplace_back(n, base);
        std::vector<EsDef> es;
        if (n != 3) es.push_back({n % 2 ? std::uint8_t{0x02} : std::uint8_t{0x1B}, base + 1, {}});
        es.push_back({n % 2 ? std::uint8_t{0x03} : std::uint8_t{0x0F}, base + 2, {}});
        for (Bytes& p : Packets(base, Section(0x02, n, PmtBody(base + 2, es)))) pmts.push_back(p);
        services.push_back({n, ServiceDescriptor(0x01, providerPrefix + std::to_string(n), namePrefix + std::to_string(n))});
    }
    packets = Packets(0, Section(0x00, 1, PatBody(pat)));
    packets.insert(packets.end(), pmts.begin(), pmts.end());
    for (Bytes& p : Packets(0x11, Section(0x42, 1, SdtBody(services)))) packets.push_back(p);
    Bytes out;
    for (const Bytes& p : packets) out.insert(out.end(), p.begin(), p.end());
    while (out.size() % 1316 || out.size() < 3 * 1316) {
        const Bytes n = NullPacket();
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

Bytes EightPrograms(const std::string& namePrefix = "Channel ", const std::string& providerPrefix = "Provider") {
    return SomePrograms(8, namePrefix, providerPrefix);
}

struct AnalysisWindow {
    rxstream::StreamWindow w{*sim::builtinScenarioText("default"), {}, rxstream::BindStub};
    ServiceTables& t;
    Playback& p;
    AnalysisWindow() : t((w.start(), w.frm->serviceTables())), p(w.frm->playback()) {}

    void fill(const Bytes& ts) { rxstream::FillAnalysisRing(w, ts); }
};

}  // namespace

// More than six programs: Memo2 lists all eight, six buttons take the programs with video in
// program-list order, program 1 is selected once, and the analysis switches itself off.
TEST(ServiceTablesWindow, ListsProgramsFillsSlotsAndSelectsProgram1) {
    AnalysisWindow a;
    ServiceTables& t = a.t;
    ReceiverState& st = a.w.frm->state();
    a.fill(EightPrograms());
    EXPECT_EQ(a.p.AutoPIDbtn->Tag(), 1);
    EXPECT_FALSE(t.GetInfoIni->isEnabled());
    t.TmrAnalyseDVBTimer();

    const auto memo = Lines(t.Memo2);
    const bool fr = a.w.frm->settings().Setting("Langue") == vortle::settings::kFrench;
    EXPECT_EQ(memo.front(), fr ? "nombre de programmes trouvés: 8" : "number of programs found: 8");
    for (const char* line : {"Program1: Channel 1", "Program3: Channel 3", "Type de service : Digital Television Service",
                             "Program8: Channel 8", "Provider : Provider8"})
        EXPECT_TRUE(Has(memo, line)) << line;
    const std::vector<std::string> names{"Channel 1", "Channel 2", "Channel 4", "Channel 5", "Channel 6", "Channel 7"};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(t.ProgramButtons[k]->Caption().toStdString(), names[k]);
        EXPECT_EQ(t.ProgramTable[k].name, names[k]);
        EXPECT_TRUE(t.ProgramButtons[k]->isEnabled()) << k;
    }
    EXPECT_EQ(t.ProgramButtons[0]->EndColor(), 0xF0CAA6u);
    EXPECT_EQ(t.ProgramButtons[1]->EndColor(), 0xC0DCC0u);
    // Program 1 in use: its PIDs, codecs and names.
    EXPECT_EQ(a.p.mskVideoPid->text(), "00529");
    EXPECT_EQ(a.p.mskAudioPid->text(), "00530");
    EXPECT_EQ(st.ChosenVideoPid, 0x211);
    EXPECT_EQ(st.ChosenAudioPid, 0x212);
    EXPECT_EQ(st.VideoCodec, "Mpeg2");
    EXPECT_EQ(st.AudioCodec, "MPA");
    EXPECT_EQ(t.ProgramRcvTxt->text(), "Channel 1");
    EXPECT_EQ(t.ProviderTxt->text(), "Provider1");
    EXPECT_EQ(t.handedOver().videoPid, 0x211);
    EXPECT_EQ(t.handedOver().audioPid, 0x212);
    EXPECT_EQ(t.handedOver().videoCodec, "Mpeg2");
    EXPECT_EQ(t.VideoPidColor, gdi::clWindow);
    // The analysis is over: the switch is off, capture stops, the timer is stopped.
    EXPECT_EQ(a.p.AutoPIDbtn->Tag(), 0);
    EXPECT_FALSE(a.w.frm->stream().ring().Capture());
    EXPECT_FALSE(a.w.frm->TmrAnalyseDVB->isActive());
    EXPECT_TRUE(t.GetInfoIni->isEnabled());

    // Program 4 by its button (slot 3: H.264 with AAC).
    t.ProgramButtons[2]->OnClick();
    EXPECT_EQ(st.ChosenVideoPid, 0x241);
    EXPECT_EQ(t.ChoixCodecVideo->ItemIndex(), 1);
    EXPECT_EQ(t.ChoixCodecAudio->ItemIndex(), 1);
    EXPECT_EQ(t.V_CodecTxt->text(), "S_H264");

    // A new analysis of the same stream while program 1 is shown selects nothing new.
    t.SetProgram1Click();
    const int handOvers = t.handedOver().count;
    t.Memo2->Lines().Clear();
    a.fill(EightPrograms());
    t.TmrAnalyseDVBTimer();
    EXPECT_TRUE(Has(Lines(t.Memo2), "Program8: Channel 8"));
    EXPECT_EQ(t.handedOver().count, handOvers);
}

// Two programs found: program 1 is selected and the buttons of programs 2 to 6 are enabled, so an
// entry the settings file put in a slot beyond the two found stays choosable; the PID counter
// counts the chosen pair whenever it changes; a retune to the same stream shows program 1's names
// again although nothing else changes.
TEST(ServiceTablesWindow, FoundProgramsAreChoosableAndTheirPidsCounted) {
    AnalysisWindow a;
    ServiceTables& t = a.t;
    const vortle::stream::PidCounter& pids = a.w.frm->stream().pids();
    auto& programs = const_cast<vortle::settings::ReceiverSettings&>(a.w.frm->settings().Values()).programs;
    programs = {{"A", "00256", "00257", "H264", "AAC"}, {"B", "00260", "00261", "H264", "AAC"},
                {"C", "00270", "00271", "H264", "AAC"}, {"QO100@BATC", "00300", "00301", "Mpeg2", "MPA"}};
    t.TabloBtnStationCreate();
    t.PidFromIni();
    ASSERT_FALSE(t.ProgramButtons[4]->isEnabled());
    a.fill(SomePrograms(2));
    t.TmrAnalyseDVBTimer();
    for (std::size_t k = 0; k < 6; ++k) EXPECT_TRUE(t.ProgramButtons[k]->isEnabled()) << k;
    EXPECT_EQ(pids.VideoPid.load(), 0x211);
    EXPECT_EQ(pids.AudioPid.load(), 0x212);
    // The settings file's fourth program, beyond the two found.
    t.ProgramButtons[3]->OnClick();
    EXPECT_EQ(t.ProgramRcvTxt->text(), "QO100@BATC");
    EXPECT_EQ(pids.VideoPid.load(), 300);

    t.ProgramButtons[1]->OnClick();
    EXPECT_EQ(pids.VideoPid.load(), 0x221);
    EXPECT_EQ(pids.AudioPid.load(), 0x222);
    a.p.mskVideoPid->setText("00300");
    Enter(a.p.mskAudioPid, "00301");
    EXPECT_EQ(pids.VideoPid.load(), 300);
    EXPECT_EQ(pids.AudioPid.load(), 301);

    t.SetProgram1Click();
    const int handOvers = t.handedOver().count;
    a.w.frm->core().tuning().programTextsCleared.send();
    EXPECT_EQ(t.ProgramRcvTxt->text(), "");
    a.fill(SomePrograms(2));
    t.TmrAnalyseDVBTimer();
    EXPECT_EQ(t.handedOver().count, handOvers);
    EXPECT_EQ(t.ProgramRcvTxt->text(), "Channel 1");
    EXPECT_EQ(t.ProviderTxt->text(), "Provider1");
    EXPECT_EQ(pids.VideoPid.load(), 0x211);
}

// A program's codec names choose the codec items; a name the choices do not have chooses the first
// item, and the audio codec then takes that item's name. The video is named by its first four
// characters, the audio by its first three; the renderer is handed at most five and three.
TEST(ServiceTablesWindow, AProgramsCodecNamesChooseTheCodecItems) {
    AnalysisWindow a;
    ServiceTables& t = a.t;
    const ReceiverState& st = a.w.frm->state();
    struct Case {
        const char *video, *audio;
        int videoItem, audioItem;
        const char *videoKept, *audioKept;
    } cases[] = {
        {"H264", "AAC", 1, 1, "H264", "AAC"},      {"H265", "AC3", 2, 2, "H265", "AC3"},
        {"Mpeg2", "MPA", 0, 0, "Mpeg2", "MPA"},    {"Mpeg1", "mp2", 0, 0, "Mpeg1", "MPA"},
        {"H265-HD", "AC3+", 2, 2, "H265-", "AC3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.video) + "/" + c.audio);
        t.ProgramTable[1] = {"Some", "100", "101", c.video, c.audio, "Someone"};
        t.SetProgramClick(2);
        EXPECT_EQ(t.ChoixCodecVideo->ItemIndex(), c.videoItem);
        EXPECT_EQ(t.ChoixCodecAudio->ItemIndex(), c.audioItem);
        EXPECT_EQ(st.Playback.videoCodec(), c.videoItem);
        EXPECT_EQ(st.Playback.audioCodec(), c.audioItem);
        // The names handed to the renderer.
        EXPECT_EQ(t.handedOver().videoCodec, c.videoKept);
        EXPECT_EQ(t.handedOver().audioCodec, c.audioKept);
    }
}

// Names longer than the displays show: a new analysis of the same stream keeps program 1 as it is.
TEST(ServiceTablesWindow, LongNamesDoNotSelectProgram1Again) {
    AnalysisWindow a;
    ServiceTables& t = a.t;
    const Bytes ts = EightPrograms("A program name longer than the display ", "A provider name longer than the display ");
    a.fill(ts);
    t.TmrAnalyseDVBTimer();
    EXPECT_EQ(t.ProgramRcvTxt->text(), "A program name lo");
    EXPECT_EQ(t.ProviderTxt->text(), "A provider name l");
    const int handOvers = t.handedOver().count;
    ASSERT_GT(handOvers, 0);
    for (int pass = 0; pass < 2; ++pass) {
        a.fill(ts);
        t.TmrAnalyseDVBTimer();
        EXPECT_EQ(t.handedOver().count, handOvers) << pass;
    }
}

// Names in another character table (here UTF-8, table byte 0x15) are shown decoded in Memo2, on
// the buttons (their first ten characters) and as program 1's names, and a new analysis of the same
// stream finds program 1 in use: the comparison is made on the decoded text.
TEST(ServiceTablesWindow, NamesInOtherCharacterTablesAreDecoded) {
    AnalysisWindow a;
    ServiceTables& t = a.t;
    const Bytes ts = EightPrograms("\x15Télé Öst ★ ", "\x15Prøvider ÄÖÜ ");
    a.fill(ts);
    t.TmrAnalyseDVBTimer();
    const auto memo = Lines(t.Memo2);
    EXPECT_TRUE(Has(memo, "Program1: Télé Öst ★ 1"));
    EXPECT_TRUE(Has(memo, "Provider : Prøvider ÄÖÜ 1"));
    EXPECT_EQ(t.ProgramButtons[0]->Caption(), QString::fromUtf8("Télé Öst ★"));
    EXPECT_EQ(t.ProgramTable[0].name, "Télé Öst ★ 1");
    EXPECT_EQ(t.ProgramRcvTxt->text(), QString::fromUtf8("Télé Öst ★ 1"));
    EXPECT_EQ(t.ProviderTxt->text(), QString::fromUtf8("Prøvider ÄÖÜ 1"));
    const int handOvers = t.handedOver().count;
    ASSERT_GT(handOvers, 0);
    a.fill(ts);
    t.TmrAnalyseDVBTimer();
    EXPECT_EQ(t.handedOver().count, handOvers);
}

// The switch: on clears Memo2, starts the capture and disables "Pid du .ini"; off stops it. With
// no program in the ring the analysis waits, then gives up.
TEST(ServiceTablesWindow, AutoPidSwitchAndWaitingForTables) {
    AnalysisWindow a;
    ServiceTables& t = a.t;
    auto& ring = a.w.frm->stream().ring();
    t.Memo2->Lines().Add("old");
    if (a.p.AutoPIDbtn->Tag() == 1) Click(a.p.AutoPIDbtn);
    EXPECT_FALSE(ring.Capture());
    EXPECT_TRUE(t.GetInfoIni->isEnabled());
    Click(a.p.AutoPIDbtn);
    EXPECT_EQ(a.p.AutoPIDbtn->Tag(), 1);
    EXPECT_TRUE(ring.Capture());
    EXPECT_FALSE(t.GetInfoIni->isEnabled());
    EXPECT_TRUE(Lines(t.Memo2).empty());
    EXPECT_FALSE(a.w.frm->state().TSLocked);

    const Bytes nulls = NullBlocks(4);
    a.fill(nulls);
    for (int tick = 0; tick < 21; ++tick) t.TmrAnalyseDVBTimer();
    EXPECT_EQ(Lines(t.Memo2).back(), "waiting for PAT or PMT ....");
    EXPECT_EQ(a.p.AutoPIDbtn->Tag(), 1);
    t.TmrAnalyseDVBTimer();
    EXPECT_EQ(Lines(t.Memo2).back(), "We don't have found all programs");
    EXPECT_EQ(a.p.AutoPIDbtn->Tag(), 0);
    EXPECT_FALSE(ring.Capture());
    // Stream not locked: the ring is kept empty.
    Click(a.p.AutoPIDbtn);
    a.fill(nulls);
    a.w.frm->state().TSLocked = false;
    t.TmrAnalyseDVBTimer();
    EXPECT_EQ(ring.Count(), 0);
}

// PIDs typed by the operator: Enter applies them, a field that is no number stays silver, an audio
// PID of 0 takes the current PMT PID.
TEST(ServiceTablesWindow, OperatorTypesAPidPair) {
    AnalysisWindow a;
    ServiceTables& t = a.t;
    ReceiverState& st = a.w.frm->state();
    a.p.mskAudioPid->setText("00257");
    a.p.mskVideoPid->setText("256");
    EXPECT_EQ(t.VideoPidColor, gdi::clSilver);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(a.p.mskVideoPid, &enter);
    EXPECT_EQ(st.ChosenVideoPid, 256);
    EXPECT_EQ(st.ChosenAudioPid, 257);
    EXPECT_EQ(t.VideoPidColor, gdi::clWindow);
    EXPECT_EQ(t.AudioPidColor, gdi::clWindow);
    EXPECT_EQ(t.handedOver().videoPid, 256);
    EXPECT_EQ(t.handedOver().audioPid, 257);

    Enter(a.p.mskVideoPid, "12a");
    EXPECT_EQ(t.VideoPidColor, gdi::clSilver);
    EXPECT_EQ(st.ChosenVideoPid, 256);
    // Five positions: a longer entry keeps its first five; a number that is no 16-bit PID (or a
    // negative one) stays silver instead of wrapping into another PID.
    for (const char* text : {"99999", "65536", "-0001"}) {
        SCOPED_TRACE(text);
        Enter(a.p.mskVideoPid, text);
        EXPECT_EQ(t.VideoPidColor, gdi::clSilver);
        EXPECT_EQ(st.ChosenVideoPid, 256);
    }
    Enter(a.p.mskVideoPid, "0026100000");
    EXPECT_EQ(a.p.mskVideoPid->text(), "00261");
    EXPECT_EQ(st.ChosenVideoPid, 261);
    EXPECT_EQ(t.VideoPidColor, gdi::clWindow);

    t.analysis().CurrentPmtPid = 0x1000;
    a.p.mskVideoPid->setText("00300");
    Enter(a.p.mskAudioPid, "00000");
    EXPECT_EQ(st.ChosenVideoPid, 300);
    EXPECT_EQ(st.ChosenAudioPid, 0x1000);
    EXPECT_EQ(t.handedOver().audioPid, 0x1000);
}

// The settings' program list fills the slots without selecting one; an empty slot's button
// selects "Station" and N with the pair 0/0.
TEST(ServiceTablesWindow, ProgramsFromTheSettingsAndAnEmptySlot) {
    AnalysisWindow a;
    ServiceTables& t = a.t;
    ReceiverState& st = a.w.frm->state();
    auto& programs = const_cast<vortle::settings::ReceiverSettings&>(a.w.frm->settings().Values()).programs;
    programs = {{"QO100@BATC", "00256", "00257", "H264", "AAC"}, {"LongStationName", "00300", "00301", "Mpeg2", "MPA"}};
    t.TabloBtnStationCreate();
    t.PidFromIni();
    EXPECT_EQ(t.ProgramButtons[0]->Caption().toStdString(), "QO100");
    EXPECT_EQ(t.ProgramButtons[1]->Caption().toStdString(), "LongStatio");
    EXPECT_TRUE(t.ProgramButtons[0]->isEnabled());
    EXPECT_FALSE(t.ProgramButtons[2]->isEnabled());
    EXPECT_EQ(t.ProgramButtons[0]->EndColor(), 0xC0DCC0u);
    EXPECT_EQ(t.ProgramTable[0].provider, "init");
    t.ProgramButtons[0]->OnClick();
    EXPECT_EQ(st.ChosenVideoPid, 256);
    EXPECT_EQ(t.ProgramRcvTxt->text(), "QO100@BATC");
    EXPECT_EQ(t.ProviderTxt->text(), "init");

    t.ProgramTable[4] = {};
    t.SetProgram5Click();
    EXPECT_EQ(t.ProgramRcvTxt->text(), "Station5");
    EXPECT_EQ(t.ProviderTxt->text(), "- - - - - ");
    EXPECT_EQ(st.ChosenVideoPid, 0);
    EXPECT_EQ(st.ChosenAudioPid, 0);
    EXPECT_EQ(a.p.mskVideoPid->text(), "00256");  // the fields are left as they were
    EXPECT_EQ(st.AudioCodec, "MPA");
}

// End to end: the default scenario looping the demo stream locks, and Memo2 lists the stream's
// service name, provider and program 1's PIDs as ffprobe reports them for the same file.
TEST(ServiceTablesWindow, receiver_lists_programs_of_stream) {
    if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    TempDir dir;
    const std::filesystem::path demo = dir.path / "demo.ts";
    const char* home = std::getenv("HOME");
    const std::filesystem::path made = std::filesystem::path(home ? home : "") / ".local/state/minivortle-sim/demo.ts";
    std::error_code ec;
    // A copy: other tests may make the shared file again while this one runs.
    if (!std::filesystem::copy_file(made, demo, ec)) {
        if (!HaveTool("ffmpeg")) GTEST_SKIP() << "no demo stream and no ffmpeg to make it";
        const std::string cmd = std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/make-demo-stream '" + demo.string() + "' >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    const auto probed = Probe(demo);
    ASSERT_EQ(probed.size(), 1u);
    const ProbedProgram& expected = probed.begin()->second;

    std::string scenario = *sim::builtinScenarioText("default");
    const auto at = scenario.find("file = demo.ts");
    ASSERT_NE(at, std::string::npos);
    scenario.replace(at, 14, "file = " + demo.string());
    rxstream::StreamWindow w(scenario, {}, rxstream::BindStub);
    auto* source = dynamic_cast<sim::LockedStreamSource*>(w.box->streamSource(0).get());
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->loopsFile());
    w.start();
    ServiceTables& t = w.frm->serviceTables();
    Playback& p = w.frm->playback();
    ReceiverState& st = w.frm->state();
    if (p.AutoPIDbtn->Tag() == 0) Click(p.AutoPIDbtn);

    Tuning& tu = w.frm->tuning();
    Enter(tu.mskSymbolRate, "01500");
    Enter(tu.MskLNBOffset, "00000000");
    Enter(tu.mskFrequency, "01255000");
    const std::string videoLine = "Video Pid : " + std::to_string(expected.videoPid);
    // The measurement tick every 200 ms of box time with the stream those 200 ms bring, the
    // analysis timer whenever it runs, and the stream thread's calls served in between; at most
    // 60 s of box time.
    bool listed = false;
    for (int tick = 0; tick < 300 && !listed; ++tick) {
        ASSERT_TRUE(w.tickWithStream()) << "the stream thread stalled at tick " << tick;
        if (w.frm->TmrAnalyseDVB->isActive()) t.TmrAnalyseDVBTimer();
        listed = Has(Lines(t.Memo2), videoLine);
    }
    const auto memo = Lines(t.Memo2);
    ASSERT_TRUE(listed) << "Memo2 has " << memo.size() << " lines";
    EXPECT_TRUE(Has(memo, "Program1: " + expected.serviceName));
    EXPECT_TRUE(Has(memo, "Provider : " + expected.serviceProvider));
    EXPECT_TRUE(Has(memo, "PMt Pid : " + std::to_string(expected.pmtPid)));
    EXPECT_TRUE(Has(memo, "Audio Pid : " + std::to_string(expected.audioPid)));
    EXPECT_TRUE(Has(memo, "Video Codec : " + ReceiverCodec(expected.videoCodec)));
    EXPECT_EQ(st.ChosenVideoPid, expected.videoPid);
    EXPECT_EQ(st.ChosenAudioPid, expected.audioPid);
    EXPECT_EQ(t.ProgramTable[0].name, expected.serviceName);
    EXPECT_EQ(p.AutoPIDbtn->Tag(), 0);

    w.find<controls::TzGradBtn>("BtnQuitter")->OnClick();
    EXPECT_FALSE(w.frm->GetTSThread);
}

// The hex view of the ring marks the table packets; "reset%" starts a new analysis.
TEST(ServiceTablesWindow, HexViewAndForcedNewAnalysis) {
    AnalysisWindow a;
    ServiceTables& t = a.t;
    const Bytes ts = EightPrograms();
    a.fill(ts);
    t.VoirBufferDVBtableBtn->OnClick();
    EXPECT_FALSE(t.MemoBuffer->isHidden());
    const auto lines = Lines(t.MemoBuffer);
    const std::size_t packets = ts.size() / 188;
    ASSERT_EQ(lines.size(), packets + 1 + 8 + 1);  // a mark for the PAT, the eight PMTs and the SDT
    EXPECT_EQ(lines[0], ">>>>>>>>>>>>>>>>PAT<<<<<<<<<<<<<<<<<<<");
    EXPECT_EQ(lines[1].substr(0, 16), "$47 $40 $00 $10 ");
    EXPECT_EQ(lines[1].size(), 188u * 4);
    EXPECT_EQ(lines[2], "****************PMT");

    t.TmrAnalyseDVBTimer();
    ASSERT_EQ(t.analysis().ProgramsFound(), 8);
    EXPECT_FALSE(a.w.frm->stream().ring().Capture());
    t.ForceAnalyseDVBTimer();
    EXPECT_TRUE(a.w.frm->stream().ring().Capture());
    EXPECT_FALSE(a.w.frm->stream().ring().AnalysisDone());
    EXPECT_EQ(a.w.frm->stream().ring().Count(), 0);
    EXPECT_EQ(t.analysis().ProgramsFound(), 0);
    EXPECT_FALSE(t.analysis().PatParsed());
}

// A "ReInit" counts the analysis's ticks afresh: with the automatic choice off in the settings, an
// analysis that gave up, then "ReInit" and "reset%", the next analysis waits its 21 ticks for the
// tables again before it gives up.
TEST(ServiceTablesWindow, reinit_restarts_the_analysis_count) {
    const std::string folder = boxtest::freshFolder("vortle-rx-analysis-");
    std::ofstream(std::filesystem::path(folder) / "minivortleConfig.ini", std::ios::binary) << "[PIDs]\r\nAutoPID=no\r\n";
    rxstream::StreamWindow w{*sim::builtinScenarioText("default"), {}, rxstream::BindStub};
    w.frm->settings().setProgramFolder(folder);
    w.start();
    ServiceTables& t = w.frm->serviceTables();
    t.SetLampSource([](vortle::session::Lamp l) {
        return l == vortle::session::Lamp::StreamThread || l == vortle::session::Lamp::ViterbiOrLdpc;
    });
    const Bytes nulls = NullBlocks(4);
    // "reset%" starts an analysis of a stream that carries no table.
    auto resetPercent = [&] {
        w.frm->measurement().RestPurcentBtn->OnClick();
        w.frm->state().TSLocked = true;
        auto& ring = w.frm->stream().ring();
        for (std::size_t at = 0; at + 1316 <= nulls.size(); at += 1316) ring.OfferBlock(nulls.data() + at);
    };
    auto ticks = [&](int n) {
        for (int tick = 0; tick < n; ++tick) t.TmrAnalyseDVBTimer();
        return Lines(t.Memo2).back();
    };
    resetPercent();
    ASSERT_EQ(ticks(22), "We don't have found all programs");
    ASSERT_EQ(w.frm->playback().AutoPIDbtn->Tag(), 0);
    // (The setting keeps the re-initialisation's tuning from switching the automatic choice on,
    // which would start a new count by itself.)
    w.frm->settings().FullInitialisation();
    ASSERT_EQ(w.frm->playback().AutoPIDbtn->Tag(), 0);
    resetPercent();
    EXPECT_EQ(ticks(1), "waiting for PAT or PMT ....");
    EXPECT_EQ(ticks(20), "waiting for PAT or PMT ....");
    EXPECT_EQ(ticks(1), "We don't have found all programs");
}

// The player plays the program of the chosen PIDs: the stream's tables name the program whose map
// lists them, the player's media is opened with it, and a player that plays another one is opened
// again on it (stopped, then made anew). The same program again, PIDs that no program lists, the
// tables of the stream of an earlier tuning and a stream of a single program give no program: the
// player is left as it is, and a player made then makes its own choice.
TEST(ServiceTablesWindow, player_opens_the_program_of_the_chosen_pids) {
    AnalysisWindow a;
    ServiceTables& t = a.t;
    Playback& p = a.p;
    // What the calls from `at` on did to the player: stopped it, opened a media, asked a program.
    auto opened = [](std::size_t at) {
        std::vector<std::string> out;
        for (const std::string& c : rxstream::CallsFrom(at)) {
            if (c == "stop") out.push_back("stop");
            if (c.rfind("media_new_location ", 0) == 0) out.push_back("open");
            if (c.rfind("media_add_option :program", 0) == 0) out.push_back(c.substr(17));
        }
        return out;
    };
    using Steps = std::vector<std::string>;
    // Programs 1 to 4 (3 sound only): the slots hold 1, 2 and 4.
    a.fill(SomePrograms(4));
    t.TmrAnalyseDVBTimer();
    ASSERT_EQ(t.ProgramTable[1].videoPid, "545");

    // Chosen before the player is made: the player opens on it.
    t.ProgramButtons[1]->OnClick();
    std::size_t at = rxstream::Stub().calls.size();
    p.VLC_btnPlayClick();
    EXPECT_EQ(opened(at), (Steps{"open", ":program=2"}));
    EXPECT_EQ(rxstream::CallsFrom(at)[4], "media_add_option :program=2");  // after the decoding and cache options
    p.VLC_btnPlayClick();

    struct Case {
        const char* what;
        std::function<void()> choose;
        Steps steps;
    } cases[] = {
        {"the same program", [&] { t.ProgramButtons[1]->OnClick(); }, {}},
        {"another program", [&] { t.ProgramButtons[2]->OnClick(); }, {"stop", "open", ":program=4"}},
        {"PIDs no program lists", [&] { p.mskVideoPid->setText("00999"); Enter(p.mskAudioPid, "00998"); }, {}},
        {"sound only, typed", [&] { p.mskVideoPid->setText("00000"); Enter(p.mskAudioPid, "00562"); },
         {"stop", "open", ":program=3"}},
        {"back to the first", [&] { t.ProgramButtons[0]->OnClick(); }, {"stop", "open", ":program=1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        at = rxstream::Stub().calls.size();
        c.choose();
        EXPECT_EQ(opened(at), c.steps);
        EXPECT_TRUE(p.PlayerExists());
        p.VLC_btnPlayClick();
    }

    // A new tuning without the automatic choice: the tables read describe the stream before it.
    a.w.frm->settings().settingsStore().Set("AutoPID", "no");
    a.w.tuneToTheCarrier();
    EXPECT_FALSE(p.PlayerExists());
    at = rxstream::Stub().calls.size();
    p.VLC_btnPlayClick();
    EXPECT_EQ(opened(at), (Steps{"open"}));

    // A stream of one program: the player has no other to choose.
    a.fill(SomePrograms(1));
    at = rxstream::Stub().calls.size();
    t.TmrAnalyseDVBTimer();
    EXPECT_EQ(t.ProgramTable[0].name, "Channel 1");
    EXPECT_TRUE(opened(at).empty());
    p.VLC_btnStopClick();
    at = rxstream::Stub().calls.size();
    p.VLC_btnPlayClick();
    EXPECT_EQ(opened(at), (Steps{"open"}));
}
