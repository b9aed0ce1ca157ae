// The scanner's settings file: every key, a missing file, bad values, the file name found
// without regard to case.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/scanner/ScannerSettings.h"
#include "tests/settings/TempFolder.h"

using scanner::ScannerSettings;

namespace {
// Binary mode writes "\r\n" line ends unchanged; an existing file is replaced because ofstream
// truncates by default.
void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}
}  // namespace

TEST(ScannerSettings, EveryKeyOfAFileIsKeptAndRead) {
    const vortle::test::TempFolder folder;
    const std::filesystem::path& dir = folder.path();
    // Every key, each with a value other than its default.
    std::string text;
    // The last header written: a header is added only when a key's section changes, so the keys of
    // a section must come together in ScannerSettingKeys, as a repeated header's keys are not
    // read.
    std::string section;
    int i = 0;
    for (const auto& k : scanner::ScannerSettingKeys()) {
        if (k.Section != section) {
            section = k.Section;
            text += "[" + section + "]\r\n";
        }
        // Numbering the values makes each one unique, so every key can be matched to its own
        // value.
        text += k.Key + "=v" + std::to_string(i++) + "\r\n";
    }
    writeFile(dir / scanner::kSettingsFileName, text);
    // Read takes the folder and looks up kSettingsFileName inside it.
    const ScannerSettings s = ScannerSettings::Read(dir);
    ASSERT_TRUE(s.FileFound());
    i = 0;
    // The counter restarts so that this pass produces the same "v0", "v1"... sequence as the
    // writing pass, which needs ScannerSettingKeys to list the keys in the same order both times.
    for (const auto& k : scanner::ScannerSettingKeys())
        EXPECT_EQ(s.Value(k.Section, k.Key), "v" + std::to_string(i++)) << k.Section << "/" << k.Key;

    // The typed readings of a realistic file.
    writeFile(dir / scanner::kSettingsFileName,
              "[Language]\nLangue=Français\n[Position]\nXposition=120\nYPosition=-40\n"
              "[TestStation]\nTestFrequency=10491500\nTestOffset=-09750000\nTestSymbolRate=01500\n"
              "TestFplug=B\nTestLNBvoltage=13\nTest_22kHz=TS\n"
              "[ScanWidthButtons]\nScanWidth1=250\nScanWidth2=70000\nScanWidth3=12000\n"
              "[UDP]\nUDPbutton=ON\n[NIMcalibration]\nCalibration_ppm=-1.25\n[ScanStep]\nStep=1\n"
              "[VortlexOptions]\nDVBmode=DVBS2\n");
    const ScannerSettings r = ScannerSettings::Read(dir);
    EXPECT_TRUE(r.French());
    EXPECT_EQ(r.XPosition(), 120);
    EXPECT_EQ(r.YPosition(), -40);
    const auto t = r.Test();
    EXPECT_EQ(t.FrequencyKHz, 10491500);
    EXPECT_EQ(t.OffsetKHz, -9750000);
    EXPECT_EQ(t.SymbolRateKs, 1500);
    // Texts map to item indexes: "B" gives Fplug 1, "13" gives voltage item 1, and "TS" turns the
    // tone on.
    EXPECT_EQ(t.Fplug, 1);
    EXPECT_EQ(t.LnbVoltageItem, 1);
    EXPECT_TRUE(t.Tone22kHz);
    // Widths are clamped to 500..60000: 250 is raised to 500, 70000 is lowered to 60000, and 12000
    // is kept.
    EXPECT_EQ(r.ScanWidthN(1).kHz, 500);
    EXPECT_EQ(r.ScanWidthN(2).kHz, 60000);
    EXPECT_EQ(r.ScanWidthN(3).kHz, 12000);
    EXPECT_EQ(r.ScanWidthN(4).kHz, 6000);  // missing: its default
    EXPECT_TRUE(r.UdpOn());
    EXPECT_EQ(r.CalibrationPpm(), -1.25);
    EXPECT_EQ(r.Step(), 1);
    EXPECT_EQ(r.DvbMode(), "DVBS2");
}

