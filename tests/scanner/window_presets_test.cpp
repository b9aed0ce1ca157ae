// Presets in the scanner's window on the simulated box: they fill the entry fields and run the
// entry operations of their path.
#include <gtest/gtest.h>

#include <QApplication>

#include <fstream>

#include "platform/MessageSink.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

struct PresetWindow : scannertest::WindowOnBox {
    explicit PresetWindow(const std::string& ini) : WindowOnBox(sim::Scenario::builtinText("default"), ini) {
        start();
        frm->show();
    }
    scanner::PresetPanel& presets() { return *frm->presetPanel(); }
    scanner::ReceivePanel& rx() { return *frm->receivePanel(); }
};

const char* kIni =
    "[VortlexFreqPresetButtons]\n"
    "Freq2Value=10491500\nFreq2Offset=-09750000\nFreq2Doppler=yes\nFreq2Fplug=B\nFreq2LNBvoltage=12\nFreq2_22kHz=TS\n"
    "Freq3Value=abc\nFreq3Offset=09000000\n"
    "[VortlexSRPresetButtons]\nSR2Value=333\nSR3Value=x\n"
    "[ScannerFreqPresetButtons]\nscanFreq2Value=10495000\nscanFreq2Offset=-09750000\nscanFreq2_YScanPosition=200\n";

}  // namespace

TEST(ScannerPresetWindow, receive_presets_fill_the_fields_and_tune) {
    PresetWindow w(kIni);
    w.presets().btnConfigureFreqClick(2);
    EXPECT_EQ(w.rx().mskFrequency->text(), "10491500");
    EXPECT_EQ(w.rx().MskLNBOffset->text(), "09750000");
    EXPECT_EQ(w.rx().OffsetSignBtn->Caption(), "-");
    EXPECT_TRUE(w.rx().DopplerCheckbox->Checked());
    EXPECT_EQ(w.rx().controlValues().fplugItem, 1);
    EXPECT_EQ(w.rx().controlValues().toneItem, 1);
    EXPECT_EQ(w.rx().receiveState().ReceiveFrequency, 10491500u);

    // A value that does not parse still applies the offset but does not retune.
    w.presets().btnConfigureFreqClick(3);
    EXPECT_EQ(w.rx().MskLNBOffset->text(), "09000000");
    EXPECT_EQ(w.rx().OffsetSignBtn->Caption(), "+");
    EXPECT_EQ(w.rx().mskFrequency->text(), "10491500");
    EXPECT_EQ(w.rx().receiveState().ReceiveFrequency, 10491500u);

    // OSCAR-100 F8 tunes 10,493,625 kHz with the offset and inputs left as they are.
    w.presets().btnConfigureFreqOscarClick(w.presets().OscarFreqBtn[7]);
    EXPECT_EQ(w.rx().mskFrequency->text(), "10493625");
    EXPECT_EQ(w.rx().MskLNBOffset->text(), "09000000");
    EXPECT_EQ(w.rx().controlValues().fplugItem, 1);

    w.presets().btnConfigureSRClick(2);
    EXPECT_EQ(w.rx().mskSymbolRate->text(), "00333");
    EXPECT_EQ(w.frm->state().CurrentStation, 9);
    w.presets().btnConfigureSRClick(3);
    EXPECT_EQ(w.rx().mskSymbolRate->text(), "00333");
    w.presets().SR125BtnClick();
    EXPECT_EQ(w.rx().mskSymbolRate->text(), "00125");
}

