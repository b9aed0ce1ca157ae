// The scanner's settings as its window applies them: a value it cannot use as it stands is said once
// in its log, with what the window then really uses.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "scanner/Player.h"
#include "scanner/PresetPanel.h"
#include "scanner/ReceivePanel.h"
#include "scanner/ScanPathPanel.h"
#include "scanner/SweepPanel.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/OffscreenScreens.h"
#include "tests/support/SettingsRows.h"

namespace {

using scannertest::WindowOnBox;

// The window's place before its settings moved it, and the window.
struct Shown {
    QPoint placeBefore;
    const WindowOnBox* window = nullptr;
};

using Row = testsupport::SettingRow<WindowOnBox, Shown>;
using Entry = testsupport::SettingEntry;
using Check = std::function<void(WindowOnBox&, const Shown&)>;

using Table = testsupport::SettingTable<WindowOnBox, Shown>;
const std::string& kAbc = testsupport::kSettingWord;
const std::string& kHuge = testsupport::kSettingHuge;
const std::string& kNegative = testsupport::kSettingNegative;

scanner::ReceiveControls& Receive(WindowOnBox& w) { return w.frm->receivePanel()->controlValues(); }
scanner::SweepPanel& Sweep(WindowOnBox& w) { return *w.frm->sweepPanel(); }
scanner::PresetPanel& Presets(WindowOnBox& w) { return *w.frm->presetPanel(); }

// The receive path uses what its fields show: the entry fields hold the texts of the path's
// values, and its tuning the numbers (the offset's too, unless a preset that tuned nothing changed
// only the offset's field).
void ExpectReceivePathAsShown(WindowOnBox& w, bool offset = true) {
    const scanner::ReceiveControls& c = Receive(w);
    scanner::ReceivePanel& panel = *w.frm->receivePanel();
    EXPECT_EQ(panel.mskFrequency->text().toStdString(), c.frequencyText);
    EXPECT_EQ(panel.MskLNBOffset->text().toStdString(), c.offsetText);
    EXPECT_EQ(panel.mskSymbolRate->text().toStdString(), c.symbolRateText);
    const scanner::ReceiveState& st = panel.receiveState();
    EXPECT_EQ(std::to_string(st.ReceiveFrequency), std::to_string(std::stoll(c.frequencyText))) << c.frequencyText;
    if (offset) {
        EXPECT_EQ(std::to_string(st.ReceiveLNBOffset), std::to_string(std::stoll(c.offsetText))) << c.offsetText;
    }
    EXPECT_EQ(std::to_string(st.ReceiveSymbolRate), std::to_string(std::stoll(c.symbolRateText))) << c.symbolRateText;
}

// A coordinate of the window's place as its frame, shown, has it: the coordinates at which the
// whole frame lies on its screen's free area, and the one it has.
struct Placed {
    int first, last, at;
    // As the line about the coordinate names the range.
    std::string range() const {
        return "window position (" + std::to_string(first) + (last > first ? " to " + std::to_string(last) : "") + ")";
    }
};
Placed PlacedOf(const QWidget& w, bool x) {
    const QRect f = w.frameGeometry();
    const QRect a = w.screen()->availableGeometry();
    return x ? Placed{a.left(), a.right() + 1 - f.width(), f.x()} : Placed{a.top(), a.bottom() + 1 - f.height(), f.y()};
}

// The window position asked (a number, or none for the window's place before): the frame stands
// at the coordinate nearest to it where the whole frame lies on the screen, and that is the one
// said.
struct PositionValue {
    std::string text;
    std::optional<long long> asked;
};
const std::vector<PositionValue>& PositionValues() {
    static const std::vector<PositionValue> values = {
        {"-5", -5}, {kNegative, INT32_MIN}, {"5000", 5000}, {kHuge, INT32_MAX}, {kAbc, std::nullopt}, {"0", 0}};
    return values;
}
int NearestPlace(const Placed& p, const PositionValue& v, QPoint before, bool x) {
    const long long asked = v.asked.value_or(x ? before.x() : before.y());
    return p.last <= p.first ? p.first : static_cast<int>(std::clamp<long long>(asked, p.first, p.last));
}

// A screen with room for the window to stand where a position asks (made when the test case runs in
// a process of its own, before the application; the places expected are taken from the screen the
// window is on, whichever it is).
void ScreenWithRoom() { testsupport::UseOffscreenScreens({QRect(0, 0, 1920, 1080)}); }

}  // namespace

