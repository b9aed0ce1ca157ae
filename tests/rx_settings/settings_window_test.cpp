// The receiver's window and its settings: a settings file applied to the controls, the full
// initialisation without a file, the calibration record of the box against the setting, the
// file name from the command line, and the frequency and symbol-rate presets.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QLineEdit>

#include <filesystem>
#include <optional>
#include <fstream>

#include "../receiver/ReceiverTestSupport.h"
#include "common/calibration/PpmRecord.h"
#include "common/tuning/FrequencyPlan.h"
#include "hwaccess/regmaps/Registers.h"
#include "sim/chips/SimDemodulator.h"
#include "sim/chips/tuners/SimTuners.h"
#include "receiver/ExpertCarrierPanel.h"
#include "receiver/ExpertPanel.h"
#include "receiver/ExpertTunerPanel.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StreamIntake.h"
#include "receiver/Tuning.h"
#include "tests/support/NimNumbers.h"

using namespace receiver;
using rcvtest::Window;

namespace {

// A program folder of the test's own, empty (the simulated box keeps its state elsewhere); named
// after this process too, as the same test may run at the same time in another checkout.
std::filesystem::path programFolder() { return boxtest::freshFolder("vortle-rxsettings-"); }

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The scanner's record for ppm, written into the box's user area.
void writeRecord(Window& w, double ppm) {
    sim::Eeprom& e = w.box->eeprom(0);
    const auto image = vortle::calibration::BuildUserAreaImage(ppm, {3, 1, 4, 1, 5, 9, 2, 6}, e.userAreaSize());
    ASSERT_TRUE(image);
    ASSERT_EQ(e.writeUserArea(image->data(), static_cast<std::uint32_t>(image->size())), 0u);
}

// A window whose settings are looked up in `folder`, started.
void start(Window& w, const std::filesystem::path& folder) {
    w.frm->settings().setProgramFolder(folder);
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
}

// What the log says once of `key` holding `value`, after "is no ".
std::string SaidOnce(Window& w, const std::string& key, const std::string& value) {
    const std::string head = "bad value for " + key + " in minivortleConfig.ini: " + value + " is no ";
    std::vector<std::string> found;
    for (const std::string& l : w.memo())
        if (l.rfind(head, 0) == 0) found.push_back(l.substr(head.size()));
    EXPECT_EQ(found.size(), 1u) << key << ": " << ::testing::PrintToString(w.memo());
    return found.empty() ? std::string() : found.front();
}

std::string text(Window& w, const char* name) {
    if (auto* d = w.find<instruments::TSegmentDisplay>(name)) return d->Value().toStdString();
    if (auto* l = w.find<QLabel>(name)) return l->text().toStdString();
    if (auto* e = w.find<QLineEdit>(name)) return e->text().toStdString();
    ADD_FAILURE() << "no text control " << name;
    return {};
}

}  // namespace

