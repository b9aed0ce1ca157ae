// The derotator traces as the window draws them, offscreen on the simulated box: each picture is
// as wide as the image that shows it, so the centre line, a point at the target deviation and the
// scan path's trace are all drawn inside their widgets; the receive trace's half-width follows
// FreqScanWidthRg.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QRadioButton>

#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

const QColor kGreen(0, 0x80, 0), kYellow(0xFF, 0xFF, 0), kBlack(0, 0, 0);

struct TraceWindow : scannertest::WindowOnBox {
    TraceWindow() : WindowOnBox(sim::Scenario::builtinText("default")) {
        start();
        frm->setGeometry(0, 30, 1366, 738);
        frm->show();
        QApplication::processEvents();
        // The settings' default shows the traces already; shown whatever a file says.
        if (!frm->DerotatorViewChk->Checked()) scannertest::ClickBox(frm->DerotatorViewChk);
        // "speed" stores and draws nothing.
        if (frm->sweepPanel()->speed_asked_chk->Checked()) scannertest::ClickBox(frm->sweepPanel()->speed_asked_chk);
        QApplication::processEvents();
        // The traces are drawn by hand: a measurement tick (it draws the receive trace too) falling
        // between a drawing and its shot on a busy machine would add a point of its own.
        frm->AfficheMesuresTmr->stop();
    }
    // What the window shows of one of its widgets.
    QImage shot(QWidget* w) {
        QApplication::processEvents();
        return frm->grab(QRect(w->mapTo(frm.get(), QPoint(0, 0)), w->size())).toImage();
    }
};

}  // namespace

TEST(ScannerDerotatorTraces, scanner_derotator_traces_whole) {
    TraceWindow w;
    scanner::TfrmMain& f = *w.frm;
    ASSERT_NE(f.receivePanel(), nullptr);
    ASSERT_TRUE(f.PanelDerotatorTraces->isVisible());
    const QRect window = f.rect();
    for (scanner::DerotatorTraceView* v : {f.ImageTrace, f.ScanImageTrace}) {
        SCOPED_TRACE(v->objectName().toStdString());
        EXPECT_TRUE(window.contains(QRect(v->mapTo(&f, QPoint(0, 0)), v->size())));
        EXPECT_GE(v->width(), 182);
        EXPECT_EQ(v->height(), 130);
    }
    EXPECT_EQ(f.receiveTrace().Columns(), f.ImageTrace->width());
    EXPECT_EQ(f.scanTrace().Columns(), f.ScanImageTrace->width());
    // The receive trace's half-width choice sits with the traces, on its form default.
    scanner::ReceivePanel& rx = *f.receivePanel();
    EXPECT_TRUE(rx.FreqScanWidthRg->isVisible());
    EXPECT_TRUE(f.PanelDerotatorTraces->isAncestorOf(rx.FreqScanWidthRg));

    // "Clear trace": the scan trace black with its green centre line in the middle column.
    f.initTraceDerotBtn->Click();
    {
        const QImage scan = w.shot(f.ScanImageTrace);
        const int mid = scan.width() / 2;
        for (int y : {0, 64, 129}) {
            EXPECT_EQ(scan.pixelColor(mid, y), kGreen) << "row " << y;
            EXPECT_EQ(scan.pixelColor(mid - 3, y), kBlack) << "row " << y;
        }
    }

    // The receive trace: offsets at the target deviation drawn on the middle column, the newest
    // on the bottom row; one half span above it a quarter of the width to the right.
    scanner::ReceiveLockState& ls = f.receiveMeasurement()->lockState();
    rx.receiveState().TargetDeviation = -1200;
    rx.controlValues().freqScanWidthItem = 4;  // +/- 500 kHz
    f.receiveTrace().ClearInitialised();
    ls.CarrierOffsetP2 = -1200;
    for (int i = 0; i < 4; ++i) f.dessineTraceDerotP2();
    {
        const QImage img = w.shot(f.ImageTrace);
        const int mid = img.width() / 2;
        EXPECT_EQ(img.pixelColor(mid, 129), kYellow);
        EXPECT_EQ(img.pixelColor(mid, 127), kYellow);
        EXPECT_EQ(img.pixelColor(mid + mid / 2, 129), kBlack);
    }
    ls.CarrierOffsetP2 = -1200 + 250;
    f.dessineTraceDerotP2();
    {
        const QImage img = w.shot(f.ImageTrace);
        const int mid = img.width() / 2;
        const int x = f.receiveTrace().X(-950, -1200, 500);
        EXPECT_NEAR(x, mid + mid / 2, 1);
        EXPECT_EQ(img.pixelColor(x, 129), kYellow);
    }
    // The operator's width choice: +/- 250 kHz puts the same offset on the right edge.
    rx.FreqScanWidthRg->Buttons(5)->click();
    EXPECT_EQ(rx.controlValues().freqScanWidthItem, 5);
    f.dessineTraceDerotP2();
    {
        const QImage img = w.shot(f.ImageTrace);
        EXPECT_EQ(img.pixelColor(img.width() - 1, 129), kYellow);
    }

    // The scan path's trace: an offset that puts the carrier on the tuner's own frequency is drawn
    // on the middle column of its widget.
    const scanner::BandSweep* sweep = f.sweepPanel()->sweep();
    const std::int32_t pre = sweep ? sweep->Geometry.TunerPreOffset : 0;
    for (int i = 0; i < 3; ++i) f.DessineTraceDerotP1(-pre);
    {
        const QImage scan = w.shot(f.ScanImageTrace);
        EXPECT_EQ(scan.pixelColor(scan.width() / 2, 129), kYellow);
    }
}
