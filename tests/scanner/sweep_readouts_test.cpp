// The sweep's read-outs in the scanner's window, offscreen on the simulated box: the band labels
// with the LNB offset, the counter panel of the debug view, the path-1 read-outs that replace the
// settling wait, and the Enter key of the entry fields of both paths.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "common/display/NumberText.h"
#include "hwaccess/regmaps/Registers.h"
#include "scanner/ReceiveQualityP1.h"
#include "scanner/SweepGeometry.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

struct ReadoutWindow : scannertest::WindowOnBox {
    // Width 1 of 12 MHz holds two carriers of the default scenario (at 10491.5 and 10497.25 MHz).
    ReadoutWindow() : WindowOnBox(sim::Scenario::builtinText("default"), "[ScanWidthButtons]\nScanWidth1=12000\n") {
        start();
        frm->show();
        QApplication::setActiveWindow(frm.get());
    }
    scanner::SweepPanel& panel() { return *frm->sweepPanel(); }
    scanner::ScanPathPanel& p1() { return *panel().ScanPanelDebug; }
    void debugView() {
        scannertest::ClickBox(frm->switchPanel()->DebugViewChk);
        QApplication::processEvents();
    }
};

void key(QWidget* w, int code, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}
void pressEnter(QWidget* w) { key(w, Qt::Key_Return, "\r"); }

QString kHz(std::int64_t v) {
    return QString::fromStdString(vortle::display::FormatThousands(static_cast<double>(v), 0) + " kHz");
}

}  // namespace

TEST(SweepBandLabels, CentreStartAndEndWithTheOffset) {
    struct Case {
        std::uint32_t centre, start, end, lnb;
        bool minus;
        double ppm;
        const char *c, *s, *e;
    };
    const Case cases[] = {
        // "-": the band above the LNB's local oscillator.
        {746500, 743500, 749500, 9750000, true, 0, "10,496,500 kHz", "10,493,500 kHz", "10,499,500 kHz"},
        // The crystal correction of the centre (Round(7.465) = 7) moves all three.
        {746500, 743500, 749500, 9750000, true, 10, "10,496,493 kHz", "10,493,493 kHz", "10,499,493 kHz"},
        {746500, 743500, 749500, 9750000, true, -10, "10,496,507 kHz", "10,493,507 kHz", "10,499,507 kHz"},
        // "+": the IF less the offset, as a magnitude when the offset is the larger.
        {746500, 743500, 749500, 0, false, 0, "746,500 kHz", "743,500 kHz", "749,500 kHz"},
        {746500, 743500, 749500, 1000000, false, 0, "253,500 kHz", "256,500 kHz", "250,500 kHz"},
        {1200000, 1170000, 1230000, 1000000, false, 10, "199,988 kHz", "169,988 kHz", "229,988 kHz"},
    };
    for (const Case& c : cases) {
        scanner::SweepGeometry g;
        g.CentreIF = c.centre;
        g.StartIF = c.start;
        g.EndIF = c.end;
        const scanner::BandLabelTexts t = scanner::BandLabelsWithOffset(g, c.lnb, c.minus, c.ppm);
        SCOPED_TRACE(std::to_string(c.centre) + (c.minus ? " -" : " +") + std::to_string(c.lnb) + " ppm " +
                     std::to_string(c.ppm));
        EXPECT_EQ(t.Centre, c.c);
        EXPECT_EQ(t.Start, c.s);
        EXPECT_EQ(t.End, c.e);
    }
}

// The scan read-out of a sample: the dual-path NIM types count from the centre less the tuner's
// pre-offset, the others from the band start plus the pre-offset and half the width; both take the
// derotator offset read back, the LNB offset and the crystal correction of the scan tuner.
TEST(SweepReadouts, ScanFrequencyByNimType) {
    scanner::SweepGeometry g;
    g.ScanWidth = 6000;
    g.CentreIF = 746500;
    g.TunerPreOffset = 37;
    g.ComputeBand();
    struct Case {
        int nim;
        std::int32_t offset;
        double ppm;
        std::int64_t shown;
    };
    const Case cases[] = {
        {5, 0, 0, 10496463},    {6, 0, 0, 10496463},     {7, -2999, 0, 10493464},
        {1, 0, 0, 10496537},    {3, -2999, 0, 10493538}, {2, 12, 0, 10496549},
        {5, 0, 10, 10496456},   {1, 0, -10, 10496544},  // Round(746537 x ppm / 10^6) = 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("NIM type " + std::to_string(c.nim) + ", offset " + std::to_string(c.offset));
        EXPECT_EQ(scanner::ScanFrequencyShown(g, c.nim, c.offset, 9750000, 746537, c.ppm), c.shown);
    }
}