TEST(SettingsWindow, SmallFileLandsInItsControlsAndUnreadableValuesKeepTheirFallback) {
    const auto folder = programFolder();
    writeFile(folder / "minivortleConfig.ini",
              "[TSbuffer]\r\nTotalbuffers=many\r\n"
              "[Position]\r\nXposition=left\r\nYPosition=40\r\n"
              "[WebMonitoring]\r\nOM_ID=ON4ABCDEFGH\r\n"
              "[SRPresetButtons]\r\nSR1Value=179\r\nSR2Text=Fast\r\n"
              "[FreqPresetButtons]\r\nFreq1Value=1300000\r\nFreq1Text=Home\r\nFreq1Fplug=B\r\n"
              "[NIMcalibration]\r\nCalibration_ppm=1.25\r\n"
              "[QO100controlPanel]\r\nQO100PanelOnOff=ON\r\n"
              "[buttons]\r\nExpert_switch=1\r\nVLCHardwareAccelerator=yes\r\nrecord_switch=1\r\nRefreshTime=125\r\n"
              "FECrefresh=yes\r\n");
    Window w;
    start(w, folder);
    SettingsPresets& s = w.frm->settings();

    // Unreadable values: their log lines, then the fallback. The unreadable left keeps 0; the top
    // is 40 or as much less as the window needs to lie wholly on the screen, said so when less.
    EXPECT_TRUE(rcvtest::InOrder(
        w.memo(), {"bad buffer number",
                   "bad value for Totalbuffers in minivortleConfig.ini: many is no number of blocks (2 to 30), 6 used"}));
    const auto said = [&](const std::string& head) -> std::optional<std::string> {
        for (const std::string& l : w.memo())
            if (l.rfind(head, 0) == 0) return l.substr(head.size());
        return std::nullopt;
    };
    const auto x = said("bad value for Xposition in minivortleConfig.ini: left is no window position (");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->substr(x->find(')')), "), 0 used");
    int top = 40;
    if (const auto y = said("bad value for YPosition in minivortleConfig.ini: 40 is no window position (")) {
        const std::string used = y->substr(y->find("), ") + 3);
        top = std::stoi(used);
        EXPECT_EQ(used, std::to_string(top) + " used");
        EXPECT_LT(top, 40);
    }
    EXPECT_EQ(text(w, "NbBufferTxt"), "7896 bytes");
    EXPECT_EQ(w.frm->state().Totalbuffers, 6);
    EXPECT_EQ(w.frm->pos().x(), 0);
    EXPECT_EQ(w.frm->pos().y(), top);
    EXPECT_TRUE(w.frm->screen()->availableGeometry().contains(w.frm->frameGeometry()));

    EXPECT_EQ(text(w, "ILSegmentCALL"), "ON4ABCDE");
    EXPECT_EQ(s.ILSegmentCALL->CharCount(), 8);
    EXPECT_EQ(s.Setting("OM_ID"), "ON4ABCDE");
    EXPECT_EQ(s.SRBtn[1]->Caption(), "Fast");
    EXPECT_EQ(s.SRBtn[2]->Caption(), "SR2000");  // default of a key the file does not hold
    EXPECT_EQ(s.FreqBtn[0]->Caption(), "Home");
    EXPECT_EQ(s.QO100SRBtn[6]->Caption(), "066");
    // The capitalised word hides the panel.
    EXPECT_FALSE(s.OscarPanel2->isVisibleTo(w.frm.get()));
    EXPECT_EQ(s.oscarPanelTag, 0);
    EXPECT_EQ(w.frm->expert().ExpertOnOff->Tag(), 1);
    EXPECT_EQ(w.frm->expert().ExpertOnOff->Picture(), "BoutonOrangeIn");
    EXPECT_TRUE(w.frm->playback().HardwareAcceleratorChk->Checked());
    EXPECT_EQ(w.frm->stream().RecordOnOffBtn->Tag(), 1);
    EXPECT_TRUE(w.frm->state().RecordArmed);  // the switch's handler ran
    EXPECT_TRUE(w.frm->measurement().refreshModcodChk->Checked());
    EXPECT_EQ(w.frm->measurement().RefreshTimingRg->ItemIndex(), 0);
    EXPECT_EQ(w.find<QTimer>("tmrUpdate")->interval(), 125);

    // No record in the box: the setting, marked "(i)", is the calibration the tuning reads.
    EXPECT_EQ(text(w, "calibration_ppmTxt"), "1.25 (i)");
    EXPECT_DOUBLE_EQ(w.frm->state().CalibrationPpm, 1.25);
    EXPECT_TRUE(rcvtest::InOrder(w.memo(), {std::string(70, 'x'), "no PPM value in EEprom", std::string(46, '*')}));

    // Symbol rate from SR1Value; preset 1 tuned with its frequency and input.
    EXPECT_EQ(text(w, "mskSymbolRate"), "00179");
    EXPECT_EQ(text(w, "mskFrequency"), "01300000");
    EXPECT_EQ(w.frm->tuning().FplugChoiceRg->ItemIndex(), 1);
    EXPECT_EQ(w.frm->state().LastFreqPreset, 1);
}

