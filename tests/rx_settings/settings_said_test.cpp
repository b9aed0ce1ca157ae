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
         "minivortleConfig.ini: 10491.5MHz is no frequency in kHz (at most 8 digits), the frequency field kept at 10491500 kHz",
         fieldsUntouched},
        {"FreqPresetButtons", "Freq1Value", "123456789",
         "minivortleConfig.ini: 123456789 is no frequency in kHz (at most 8 digits), the frequency field kept at 10491500 kHz",
         fieldsUntouched},
        {"FreqPresetButtons", "Freq3Value", huge,
         ("minivortleConfig.ini: " + huge + " is no frequency in kHz (at most 8 digits), the frequency field kept"),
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
        {"buttons", "record_switch", huge,
         ("minivortleConfig.ini: " + huge + " is no switch (0 or 1), 0 used"),
         [](const ReceiverSettings& s, rcvtest::CoreOnBox&) { EXPECT_FALSE(s.recordOn); }},
        {"buttons", "record_switch", "yes", "minivortleConfig.ini: yes is no switch (0 or 1), 0 used",
         [](const ReceiverSettings& s, rcvtest::CoreOnBox&) { EXPECT_FALSE(s.recordOn); }},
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

// The core as a row found it, before its file was read, and its tuning fields right after.
struct Before {
    vortle::rx::TuningPanel panel;
    int tsErrorBit = 0, gainBar = 0;
    vortle::rx::TuningPanel afterRun = {};
};

using Entry = testsupport::SettingEntry;
using KeyRow = testsupport::SettingRow<rcvtest::CoreOnBox, Before>;
using Check = std::function<void(rcvtest::CoreOnBox&, const Before&)>;
const ReceiverSettings& Settings(rcvtest::CoreOnBox& c) { return c.core->fullInitialisation().settings(); }
std::function<std::string(const Before&)> Fixed(std::string said) {
    return [said](const Before&) { return said; };
}

const std::string kAbc = "abc", kHuge = "99999999999999999999", kNegative = "-2147483648";

}  // namespace

