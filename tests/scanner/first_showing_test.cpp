// The scanner window's first showing on the simulated box: the receive path's defaults end with
// frequency preset 1 tuned (unless the short wait ran on the millisecond clock), the test station
// of the settings comes after it, and path 2's interface read-backs land in their labels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "hwaccess/regmaps/Registers.h"
#include "scanner/PresetPanel.h"
#include "scanner/ReceiveDemod.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

constexpr std::uint16_t kP2 = 0x200;

struct FirstShowCase {
    const char* name;
    const char* ini;
    bool highResolution;         // the microsecond counter serves the short waits
    std::uint32_t frequencyKHz;  // ReceiveFrequency after the first showing
    const char* frequencyText;   // mskFrequency
    std::int64_t tunerKHz;       // about what tuner 1 synthesised (0: never written)
};

const FirstShowCase kCases[] = {
    // No test station: the receive path stays on preset 1 of the settings file.
    {"preset_1_of_the_file", "[TestStation]\nTestFrequency=none\n[VortlexFreqPresetButtons]\nFreq1Value=01280000\n",
     true, 1280000, "01280000", 1280000},
    // Preset 1 from the defaults when the file has none.
    {"preset_1_default", "[TestStation]\nTestFrequency=none\n", true, 1255000, "01255000", 1255000},
    // The test station follows the defaults and is tuned last (its LNB offset of -9750000 kHz).
    {"test_station_after_preset_1",
     "[TestStation]\nTestFrequency=10492500\nTestOffset=-09750000\n[VortlexFreqPresetButtons]\nFreq1Value=01280000\n",
     true, 10492500, "10492500", 742500},
    // Without the microsecond counter the defaults stop before preset 1, and nothing is tuned.
    {"millisecond_clock_stops_before_preset_1",
     "[TestStation]\nTestFrequency=none\n[VortlexFreqPresetButtons]\nFreq1Value=01280000\n", false, 0, "", 0},
};

class ScannerFirstShowing : public ::testing::TestWithParam<FirstShowCase> {};

}  // namespace

TEST_P(ScannerFirstShowing, receive_path_ends_on_preset_1_or_test_station) {
    const FirstShowCase& k = GetParam();
    scannertest::WindowOnBox w(sim::Scenario::builtinText("default"), k.ini);
    w.start();
    ASSERT_NE(w.frm->receivePanel(), nullptr);
    w.clock.setHighResolution(k.highResolution);
    w.frm->show();
    w.frm->AfficheMesuresTmr->stop();
    scanner::ReceivePanel& rx = *w.frm->receivePanel();
    EXPECT_EQ(rx.receiveState().ReceiveFrequency, k.frequencyKHz);
    EXPECT_EQ(rx.mskFrequency->text().toStdString(), k.frequencyText);
    // Nothing is tuned before a frequency is given: no refusal of an empty field is logged.
    EXPECT_FALSE(w.frm->ScanMemo1->Lines().Strings().contains("Bad frequency: 0"));
    if (k.tunerKHz == 0) {
        EXPECT_EQ(rx.receiveState().FreqMise, 0);
    } else {
        // Within the pre-offset of a narrow signal and the tuner's step.
        EXPECT_LT(std::abs(rx.receiveState().FreqMise - k.tunerKHz), 2000) << rx.receiveState().FreqMise;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScannerFirstShowing, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FirstShowCase>& i) { return std::string(i.param.name); });