// The station's identity of the settings on the window (its town replacing the caption "City" that
// the English captions give its field first), the English captions of the tuner, AGC and web
// controls, and a "ReInit" that shows the edited file's identity.
TEST(SettingsWindow, StationFieldsAndEnglishCaptions) {
    const auto folder = programFolder();
    writeFile(folder / "minivortleConfig.ini",
              "[WebMonitoring]\r\nStation_ID=17\r\nLocator=JN18EU\r\nVille=Gen\xC3\xA8ve\r\n");
    Window w;
    start(w, folder);
    EXPECT_EQ(text(w, "Station_IDTxt"), "17");
    EXPECT_EQ(text(w, "LocatorTxt"), "JN18EU");
    EXPECT_EQ(text(w, "VilleTxt"), "Genève");
    const std::pair<const char*, const char*> captions[] = {
        {"StaticText37", "BaseBand Gain"},      {"StaticText40", "Bandwidth"},   {"StaticText82", "Freq. set:"},
        {"Label15", "Deviation:"},              {"StaticText15", "compensation speed"},
        {"StaticText13", "compensation speed"}, {"Seuil", "Referency"},      {"StaticText14", "post Nyquist Ref."},
        {"StaticText42", "Web Station ID:"},
    };
    for (const auto& [name, caption] : captions) EXPECT_EQ(text(w, name), caption) << name;

    writeFile(folder / "minivortleConfig.ini", "[WebMonitoring]\r\nStation_ID=18\r\n");
    w.frm->settings().FullInitialisation();
    EXPECT_EQ(text(w, "Station_IDTxt"), "18");
    EXPECT_EQ(text(w, "VilleTxt"), "Ocean");  // the default town
}

TEST(SettingsWindow, BoxRecordWinsOverTheSettingAndReInitReadsBoth) {
    const auto folder = programFolder();
    writeFile(folder / "minivortleConfig.ini", "[NIMcalibration]\nCalibration_ppm=3\n[WebMonitoring]\nOM_ID=F1AAA\n");
    Window w;
    start(w, folder);
    EXPECT_EQ(text(w, "calibration_ppmTxt"), "3.00 (i)");

    // The scanner writes a record meanwhile and the file is edited: "ReInit" takes both.
    writeRecord(w, -1.5);
    writeFile(folder / "minivortleConfig.ini", "[NIMcalibration]\nCalibration_ppm=3\n[WebMonitoring]\nOM_ID=F2BBB\n");
    w.find<controls::TzGradBtn>("zGradBtn2")->OnClick();
    EXPECT_EQ(text(w, "calibration_ppmTxt"), "-1.50 (e)");
    EXPECT_DOUBLE_EQ(w.frm->state().CalibrationPpm, -1.5);
    EXPECT_EQ(text(w, "ILSegmentCALL"), "F2BBB");
    EXPECT_EQ(w.frm->settings().Setting("Calibration_ppm"), "3");
}

// The recording switch of the settings file: any value other than "0" switches recording on (the
// switch on, recording armed), at start and at "ReInit", and the value is taken as it stands:
// nothing is said of it.
TEST(SettingsWindow, record_switch_follows_the_part) {
    const auto folder = programFolder();
    const struct {
        const char* value;  // nothing: no such key
        bool on;
    } cases[] = {{"1", true},  {"0", false}, {"yes", true}, {nullptr, false}, {"no", true}, {" 0 ", false},
                 {"on", true}, {"00", true}, {"-1", true},  {"99999999999999999999", true}, {"", true}};
    const auto file = [](const char* value) {
        return std::string("[buttons]\r\n") + (value ? std::string("record_switch=") + value + "\r\n" : std::string());
    };
    writeFile(folder / "minivortleConfig.ini", file(cases[0].value));
    Window w;
    start(w, folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? std::string("record_switch=") + c.value : std::string("no record_switch"));
        if (&c != &cases[0]) {
            writeFile(folder / "minivortleConfig.ini", file(c.value));
            w.find<controls::TzGradBtn>("zGradBtn2")->OnClick();
        }
        EXPECT_EQ(w.frm->stream().RecordOnOffBtn->Tag(), c.on ? 1 : 0);
        EXPECT_EQ(w.frm->state().RecordArmed, c.on);
    }
    for (const std::string& line : w.memo()) EXPECT_EQ(line.find("record_switch"), std::string::npos) << line;
}