// Each sample shows the offset path 1 took, read back, and the frequency under the scan tuner
// there; the scan read-out counts from that offset. A failed read says "????" and leaves the
// frequency as it was.
TEST(SweepReadouts, OffsetReadBackAndTrueFrequency) {
    ReadoutWindow w;
    scanner::SweepPanel& p = w.panel();
    for (int i = 0; i < 5; ++i) p.AfficheScan();
    const scanner::BandSweep& sw = *p.sweep();
    std::int32_t offset = 0;
    ASSERT_TRUE(scanner::ReadCarrierOffsetP1(w.frm->hardware()->demod, hw::NimType::STV0910At0xD2, offset));
    EXPECT_EQ(sw.CarrierOffsetP1, offset);
    EXPECT_EQ(p.ScanDeviationTrouv_eTxt->text(), QString::number(offset) + " kHz");
    const auto c =
        static_cast<std::int64_t>(std::nearbyint(sw.ScanTunerFrequency * w.frm->state().CalibrationPPM / 1e6));
    const QString trueFreq = QString::number(offset + static_cast<std::int64_t>(sw.ScanTunerFrequency) - c) + " kHz";
    EXPECT_EQ(p.ScanTrueFreqtxt->text(), trueFreq);
    const scanner::SweepGeometry& g = sw.Geometry;
    EXPECT_EQ(p.ScanFrequenceScanTxt->text(),
              QString::number(static_cast<std::int64_t>(g.CentreIF) + offset + sw.LNBOffset - g.TunerPreOffset - c) +
                  " kHz");

    w.demod()->failReadsOf(hw::reg::CFR2);
    p.AfficheScan();
    EXPECT_EQ(p.ScanDeviationTrouv_eTxt->text(), "????");
    EXPECT_EQ(p.ScanTrueFreqtxt->text(), trueFreq);
    EXPECT_EQ(sw.CarrierOffsetP1, offset);
}

TEST(SweepCounterPanel, ShowsTheOrderPositionsAndRunningFlagsOfTheSweep) {
    ReadoutWindow w;
    scanner::SweepPanel& p = w.panel();
    // The band labels of the first showing: 12 MHz around 10496.5 MHz.
    EXPECT_EQ(p.ScanCenterFreqWithOffsetTxt->text(), "10,496,500 kHz");
    EXPECT_EQ(p.ScanFreqStartWithOffsetTxt->text(), "10,490,500 kHz");
    EXPECT_EQ(p.ScanFreqEndWithOffsetTxt->text(), "10,502,500 kHz");

    // Hidden by default, it is not filled.
    EXPECT_FALSE(p.PanelCompteur->isVisible());
    for (int guard = 0; guard < 200 && p.sweep()->NbDetected == 0; ++guard) p.AfficheScan();
    ASSERT_EQ(p.sweep()->NbDetected, 1);
    EXPECT_EQ(p.NumboutonPourfreq[0]->text(), "9");
    EXPECT_EQ(p.runningPourfreq[0]->text(), "0");
    EXPECT_EQ(p.scanNumTxt->text(), "0");
    p.EffaceStations();

    w.debugView();
    ASSERT_TRUE(p.PanelCompteur->isVisible());
    // The first carrier of the sweep creates record 1, running, at position 1.
    for (int guard = 0; guard < 200 && p.sweep()->NbDetected == 0; ++guard) p.AfficheScan();
    ASSERT_EQ(p.sweep()->NbDetected, 1);
    EXPECT_EQ(p.ScanDeviationCibleFoundTxt->text(), "----- kHz");
    EXPECT_EQ(p.scanNumTxt->text(), "1");
    EXPECT_EQ(p.NumboutonPourfreq[0]->text(), "1");
    EXPECT_EQ(p.NumboutonPourfreq[1]->text(), "9");
    EXPECT_EQ(p.positionBtn[0]->text(), "1");
    EXPECT_EQ(p.positionBtn[1]->text(), "9");
    EXPECT_EQ(p.runningPourfreq[0]->text(), "1");
    EXPECT_EQ(p.runningPourfreq[1]->text(), "0");

    // At the end of the sweep: record k met k-th, nobody running any more, the count back to 0.
    for (int guard = 0; guard < 1000; ++guard) {
        p.AfficheScan();
        if (p.sweep()->SweepPosition == 0) break;
    }
    ASSERT_EQ(p.sweep()->SweepPosition, 0u);
    int found = 0;
    for (int k = 1; k <= 8; ++k) found += p.station(k).Free() ? 0 : 1;
    ASSERT_GE(found, 2);
    EXPECT_EQ(p.scanNumTxt->text(), "0");
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE(n);
        const QString expected = QString::number(n <= found ? n : 9);
        EXPECT_EQ(p.NumboutonPourfreq[static_cast<std::size_t>(n - 1)]->text(), expected);
        if (n > 8) continue;
        EXPECT_EQ(p.positionBtn[static_cast<std::size_t>(n - 1)]->text(), expected);
        EXPECT_EQ(p.runningPourfreq[static_cast<std::size_t>(n - 1)]->text(), "0");
    }
}