// Every key of Scan&Vortle.ini, each with a word, a number beyond 32 bits and the most negative
// 32-bit number where it takes numbers: a value the scanner cannot use as it stands is said once,
// with the key, the value read and what the window then uses (after its limits), and that is what
// the window has. The keys whose rule takes any value say nothing and keep their rule.
TEST(ScannerSettingsSaid, every_scanner_setting_value_is_said) {
    ScreenWithRoom();
    Table t;

    t.rule("Language", "Langue", kAbc, [](auto& w, auto&) { EXPECT_FALSE(w.frm->settings().French()); });
    // The window's place: the one nearest to the one asked (a word asks for the window's own)
    // where all of its frame lies on the screen, said unless it is the one asked.
    for (const char* key : {"Xposition", "YPosition"}) {
        const bool x = key[0] == 'X';
        for (const PositionValue& v : PositionValues()) {
            const auto at = [x, v](auto& w, const Shown& s) {
                EXPECT_EQ(PlacedOf(*w.frm, x).at, NearestPlace(PlacedOf(*w.frm, x), v, s.placeBefore, x));
            };
            if (v.text == "0") {
                t.rule("Position", key, v.text, at);
                continue;
            }
            t.add({"Position", key, v.text,
                   [x, v](const Shown& s) {
                       const Placed p = PlacedOf(*s.window->frm, x);
                       return p.range() + ", " + std::to_string(NearestPlace(p, v, s.placeBefore, x)) + " used";
                   },
                   at});
        }
    }
    t.rule("Position", "DualScreen", kAbc, nullptr);  // kept; nothing depends on it

    // ---- The test station, after frequency preset 1 (here at 1255000 kHz, input B, 18 V, tone on)
    // has tuned the receive path ----
    const std::vector<Entry> preset1 = {{"VortlexFreqPresetButtons", "Freq1Value", "01255000"},
                                        {"VortlexFreqPresetButtons", "Freq1Offset", "00000000"},
                                        {"VortlexFreqPresetButtons", "Freq1Fplug", "B"},
                                        {"VortlexFreqPresetButtons", "Freq1LNBvoltage", "18"},
                                        {"VortlexFreqPresetButtons", "Freq1_22kHz", "On"}};
    std::vector<Entry> station = preset1;
    station.push_back({"TestStation", "TestFrequency", "10492500"});
    // A frequency the station cannot use leaves preset 1's, on the field and in the tuning.
    for (const std::string& v : {kAbc, kHuge, kNegative, std::string("-5")})
        t.add({"TestStation", "TestFrequency", v, Table::Fixed("frequency in kHz (0 to 99999999), the field kept"),
               [](auto& w, auto&) {
                   EXPECT_EQ(Receive(w).frequencyText, "01255000");
                   ExpectReceivePathAsShown(w);
               },
               {}, preset1});
    t.numbers("TestStation", "TestOffset", "LNB offset in kHz (at most 8 digits), the field kept",
            [](auto& w, auto&) {
                EXPECT_EQ(Receive(w).offsetText, "00000000");
                EXPECT_TRUE(Receive(w).minusSign);
                ExpectReceivePathAsShown(w);
            },
            {}, station);
    // A symbol rate it cannot use (a negative one, one beyond 32 bits among them) leaves the built-in
    // one; one beyond the field's 16 bits keeps its low 16 bits, as said (67536 gives 2000).
    for (const std::string& v : {kAbc, kHuge, kNegative, std::string("-5")})
        t.add({"TestStation", "TestSymbolRate", v, Table::Fixed("symbol rate in kS/s, the field kept"),
               [](auto& w, auto&) {
                   EXPECT_EQ(Receive(w).symbolRateText, "02000");
                   ExpectReceivePathAsShown(w);
               },
               {}, station});
    for (const std::string& v : {std::string("67536")})
        t.add({"TestStation", "TestSymbolRate", v, Table::Fixed("symbol rate in kS/s (0 to 65535), 2000 used"),
               [](auto& w, auto&) {
                   EXPECT_EQ(Receive(w).symbolRateText, "02000");
                   ExpectReceivePathAsShown(w);
               },
               {}, station});
    t.add({"TestStation", "TestFplug", kAbc, Table::Fixed("RF input (A or B), A used"),
         [](auto& w, auto&) { EXPECT_EQ(Receive(w).fplugItem, 0); }, {}, station});
    t.numbers("TestStation", "TestLNBvoltage", "LNB voltage (0, 13 or 18), 0 used",
            [](auto& w, auto&) { EXPECT_EQ(Receive(w).lnbItem, Receive(w).lnbEnabled ? 0 : 2); }, {}, station);
    t.add({"TestStation", "Test_22kHz", kAbc, Table::Fixed("22 kHz tone (Off, On or TS), Off used"),
         [](auto& w, auto&) { EXPECT_EQ(Receive(w).toneItem, 0); }, {}, station});

    // ---- Presets, pressed: the scan path's six and the receive path's eight, each with its value,
    // its offset and its inputs ----
    struct PresetFamily {
        std::string section, prefix, tunable;
        int count;
        bool scan;
    };
    // The fields of a family's path, as the window shows them.
    const auto frequency = [](bool scan) {
        return [scan](WindowOnBox& w) {
            return scan ? Sweep(w).ScanmskFrequency->text().toStdString() : Receive(w).frequencyText;
        };
    };
    const auto offset = [](bool scan) {
        return [scan](WindowOnBox& w) {
            return scan ? Sweep(w).ScanMskLNBOffset->text().toStdString() : Receive(w).offsetText;
        };
    };
    using Item = int scanner::ReceiveControls::*;
    for (const PresetFamily& f : {PresetFamily{"ScannerFreqPresetButtons", "scanFreq", "10496500", 6, true},
                                  PresetFamily{"VortlexFreqPresetButtons", "Freq", "01255000", 8, false}}) {
        const Item fplug = f.scan ? &scanner::ReceiveControls::scanFplugItem : &scanner::ReceiveControls::fplugItem;
        const Item lnb = f.scan ? &scanner::ReceiveControls::scanLnbItem : &scanner::ReceiveControls::lnbItem;
        const Item tone = f.scan ? &scanner::ReceiveControls::scanToneItem : &scanner::ReceiveControls::toneItem;
        const bool scanner::ReceiveControls::*lnbEnabled =
            f.scan ? &scanner::ReceiveControls::scanLnbEnabled : &scanner::ReceiveControls::lnbEnabled;
        for (int n = 1; n <= f.count; ++n) {
            const std::string sec = f.section, p = f.prefix + std::to_string(n);
            const std::vector<Entry> tunable = {{sec, p + "Value", f.tunable}};
            const bool scan = f.scan;
            const auto press = [n, scan](WindowOnBox& w) {
                if (scan) Presets(w).btnConfigureScanFreqClick(n);
                else Presets(w).btnConfigureFreqClick(n);
            };
            // A field a press leaves as it was, and the path's tuning with it.
            const auto kept = [press, scan](std::function<std::string(WindowOnBox&)> field) {
                return [press, field, scan](WindowOnBox& w, const Shown&) {
                    const std::string before = field(w);
                    const std::uint32_t centre = Sweep(w).session()->Sweep().Geometry.CentreIF;
                    press(w);
                    EXPECT_EQ(field(w), before);
                    if (scan) {
                        EXPECT_EQ(Sweep(w).session()->Sweep().Geometry.CentreIF, centre);
                    } else {
                        ExpectReceivePathAsShown(w, false);
                    }
                };
            };
            // An input a press takes to its first item (from the item given first).
            const auto first = [press](Item item, int from, const bool scanner::ReceiveControls::*enabled = nullptr) {
                return [press, item, from, enabled](WindowOnBox& w, const Shown&) {
                    Receive(w).*item = from;
                    press(w);
                    EXPECT_EQ(Receive(w).*item, enabled && !(Receive(w).*enabled) ? from : 0);
                };
            };
            t.add({sec, p + "Value", "-5", Table::Fixed("frequency in kHz (0 to 99999999), the field kept"), kept(frequency(scan))});
            for (const std::string& v : {kAbc, kHuge, kNegative}) {
                t.add({sec, p + "Value", v, Table::Fixed("frequency in kHz (0 to 99999999), the field kept"),
                       kept(frequency(scan))});
                t.add({sec, p + "Offset", v, Table::Fixed("LNB offset in kHz (at most 8 digits), the field kept"),
                       kept(offset(scan))});
                t.add({sec, p + "LNBvoltage", v, Table::Fixed("LNB voltage (0, 13 or 18), 0 used"), first(lnb, 2, lnbEnabled),
                       {}, tunable});
            }
            t.add({sec, p + "Fplug", kAbc, Table::Fixed("RF input (A or B), A used"), first(fplug, 1), {}, tunable});
            t.add({sec, p + "_22kHz", kAbc, Table::Fixed("22 kHz tone (Off, On or TS), Off used"), first(tone, 1), {}, tunable});
            t.rule(sec, p + "Text", kAbc, nullptr);  // a caption
            if (!scan) {
                t.rule(sec, p + "Doppler", kAbc,
                       [press](auto& w, auto&) {
                           Receive(w).doppler = true;
                           press(w);
                           EXPECT_FALSE(Receive(w).doppler);
                       },
                       tunable);
                continue;
            }
            // The spectrum position: an unreadable one leaves the bar, one beyond puts it at 50 (56).
            // The centre 99999999 kHz changes no band, which would move the bar itself.
            const std::vector<Entry> noBand = {{sec, p + "Value", "99999999"}};
            const auto bar = [press](int after) {
                return [press, after](WindowOnBox& w, const Shown&) {
                    Sweep(w).ScanSpectrumPositionBar->setValue(100);
                    press(w);
                    EXPECT_EQ(Sweep(w).ScanSpectrumPositionBar->value(), after);
                };
            };
            for (const std::string& v : {kAbc, kHuge})
                t.add({sec, p + "_YScanPosition", v, Table::Fixed("spectrum position, the position kept"), bar(100), {}, noBand});
            t.add({sec, p + "_YScanPosition", kNegative, Table::Fixed("spectrum position (0 to 174), 50 used"), bar(56), {},
                   noBand});
        }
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
        // A width that is no number: the built-in one; a number beyond: the nearer limit.
        t.add({"ScanWidthButtons", key, kAbc, Table::Fixed("scan width in kHz, 6000 used"), sweeps(6000, "SW 6.0MHz")});
        t.add({"ScanWidthButtons", key, kHuge, Table::Fixed("scan width in kHz (500 to 60000), 60000 used"), sweeps(60000, "SW 60.0MHz")});
        t.add({"ScanWidthButtons", key, kNegative, Table::Fixed("scan width in kHz (500 to 60000), 500 used"), sweeps(500, "SW 0.5MHz")});
        t.add({"ScanWidthButtons", key, "-5", Table::Fixed("scan width in kHz (500 to 60000), 500 used"), sweeps(500, "SW 0.5MHz")});
        // The caption shows the width it sweeps, to the kHz.
        t.rule("ScanWidthButtons", key, "750", sweeps(750, "SW 0.75MHz"));
        t.rule("ScanWidthButtons", key, "01234", sweeps(1234, "SW 1.234MHz"));
    }

    // ---- Symbol-rate presets, pressed ----
    for (int n = 1; n <= 8; ++n) {
        const std::string sec = "VortlexSRPresetButtons", key = "SR" + std::to_string(n) + "Value";
        t.numbers(sec, key, "symbol rate in kS/s, the field kept", [n](auto& w, auto&) {
            const std::string before = Receive(w).symbolRateText;
            Presets(w).btnConfigureSRClick(n);
            EXPECT_EQ(Receive(w).symbolRateText, before);
        });
        t.rule(sec, "SR" + std::to_string(n) + "Text", kAbc, nullptr);
    }
    // ---- Detection, UDP, calibration, step, options, player ----
    t.rule("ScanDetection", "RoundSR", kAbc, [](auto& w, auto&) { EXPECT_FALSE(Sweep(w).RoundSRchk->isChecked()); });
    t.rule("ScanDetection", "DetectAll", kAbc, [](auto& w, auto&) { EXPECT_FALSE(Sweep(w).scanDetectAllChk->isChecked()); });
    t.rule("ScanDetection", "Sup125", kAbc, [](auto& w, auto&) { EXPECT_FALSE(Sweep(w).SR125limitChk->isChecked()); });
    t.numbers("ScanDetection", "ScanSetupPanel", "scan set-up item (0 to 2), the group kept",
            [](auto& w, auto&) { EXPECT_EQ(Sweep(w).ScanPanelDebug->scanSetuprg->ItemIndex(), 1); });
    t.rule("UDP", "Conf_LocalIP", kAbc, nullptr);  // any address: the output binds a local one of the machine
    t.add({"UDP", "Conf_AddrUDP", kAbc, Table::Fixed("IPv4 address, 231.0.0.1 used"),
         [](auto& w, auto&) { EXPECT_EQ(w.frm->stream().UdpAddress(), "231.0.0.1"); }});
    t.numbers("UDP", "Conf_Port", "UDP port (1 to 65535), 5678 used",
            [](auto& w, auto&) { EXPECT_EQ(w.frm->stream().UdpPort(), "5678"); });
    t.rule("UDP", "UDPbutton", kAbc, [](auto& w, auto&) { EXPECT_FALSE(w.frm->state().UdpOutputOn); });
    t.numbers("NIMcalibration", "Calibration_ppm", "calibration in ppm (-1000 to 1000), 0 used",
            [](auto& w, auto&) {
                EXPECT_EQ(w.frm->state().CalibrationPPM, 0);
                EXPECT_EQ(w.frm->calibration_ppmTxt->text(), "0.00 (i)");
            },
            {"error reading Calibration ppm in Scan&Vortle.ini"});
    const auto step = [](int n) {
        return [n](auto& w, auto&) {
            EXPECT_EQ(w.frm->state().ScanStep, n);
            EXPECT_EQ(w.frm->ScanPixelStepTxt->text(), QString::number(n));
        };
    };
    for (const std::string& v : {kAbc, kHuge})
        t.add({"ScanStep", "Step", v, Table::Fixed("whole number, 2 used"), step(2), {"error reading scanstep in Scan&Vortle.ini"}});
    // Any number other than 1 sweeps every second channel: said after the step read.
    for (const std::string& v : {kNegative, std::string("-5"), std::string("7")})
        t.add({"ScanStep", "Step", v, Table::Fixed("sweep step (1 or 2), 2 used"), step(2)});
    t.add({"ScanStep", "Step", "257", Table::Fixed("sweep step (1 or 2), 1 used"), step(1)});
    t.rule("ScanStep", "Step", "1", step(1));
    t.add({"VortlexOptions", "DVBmode", kAbc, Table::Fixed("DVB mode (DVBS, DVBS2, Auto or AUTO), Auto used"),
         [](auto& w, auto&) { EXPECT_EQ(w.frm->state().DvbModeItem, 2); }});
    t.rule("VortlexOptions", "DerotatorView", kAbc, [](auto& w, auto&) { EXPECT_FALSE(w.frm->DerotatorViewChk->isChecked()); });
    t.rule("VortlexOptions", "PresetsView", kAbc, [](auto& w, auto&) { EXPECT_FALSE(Presets(w).SRFreqPresetsChk->isChecked()); });
    t.rule("VortlexOptions", "RHelpView", kAbc, [](auto& w, auto&) { EXPECT_FALSE(Presets(w).SRhelpChk->isChecked()); });
    t.numbers("VLCvideo", "AspectRatio", "aspect ratio item (0 to 2), the aspect ratio kept",
            [](auto& w, auto&) { EXPECT_EQ(w.frm->player()->AspectRatioRg->ItemIndex(), 0); });
    // The volume: the bar and its read-out at the volume said; one that is no number gives the
    // built-in 75, one beyond the bar's ends at the nearer limit.
    const auto volume = [](int v) {
        return [v](auto& w, auto&) {
            EXPECT_EQ(w.frm->player()->AudioLevelBar->value(), v);
            EXPECT_EQ(w.frm->player()->AudioLevelBarValue->text(), QString::number(v));
        };
    };
    t.rule("VLCvideo", "Volume", "40", volume(40));
    t.add({"VLCvideo", "Volume", kAbc, Table::Fixed("volume (0 to 100), 75 used"), volume(75)});
    t.add({"VLCvideo", "Volume", kHuge, Table::Fixed("volume (0 to 100), 100 used"), volume(100)});
    t.add({"VLCvideo", "Volume", kNegative, Table::Fixed("volume (0 to 100), 0 used"), volume(0)});
    t.add({"VLCvideo", "Volume", "-5", Table::Fixed("volume (0 to 100), 0 used"), volume(0)});
    // The key as the file spells it.
    t.add({"VLCvideo", "VOLUME", "150", Table::Fixed("volume (0 to 100), 100 used"), volume(100)});

    // One window per file, shown as the program shows it.
    for (const std::vector<const Row*>& file : testsupport::PackSettingRows(t.rows)) {
        const std::string text = testsupport::SettingsFileText(file);
        SCOPED_TRACE(text);
        WindowOnBox w(sim::Scenario::builtinText("default"), text);
        w.start();
        const Shown shown{w.frm->pos(), &w};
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

// The values that wrapped or were shown other than used: a negative, a huge and an unreadable
// value of the station's and the sweep's frequencies, the station's symbol rate (one beyond 16
// bits, alone and beside a frequency the station cannot use), the volume, a scan width and the
// window's position, each in a window of its own. Each is said once, with the value that the
// window then shows (the fields, the band labels, the bar and its read-out, the width's caption
// and read-out, the frame's place) and uses (the receive path's tuning, the sweep's band and
// width), never a wrapped number; a position used as it stands is not said.
TEST(ScannerSettingsSaid, scanner_setting_values_are_said_as_used) {
    ScreenWithRoom();
    // Another key of the case's section in its file, before the case's own, and what is said of it.
    struct Also {
        std::string key, value, said;
    };
    struct Case {
        std::string section, key, value, said;  // said: after "is no "
        std::function<void(WindowOnBox&)> check;
        // When given, what is said after "is no ", from the window as shown (nothing: no line).
        std::function<std::optional<std::string>(WindowOnBox&)> saidOf = {};
        std::vector<Also> before = {};
    };
    QPoint placeBefore;  // the window's place before it is shown
    // The station's frequency or symbol rate kept: the frequency preset 1 gave (01255000, with
    // the station's offset, which it takes first) or the station's own, the built-in 2000 kS/s.
    const auto station = [](const char* kHz, const char* kSs) {
        return [kHz, kSs](WindowOnBox& w) {
            EXPECT_EQ(w.frm->receivePanel()->mskFrequency->text().toStdString(), kHz);
            EXPECT_EQ(w.frm->receivePanel()->mskSymbolRate->text().toStdString(), kSs);
            ExpectReceivePathAsShown(w);
        };
    };
    const auto stationKept = [station](const char* kHz) { return station(kHz, "02000"); };
    // The sweep's centre kept at the form's 10496500 kHz, the band it sweeps around it shown.
    const auto sweepKept = [](WindowOnBox& w) {
        scanner::SweepPanel& s = Sweep(w);
        EXPECT_EQ(s.ScanmskFrequency->text().toStdString(), "10496500");
        const scanner::SweepGeometry& g = s.session()->Sweep().Geometry;
        EXPECT_EQ(g.CentreIF, 10496500u - 9750000u);
        EXPECT_EQ(s.ScanCenterFreqWithOffsetTxt->text().toStdString(), "10,496,500 kHz");
        EXPECT_FALSE(s.ScanFreqStartWithOffsetTxt->text().isEmpty());
        EXPECT_FALSE(s.ScanFreqEndWithOffsetTxt->text().isEmpty());
    };
    const auto volume = [](int v) {
        return [v](WindowOnBox& w) {
            EXPECT_EQ(w.frm->player()->AudioLevelBar->value(), v);
            EXPECT_EQ(w.frm->player()->AudioLevelBarValue->text(), QString::number(v));
        };
    };
    // Width 1 is the one the first showing sweeps.
    const auto width = [](std::uint32_t kHz, const char* caption, const char* readout) {
        return [kHz, caption, readout](WindowOnBox& w) {
            EXPECT_EQ(Sweep(w).ScanWidthBtn[0]->text().toStdString(), caption);
            EXPECT_EQ(Sweep(w).session()->Sweep().Geometry.ScanWidth, kHz);
            EXPECT_EQ(Sweep(w).ScanScanWidthTxt1->text().toStdString(), readout);
        };
    };
    const std::string frequency = "frequency in kHz (0 to 99999999), the field kept";
    std::vector<Case> cases;
    for (const std::string& v : {std::string("-5"), kHuge, kAbc}) {
        cases.push_back({"TestStation", "TestFrequency", v, frequency, stationKept("01255000")});
        cases.push_back({"ScannerFreqPresetButtons", "scanFreq1Value", v, frequency, sweepKept});
    }
    for (const std::string& v : {std::string("-5"), kHuge, kAbc})
        cases.push_back({"TestStation", "TestSymbolRate", v, "symbol rate in kS/s, the field kept", stationKept("10492500")});
    // Beyond 16 bits: its low 16 bits, as said, shown and tuned.
    cases.push_back({"TestStation", "TestSymbolRate", "70000", "symbol rate in kS/s (0 to 65535), 4464 used",
                     station("10492500", "04464")});
    // A station whose frequency cannot be used is not applied: its symbol rate is not used either.
    cases.push_back({"TestStation", "TestSymbolRate", "70000", "symbol rate in kS/s (0 to 65535), the field kept",
                     stationKept("01255000"), {}, {{"TestFrequency", "-5", frequency}}});
    cases.push_back({"VLCvideo", "Volume", "-5", "volume (0 to 100), 0 used", volume(0)});
    cases.push_back({"VLCvideo", "Volume", kHuge, "volume (0 to 100), 100 used", volume(100)});
    cases.push_back({"VLCvideo", "Volume", kAbc, "volume (0 to 100), 75 used", volume(75)});
    cases.push_back({"ScanWidthButtons", "ScanWidth1", "-5", "scan width in kHz (500 to 60000), 500 used",
                     width(500, "SW 0.5MHz", "0.50 MHz")});
    cases.push_back({"ScanWidthButtons", "ScanWidth1", kHuge, "scan width in kHz (500 to 60000), 60000 used",
                     width(60000, "SW 60.0MHz", "60.00 MHz")});
    cases.push_back({"ScanWidthButtons", "ScanWidth1", kAbc, "scan width in kHz, 6000 used", width(6000, "SW 6.0MHz", "6.00 MHz")});
    // The frame stands at the place nearest to the one asked where all of it lies on the screen
    // (as laid out by the first showing), and that place is said unless it is the one asked.
    for (const char* key : {"Xposition", "YPosition"}) {
        const bool x = key[0] == 'X';
        for (const PositionValue& v : {PositionValue{"-5", -5}, PositionValue{kHuge, INT32_MAX},
                                       PositionValue{kAbc, std::nullopt}, PositionValue{"100", 100}}) {
            const auto used = [x, v, &placeBefore](WindowOnBox& w) {
                return NearestPlace(PlacedOf(*w.frm, x), v, placeBefore, x);
            };
            cases.push_back({"Position", key, v.text, {},
                             [x, used](WindowOnBox& w) { EXPECT_EQ(PlacedOf(*w.frm, x).at, used(w)); },
                             [x, v, used](WindowOnBox& w) -> std::optional<std::string> {
                                 if (v.asked && *v.asked == used(w)) return std::nullopt;
                                 return PlacedOf(*w.frm, x).range() + ", " + std::to_string(used(w)) + " used";
                             }});
        }
    }
    for (const Case& c : cases) {
        std::string file = "[" + c.section + "]\r\n";
        for (const Also& a : c.before) file += a.key + "=" + a.value + "\r\n";
        file += c.key + "=" + c.value + "\r\n";
        SCOPED_TRACE(file);
        WindowOnBox w(sim::Scenario::builtinText("default"), file);
        w.start();
        placeBefore = w.frm->pos();
        w.frm->show();
        std::vector<std::string> complaints, refusals;
        for (const QString& l : w.frm->ScanMemo1->Lines().Strings()) {
            const std::string line = l.toStdString();
            if (testsupport::SettingComplaint(line)) complaints.push_back(line);
            // A field whose text is no number, or a sweep's band beyond the tuner.
            if (line.rfind("Could not convert", 0) == 0 || line.rfind("Bad start frequency", 0) == 0) refusals.push_back(line);
        }
        const std::optional<std::string> said = c.saidOf ? c.saidOf(w) : c.said;
        std::vector<std::string> expected;
        for (const Also& a : c.before)
            expected.push_back("bad value for " + a.key + " in Scan&Vortle.ini: " + a.value + " is no " + a.said);
        if (said) expected.push_back("bad value for " + c.key + " in Scan&Vortle.ini: " + c.value + " is no " + *said);
        EXPECT_EQ(complaints, expected);
        EXPECT_TRUE(refusals.empty()) << ::testing::PrintToString(refusals);
        c.check(w);
    }
}
