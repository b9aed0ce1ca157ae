// Path 1 in the scanner's window on the simulated box: the search state and the tuner read-backs
// of its interface set-up, the derotator moved in kHz, the mean AGC2 read of the window, and the
// AGC mode group among the sweep's own controls.
#include <gtest/gtest.h>

#include <QApplication>

#include <cmath>
#include <vector>

#include "hwaccess/regmaps/Registers.h"
#include "scanner/DebugPanel.h"
#include "scanner/ReceivePanel.h"
#include "scanner/ScanGraph.h"
#include "scanner/ScanPath.h"
#include "scanner/ScanPathPanel.h"
#include "scanner/SweepPanel.h"
#include "scanner/SweepSession.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

using W = sim::SimDemodulator::Write;
namespace r = hw::reg;

constexpr std::uint16_t kAGC1REF = 0xF407;

struct Path1Window : scannertest::WindowOnBox {
    Path1Window() : WindowOnBox(sim::Scenario::builtinText("default"), {}) {
        start();
        frm->show();
    }
    scanner::SweepPanel& sweep() { return *frm->sweepPanel(); }
    scanner::ScanPathPanel& p1() { return *frm->sweepPanel()->ScanPanelDebug; }
    scanner::SweepSession& session() { return *frm->sweepPanel()->session(); }
};

}  // namespace

TEST(ScanPathSetUp, ShowsPathOneSearchStateAndReadsTheTunerBack) {
    Path1Window w;
    scanner::ScanPathPanel& p = w.p1();
    scanner::SwitchPanel& sw = *w.frm->switchPanel();
    auto* d = w.demod();

    // Path 1 last shown in "Stop"; the set-up moves it to "Warm start".
    d->setReg(r::DMDISTATE, 28);
    sw.AfficheDemodModeP1();
    ASSERT_EQ(sw.SearchAlgo->text(), "Stop");
    sw.SearchAlgo->setText("-");

    // A graph with traces, and no bandwidth shown: the set-up reads the tuner back and rewrites its
    // gain, which clears the graph.
    scanner::SweepPanel& s = w.sweep();
    s.speed_asked_chk->setChecked(false);
    s.ScanRgPresentationMode->setItemIndex(0);  // keep lines
    for (int i = 0; i <= s.sweep()->Geometry.Samples(); ++i) s.AfficheScan();
    ASSERT_GE(s.ScanGraphic2->TraceCount(), 1);
    QLabel* bw = w.frm->receivePanel()->label(scanner::ReceiveLabel::ScanBandWidthTxt);
    bw->setText("");

    p.InitScanPathP1();
    EXPECT_EQ(d->reg(r::DMDISTATE) & 0x1F, 24);
    EXPECT_EQ(sw.SearchAlgo->text(), "Warm start");
    EXPECT_EQ(s.ScanGraphic2->TraceCount(), 0);
    EXPECT_FALSE(bw->text().isEmpty());
}

