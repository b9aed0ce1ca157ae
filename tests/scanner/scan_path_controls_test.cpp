// The controls of path 1 in the scanner's window, offscreen on the simulated box: the AGC mode and
// the bars it sets by width, the registers they write, the graph cleared on a width change, the
// DMDCFGMD and CARCFG boxes, the loops, the attenuator, the scan symbol rate, the deviation reset
// and the QO-100 scan set-up.
#include <gtest/gtest.h>

#include <QApplication>

#include <fstream>

#include "hwaccess/regmaps/Registers.h"
#include "scanner/ReceiveControls.h"
#include "scanner/ScanPath.h"
#include "scanner/ScanPathPanel.h"
#include "common/scanner/ScannerSettings.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/support/BusJobs.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

using W = sim::SimDemodulator::Write;
namespace r = hw::reg;

constexpr std::uint16_t kAGC1REF = 0xF407;

struct PathWindow : scannertest::WindowOnBox {
    explicit PathWindow(const std::string& ini = {}) : WindowOnBox(sim::Scenario::builtinText("default"), ini) {
        start();
        frm->show();
        // The first showing's tuning made and shown.
        EXPECT_TRUE(testsupport::Drained(*frm->busWorker(), vortle::MainThreadCalls::instance()));
    }
    scanner::SweepPanel& sweep() { return *frm->sweepPanel(); }
    scanner::ScanPathPanel& p1() { return *frm->sweepPanel()->ScanPanelDebug; }
    void sweepSteps(int n) {
        for (int i = 0; i < n; ++i) sweep().AfficheScan();
    }
};

}  // namespace

TEST(ScanPathAgcMode, SettingsByModeWidthAndNim) {
    struct Case {
        int item, nim;
        std::uint32_t width;
        bool lowSr;
        std::uint32_t lnb, centre;
        std::optional<int> agc1Ref, agc1Beta, coef, ref, spectrum;
    };
    const Case cases[] = {
        // "A" on the dual-path NIMs: AGC1 20/4 and the AGC2 coefficient and reference of the width.
        {0, 5, 6000, false, 9750000, 746500, 20, 4, 5, 56, 56},
        {0, 6, 60000, true, 9750000, 746500, 20, 4, 4, 21, 21},
        {0, 7, 40000, false, 0, 746500, 20, 4, 5, 26, 26},
        {0, 5, 7000, true, 0, 746500, 20, 4, 4, 41, 41},
        {0, 5, 500, true, 0, 746500, 20, 4, 6, 44, 44},
        {0, 5, 500, false, 0, 746500, 20, 4, 5, 59, 59},
        // "A" on a single-path NIM moves no bar.
        {0, 2, 6000, false, 0, 746500, {}, {}, {}, {}, {}},
        // "S": AGC1 255/0, coefficient 4, the spectrum position by NIM, LNB offset and centre.
        {1, 6, 6000, false, 9750000, 746500, 255, 0, 4, {}, 163},
        {1, 7, 6000, false, 0, 1600000, 255, 0, 4, {}, 23},
        {1, 7, 6000, false, 0, 746500, 255, 0, 4, {}, 28},
        {1, 5, 6000, false, 9750000, 746500, 255, 0, 4, {}, 85},
        {1, 5, 6000, false, 0, 746500, 255, 0, 4, {}, 28},
        {1, 6, 6000, true, 9750000, 746500, 255, 0, 4, {}, {}},
        {1, 2, 6000, false, 9750000, 746500, 255, 0, 4, {}, {}},
    };
    for (const Case& c : cases) {
        const auto s = scanner::ScanAgcModeSettings(c.item, c.nim, c.width, c.lowSr, c.lnb, c.centre);
        const std::string where = std::to_string(c.item) + "/" + std::to_string(c.nim) + "/" + std::to_string(c.width);
        EXPECT_EQ(s.Agc1Ref, c.agc1Ref) << where;
        EXPECT_EQ(s.Agc1Beta, c.agc1Beta) << where;
        EXPECT_EQ(s.Agc2Coef, c.coef) << where;
        EXPECT_EQ(s.Agc2Ref, c.ref) << where;
        EXPECT_EQ(s.SpectrumPosition, c.spectrum) << where;
        EXPECT_EQ(s.WriteAgc2Ref, c.item == 0) << where;
        EXPECT_EQ(s.Agc2Offset.has_value(), c.item == 0 && c.nim >= 5) << where;
    }
}

