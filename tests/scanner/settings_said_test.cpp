// The scanner's settings as its window applies them: a value it cannot use as it stands is said once
// in its log, with what the window then really uses.
#include <gtest/gtest.h>

#include <QPushButton>

#include <fstream>
#include <string>
#include <vector>

#include "scanner/Player.h"
#include "scanner/PresetPanel.h"
#include "scanner/ScanPathPanel.h"
#include "scanner/SweepPanel.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/SettingsRows.h"

namespace {

using scannertest::WindowOnBox;

// The window's place before its settings moved it.
struct Shown {
    QPoint placeBefore;
};

using Row = testsupport::SettingRow<WindowOnBox, Shown>;
using Entry = testsupport::SettingEntry;
using Check = std::function<void(WindowOnBox&, const Shown&)>;

std::function<std::string(const Shown&)> Fixed(std::string said) {
    return [said](const Shown&) { return said; };
}

const std::string kAbc = "abc", kHuge = "99999999999999999999", kNegative = "-2147483648";

scanner::ReceiveControls& Receive(WindowOnBox& w) { return w.frm->receivePanel()->controlValues(); }
scanner::SweepPanel& Sweep(WindowOnBox& w) { return *w.frm->sweepPanel(); }
scanner::PresetPanel& Presets(WindowOnBox& w) { return *w.frm->presetPanel(); }

}  // namespace