TEST(ScanPathDerotator, WordOfAnOffsetInKHz) {
    struct Case {
        std::int32_t wanted, preOffset;
        bool negate;
        std::uint16_t word;
    };
    const Case cases[] = {
        {1000, 0, false, 485},               // 1000 x 65536 / 135000 = 485.45
        {1000, 0, true, 0x10000 - 485},      // single-path NIMs count the other way
        {0, 10, false, 0x10000 - 5},         // the pre-offset is taken off: -4.85
        {1010, 10, false, 485},
        {-100000, 0, false, 0x8000},         // beyond the derotator's range: its limit
        {100000, 0, false, 0x7FFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanner::ScanPathTuning::DerotatorWordKHz(c.wanted, c.preOffset, 135000000, c.negate), c.word)
            << c.wanted << "/" << c.preOffset << "/" << c.negate;
}

TEST(ScanPathDerotator, SetCFRkHzwantedMovesThePathStoppedAndKeepsTheOffsetOnSuccess) {
    Path1Window w;
    scanner::ScanPathPanel& p = w.p1();
    auto* d = w.demod();
    const std::int32_t pre = w.session().Centre().TunerPreOffset;
    const double mclkKHz = w.session().Tuning().MasterClock() / 1000.0;
    for (std::int32_t khz : {-3000, 0, 2500}) {
        d->clearWriteLog();
        // No DMDISTATE read first: a path that does not answer it still moves.
        d->failReadsOf(r::DMDISTATE);
        p.SetCFRkHzwantedP1(khz);
        d->failReadsOf(r::DMDISTATE, false);
        const auto v = static_cast<std::int32_t>(std::lround((khz - pre) * 65536.0 / mclkKHz));
        const auto word = static_cast<std::uint16_t>(v & 0xFFFF);
        const std::vector<W> want = {{r::DMDISTATE, 0x1C},
                                     {r::CFRINIT1, static_cast<std::uint8_t>(word >> 8)},
                                     {r::CFRINIT0, static_cast<std::uint8_t>(word & 0xFF)},
                                     {r::DMDISTATE, 0x18}};
        EXPECT_EQ(d->writeLog(), want) << khz;
        EXPECT_EQ(p.CFRwantedkHz, khz);
        EXPECT_EQ(p.ScanDMDISTATEtxt->text(), "$18") << khz;
    }
    // A failed write ends the move and keeps the last offset.
    for (int k : {1, 2, 3, 4}) {
        d->clearWriteLog();
        d->failWriteAt(k);
        p.SetCFRkHzwantedP1(1234);
        d->clearWriteFailure();
        EXPECT_EQ(d->writeLog().size(), static_cast<std::size_t>(k - 1)) << k;
        EXPECT_EQ(p.CFRwantedkHz, 2500) << k;
    }
}

TEST(ScanPathAgc2, MeanReadOfTheWindowFeedsTheSweep) {
    Path1Window w;
    scanner::ScanPathPanel& p = w.p1();
    auto* d = w.demod();
    scanner::BandSweep& sw = *w.sweep().sweep();
    const auto shown = [](unsigned v) { return QString::asprintf("$%x = %d U", v, static_cast<int>(v)); };

    // Away from the carriers (1.5 MHz above the centre) the simulated integrator settles at 12 x
    // the AGC2 reference.
    p.SetCFRkHzwantedP1(1500);
    sw.PowerAGC2 = 1;
    d->setReg(r::AGC2REF, 100);
    const std::int64_t t0 = w.clock.nowMicros();
    p.AfficheMoyenneAGC2P1();
    EXPECT_NEAR(sw.PowerAGC2, 1200, 40);
    EXPECT_EQ(p.ScanStAGC2Unit->text(), shown(sw.PowerAGC2));
    EXPECT_GE(w.clock.nowMicros() - t0, 400);  // five readings 100 us apart
    const std::uint16_t power = sw.PowerAGC2;

    // The eight-reading variant shows without feeding the sweep.
    d->setReg(r::AGC2REF, 20);
    p.AfficheMoyenneAGC2modeStopP1();
    const QString stopShown = p.ScanStAGC2Unit->text();
    EXPECT_NE(stopShown, shown(power));
    EXPECT_EQ(sw.PowerAGC2, power);

    // A failed read changes nothing.
    const std::uint16_t lo = static_cast<std::uint16_t>(r::AGC2I1 + 1);
    for (std::uint16_t reg : {r::AGC2I1, lo}) {
        d->failReadsOf(reg);
        p.AfficheMoyenneAGC2P1();
        d->failReadsOf(reg, false);
        EXPECT_EQ(sw.PowerAGC2, power) << reg;
        EXPECT_EQ(p.ScanStAGC2Unit->text(), stopShown) << reg;
    }
}

TEST(ScanPathAgcModeGroup, SitsWithTheSweepControlsAndWorksWithTheDebugPanelHidden) {
    Path1Window w;
    scanner::SweepPanel& s = w.sweep();
    scanner::ScanPathPanel& p = w.p1();
    ASSERT_FALSE(p.isVisible());
    EXPECT_FALSE(p.isAncestorOf(s.ScanAGCmodeRg));
    EXPECT_TRUE(s.isAncestorOf(s.ScanAGCmodeRg));
    EXPECT_TRUE(s.ScanAGCmodeRg->isVisible());

    auto* d = w.demod();
    s.ScanAGCmodeRg->setItemIndex(1);  // "S"
    EXPECT_EQ(d->reg(kAGC1REF), 255);
    EXPECT_EQ(d->reg(r::AGC2O) & 7, 4);
    s.ScanAGCmodeRg->setItemIndex(0);  // "A"
    EXPECT_EQ(d->reg(kAGC1REF), 20);
}