TEST(ScanPathAgcMode, ModeAndWidthWriteTheRegisters) {
    PathWindow w;
    scanner::ScanPathPanel& p = w.p1();
    auto* d = w.demod();
    // The 6 MHz sweep in "A" after the start.
    EXPECT_EQ(d->reg(kAGC1REF), 20);
    EXPECT_EQ(d->reg(r::AGC1CN) & 7, 4);
    EXPECT_EQ(d->reg(r::AGC2O) & 7, 5);
    EXPECT_EQ(d->reg(r::AGC2REF), 56);
    EXPECT_EQ(w.sweep().ScanAGC2offsetBar->minimum(), 200);
    EXPECT_EQ(w.sweep().ScanAGC2offsetBar->value(), 616);

    // "S" on the FTS4335 (type 5) with the LNB offset of the field.
    w.sweep().ScanAGCmodeRg->setItemIndex(1);
    EXPECT_EQ(d->reg(kAGC1REF), 255);
    EXPECT_EQ(d->reg(r::AGC1CN) & 7, 0);
    EXPECT_EQ(d->reg(r::AGC2O) & 7, 4);
    EXPECT_EQ(d->reg(r::AGC2REF), 85);
    EXPECT_EQ(w.sweep().ScanSpectrumPositionBar->value(), 85);
    EXPECT_EQ(p.ScanAGC2RefTxt->text(), "85");
    EXPECT_EQ(p.Agc2RefInForce(), 85);
    EXPECT_EQ(p.SpectrumPosVal, 85);
    EXPECT_EQ(p.AGC1RefVal, 255);

    // Back to "A", then wider sweeps: the coefficient and reference of each width.
    w.sweep().ScanAGCmodeRg->setItemIndex(0);
    const std::pair<std::uint32_t, std::pair<int, int>> widths[] = {
        {7000, {5, 56}}, {9000, {5, 56}}, {20000, {5, 38}}, {30000, {5, 32}}};
    for (const auto& [width, want] : widths) {
        w.sweep().scanWidthUp();
        while (w.sweep().sweep()->Geometry.ScanWidth < width) w.sweep().scanWidthUp();
        ASSERT_EQ(w.sweep().sweep()->Geometry.ScanWidth, width);
        EXPECT_EQ(d->reg(r::AGC2O) & 7, want.first) << width;
        EXPECT_EQ(d->reg(r::AGC2REF), want.second) << width;
        EXPECT_EQ(d->reg(kAGC1REF), 20) << width;
        EXPECT_EQ(p.ScanAGC2coefTxt->text().toInt(), want.first) << width;
    }
    // The scan tuner's bandwidth follows the width: Round(30 x 1.35 / 2 - 5).
    EXPECT_EQ(w.frm->receivePanel()->ScanTBarBandWidth->value(), 15);
    EXPECT_EQ(w.frm->receivePanel()->controlValues().scanBandWidthBar, 15);
}

TEST(ScanPathAgcMode, WidthChangeClearsTheGraph) {
    PathWindow w;
    scanner::SweepPanel& s = w.sweep();
    s.speed_asked_chk->setChecked(false);
    s.ScanRgPresentationMode->setItemIndex(0);  // keep lines
    const int samples = s.sweep()->Geometry.Samples();
    w.sweepSteps(samples + 1);
    ASSERT_GE(s.ScanGraphic2->TraceCount(), 1);

    // A mode change without a width change keeps the graph.
    w.p1().WidthChangedFlag = false;
    w.sweep().ScanAGCmodeRg->setItemIndex(1);
    EXPECT_GE(s.ScanGraphic2->TraceCount(), 1);
    w.sweep().ScanAGCmodeRg->setItemIndex(0);
    w.sweepSteps(5);
    ASSERT_GT(s.sweep()->SweepPosition, 0u);

    s.ScanWidthDown();
    EXPECT_TRUE(w.p1().WidthChangedFlag);
    EXPECT_EQ(s.ScanGraphic2->TraceCount(), 0);
    EXPECT_EQ(s.sweep()->SweepPosition, 0u);
    EXPECT_EQ(s.ScanNbTraceTxt->text(), "0");
}