// Every key of Scan&Vortle.ini, each with a word, a number beyond 32 bits and the most negative
// 32-bit number where it takes numbers: a value the scanner cannot use as it stands is said once,
// with the key, the value read and what the window then uses (after its limits), and that is what
// the window has. The keys whose rule takes any value say nothing and keep their rule.
TEST(ScannerSettingsSaid, every_scanner_setting_value_is_said) {
    std::vector<Row> rows;
    const auto add = [&](Row r) { rows.push_back(std::move(r)); };
    const auto numbers = [&](const std::string& section, const std::string& key, const std::string& said, Check used,
                             std::vector<std::string> lines = {}, std::vector<Entry> context = {}) {
        for (const std::string& v : {kAbc, kHuge, kNegative}) add({section, key, v, Fixed(said), used, lines, context});
    };
    const auto rule = [&](const std::string& section, const std::string& key, const std::string& value, Check holds,
                          std::vector<Entry> context = {}) { add({section, key, value, nullptr, holds, {}, context}); };

    rule("Language", "Langue", kAbc, [](auto& w, auto&) { EXPECT_FALSE(w.frm->settings().French()); });
    // A coordinate that cannot place the window leaves it where it was.
    for (const char* key : {"Xposition", "YPosition"}) {
        const bool x = key[0] == 'X';
        for (const std::string& v : {kAbc, kHuge, kNegative})
            add({"Position", key, v, Fixed("window position (-32768 to 32767), the window's place kept"),
                 [x](auto& w, const Shown& s) {
                     EXPECT_EQ(x ? w.frm->settings().XPosition() : w.frm->settings().YPosition(), std::nullopt);
                     EXPECT_EQ(w.frm->pos(), s.placeBefore);
                 }});
    }
    rule("Position", "DualScreen", kAbc, nullptr);  // kept; nothing depends on it

    // ---- The test station, after frequency preset 1 (here at 1255000 kHz, input B, 18 V, tone on)
    // has tuned the receive path ----
    const std::vector<Entry> preset1 = {{"VortlexFreqPresetButtons", "Freq1Value", "01255000"},
                                        {"VortlexFreqPresetButtons", "Freq1Offset", "00000000"},
                                        {"VortlexFreqPresetButtons", "Freq1Fplug", "B"},
                                        {"VortlexFreqPresetButtons", "Freq1LNBvoltage", "18"},
                                        {"VortlexFreqPresetButtons", "Freq1_22kHz", "On"}};
    std::vector<Entry> station = preset1;
    station.push_back({"TestStation", "TestFrequency", "10492500"});
    numbers("TestStation", "TestFrequency", "frequency in kHz (at most 8 digits), the field kept",
            [](auto& w, auto&) { EXPECT_EQ(Receive(w).frequencyText, "01255000"); }, {}, preset1);
    numbers("TestStation", "TestOffset", "LNB offset in kHz (at most 8 digits), the field kept",
            [](auto& w, auto&) {
                EXPECT_EQ(Receive(w).offsetText, "00000000");
                EXPECT_TRUE(Receive(w).minusSign);
            },
            {}, station);
    add({"TestStation", "TestSymbolRate", kAbc, Fixed("symbol rate in kS/s, the field kept"),
         [](auto& w, auto&) { EXPECT_EQ(Receive(w).symbolRateText, "02000"); }, {}, station});
    add({"TestStation", "TestSymbolRate", kHuge, Fixed("symbol rate in kS/s, the field kept"),
         [](auto& w, auto&) { EXPECT_EQ(Receive(w).symbolRateText, "02000"); }, {}, station});
    add({"TestStation", "TestSymbolRate", kNegative, Fixed("symbol rate in kS/s (0 to 65535), 0 used"),
         [](auto& w, auto&) { EXPECT_EQ(Receive(w).symbolRateText, "00000"); }, {}, station});
    add({"TestStation", "TestFplug", kAbc, Fixed("RF input (A or B), A used"),
         [](auto& w, auto&) { EXPECT_EQ(Receive(w).fplugItem, 0); }, {}, station});
    numbers("TestStation", "TestLNBvoltage", "LNB voltage (0, 13 or 18), 0 used",
            [](auto& w, auto&) { EXPECT_EQ(Receive(w).lnbItem, Receive(w).lnbEnabled ? 0 : 2); }, {}, station);
    add({"TestStation", "Test_22kHz", kAbc, Fixed("22 kHz tone (Off, On or TS), Off used"),
         [](auto& w, auto&) { EXPECT_EQ(Receive(w).toneItem, 0); }, {}, station});

    // ---- Scan presets, pressed ----
    for (int n = 1; n <= 6; ++n) {
        const std::string p = "scanFreq" + std::to_string(n);
        const std::string sec = "ScannerFreqPresetButtons";
        const std::vector<Entry> tunable = {{sec, p + "Value", "10496500"}};
        const auto press = [n](WindowOnBox& w) { Presets(w).btnConfigureScanFreqClick(n); };
        for (const std::string& v : {kAbc, kHuge, kNegative}) {
            add({sec, p + "Value", v, Fixed("frequency in kHz (at most 8 digits), the field kept"), [press](auto& w, auto&) {
                     const QString before = Sweep(w).ScanmskFrequency->text();
                     press(w);
                     EXPECT_EQ(Sweep(w).ScanmskFrequency->text(), before);
                 }});
            add({sec, p + "Offset", v, Fixed("LNB offset in kHz (at most 8 digits), the field kept"), [press](auto& w, auto&) {
                     const QString before = Sweep(w).ScanMskLNBOffset->text();
                     press(w);
                     EXPECT_EQ(Sweep(w).ScanMskLNBOffset->text(), before);
                 }});
            add({sec, p + "LNBvoltage", v, Fixed("LNB voltage (0, 13 or 18), 0 used"),
                 [press](auto& w, auto&) {
                     Receive(w).scanLnbItem = 2;
                     press(w);
                     EXPECT_EQ(Receive(w).scanLnbItem, Receive(w).scanLnbEnabled ? 0 : 2);
                 },
                 {}, tunable});
        }
        add({sec, p + "Fplug", kAbc, Fixed("RF input (A or B), A used"),
             [press](auto& w, auto&) {
                 Receive(w).scanFplugItem = 1;
                 press(w);
                 EXPECT_EQ(Receive(w).scanFplugItem, 0);
             },
             {}, tunable});
        add({sec, p + "_22kHz", kAbc, Fixed("22 kHz tone (Off, On or TS), Off used"),
             [press](auto& w, auto&) {
                 Receive(w).scanToneItem = 1;
                 press(w);
                 EXPECT_EQ(Receive(w).scanToneItem, 0);
             },
             {}, tunable});
        // The spectrum position: an unreadable one leaves the bar, one beyond puts it at 50 (56). The
        // centre 99999999 kHz changes no band, which would move the bar itself.
        const std::vector<Entry> noBand = {{sec, p + "Value", "99999999"}};
        for (const std::string& v : {kAbc, kHuge})
            add({sec, p + "_YScanPosition", v, Fixed("spectrum position, the position kept"),
                 [press](auto& w, auto&) {
                     Sweep(w).ScanSpectrumPositionBar->setValue(100);
                     press(w);
                     EXPECT_EQ(Sweep(w).ScanSpectrumPositionBar->value(), 100);
                 },
                 {}, noBand});
        add({sec, p + "_YScanPosition", kNegative, Fixed("spectrum position (0 to 174), 50 used"),
             [press](auto& w, auto&) {
                 Sweep(w).ScanSpectrumPositionBar->setValue(100);
                 press(w);
                 EXPECT_EQ(Sweep(w).ScanSpectrumPositionBar->value(), 56);
             },
             {}, noBand});
        rule(sec, p + "Text", kAbc, [sec, p](auto& w, auto&) { EXPECT_EQ(w.frm->settings().Value(sec, p + "Text"), kAbc); });
    }

    // ---- Scan widths: the width said is the one the button shows and sweeps ----
    for (int n = 1; n <= 6; ++n) {
        const std::string key = "ScanWidth" + std::to_string(n);
        const auto sweeps = [n](std::uint32_t kHz, const char* caption) {
            return [n, kHz, caption](WindowOnBox& w, const Shown&) {
                QPushButton* b = Sweep(w).ScanWidthBtn[static_cast<std::size_t>(n - 1)];
                EXPECT_EQ(b->text().toStdString(), caption);
                b->click();
                EXPECT_EQ(Sweep(w).session()->Sweep().Geometry.ScanWidth, kHz);
            };
        };
        add({"ScanWidthButtons", key, kAbc, Fixed("scan width in kHz, 250 used"), sweeps(250, "SW 0.2MHz")});
        add({"ScanWidthButtons", key, kHuge, Fixed("scan width in kHz, 60000 used"), sweeps(60000, "SW 60.0MHz")});
        add({"ScanWidthButtons", key, kNegative, Fixed("scan width in kHz (500 to 60000), 500 used"), sweeps(500, "SW 0.5MHz")});
    }

    // ---- Receive-path presets, pressed ----
    for (int n = 1; n <= 8; ++n) {
        const std::string sec = "VortlexSRPresetButtons", key = "SR" + std::to_string(n) + "Value";
        numbers(sec, key, "symbol rate in kS/s, the field kept", [n](auto& w, auto&) {
            const std::string before = Receive(w).symbolRateText;
            Presets(w).btnConfigureSRClick(n);
            EXPECT_EQ(Receive(w).symbolRateText, before);
        });
        rule(sec, "SR" + std::to_string(n) + "Text", kAbc, nullptr);
    }
    for (int n = 1; n <= 8; ++n) {
        const std::string sec = "VortlexFreqPresetButtons", p = "Freq" + std::to_string(n);
        const std::vector<Entry> tunable = {{sec, p + "Value", "01255000"}};
        const auto press = [n](WindowOnBox& w) { Presets(w).btnConfigureFreqClick(n); };
        for (const std::string& v : {kAbc, kHuge, kNegative}) {
            add({sec, p + "Value", v, Fixed("frequency in kHz (at most 8 digits), the field kept"), [press](auto& w, auto&) {
                     const std::string before = Receive(w).frequencyText;
                     press(w);
                     EXPECT_EQ(Receive(w).frequencyText, before);
                 }});
            add({sec, p + "Offset", v, Fixed("LNB offset in kHz (at most 8 digits), the field kept"), [press](auto& w, auto&) {
                     const std::string before = Receive(w).offsetText;
                     press(w);
                     EXPECT_EQ(Receive(w).offsetText, before);
                 }});
            add({sec, p + "LNBvoltage", v, Fixed("LNB voltage (0, 13 or 18), 0 used"),
                 [press](auto& w, auto&) {
                     Receive(w).lnbItem = 2;
                     press(w);
                     EXPECT_EQ(Receive(w).lnbItem, Receive(w).lnbEnabled ? 0 : 2);
                 },
                 {}, tunable});
        }
        add({sec, p + "Fplug", kAbc, Fixed("RF input (A or B), A used"),
             [press](auto& w, auto&) {
                 Receive(w).fplugItem = 1;
                 press(w);
                 EXPECT_EQ(Receive(w).fplugItem, 0);
             },
             {}, tunable});
        add({sec, p + "_22kHz", kAbc, Fixed("22 kHz tone (Off, On or TS), Off used"),
             [press](auto& w, auto&) {
                 Receive(w).toneItem = 1;
                 press(w);
                 EXPECT_EQ(Receive(w).toneItem, 0);
             },
             {}, tunable});
        rule(sec, p + "Doppler", kAbc,
             [press](auto& w, auto&) {
                 Receive(w).doppler = true;
                 press(w);
                 EXPECT_FALSE(Receive(w).doppler);
             },
             tunable);
        rule(sec, p + "Text", kAbc, nullptr);
    }

    // ---- Detection, UDP, calibration, step, options, player ----
    rule("ScanDetection", "RoundSR", kAbc, [](auto& w, auto&) { EXPECT_FALSE(Sweep(w).RoundSRchk->isChecked()); });
    rule("ScanDetection", "DetectAll", kAbc, [](auto& w, auto&) { EXPECT_FALSE(Sweep(w).scanDetectAllChk->isChecked()); });
    rule("ScanDetection", "Sup125", kAbc, [](auto& w, auto&) { EXPECT_FALSE(Sweep(w).SR125limitChk->isChecked()); });
    numbers("ScanDetection", "ScanSetupPanel", "scan set-up item (0 to 2), the group kept",
            [](auto& w, auto&) { EXPECT_EQ(Sweep(w).ScanPanelDebug->scanSetuprg->ItemIndex(), 1); });
    rule("UDP", "Conf_LocalIP", kAbc, nullptr);  // any address: the output binds a local one of the machine
    add({"UDP", "Conf_AddrUDP", kAbc, Fixed("IPv4 address, 231.0.0.1 used"),
         [](auto& w, auto&) { EXPECT_EQ(w.frm->stream().UdpAddress(), "231.0.0.1"); }});
    numbers("UDP", "Conf_Port", "UDP port (1 to 65535), 5678 used",
            [](auto& w, auto&) { EXPECT_EQ(w.frm->stream().UdpPort(), "5678"); });
    rule("UDP", "UDPbutton", kAbc, [](auto& w, auto&) { EXPECT_FALSE(w.frm->state().UdpOutputOn); });
    numbers("NIMcalibration", "Calibration_ppm", "calibration in ppm (-1000 to 1000), 0 used",
            [](auto& w, auto&) {
                EXPECT_EQ(w.frm->state().CalibrationPPM, 0);
                EXPECT_EQ(w.frm->calibration_ppmTxt->text(), "0.00 (i)");
            },
            {"error reading Calibration ppm in Scan&Vortle.ini"});
    for (const std::string& v : {kAbc, kHuge})
        add({"ScanStep", "Step", v, Fixed("whole number, 2 used"), [](auto& w, auto&) { EXPECT_EQ(w.frm->state().ScanStep, 2); },
             {"error reading scanstep in Scan&Vortle.ini"}});
    // Any number other than 1 sweeps every second channel.
    rule("ScanStep", "Step", kNegative, [](auto& w, auto&) { EXPECT_EQ(w.frm->state().ScanStep, 2); });
    add({"VortlexOptions", "DVBmode", kAbc, Fixed("DVB mode (DVBS, DVBS2, Auto or AUTO), Auto used"),
         [](auto& w, auto&) { EXPECT_EQ(w.frm->state().DvbModeItem, 2); }});
    rule("VortlexOptions", "DerotatorView", kAbc, [](auto& w, auto&) { EXPECT_FALSE(w.frm->DerotatorViewChk->isChecked()); });
    rule("VortlexOptions", "PresetsView", kAbc, [](auto& w, auto&) { EXPECT_FALSE(Presets(w).SRFreqPresetsChk->isChecked()); });
    rule("VortlexOptions", "RHelpView", kAbc, [](auto& w, auto&) { EXPECT_FALSE(Presets(w).SRhelpChk->isChecked()); });
    numbers("VLCvideo", "AspectRatio", "aspect ratio item (0 to 2), the aspect ratio kept",
            [](auto& w, auto&) { EXPECT_EQ(w.frm->player()->AspectRatioRg->ItemIndex(), 0); });
    for (const std::string& v : {kAbc, kHuge})
        add({"VLCvideo", "Volume", v, Fixed("whole number, the volume kept"),
             [](auto& w, auto&) { EXPECT_EQ(w.frm->player()->AudioLevelBar->value(), 100); }});
    add({"VLCvideo", "Volume", kNegative, Fixed("volume (0 to 100), 0 used"),
         [](auto& w, auto&) { EXPECT_EQ(w.frm->player()->AudioLevelBar->value(), 0); }});
    // The key as the file spells it.
    add({"VLCvideo", "VOLUME", "150", Fixed("volume (0 to 100), 100 used"),
         [](auto& w, auto&) { EXPECT_EQ(w.frm->player()->AudioLevelBar->value(), 100); }});

    // One window per file, shown as the program shows it.
    for (const std::vector<const Row*>& file : testsupport::PackSettingRows(rows)) {
        const std::string text = testsupport::SettingsFileText(file);
        SCOPED_TRACE(text);
        WindowOnBox w(sim::Scenario::builtinText("default"), text);
        w.start();
        const Shown shown{w.frm->pos()};
        w.frm->show();
        std::vector<std::string> complaints;
        for (const QString& l : w.frm->ScanMemo1->Lines().Strings())
            if (testsupport::SettingComplaint(l.toStdString())) complaints.push_back(l.toStdString());
        testsupport::ExpectRowsSaid(file, complaints, "Scan&Vortle.ini", shown);
        for (const Row* r : file) {
            SCOPED_TRACE(r->key + "=" + r->value);
            if (r->used) r->used(w, shown);
        }
    }
}
