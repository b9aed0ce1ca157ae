// The scanner's settings file: every key, a missing file, bad values, the file name found
// without regard to case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scanner/ScannerSettings.h"
#include "tests/box/BoxTestSupport.h"

using scanner::ScannerSettings;

namespace {
// Binary mode keeps the "\r\n" line ends of the first test as written, and each call replaces any
// earlier file of that name, which lets one folder be reused with new contents.
void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}
}  // namespace

// Two passes over one folder: first every known key gets its own value and must read back
// unchanged, then a second file checks the typed readings.
TEST(ScannerSettings, EveryKeyOfAFileIsKeptAndRead) {
    const std::filesystem::path dir = boxtest::freshFolder();
    // Every key, each with a value other than its default.
    std::string text;
    // Holds the section of the previous key, so a "[section]" header line is written only when a
    // key's section differs from the one before it.
    std::string section;
    int i = 0;
    for (const auto& k : scanner::ScannerSettingKeys()) {
        if (k.Section != section) {
            section = k.Section;
            text += "[" + section + "]\r\n";
        }
        // Values are numbered in key order, so the check loop, which walks the same list, expects
        // the third key to read back "v2".
        text += k.Key + "=v" + std::to_string(i++) + "\r\n";
    }
    writeFile(dir / scanner::kSettingsFileName, text);
    const ScannerSettings s = ScannerSettings::Read(dir);
    // Without the file being found, Value would return defaults and the checks below would not
    // test reading at all.
    ASSERT_TRUE(s.FileFound());
    i = 0;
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
    // Leading zeros after the sign are ignored: "-09750000" gives -9750000 and "01500" gives 1500.
    EXPECT_EQ(t.OffsetKHz, -9750000);
    EXPECT_EQ(t.SymbolRateKs, 1500);
    // Text values map to items: "B" gives Fplug 1, "13" gives LNB voltage item 1, and "TS" turns
    // the 22 kHz tone on.
    EXPECT_EQ(t.Fplug, 1);
    EXPECT_EQ(t.LnbVoltageItem, 1);
    EXPECT_TRUE(t.Tone22kHz);
    // Readable widths are held to limits: 250 rises to 500, 70000 falls to 60000, and 12000 lies
    // within them and is kept.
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
    const ScannerSettings s = ScannerSettings::Read(boxtest::freshFolder());
    EXPECT_FALSE(s.FileFound());
    EXPECT_FALSE(s.French());
    // Value returns the default as raw text, leading zero included, while Test() below parses that
    // same text to -9750000.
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

// Malformed numbers read as nullopt rather than as a partial number or a default.
TEST(ScannerSettings, BadValues) {
    const std::filesystem::path dir = boxtest::freshFolder();
    writeFile(dir / scanner::kSettingsFileName,
              "[Position]\nXposition=12a\nYPosition=\n[TestStation]\nTestFrequency=10 491\nTestOffset=+00000100\n"
              "TestSymbolRate=x\n[ScanWidthButtons]\nScanWidth1=12k5\nScanWidth2=abc\n"
              "[UDP]\nUDPbutton=on\n[NIMcalibration]\nCalibration_ppm=1,5\n[ScanStep]\nStep=two\n"
              "[VortlexOptions]\nDVBmode=AUTO\n");
    const ScannerSettings s = ScannerSettings::Read(dir);
    EXPECT_EQ(s.XPosition(), std::nullopt);
    EXPECT_EQ(s.YPosition(), std::nullopt);
    const auto t = s.Test();
    EXPECT_EQ(t.FrequencyKHz, std::nullopt);
    // A leading '+' is accepted, while "10 491", with its space, yields no frequency.
    EXPECT_EQ(t.OffsetKHz, 100);
    EXPECT_EQ(t.SymbolRateKs, std::nullopt);
    // An unreadable width keeps the digits before the bad character, without the limits.
    EXPECT_EQ(s.ScanWidthN(1).kHz, 12);
    EXPECT_FALSE(s.ScanWidthN(1).Readable);
    // "abc" has no digits before its first bad character, so the width is 0.
    EXPECT_EQ(s.ScanWidthN(2).kHz, 0);
    EXPECT_FALSE(s.UdpOn());  // only "On" and "ON"
    // A comma as the decimal mark is not read, so "1,5" gives nullopt.
    EXPECT_EQ(s.CalibrationPpm(), std::nullopt);
    EXPECT_EQ(s.Step(), std::nullopt);
    // "AUTO" in capitals comes back as "Auto", the default's spelling.
    EXPECT_EQ(s.DvbMode(), "Auto");
}

TEST(ScannerSettings, FileNameFoundWithoutRegardToCase) {
    const std::filesystem::path dir = boxtest::freshFolder();
    // Upper and lower case are mixed in the file name and in the section and key, yet "[scanstep]"
    // and "STEP" still find the step.
    writeFile(dir / "scan&VORTLE.INI", "[scanstep]\nSTEP=1\n");
    const ScannerSettings s = ScannerSettings::Read(dir);
    EXPECT_TRUE(s.FileFound());
    EXPECT_EQ(s.Step(), 1);
}