TEST(ScanPathRegisters, DmdcfgmdAndCarcfgBoxesShowAndWriteTheBits) {
    PathWindow w;
    scanner::ScanPathPanel& p = w.p1();
    auto* d = w.demod();
    d->setReg(r::DMDCFGMD, 0xA5);
    d->clearWriteLog();
    p.readScanDMDCFGMDbtnClick();
    EXPECT_EQ(p.ScanDMDCFGMDtxt->text(), "$a5");
    for (int b = 0; b < 8; ++b) EXPECT_EQ(p.scanDMDCFGMDchk[static_cast<std::size_t>(b)]->Checked(), ((0xA5 >> b) & 1) != 0) << b;
    EXPECT_TRUE(d->writeLog().empty());  // a read-out writes nothing back

    // A box: the path stopped, the eight bits written, the state it had back.
    d->setReg(r::DMDISTATE, 0x15);
    p.scanDMDCFGMDchk[1]->setChecked(true);
    EXPECT_EQ(d->writeLog(), (std::vector<W>{{r::DMDISTATE, 0x1C}, {r::DMDCFGMD, 0xA7}, {r::DMDISTATE, 0x15}}));
    EXPECT_EQ(p.ScanDMDCFGMDtxt->text(), "$a7");

    // CARCFG read into its boxes with the loop registers, then a box written the same way.
    d->setReg(r::CARCFG, 0x46);
    d->setReg(r::CAR2CFG, 0x06);
    p.AfficheDerotatorConfigP1();
    EXPECT_EQ(p.ScanCARCFGtxt->text(), "$46");
    EXPECT_EQ(p.ScanCAR2CFGtxt->text(), "$6");
    EXPECT_TRUE(p.Scanbit[6]->Checked());
    EXPECT_FALSE(p.Scanbit[0]->Checked());
    d->clearWriteLog();
    p.Scanbit[7]->setChecked(true);
    EXPECT_EQ(d->writeLog(), (std::vector<W>{{r::DMDISTATE, 0x1C}, {r::CARCFG, 0xC6}, {r::DMDISTATE, 0x15}}));
    EXPECT_EQ(p.ScanCARCFGtxt->text(), "$c6");

    // A refused write is reported and leaves the path stopped.
    d->clearWriteLog();
    d->failWriteAt(2);
    p.scanDMDCFGMDchk[3]->setChecked(true);
    d->clearWriteFailure();
    EXPECT_EQ(w.frm->ScanMemo1->Lines().Strings().back().toStdString(), " problem writing DMDCFGMD");
    EXPECT_EQ(d->writeLog().size(), 1u);
}