TEST(SettingsWindow, CommandLineFileIsReadAndANameLeavingTheFolderIsRefused) {
    const auto folder = programFolder();
    writeFile(folder / "minivortleConfig.ini", "[WebMonitoring]\nOM_ID=DEFAULT\n");
    writeFile(folder / "minivortleConfig_2.ini", "[WebMonitoring]\nOM_ID=SECOND\n");
    {
        Window w(rcvtest::kProBox, {"minivortleConfig_2.ini"});
        start(w, folder);
        EXPECT_EQ(text(w, "ILSegmentCALL"), "SECOND");
    }
    {
        // Accepted by the command line (its first 16 characters match) but not a plain file name.
        const std::string escaping = "minivortleConfig/../../minivortleConfig_2.ini";
        writeFile(folder.parent_path() / "minivortleConfig_2.ini", "[WebMonitoring]\nOM_ID=OUTSIDE\n");
        Window w(rcvtest::kProBox, {escaping});
        start(w, folder);
        EXPECT_EQ(text(w, "ILSegmentCALL"), "DEFAULT");
        const auto lines = w.memo();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("settings file name \"" + escaping + "\" refused") == 0;
        }));
        std::filesystem::remove(folder.parent_path() / "minivortleConfig_2.ini");
    }
}

TEST(SettingsWindow, SymbolRatePresetsAndQo100Buttons) {
    const auto folder = programFolder();
    writeFile(folder / "minivortleConfig.ini",
              "[SRPresetButtons]\nSR1Value=70000\nSR2Value=70000\nSR3Value=fast\nSR6Value=70000\n"
              "[QO100SRPresetButtons]\nQO100SR3Value=0500\nQO100SR4Value=none\n");
    Window w;
    start(w, folder);
    SettingsPresets& s = w.frm->settings();
    QLineEdit* sr = w.frm->tuning().mskSymbolRate;

    // Presets 1 and 6 keep the low 16 bits, the others the whole number; unreadable: unchanged.
    const struct {
        int n;
        const char* before;
        const char* after;
    } cases[] = {{1, "1", "04464"}, {6, "1", "04464"}, {2, "1", "70000"}, {3, "00777", "00777"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        sr->setText(c.before);
        s.SRBtn[static_cast<std::size_t>(c.n - 1)]->OnClick();
        EXPECT_EQ(sr->text().toStdString(), c.after);
    }

    // The pressed QO-100 button is marked in its row and its value applied.
    s.QO100SRBtn[2]->OnClick();
    EXPECT_EQ(sr->text(), "00500");
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(s.QO100SRBtn[static_cast<std::size_t>(i)]->Tag(), i == 2 ? 1 : 0) << i;
        EXPECT_EQ(s.QO100SRBtn[static_cast<std::size_t>(i)]->EndColor(), i == 2 ? 0x00008000u : 0x00A4A0A0u) << i;
    }
    // An unreadable value changes no field and shows nothing with the debug panel hidden.
    s.QO100SRBtn[3]->OnClick();
    EXPECT_EQ(sr->text(), "00500");
    EXPECT_TRUE(w.messages.texts().empty()) << ::testing::PrintToString(w.messages.texts());
}

