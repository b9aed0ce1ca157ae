// The sweep with the scanner's bus thread running for real: a step's sample is read off the
// window's thread and applied on it, once, and never to a sweep that moved on meanwhile.
#include <gtest/gtest.h>

#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"

TEST(ScannerSweepBusThread, AStepIsReadOnTheBusThreadAppliedOnTheWindowsOnceAndDroppedAfterARestart) {
    scannertest::WindowOnBox w(sim::Scenario::builtinText("default"), {}, true);
    w.start();
    scanner::SweepPanel& p = *w.frm->sweepPanel();
    scanner::BandSweep* sw = p.sweep();
    ASSERT_NE(sw, nullptr);
    // The points drawn ("speed" unticked): the step applied shows its position.
    p.speed_asked_chk->setChecked(false);
    const std::uint32_t step = static_cast<std::uint32_t>(sw->Geometry.ScanStep);
    const std::uint32_t start = sw->SweepPosition;

    // Two timer ticks before the window's thread takes anything: one step is read, and the sweep
    // moves only when the window's thread applies it.
    p.AfficheScan();
    p.AfficheScan();
    EXPECT_EQ(sw->SweepPosition, start);
    ASSERT_TRUE(scannertest::ServeUntil([&] { return sw->SweepPosition != start; }, 5000));
    scannertest::ServeUntil([] { return false; }, 50);
    EXPECT_EQ(sw->SweepPosition, start + step);
    EXPECT_EQ(p.ScanNumPixelsTxt->text(), QString::number(start));

    // The sweep restarts while a step is read: that step is not applied to the new sweep.
    p.AfficheScan();
    sw->Restart();
    scannertest::ServeUntil([] { return false; }, 100);
    EXPECT_EQ(sw->SweepPosition, 0u);
    EXPECT_EQ(sw->CFRHzWanted, sw->Geometry.CfrBeforeStartHz());

    // The window goes with a step pending: the bus thread ends before the box goes down.
    p.AfficheScan();
    w.frm.reset();
    scannertest::ServeUntil([] { return false; }, 20);
}