TEST(ScanPathRegisters, LoopsAlgorithmsAgc1AndAttenuator) {
    PathWindow w;
    scanner::ScanPathPanel& p = w.p1();
    auto* d = w.demod();

    // Loop 1 off: the derotator cleared, bit 2 of CARCFG cleared, the rest kept.
    d->setReg(r::CARCFG, 0xC6);
    d->clearWriteLog();
    p.ScanRgloop1->setItemIndex(0);
    EXPECT_EQ(d->writeLog(), (std::vector<W>{{r::CFR2, 0}, {0xF44D, 0}, {0xF44E, 0}, {r::CARCFG, 0xC2}}));
    // Loop 2 back on sets bit 2 of CAR2CFG.
    d->setReg(r::CAR2CFG, 0x02);
    p.ScanRgloop2->setItemIndex(0);
    d->clearWriteLog();
    p.ScanRgloop2->setItemIndex(1);
    EXPECT_EQ(d->writeLog().back(), (W{r::CAR2CFG, 0x06}));

    // The loop algorithms: both registers with the path stopped, then the state back.
    d->setReg(r::DMDISTATE, 0x18);
    d->setReg(r::CARCFG, 0xF8);
    d->setReg(r::CAR2CFG, 0x00);
    d->clearWriteLog();
    p.ScanRgDerotAlgo->setItemIndex(1);
    EXPECT_EQ(d->writeLog(), (std::vector<W>{{r::DMDISTATE, 0x1C}, {r::CARCFG, 0xF9}, {r::CAR2CFG, 0x06},
                                             {r::DMDISTATE, 0x18}}));

    // AGC1: reference and beta with its period, read back into the bars.
    p.ScanAGC1refBar->setValue(100);
    EXPECT_EQ(d->reg(kAGC1REF), 100);
    EXPECT_EQ(p.ScanAGC1RefTxt->text(), "100");
    p.ScanRgAGC1Speed->setItemIndex(0);
    p.ScanAGC1betaBar->setValue(6);
    EXPECT_EQ(d->reg(r::AGC1CN) & 0x0F, 0x06);
    p.setSTV0903AGC1betaTo0P1();
    EXPECT_EQ(d->reg(r::AGC1CN) & 0x0F, 0x08);
    EXPECT_EQ(p.ScanAGC1betaBar->value(), 0);
    EXPECT_EQ(p.ScanRgAGC1Speed->ItemIndex(), 1);
    d->setReg(r::AGCIQIN1, 0x55);
    d->setReg(0xF40F, 0x66);
    p.setAGC1value0P1();
    EXPECT_EQ(d->reg(r::AGCIQIN1), 0);
    EXPECT_EQ(d->reg(0xF40F), 0);

    // Attenuator: position x 2048, and the estimated maximum.
    p.ScanTbarAttenuator->setValue(3);
    EXPECT_EQ(p.ScanAttenuatorTxt->text(), "6144");
    EXPECT_EQ(p.ScanMaxdBtxt->text(), "-45");  // round(4.56) - 50, no base-band gain, no push-pull

    // The search algorithm code and its read-back.
    p.ScanAlgoDeRechercheP1->setItemIndex(2);
    EXPECT_EQ(p.ScanDMDISTATEtxt->text(), "$15");
}

TEST(ScanPathSymbolRate, EntryProgramsTheScanPath) {
    const std::tuple<std::int64_t, int, int, int> positions[] = {
        {500, 5, 31, 0}, {27500, 5, 31, 20}, {27500, 2, 31, 19}, {27500, 7, 44, 20}, {100000, 5, 31, 31}, {5000, 5, 31, 0}, {6000, 5, 31, 1}};
    for (const auto& [sr, nim, max, want] : positions)
        EXPECT_EQ(scanner::ScanSymbolRateBandwidthPosition(sr, nim, max), want) << sr << " " << nim;

    PathWindow w;
    scanner::ScanPathPanel& p = w.p1();
    auto* d = w.demod();
    p.ScanmskSymbolRate->setText("01000");
    p.ScanmskSymbolRateChange();
    EXPECT_EQ(w.frm->state().ScanSymbolRate, 1000000u);
    EXPECT_NE(p.ScanmskSymbolRate->styleSheet().indexOf("#00FF00"), -1);
    const unsigned sfr = d->reg(r::SFRINIT1) * 256u + d->reg(static_cast<std::uint16_t>(r::SFRINIT1 + 1));
    const double mclk = w.frm->hardware()->demod.MasterClockDual;
    EXPECT_NEAR(sfr * mclk / 65536, 1000000.0, mclk / 65536);
    // The read-back shows the word and the rate it stands for.
    const QStringList parts = p.ScanSFRinitTxt->text().split(' ');
    ASSERT_EQ(parts.size(), 3) << p.ScanSFRinitTxt->text().toStdString();
    EXPECT_EQ(parts[0], QString::number(sfr) + "U");
    EXPECT_NEAR(parts[2].chopped(1).toDouble(), 1000000.0, mclk / 65536);

    // Below the NIM's minimum the field turns red and nothing is written.
    d->clearWriteLog();
    p.ScanmskSymbolRate->setText("00010");
    p.ScanmskSymbolRateChange();
    EXPECT_NE(p.ScanmskSymbolRate->styleSheet().indexOf("#FF0000"), -1);
    EXPECT_TRUE(d->writeLog().empty());
    // Not a number: nothing at all.
    p.ScanmskSymbolRate->setText("1x");
    p.ScanmskSymbolRateChange();
    EXPECT_EQ(w.frm->state().ScanSymbolRate, 10000u);

    // The receive path's low-rate switch sets the scan rate and its field.
    p.SetScanSymbolRate(33000, "00033");
    EXPECT_EQ(p.ScanmskSymbolRate->text(), "00033");
    EXPECT_EQ(w.frm->state().ScanSymbolRate, 33000u);
}