// Symbol-rate presets beyond 16 bits, each key at start and on its button: what is said of the value
// is what the field then shows and what the demodulator is tuned to. Presets 1 and 6 take the low
// 16 bits (70000 gives 4464), the others the number as it stands, which the demodulator refuses:
// the field shows it in red and the demodulator keeps its rate.
TEST(ReceiverSettingsSaid, symbol_rate_presets_said_as_used) {
    const auto folder = programFolder();
    std::string file = "[QO100controlPanel]\r\nQO100PanelOnOff=0\r\n[SRPresetButtons]\r\n";
    for (int n = 1; n <= 8; ++n) file += "SR" + std::to_string(n) + "Value=70000\r\n";
    writeFile(folder / "minivortleConfig.ini", file);
    Window w;
    start(w, folder);
    w.frm->show();
    QApplication::processEvents();
    Tuning& t = w.frm->tuning();
    SettingsPresets& s = w.frm->settings();
    const auto said = [&](const std::string& key) { return SaidOnce(w, key, "70000"); };
    // The symbol rate the demodulator is tuned to (path 2 of the STV0910), in kS/s.
    const auto tunedKs = [&] {
        const sim::SimDemodulator* d = w.demod();
        const std::uint32_t sfr = d->reg(hw::reg::P2_SFRINIT1) * 256u + d->reg(static_cast<std::uint16_t>(hw::reg::P2_SFRINIT1 + 1));
        // SFRINIT = rate x 2^16 / master clock.
        return sfr * static_cast<double>(w.frm->core().hardware()->demod.MasterClockDual) / 65536.0 / 1000.0;
    };
    const std::string field = t.mskSymbolRate->text().toStdString();

    // At start (the QO-100 panel hidden: preset 1 is the start's symbol rate).
    EXPECT_EQ(field, "04464");
    EXPECT_EQ(w.frm->state().SymbolRateKs, 4464u);
    EXPECT_NEAR(tunedKs(), 4464, 3.0);
    EXPECT_NE(t.mskSymbolRate->Color(), vortle::rx::entry_colour::Refused);

    for (int n = 1; n <= 8; ++n) {
        const std::string key = "SR" + std::to_string(n) + "Value";
        SCOPED_TRACE(key);
        const bool low16 = n == 1 || n == 6;
        const std::string shown = low16 ? "04464" : "70000";
        EXPECT_EQ(said(key), "symbol rate in kS/s (0 to 65535), " +
                                 (low16 ? std::string("4464 used") : "the field shows " + shown + " refused (red), the demodulator's rate kept"));
        // On the button, from a rate the demodulator took.
        s.SRBtn[0]->OnClick();
        ASSERT_NEAR(tunedKs(), 4464, 3.0);
        s.SRBtn[static_cast<std::size_t>(n - 1)]->OnClick();
        EXPECT_EQ(t.mskSymbolRate->text().toStdString(), shown);
        EXPECT_EQ(t.mskSymbolRate->Color(), low16 ? vortle::rx::entry_colour::Accepted : vortle::rx::entry_colour::Refused);
        EXPECT_NEAR(tunedKs(), 4464, 3.0);
    }
}

