// Settings values the receiver cannot read as their keys expect: each is said once in the log, with
// the value read and the value used instead, and the value used is what the core then has.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../receiver/CoreTestSupport.h"
#include "common/receiver/settings/ReceiverFullInitialisation.h"
#include "common/settings/Numbers.h"
#include "hwaccess/regmaps/Registers.h"
#include "sim/chips/SimDemodulator.h"
#include "tests/support/SettingsRows.h"

using vortle::settings::ReceiverSettings;
using vortle::settings::Renderer;

namespace {

std::filesystem::path programFolder(const std::string& settings) {
    const std::filesystem::path p = boxtest::freshFolder("vortle-settingssaid-");
    std::ofstream(p / "minivortleConfig.ini", std::ios::binary) << settings;
    return p;
}


struct Row {
    const char* section;
    const char* key;
    std::string value;
    std::string said;  // after "bad value for <key> in "
    std::function<void(const ReceiverSettings&, rcvtest::CoreOnBox&)> used;
};

const std::string kDesignFrequency = "10491500", kDesignOffset = "09750000", kDesignSymbolRate = "1500";

}  // namespace

TEST(ReceiverSettingsSaid, unreadable_setting_values_are_said) {
    const std::string huge = "99999999999999999999999";
    const auto fieldsUntouched = [](const ReceiverSettings&, rcvtest::CoreOnBox& c) {
        EXPECT_EQ(c.tuning().panel().frequencyText, kDesignFrequency);  // preset 1 did not tune
        EXPECT_EQ(c.st().LastFreqPreset, 1);
    };
    const auto symbolRateKept = [](int preset) {
        return [preset](const ReceiverSettings&, rcvtest::CoreOnBox& c) {
            const std::string before = c.tuning().panel().symbolRateText;
            if (preset > 1) c.tuning().applySymbolRatePreset(preset);
            EXPECT_EQ(c.tuning().panel().symbolRateText, preset > 1 ? before : kDesignSymbolRate);
        };
    };
    const std::vector<Row> rows = {
        // Presets: read at every press, said once when the file is read.
        {"FreqPresetButtons", "Freq1Value", "10491.5MHz",
         "minivortleConfig.ini: 10491.5MHz is no frequency in kHz (0 to 99999999), the frequency field kept at 10491500 kHz",
         fieldsUntouched},
        {"FreqPresetButtons", "Freq1Value", "123456789",
         "minivortleConfig.ini: 123456789 is no frequency in kHz (0 to 99999999), the frequency field kept at 10491500 kHz",
         fieldsUntouched},
        {"FreqPresetButtons", "Freq3Value", huge,
         ("minivortleConfig.ini: " + huge + " is no frequency in kHz (0 to 99999999), the frequency field kept"),
         [](const ReceiverSettings&, rcvtest::CoreOnBox& c) {
             c.tuning().applyFrequencyPreset(3);
             EXPECT_EQ(c.tuning().panel().frequencyText, "01255000");  // preset 1's, from the start
             EXPECT_EQ(c.st().LastFreqPreset, 3);
         }},
        {"FreqPresetButtons", "Freq1Offset", "-2147483648",
         "minivortleConfig.ini: -2147483648 is no LNB offset in kHz (at most 8 digits), the offset kept",
         [](const ReceiverSettings&, rcvtest::CoreOnBox& c) {
             EXPECT_EQ(c.tuning().panel().offsetText, kDesignOffset);
             EXPECT_EQ(c.tuning().panel().frequencyText, "01255000");  // the frequency is tuned
         }},
        {"SRPresetButtons", "SR1Value", "fast",
         "minivortleConfig.ini: fast is no symbol rate in kS/s, the symbol-rate field kept at 1500 kS/s",
         [&](const ReceiverSettings& s, rcvtest::CoreOnBox& c) {
             EXPECT_FALSE(s.symbolRate);
             symbolRateKept(1)(s, c);
         }},
        {"SRPresetButtons", "SR4Value", huge,
         ("minivortleConfig.ini: " + huge + " is no symbol rate in kS/s, the symbol-rate field kept"),
         symbolRateKept(4)},
        {"QO100SRPresetButtons", "QO100SR2Value", "1k",
         "minivortleConfig.ini: 1k is no symbol rate in kS/s, the symbol-rate field kept", nullptr},
        // Switches and choices.
        {"buttons", "Renderer", "Z", "minivortleConfig.ini: Z is no renderer (G, GV, V, VG or Graph), Graph used",
         [](const ReceiverSettings& s, rcvtest::CoreOnBox&) {
             EXPECT_EQ(s.renderer.renderer, Renderer::Graph);
             EXPECT_FALSE(s.renderer.locked);
             EXPECT_TRUE(s.renderer.builtIn);
         }},
        {"buttons", "RefreshTime", "250", "minivortleConfig.ini: 250 is no refresh time (125, 200 or 300), 200 used",
         [](const ReceiverSettings& s, rcvtest::CoreOnBox&) { EXPECT_EQ(s.refresh.milliseconds, 200); }},
        {"buttons", "Video_mode", huge,
         ("minivortleConfig.ini: " + huge + " is no video mode (1 to 5), the zoom kept"),
         [](const ReceiverSettings& s, rcvtest::CoreOnBox&) { EXPECT_FALSE(s.videoMode); }},
        {"buttons", "Video_mode", "9", "minivortleConfig.ini: 9 is no video mode (1 to 5), the zoom kept",
         [](const ReceiverSettings& s, rcvtest::CoreOnBox&) { EXPECT_FALSE(s.videoMode); }},
        {"buttons", "BBgainAuto_switch", "auto",
         "minivortleConfig.ini: auto is no whole number, the baseband gain kept",
         [](const ReceiverSettings& s, rcvtest::CoreOnBox&) { EXPECT_FALSE(s.basebandGain); }},
        {"modulation", "DVBmode", "dvbs2",
         "minivortleConfig.ini: dvbs2 is no DVB mode (DVBS, DVBS2 or AUTO), the DVB mode kept",
         [](const ReceiverSettings& s, rcvtest::CoreOnBox&) { EXPECT_TRUE(s.dvbModeSelection.empty()); }},
        {"PIDs", "NbProgramsIni", "11", "minivortleConfig.ini: 11 is no program count (0 to 6), 0 used",
         [](const ReceiverSettings& s, rcvtest::CoreOnBox&) { EXPECT_TRUE(s.programs.empty()); }},
        // Keys whose lines the receiver has always had keep them.
        {"UDP", "TS_Port", huge, ("minivortleConfig.ini: " + huge + " is no UDP port, 1234 used"),
         [](const ReceiverSettings& s, rcvtest::CoreOnBox&) { EXPECT_EQ(s.tsPort, 1234); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.key) + "=" + r.value);
        const auto folder = programFolder(std::string("[") + r.section + "]\r\n" + r.key + "=" + r.value + "\r\n");
        rcvtest::CoreOnBox core(rcvtest::kProBox, /*start=*/false);
        core.st().ProgramDirectory = folder.string() + "/";
        ASSERT_TRUE(core.core->StartUp().running());

        const std::string said = std::string("bad value for ") + r.key + " in " + r.said;
        EXPECT_EQ(std::count(core.log.begin(), core.log.end(), said), 1) << ::testing::PrintToString(core.log);
        for (const std::string& line : core.log) {
            if (testsupport::SettingComplaint(line)) {
                EXPECT_EQ(line, said);
            }
        }
        if (r.used) r.used(core.core->fullInitialisation().settings(), core);
    }
}