TEST(ScanPathDeviation, ResetStartsTheExtremesFromTheLimits) {
    PathWindow w;
    scanner::ScanPathPanel& p = w.p1();
    scanner::ScanPathReadouts& r = *p.readouts();
    scannertest::ClickBox(w.frm->switchPanel()->DebugViewChk);  // the panel shown with the debug view
    ASSERT_TRUE(p.isVisible());
    p.AfficheCarrierDeviationLimitP1();  // the derotator limits read
    r.CFRUpkHzP1 = 5000;
    r.CFRLowkHzP1 = -5000;
    p.razDeviationMinMaxChk->setChecked(true);
    p.razDeviationMinMaxBtnClick();
    EXPECT_FALSE(p.razDeviationMinMaxChk->Checked());
    EXPECT_EQ(r.MinDeviationP1, 5000);
    EXPECT_EQ(r.MaxDeviationP1, -5000);
    // The next offset read is both extremes; then each side moves on its own.
    p.CarrierOffsetRead(-120);
    EXPECT_EQ(p.scan_MinDeviationTxt->text(), "-120");
    EXPECT_EQ(p.scan_MaxDeviationTxt->text(), "-120");
    p.CarrierOffsetRead(300);
    EXPECT_EQ(p.scan_MinDeviationTxt->text(), "-120");
    EXPECT_EQ(p.scan_MaxDeviationTxt->text(), "300");

    // With the derotator trace shown the texts go back to "0" when the graph is cleared.
    w.frm->PanelDerotatorTraces->show();
    p.razDeviationMinMaxChk->setChecked(true);
    w.sweep().clearGraphic2();
    EXPECT_FALSE(p.razDeviationMinMaxChk->Checked());
    EXPECT_EQ(p.scan_MinDeviationTxt->text(), "0");
    EXPECT_EQ(p.scan_MaxDeviationTxt->text(), "0");
    // A ticked box resets the extremes at the start of a sweep.
    p.CarrierOffsetRead(-120);
    p.CarrierOffsetRead(300);
    ASSERT_EQ(std::make_pair(r.MinDeviationP1, r.MaxDeviationP1), std::make_pair(-120, 300));
    p.razDeviationMinMaxChk->setChecked(true);
    ASSERT_EQ(w.sweep().sweep()->SweepPosition, 0u);
    w.sweep().AfficheScan();
    EXPECT_FALSE(p.razDeviationMinMaxChk->Checked());
    EXPECT_NE(std::make_pair(r.MinDeviationP1, r.MaxDeviationP1), std::make_pair(-120, 300));
}