TEST(ScannerFirstShowingSetUp, path_2_defaults_and_read_backs) {
    scannertest::WindowOnBox w(sim::Scenario::builtinText("default"), "[TestStation]\nTestFrequency=none\n");
    w.start();
    ASSERT_NE(w.frm->receivePanel(), nullptr);
    w.frm->show();
    w.frm->AfficheMesuresTmr->stop();
    scanner::ReceivePanel& rx = *w.frm->receivePanel();
    sim::SimDemodulator* chip = w.demod();
    ASSERT_NE(chip, nullptr);

    // The stream output of path 2 with the error bit (RgTSerrorBit starts on "OFF"), after the
    // reset pulse.
    EXPECT_EQ(chip->reg(hw::reg::TSCFGH - kP2), 0x82);
    EXPECT_EQ(chip->reg(hw::reg::TSCFGM - kP2), 0x00);
    EXPECT_EQ(w.frm->NbBufferTxt->text(), "7896 bytes");
    // The colour scheme: the window's face, lime value read-outs.
    EXPECT_EQ(w.frm->palette().color(QPalette::Window), QColor(0xEC, 0xE9, 0xD8));
    EXPECT_EQ(rx.label(scanner::ReceiveLabel::MasterClockTxt)->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(rx.label(scanner::ReceiveLabel::MasterClockTxt)->text(), "135000000");
    // "complet", "solo fec", then "blind"; the cold-start search algorithm.
    EXPECT_EQ(rx.controlValues().selectModeItem, 0);
    EXPECT_EQ(rx.AlgoDeRechercheP2->ItemIndex(), 2);

    // The interface read-backs show what the chip holds.
    struct ReadBack {
        scanner::ReceiveLabel label;
        std::uint16_t address;
    };
    for (const ReadBack& r : {ReadBack{scanner::ReceiveLabel::DMDCFGMDtxt, hw::reg::DMDCFGMD - kP2},
                              ReadBack{scanner::ReceiveLabel::DMDCFG2txt, hw::reg::DMDCFG2 - kP2},
                              ReadBack{scanner::ReceiveLabel::CARCFGtxt, hw::reg::CARCFG - kP2}})
        EXPECT_EQ(rx.label(r.label)->text().toStdString(), scanner::Hex(chip->reg(r.address))) << r.address;
    // The chip's clock registers are read at that moment (the scan path's set-up changes them later).
    EXPECT_TRUE(rx.label(scanner::ReceiveLabel::SYNTCTRLtxt)->text().startsWith("$"));
    for (const char* name : {"StopClk2txt", "StopClk1txt"}) {
        auto* l = w.frm->findChild<QLabel*>(name);
        ASSERT_NE(l, nullptr) << name;
        EXPECT_TRUE(l->text().startsWith("$")) << name;
    }
}

// The views the settings choose at the first showing (each box followed by its handler), and the
// sweep step as the file holds it: logged as read, then made 1 or 2.
TEST(ScannerFirstShowingSetUp, settings_choose_the_views_and_the_step) {
    struct Case {
        const char* ini;  // empty: no file
        bool derotator, presets, help;
        const char* stepLine;
        int step;
    };
    const Case cases[] = {
        {"", true, false, false, "scan step: 2", 2},
        {"[VortlexOptions]\nDerotatorView=0\nPresetsView=1\nRHelpView=1\n[ScanStep]\nStep=3\n", false, true, true,
         "scan step: 3", 2},
        {"[VortlexOptions]\nDerotatorView=yes\nPresetsView=0\nRHelpView=1\n[ScanStep]\nStep=1\n", false, false, true,
         "scan step: 1", 1},
        {"[ScanStep]\nStep=257\n", true, false, false, "scan step: 1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        scannertest::WindowOnBox w(sim::Scenario::builtinText("default"), c.ini);
        w.start();
        w.frm->show();
        w.frm->AfficheMesuresTmr->stop();
        scanner::TfrmMain& f = *w.frm;
        EXPECT_EQ(f.DerotatorViewChk->isChecked(), c.derotator);
        EXPECT_EQ(f.PanelDerotatorTraces->isVisible(), c.derotator);
        EXPECT_EQ(f.MediaPlayerPanel->isVisible(), !c.derotator);
        EXPECT_EQ(f.presetPanel()->SRFreqPresetsChk->isChecked(), c.presets);
        EXPECT_EQ(f.presetPanel()->PanelVortlexPresets->isVisible(), c.presets);
        EXPECT_EQ(f.presetPanel()->SRhelpChk->isChecked(), c.help);
        EXPECT_EQ(f.presetPanel()->PanelSRchange->isVisible(), c.help);
        const QStringList log1 = f.ScanMemo1->Lines().Strings();
        EXPECT_TRUE(log1.contains(c.stepLine)) << log1.join("\n").toStdString();
        EXPECT_EQ(f.state().ScanStep, c.step);
        const QStringList log2 = f.ScanMemo2->Lines().Strings();
        EXPECT_TRUE(log2.contains("nb echantillons 2eme méthode: " + QString::number(c.step == 1 ? 267 : 134)))
            << log2.join("\n").toStdString();
    }
}

namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string Fts4339Scenario() {
    std::ifstream file(std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/fts4339.scenario");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

// The test station's LNB supply (18 V by default) is where the receive path starts, on the boards
// with one LNB output (Pro) and on those with two (Pro2, S), whose supply group follows plug A:
// the group shows "18 V" under "A_Volt", the GPIO lines give output A its 18 V, output B stays off.
TEST(ScannerFirstShowingSetUp, pro2_receive_path_starts_on_the_test_stations_supply) {
    struct Board {
        const char* name;
        std::string scenario;
        bool twoOutputs;
    };
    const std::string fts = Fts4339Scenario();
    const std::string pro2Straps = "gpio_low = 0x00\n";
    const Board boards[] = {
        {"Pro, FTS-4339", fts, false},
        {"Pro2, FTS-4339", Replaced(fts, "gpio_low = 0xC0\n", pro2Straps), true},
        {"S, FTS-4339",
         Replaced(Replaced(Replaced(fts, "description = MiniVortlex_Pro_TS2\n", "description = MiniVortlex\n"),
                           "gpio_high = 0x0B\n", "gpio_high = 0x07\n"),
                  "gpio_low = 0xC0\n", pro2Straps),
         true},
        {"Pro2, default box", Replaced(sim::Scenario::builtinText("default"), "gpio_low = 0xC0\n", pro2Straps), true},
    };
    for (const Board& b : boards) {
        SCOPED_TRACE(b.name);
        scannertest::WindowOnBox w(b.scenario);
        w.start();
        w.frm->show();
        w.frm->AfficheMesuresTmr->stop();
        ASSERT_NE(w.frm->receivePanel(), nullptr);
        const vortle::box::BoxModelFlags& board = w.frm->state().Box.BoxModel;
        EXPECT_EQ(board.Pro2 || board.S, b.twoOutputs);
        scanner::ReceivePanel& rx = *w.frm->receivePanel();
        EXPECT_EQ(rx.RgLNB->ItemIndex(), 2);
        EXPECT_EQ(rx.RgLNB->Caption().toStdString(), b.twoOutputs ? "A_Volt" : "LNB Volt");
        EXPECT_EQ(rx.Rg22kHz->ItemIndex(), 0);
        if (b.twoOutputs) {
            EXPECT_EQ(rx.receiveState().LNBVoltageA, 18);
        }
        // Bit 4 of the high byte switches output A on, bit 7 gives it 18 V; bits 4 and 5 of the low
        // byte would switch output B on.
        EXPECT_EQ(w.box->mpsse(0).highLevels() & 0x90, 0x90);
        if (b.twoOutputs) {
            EXPECT_EQ(w.box->mpsse(0).lowLevels() & 0x30, 0x00);
        }
    }
}