// Negative values of the presets and of the window's position, on the window: each is said once
// with the value the window then shows and uses. A frequency or symbol rate it cannot take leaves
// its field as it was, and the tuning and the demodulator where the field says (never a wrapped
// number shown, or one shown and refused); a position off the screen places the window at the
// nearest place where all of it shows, and that is the place said.
TEST(ReceiverSettingsSaid, negative_setting_values_are_said_as_used) {
    const auto folder = programFolder();
    writeFile(folder / "minivortleConfig.ini",
              "[Position]\r\nXposition=-5\r\nYPosition=-5\r\n"
              "[SRPresetButtons]\r\nSR1Value=-5\r\nSR2Value=-5\r\nSR6Value=-5\r\n"
              "[QO100SRPresetButtons]\r\nQO100SR2Value=-5\r\n"
              "[FreqPresetButtons]\r\nFreq1Value=-5\r\nFreq2Value=-5\r\n");
    Window w;
    start(w, folder);
    w.frm->show();
    QApplication::processEvents();
    Tuning& t = w.frm->tuning();
    SettingsPresets& s = w.frm->settings();
    const auto said = [&](const std::string& key) { return SaidOnce(w, key, "-5"); };
    // The frequency and the symbol rate the tuning and the demodulator have, as the fields show them.
    const auto tuningAsShown = [&] {
        const std::string f = t.mskFrequency->text().toStdString(), sr = t.mskSymbolRate->text().toStdString();
        EXPECT_EQ(std::to_string(w.frm->state().FrequencyAsked), std::to_string(std::stoll(f))) << f;
        const sim::SimDemodulator* d = w.demod();
        const std::uint32_t sfr = d->reg(hw::reg::P2_SFRINIT1) * 256u + d->reg(static_cast<std::uint16_t>(hw::reg::P2_SFRINIT1 + 1));
        // SFRINIT = rate x 2^16 / master clock.
        const double programmedKs = sfr * static_cast<double>(w.frm->core().hardware()->demod.MasterClockDual) / 65536.0 / 1000.0;
        EXPECT_NEAR(programmedKs, std::stod(sr), 3.0) << sr;
        EXPECT_NE(t.mskSymbolRate->Color(), vortle::rx::entry_colour::Refused) << "the symbol rate shown refused";
    };

    // Preset 1 at the full initialisation: the fields as the window had them, said so.
    EXPECT_EQ(said("Freq1Value"), "frequency in kHz (0 to 99999999), the frequency field kept at " +
                                      t.mskFrequency->text().toStdString() + " kHz");
    EXPECT_EQ(t.mskFrequency->text().toStdString().find('-'), std::string::npos);
    EXPECT_EQ(said("SR1Value").rfind("symbol rate in kS/s, the symbol-rate field kept at ", 0), 0u);
    tuningAsShown();
    // The other presets when pressed.
    EXPECT_EQ(said("Freq2Value"), "frequency in kHz (0 to 99999999), the frequency field kept");
    EXPECT_EQ(said("SR2Value"), "symbol rate in kS/s, the symbol-rate field kept");
    EXPECT_EQ(said("SR6Value"), "symbol rate in kS/s, the symbol-rate field kept");
    EXPECT_EQ(said("QO100SR2Value"), "symbol rate in kS/s, the symbol-rate field kept");
    const std::string frequency = t.mskFrequency->text().toStdString(), rate = t.mskSymbolRate->text().toStdString();
    s.FreqBtn[1]->OnClick();
    s.SRBtn[1]->OnClick();
    s.SRBtn[5]->OnClick();
    s.QO100SRBtn[1]->OnClick();
    EXPECT_EQ(t.mskFrequency->text().toStdString(), frequency);
    EXPECT_EQ(t.mskSymbolRate->text().toStdString(), rate);
    tuningAsShown();

    // The window's place: the one said, on the screen, all of the window on it.
    const QRect screen = w.frm->screen()->availableGeometry();
    const QRect frame = w.frm->frameGeometry();
    EXPECT_TRUE(screen.contains(frame));
    for (const char* key : {"Xposition", "YPosition"}) {
        const std::string line = said(key);
        SCOPED_TRACE(line);
        const bool x = key[0] == 'X';
        const int at = x ? frame.x() - w.frm->screen()->geometry().x() : frame.y() - w.frm->screen()->geometry().y();
        EXPECT_EQ(at, 0);
        const std::string used = ", 0 used";
        ASSERT_GE(line.size(), used.size());
        EXPECT_EQ(line.substr(line.size() - used.size()), used);
        EXPECT_EQ(line.rfind("window position (", 0), 0u);
    }
}