TEST(SweepDebugReadouts, PathOneReadoutsReplaceTheSettlingWaitOnTheDebugView) {
    ReadoutWindow w;
    scanner::SweepPanel& p = w.panel();
    scanner::ScanPathPanel& p1 = w.p1();
    QLabel* tunerRead = w.frm->receivePanel()->label(scanner::ReceiveLabel::ScanStFreqMise);
    const QString tunerBefore = tunerRead->text();

    // "speed" ticked: no read-out.
    w.debugView();
    p.AfficheScan();
    EXPECT_TRUE(p1.ScanFreqMiseTxt->text().isEmpty());
    EXPECT_EQ(tunerRead->text(), tunerBefore);

    p.speed_asked_chk->setChecked(false);
    const std::uint32_t position = p.sweep()->SweepPosition;
    p.AfficheScan();
    const scanner::BandSweep& sw = *p.sweep();
    // The graph's point of the sample names its position.
    EXPECT_EQ(p.ScanNumPixelsTxt->text(), QString::number(position));
    ASSERT_GT(sw.ScanTunerFrequency, 0u);
    EXPECT_EQ(p1.ScanFreqMiseTxt->text(), kHz(sw.ScanTunerFrequency) + ")");
    // The scan tuner read back (the STV6120's second synthesiser on this NIM).
    EXPECT_EQ(tunerRead->text(), QString::number(sw.ScanTunerFrequency) + " kHz");
    // The derotator start just written, read back between the move and the AGC reading.
    const QString init = p1.ScanCFRinitkHzTxt->text();
    ASSERT_TRUE(init.endsWith("kHz")) << init.toStdString();
    EXPECT_NEAR(init.chopped(3).toInt(), sw.CFRHzWanted / 1000.0, 1.5);
    EXPECT_FALSE(p1.ScanAGC1levelTxt->text().isEmpty());
    EXPECT_FALSE(p1.ScanAttenuatorLevelTxt->text().isEmpty());

    // The same view shows path 1's DEMOD and master clock after the low-rate switch.
    w.frm->receivePanel()->tuning().LowSRonoff();
    EXPECT_TRUE(p1.ScanDemodTxt->text().startsWith("$")) << p1.ScanDemodTxt->text().toStdString();
    EXPECT_EQ(p1.ScanMasterClockTxt->text(),
              QString::number(p.session()->Tuning().MasterClock()));
}

TEST(EntryEnterKeys, EnterAppliesTheEntry) {
    ReadoutWindow w;
    scanner::SweepPanel& p = w.panel();

    // Scan path: the centre (with the band labels and the crystal test's copy) and the symbol rate.
    p.ScanmskFrequency->setText("10491500");
    pressEnter(p.ScanmskFrequency);
    EXPECT_EQ(p.ScanCenterTunerFreqTxt->text(), "741,500 kHz");
    EXPECT_EQ(p.FreqTestPPMtxt->text(), "741,500 kHz");
    EXPECT_EQ(p.ScanCenterFreqWithOffsetTxt->text(), "10,491,500 kHz");
    w.p1().ScanmskSymbolRate->setText("00250");
    pressEnter(w.p1().ScanmskSymbolRate);
    EXPECT_EQ(w.frm->state().ScanSymbolRate, 250000u);
    // Another key applies nothing.
    p.ScanmskFrequency->setText("10489500");
    key(p.ScanmskFrequency, Qt::Key_5, "5");
    EXPECT_EQ(p.ScanCenterTunerFreqTxt->text(), "741,500 kHz");

    // Receive path: the request runs once, then the focus is on the UDP switch.
    scanner::ReceivePanel& rx = *w.frm->receivePanel();
    int requests = 0;
    QObject::connect(&rx, &scanner::ReceivePanel::tuningRequested, [&] { ++requests; });
    struct Field {
        QLineEdit* edit;
        QString text;
    };
    const Field fields[] = {{rx.mskFrequency, "10491500"}, {rx.MskLNBOffset, "09750000"}, {rx.mskSymbolRate, "00333"}};
    for (const Field& f : fields) {
        SCOPED_TRACE(f.edit->objectName().toStdString());
        f.edit->setFocus();
        QApplication::processEvents();
        f.edit->setText(f.text);
        requests = 0;
        pressEnter(f.edit);
        QApplication::processEvents();
        EXPECT_EQ(requests, 1);
        EXPECT_EQ(w.frm->focusWidget(), w.frm->switchPanel()->UDPOnOff);
    }
    EXPECT_EQ(rx.controlValues().frequencyText, "10491500");
    EXPECT_EQ(rx.receiveState().ReceiveSymbolRate, 333u);
}