TEST(ScanPathSetup, TestStationValuesForQO100) {
    struct Case {
        std::string ini;
        bool lnbEnabled;
        std::string offset, frequency, symbolRate;
        bool minus;
        int fplug, lnb, tone;
    };
    const Case cases[] = {
        {"[TestStation]\nTestOffset=-09750000\nTestFrequency=10491500\nTestFplug=B\nTestLNBvoltage=18\n"
         "Test_22kHz=TS\nTestSymbolRate=1500\n",
         true, "09750000", "10491500", "01500", true, 1, 2, 2},
        {"[TestStation]\nTestOffset=1000\nTestFrequency=1250000\nTestFplug=A\nTestLNBvoltage=13\nTest_22kHz=On\n"
         "TestSymbolRate=333\n",
         true, "00001000", "01250000", "00333", false, 0, 1, 1},
        // A disabled LNB group keeps its item; values that do not convert are skipped.
        {"[TestStation]\nTestOffset=x\nTestFrequency=1049x\nTestLNBvoltage=18\nTest_22kHz=Off\nTestSymbolRate=?\n",
         false, "keep", "keep", "keep", true, 0, 7, 0},
    };
    for (const Case& c : cases) {
        const std::string folder = boxtest::freshFolder();
        std::ofstream(folder + "/Scan&Vortle.ini") << c.ini;
        const scanner::ScannerSettings s = scanner::ScannerSettings::Read(folder);
        scanner::ReceiveControls rc;
        rc.offsetText = rc.frequencyText = rc.symbolRateText = "keep";
        rc.minusSign = true;
        rc.lnbItem = 7;
        scanner::ApplyScanSetupTestStation(s, rc, c.lnbEnabled);
        EXPECT_EQ(rc.offsetText, c.offset) << c.ini;
        EXPECT_EQ(rc.minusSign, c.minus) << c.ini;
        EXPECT_EQ(rc.frequencyText, c.frequency) << c.ini;
        EXPECT_EQ(rc.symbolRateText, c.symbolRate) << c.ini;
        EXPECT_EQ(rc.fplugItem, c.fplug) << c.ini;
        EXPECT_EQ(rc.lnbItem, c.lnb) << c.ini;
        EXPECT_EQ(rc.toneItem, c.tone) << c.ini;
    }
}

TEST(ScanPathSetup, QO100SetupInExpertModeClearsStationsAndLoadsTheTestStation) {
    PathWindow w("[TestStation]\nTestOffset=-09750000\nTestFrequency=10491000\nTestSymbolRate=1500\n");
    scanner::ScanPathPanel& p = w.p1();
    w.frm->state().CurrentStation = 3;
    w.frm->state().BeaconPending = false;
    // Outside expert mode the set-up does nothing (the first showing switches expert mode on, and
    // the window offers no way back: the panel is shown the other state).
    const auto expertMode = p.expertMode;
    p.expertMode = [] { return false; };
    p.scanSetuprg->setItemIndex(2);
    EXPECT_EQ(w.frm->state().CurrentStation, 3);
    p.expertMode = expertMode;

    p.scanSetuprg->setItemIndex(1);
    w.frm->switchPanel()->ExpertOnOffswitch();
    w.frm->receivePanel()->controlValues().frequencyText = "00000000";
    w.sweep().ScanSpectrumPositionBar->setValue(70);
    p.scanSetuprg->setItemIndex(2);
    EXPECT_EQ(w.frm->state().CurrentStation, 9);
    EXPECT_TRUE(w.frm->state().BeaconPending);
    EXPECT_TRUE(w.frm->presetPanel()->scanQO100_Panel->isVisible());
    const scanner::ReceiveControls& rc = w.frm->receivePanel()->controlValues();
    EXPECT_EQ(rc.frequencyText, "10491000");
    EXPECT_EQ(rc.symbolRateText, "01500");
    for (int k = 1; k <= 8; ++k) EXPECT_TRUE(w.sweep().station(k).Free()) << k;

    // "generic" puts the spectrum position at 50 and hides the QO-100 presets.
    p.scanSetuprg->setItemIndex(1);
    EXPECT_EQ(w.sweep().ScanSpectrumPositionBar->value(), 50);
    EXPECT_EQ(w.demod()->reg(r::AGC2REF), 50);
    EXPECT_FALSE(w.frm->presetPanel()->scanQO100_Panel->isVisible());
}