// A settings file that cannot be read at all gives the built-in values, the renderer included: the
// graph, unlocked.
TEST(ReceiverSettingsSaid, AnUnreadableFileGivesTheGraphRenderer) {
    const auto folder = programFolder(std::string("\x7f" "ELF\2\1\1\0\0\0\x93\xff[buttons]\nRenderer=V\n", 28));
    rcvtest::CoreOnBox core(rcvtest::kProBox, /*start=*/false);
    core.st().ProgramDirectory = folder.string() + "/";
    ASSERT_TRUE(core.core->StartUp().running());
    const ReceiverSettings& s = core.core->fullInitialisation().settings();
    EXPECT_EQ(s.renderer.renderer, Renderer::Graph);
    EXPECT_FALSE(s.renderer.locked);
    EXPECT_FALSE(s.recordOn);
    const std::string said = "settings file " + (folder / "minivortleConfig.ini").string() +
                             " cannot be read (not a text file): its settings take their built-in values";
    EXPECT_EQ(std::count(core.log.begin(), core.log.end(), said), 1) << ::testing::PrintToString(core.log);
}

namespace {

// The window's side of a full initialisation as a window whose frame is 1000 x 600 on a screen of
// 1366 x 768: the room it gives its position, and the place it is told to take.
struct PlacedWindow final : vortle::settings::FullInitialisationWindow {
    std::optional<vortle::settings::WindowRoom> PositionRoom() override {
        return vortle::settings::WindowRoom{{0, 0, 1366, 768}, {1000, 600}};
    }
    void PlaceWindow(const ReceiverSettings& s) override { placed = {s.xPosition, s.yPosition}; }
    vortle::ScreenPoint placed{-1, -1};
};

// The core as a row found it, before its file was read, and its tuning fields right after.
struct Before {
    vortle::rx::TuningPanel panel;
    int tsErrorBit = 0, gainBar = 0;
    vortle::rx::TuningPanel afterRun = {};
    const PlacedWindow* window = nullptr;
};

using Entry = testsupport::SettingEntry;
using KeyRow = testsupport::SettingRow<rcvtest::CoreOnBox, Before>;
using Check = std::function<void(rcvtest::CoreOnBox&, const Before&)>;
const ReceiverSettings& Settings(rcvtest::CoreOnBox& c) { return c.core->fullInitialisation().settings(); }
using Table = testsupport::SettingTable<rcvtest::CoreOnBox, Before>;
const std::string& kAbc = testsupport::kSettingWord;
const std::string& kHuge = testsupport::kSettingHuge;
const std::string& kNegative = testsupport::kSettingNegative;

// A number as a field shows it ("01255000"), or -1 for a text that is none.
long long FieldNumber(const std::string& text) {
    const auto v = vortle::settings::ParseDecimalInteger(text);
    return v ? *v : -1;
}

// What the tuning uses is what its fields show: the frequency (and the offset, unless a preset that
// tuned nothing changed only the offset's field) asked of the tuner and the symbol rate of the
// demodulator (its symbol-rate register, path 2 of the STV0910).
void ExpectTuningAsShown(rcvtest::CoreOnBox& c, bool offset = true) {
    const vortle::rx::TuningPanel& p = c.tuning().panel();
    EXPECT_EQ(static_cast<long long>(c.st().FrequencyAsked), FieldNumber(p.frequencyText)) << p.frequencyText;
    if (offset) {
        EXPECT_EQ(static_cast<long long>(c.st().LNBOffset), FieldNumber(p.offsetText)) << p.offsetText;
    }
    EXPECT_EQ(static_cast<long long>(c.st().SymbolRateKs), FieldNumber(p.symbolRateText)) << p.symbolRateText;
    const sim::SimDemodulator* d = c.demod();
    const std::uint32_t sfr = d->reg(hw::reg::P2_SFRINIT1) * 256u + d->reg(static_cast<std::uint16_t>(hw::reg::P2_SFRINIT1 + 1));
    // SFRINIT = rate x 2^16 / master clock.
    const double programmedKs = sfr * static_cast<double>(c.core->hardware()->demod.MasterClockDual) / 65536.0 / 1000.0;
    EXPECT_NEAR(programmedKs, static_cast<double>(FieldNumber(p.symbolRateText)), 3.0) << p.symbolRateText;
}

}  // namespace