TEST(ScannerSettings, MissingFileGivesTheDefaults) {
    const vortle::test::TempFolder folder;
    const ScannerSettings s = ScannerSettings::Read(folder.path());
    EXPECT_FALSE(s.FileFound());
    EXPECT_FALSE(s.French());
    // Value returns defaults as text, leading zeros included, when the file is missing.
    EXPECT_EQ(s.Value("TestStation", "TestOffset"), "-09750000");
    EXPECT_EQ(s.Value("ScannerFreqPresetButtons", "scanFreq3Text"), "10495MHz");
    EXPECT_EQ(s.Value("VortlexSRPresetButtons", "SR5Text"), "SR22000");
    EXPECT_EQ(s.Value("VortlexSRPresetButtons", "SR1Text"), "SR250");
    EXPECT_EQ(s.Value("VortlexFreqPresetButtons", "Freq4Offset"), "00000010");
    EXPECT_EQ(s.Value("VortlexFreqPresetButtons", "Freq8Text"), "437Mhz");
    EXPECT_EQ(s.Value("UDP", "Conf_AddrUDP"), "231.0.0.1");
    const auto t = s.Test();
    EXPECT_EQ(t.FrequencyKHz, 10492500);
    EXPECT_EQ(t.OffsetKHz, -9750000);
    EXPECT_EQ(t.SymbolRateKs, 2000);
    EXPECT_EQ(t.LnbVoltageItem, 2);
    EXPECT_FALSE(t.Tone22kHz);
    EXPECT_EQ(s.Step(), 2);
    EXPECT_EQ(s.CalibrationPpm(), 0.0);
    EXPECT_TRUE(s.UdpOn());
    EXPECT_EQ(s.DvbMode(), "Auto");
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(s.ScanWidthN(n).kHz, 6000);
}

TEST(ScannerSettings, BadValues) {
    const vortle::test::TempFolder folder;
    const std::filesystem::path& dir = folder.path();
    writeFile(dir / scanner::kSettingsFileName,
              "[Position]\nXposition=12a\nYPosition=\n[TestStation]\nTestFrequency=10 491\nTestOffset=+00000100\n"
              "TestSymbolRate=x\n[ScanWidthButtons]\nScanWidth1=12k5\nScanWidth2=abc\n"
              "[UDP]\nUDPbutton=on\n[NIMcalibration]\nCalibration_ppm=1,5\n[ScanStep]\nStep=two\n"
              "[VortlexOptions]\nDVBmode=AUTO\n");
    const ScannerSettings s = ScannerSettings::Read(dir);
    // "12a" is not a whole number, and an empty value is a value rather than a missing key, so
    // neither gives a position.
    EXPECT_EQ(s.XPosition(), std::nullopt);
    EXPECT_EQ(s.YPosition(), std::nullopt);
    const auto t = s.Test();
    // The blank inside "10 491" makes it unreadable; "+00000100" below is accepted with its sign
    // and zeros.
    EXPECT_EQ(t.FrequencyKHz, std::nullopt);
    EXPECT_EQ(t.OffsetKHz, 100);
    EXPECT_EQ(t.SymbolRateKs, std::nullopt);
    // A width that is no number gives the built-in one, which its button shows and sweeps.
    for (int n : {1, 2}) {
        EXPECT_EQ(s.ScanWidthN(n).kHz, 6000);
        EXPECT_EQ(s.ScanWidthN(n).Swept, 6000u);
        EXPECT_FALSE(s.ScanWidthN(n).Readable);
    }
    EXPECT_FALSE(s.UdpOn());  // only "On" and "ON"
    // The comma in "1,5" is refused, because decimals take only the point.
    EXPECT_EQ(s.CalibrationPpm(), std::nullopt);
    EXPECT_EQ(s.Step(), std::nullopt);
    // "AUTO" is an accepted spelling and is reported as "Auto".
    EXPECT_EQ(s.DvbMode(), "Auto");
}

TEST(ScannerSettings, FileNameFoundWithoutRegardToCase) {
    const vortle::test::TempFolder folder;
    const std::filesystem::path& dir = folder.path();
    // Both the file name and the section and key names differ in case from the expected ones, and
    // all are still found.
    writeFile(dir / "scan&VORTLE.INI", "[scanstep]\nSTEP=1\n");
    const ScannerSettings s = ScannerSettings::Read(dir);
    EXPECT_TRUE(s.FileFound());
    EXPECT_EQ(s.Step(), 1);
}