TEST(ScanPathHooks, LowRateSwitchOfTheReceivePathReachesThePath1Controls) {
    PathWindow w;
    scanner::ScanPathPanel& p = w.p1();
    scanner::ReceivePanel& rp = *w.frm->receivePanel();
    w.demod()->setReg(r::DMDCFGMD, 0x00);
    rp.controlValues().lowSR = true;
    rp.tuning().LowSRonoff();
    EXPECT_EQ(p.ScanmskSymbolRate->text(), "00033");
    EXPECT_EQ(w.frm->state().ScanSymbolRate, 33000u);
    EXPECT_EQ(p.ScanDMDCFGMDtxt->text(), "$c0");  // read back after the switch's write
    EXPECT_FALSE(p.scanDMDCFGMDchk[0]->Checked());
    EXPECT_TRUE(p.scanDMDCFGMDchk[7]->Checked());
}

TEST(ScanPathSetup, StartUpAndProgrammingPathOneForTheSweep) {
    PathWindow w("[ScanDetection]\nScanSetupPanel=0\n");
    scanner::ScanPathPanel& p = w.p1();
    auto* d = w.demod();
    // The interface set-up: warm start chosen, DC offset compensation on, the read-backs shown,
    // the set-up group from the settings.
    EXPECT_EQ(p.ScanAlgoDeRechercheP1->ItemIndex(), 4);
    EXPECT_EQ(p.ScanRgDCoffsetComp->ItemIndex(), 1);
    EXPECT_EQ((d->reg(r::AGC1CFG) >> 6) & 3, 1);
    EXPECT_EQ(p.ScanDMDCFG2txt->text(), QString::asprintf("$%x", d->reg(r::DMDCFG2)));
    EXPECT_EQ(p.scanSetuprg->ItemIndex(), 0);

    // Programming path 1 again: the demodulator set-up of the sweep, the offset bar as last set.
    w.sweep().ScanAGCmodeRg->setItemIndex(1);
    w.sweep().ScanAGC2offsetBar->setValue(700);
    d->setReg(r::CARCFG, 0x44);
    d->setReg(r::CAR2CFG, 0x00);
    d->setReg(r::DMDCFGMD, 0xFF);
    d->setReg(r::AGC2REF, 0);
    w.sweep().ScanModeRgClick(false);
    EXPECT_EQ(d->reg(r::CARCFG), 0x06);
    EXPECT_EQ(d->reg(r::CAR2CFG), 0x06);
    EXPECT_EQ(d->reg(r::DMDCFGMD), 0xF5);  // (0xFF and 0x34) or 0xC0, plus bit 0 without "Low SR"
    EXPECT_EQ(d->reg(r::AGC2REF), 85);     // the "S" position of the FTS4335 with an LNB offset
    EXPECT_EQ(w.sweep().ScanAGC2offsetBar->value(), 700);
    EXPECT_EQ(w.sweep().sweep()->SweepPosition, 0u);
}

TEST(ScanPathReadouts, Agc2LevelAndMeanOfPathOne) {
    PathWindow w;
    scanner::ScanPathPanel& p = w.p1();
    auto* d = w.demod();
    std::vector<double> levels;
    QObject::connect(&p, &scanner::ScanPathPanel::agc2Level, [&](double db) { levels.push_back(db); });
    p.AfficheAGC2P1();
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_TRUE(p.ScanStAGC2Unit->text().endsWith(" U"));
    // The mean of eight readings, as "$%x = %d U"; a refused read leaves the text.
    const QString before = p.ScanStAGC2Unit->text();
    d->failReadsOf(r::AGC2I1);
    p.AfficheMoyenneAGC2modeStopP1();
    EXPECT_EQ(p.ScanStAGC2Unit->text(), before);
    d->clearReadFailures();
    p.AfficheMoyenneAGC2modeStopP1();
    const QStringList parts = p.ScanStAGC2Unit->text().split(' ');
    ASSERT_EQ(parts.size(), 4) << p.ScanStAGC2Unit->text().toStdString();
    bool ok = false;
    EXPECT_EQ(parts[0].mid(1).toUInt(&ok, 16), parts[2].toUInt());
    EXPECT_TRUE(ok);
    EXPECT_NE(p.ScanStAGC2Unit->text(), before);
}