// Every key of the receiver's settings file, each with a word, a number beyond 32 bits and the most
// negative 32-bit number where it takes numbers: a value the receiver cannot use as it stands is
// said once, with the key as the file spells it, the file's name, the value read and what is used,
// and what is said used is what the core then has. The keys whose rule takes any value say nothing
// and keep their rule.
TEST(ReceiverSettingsSaid, every_receiver_setting_value_is_said) {
    Table t;

    // ---- Language, buffers, position ----
    t.rule("Language", "Langue", kAbc, [](auto& c, auto&) { EXPECT_FALSE(Settings(c).french); });
    t.add({"TSbuffer", "Totalbuffers", kAbc, Table::Fixed("number of blocks (2 to 30), 6 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.st().Totalbuffers, 6); }, {"bad buffer number"}});
    t.add({"TSbuffer", "Totalbuffers", kHuge, Table::Fixed("number of blocks (2 to 30), 6 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.st().Totalbuffers, 6); }, {"bad buffer number"}});
    t.add({"TSbuffer", "Totalbuffers", kNegative, Table::Fixed("number of blocks (2 to 30), 2 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.st().Totalbuffers, 2); }});
    // The key as the file spells it.
    t.add({"TSbuffer", "totalBUFFERS", "31", Table::Fixed("number of blocks (2 to 30), 30 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.st().Totalbuffers, 30); }});
    // The window's place: as near to the one asked as all of the window lies on the screen (here
    // 0 to 366 across, 0 to 168 down); an unreadable coordinate asks for the one taken last.
    for (const char* key : {"Xposition", "YPosition"}) {
        const bool x = key[0] == 'X';
        const int far = x ? 366 : 168;
        const std::string said = std::string("window position (0 to ") + std::to_string(far) + "), ";
        const auto at = [x](int v) {
            return [x, v](auto& c, const Before& b) {
                EXPECT_EQ(x ? Settings(c).xPosition : Settings(c).yPosition, v);
                EXPECT_EQ(x ? b.window->placed.x : b.window->placed.y, v);
            };
        };
        t.rule("Position", key, "120", at(120));
        t.add({"Position", key, kAbc, Table::Fixed(said + "120 used"), at(120)});
        t.add({"Position", key, kHuge, Table::Fixed(said + std::to_string(far) + " used"), at(far)});
        t.add({"Position", key, kNegative, Table::Fixed(said + "0 used"), at(0)});
        t.add({"Position", key, "-5", Table::Fixed(said + "0 used"), at(0)});
        t.add({"Position", key, "5000", Table::Fixed(said + std::to_string(far) + " used"), at(far)});
    }
    t.rule("Position", "DualScreen", kAbc, [](auto& c, auto&) { EXPECT_FALSE(Settings(c).dualScreen); });

    // ---- The station ----
    t.numbers("WebMonitoring", "Station_ID", "station number, shown and sent as it stands",
            [](auto& c, auto&) { EXPECT_EQ(Settings(c).stationId, c.core->setting("Station_ID")); });
    for (const char* key : {"ForumPassword", "Locator", "Ville", "DirectionAntenne"})
        t.rule("WebMonitoring", key, kAbc, [key](auto& c, auto&) { EXPECT_EQ(c.core->setting(key), kAbc); });
    t.rule("WebMonitoring", "OM_ID", kAbc, [](auto& c, auto&) { EXPECT_EQ(Settings(c).callSign, kAbc); });
    t.rule("WebMonitoring", "OM_ID", kHuge, [](auto& c, auto&) { EXPECT_EQ(Settings(c).callSign, "NO CALL"); });
    t.numbers("WebMonitoring", "GainAntennedB", "gain in dB (0 to 99), 0 used", [](auto& c, auto&) {
        EXPECT_EQ(Settings(c).antennaGain, "0");
        EXPECT_EQ(c.core->setting("GainAntennedB"), "0");
    });
    t.numbers("WebMonitoring", "GainPreamplidB", "gain in dB (0 to 99), 0 used", [](auto& c, auto&) {
        EXPECT_EQ(Settings(c).preampGain, "0");
        EXPECT_EQ(c.core->setting("GainPreamplidB"), "0");
    });

    // ---- Symbol-rate presets: presets 1 and 6 and the QO-100 ones keep the low 16 bits of a
    // number; a negative number is no symbol rate for any of them ----
    for (int n = 1; n <= 8; ++n) {
        const std::string key = "SR" + std::to_string(n) + "Value";
        const bool low16 = n == 1 || n == 6;
        // Preset 1 goes into the field at every full initialisation; the others when pressed.
        const auto field = [n](rcvtest::CoreOnBox& c, const Before& b) {
            if (n == 1) return b.afterRun.symbolRateText;
            c.tuning().applySymbolRatePreset(n);
            return c.tuning().panel().symbolRateText;
        };
        // What the field held before the preset went into it, and after.
        const auto held = [n](rcvtest::CoreOnBox& c, const Before& b) {
            return n == 1 ? b.panel.symbolRateText : c.tuning().panel().symbolRateText;
        };
        const auto kept = [n](const Before& b) {
            return "symbol rate in kS/s, the symbol-rate field kept" +
                   (n == 1 ? " at " + b.panel.symbolRateText + " kS/s" : std::string());
        };
        // The field as it was, and the demodulator at its symbol rate.
        const Check unchanged = [field, held](auto& c, const Before& b) {
            const std::string before = held(c, b);
            EXPECT_EQ(field(c, b), before);
            ExpectTuningAsShown(c);
        };
        for (const std::string& v : {kAbc, kHuge, kNegative, std::string("-5")}) t.add({"SRPresetButtons", key, v, kept, unchanged});
        if (low16)
            t.add({"SRPresetButtons", key, "70000", Table::Fixed("symbol rate in kS/s (0 to 65535), 4464 used"),
                 [field](auto& c, const Before& b) {
                     EXPECT_EQ(field(c, b), "04464");
                     ExpectTuningAsShown(c);
                 }});
        t.rule("SRPresetButtons", "SR" + std::to_string(n) + "Text", kAbc,
             [n](auto& c, auto&) { EXPECT_EQ(Settings(c).srPresets[n - 1].text, kAbc); });
    }
    for (int n = 1; n <= 9; ++n) {
        const std::string key = "QO100SR" + std::to_string(n) + "Value";
        const Check refused = [n](auto& c, auto&) {
            const std::string before = c.tuning().panel().symbolRateText;
            EXPECT_FALSE(c.tuning().applyQo100SymbolRatePreset(n));
            EXPECT_EQ(c.tuning().panel().symbolRateText, before);
            ExpectTuningAsShown(c);
        };
        for (const std::string& v : {kAbc, kHuge, kNegative, std::string("-5")})
            t.add({"QO100SRPresetButtons", key, v, Table::Fixed("symbol rate in kS/s, the symbol-rate field kept"), refused});
        t.add({"QO100SRPresetButtons", key, "65786", Table::Fixed("symbol rate in kS/s (0 to 65535), 250 used"), [n](auto& c, auto&) {
                 EXPECT_TRUE(c.tuning().applyQo100SymbolRatePreset(n));
                 EXPECT_EQ(c.tuning().panel().symbolRateText, "00250");
                 ExpectTuningAsShown(c);
             }});
    }

    // ---- Frequency presets: the value, the offset, the inputs ----
    for (int n = 1; n <= 8; ++n) {
        const std::string f = "Freq" + std::to_string(n);
        // Preset 1 is tuned by every full initialisation; the others when pressed.
        const auto press = [n](rcvtest::CoreOnBox& c, const Before& b) {
            if (n == 1) return b.afterRun.frequencyText;
            c.tuning().applyFrequencyPreset(n);
            return c.tuning().panel().frequencyText;
        };
        // Its inputs and offset are applied with a frequency it can tune.
        const std::vector<Entry> tunable = {{"FreqPresetButtons", f + "Value", "01255000"}};
        const auto fieldKept = [n](const Before& b) {
            return "frequency in kHz (0 to 99999999), the frequency field kept" +
                   (n == 1 ? " at " + b.panel.frequencyText + " kHz" : std::string());
        };
        // A frequency it cannot use leaves the field as it was, and the tuner where the field says.
        for (const std::string& v : {kAbc, kHuge, kNegative, std::string("-5")})
            t.add({"FreqPresetButtons", f + "Value", v, fieldKept, [press, n](auto& c, const Before& b) {
                     const std::string before = n == 1 ? b.panel.frequencyText : c.tuning().panel().frequencyText;
                     EXPECT_EQ(press(c, b), before);
                     ExpectTuningAsShown(c, false);
                 }});
        for (const std::string& v : {kAbc, kHuge, kNegative}) {
            t.add({"FreqPresetButtons", f + "Offset", v, Table::Fixed("LNB offset in kHz (at most 8 digits), the offset kept"),
                 [n](auto& c, const Before& b) {
                     const std::string before = n == 1 ? b.panel.offsetText : c.tuning().panel().offsetText;
                     c.tuning().applyFrequencyPreset(n);
                     EXPECT_EQ(c.tuning().panel().offsetText, before);
                     ExpectTuningAsShown(c);
                 },
                 {}, tunable});
            // The LNB supply takes numbers: 0, 13 or 18.
            t.add({"FreqPresetButtons", f + "LNBvoltage", v, Table::Fixed("LNB voltage (0, 13 or 18), 0 used"),
                 [n](auto& c, auto&) {
                     c.tuning().chooseLnbSupply(2);
                     c.tuning().applyFrequencyPreset(n);
                     EXPECT_EQ(c.tuning().panel().lnb.item, c.tuning().panel().lnb.enabled ? 0 : 2);
                 },
                 {}, tunable});
        }
        t.add({"FreqPresetButtons", f + "Fplug", kAbc, Table::Fixed("RF input (A or B), A used"), [n](auto& c, auto&) {
                 c.tuning().chooseRfInput(1);
                 c.tuning().applyFrequencyPreset(n);
                 EXPECT_EQ(c.tuning().panel().rfInput.item, 0);
             },
             {}, tunable});
        t.add({"FreqPresetButtons", f + "_22kHz", kAbc, Table::Fixed("22 kHz tone (Off, On or TS), Off used"), [n](auto& c, auto&) {
                 c.tuning().chooseTone(1);
                 c.tuning().applyFrequencyPreset(n);
                 EXPECT_EQ(c.tuning().panel().tone.item, 0);
             },
             {}, tunable});
        t.rule("FreqPresetButtons", f + "Doppler", kAbc, [n](auto& c, auto&) {
            c.tuning().setDoppler(true);
            c.tuning().applyFrequencyPreset(n);
            EXPECT_FALSE(c.tuning().panel().doppler);
        }, tunable);
        t.rule("FreqPresetButtons", f + "Text", kAbc, [n](auto& c, auto&) { EXPECT_EQ(Settings(c).freqPresets[n - 1].text, kAbc); });
    }

    // ---- Calibration and signal quality: the lines the receiver has always had come first ----
    t.rule("NIMcalibration", "Calibration_ppm", "2.5", [](auto& c, auto&) { EXPECT_EQ(c.st().CalibrationPpm, 2.5); });
    t.numbers("NIMcalibration", "Calibration_ppm", "calibration in ppm (-1000 to 1000), 0 used",
            [](auto& c, auto&) { EXPECT_EQ(c.st().CalibrationPpm, 0); },
            {"error reading Calibration ppm in minivortleConfig.ini"});
    const char* const s2[4][2] = {{"S2_QPSK_adjust", "AdjustQPSK"}, {"S2_8PSK_adjust", "Adjust8PSK"},
                                  {"S2_16APSK_adjust", "Adjust16APSK"}, {"S2_32APSK_adjust", "Adjust32APSK"}};
    for (int i = 0; i < 4; ++i)
        t.numbers("Report", s2[i][0], "C/N adjustment in dB (-100 to 100), 0 used",
                [i](auto& c, auto&) { EXPECT_EQ(Settings(c).s2Adjust[static_cast<std::size_t>(i)], 0); },
                {"error reading " + std::string(s2[i][1]) + " in minivortleConfig.ini"});
    const char* const cnr[6][2] = {{"12", "1.7"}, {"23", "3.3"}, {"34", "4.2"}, {"56", "5.1"}, {"67", "5.5"}, {"78", "5.8"}};
    for (int i = 0; i < 6; ++i) {
        const std::string key = std::string("CNRmini_S_") + cnr[i][0], def = cnr[i][1];
        t.numbers("Report", key, "C/N in dB (-100 to 100), " + def + " used",
                [i, key, def](auto& c, auto&) {
                    EXPECT_EQ(Settings(c).cnrMinimumText[static_cast<std::size_t>(i)], def + "dB");
                    EXPECT_EQ(c.core->setting(key), def + "dB");
                },
                {"error reading " + key + " in minivortleConfig.ini"});
    }

    // ---- Search and switches ----
    t.rule("PIDs", "AutoPID", kAbc, [](auto& c, auto&) { EXPECT_TRUE(Settings(c).autoPid); });
    t.rule("QO100controlPanel", "QO100PanelOnOff", kAbc, [](auto& c, auto&) { EXPECT_FALSE(Settings(c).qo100PanelOn); });
    t.rule("ScanAndLock", "pllcorrection", kAbc, [](auto&, const Before& b) { EXPECT_TRUE(b.afterRun.autoPllQpsk); });
    t.rule("ScanAndLock", "SRscanmode", kAbc, [](auto&, const Before& b) { EXPECT_FALSE(b.afterRun.wideScan); });
    t.rule("ScanAndLock", "SRsearchMode", "0", [](auto&, const Before& b) { EXPECT_EQ(b.afterRun.srSearchMode.item, 0); });
    t.numbers("ScanAndLock", "SRsearchMode", "search mode (0 or 1), 1 used",
            [](auto&, const Before& b) { EXPECT_EQ(b.afterRun.srSearchMode.item, 1); });
    t.rule("modulation", "DVBmode", "DVBS2", [](auto&, const Before& b) { EXPECT_EQ(b.afterRun.dvbMode, 1); });
    t.add({"modulation", "DVBmode", kAbc, Table::Fixed("DVB mode (DVBS, DVBS2 or AUTO), the DVB mode kept"),
         [](auto&, const Before& b) { EXPECT_EQ(b.afterRun.dvbMode, b.panel.dvbMode); }});
    t.rule("WorkingMode", "External_Auto", kAbc, [](auto& c, auto&) { EXPECT_FALSE(Settings(c).externalAuto); });
    t.rule("MiniVortlexV2", "V2LNBmodule", kAbc, [](auto& c, auto&) { EXPECT_FALSE(Settings(c).enableLnbGroup); });
    t.rule("buttons", "TS", "1", [](auto& c, auto&) { EXPECT_TRUE(c.core->expert().controls().checked("TScroiseBtn")); });
    t.numbers("buttons", "TS", "TS output (1 or 2), 2 used",
            [](auto& c, auto&) { EXPECT_FALSE(c.core->expert().controls().checked("TScroiseBtn")); });
    t.rule("buttons", "dsave_switch", kAbc, [](auto& c, auto&) { EXPECT_TRUE(Settings(c).measurementLogOn); });
    t.rule("buttons", "web_switch", kAbc, [](auto& c, auto&) {
        EXPECT_TRUE(Settings(c).webOn);
        EXPECT_FALSE(Settings(c).imageChoiceItem);
    });
    t.rule("buttons", "udp_switch", kAbc, [](auto& c, auto&) { EXPECT_FALSE(Settings(c).udpOutputOn); });
    t.rule("buttons", "record_switch", kAbc, [](auto& c, auto&) { EXPECT_TRUE(Settings(c).recordOn); });
    // The TS error bit: an item it cannot take leaves the group; the low 16 bits are the item.
    t.rule("buttons", "TsErrorBit_switch", "1", [](auto& c, auto&) { EXPECT_EQ(c.core->expert().controls().value("RgTSerrorBit"), 1); });
    for (const std::string& v : {kAbc, kHuge})
        t.add({"buttons", "TsErrorBit_switch", v, Table::Fixed("TS error bit item (0 or 1), the group kept"),
             [](auto& c, auto&) { EXPECT_EQ(c.core->expert().controls().value("RgTSerrorBit"), 1); }});
    t.add({"buttons", "TsErrorBit_switch", kNegative, Table::Fixed("TS error bit item (0 or 1), 0 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.core->expert().controls().value("RgTSerrorBit"), 0); }});
    t.rule("buttons", "Expert_switch", kAbc, [](auto& c, auto&) { EXPECT_TRUE(c.core->expert().expertOn()); });
    t.numbers("buttons", "Video_mode", "video mode (1 to 5), the zoom kept", [](auto& c, auto&) { EXPECT_FALSE(Settings(c).videoMode); });
    t.add({"buttons", "Video_mode", "258", Table::Fixed("video mode (1 to 5), 2 used"),
         [](auto& c, auto&) { EXPECT_EQ(Settings(c).videoMode->displayFormat, 1); }});
    // The low-symbol-rate threshold: any value other than "0" takes 6500 kS/s (250 kS/s lies below).
    t.rule("buttons", "LowSR_switch", kAbc, [](auto&, const Before& b) { EXPECT_TRUE(b.afterRun.lowSymbolRate.checked); },
         {{"SRPresetButtons", "SR1Value", "0250"}});
    // The baseband gain: a number beyond the STV6120's bar puts the bar at its start.
    t.rule("buttons", "BBgainAuto_switch", "9", [](auto& c, auto&) { EXPECT_EQ(c.core->expert().BaseBandGain(), 4); });
    for (const std::string& v : {kAbc, kHuge})
        t.add({"buttons", "BBgainAuto_switch", v, Table::Fixed("whole number, the baseband gain kept"),
             [](auto& c, auto&) { EXPECT_EQ(c.core->expert().BaseBandGain(), 4); }});
    t.add({"buttons", "BBgainAuto_switch", kNegative,
         Table::Fixed("baseband gain of the tuner (-1 to 17 dB, 1 for automatic), bar position 0 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.core->expert().BaseBandGain(), 0); }});
    t.add({"buttons", "Renderer", kAbc, Table::Fixed("renderer (G, GV, V, VG or Graph), Graph used"),
         [](auto& c, auto&) { EXPECT_TRUE(Settings(c).renderer.builtIn); }});
    for (const char* key : {"VLCHardwareAccelerator", "FECrefresh", "DXmode"})
        t.rule("buttons", key, kAbc, [](auto& c, auto&) {
            EXPECT_FALSE(Settings(c).hardwareAccelerator || Settings(c).fecRefresh || Settings(c).dxMode);
        });
    t.rule("buttons", "RefreshTime", "125", [](auto& c, auto&) { EXPECT_EQ(c.measurement().choices().refreshItem, 0); });
    t.numbers("buttons", "RefreshTime", "refresh time (125, 200 or 300), 200 used",
            [](auto& c, auto&) { EXPECT_EQ(c.measurement().choices().refreshItem, 1); });
    t.rule("Display", "OLED", kAbc, [](auto& c, auto&) { EXPECT_FALSE(Settings(c).oled); });
    t.rule("Display", "Digole", kAbc, [](auto& c, auto&) { EXPECT_TRUE(Settings(c).digole); });
    t.rule("Display", "LCD", kAbc, [](auto& c, auto&) { EXPECT_EQ(c.core->setting("LCD"), kAbc); });

    // ---- The program table and the UDP set-up, from the shared file (here the one file, found
    // without regard to case, and named as it is) ----
    t.numbers("PIDs", "NbProgramsIni", "program count (0 to 6), 0 used", [](auto& c, auto&) { EXPECT_TRUE(Settings(c).programs.empty()); });
    t.add({"PIDs", "NbProgramsIni", "8", Table::Fixed("program count (0 to 6), 6 used"),
         [](auto& c, auto&) { EXPECT_EQ(Settings(c).programs.size(), 6u); }});
    const std::vector<Entry> two = {{"PIDs", "NbProgramsIni", "2"}};
    for (const char* key : {"PIDVideo2", "PIDaudio2"}) {
        const bool video = key[3] == 'V';
        t.numbers("PIDs", key, "PID (0 to 8191), the PID fields kept when program 2 is chosen",
                [video](auto& c, auto&) {
                    const auto& p = Settings(c).programs.at(1);
                    EXPECT_EQ(video ? p.videoPid : p.audioPid, "");
                },
                {}, two);
    }
    t.add({"PIDs", "CodecVideo2", kAbc, Table::Fixed("video codec (Mpeg2, H264 or H265), Mpeg2 used"),
         [](auto& c, auto&) { EXPECT_EQ(Settings(c).programs.at(1).videoCodec, "Mpeg2"); }, {}, two});
    t.add({"PIDs", "CodecAudio2", kAbc, Table::Fixed("audio codec (MPA, AAC or AC3), MPA used"),
         [](auto& c, auto&) { EXPECT_EQ(Settings(c).programs.at(1).audioCodec, "MPA"); }, {}, two});
    t.rule("PIDs", "Program2", kAbc, [](auto& c, auto&) { EXPECT_EQ(Settings(c).programs.at(1).name, kAbc); }, two);
    t.add({"UDP", "TS_AddrUDP", kAbc, Table::Fixed("IPv4 address, 230.0.0.1 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.core->setting("TS_AddrUDP"), "230.0.0.1"); }});
    t.rule("UDP", "TS_Port_auto_incremented", kAbc, [](auto& c, auto&) { EXPECT_EQ(Settings(c).tsPort, 1234); });
    t.numbers("UDP", "TS_Port", "UDP port, 1234 used", [](auto& c, auto&) { EXPECT_EQ(c.core->setting("TS_Port"), "1234"); });
    t.rule("UDP", "TS_LocalIP", kAbc, [](auto& c, auto&) { EXPECT_EQ(c.core->setting("TS_LocalIP"), kAbc); });
    t.add({"UDP", "Conf_AddrUDP", kAbc, Table::Fixed("multicast group (224.0.0.0 to 239.255.255.255), 231.0.0.1 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.core->setting("Conf_AddrUDP"), "231.0.0.1"); }});
    t.numbers("UDP", "Conf_Port", "UDP port (1 to 65535), 5678 used",
            [](auto& c, auto&) { EXPECT_EQ(c.core->setting("Conf_Port"), "5678"); });

    // One receiver; each file read by a full initialisation, as "ReInit" reads it.
    const std::filesystem::path folder = programFolder("");
    rcvtest::CoreOnBox core(rcvtest::kProBox, /*start=*/false);
    core.st().ProgramDirectory = folder.string() + "/";
    ASSERT_TRUE(core.core->StartUp().running());
    PlacedWindow window;
    for (const std::vector<const KeyRow*>& file : testsupport::PackSettingRows(t.rows)) {
        const std::string text = testsupport::SettingsFileText(file);
        SCOPED_TRACE(text);
        std::ofstream(folder / "minivortleConfig.ini", std::ios::binary) << text;
        Before before{core.tuning().panel(), core.core->expert().controls().value("RgTSerrorBit"),
                      core.core->expert().BaseBandGain(), {}, &window};
        const std::size_t from = core.log.size();
        core.core->RunFullInitialisation(&window);
        before.afterRun = core.tuning().panel();
        std::vector<std::string> complaints;
        for (std::size_t i = from; i < core.log.size(); ++i)
            if (testsupport::SettingComplaint(core.log[i])) complaints.push_back(core.log[i]);
        // The program table and the UDP set-up come from "MinivortleConfig.ini", here the same file,
        // which the lines name as it is named.
        testsupport::ExpectRowsSaid(file, complaints, "minivortleConfig.ini", before);
        for (const KeyRow* r : file) {
            SCOPED_TRACE(r->key + "=" + r->value);
            if (r->used) r->used(core, before);
        }
    }
}