// Every key of the receiver's settings file, each with a word, a number beyond 32 bits and the most
// negative 32-bit number where it takes numbers: a value the receiver cannot use as it stands is
// said once, with the key as the file spells it, the file's name, the value read and what is used,
// and what is said used is what the core then has. The keys whose rule takes any value say nothing
// and keep their rule.
TEST(ReceiverSettingsSaid, every_receiver_setting_value_is_said) {
    std::vector<KeyRow> rows;
    const auto add = [&](KeyRow r) { rows.push_back(std::move(r)); };
    // The same line for a word, a huge number and a negative one.
    const auto numbers = [&](const std::string& section, const std::string& key, const std::string& said, Check used,
                             std::vector<std::string> lines = {}, std::vector<Entry> context = {}) {
        for (const std::string& v : {kAbc, kHuge, kNegative}) add({section, key, v, Fixed(said), used, lines, context});
    };
    const auto rule = [&](const std::string& section, const std::string& key, const std::string& value, Check holds,
                          std::vector<Entry> context = {}) { add({section, key, value, nullptr, holds, {}, context}); };

    // ---- Language, buffers, position ----
    rule("Language", "Langue", kAbc, [](auto& c, auto&) { EXPECT_FALSE(Settings(c).french); });
    add({"TSbuffer", "Totalbuffers", kAbc, Fixed("number of blocks (2 to 30), 6 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.st().Totalbuffers, 6); }, {"bad buffer number"}});
    add({"TSbuffer", "Totalbuffers", kHuge, Fixed("number of blocks (2 to 30), 6 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.st().Totalbuffers, 6); }, {"bad buffer number"}});
    add({"TSbuffer", "Totalbuffers", kNegative, Fixed("number of blocks (2 to 30), 2 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.st().Totalbuffers, 2); }});
    // The key as the file spells it.
    add({"TSbuffer", "totalBUFFERS", "31", Fixed("number of blocks (2 to 30), 30 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.st().Totalbuffers, 30); }});
    for (const char* key : {"Xposition", "YPosition"}) {
        const bool x = key[0] == 'X';
        const auto at = [x](int v) {
            return [x, v](auto& c, auto&) { EXPECT_EQ(x ? Settings(c).xPosition : Settings(c).yPosition, v); };
        };
        // An unreadable coordinate keeps the one before; a number gives its low 16 bits.
        rule("Position", key, "120", at(120));
        add({"Position", key, kAbc, Fixed("window position (0 to 65535), 120 used"), at(120)});
        add({"Position", key, kHuge, Fixed("window position (0 to 65535), 120 used"), at(120)});
        add({"Position", key, kNegative, Fixed("window position (0 to 65535), 0 used"), at(0)});
        add({"Position", key, "-40", Fixed("window position (0 to 65535), 65496 used"), at(65496)});
    }
    rule("Position", "DualScreen", kAbc, [](auto& c, auto&) { EXPECT_FALSE(Settings(c).dualScreen); });

    // ---- The station ----
    numbers("WebMonitoring", "Station_ID", "station number, shown and sent as it stands",
            [](auto& c, auto&) { EXPECT_EQ(Settings(c).stationId, c.core->setting("Station_ID")); });
    for (const char* key : {"ForumPassword", "Locator", "Ville", "DirectionAntenne"})
        rule("WebMonitoring", key, kAbc, [key](auto& c, auto&) { EXPECT_EQ(c.core->setting(key), kAbc); });
    rule("WebMonitoring", "OM_ID", kAbc, [](auto& c, auto&) { EXPECT_EQ(Settings(c).callSign, kAbc); });
    rule("WebMonitoring", "OM_ID", kHuge, [](auto& c, auto&) { EXPECT_EQ(Settings(c).callSign, "NO CALL"); });
    numbers("WebMonitoring", "GainAntennedB", "gain in dB (0 to 99), 0 used", [](auto& c, auto&) {
        EXPECT_EQ(Settings(c).antennaGain, "0");
        EXPECT_EQ(c.core->setting("GainAntennedB"), "0");
    });
    numbers("WebMonitoring", "GainPreamplidB", "gain in dB (0 to 99), 0 used", [](auto& c, auto&) {
        EXPECT_EQ(Settings(c).preampGain, "0");
        EXPECT_EQ(c.core->setting("GainPreamplidB"), "0");
    });

    // ---- Symbol-rate presets: presets 1 and 6 and the QO-100 ones keep the low 16 bits, so that
    // the most negative number gives 0 kS/s; the others take no negative number ----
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
        const Check unchanged = [field, held](auto& c, const Before& b) {
            const std::string before = held(c, b);
            EXPECT_EQ(field(c, b), before);
        };
        add({"SRPresetButtons", key, kAbc, kept, unchanged});
        add({"SRPresetButtons", key, kHuge, kept, unchanged});
        if (low16)
            add({"SRPresetButtons", key, kNegative, Fixed("symbol rate in kS/s (0 to 65535), 0 used"),
                 [field](auto& c, const Before& b) { EXPECT_EQ(field(c, b), "00000"); }});
        else
            add({"SRPresetButtons", key, kNegative, kept, unchanged});
        rule("SRPresetButtons", "SR" + std::to_string(n) + "Text", kAbc,
             [n](auto& c, auto&) { EXPECT_EQ(Settings(c).srPresets[n - 1].text, kAbc); });
    }
    for (int n = 1; n <= 9; ++n) {
        const std::string key = "QO100SR" + std::to_string(n) + "Value";
        const Check refused = [n](auto& c, auto&) {
            const std::string before = c.tuning().panel().symbolRateText;
            EXPECT_FALSE(c.tuning().applyQo100SymbolRatePreset(n));
            EXPECT_EQ(c.tuning().panel().symbolRateText, before);
        };
        add({"QO100SRPresetButtons", key, kAbc, Fixed("symbol rate in kS/s, the symbol-rate field kept"), refused});
        add({"QO100SRPresetButtons", key, kHuge, Fixed("symbol rate in kS/s, the symbol-rate field kept"), refused});
        add({"QO100SRPresetButtons", key, kNegative, Fixed("symbol rate in kS/s (0 to 65535), 0 used"), [n](auto& c, auto&) {
                 EXPECT_TRUE(c.tuning().applyQo100SymbolRatePreset(n));
                 EXPECT_EQ(c.tuning().panel().symbolRateText, "00000");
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
            return "frequency in kHz (at most 8 digits), the frequency field kept" +
                   (n == 1 ? " at " + b.panel.frequencyText + " kHz" : std::string());
        };
        for (const std::string& v : {kAbc, kHuge, kNegative}) {
            add({"FreqPresetButtons", f + "Value", v, fieldKept, [press, n](auto& c, const Before& b) {
                     const std::string before = n == 1 ? b.panel.frequencyText : c.tuning().panel().frequencyText;
                     EXPECT_EQ(press(c, b), before);
                 }});
            add({"FreqPresetButtons", f + "Offset", v, Fixed("LNB offset in kHz (at most 8 digits), the offset kept"),
                 [n](auto& c, const Before& b) {
                     const std::string before = n == 1 ? b.panel.offsetText : c.tuning().panel().offsetText;
                     c.tuning().applyFrequencyPreset(n);
                     EXPECT_EQ(c.tuning().panel().offsetText, before);
                 },
                 {}, tunable});
            // The LNB supply takes numbers: 0, 13 or 18.
            add({"FreqPresetButtons", f + "LNBvoltage", v, Fixed("LNB voltage (0, 13 or 18), 0 used"),
                 [n](auto& c, auto&) {
                     c.tuning().chooseLnbSupply(2);
                     c.tuning().applyFrequencyPreset(n);
                     EXPECT_EQ(c.tuning().panel().lnb.item, c.tuning().panel().lnb.enabled ? 0 : 2);
                 },
                 {}, tunable});
        }
        add({"FreqPresetButtons", f + "Fplug", kAbc, Fixed("RF input (A or B), A used"), [n](auto& c, auto&) {
                 c.tuning().chooseRfInput(1);
                 c.tuning().applyFrequencyPreset(n);
                 EXPECT_EQ(c.tuning().panel().rfInput.item, 0);
             },
             {}, tunable});
        add({"FreqPresetButtons", f + "_22kHz", kAbc, Fixed("22 kHz tone (Off, On or TS), Off used"), [n](auto& c, auto&) {
                 c.tuning().chooseTone(1);
                 c.tuning().applyFrequencyPreset(n);
                 EXPECT_EQ(c.tuning().panel().tone.item, 0);
             },
             {}, tunable});
        rule("FreqPresetButtons", f + "Doppler", kAbc, [n](auto& c, auto&) {
            c.tuning().setDoppler(true);
            c.tuning().applyFrequencyPreset(n);
            EXPECT_FALSE(c.tuning().panel().doppler);
        }, tunable);
        rule("FreqPresetButtons", f + "Text", kAbc, [n](auto& c, auto&) { EXPECT_EQ(Settings(c).freqPresets[n - 1].text, kAbc); });
    }

    // ---- Calibration and signal quality: the lines the receiver has always had come first ----
    rule("NIMcalibration", "Calibration_ppm", "2.5", [](auto& c, auto&) { EXPECT_EQ(c.st().CalibrationPpm, 2.5); });
    numbers("NIMcalibration", "Calibration_ppm", "calibration in ppm (-1000 to 1000), 0 used",
            [](auto& c, auto&) { EXPECT_EQ(c.st().CalibrationPpm, 0); },
            {"error reading Calibration ppm in minivortleConfig.ini"});
    const char* const s2[4][2] = {{"S2_QPSK_adjust", "AdjustQPSK"}, {"S2_8PSK_adjust", "Adjust8PSK"},
                                  {"S2_16APSK_adjust", "Adjust16APSK"}, {"S2_32APSK_adjust", "Adjust32APSK"}};
    for (int i = 0; i < 4; ++i)
        numbers("Report", s2[i][0], "C/N adjustment in dB (-100 to 100), 0 used",
                [i](auto& c, auto&) { EXPECT_EQ(Settings(c).s2Adjust[static_cast<std::size_t>(i)], 0); },
                {"error reading " + std::string(s2[i][1]) + " in minivortleConfig.ini"});
    const char* const cnr[6][2] = {{"12", "1.7"}, {"23", "3.3"}, {"34", "4.2"}, {"56", "5.1"}, {"67", "5.5"}, {"78", "5.8"}};
    for (int i = 0; i < 6; ++i) {
        const std::string key = std::string("CNRmini_S_") + cnr[i][0], def = cnr[i][1];
        numbers("Report", key, "C/N in dB (-100 to 100), " + def + " used",
                [i, key, def](auto& c, auto&) {
                    EXPECT_EQ(Settings(c).cnrMinimumText[static_cast<std::size_t>(i)], def + "dB");
                    EXPECT_EQ(c.core->setting(key), def + "dB");
                },
                {"error reading " + key + " in minivortleConfig.ini"});
    }

    // ---- Search and switches ----
    rule("PIDs", "AutoPID", kAbc, [](auto& c, auto&) { EXPECT_TRUE(Settings(c).autoPid); });
    rule("QO100controlPanel", "QO100PanelOnOff", kAbc, [](auto& c, auto&) { EXPECT_FALSE(Settings(c).qo100PanelOn); });
    rule("ScanAndLock", "pllcorrection", kAbc, [](auto&, const Before& b) { EXPECT_TRUE(b.afterRun.autoPllQpsk); });
    rule("ScanAndLock", "SRscanmode", kAbc, [](auto&, const Before& b) { EXPECT_FALSE(b.afterRun.wideScan); });
    rule("ScanAndLock", "SRsearchMode", "0", [](auto&, const Before& b) { EXPECT_EQ(b.afterRun.srSearchMode.item, 0); });
    numbers("ScanAndLock", "SRsearchMode", "search mode (0 or 1), 1 used",
            [](auto&, const Before& b) { EXPECT_EQ(b.afterRun.srSearchMode.item, 1); });
    rule("modulation", "DVBmode", "DVBS2", [](auto&, const Before& b) { EXPECT_EQ(b.afterRun.dvbMode, 1); });
    add({"modulation", "DVBmode", kAbc, Fixed("DVB mode (DVBS, DVBS2 or AUTO), the DVB mode kept"),
         [](auto&, const Before& b) { EXPECT_EQ(b.afterRun.dvbMode, b.panel.dvbMode); }});
    rule("WorkingMode", "External_Auto", kAbc, [](auto& c, auto&) { EXPECT_FALSE(Settings(c).externalAuto); });
    rule("MiniVortlexV2", "V2LNBmodule", kAbc, [](auto& c, auto&) { EXPECT_FALSE(Settings(c).enableLnbGroup); });
    rule("buttons", "TS", "1", [](auto& c, auto&) { EXPECT_TRUE(c.core->expert().controls().checked("TScroiseBtn")); });
    numbers("buttons", "TS", "TS output (1 or 2), 2 used",
            [](auto& c, auto&) { EXPECT_FALSE(c.core->expert().controls().checked("TScroiseBtn")); });
    rule("buttons", "dsave_switch", kAbc, [](auto& c, auto&) { EXPECT_TRUE(Settings(c).measurementLogOn); });
    rule("buttons", "web_switch", kAbc, [](auto& c, auto&) {
        EXPECT_TRUE(Settings(c).webOn);
        EXPECT_FALSE(Settings(c).imageChoiceItem);
    });
    rule("buttons", "udp_switch", kAbc, [](auto& c, auto&) { EXPECT_FALSE(Settings(c).udpOutputOn); });
    numbers("buttons", "record_switch", "switch (0 or 1), 0 used", [](auto& c, auto&) { EXPECT_FALSE(Settings(c).recordOn); });
    // The TS error bit: an item it cannot take leaves the group; the low 16 bits are the item.
    rule("buttons", "TsErrorBit_switch", "1", [](auto& c, auto&) { EXPECT_EQ(c.core->expert().controls().value("RgTSerrorBit"), 1); });
    for (const std::string& v : {kAbc, kHuge})
        add({"buttons", "TsErrorBit_switch", v, Fixed("TS error bit item (0 or 1), the group kept"),
             [](auto& c, auto&) { EXPECT_EQ(c.core->expert().controls().value("RgTSerrorBit"), 1); }});
    add({"buttons", "TsErrorBit_switch", kNegative, Fixed("TS error bit item (0 or 1), 0 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.core->expert().controls().value("RgTSerrorBit"), 0); }});
    rule("buttons", "Expert_switch", kAbc, [](auto& c, auto&) { EXPECT_TRUE(c.core->expert().expertOn()); });
    numbers("buttons", "Video_mode", "video mode (1 to 5), the zoom kept", [](auto& c, auto&) { EXPECT_FALSE(Settings(c).videoMode); });
    add({"buttons", "Video_mode", "258", Fixed("video mode (1 to 5), 2 used"),
         [](auto& c, auto&) { EXPECT_EQ(Settings(c).videoMode->displayFormat, 1); }});
    // The low-symbol-rate threshold: any value other than "0" takes 6500 kS/s (250 kS/s lies below).
    rule("buttons", "LowSR_switch", kAbc, [](auto&, const Before& b) { EXPECT_TRUE(b.afterRun.lowSymbolRate.checked); },
         {{"SRPresetButtons", "SR1Value", "0250"}});
    // The baseband gain: a number beyond the STV6120's bar puts the bar at its start.
    rule("buttons", "BBgainAuto_switch", "9", [](auto& c, auto&) { EXPECT_EQ(c.core->expert().BaseBandGain(), 4); });
    for (const std::string& v : {kAbc, kHuge})
        add({"buttons", "BBgainAuto_switch", v, Fixed("whole number, the baseband gain kept"),
             [](auto& c, auto&) { EXPECT_EQ(c.core->expert().BaseBandGain(), 4); }});
    add({"buttons", "BBgainAuto_switch", kNegative,
         Fixed("baseband gain of the tuner (-1 to 17 dB, 1 for automatic), bar position 0 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.core->expert().BaseBandGain(), 0); }});
    add({"buttons", "Renderer", kAbc, Fixed("renderer (G, GV, V, VG or Graph), Graph used"),
         [](auto& c, auto&) { EXPECT_TRUE(Settings(c).renderer.builtIn); }});
    for (const char* key : {"VLCHardwareAccelerator", "FECrefresh", "DXmode"})
        rule("buttons", key, kAbc, [](auto& c, auto&) {
            EXPECT_FALSE(Settings(c).hardwareAccelerator || Settings(c).fecRefresh || Settings(c).dxMode);
        });
    rule("buttons", "RefreshTime", "125", [](auto& c, auto&) { EXPECT_EQ(c.measurement().choices().refreshItem, 0); });
    numbers("buttons", "RefreshTime", "refresh time (125, 200 or 300), 200 used",
            [](auto& c, auto&) { EXPECT_EQ(c.measurement().choices().refreshItem, 1); });
    rule("Display", "OLED", kAbc, [](auto& c, auto&) { EXPECT_FALSE(Settings(c).oled); });
    rule("Display", "Digole", kAbc, [](auto& c, auto&) { EXPECT_TRUE(Settings(c).digole); });
    rule("Display", "LCD", kAbc, [](auto& c, auto&) { EXPECT_EQ(c.core->setting("LCD"), kAbc); });

    // ---- The program table and the UDP set-up, from the shared file (here the one file, found
    // without regard to case, and named as it is) ----
    numbers("PIDs", "NbProgramsIni", "program count (0 to 6), 0 used", [](auto& c, auto&) { EXPECT_TRUE(Settings(c).programs.empty()); });
    add({"PIDs", "NbProgramsIni", "8", Fixed("program count (0 to 6), 6 used"),
         [](auto& c, auto&) { EXPECT_EQ(Settings(c).programs.size(), 6u); }});
    const std::vector<Entry> two = {{"PIDs", "NbProgramsIni", "2"}};
    for (const char* key : {"PIDVideo2", "PIDaudio2"}) {
        const bool video = key[3] == 'V';
        numbers("PIDs", key, "PID (0 to 8191), the PID fields kept when program 2 is chosen",
                [video](auto& c, auto&) {
                    const auto& p = Settings(c).programs.at(1);
                    EXPECT_EQ(video ? p.videoPid : p.audioPid, "");
                },
                {}, two);
    }
    add({"PIDs", "CodecVideo2", kAbc, Fixed("video codec (Mpeg2, H264 or H265), Mpeg2 used"),
         [](auto& c, auto&) { EXPECT_EQ(Settings(c).programs.at(1).videoCodec, "Mpeg2"); }, {}, two});
    add({"PIDs", "CodecAudio2", kAbc, Fixed("audio codec (MPA, AAC or AC3), MPA used"),
         [](auto& c, auto&) { EXPECT_EQ(Settings(c).programs.at(1).audioCodec, "MPA"); }, {}, two});
    rule("PIDs", "Program2", kAbc, [](auto& c, auto&) { EXPECT_EQ(Settings(c).programs.at(1).name, kAbc); }, two);
    add({"UDP", "TS_AddrUDP", kAbc, Fixed("IPv4 address, 230.0.0.1 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.core->setting("TS_AddrUDP"), "230.0.0.1"); }});
    rule("UDP", "TS_Port_auto_incremented", kAbc, [](auto& c, auto&) { EXPECT_EQ(Settings(c).tsPort, 1234); });
    numbers("UDP", "TS_Port", "UDP port, 1234 used", [](auto& c, auto&) { EXPECT_EQ(c.core->setting("TS_Port"), "1234"); });
    rule("UDP", "TS_LocalIP", kAbc, [](auto& c, auto&) { EXPECT_EQ(c.core->setting("TS_LocalIP"), kAbc); });
    add({"UDP", "Conf_AddrUDP", kAbc, Fixed("multicast group (224.0.0.0 to 239.255.255.255), 231.0.0.1 used"),
         [](auto& c, auto&) { EXPECT_EQ(c.core->setting("Conf_AddrUDP"), "231.0.0.1"); }});
    numbers("UDP", "Conf_Port", "UDP port (1 to 65535), 5678 used",
            [](auto& c, auto&) { EXPECT_EQ(c.core->setting("Conf_Port"), "5678"); });

    // One receiver; each file read by a full initialisation, as "ReInit" reads it.
    const std::filesystem::path folder = programFolder("");
    rcvtest::CoreOnBox core(rcvtest::kProBox, /*start=*/false);
    core.st().ProgramDirectory = folder.string() + "/";
    ASSERT_TRUE(core.core->StartUp().running());
    for (const std::vector<const KeyRow*>& file : testsupport::PackSettingRows(rows)) {
        const std::string text = testsupport::SettingsFileText(file);
        SCOPED_TRACE(text);
        std::ofstream(folder / "minivortleConfig.ini", std::ios::binary) << text;
        Before before{core.tuning().panel(), core.core->expert().controls().value("RgTSerrorBit"),
                      core.core->expert().BaseBandGain()};
        const std::size_t from = core.log.size();
        core.core->RunFullInitialisation();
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