TEST(ScannerPresetWindow, scan_presets_follow_the_frequency_mode) {
    PresetWindow w(kIni);
    scanner::SweepPanel& s = *w.frm->sweepPanel();
    const QString before = s.ScanmskFrequency->text();
    w.frm->switchPanel()->ScanFreqModeRg->setItemIndex(1);
    w.presets().btnConfigureScanFreqClick(2);
    EXPECT_EQ(s.ScanmskFrequency->text(), before);

    w.frm->switchPanel()->ScanFreqModeRg->setItemIndex(0);
    w.presets().btnConfigureScanFreqClick(2);
    EXPECT_EQ(s.ScanmskFrequency->text(), "10495000");
    EXPECT_EQ(s.ScanSpectrumPositionBar->value(), 56);

    w.presets().QO100_RB1BtnClick();
    EXPECT_EQ(w.presets().QO100Btn[4]->Caption(), "RB1*");
    EXPECT_EQ(w.presets().QO100Btn[0]->Caption(), "Full");
    EXPECT_EQ(s.sweep()->Geometry.ScanWidth, 2500u);
    EXPECT_EQ(s.ScanmskFrequency->text(), "10497000");
    EXPECT_EQ(s.ScanSpectrumPositionBar->value(), 62);
}

TEST(ScannerPresetWindow, derotator_view_draws_both_traces) {
    PresetWindow w(kIni);
    // The settings' default (DerotatorView 1) shows the traces in the video panel's place.
    EXPECT_TRUE(w.frm->DerotatorViewChk->Checked());
    EXPECT_TRUE(w.frm->PanelDerotatorTraces->isVisible());
    EXPECT_FALSE(w.frm->MediaPlayerPanel->isVisible());
    // "speed" is ticked at start: nothing is stored.
    w.frm->sweepPanel()->speed_asked_chk->setChecked(false);
    for (int i = 0; i < 3; ++i) w.frm->sweepPanel()->AfficheScan();
    EXPECT_EQ(w.frm->scanTrace().Count(), 3);
    w.frm->initTraceDerotBtnClick();
    EXPECT_EQ(w.frm->scanTrace().Count(), 0);
    w.frm->sweepPanel()->speed_asked_chk->setChecked(true);
    w.frm->sweepPanel()->AfficheScan();
    EXPECT_EQ(w.frm->scanTrace().Count(), 0);
    scannertest::ClickBox(w.frm->DerotatorViewChk);
    EXPECT_TRUE(w.frm->MediaPlayerPanel->isVisible());
    EXPECT_FALSE(w.frm->PanelDerotatorTraces->isVisible());
}

// The scan path's LNB supply group follows the board the start-up named: on a board without it
// the group is disabled and a scan preset leaves its item; on the others the preset sets it.
TEST(ScannerPresetWindow, scan_lnb_supply_follows_the_board) {
    struct Case {
        const char* model;
        bool lnbEnabled;
    };
    const std::string ini = std::string(kIni) + "scanFreq3Value=10491000\nscanFreq3LNBvoltage=13\n";
    for (const Case c : {Case{"pro2", true}, Case{"v2", false}, Case{"v2plus", false}}) {
        std::string scenario = sim::Scenario::builtinText("default");
        // The model's own straps in place of the Pro's.
        for (const std::string& line : {std::string("gpio_high = 0x0B\n"), std::string("gpio_low = 0xC0\n")}) {
            const auto at = scenario.find(line);
            ASSERT_NE(at, std::string::npos);
            scenario.erase(at, line.size());
        }
        const std::string key = "model = pro\n";
        const auto at = scenario.find(key);
        ASSERT_NE(at, std::string::npos);
        scenario.replace(at, key.size(), std::string("model = ") + c.model + "\n");
        scannertest::WindowOnBox w(scenario, ini);
        w.start();
        w.frm->show();
        scanner::ReceivePanel& rx = *w.frm->receivePanel();
        EXPECT_EQ(rx.scanRgLNB->isEnabled(), c.lnbEnabled) << c.model;
        EXPECT_TRUE(rx.scanRg22kHz->isEnabled()) << c.model;
        const int before = rx.controlValues().scanLnbItem;
        ASSERT_NE(before, 1) << c.model;
        w.frm->presetPanel()->btnConfigureScanFreqClick(3);
        EXPECT_EQ(rx.controlValues().scanLnbItem, c.lnbEnabled ? 1 : before) << c.model;
        EXPECT_EQ(rx.scanRgLNB->ItemIndex(), c.lnbEnabled ? 1 : before) << c.model;
    }
}
