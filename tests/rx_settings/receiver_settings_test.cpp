/*
 * Tests the receiver's settings: first the single-key conversions, called directly on text, then a
 * full initialisation run over settings files in a temporary folder. The conversion tests pass
 * each case a fresh Log, whose callback collects every complaint, and compare the converted value
 * with the whole list of lines logged. The FullInitialisationTest fixture builds a context that
 * points at its folder. It runs a ReceiverFullInitialisation with an optional fake user area and a
 * window, then inspects settings(), store(), stepsRun() and the log. A rerun that models "ReInit"
 * calls init->Run on the same object, so the values the last run left can be checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/calibration/PpmRecord.h"
#include "common/stream/Recorder.h"
#include "common/receiver/settings/ReceiverFullInitialisation.h"
#include "common/receiver/settings/ReceiverSettings.h"
#include "common/settings/Numbers.h"
#include "tests/settings/FakeUserArea.h"
#include "tests/settings/TempFolder.h"
#include "tests/support/NimNumbers.h"

using namespace vortle::settings;

namespace {

// Keeps every line passed to the log callback in arrival order, so a test can compare the exact
// sequence, duplicates included.
struct Log {
    std::vector<std::string> lines;
    // The callback captures this, so the Log must outlive whatever holds the callback; the fixture
    // declares log before init, so init is destroyed first.
    vortle::MemoLog fn() {
        return [this](const std::string& l) { lines.push_back(l); };
    }
};

// ---- Key conversions ----

TEST(ReceiverKeys, PlayerBatchClampedWithItsBadNumberFallback) {
    // Each case gives the text read, the blocks expected and whether "bad buffer number" is
    // logged. The numbers fit the value being taken as its low 16 bits: "65546" leaves 10, and
    // "-3" becomes 65533, which is clamped to 30. "1" and "0" rise to 2 without a line. Only text
    // that does not read ("word", empty, "10 " with a trailing space) logs, and it gives 6.
    const struct {
        const char* text;
        int blocks;
        bool logged;
    } cases[] = {{"10", 10, false}, {"1", 2, false}, {"0", 2, false}, {"31", 30, false}, {"-3", 30, false},
                 {"65546", 10, false}, {"word", 6, true}, {"", 6, true}, {"10 ", 6, true}};
    // A fresh Log per case keeps one case's lines out of the next case's comparison.
    for (const auto& c : cases) {
        Log log;
        const PlayerBatch b = ConvertTotalbuffers(c.text, log.fn());
        EXPECT_EQ(b.blocks, c.blocks) << c.text;
        // Bytes are blocks times 1316, so 10 blocks give 13160; the default run shows this as
        // "13160 bytes".
        EXPECT_EQ(b.bytes, c.blocks * 1316) << c.text;
        EXPECT_EQ(b.text, std::to_string(c.blocks * 1316) + " bytes") << c.text;
        EXPECT_EQ(log.lines, c.logged ? std::vector<std::string>{"bad buffer number"} : std::vector<std::string>{}) << c.text;
    }
}

// A call sign is cut to 8 characters. One that begins with a number of 10 or more becomes "NO
// CALL": "12ABC" and "10" do, while "05ABC" and "9X" are kept. "-5ABC" counts as 65531. The cut
// counts characters, so a multibyte letter before the cut stays whole.
TEST(ReceiverKeys, CallSignCutAndNoCallRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"ABCDEFGHIJ", "ABCDEFGH"}, {"12ABC", "NO CALL"}, {"10", "NO CALL"}, {"05ABC", "05ABC"}, {"9X", "9X"},
        {"1ABC", "1ABC"}, {"F6ABC", "F6ABC"}, {"", ""}, {"-5ABC", "NO CALL"},  // -5 is 65531 in 16 bits
        {"Fran\xC3\xA7oisXY", "Fran\xC3\xA7ois"}};                              // characters, not bytes
    for (const auto& [in, out] : cases) EXPECT_EQ(ConvertCallSign(in), out) << in;
}

// Separators, ".." parts and spaces are dropped from the call sign, so "../../x" gives "x" and
// "TE/ST ca" gives "TESTca". Each changed name logs one line, and "F6ABC" logs nothing.
TEST(ReceiverKeys, CallSignInFileNamesCannotLeaveTheWorkingFolder) {
    Log log;
    EXPECT_EQ(CallSignForFileName("F6ABC", log.fn()), "F6ABC");
    EXPECT_TRUE(log.lines.empty());
    const struct {
        const char* call;
        const char* name;
    } cases[] = {{"F6ABC/P", "F6ABCP"}, {"../../x", "x"}, {"/etc", "etc"}, {"a\\b", "ab"}, {"TE/ST ca", "TESTca"}};
    for (const auto& c : cases) {
        Log l;
        EXPECT_EQ(CallSignForFileName(c.call, l.fn()), c.name) << c.call;
        // The announced name is the prefix the recorder gives its files.
        EXPECT_EQ(l.lines, std::vector<std::string>{"OM_ID holds characters a file name cannot take: files are named with " +
                                                    vortle::stream::ReceiverRecordingPrefix(c.call)})
            << c.call;
        // The recorder's prefix is the cleaned name plus "_", so the name logged and the files
        // written agree.
        EXPECT_EQ(vortle::stream::ReceiverRecordingPrefix(c.call), std::string(c.name) + "_");
    }
}

// Counts 7 to 10 are lowered to 6, and anything above 10, negative or unreadable gives no value.
// "259" gives 3, as if only its low 8 bits were kept; by the same reading "-1" is 255 and gives no
// value.
TEST(ReceiverKeys, ProgramCount) {
    // Nothing: unreadable or above 10, which gives no program.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0}, {"3", 3}, {"6", 6}, {"7", 6}, {"8", 6}, {"10", 6}, {"11", std::nullopt}, {"-1", std::nullopt},
        {"259", 3}, {"x", std::nullopt}};
    for (const auto& [in, n] : cases) EXPECT_EQ(ConvertProgramCount(in), n) << in;
}

// Only "yes", exactly, adds instances minus one to the port: 1234 with 3 instances gives 1236,
// while "Yes", 0 or 1 instance add nothing. "$10" reads as hexadecimal 16. A missing or empty key
// starts from 1234. A port outside 1 to 65535, or one that does not read, is logged and replaced
// by 1234 plus the increment: "65535" with 2 instances would be 65536, so 1235 is used.
TEST(ReceiverKeys, OutputPortWithTheInstanceCount) {
    const struct {
        const char* autoInc;
        std::optional<std::string> port;  // the text in the file (none: the key is missing)
        int instances, expected;
        const char* logged;  // the line, or none
    } cases[] = {
        {"yes", "1234", 3, 1236, nullptr}, {"no", "1234", 3, 1234, nullptr}, {"yes", "1234", 1, 1234, nullptr},
        {"yes", "1234", 0, 1234, nullptr}, {"Yes", "1234", 3, 1234, nullptr}, {"yes", "65534", 2, 65535, nullptr},
        {"no", "$10", 1, 16, nullptr}, {"yes", std::nullopt, 2, 1235, nullptr}, {"no", "", 1, 1234, nullptr},
        {"yes", "65535", 2, 1235, "bad value for TS_Port in MinivortleConfig.ini: 65536 is no UDP port, 1235 used"},
        {"no", "0", 1, 1234, "bad value for TS_Port in MinivortleConfig.ini: 0 is no UDP port, 1234 used"},
        {"no", "-5", 1, 1234, "bad value for TS_Port in MinivortleConfig.ini: -5 is no UDP port, 1234 used"},
        {"no", "70000", 1, 1234, "bad value for TS_Port in MinivortleConfig.ini: 70000 is no UDP port, 1234 used"},
        // A value that does not read is reported the same way.
        {"no", "abc", 1, 1234, "bad value for TS_Port in MinivortleConfig.ini: abc is no UDP port, 1234 used"},
        {"yes", "12x", 3, 1236, "bad value for TS_Port in MinivortleConfig.ini: 12x is no UDP port, 1236 used"},
    };
    for (const auto& c : cases) {
        // Labels any failure with the port text, or "(missing)" when the key is absent.
        SCOPED_TRACE(c.port.value_or("(missing)"));
        Log log;
        // The file name given to FileValues is the one quoted in each complaint line.
        vortle::settings::BadValues bad(log.fn());
        EXPECT_EQ(ComputeOutputPort(c.autoInc, c.port, c.instances, vortle::settings::FileValues(bad, "MinivortleConfig.ini")),
                  c.expected);
        EXPECT_EQ(log.lines, c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
    }
}

// 125 and 300 are accepted; 250 is not one of the allowed times and falls to 200, which is item 1.
TEST(ReceiverKeys, RefreshVideoModeDvbModeAndRenderer) {
    EXPECT_EQ(ConvertRefreshTime("125").milliseconds, 125);
    EXPECT_EQ(ConvertRefreshTime("300").item, 2);
    EXPECT_EQ(ConvertRefreshTime("250").milliseconds, 200);
    EXPECT_EQ(ConvertRefreshTime("250").item, 1);

    // Each pair is (zoomItem, displayFormat). "257" behaves as "1", while 6, 0 and text give no
    // mode.
    const std::pair<const char*, std::optional<std::pair<int, int>>> modes[] = {
        {"1", std::pair{1, 0}}, {"2", std::pair{2, 1}}, {"4", std::pair{2, 3}}, {"5", std::pair{0, 0}},
        {"257", std::pair{1, 0}}, {"6", std::nullopt}, {"0", std::nullopt}, {"x", std::nullopt}};
    for (const auto& [in, out] : modes) {
        const auto v = ConvertVideoMode(in);
        ASSERT_EQ(v.has_value(), out.has_value()) << in;
        if (v) {
            EXPECT_EQ(std::pair(v->zoomItem, v->displayFormat), *out) << in;
        }
    }

    EXPECT_EQ(DvbModeSelection("DVBS"), (std::vector<int>{1, 0}));
    EXPECT_EQ(DvbModeSelection("DVBS2"), (std::vector<int>{0, 1}));
    EXPECT_EQ(DvbModeSelection("AUTO"), (std::vector<int>{0, 2}));
    // Matching is case-sensitive, so "dvbs" and "Auto" give an empty selection; the full run then
    // leaves the DVB group as it was.
    EXPECT_TRUE(DvbModeSelection("dvbs").empty());
    EXPECT_TRUE(DvbModeSelection("Auto").empty());

    // "G" chooses the graph and locks it; "VG" chooses the media player unlocked. Only the
    // spelling "Graph" counts as the built-in value.
    EXPECT_EQ(ConvertRenderer("G").renderer, Renderer::Graph);
    EXPECT_TRUE(ConvertRenderer("G").locked);
    EXPECT_FALSE(ConvertRenderer("VG").locked);
    EXPECT_EQ(ConvertRenderer("VG").renderer, Renderer::MediaPlayer);
    // The built-in value: the graph the window shows chosen, unlocked.
    EXPECT_EQ(ConvertRenderer("Graph").renderer, Renderer::Graph);
    EXPECT_FALSE(ConvertRenderer("Graph").locked);
    EXPECT_TRUE(ConvertRenderer("Graph").builtIn);
    EXPECT_FALSE(ConvertRenderer("GV").builtIn);
}

// The expected bar position depends on the tuner that the NIM number selects. Out-of-range gains
// land at a tuner-specific place: "18" on NIM 4 gives 0, and "20" on NIM 3 gives 7. NIMs 5 to 7
// also ask for the TS-cross step afterwards. NIM 0 has no tuner and no bar position.
TEST(ReceiverKeys, BasebandGainByNimType) {
    const struct {
        const char* g;
        int nim;
        std::optional<int> position;
        hw::TunerKind tuner;
        bool tsCross;
    } cases[] = {
        {"9", 1, 4, hw::TunerKind::STV6110, false},   {"-1", 1, 0, hw::TunerKind::STV6110, false},
        {"18", 4, 0, hw::TunerKind::STV6110, false},  {"-10", 3, 2, hw::TunerKind::STB6100, false},
        {"-12", 3, 7, hw::TunerKind::STB6100, false}, {"14", 3, 14, hw::TunerKind::STB6100, false},
        {"20", 3, 7, hw::TunerKind::STB6100, false},  {"16", 2, 8, hw::TunerKind::STV6111, false},
        {"4", 5, 2, hw::TunerKind::STV6120, true},    {"0", 6, 0, hw::TunerKind::STV6120, true},
        {"6", 7, 3, hw::TunerKind::STV6111, true},    {"6", 0, std::nullopt, hw::TunerKind::None, false}};
    for (const auto& c : cases) {
        const auto r = ConvertBasebandGain(c.g, Nim(c.nim));
        ASSERT_TRUE(r) << c.g << " nim " << c.nim;
        EXPECT_FALSE(r->automatic);
        EXPECT_EQ(r->trackBarPosition, c.position) << c.g << " nim " << c.nim;
        EXPECT_EQ(r->tuner, c.tuner) << c.g << " nim " << c.nim;
        EXPECT_EQ(r->thenSetTScroise, c.tsCross) << c.g << " nim " << c.nim;
    }
    // On NIM 3, "1" means automatic gain, with no bar position; "auto" does not read at all and
    // gives nothing.
    EXPECT_TRUE(ConvertBasebandGain("1", Nim(3))->automatic);
    EXPECT_FALSE(ConvertBasebandGain("1", Nim(3))->trackBarPosition);
    EXPECT_FALSE(ConvertBasebandGain("auto", Nim(1)));
}

// With the switch at "0" the low-rate threshold is 180 kS/s (179 is low, 180 is not). Any other
// switch text, "no" included, uses 6500.
TEST(ReceiverKeys, SymbolRateAndLowSymbolRateThreshold) {
    const struct {
        const char* sr;
        const char* lowSwitch;
        bool low;
    } cases[] = {{"179", "0", true}, {"180", "0", false}, {"6499", "1", true}, {"6500", "1", false}, {"250", "no", true}};
    for (const auto& c : cases) {
        const auto s = ConvertSymbolRate(c.sr, c.lowSwitch);
        ASSERT_TRUE(s) << c.sr;
        EXPECT_EQ(s->lowSymbolRate, c.low) << c.sr << " / " << c.lowSwitch;
    }
    // The field is zero-padded to five digits; "65786" keeps its low 16 bits, 65786 - 65536 = 250,
    // giving "00250". Trailing letters such as "250k" are rejected.
    EXPECT_EQ(ConvertSymbolRate("0250", "0")->fieldText, "00250");
    EXPECT_EQ(ConvertSymbolRate("65786", "0")->fieldText, "00250");  // low 16 bits
    EXPECT_FALSE(ConvertSymbolRate("250k", "0"));
}

// ---- Full initialisation ----

class FullInitialisationTest : public ::testing::Test {
protected:
    // The temp folder is the program folder, and NIM 1 is used unless a test changes it; all other
    // fields keep their defaults.
    FullInitialisationContext Context() const {
        FullInitialisationContext c;
        c.programFolder = dir.path();
        c.nimType = Nim(1);
        return c;
    }
    // Each call makes a new ReceiverFullInitialisation, so nothing carries over. A null eeprom
    // means no user area is read.
    void Run(const FullInitialisationContext& c, vortle::calibration::UserAreaSource* eeprom = nullptr) {
        init = std::make_unique<ReceiverFullInitialisation>(eeprom, log.fn());
        init->Run(c, window);
    }
    // Checks the names recorded by the last run, so a test can tell which board- or
    // setting-dependent steps were taken.
    bool StepRan(const std::string& name) const {
        return std::find(init->stepsRun().begin(), init->stepsRun().end(), name) != init->stepsRun().end();
    }

    vortle::test::TempFolder dir;
    Log log;
    FullInitialisationWindow window;
    // Replaced on each Run; the tests that model "ReInit" call init->Run directly to keep this
    // object.
    std::unique_ptr<ReceiverFullInitialisation> init;
};

// With no file every key takes its built-in value, both in settings() and in the key store, and
// the log holds only the separator lines, the four adjustments and the six C/N minima.
TEST_F(FullInitialisationTest, WithoutSettingsFilesEveryDefaultHolds) {
    Run(Context());
    const ReceiverSettings& s = init->settings();
    EXPECT_TRUE(s.french);
    EXPECT_EQ(s.batch.text, "13160 bytes");
    EXPECT_EQ(s.callSign, "NO-INI");
    EXPECT_EQ(s.freqPresets[0].value, "01255000");
    EXPECT_EQ(s.freqPresets[0].offset, "00000000");
    EXPECT_EQ(s.freqPresets[0].fplug, "A");
    EXPECT_EQ(s.freqPresets[0].tone22kHz, "Off");
    EXPECT_EQ(s.freqPresets[4].text, "11597 MHz");
    EXPECT_EQ(s.qo100SrPresets[8], "0025");
    ASSERT_TRUE(s.symbolRate);
    EXPECT_EQ(s.symbolRate->fieldText, "00250");
    EXPECT_FALSE(s.symbolRate->lowSymbolRate);
    EXPECT_EQ(s.dvbModeSelection, (std::vector<int>{1, 0}));
    EXPECT_TRUE(s.qo100PanelOn);
    EXPECT_TRUE(s.autoPid);
    EXPECT_EQ(s.calibration.display, "0.00 (i)");
    EXPECT_EQ(s.tsPort, 1234);
    EXPECT_EQ(s.tsAddrUdp, "230.0.0.1");
    EXPECT_TRUE(s.programs.empty());
    EXPECT_EQ(s.cnrMinimumText[0], "1.7dB");
    EXPECT_EQ(s.cnrMinimum[5], 5.8);
    // Other parts read the store by key name, without regard to case.
    EXPECT_EQ(init->store().Text("Freq1Value"), "01255000");
    EXPECT_EQ(init->store().Text("freq4offset"), "00000010");
    EXPECT_EQ(init->store().Text("CNRmini_S_23"), "3.3dB");
    EXPECT_EQ(init->store().Text("TS_Port"), "1234");
    EXPECT_EQ(init->store().Text("Locator"), std::string(kDefaultLocator));

    const std::string x = XLine();
    EXPECT_EQ(log.lines, (std::vector<std::string>{x, "AdjustQPSK: 0.00", "Adjust8PSK: 0.00", "Adjust16APSK: 0.00",
                                                   "Adjust32APSK: 0.00", x, "CNRmini_12: 1.70", "CNRmini_23: 3.30",
                                                   "CNRmini_34: 4.20", "CNRmini_56: 5.10", "CNRmini_67: 5.50",
                                                   "CNRmini_78: 5.80", x}));
}

// One file holds several bad values, with a byte-order mark and CRLF line ends. Each bad value
// must log at its own point in the run, not grouped together. The blank user area logs that it
// holds no PPM record, and the file's ppm "1,5" does not read either, so 0 is used. "0.25" for
// 8PSK reads and is logged as 0.25.
TEST_F(FullInitialisationTest, UnreadableValuesLogInTheOrderOfTheRun) {
    dir.Write("minivortleConfig.ini",
              "\xEF\xBB\xBF[TSbuffer]\r\nTotalbuffers=many\r\n[NIMcalibration]\r\nCalibration_ppm=1,5\r\n"
              "[Report]\r\nS2_8PSK_adjust=0.25\r\nCNRmini_S_34=x\r\n[buttons]\r\nTsErrorBit_switch=on\r\n"
              "[Position]\r\nXposition=left\r\nYPosition=20\r\n[Display]\r\nOLED=yes\r\n");
    FullInitialisationContext c = Context();
    c.board.pro = true;
    c.debugPanelVisible = true;
    // 150 zero bytes: a user area of the right size that holds no calibration record.
    vortle::test::FakeUserArea blank(std::vector<std::uint8_t>(150, 0));
    Run(c, &blank);

    // Separator line, and the 46-star line printed around the user-area result.
    const std::string x = XLine(), stars(46, '*');
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "bad buffer number",
                  "bad value for Totalbuffers in minivortleConfig.ini: many is no number of blocks (2 to 30), 6 used", x,
                  "Eeprom user Size: 150", stars, "no PPM value in EEprom", stars,
                  "error reading Calibration ppm in minivortleConfig.ini",
                  "bad value for Calibration_ppm in minivortleConfig.ini: 1,5 is no calibration in ppm (-1000 to 1000), 0 used",
                  "AdjustQPSK: 0.00", "Adjust8PSK: 0.25", "Adjust16APSK: 0.00", "Adjust32APSK: 0.00", x,
                  "CNRmini_12: 1.70", "CNRmini_23: 3.30", "error reading CNRmini_S_34 in minivortleConfig.ini",
                  "bad value for CNRmini_S_34 in minivortleConfig.ini: x is no C/N in dB (-100 to 100), 4.2 used",
                  "CNRmini_56: 5.10", "CNRmini_67: 5.50", "CNRmini_78: 5.80", x,
                  "bad value for TsErrorBit_switch in minivortleConfig.ini: on is no TS error bit item (0 or 1), the "
                  "group kept",
                  x, "                  External display detection",
                  "lancement de mskSymbolRateChange_SR1 avec Maj de LowSRcheck par le .ini",
                  // The window's place once it is laid out.
                  "bad value for Xposition in minivortleConfig.ini: left is no window position (0 or more), 0 used",
                  "fin de FULL INITIALISATION *******************************************", x}));
    // Unreadable values take their defaults: 6 blocks, and 4.2 for CNRmini_S_34, which is also
    // written back to the store as "4.2dB". The X position takes 0 while the readable Y of 20 is
    // kept.
    const ReceiverSettings& s = init->settings();
    EXPECT_EQ(s.batch.blocks, 6);
    EXPECT_EQ(s.calibration.display, "0.00 (i)");
    EXPECT_EQ(s.cnrMinimum[2], 4.2);
    EXPECT_EQ(s.cnrMinimumText[2], "4.2dB");
    EXPECT_EQ(init->store().Text("CNRmini_S_34"), "4.2dB");
    EXPECT_EQ(s.xPosition, 0);
    EXPECT_EQ(s.yPosition, 20);
    EXPECT_FALSE(s.tsErrorBitItem);
    // An unreadable TS error bit leaves the group untouched, so its step is not run at all.
    EXPECT_FALSE(StepRan("ApplyTsErrorBit"));
    EXPECT_TRUE(s.oled);
    EXPECT_TRUE(s.externalDisplay);
    EXPECT_TRUE(StepRan("LogEnd"));
}

// The named file supplies AutoPID and OM_ID. The program table and the UDP keys come only from the
// shared file, found here as "minivortleconfig.INI", so the named file's Program1 and TS_Port=9999
// are ignored.
TEST_F(FullInitialisationTest, ProgramTableAndUdpComeFromTheSharedFileWhateverTheCommandLine) {
    dir.Write("minivortleConfig_2.ini",
              "[PIDs]\nAutoPID=no\nNbProgramsIni=1\nProgram1=Wrong\n[UDP]\nTS_Port=9999\n"
              "[WebMonitoring]\nOM_ID=F6ABC\n");
    // The shared file exists under another case only: it is still found.
    dir.Write("minivortleconfig.INI",
              "[PIDs]\nNbProgramsIni=8\nProgram1=Test card\nPIDVideo1=00256\nCodecVideo3=H264\n"
              "Program7=Hidden\n[UDP]\nTS_Port=5000\nTS_Port_auto_incremented=yes\nConf_Port=6000\n"
              "[WebMonitoring]\nOM_ID=SHARED\n");
    FullInitialisationContext c = Context();
    c.settingsFileName = "minivortleConfig_2.ini";
    c.runningInstances = 3;
    Run(c);
    const ReceiverSettings& s = init->settings();
    EXPECT_FALSE(s.autoPid);  // AutoPID from the named file
    EXPECT_EQ(s.callSign, "F6ABC");
    // NbProgramsIni=8 is lowered to 6. Programs with no name get "ProgramN", and a missing audio
    // codec gets "MPA".
    ASSERT_EQ(s.programs.size(), 6u);
    EXPECT_EQ(s.programs[0].name, "Test card");
    EXPECT_EQ(s.programs[0].videoPid, "00256");
    EXPECT_EQ(s.programs[0].audioCodec, "MPA");
    EXPECT_EQ(s.programs[2].videoCodec, "H264");
    EXPECT_EQ(s.programs[5].name, "Program6");
    EXPECT_EQ(init->store().Text("Program1"), "Test card");
    // Program7 lies beyond the six kept, so it never enters the store.
    EXPECT_FALSE(init->store().Find("Program7"));
    // 5000 auto-incremented with 3 instances gives 5002, and the store holds the port actually
    // used.
    EXPECT_EQ(s.tsPort, 5002);
    EXPECT_EQ(init->store().Text("TS_Port"), "5002");
    EXPECT_EQ(s.confPort, "6000");
}

// A valid record in the user area overrides the file's ppm and is shown with "(e)"; the file's
// value is shown with "(i)".
TEST_F(FullInitialisationTest, TheRecordInTheBoxWinsOverTheSetting) {
    dir.Write("minivortleConfig.ini", "[NIMcalibration]\nCalibration_ppm=3\n");
    vortle::test::FakeUserArea area(*vortle::calibration::BuildUserAreaImage(1.5, vortle::calibration::DrawRecordKey(), 150));
    Run(Context(), &area);
    EXPECT_EQ(init->settings().calibration.ppm, 1.5);
    EXPECT_EQ(init->settings().calibration.display, "1.50 (e)");

    // The rerun reuses the same object and reads the user area again, 2 reads in all; with the
    // record gone, the file's 3 ppm is used.
    area.bytes.assign(150, 0);  // cleared by the tester meanwhile: "ReInit" falls back to the setting
    init->Run(Context(), window);
    EXPECT_EQ(init->settings().calibration.ppm, 3.0);
    EXPECT_EQ(init->settings().calibration.display, "3.00 (i)");
    EXPECT_EQ(area.reads, 2);
}

// A rerun rebuilds every value from the file, so keys now missing return to their defaults. Two
// values are the exception: an unreadable position keeps the last one, and dualScreen is never
// lowered once set.
TEST_F(FullInitialisationTest, EachRunReplacesTheValuesExceptWhatOnlyMovesOneWay) {
    dir.Write("minivortleConfig.ini",
              "[WebMonitoring]\nOM_ID=F6ABC\n[Position]\nXposition=100\nDualScreen=yes\n[buttons]\nweb_switch=2\n");
    FullInitialisationContext c = Context();
    c.monitorCount = 2;
    Run(c);
    EXPECT_EQ(init->settings().callSign, "F6ABC");
    EXPECT_EQ(init->settings().imageChoiceItem, 2);
    EXPECT_TRUE(init->settings().dualScreen);

    // A reader on another thread keeps the values it took while "ReInit" replaces them.
    const auto before = init->store().Snapshot();
    dir.Write("minivortleConfig.ini", "[Position]\nXposition=far\nDualScreen=no\n");
    init->Run(c, window);
    EXPECT_EQ(before->Text("OM_ID"), "F6ABC");
    EXPECT_EQ(init->settings().callSign, "NO-INI");         // not merged with the last run
    EXPECT_EQ(init->store().Text("OM_ID"), "NO-INI");
    EXPECT_FALSE(init->settings().webOn);
    EXPECT_FALSE(init->settings().imageChoiceItem);
    EXPECT_EQ(init->settings().xPosition, 100);             // unreadable: the last position stays
    EXPECT_TRUE(init->settings().dualScreen);               // never lowered
}

TEST_F(FullInitialisationTest, ASettingsFileNameThatLeavesTheProgramFolderIsRefused) {
    vortle::test::TempFolder outside;
    outside.Write("evil.ini", "[WebMonitoring]\nOM_ID=EVIL\n");
    dir.Write("minivortleConfig.ini", "[WebMonitoring]\nOM_ID=HOME\n");
    // A path from the program folder up to the other folder, so the first name climbs out through
    // "..".
    const auto relative = std::filesystem::relative(outside.path() / "evil.ini", dir.path()).string();
    // Both a relative name that climbs out and an absolute path must be refused; the run then
    // reads the default file, giving "HOME".
    for (const std::string& name : {"minivortleConfig/../" + relative, (outside.path() / "evil.ini").string()}) {
        FullInitialisationContext c = Context();
        c.settingsFileName = name;
        // Cleared so that front() is this run's first line, which must say "refused" and quote the
        // name.
        log.lines.clear();
        Run(c);
        EXPECT_EQ(init->settings().callSign, "HOME") << name;
        ASSERT_FALSE(log.lines.empty());
        EXPECT_NE(log.lines.front().find("refused"), std::string::npos) << log.lines.front();
        EXPECT_NE(log.lines.front().find(name), std::string::npos) << log.lines.front();
    }
}

// A settings file that is there but cannot be read as text is said once in the log (the same
// file also serves as the shared one here), and every setting takes its built-in value.
TEST_F(FullInitialisationTest, ASettingsFileThatCannotBeReadAsTextIsSaid) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* why;
    } cases[] = {
        {"binary", [this](const std::filesystem::path& p) { dir.Write(p.filename(), std::string("\x7f" "ELF\2\1\1\0\0\0[UDP]\nTS_Port=9\n", 26)); },
         "not a text file"},
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directories(p); }, "a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir.path() / "minivortleConfig.ini";
        // Removes the file or folder left by the previous case, so each case starts clean.
        std::filesystem::remove_all(file);
        c.make(file);
        log.lines.clear();
        Run(Context());
        EXPECT_EQ(init->settings().callSign, "NO-INI");
        EXPECT_EQ(init->settings().tsPort, 1234);
        const std::string said = "settings file " + file.string() + " cannot be read (" + c.why +
                                 "): its settings take their built-in values";
        // Exactly one line, although the one file is both the named and the shared settings file.
        EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), said), 1) << ::testing::PrintToString(log.lines);
    }
}

// NIM 5 on a pro2 board takes the baseband-gain and RF-input steps, uses the dual master clock and
// keeps the LNB group off. Preset 1 is tuned, and the LogEnd step does not run in this context.
TEST_F(FullInitialisationTest, StepsThatDependOnTheBoardAndTheNim) {
    FullInitialisationContext c = Context();
    c.nimType = Nim(5);
    c.board.pro2 = true;
    Run(c);
    EXPECT_TRUE(StepRan("DisableAutoBasebandGain"));
    EXPECT_TRUE(StepRan("ApplyRfInput"));
    EXPECT_TRUE(init->settings().dualMasterClock);
    EXPECT_FALSE(init->settings().enableLnbGroup);
    EXPECT_TRUE(StepRan("TunePreset1"));
    EXPECT_FALSE(StepRan("LogEnd"));

    // On a v2-class board V2LNBmodule=yes enables the LNB group, while NIM 1 skips the NIM-5
    // steps.
    dir.Write("minivortleConfig.ini", "[MiniVortlexV2]\nV2LNBmodule=yes\n[modulation]\nDVBmode=dvbs2\n");
    c.nimType = Nim(1);
    c.board = BoardKind{};
    c.board.v2Class = true;
    Run(c);
    EXPECT_FALSE(StepRan("DisableAutoBasebandGain"));
    EXPECT_FALSE(StepRan("ApplyRfInput"));
    // "dvbs2" is not a DVB mode, since matching is case-sensitive, so the selection step is
    // skipped.
    EXPECT_FALSE(StepRan("SelectDvbMode"));  // lower case leaves the group as it was
    EXPECT_FALSE(init->settings().dualMasterClock);
    EXPECT_TRUE(init->settings().enableLnbGroup);

    c.board = BoardKind{};
    // BoardKind{} clears the previous flags before only v1 is set.
    c.board.v1 = true;  // enabled on V1 boards whatever the setting
    dir.Write("minivortleConfig.ini", "[MiniVortlexV2]\nV2LNBmodule=no\n");
    Run(c);
    EXPECT_TRUE(init->settings().enableLnbGroup);
}

// The accented spelling counts as French in this single-byte form too, while "francais" without
// the accent does not. "ON" does not turn the QO-100 panel on; only "on" does.
TEST_F(FullInitialisationTest, FrenchIsRecognisedInEitherEncoding) {
    dir.Write("minivortleConfig.ini", "[Language]\r\nLangue=Fran\xE7" "ais\r\n[QO100controlPanel]\r\nQO100PanelOnOff=ON\r\n");
    Run(Context());
    EXPECT_TRUE(init->settings().french);
    EXPECT_FALSE(init->settings().qo100PanelOn);  // "ON" is not "on"
    dir.Write("minivortleConfig.ini", "[Language]\nLangue=francais\n[QO100controlPanel]\nQO100PanelOnOff=on\n");
    Run(Context());
    EXPECT_FALSE(init->settings().french);
    EXPECT_TRUE(init->settings().qo100PanelOn);
}

}  // namespace

namespace {

// One numeric key at the limits of a double and of 64 bits: the lines the run must log for it and a
// check that the key's default is in force afterwards.
struct LimitRow {
    // Section and key written into the file for the run.
    const char* section;
    const char* key;
    // Expected complaint lines in order; "%v" is replaced with the value as written in the file.
    std::vector<const char*> lines;
    // Returns true when the key's built-in value is in force after the run.
    std::function<bool(const ReceiverSettings&)> defaultHolds;
};

}  // namespace

// Every value below is past a double's or 64 bits' range, or does not read at all. The positions
// are checked first, then each LimitRow key, one run per value with only that key in the file.
TEST_F(FullInitialisationTest, NumbersBeyondTheirRangeGiveTheErrorLineAndTheDefault) {
    const std::vector<LimitRow> rows = {
        {"TSbuffer", "Totalbuffers",
         {"bad buffer number", "bad value for Totalbuffers in minivortleConfig.ini: %v is no number of blocks (2 to 30), 6 used"},
         [](const ReceiverSettings& s) { return s.batch.blocks == 6; }},
        {"NIMcalibration", "Calibration_ppm",
         {"error reading Calibration ppm in minivortleConfig.ini",
          "bad value for Calibration_ppm in minivortleConfig.ini: %v is no calibration in ppm (-1000 to 1000), 0 used"},
         [](const ReceiverSettings& s) { return s.calibration.ppm == 0 && s.calibration.display == "0.00 (i)"; }},
        {"Report", "S2_QPSK_adjust",
         {"error reading AdjustQPSK in minivortleConfig.ini",
          "bad value for S2_QPSK_adjust in minivortleConfig.ini: %v is no C/N adjustment in dB (-100 to 100), 0 used"},
         [](const ReceiverSettings& s) { return s.s2Adjust[0] == 0; }},
        {"Report", "S2_8PSK_adjust",
         {"error reading Adjust8PSK in minivortleConfig.ini",
          "bad value for S2_8PSK_adjust in minivortleConfig.ini: %v is no C/N adjustment in dB (-100 to 100), 0 used"},
         [](const ReceiverSettings& s) { return s.s2Adjust[1] == 0; }},
        {"Report", "S2_16APSK_adjust",
         {"error reading Adjust16APSK in minivortleConfig.ini",
          "bad value for S2_16APSK_adjust in minivortleConfig.ini: %v is no C/N adjustment in dB (-100 to 100), 0 used"},
         [](const ReceiverSettings& s) { return s.s2Adjust[2] == 0; }},
        {"Report", "S2_32APSK_adjust",
         {"error reading Adjust32APSK in minivortleConfig.ini",
          "bad value for S2_32APSK_adjust in minivortleConfig.ini: %v is no C/N adjustment in dB (-100 to 100), 0 used"},
         [](const ReceiverSettings& s) { return s.s2Adjust[3] == 0; }},
        {"Report", "CNRmini_S_12",
         {"error reading CNRmini_S_12 in minivortleConfig.ini",
          "bad value for CNRmini_S_12 in minivortleConfig.ini: %v is no C/N in dB (-100 to 100), 1.7 used"},
         [](const ReceiverSettings& s) { return s.cnrMinimum[0] == 1.7 && s.cnrMinimumText[0] == "1.7dB"; }},
        {"Report", "CNRmini_S_78",
         {"error reading CNRmini_S_78 in minivortleConfig.ini",
          "bad value for CNRmini_S_78 in minivortleConfig.ini: %v is no C/N in dB (-100 to 100), 5.8 used"},
         [](const ReceiverSettings& s) { return s.cnrMinimum[5] == 5.8 && s.cnrMinimumText[5] == "5.8dB"; }},
        {"buttons", "TsErrorBit_switch",
         {"bad value for TsErrorBit_switch in minivortleConfig.ini: %v is no TS error bit item (0 or 1), the group kept"},
         [](const ReceiverSettings& s) { return !s.tsErrorBitItem; }},
        {"buttons", "Video_mode",
         {"bad value for Video_mode in minivortleConfig.ini: %v is no video mode (1 to 5), the zoom kept"},
         [](const ReceiverSettings& s) { return !s.videoMode; }},
        {"buttons", "BBgainAuto_switch",
         {"bad value for BBgainAuto_switch in minivortleConfig.ini: %v is no whole number, the baseband gain kept"},
         [](const ReceiverSettings& s) { return !s.basebandGain; }},
        {"SRPresetButtons", "SR1Value",
         {"bad value for SR1Value in minivortleConfig.ini: %v is no symbol rate in kS/s, the symbol-rate field kept"},
         [](const ReceiverSettings& s) { return !s.symbolRate; }},
        {"PIDs", "NbProgramsIni",
         {"bad value for NbProgramsIni in MinivortleConfig.ini: %v is no program count (0 to 6), 0 used"},
         [](const ReceiverSettings& s) { return s.programs.empty(); }},
        {"UDP", "TS_Port", {"bad value for TS_Port in MinivortleConfig.ini: %v is no UDP port, 1234 used"},
         [](const ReceiverSettings& s) { return s.tsPort == 1234; }},
    };
    // Doubles at and past the largest finite double, 64-bit signed and unsigned limits, and
    // hexadecimal values ("$" and "0x") wider than 64 bits.
    const char* const values[] = {"1e300", "-1e300", "1e20", "-1e20", "1.7976931348623157e308", "1e309",
                                  "99999999999999999999", "9223372036854775807", "-9223372036854775808",
                                  "18446744073709551615", "$FFFFFFFFFFFFFFFF", "0x10000000000000000"};
    // The window's place (a window with no room given): a number beyond 32 bits ends at the nearer
    // limit, one that is no whole number asks for the place taken last (0), and none is below 0.
    for (const char* key : {"Xposition", "YPosition"})
        for (const char* v : values) {
            SCOPED_TRACE(std::string(key) + "=" + v);
            dir.Write("minivortleConfig.ini", std::string("[Position]\n") + key + "=" + v + "\n");
            log.lines.clear();
            Run(Context());
            // A value that ParseWholeNumberWithin maps to 1 within 0 to 1 is a positive whole
            // number, and the position expected is the 32-bit maximum, 2147483647. Every other
            // value expects 0.
            const bool beyond = vortle::settings::ParseWholeNumberWithin(v, 0, 1).value_or(0) == 1;
            const int used = key[0] == 'X' ? init->settings().xPosition : init->settings().yPosition;
            EXPECT_EQ(used, beyond ? 2147483647 : 0);
            std::vector<std::string> reported;
            for (const std::string& l : log.lines)
                if (l.rfind("error", 0) == 0 || l.rfind("bad", 0) == 0) reported.push_back(l);
            // The line quotes the value exactly as the file gives it, and the position actually
            // used.
            EXPECT_EQ(reported, std::vector<std::string>{"bad value for " + std::string(key) + " in minivortleConfig.ini: " +
                                                         v + " is no window position (0 or more), " +
                                                         std::to_string(used) + " used"});
        }
    for (const LimitRow& r : rows) {
        for (const char* v : values) {
            SCOPED_TRACE(std::string(r.key) + "=" + v);
            // A line that names the value (%v) names it as the file gives it.
            std::vector<std::string> lines;
            for (std::string line : r.lines) {
                // Only the first "%v" is replaced, which is enough since each line holds at most
                // one.
                if (const auto at = line.find("%v"); at != std::string::npos) line.replace(at, 2, v);
                lines.push_back(line);
            }
            const std::string file = std::string("[") + r.section + "]\n" + r.key + "=" + v + "\n";
            dir.Write("minivortleConfig.ini", file);
            // Written under both spellings as well, because the program count and TS_Port come
            // from the shared file, and their lines name "MinivortleConfig.ini".
            dir.Write("MinivortleConfig.ini", file);
            log.lines.clear();
            Run(Context());
            EXPECT_TRUE(r.defaultHolds(init->settings()));
            // The key's own lines, and nothing else that reports an error.
            std::vector<std::string> reported;
            for (const std::string& l : log.lines)
                if (l.rfind("error", 0) == 0 || l.rfind("bad", 0) == 0) reported.push_back(l);
            // Exact equality: the key's own lines in order, and no complaint from any other key.
            EXPECT_EQ(reported, lines);
        }
    }
}
