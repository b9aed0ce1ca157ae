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

using vortle::settings::ReceiverSettings;
using vortle::settings::Renderer;

namespace {

std::filesystem::path programFolder(const std::string& settings) {
    const std::filesystem::path p = boxtest::freshFolder("vortle-settingssaid-");
    std::ofstream(p / "minivortleConfig.ini", std::ios::binary) << settings;
    return p;
}

// A line that reports a bad value or a failed reading.
bool Complaint(const std::string& line) {
    return line.rfind("bad ", 0) == 0 || line.rfind("error ", 0) == 0 || line.find("cannot be read") != std::string::npos;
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
         "minivortleConfig.ini: 10491.5MHz is no frequency in kHz (at most 8 digits), preset 1 not tuned",
         fieldsUntouched},
        {"FreqPresetButtons", "Freq1Value", "123456789",
         "minivortleConfig.ini: 123456789 is no frequency in kHz (at most 8 digits), preset 1 not tuned",
         fieldsUntouched},
        {"FreqPresetButtons", "Freq3Value", huge,
         ("minivortleConfig.ini: " + huge + " is no frequency in kHz (at most 8 digits), preset 3 not tuned"),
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
         "minivortleConfig.ini: fast is no symbol rate in kS/s, the symbol-rate field kept",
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
        {"PIDs", "NbProgramsIni", "11", "MinivortleConfig.ini: 11 is no program count (0 to 10), 0 used",
         [](const ReceiverSettings& s, rcvtest::CoreOnBox&) { EXPECT_TRUE(s.programs.empty()); }},
        // Keys whose lines the receiver has always had keep them.
        {"UDP", "TS_Port", huge, ("MinivortleConfig.ini: " + huge + " is no UDP port, 1234 used"),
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
            if (Complaint(line)) {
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