namespace {

// Collects, in order, each line passed to the log function it hands out.
struct SaidLines {
    std::vector<std::string> lines;
    // The function captures this, so the SaidLines must outlive every call made through it.
    vortle::MemoLog fn() {
        return [this](const std::string& l) { lines.push_back(l); };
    }
};

// The exact line expected for a settings file that exists but cannot be read.
std::string Unreadable(const std::filesystem::path& file, const std::string& why) {
    return "settings file " + file.string() + " cannot be read (" + why + "): its settings take their built-in values";
}

// The lines Read says about the folder, read by a process without root's rights: as root the
// settings are read in a child process that has become the user "nobody" (permission bits do not
// stop root from reading); as anyone else here.
std::vector<std::string> ReadWithoutRootsRights(const std::filesystem::path& folder) {
    SaidLines said;
    // Without root, permission bits already stop the read, so it runs in this process.
    if (::geteuid() != 0) {
        ScannerSettings::Read(folder, said.fn());
        return said.lines;
    }
    // The pipe carries the child's lines, one per '\n', back to the parent.
    int fds[2];
    if (::pipe(fds) != 0) return {"pipe failed"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const passwd* nobody = ::getpwnam("nobody");
        // The group is changed before the user, because after becoming nobody the process may no
        // longer change its group.
        const bool dropped = nobody && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0;
        // If dropping rights fails, the child sends a line that cannot match the expected one, so
        // the check fails instead of reading with root's rights.
        std::string out = dropped ? "" : "could not become nobody\n";
        if (dropped) {
            ScannerSettings::Read(folder, said.fn());
            for (const std::string& l : said.lines) out += l + "\n";
        }
        // _exit ends the forked copy without running exit handlers or test teardown a second time.
        [[maybe_unused]] const auto written = ::write(fds[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[512];
    // Reads until end of file, which comes only when the child exits; the parent closed its own
    // write end first, or the read would never end.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::vector<std::string> lines;
    // Splits the output at each '\n'; an empty output gives no lines.
    for (std::size_t at = 0, end; (end = got.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(got.substr(at, end - at));
    return lines;
}

}  // namespace

// A settings file that is there but cannot be read is said once and gives the built-in values; a
// value that cannot be read as its key expects is said once with the value used, and the typed
// readings give that value.
TEST(ScannerSettingsSaid, unreadable_scanner_settings_are_said) {
    {
        SCOPED_TRACE("binary");
        const vortle::test::TempFolder folder;
        // The length is given because the literal holds NUL bytes; the readable Step=1 inside does
        // not help, so Step keeps its default 2.
        const auto file = folder.Write(scanner::kSettingsFileName, std::string("\x7f" "ELF\2\1\1\0\0\0[ScanStep]\nStep=1\n", 27));
        SaidLines said;
        const ScannerSettings s = ScannerSettings::Read(folder.path(), said.fn());
        EXPECT_EQ(said.lines, std::vector<std::string>{Unreadable(file, "not a text file")});
        EXPECT_FALSE(s.FileFound());
        EXPECT_EQ(s.Step(), 2);
    }
    {
        SCOPED_TRACE("a folder");
        const vortle::test::TempFolder folder;
        const auto file = folder.path() / scanner::kSettingsFileName;
        // A folder stands at the settings file's name, with a subfolder inside it.
        std::filesystem::create_directories(file / "sub");
        SaidLines said;
        const ScannerSettings s = ScannerSettings::Read(folder.path(), said.fn());
        EXPECT_EQ(said.lines, std::vector<std::string>{Unreadable(file, "a folder, not a file")});
        EXPECT_EQ(s.Test().FrequencyKHz, 10492500);
    }
    {
        SCOPED_TRACE("no permission");
        const vortle::test::TempFolder folder;
        const auto file = folder.Write(scanner::kSettingsFileName, "[ScanStep]\nStep=1\n");
        // The file loses all permission bits, while the folder gets them all so that nobody can
        // reach the file; the message carries the system's "Permission denied" text.
        std::filesystem::permissions(file, std::filesystem::perms::none);
        std::filesystem::permissions(folder.path(), std::filesystem::perms::all);  // reachable by "nobody"
        EXPECT_EQ(ReadWithoutRootsRights(folder.path()), std::vector<std::string>{Unreadable(file, "Permission denied")});
    }

    // 23 digits, beyond even a 64-bit integer, so every key's overflow rule is exercised.
    const std::string huge = "99999999999999999999999";
    const struct {
        const char* section;
        const char* key;
        std::string value;
        std::string said;  // after "bad value for <key> in Scan&Vortle.ini: <value> is no "; empty: nothing said
        // Checks the typed reading that follows the bad value; null where only the said line is
        // checked.
        std::function<void(const ScannerSettings&)> used;
    } rows[] = {
        {"TestStation", "TestFrequency", "10491.5MHz", "frequency in kHz (0 to 99999999), the field kept",
         [](const ScannerSettings& s) { EXPECT_EQ(s.Test().FrequencyKHz, std::nullopt); }},
        {"TestStation", "TestFrequency", "123456789", "frequency in kHz (0 to 99999999), the field kept",
         [](const ScannerSettings& s) { EXPECT_EQ(s.Test().FrequencyKHz, std::nullopt); }},
        {"TestStation", "TestSymbolRate", "fast", "symbol rate in kS/s, the field kept",
         [](const ScannerSettings& s) { EXPECT_EQ(s.Test().SymbolRateKs, std::nullopt); }},
        {"ScannerFreqPresetButtons", "scanFreq2Value", huge, "frequency in kHz (0 to 99999999), the field kept",
         [](const ScannerSettings& s) { EXPECT_EQ(s.FrequencyKHz("ScannerFreqPresetButtons", "scanFreq2Value"), std::nullopt); }},
        // A negative frequency is none: the field is never given a wrapped or signed one.
        {"ScannerFreqPresetButtons", "scanFreq3Value", "-5", "frequency in kHz (0 to 99999999), the field kept",
         [](const ScannerSettings& s) { EXPECT_EQ(s.FrequencyKHz("ScannerFreqPresetButtons", "scanFreq3Value"), std::nullopt); }},
        {"TestStation", "TestFrequency", "-5", "frequency in kHz (0 to 99999999), the field kept",
         [](const ScannerSettings& s) { EXPECT_EQ(s.Test().FrequencyKHz, std::nullopt); }},
        {"TestStation", "TestSymbolRate", "-5", "symbol rate in kS/s, the field kept",
         [](const ScannerSettings& s) { EXPECT_EQ(s.Test().SymbolRateKs, std::nullopt); }},
        {"ScannerFreqPresetButtons", "scanFreq4_YScanPosition", "top", "spectrum position, the position kept", nullptr},
        {"VortlexFreqPresetButtons", "Freq5Value", "1255 MHz", "frequency in kHz (0 to 99999999), the field kept",
         [](const ScannerSettings& s) { EXPECT_EQ(s.FrequencyKHz("VortlexFreqPresetButtons", "Freq5Value"), std::nullopt); }},
        {"VortlexSRPresetButtons", "SR3Value", "fast", "symbol rate in kS/s, the field kept", nullptr},
        // A width that is no number gives the built-in one; a number beyond ends at the nearer limit.
        {"ScanWidthButtons", "ScanWidth2", "12k5", "scan width in kHz, 6000 used",
         [](const ScannerSettings& s) {
             // "12k5" is no number, so the built-in 6000 is both shown and swept.
             EXPECT_EQ(s.ScanWidthN(2).kHz, 6000);
             EXPECT_EQ(s.ScanWidthN(2).Swept, 6000u);
         }},
        {"ScanWidthButtons", "ScanWidth3", huge, "scan width in kHz (500 to 60000), 60000 used",
         [](const ScannerSettings& s) {
             // The huge value ends at the upper limit, 60000, for both the shown and the swept
             // width.
             EXPECT_EQ(s.ScanWidthN(3).kHz, 60000);
             EXPECT_EQ(s.ScanWidthN(3).Swept, 60000u);
         }},
        {"ScanDetection", "ScanSetupPanel", "3", "scan set-up item (0 to 2), the group kept",
         [](const ScannerSettings& s) { EXPECT_EQ(s.ScanSetupItem(), std::nullopt); }},
        {"VortlexOptions", "DVBmode", "dvbs2", "DVB mode (DVBS, DVBS2, Auto or AUTO), Auto used",
         [](const ScannerSettings& s) { EXPECT_EQ(s.DvbMode(), "Auto"); }},
        {"VLCvideo", "AspectRatio", "wide", "aspect ratio item (0 to 2), the aspect ratio kept",
         [](const ScannerSettings& s) { EXPECT_EQ(s.AspectRatioItem(), std::nullopt); }},
        {"VLCvideo", "Volume", huge, "volume (0 to 100), 100 used",
         [](const ScannerSettings& s) { EXPECT_EQ(s.Volume(), 100); }},
        {"VLCvideo", "Volume", "loud", "volume (0 to 100), 75 used", [](const ScannerSettings& s) { EXPECT_EQ(s.Volume(), 75); }},
        // Said where they are applied, with lines of their own.
        {"Position", "Xposition", "left", "", [](const ScannerSettings& s) { EXPECT_EQ(s.XPosition(), std::nullopt); }},
        {"ScanStep", "Step", "two", "", [](const ScannerSettings& s) { EXPECT_EQ(s.Step(), std::nullopt); }},
    };
    // Each row gets its own folder holding only its key, so every line said comes from that one
    // value.
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.key) + "=" + r.value);
        const vortle::test::TempFolder folder;
        folder.Write(scanner::kSettingsFileName, std::string("[") + r.section + "]\r\n" + r.key + "=" + r.value + "\r\n");
        SaidLines said;
        const ScannerSettings s = ScannerSettings::Read(folder.path(), said.fn());
        // Rows with an empty said text expect no lines from Read at all.
        const std::vector<std::string> expected =
            r.said.empty() ? std::vector<std::string>{}
                           : std::vector<std::string>{"bad value for " + std::string(r.key) + " in Scan&Vortle.ini: " +
                                                      r.value + " is no " + r.said};
        EXPECT_EQ(said.lines, expected);
        if (r.used) r.used(s);
    }
}

// LNB offsets beyond the eight-digit offset fields (the most negative 32-bit number among them,
// whose magnitude no 32-bit number holds) are refused and said; those within are read.
TEST(ScannerSettingsSaid, extreme_offsets_are_refused) {
    // Offsets are limited to eight digits: 2147483647 fits in 32 bits yet has ten digits and is
    // refused, while -99999999 and +99999999 are accepted.
    const vortle::test::TempFolder folder;
    folder.Write(scanner::kSettingsFileName,
                 "[TestStation]\nTestOffset=-100000000\n"
                 "[ScannerFreqPresetButtons]\nscanFreq1Offset=-2147483648\nscanFreq2Offset=2147483647\n"
                 "scanFreq3Offset=-99999999\n"
                 "[VortlexFreqPresetButtons]\nFreq1Offset=99999999999\nFreq2Offset=+99999999\n");
    SaidLines said;
    const ScannerSettings s = ScannerSettings::Read(folder.path(), said.fn());
    const auto line = [](const std::string& key, const std::string& value) {
        return "bad value for " + key + " in Scan&Vortle.ini: " + value +
               " is no LNB offset in kHz (at most 8 digits), the field kept";
    };
    // One line is said for each refused offset, in the order the keys stand in the file.
    EXPECT_EQ(said.lines, (std::vector<std::string>{line("TestOffset", "-100000000"), line("scanFreq1Offset", "-2147483648"),
                                                    line("scanFreq2Offset", "2147483647"),
                                                    line("Freq1Offset", "99999999999")}));
    EXPECT_EQ(s.Test().OffsetKHz, std::nullopt);
    EXPECT_EQ(s.OffsetKHz("ScannerFreqPresetButtons", "scanFreq1Offset"), std::nullopt);
    EXPECT_EQ(s.OffsetKHz("ScannerFreqPresetButtons", "scanFreq2Offset"), std::nullopt);
    EXPECT_EQ(s.OffsetKHz("VortlexFreqPresetButtons", "Freq1Offset"), std::nullopt);
    EXPECT_EQ(s.OffsetKHz("ScannerFreqPresetButtons", "scanFreq3Offset"), -99999999);
    EXPECT_EQ(s.OffsetKHz("VortlexFreqPresetButtons", "Freq2Offset"), 99999999);
}