TEST(SettingsWindow, FrequencyPresetsSetOffsetSignInputAndTone) {
    const auto folder = programFolder();
    writeFile(folder / "minivortleConfig.ini",
              "[FreqPresetButtons]\n"
              "Freq2Value=1280000\nFreq2Offset=00000010\nFreq2Doppler=yes\n"
              "Freq3Value=1337000\nFreq3Offset=-9750000\nFreq3_22kHz=On\nFreq3Fplug=B\n"
              "Freq4Value=12x\nFreq4Offset=00000007\nFreq4Fplug=B\n"
              "Freq5Value=1847000\nFreq5Offset=00000099\nFreq5_22kHz=TS\n");
    Window w;
    start(w, folder);
    Tuning& t = w.frm->tuning();
    SettingsPresets& s = w.frm->settings();

    const struct {
        int n;
        bool keepIt;
        const char* frequency;
        const char* sign;
        const char* offset;
        int input;
        int tone;
        bool doppler;
    } cases[] = {
        {2, false, "01280000", "+", "00000010", 0, 0, true},
        {3, false, "01337000", "-", "09750000", 1, 1, false},
        // Unreadable frequency: only the offset changes; no tuning, input left as it was.
        {4, false, "01337000", "+", "00000007", 1, 1, false},
        // "keep it": the offset and its sign stay.
        {5, true, "01847000", "+", "00000007", 0, 2, false},
        {1, false, "01255000", "-", "00000000", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        t.KeepItcheckbox->setChecked(c.keepIt);
        s.FreqBtn[static_cast<std::size_t>(c.n - 1)]->OnClick();
        EXPECT_EQ(t.mskFrequency->text().toStdString(), c.frequency);
        EXPECT_EQ(t.OffsetSignBtn->Caption().toStdString(), c.sign);
        EXPECT_EQ(t.MskLNBOffset->text().toStdString(), c.offset);
        EXPECT_EQ(t.FplugChoiceRg->ItemIndex(), c.input);
        EXPECT_EQ(t.Rg22kHz->ItemIndex(), c.tone);
        EXPECT_EQ(t.DopplerCheckbox->Checked(), c.doppler);
        EXPECT_EQ(w.frm->state().LastFreqPreset, c.n);
    }
}

TEST(Receiver, receiver_without_settings_file) {
    const auto folder = programFolder();  // empty: no settings file at all
    Window w;
    writeRecord(w, 1.5);
    start(w, folder);
    SettingsPresets& s = w.frm->settings();

    // Preset 1 tuned with the defaults.
    EXPECT_EQ(text(w, "mskFrequency"), "01255000");
    EXPECT_EQ(text(w, "mskSymbolRate"), "00250");
    EXPECT_EQ(w.frm->tuning().FplugChoiceRg->ItemIndex(), 0);
    EXPECT_EQ(w.frm->tuning().Rg22kHz->ItemIndex(), 0);
    EXPECT_EQ(w.frm->state().LastFreqPreset, 1);
    EXPECT_EQ(text(w, "ILSegmentCALL"), "NO-INI");
    EXPECT_EQ(s.ILSegmentCALL->CharCount(), 6);
    EXPECT_EQ(w.frm->measurement().RefreshTimingRg->ItemIndex(), 1);
    EXPECT_EQ(text(w, "NbBufferTxt"), "13160 bytes");
    EXPECT_EQ(s.Setting("TS_Port"), "1234");
    // The record in the box is the calibration.
    EXPECT_EQ(text(w, "calibration_ppmTxt"), "1.50 (e)");
    EXPECT_DOUBLE_EQ(w.frm->state().CalibrationPpm, 1.5);

    // DVB-S, no LNB offset with the sign "-", and the tuning request corrected by the record:
    // the simulated tuner is on the frequency the request planned.
    EXPECT_EQ(w.frm->tuning().DVBmodeRg->ItemIndex(), 0);
    EXPECT_EQ(w.frm->tuning().OffsetSignBtn->Caption(), "-");
    EXPECT_EQ(text(w, "MskLNBOffset"), "00000000");
    const ReceiverState& st = w.frm->state();
    vortle::tuning::TuningInput in;
    in.frequencyAsked = 1255000;
    in.minusSign = true;
    in.symbolRateKs = 250;
    in.nimType = Nim(5);
    in.limits = vortle::tuning::TunerLimitsForNim(Nim(5));
    in.ppm = 1.5;
    const vortle::tuning::TuningPlan plan = vortle::tuning::PlanTuning(in);
    ASSERT_FALSE(plan.refused);
    EXPECT_EQ(st.FrequencyAsked, 1255000u);
    EXPECT_EQ(st.IFAsked, 1255000u);
    EXPECT_EQ(st.TunerFrequency, plan.tunerFrequency);
    auto* tuner = dynamic_cast<sim::SimTunerChip*>(w.box->chip("tuner"));
    ASSERT_NE(tuner, nullptr);
    // Within the synthesiser's step, which is finer than the record's 2 kHz correction.
    EXPECT_NEAR(tuner->loFrequencyKHz(), static_cast<double>(plan.tunerFrequency), 0.5);
    in.ppm = 0;
    ASSERT_EQ(vortle::tuning::PlanTuning(in).tunerFrequency, plan.tunerFrequency - 2);

    // The QO-100 panel is shown, so the first showing applies its first symbol rate.
    ASSERT_TRUE(s.OscarPanel2->isVisibleTo(w.frm.get()));
    w.frm->show();
    EXPECT_EQ(text(w, "mskSymbolRate"), "01500");
    EXPECT_EQ(s.QO100SR1Btn->Tag(), 1);
    EXPECT_TRUE(w.messages.texts().empty()) << ::testing::PrintToString(w.messages.texts());
}

// The steps of the full initialisation that act on other panels: the search mode, the stream
// error bit, the video mode, the automatic gain box (disabled with the dual tuner), the master
// clock, the layout counter; and the symbol-rate entry's read-backs with the debug panel up.
TEST(SettingsWindow, FullInitialisationReachesTheExpertLayoutAndGainControls) {
    const auto folder = programFolder();
    writeFile(folder / "minivortleConfig.ini",
              "[ScanAndLock]\r\nSRsearchMode=0\r\n"
              "[buttons]\r\nTsErrorBit_switch=0\r\nVideo_mode=3\r\nBBgainAuto_switch=1\r\n");
    Window w;
    start(w, folder);
    receiver::ExpertPanel& x = w.frm->expert();
    receiver::Layout& l = w.frm->layout();
    EXPECT_EQ(x.tuner().RgSRfix->ItemIndex(), 0);
    EXPECT_EQ(x.RgTSerrorBit->ItemIndex(), 0);
    EXPECT_EQ(l.RgAffichage->ItemIndex(), 2);  // "maxi" with the panels' display format kept
    EXPECT_EQ(l.Z, 2);
    EXPECT_FALSE(w.frm->measurement().CboxBBgain->Checked());
    EXPECT_FALSE(w.frm->measurement().CboxBBgain->isEnabled());
    const QString clock = x.carrier().MasterClockTxt->text();
    EXPECT_TRUE(clock.endsWith(" Hz") && clock.contains(',')) << clock.toStdString();

    // "ReInit" starts the layout count again.
    const int before = l.LayoutsDone;
    ASSERT_GT(before, 0);
    w.frm->settings().FullInitialisation();
    EXPECT_GE(l.LayoutsDone, 1);
    EXPECT_LE(l.LayoutsDone, before);
    EXPECT_EQ(l.KaffichageTxt->text(), QString::number(l.LayoutsDone));

    // With the debug panel up the symbol-rate entry shows the timing registers and relabels the
    // minimum-rate group by the master clock.
    w.frm->PanelDebug->setVisible(true);
    receiver::ExpertCarrierPanel& c = x.carrier();
    c.TMGCFGtxt->clear();
    w.frm->tuning().mskSymbolRateChange();
    EXPECT_TRUE(c.TMGCFGtxt->text().startsWith('$')) << c.TMGCFGtxt->text().toStdString();
    EXPECT_TRUE(c.TMGCFG3txt->text().startsWith('$'));
    EXPECT_TRUE(c.SRminiTuningRg->Items().value(0).endsWith("kS/s"));
    EXPECT_GE(c.SRminiTuningRg->ItemIndex(), 0);
}

// "ReInit" sets the derotator trace up again: its next draw starts a fresh trace.
TEST(SettingsWindow, FullInitialisationStartsTheDerotatorTraceAgain) {
    Window w;
    start(w, programFolder());
    w.frm->state().DerotTraceReady = true;
    w.frm->settings().FullInitialisation();
    EXPECT_FALSE(w.frm->state().DerotTraceReady);
}

// The no-video caption of the video panel is first shown by the start-up tuning, before the
// settings are read: it is in the language of the settings from the start, and a re-read that
// changes the language changes it.
TEST(SettingsWindow, NoVideoCaptionFollowsTheLanguageFromTheStart) {
    const QString french = QString::fromUtf8("Pas de vid\xC3\xA9o ou mauvais PID/codec");
    const QString english = "No Video or bad codec/PID";
    const struct {
        const char* file;  // nullptr: no settings file
        QString caption;
    } cases[] = {{nullptr, french},
                 {"[Language]\nLangue=Fran\xC3\xA7" "ais\n", french},
                 {"[Language]\nLangue=English\n", english}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        const auto folder = programFolder();
        if (c.file) writeFile(folder / "minivortleConfig.ini", c.file);
        Window w;
        start(w, folder);
        EXPECT_EQ(text(w, "pnlVideoCaption"), c.caption.toStdString());
    }
    // "ReInit" after the file changed its language.
    const auto folder = programFolder();
    Window w;
    start(w, folder);
    writeFile(folder / "minivortleConfig.ini", "[Language]\nLangue=English\n");
    w.find<controls::TzGradBtn>("zGradBtn2")->OnClick();
    EXPECT_EQ(text(w, "pnlVideoCaption"), english.toStdString());
}
