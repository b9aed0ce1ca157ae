// The sweep in the scanner's window, offscreen on the simulated box: the station buttons after a
// full sweep, the station requests to the receive path and the lock wait.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>

#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/Registers.h"
#include "platform/MessageSink.h"
#include "scanner/DebugPanel.h"
#include "scanner/ReceivePanel.h"
#include "scanner/ReceiveTuning.h"
#include "scanner/ReceiveMeasurement.h"
#include "scanner/ScanPathPanel.h"
#include "scanner/ServiceNaming.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "sim/chips/tuners/SimTuners.h"
#include "sim/chips/tuners/TunerChipBase.h"
#include "sim/signal/DefaultSignal.h"
#include "sim/signal/SignalDemodulator.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/LoopbackDatagrams.h"
#include "tests/support/MouseClick.h"

namespace {

struct SweepWindow : scannertest::WindowOnBox {
    std::vector<scanner::StationRequest> requests;

    explicit SweepWindow(const std::string& scenario, const std::string& ini = {},
                         scannertest::LocalAddresses localAddresses = {})
        : WindowOnBox(scenario, ini, false, std::move(localAddresses)) {
        start();
        frm->show();
        QObject::connect(frm->sweepPanel(), &scanner::SweepPanel::receiveStationRequested,
                         [this](const scanner::StationRequest& r) { requests.push_back(r); });
    }
    scanner::SweepPanel& panel() { return *frm->sweepPanel(); }
    // Runs the sweep timer's handler until a sweep ends.
    void fullSweep() {
        for (int guard = 0; guard < 1000; ++guard) {
            panel().AfficheScan();
            if (panel().sweep()->SweepPosition == 0) return;
        }
        FAIL() << "the sweep never ended";
    }
};

}  // namespace

TEST(ScannerSweepWindow, scanner_finds_carriers_of_default_band) {
    SweepWindow w(sim::Scenario::builtinText("default"));
    scanner::SweepPanel& p = w.panel();
    // The first showing sets the sweep up on scan preset 1 and leaves it stopped.
    EXPECT_FALSE(w.frm->ScanTimerScan->isActive());
    EXPECT_EQ(w.frm->ScanPauseBtn->text(), "START");
    const scanner::SweepGeometry& g = p.sweep()->Geometry;
    EXPECT_EQ(g.ScanWidth, 6000u);
    EXPECT_EQ(p.ScanCenterTunerFreqTxt->text(), "746,500 kHz");
    EXPECT_EQ(w.frm->ScanNbEchantillonsTxt->text(), "134");

    // The carriers of the default scenario inside the swept band (RF = IF + LNB offset) that the
    // sweep resolves: wider than two of its samples (the calibration's 66 kS/s carrier on the
    // centre is not).
    struct Known {
        std::uint32_t f, sr;
    };
    std::vector<Known> known;
    const std::uint32_t lo = g.StartIF + 9750000, hi = g.EndIF + 9750000;
    for (const sim::Carrier& c : dynamic_cast<sim::SignalDemodulator*>(w.box->chip("demod"))->carriers()) {
        const auto f = static_cast<std::uint32_t>(c.frequencyKHz) + 9750000;
        if (f >= lo && f <= hi && c.symbolRate / 1000.0 > 2 * g.StepkHz) known.push_back({f, c.symbolRate / 1000});
    }
    ASSERT_FALSE(known.empty());

    w.fullSweep();
    std::size_t held = 0;
    for (int k = 1; k <= 8; ++k) {
        const QString caption = p.scanStationBtn2[static_cast<std::size_t>(k - 1)]->Caption();
        const scanner::StationInfo& r = p.station(k);
        if (r.Free()) {
            EXPECT_TRUE(caption.isEmpty()) << k;
            EXPECT_FALSE(p.BtcallTxt[static_cast<std::size_t>(k - 1)]->isVisibleTo(&p)) << k;
            continue;
        }
        ++held;
        EXPECT_EQ(caption.toStdString(), r.NomStation + "\r" + r.SRTxt + "kS/s\r" + r.FreqTxt + "kHz");
        EXPECT_TRUE(p.BtcallTxt[static_cast<std::size_t>(k - 1)]->isVisibleTo(&p)) << k;
        const auto near = std::find_if(known.begin(), known.end(), [&](const Known& c) {
            return std::fabs(double(r.Freq_used) - c.f) <= std::max(1.5 * g.StepkHz, c.sr / 10.0) &&
                   std::fabs(double(r.SR_used) - c.sr) <= 0.2 * c.sr + 2 * g.StepkHz;
        });
        EXPECT_NE(near, known.end()) << "station " << k << " at " << r.Freq_used << " kHz, " << r.SR_used << " kS/s";
    }
    EXPECT_EQ(held, known.size());
    EXPECT_EQ(p.CompteurTxt->text(), QString::number(known.size()));
    EXPECT_EQ(p.NbdecalTxt->text(), QString::number(known.size()) + " new");

    // The next sweep finds them again: nothing new, nothing cleared.
    w.fullSweep();
    EXPECT_EQ(p.NbdecalTxt->text(), "0 new");
    EXPECT_FALSE(p.station(1).Free());
}

TEST(ScannerSweepWindow, TickedStationIsHandedToTheReceivePathAndWaitedFor) {
    SweepWindow w(sim::Scenario::builtinText("default"));
    scanner::SweepPanel& p = w.panel();
    p.ScanDetectionChk2[0]->setChecked(true);
    w.fullSweep();  // creates station 1: a detection on creation
    ASSERT_EQ(w.requests.size(), 1u);
    const scanner::StationRequest& r = w.requests[0];
    EXPECT_EQ(r.Station, 1);
    EXPECT_EQ(r.FrequencyText.toStdString(), p.station(1).FreqTxt);
    EXPECT_EQ(r.SymbolRateText.toStdString(), p.station(1).SRTxt);
    EXPECT_EQ(r.LnbOffsetText, "09750000");
    EXPECT_TRUE(r.OffsetMinus);
    EXPECT_FALSE(r.FromButton);
    EXPECT_EQ(w.frm->state().CurrentStation, 1);
    EXPECT_TRUE(w.frm->ScanTimerArretDetection->isActive());
    EXPECT_GT(p.LockWaitStartMs(), 0);
    EXPECT_LE(p.LockWaitStartMs(), w.clock.tickMs());
    // A computed rate of 180..287 kS/s (or 288..399) waits 10 s (7 s).
    const auto last = *p.sweep()->LastCarrier;
    EXPECT_EQ(w.frm->ScanTimerArretDetection->interval(),
              scanner::LockWaitMs(false, last.SRSupposed, last.SRComputed, 0));

    // Only one wait at a time: the next sweep asks nothing new.
    w.fullSweep();
    EXPECT_EQ(w.requests.size(), 1u);

    // Named by the service analysis: detected, the wait ends, and it is not tried again.
    const QString service = "VORTLE DEMO SERVICE";
    p.StationNamed(1, service.toStdString(), scanner::StationButtonText(service, "00250"),
                   scanner::StationLabel(service, 1));
    EXPECT_FALSE(w.frm->ScanTimerArretDetection->isActive());
    EXPECT_EQ(p.station(1).NomStation, "VORTLE D");
    EXPECT_EQ(p.scanStationBtn2[0]->Caption(), "\rVORTLE D\rSR00250");
    EXPECT_EQ(p.BtcallTxt[0]->text(), "VORTLE");
    w.fullSweep();
    EXPECT_EQ(w.requests.size(), 1u);

    // A station button asks for its station whatever the ticks.
    p.scanStationBtn2[0]->click();
    ASSERT_EQ(w.requests.size(), 2u);
    EXPECT_TRUE(w.requests[1].FromButton);
    EXPECT_TRUE(w.frm->ScanTimerArretDetection->isActive());
    // An empty button does nothing.
    p.scanStationBtn2[7]->click();
    EXPECT_EQ(w.requests.size(), 2u);

    // Clearing the table ends the wait and keeps the ticks.
    p.EffaceStations();
    EXPECT_FALSE(w.frm->ScanTimerArretDetection->isActive());
    EXPECT_TRUE(p.station(1).Free());
    EXPECT_TRUE(p.station(1).checked_asked);
    EXPECT_TRUE(p.scanStationBtn2[0]->Caption().isEmpty());
}

// The operator's "CLEAR" under the station buttons empties the table as a change of the sweep's
// geometry does: every button and label emptied, the memo of station lines cleared, a lock wait
// under way ended; the detection ticks stay.
TEST(ScannerSweepWindow, clear_button_empties_the_station_table) {
    SweepWindow w(sim::Scenario::builtinText("default"));
    scanner::SweepPanel& p = w.panel();
    p.ScanDetectionChk2[2]->setChecked(true);
    w.fullSweep();
    ASSERT_FALSE(p.station(1).Free());
    ASSERT_TRUE(p.BtcallTxt[0]->isVisible());
    w.frm->ScanTimerArretDetection->start();
    p.scanMemo4->Lines().Add("station line");
    ASSERT_TRUE(p.EffaceStationsBtn->isVisible());
    const std::size_t asked = w.requests.size();

    testsupport::mouseClick(p.EffaceStationsBtn);
    for (int k = 1; k <= 8; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        EXPECT_TRUE(p.station(k).Free()) << k;
        EXPECT_TRUE(p.scanStationBtn2[i]->Caption().isEmpty()) << k;
        EXPECT_FALSE(p.BtcallTxt[i]->isVisibleTo(&p)) << k;
        EXPECT_EQ(p.station(k).checked_asked, k == 3) << k;
    }
    EXPECT_EQ(p.scanMemo4->Lines().Count(), 0);
    EXPECT_FALSE(w.frm->ScanTimerArretDetection->isActive());
    EXPECT_EQ(w.requests.size(), asked);
    // The next sweep fills the table again.
    w.fullSweep();
    EXPECT_FALSE(p.station(1).Free());
}

// A click on a station's label above the spectra is a click on its station button: the receive
// path is asked for that station, the lock wait starts and "Detect all" is unticked. An empty
// station's label, hidden, asks for nothing.
TEST(ScannerSweepWindow, station_labels_act_as_their_buttons) {
    SweepWindow w(sim::Scenario::builtinText("default"));
    scanner::SweepPanel& p = w.panel();
    w.fullSweep();
    ASSERT_FALSE(p.station(1).Free());
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        const scanner::StationInfo& r = p.station(k);
        if (r.Free()) continue;
        QLabel* label = p.BtcallTxt[static_cast<std::size_t>(k - 1)];
        ASSERT_TRUE(label->isVisible());
        w.frm->ScanTimerArretDetection->stop();
        p.scanDetectAllChk->setChecked(true);
        w.requests.clear();
        testsupport::mouseClick(label);
        ASSERT_EQ(w.requests.size(), 1u);
        const scanner::StationRequest& asked = w.requests[0];
        EXPECT_EQ(asked.Station, k);
        EXPECT_TRUE(asked.FromButton);
        EXPECT_EQ(asked.FrequencyText.toStdString(), r.FreqTxt);
        EXPECT_EQ(asked.SymbolRateText.toStdString(), r.SRTxt);
        EXPECT_EQ(w.frm->state().CurrentStation, k);
        EXPECT_TRUE(w.frm->ScanTimerArretDetection->isActive());
        EXPECT_FALSE(p.scanDetectAllChk->isChecked());
    }
    // A press that ends away from the label is no click.
    w.requests.clear();
    QLabel* label = p.BtcallTxt[0];
    testsupport::mousePressRelease(label, QPointF(2, 2), QPointF(label->width() + 40, 2));
    EXPECT_TRUE(w.requests.empty());
}

// "Read CFRup low" in the scan path's debug panel reads path 1's carrier limits into their texts:
// the words as hex and as numbers, and what they are in kHz at the demodulator's clock.
TEST(ScannerSweepWindow, read_cfr_limits_button_shows_the_limits) {
    SweepWindow w(sim::Scenario::builtinText("default"));
    testsupport::mouseClick(w.frm->switchPanel()->DebugViewChk);
    ASSERT_TRUE(w.frm->state().DebugViewOn);
    scanner::ScanPathPanel& p1 = *w.panel().ScanPanelDebug;
    ASSERT_TRUE(p1.ReadCFRbtn->isVisible());
    ASSERT_TRUE(hw::ProfileOf(w.frm->state().Box.NimState).dualPath);
    const long long clockKHz = w.frm->hardware()->demod.MasterClockDual / 1000;
    struct Limits {
        std::uint8_t up1, up0, low1, low0;
        const char *up, *low;
        long long upUnits, lowUnits;
    };
    for (const Limits& c : {Limits{0x08, 0x00, 0xF8, 0x00, "$800 =2048U =", "$f800 =-2048U =", 2048, -2048},
                            Limits{0x12, 0x34, 0xED, 0xCC, "$1234 =4660U =", "$edcc =-4660U =", 4660, -4660}}) {
        sim::SimDemodulator* d = w.demod();
        namespace r = hw::reg;
        d->setReg(r::CFRUP1, c.up1);
        d->setReg(r::CFRUP0, c.up0);
        d->setReg(r::CFRLOW1, c.low1);
        d->setReg(r::CFRLOW0, c.low0);
        p1.ScanCFRupTxt->clear();
        p1.ScanCFRlowTxt->clear();
        testsupport::mouseClick(p1.ReadCFRbtn);
        EXPECT_EQ(p1.ScanCFRupTxt->text().toStdString(),
                  c.up + std::to_string(c.upUnits * clockKHz / 65536) + "kHz");
        EXPECT_EQ(p1.ScanCFRlowTxt->text().toStdString(),
                  c.low + std::to_string(c.lowUnits * clockKHz / 65536) + "kHz");
    }
}

// A width whose band leaves the tuner's range is refused (the sweep stays stopped, the
// "Bad start frequency" line said), but the width read-out shows the width asked.
TEST(ScannerSweepWindow, refused_width_is_shown_before_the_band_is_checked) {
    SweepWindow w(sim::Scenario::builtinText("default"), "[ScanWidthButtons]\nScanWidth2=02000\nScanWidth3=60000\n");
    scanner::SweepPanel& p = w.panel();
    p.ScanWidthBtn[1]->click();
    ASSERT_EQ(p.ScanScanWidthTxt1->text(), "2.00 MHz");
    // A centre 20 MHz above the tuner's lowest frequency: a 60 MHz band starts below it.
    const std::uint32_t low = hw::ProfileOf(w.frm->state().Box.NimState).tunerLowLimitKHz;
    p.ScanmskFrequency->setText(QString::number(9750000 + low + 20000));
    p.ScanmskFrequencyChangeP1();
    w.frm->ScanTimerScan->stop();
    w.frm->ScanMemo1->Lines().Clear();
    p.ScanWidthBtn[2]->click();
    EXPECT_EQ(p.ScanScanWidthTxt1->text(), "60.00 MHz");
    EXPECT_FALSE(w.frm->ScanTimerScan->isActive());
    bool said = false;
    for (const QString& l : w.frm->ScanMemo1->Lines().Strings()) said = said || l.startsWith("Bad start frequency: ");
    EXPECT_TRUE(said);
}

// The three band spectra draw the bars of the sweep one pixel a channel, yellow on black: after a
// sweep, the columns of a carrier (one of 500 kS/s 1000 kHz above the band's centre) are lit up to
// near the top, those away from it stay dark.
TEST(ScannerSweepWindow, scanner_band_spectra_show_carriers) {
    SweepWindow w("[box]\nmodel = pro\n[chip demod]\ntype = stv0910-signal\nbus = nim\naddress = 0xD2\n"
                  "[chip tuner]\ntype = stv6120\nbus = nim\naddress = 0xC0\nbehind = demod\n[signal]\nseed = 5\n"
                  "[carrier c]\nfrequency_khz = 747500\nsymbol_rate_ks = 500\nstandard = dvbs\ncode_rate = 1/2\n"
                  "cn_db = 12\nlevel_dbm = -55\n");
    scanner::SweepPanel& p = w.panel();
    w.fullSweep();
    ASSERT_FALSE(p.station(1).Free()) << "the carrier was not found";
    // The spectra as drawn, side by side: channel i in column i - 1.
    QImage drawn(267, 128, QImage::Format_RGB32);
    {
        QPainter painter(&drawn);
        int x = 0;
        for (controls::TzcSpectrum* s : p.ScanzcSpectrum) {
            ASSERT_EQ(s->height(), 128);
            ASSERT_EQ(s->width(), s->NumberOfChannels()) << "one pixel a channel";
            painter.drawImage(x, 0, s->grab().toImage());
            x += s->width();
        }
    }
    const scanner::SweepGeometry& g = p.sweep()->Geometry;
    const double channelKHz = g.StepkHz / g.ScanStep;
    const int centre = static_cast<int>(std::lround((747500.0 - g.StartIF) / channelKHz));  // its column
    const QColor yellow(255, 255, 0), black(0, 0, 0);
    // Lit from the bottom to near the top (every other row is the segments' black line).
    for (int x = centre - 8; x <= centre + 8; ++x)
        for (int y : {126, 64, 8}) EXPECT_EQ(drawn.pixelColor(x, y), yellow) << "column " << x << " row " << y;
    for (int x : {0, 40, centre - 60, centre + 60, 266})
        for (int y : {126, 64, 8}) EXPECT_EQ(drawn.pixelColor(x, y), black) << "column " << x << " row " << y;
    for (int y : {125, 63}) EXPECT_EQ(drawn.pixelColor(centre, y), black) << "the segments' line at row " << y;
}

// A carrier received with no table station (9) named by the analysis: record 9 is detected, the
// lock wait ends and, with "priority" ticked, the measurement loop stops.
TEST(ScannerSweepWindow, NamingStationNineEndsTheWaitAndThePriorityLoop) {
    SweepWindow w(sim::Scenario::builtinText("default"));
    scanner::SweepPanel& p = w.panel();
    w.frm->state().CurrentStation = 9;
    p.StopAfficheMesuresChk->setChecked(true);
    w.frm->AfficheMesuresTmr->start();
    w.frm->ScanTimerArretDetection->start();
    emit w.frm->serviceNaming()->stationNamed(9, "VORTLE D", QString(), QString());
    EXPECT_TRUE(p.station(9).detected);
    EXPECT_EQ(p.station(9).NomStation, "VORTLE D");
    EXPECT_FALSE(w.frm->ScanTimerArretDetection->isActive());
    EXPECT_FALSE(w.frm->AfficheMesuresTmr->isActive());
    for (int k = 1; k <= 8; ++k) EXPECT_TRUE(p.scanStationBtn2[static_cast<std::size_t>(k - 1)]->Caption().isEmpty());
}

TEST(ScannerSweepWindow, NarrowStationsAreNotTriedWithTheLimitTicked) {
    SweepWindow w(sim::Scenario::builtinText("default"));
    scanner::SweepPanel& p = w.panel();
    p.SR125limitChk->setChecked(true);
    w.fullSweep();
    ASSERT_FALSE(p.station(1).Free());
    // Station 1 (about 270 kS/s) is tried; with its rate at 125 it would not be.
    p.ScanDetectionChk2[0]->setChecked(true);
    scanner::StationInfo& rec = p.table()[1];
    rec.SR_used = 125;
    p.DetectStation(1);
    EXPECT_TRUE(w.requests.empty());
    rec.SR_used = 126;
    p.DetectStation(1);
    EXPECT_EQ(w.requests.size(), 1u);
}

TEST(ScannerSweepWindow, WidthButtonsRestartTheSweep) {
    SweepWindow w(sim::Scenario::builtinText("default"),
                  "[ScanWidthButtons]\nScanWidth2=02000\nScanWidth3=70000\n");
    scanner::SweepPanel& p = w.panel();
    p.ScanWidthBtn[1]->click();
    EXPECT_EQ(p.sweep()->Geometry.ScanWidth, 2000u);
    EXPECT_EQ(p.ScanFreqScanWidthRg->ItemIndex(), 5);
    EXPECT_FALSE(p.LowSRcheck->isChecked());
    EXPECT_TRUE(w.frm->ScanTimerScan->isActive());
    EXPECT_EQ(w.frm->ScanPauseBtn->text(), "STOP");
    EXPECT_EQ(p.sweep()->SweepPosition, 0u);
    EXPECT_EQ(p.sweep()->CFRHzWanted, p.sweep()->Geometry.CfrBeforeStartHz());
    p.ScanWidthDownBtn->click();
    EXPECT_EQ(p.sweep()->Geometry.ScanWidth, 1500u);
    p.ScanWidthBtn[2]->click();
    EXPECT_EQ(p.sweep()->Geometry.ScanWidth, 60000u);
    p.FineStepBtn->click();  // step 2 -> 1 (fine)
    EXPECT_EQ(w.frm->state().ScanStep, 1);
    EXPECT_EQ(w.frm->ScanNbEchantillonsTxt->text(), "267");
}

// A width change on the dual-path NIM keeps the scan tuner where it is and leaves the path's
// demodulator set-up and scan symbol rate alone (only the AGC settings of the width and the tuner
// bandwidth follow it); with "Freq mode" on "fixed" the width buttons do nothing.
TEST(ScannerSweepWindow, WidthChangesKeepToTheirOwnWorkAndTheScanMode) {
    SweepWindow w(sim::Scenario::builtinText("default"), "[ScanWidthButtons]\nScanWidth2=02000\nScanWidth3=04000\n");
    scanner::SweepPanel& p = w.panel();
    sim::SimDemodulator* demod = w.demod();
    auto* tuner = dynamic_cast<sim::TunerChipBase*>(w.box->chip("tuner"));
    ASSERT_NE(tuner, nullptr);
    demod->clearWriteLog();
    const int tunerWrites = tuner->writeCount();
    p.ScanWidthBtn[1]->click();  // 6000 -> 2000 kHz: the same tuner bandwidth
    EXPECT_EQ(p.sweep()->Geometry.ScanWidth, 2000u);
    EXPECT_TRUE(w.frm->ScanTimerScan->isActive());
    EXPECT_EQ(tuner->writeCount(), tunerWrites) << "the scan tuner was written";
    namespace r = hw::reg;
    for (const sim::SimDemodulator::Write& wr : demod->writeLog())
        for (std::uint16_t reg : {r::DMDCFGMD, r::CARCFG, r::CAR2CFG, r::BCLC, r::CARFREQ, r::SFRINIT1,
                                   static_cast<std::uint16_t>(r::SFRINIT1 + 1)})
            EXPECT_NE(wr.reg, reg) << "path 1 reprogrammed: $" << std::hex << reg;
    EXPECT_FALSE(demod->writeLog().empty()) << "the AGC settings of the width";

    // "fixed": no width button does anything.
    w.frm->switchPanel()->ScanFreqModeRg->setItemIndex(1);
    w.frm->ScanTimerScan->stop();
    demod->clearWriteLog();
    for (QPushButton* b : {p.ScanWidthBtn[2], p.ScanWidthUpBtn, p.ScanWidthDownBtn}) b->click();
    EXPECT_EQ(p.sweep()->Geometry.ScanWidth, 2000u);
    EXPECT_FALSE(w.frm->ScanTimerScan->isActive());
    EXPECT_TRUE(demod->writeLog().empty());
}

TEST(ScannerScanGraph, TracesAndPresentationModes) {
    scannertest::app();
    scanner::ScanGraph g(nullptr, 267, 128);
    g.Clear(20);
    const QImage& img = g.picture();
    EXPECT_EQ(img.pixelColor(120, 60), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(120, 128 - 20 - 1), QColor(255, 255, 0));  // the level line
    EXPECT_EQ(img.pixelColor(qRound(267 * 0.375), 10), QColor(0, 128, 0));
    EXPECT_EQ(img.pixelColor(qRound(267 * 0.75), 10), QColor(0, 128, 0));
    // The window shows the cleared graph, without the level line of the next trace.
    EXPECT_EQ(g.windowPicture().pixelColor(120, 128 - 20 - 1), QColor(0, 0, 0));

    // A point: the bar halved to the graph's height, at x = position (two pixels wide in "pixels").
    EXPECT_EQ(g.Point(49, 100, scanner::ScanGraph::Style::Pixels), 50u);
    EXPECT_EQ(g.picture().pixelColor(49, 128 - 50 - 1), QColor(255, 255, 0));
    EXPECT_EQ(g.picture().pixelColor(50, 128 - 50 - 1), QColor(255, 255, 0));
    EXPECT_EQ(g.picture().pixelColor(51, 128 - 50 - 1), QColor(0, 0, 0));
    EXPECT_EQ(g.windowPicture().pixelColor(49, 128 - 50 - 1), QColor(0, 0, 0));  // not yet shown
    // "1 line" starts every trace on a clean graph; the window keeps the finished trace while the
    // next one is drawn, until that one ends.
    EXPECT_FALSE(g.EndTrace(20, scanner::ScanGraph::Presentation::OneLine));
    EXPECT_EQ(g.picture().pixelColor(49, 128 - 50 - 1), QColor(0, 0, 0));
    EXPECT_EQ(g.windowPicture().pixelColor(49, 128 - 50 - 1), QColor(255, 255, 0));
    g.Point(79, 60, scanner::ScanGraph::Style::Pixels);
    EXPECT_EQ(g.windowPicture().pixelColor(49, 128 - 50 - 1), QColor(255, 255, 0));
    EXPECT_FALSE(g.EndTrace(20, scanner::ScanGraph::Presentation::OneLine));
    EXPECT_EQ(g.windowPicture().pixelColor(49, 128 - 50 - 1), QColor(0, 0, 0));
    EXPECT_EQ(g.windowPicture().pixelColor(79, 128 - 30 - 1), QColor(255, 255, 0));
    // A full-scale bar on the top row; at a scale of 1.5 the bar and the column scale with it.
    EXPECT_EQ(g.Point(100, 255, scanner::ScanGraph::Style::Pixels), 128u);
    EXPECT_EQ(g.picture().pixelColor(100, 0), QColor(255, 255, 0));
    scanner::ScanGraph big(nullptr, 400, 192, 1.5);
    EXPECT_EQ(big.Point(10, 100, scanner::ScanGraph::Style::Pixels), 75u);
    EXPECT_EQ(big.picture().pixelColor(15, 192 - 75 - 1), QColor(255, 255, 0));
    // "lines": the first point of a sweep is a dot; the next one is joined to it from where the
    // last trace ended (the pen's place, left of the graph at its level).
    big.Clear(0);
    big.EndTrace(30, scanner::ScanGraph::Presentation::OneLine);  // the pen at (-1, 161)
    big.Point(0, 100, scanner::ScanGraph::Style::Lines);
    EXPECT_EQ(big.picture().pixelColor(0, 116), QColor(255, 255, 0));
    auto yellowIn = [&big](int x, int fromY, int toY) {
        for (int y = fromY; y <= toY; ++y)
            if (big.picture().pixelColor(x, y) == QColor(255, 255, 0)) return true;
        return false;
    };
    EXPECT_FALSE(yellowIn(0, 140, 191)) << "the dot moved the pen";
    big.Point(2, 100, scanner::ScanGraph::Style::Lines);
    EXPECT_EQ(big.picture().pixelColor(3, 116), QColor(255, 255, 0));
    EXPECT_TRUE(yellowIn(0, 140, 161)) << "joined from where the pen was";
    // "10 lines" asks for clearing at the end of the eleventh trace.
    g.Clear(0);
    for (int i = 1; i <= 10; ++i) EXPECT_FALSE(g.EndTrace(0, scanner::ScanGraph::Presentation::TenLines)) << i;
    EXPECT_TRUE(g.EndTrace(0, scanner::ScanGraph::Presentation::TenLines));
    EXPECT_EQ(g.TraceCount(), 11);
}

TEST(ScannerSweepWindow, SpectrumPositionWritesTheAgc2Reference) {
    SweepWindow w(sim::Scenario::builtinText("default"));
    scanner::SweepPanel& p = w.panel();
    // The 6 MHz sweep of step 2 (no "Low SR"): reference 56, an empty bar at 616.
    EXPECT_EQ(p.ScanSpectrumPositionBar->value(), 56);
    EXPECT_EQ(w.demod()->reg(hw::reg::AGC2REF), 56);
    EXPECT_EQ(p.sweep()->Agc2Offset, 616);
    p.ScanSpectrumPositionBar->setValue(70);
    EXPECT_EQ(w.demod()->reg(hw::reg::AGC2REF), 70);
    EXPECT_EQ(p.ScanSpectrumPositionBarValueTxt->text(), "64");
    p.ScanAGC2offsetBar->setValue(700);
    EXPECT_EQ(p.sweep()->Agc2Offset, 700);
}

TEST(ScannerSweepWindow, ANewCentreRetunesPathOneAndClearsTheTable) {
    SweepWindow w(sim::Scenario::builtinText("default"));
    scanner::SweepPanel& p = w.panel();
    w.fullSweep();
    ASSERT_FALSE(p.station(1).Free());
    p.ScanmskFrequency->setText("10495000");
    p.ScanmskFrequencyChangeP1();
    EXPECT_EQ(p.sweep()->Geometry.CentreIF, 745000u);
    EXPECT_EQ(p.ScanCenterTunerFreqTxt->text(), "745,000 kHz");
    EXPECT_TRUE(p.station(1).Free());
    // A field that does not convert changes nothing.
    p.ScanmskFrequency->setText("1049x000");
    p.ScanmskFrequencyChangeP1();
    EXPECT_EQ(p.sweep()->Geometry.CentreIF, 745000u);
    EXPECT_EQ(w.frm->ScanMemo1->Lines().Strings().back().toStdString(), "Could not convert frequency 1049x000 .");
}

// The scan graph draws a sweep only while "speed" is unticked (ticked, the default, skips the
// points and the trace's end: the spectra show the band). In "1 line" each finished sweep stays in
// view while the next one is swept.
TEST(ScannerSweepWindow, GraphIsDrawnOnlyWithoutSpeed) {
    SweepWindow w(sim::Scenario::builtinText("default"));
    scanner::SweepPanel& p = w.panel();
    ASSERT_TRUE(p.speed_asked_chk->isChecked());
    ASSERT_EQ(p.ScanRgPresentationMode->ItemIndex(), 2);
    auto traced = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == QColor(255, 255, 0);
        return n;
    };
    w.fullSweep();
    EXPECT_EQ(p.ScanGraphic2->TraceCount(), 0);
    EXPECT_EQ(traced(p.ScanGraphic2->windowPicture()), 0);

    p.speed_asked_chk->setChecked(false);
    w.fullSweep();
    EXPECT_EQ(p.ScanGraphic2->TraceCount(), 1);
    EXPECT_EQ(p.ScanNbTraceTxt->text(), "1");
    const QImage first = p.ScanGraphic2->windowPicture();
    EXPECT_GT(traced(first), p.ScanGraphic2->width() / 2);
    for (int i = 0; i < 40; ++i) p.AfficheScan();
    EXPECT_EQ(p.ScanGraphic2->windowPicture(), first);
    EXPECT_EQ(p.ScanNumPixelsTxt->text(), QString::number(78));
    w.fullSweep();
    EXPECT_EQ(p.ScanGraphic2->TraceCount(), 2);
    EXPECT_GT(traced(p.ScanGraphic2->windowPicture()), p.ScanGraphic2->width() / 2);
}

// Every sample of a sweep is drawn inside the graph at its bar halved to the graph's height, the
// strongest carrier (near the bars' full scale) included: each sample's point is on the picture,
// in its column, at its row.
TEST(ScannerSweepWindow, scan_graph_keeps_every_carrier_inside) {
    SweepWindow w(sim::Scenario::builtinText("default"));
    scanner::SweepPanel& p = w.panel();
    p.speed_asked_chk->setChecked(false);
    p.ScanRgStyle->setItemIndex(0);  // "pixels": each sample its own dot
    std::vector<std::pair<std::uint32_t, std::uint32_t>> samples;  // position, bar
    for (int guard = 0; guard < 1000; ++guard) {
        const std::uint32_t position = p.sweep()->SweepPosition;
        p.AfficheScan();
        samples.emplace_back(position, p.ScanY2freqtxt->text().toUInt());
        if (p.sweep()->SweepPosition == 0) break;
    }
    ASSERT_EQ(p.sweep()->SweepPosition, 0u);
    std::uint32_t strongest = 0;
    for (const auto& s : samples) strongest = std::max(strongest, s.second);
    ASSERT_GE(strongest, 240u) << "a carrier near the full scale of the bars";

    const QImage& img = p.ScanGraphic2->windowPicture();
    const double scale = w.frm->state().PixelScale;
    const QColor trace(255, 255, 0);
    for (const auto& [position, bar] : samples) {
        const int x = static_cast<int>(std::nearbyint(position * scale));
        // A full-scale bar (255: its half rounds up to the whole height) lands on the top row.
        const int y = std::max(0, img.height() - static_cast<int>(std::nearbyint(bar / 2.0 * scale)) - 1);
        if (x >= img.width()) continue;  // past the graph's right edge
        EXPECT_EQ(img.pixelColor(x, y), trace) << "sample " << position << ", bar " << bar;
    }
}

// Clearing the station table empties the receive path's margin read-out.
TEST(ScannerSweepWindow, ClearingTheTableEmptiesTheMarginReadout) {
    SweepWindow w(sim::Scenario::builtinText("default"));
    QLabel* report = w.frm->receiveMeasurement()->ReportTxt;
    for (const bool init : {false, true}) {
        report->setText("+3.2 dB");
        if (init) w.panel().InitTabloStations();
        else w.panel().EffaceStations();
        EXPECT_TRUE(report->text().isEmpty()) << (init ? "InitTabloStations" : "EffaceStations");
    }
}

// With the debug view, each record a sweep makes logs where its label goes above the spectra.
TEST(ScannerSweepWindow, CreatedStationsLogTheirLabelPlace) {
    SweepWindow w(sim::Scenario::builtinText("default"));
    scanner::SweepPanel& p = w.panel();
    auto positionLines = [&] {
        int n = 0;
        for (const QString& l : p.scanMemo4->Lines().Strings()) n += l.startsWith("position du CALL_");
        return n;
    };
    w.fullSweep();
    EXPECT_EQ(positionLines(), 0);  // not without the debug view

    w.frm->switchPanel()->DebugViewChk->click();
    p.EffaceStations();
    w.fullSweep();
    const QStringList lines = p.scanMemo4->Lines().Strings();
    int created = 0;
    for (int k = 1; k <= 8; ++k) {
        if (p.station(k).Free()) continue;
        ++created;
        const QString line = QString("position du CALL_%1 dans graphique : %2")
                                 .arg(k)
                                 .arg(p.BtcallTxt[static_cast<std::size_t>(k - 1)]->x());
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    }
    ASSERT_GT(created, 0);
    EXPECT_EQ(positionLines(), created);
}

// The two test operations no control calls: the receive path's synthesiser of the STV6120 to
// 1255 and 1337 MHz, each logged in its own words; a refused write is said.
TEST(ScannerTestOperations, SynthesiserTestFrequencies) {
    SweepWindow w(sim::Scenario::builtinText("default"));
    auto* tuner = dynamic_cast<sim::SimTunerChip*>(w.box->chip("tuner"));
    ASSERT_NE(tuner, nullptr);
    auto last = [&] { return w.frm->ScanMemo1->Lines().Strings().back().toStdString(); };
    w.frm->EcritSyntheFreq1255Mhz();
    EXPECT_EQ(last(), "  writing freq 1255000 in STV6120 P1 OK");
    EXPECT_NEAR(tuner->loFrequencyKHz(1), 1255000, 1000);
    w.frm->EcritSyntheFreq1337Mhz();
    EXPECT_EQ(last(), "  Ecriture freq 1337000 dans STV6120 P1 OK");
    EXPECT_NEAR(tuner->loFrequencyKHz(1), 1337000, 1000);

    w.demod()->failWriteAt(1);
    w.frm->EcritSyntheFreq1255Mhz();
    w.demod()->clearWriteFailure();
    EXPECT_EQ(last(), " PROBLEM writing freq STV6120 in P1");
    EXPECT_NEAR(tuner->loFrequencyKHz(1), 1337000, 1000);
}

namespace {

// Six carriers inside the 6 MHz band around the scan centre of the first showing (IF 746500 kHz).
const char* const kSixCarriers = R"(
[signal]
crystal_ppm = 0
seed = 1

[carrier a]
frequency_khz = 744000
symbol_rate_ks = 333
standard = dvbs
code_rate = 3/4
cn_db = 10
level_dbm = -50

[carrier b]
frequency_khz = 745000
symbol_rate_ks = 500
standard = dvbs2
modcod = 4
cn_db = 9
level_dbm = -52

[carrier c]
frequency_khz = 746200
symbol_rate_ks = 1000
standard = dvbs
code_rate = 2/3
cn_db = 11
level_dbm = -48

[carrier d]
frequency_khz = 747300
symbol_rate_ks = 333
standard = dvbs2
modcod = 6
cn_db = 8
level_dbm = -55

[carrier e]
frequency_khz = 748200
symbol_rate_ks = 500
standard = dvbs
code_rate = 1/2
cn_db = 9
level_dbm = -52

[carrier f]
frequency_khz = 749000
symbol_rate_ks = 250
standard = dvbs
code_rate = 3/4
cn_db = 10
level_dbm = -50
)";

// The STV0903 tester box (STV6110, type 1) with the signal model's chip, as it is.
std::string Stv0903Box() {
    std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/tester-nim-stv0903-sharp.scenario");
    std::string scenario((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string plain = "type = stv0903\n";
    const auto at = scenario.find(plain);
    if (at != std::string::npos) scenario.replace(at, plain.size(), "type = stv0903-signal\n");
    return scenario + kSixCarriers;
}

// The Pro box of the default scenario (its bridges) with an STV0913 at 0xD0 and an STV6111 for
// its NIM (type 2).
std::string Stv0913ProBox() {
    const std::string pro = sim::Scenario::builtinText("default");
    return pro.substr(0, pro.find("[chip demod]")) + R"([chip demod]
type = stv0913-signal
bus = nim
address = 0xD0

[chip tuner]
type = stv6111
bus = nim
address = 0xC0
behind = demod
)" + kSixCarriers;
}

}  // namespace

// A single-path NIM sweeps with the chip as its own bring-up leaves it (nothing written to the chip
// here): its one tuner on the scan centre (no STV6120 write, no STV6120 failure at start-up), the
// derotator counted in the master clock the chip runs at, and every carrier of the band found
// where it is, sweep after sweep. The spectrum shows the carriers where the NIM type has a bar
// formula, and says it is not available where it has none.
TEST(ScannerSweepWindow, single_path_nim_sweeps_from_its_bring_up) {
    struct Box {
        const char* name;
        std::string scenario;
        hw::NimType nim;
        bool bars;
    };
    for (const Box& b : {Box{"STV0903", Stv0903Box(), hw::NimType::STV0903At0xD0, true},
                         Box{"STV0913", Stv0913ProBox(), hw::NimType::STV0913At0xD0, false}}) {
        SCOPED_TRACE(b.name);
        SweepWindow w(b.scenario);
        ASSERT_EQ(w.frm->state().Box.NimState, b.nim);
        scanner::SweepPanel& p = w.panel();
        for (const QString& line : w.frm->ScanMemo1->Lines().Strings())
            EXPECT_FALSE(line.contains("STV6120")) << line.toStdString();

        auto* tuner = dynamic_cast<sim::SimTunerChip*>(w.box->chip("tuner"));
        ASSERT_NE(tuner, nullptr);
        p.ScanmskFrequencyChangeP1();  // the receive path shares the one tuner and tuned it since
        const scanner::SweepGeometry& g = p.sweep()->Geometry;
        EXPECT_EQ(g.CentreIF, 746500u);
        EXPECT_NEAR(tuner->loFrequencyKHz(1), 746500.0, 50.0);

        // The carriers of the band (RF = IF + LNB offset).
        auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.box->chip("demod"));
        ASSERT_NE(chip, nullptr);
        struct Known {
            double f, sr;
        };
        std::vector<Known> known;
        for (const sim::Carrier& c : chip->carriers()) {
            ASSERT_GT(c.frequencyKHz - c.symbolRate / 2000, g.StartIF);
            ASSERT_LT(c.frequencyKHz + c.symbolRate / 2000, g.EndIF);
            known.push_back({c.frequencyKHz + 9750000, c.symbolRate / 1000.0});
        }
        ASSERT_EQ(known.size(), 6u);

        // The search state is shown after each derotator move.
        p.ScanPanelDebug->ScanDMDISTATEtxt->clear();
        const double channelkHz = g.StepkHz / g.ScanStep;
        for (int sweep = 1; sweep <= 3; ++sweep) {
            SCOPED_TRACE(sweep);
            w.fullSweep();
            EXPECT_EQ(p.ScanPanelDebug->ScanDMDISTATEtxt->text(), "$18");
            std::size_t held = 0;
            for (int k = 1; k <= 8; ++k) {
                const scanner::StationInfo& r = p.station(k);
                if (r.Free()) continue;
                ++held;
                const auto near = std::find_if(known.begin(), known.end(), [&](const Known& c) {
                    return std::fabs(r.Freq_used - c.f) <= channelkHz && std::fabs(r.SR_used - c.sr) <= 0.2 * c.sr + g.StepkHz;
                });
                EXPECT_NE(near, known.end()) << "station " << k << " at " << r.Freq_used << " kHz, " << r.SR_used << " kS/s";
            }
            EXPECT_EQ(held, known.size());
            EXPECT_EQ(p.CompteurTxt->text(), "6");
            EXPECT_EQ(p.NbdecalTxt->text(), sweep == 1 ? "6 new" : "0 new");
        }

        // The bars: at a carrier's channel well above the empty band, or the spectrum said unavailable.
        EXPECT_EQ(p.ScanNoSpectrumTxt->isVisibleTo(&p), !b.bars);
        if (b.bars) {
            const auto& levels = p.sweep()->BarLevels;
            const auto top = *std::max_element(levels.begin() + 1, levels.begin() + g.Channels() + 1);
            const auto bottom = *std::min_element(levels.begin() + 1, levels.begin() + g.Channels() + 1);
            EXPECT_GT(top, bottom + 10);
        }
    }
}

namespace {

// The single-tuner boxes of the test above with the default box's carriers in place of the six:
// the QO-100 beacon (1500 kS/s at 10491500 kHz) below the scanner's first band, the 66 and 333
// kS/s carriers in it.
std::string WithDefaultCarriers(std::string box) {
    box.erase(box.find(kSixCarriers));
    return box + sim::DefaultSignalSections();
}

struct NamedBox {
    const char* name;
    std::string scenario;
};
std::vector<NamedBox> SingleTunerBoxesWithDefaultCarriers() {
    return {{"STV0903", WithDefaultCarriers(Stv0903Box())}, {"STV0913", WithDefaultCarriers(Stv0913ProBox())}};
}

// A station button clicked: the measurement loop, on simulated time, until the receive path has
// locked and released the stream, within the detection's lock wait.
::testing::AssertionResult StreamWithinLockWait(scannertest::WindowOnBox& w) {
    scanner::ReceiveMeasurement& m = *w.frm->receiveMeasurement();
    const int waitMs = w.frm->ScanTimerArretDetection->interval();
    scanner::ReceiveLockState& ls = m.lockState();
    for (int tookMs = 0; tookMs <= waitMs && !ls.TSThreadReleased.load(); tookMs += 200) {
        w.clock.advance(200000);
        m.AfficheMesuresP2();
        vortle::MainThreadCalls::instance().serve();
    }
    if (ls.TSThreadReleased.load()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no stream within " << waitMs << " ms: " << m.DemodStateTxt->text().toStdString();
}

// The service tables of the received stream read to the end of their report.
bool ServicesRead(scannertest::WindowOnBox& w) {
    if (!scannertest::ServeUntil([&] { return w.frm->serviceNaming()->TmrAnalyseDVB->isActive(); }, 10000)) return false;
    for (int tick = 0; tick < 40 && !w.frm->serviceNaming()->ReportDone(); ++tick) {
        scannertest::ServeUntil([] { return false; }, 50);
        w.frm->serviceNaming()->AnalyseDVBTimer();
    }
    return w.frm->serviceNaming()->ReportDone();
}

}  // namespace

// On a NIM whose one tuner serves both the receive path and the sweep, with the receive path tuned
// to the beacon below the band: the sweep puts the tuner back on its band before each pass and
// reports the carrier of its band where it is, never the beacon; while it runs, the receive path
// does not take the tuner and says so, and takes it again once the sweep is stopped.
TEST(ScannerSweepWindow, single_tuner_sweep_reports_only_the_band) {
    for (const NamedBox& b : SingleTunerBoxesWithDefaultCarriers()) {
        SCOPED_TRACE(b.name);
        SweepWindow w(b.scenario, "[TestStation]\nTestFrequency=10491500\nTestOffset=-09750000\nTestSymbolRate=01500\n");
        scanner::SweepPanel& p = w.panel();
        scanner::ReceivePanel& rx = *w.frm->receivePanel();
        auto* tuner = dynamic_cast<sim::SimTunerChip*>(w.box->chip("tuner"));
        auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.box->chip("demod"));
        ASSERT_TRUE(tuner && chip);
        const sim::Carrier& beacon = chip->carriers()[static_cast<std::size_t>(chip->carrierByName("beacon"))];

        // The first showing tuned the receive path to the beacon: the one tuner is there.
        const std::uint32_t beaconIF = rx.receiveState().ReceiveIF;
        EXPECT_EQ(rx.receiveState().ReceiveFrequency, 10491500u);
        EXPECT_NEAR(tuner->loFrequencyKHz(1), beaconIF, 50.0);
        EXPECT_NEAR(tuner->loFrequencyKHz(1), beacon.frequencyKHz, beacon.symbolRate / 2000.0);

        // The carrier of the band that the sweep resolves (the 66 kS/s one is narrower than two
        // of its samples).
        const scanner::SweepGeometry& g = p.sweep()->Geometry;
        std::vector<const sim::Carrier*> inBand;
        for (const sim::Carrier& c : chip->carriers())
            if (c.frequencyKHz > g.StartIF && c.frequencyKHz < g.EndIF && c.symbolRate / 1000.0 > 2 * g.StepkHz)
                inBand.push_back(&c);
        ASSERT_EQ(inBand.size(), 1u);
        const double bandF = inBand[0]->frequencyKHz + 9750000, bandSR = inBand[0]->symbolRate / 1000.0;

        w.frm->ScanPauseBtn->click();  // START
        ASSERT_TRUE(w.frm->ScanTimerScan->isActive());
        for (int sweep = 1; sweep <= 3; ++sweep) {
            SCOPED_TRACE(sweep);
            if (sweep == 2) {
                // The operator asks the receive path for the beacon while the sweep runs.
                w.frm->ScanMemo1->Lines().Clear();
                rx.tuning().FrequencyEntered();
                ASSERT_FALSE(w.frm->ScanMemo1->Lines().Strings().isEmpty());
                EXPECT_EQ(w.frm->ScanMemo1->Lines().Strings().last().toStdString(),
                          scanner::ReceiveTuning::kSweepHoldsTunerLine);
                EXPECT_NEAR(tuner->loFrequencyKHz(1), g.CentreIF, 50.0);
            }
            w.fullSweep();
            EXPECT_NEAR(tuner->loFrequencyKHz(1), g.CentreIF, 50.0);
            std::vector<const scanner::StationInfo*> held;
            std::string shown;
            for (int k = 1; k <= 8; ++k)
                if (!p.station(k).Free()) {
                    held.push_back(&p.station(k));
                    shown += " " + p.station(k).FreqTxt + " kHz " + p.station(k).SRTxt + " kS/s";
                }
            ASSERT_EQ(held.size(), 1u) << "stations:" << shown;
            EXPECT_NEAR(held[0]->Freq_used, bandF, std::max(1.5 * g.StepkHz, bandSR / 10.0));
            EXPECT_NEAR(held[0]->SR_used, bandSR, 0.2 * bandSR + 2 * g.StepkHz);
        }

        // Stopped, the sweep leaves the tuner: the receive path takes it again.
        w.frm->ScanPauseBtn->click();  // STOP
        ASSERT_FALSE(w.frm->ScanTimerScan->isActive());
        rx.tuning().FrequencyEntered();
        EXPECT_NEAR(tuner->loFrequencyKHz(1), beaconIF, 50.0);
    }
}

// On a NIM whose one tuner and demodulator path serve the sweep and the receive path alike: a
// station the sweep found is received from its button once the sweep is stopped (locked on that
// carrier, named from its service tables, its stream flowing to the UDP output the player plays),
// and a sweep started again afterwards takes the path back and finds the band as before.
TEST(ScannerSweepWindow, single_tuner_box_receives_a_found_station) {
    testsupport::LoopbackCollector udp;
    const std::string ini = "[UDP]\nConf_AddrUDP=127.0.0.1\nConf_Port=" + std::to_string(udp.port()) + "\nUDPbutton=On\n";
    // A documentation address stands for the machine's interface; nothing is sent to it.
    const scannertest::LocalAddresses local = [] { return std::vector<std::string>{"192.0.2.10"}; };
    for (const NamedBox& b : SingleTunerBoxesWithDefaultCarriers()) {
        SCOPED_TRACE(b.name);
        SweepWindow w(b.scenario, ini, local);
        w.frm->AfficheMesuresTmr->stop();  // measurement ticks by hand on the simulated clock
        scanner::SweepPanel& p = w.panel();
        scanner::ReceiveMeasurement& m = *w.frm->receiveMeasurement();
        auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.box->chip("demod"));
        ASSERT_NE(chip, nullptr);
        const int wanted = chip->carrierByName("qo100-333");
        ASSERT_GE(wanted, 0);
        const sim::Carrier& carrier = chip->carriers()[static_cast<std::size_t>(wanted)];
        const scanner::SweepGeometry& g = p.sweep()->Geometry;
        // The band's station: the one record the sweep makes there.
        auto station = [&]() -> int {
            int found = 0;
            for (int k = 1; k <= 8; ++k) {
                if (p.station(k).Free()) continue;
                EXPECT_EQ(found, 0) << "a second station " << p.station(k).FreqTxt << " kHz";
                found = k;
            }
            if (found == 0) return 0;
            const scanner::StationInfo& r = p.station(found);
            EXPECT_NEAR(r.Freq_used, carrier.frequencyKHz + 9750000, std::max(1.5 * g.StepkHz, carrier.symbolRate / 10000.0));
            EXPECT_NEAR(r.SR_used, carrier.symbolRate / 1000.0, 0.2 * carrier.symbolRate / 1000.0 + 2 * g.StepkHz);
            return found;
        };

        w.frm->ScanPauseBtn->click();  // START
        w.fullSweep();
        const int k = station();
        ASSERT_GT(k, 0) << "the sweep found no station";
        w.frm->ScanPauseBtn->click();  // STOP
        ASSERT_FALSE(w.frm->ScanTimerScan->isActive());

        // Its button tunes the receive path; within the lock wait the path locks that carrier and
        // the measurement loop releases the stream.
        p.scanStationBtn2[static_cast<std::size_t>(k - 1)]->click();
        ASSERT_EQ(w.frm->state().CurrentStation, k);
        ASSERT_TRUE(w.frm->ScanTimerArretDetection->isActive());
        ASSERT_TRUE(StreamWithinLockWait(w));
        EXPECT_EQ(chip->carrierIndex(1), wanted);
        EXPECT_EQ(m.LedLockDefinitif->Tag(), 1);
        // The station keeps the frequency and symbol rate the receive path measured on it.
        EXPECT_NEAR(p.station(k).Freq_found, carrier.frequencyKHz + 9750000, 5.0);
        EXPECT_NEAR(p.station(k).SR_found, carrier.symbolRate / 1000.0, 3.0);

        // The service tables name the station on its button.
        ASSERT_TRUE(ServicesRead(w));
        EXPECT_EQ(w.frm->serviceNaming()->ProgramTable()[0].name, "VORTLE DEMO");
        EXPECT_EQ(p.station(k).NomStation, "VORTLE D");
        EXPECT_EQ(p.scanStationBtn2[static_cast<std::size_t>(k - 1)]->Caption().section('\r', 1, 1), "VORTLE D");

        // The stream reaches the UDP output the player plays.
        const std::size_t before = udp.sizes().size();
        ASSERT_TRUE(scannertest::ServeUntil([&] { return udp.sizes().size() >= before + 20; }, 20000))
            << udp.sizes().size() - before << " datagrams";

        // START again: the sweep takes the tuner and the path back and finds the band as before.
        w.frm->ScanPauseBtn->click();
        ASSERT_TRUE(w.frm->ScanTimerScan->isActive());
        p.EffaceStations();
        w.fullSweep();
        EXPECT_GT(station(), 0) << "the sweep after the reception found no station";
        w.frm->ScanPauseBtn->click();  // STOP
    }
}

namespace {

std::string Fts4339Box() {
    std::ifstream file(std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/fts4339.scenario");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Listed {
    double f, sr;
};

// The stations a window holds after its sweeps.
std::vector<Listed> StationsOf(scanner::SweepPanel& p) {
    std::vector<Listed> out;
    for (int k = 1; k <= 8; ++k)
        if (!p.station(k).Free()) out.push_back({static_cast<double>(p.station(k).Freq_used), static_cast<double>(p.station(k).SR_used)});
    return out;
}

}  // namespace

// On the FTS-4339 (NIM type 7: an STV6111 per F plug, the one of plug A in front of both paths)
// with the default box's carriers and a 20 MHz sweep: the sweep lists what the default box lists;
// a station it found is received from its button once the sweep is stopped (locked on the
// carrier, named from its service tables, its stream flowing to the UDP output the player plays);
// and a sweep started again takes the tuner back to its band and finds the same stations.
TEST(ScannerSweepWindow, scanner_sweeps_and_receives_on_type_7) {
    testsupport::LoopbackCollector udp;
    const std::string ini = "[UDP]\nConf_AddrUDP=127.0.0.1\nConf_Port=" + std::to_string(udp.port()) +
                            "\nUDPbutton=On\n[ScanWidthButtons]\nScanWidth1=20000\n";
    const scannertest::LocalAddresses local = [] { return std::vector<std::string>{"192.0.2.10"}; };
    auto sweepTwice = [](SweepWindow& w) {
        w.frm->ScanPauseBtn->click();  // START
        EXPECT_TRUE(w.frm->ScanTimerScan->isActive());
        w.fullSweep();
        w.fullSweep();
        return StationsOf(w.panel());
    };
    std::vector<Listed> expected;
    std::vector<sim::Carrier> defaultCarriers;
    {
        SweepWindow reference(sim::Scenario::builtinText("default"), ini, local);
        defaultCarriers = dynamic_cast<sim::SignalDemodulator*>(reference.box->chip("demod"))->carriers();
        expected = sweepTwice(reference);
        reference.frm->ScanPauseBtn->click();  // STOP
    }
    ASSERT_FALSE(expected.empty()) << "the default box lists nothing";

    SweepWindow w(Fts4339Box(), ini, local);
    // The same carriers as the default box's.
    const std::vector<sim::Carrier>& carriers = dynamic_cast<sim::SignalDemodulator*>(w.box->chip("demod"))->carriers();
    ASSERT_EQ(carriers.size(), defaultCarriers.size());
    for (std::size_t i = 0; i < carriers.size(); ++i) {
        EXPECT_EQ(carriers[i].name, defaultCarriers[i].name);
        EXPECT_EQ(carriers[i].frequencyKHz, defaultCarriers[i].frequencyKHz);
        EXPECT_EQ(carriers[i].symbolRate, defaultCarriers[i].symbolRate);
        EXPECT_EQ(carriers[i].levelDbm, defaultCarriers[i].levelDbm);
    }
    w.frm->AfficheMesuresTmr->stop();  // measurement ticks by hand on the simulated clock
    ASSERT_EQ(static_cast<int>(w.frm->state().Box.NimState), 7);
    scanner::SweepPanel& p = w.panel();
    const scanner::SweepGeometry& g = p.sweep()->Geometry;
    EXPECT_EQ(g.ScanWidth, 20000u);
    auto sameAsDefault = [&](const std::vector<Listed>& got) {
        std::string shown;
        for (const Listed& s : got) shown += " " + std::to_string(s.f) + " kHz " + std::to_string(s.sr) + " kS/s";
        ASSERT_EQ(got.size(), expected.size()) << "stations:" << shown;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].f, expected[i].f, std::max(1.5 * g.StepkHz, expected[i].sr / 10.0)) << shown;
            EXPECT_NEAR(got[i].sr, expected[i].sr, 0.2 * expected[i].sr + 2 * g.StepkHz) << shown;
        }
    };
    sameAsDefault(sweepTwice(w));

    // While the sweep runs it holds the tuner of plug A: the receive path asked through plug A
    // does not take it and says so; through plug B it tunes its own tuner.
    scanner::ReceivePanel& rx = *w.frm->receivePanel();
    auto* tunerA = dynamic_cast<sim::SimTunerChip*>(w.box->chip("tunerA"));
    auto* tunerB = dynamic_cast<sim::SimTunerChip*>(w.box->chip("tunerB"));
    ASSERT_TRUE(tunerA && tunerB);
    auto memo = [&] { return w.frm->ScanMemo1->Lines().Strings(); };
    w.frm->ScanMemo1->Lines().Clear();
    rx.tuning().FrequencyEntered();
    ASSERT_FALSE(memo().isEmpty());
    EXPECT_EQ(memo().last().toStdString(), scanner::ReceiveTuning::kSweepHoldsTunerLine);
    EXPECT_NEAR(tunerA->loFrequencyKHz(), g.CentreIF, 50.0);
    rx.FplugChoiceRg->setItemIndex(1);
    w.frm->ScanMemo1->Lines().Clear();
    rx.tuning().FrequencyEntered();
    EXPECT_FALSE(memo().contains(scanner::ReceiveTuning::kSweepHoldsTunerLine));
    EXPECT_NEAR(tunerB->loFrequencyKHz(), rx.receiveState().ReceiveIF, 2000.0);
    EXPECT_NEAR(tunerA->loFrequencyKHz(), g.CentreIF, 50.0);
    rx.FplugChoiceRg->setItemIndex(0);

    w.frm->ScanPauseBtn->click();  // STOP
    ASSERT_FALSE(w.frm->ScanTimerScan->isActive());

    // The beacon's station: its button tunes the receive path, which locks within the lock wait.
    auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.box->chip("demod"));
    ASSERT_NE(chip, nullptr);
    const int beacon = chip->carrierByName("beacon");
    const sim::Carrier& carrier = chip->carriers()[static_cast<std::size_t>(beacon)];
    int k = 0;
    for (int i = 1; i <= 8 && k == 0; ++i)
        if (!p.station(i).Free() && std::fabs(p.station(i).Freq_used - (carrier.frequencyKHz + 9750000)) < 200) k = i;
    ASSERT_GT(k, 0) << "no station at the beacon";
    scanner::ReceiveMeasurement& m = *w.frm->receiveMeasurement();
    p.scanStationBtn2[static_cast<std::size_t>(k - 1)]->click();
    ASSERT_EQ(w.frm->state().CurrentStation, k);
    ASSERT_TRUE(w.frm->ScanTimerArretDetection->isActive());
    ASSERT_TRUE(StreamWithinLockWait(w));
    EXPECT_EQ(chip->carrierIndex(2), beacon);
    EXPECT_EQ(m.LedLockDefinitif->Tag(), 1);
    EXPECT_NEAR(p.station(k).Freq_found, carrier.frequencyKHz + 9750000, 5.0);
    EXPECT_NEAR(p.station(k).SR_found, carrier.symbolRate / 1000.0, 3.0);

    // The service tables name the station on its button.
    ASSERT_TRUE(ServicesRead(w));
    EXPECT_EQ(p.station(k).NomStation, "VORTLE D");

    // The stream reaches the UDP output the player plays.
    const std::size_t before = udp.sizes().size();
    ASSERT_TRUE(scannertest::ServeUntil([&] { return udp.sizes().size() >= before + 20; }, 20000))
        << udp.sizes().size() - before << " datagrams";

    // START again: the sweep takes the tuner of plug A back to its band and lists the same.
    p.EffaceStations();
    sameAsDefault(sweepTwice(w));
    w.frm->ScanPauseBtn->click();  // STOP
}

namespace {

// The demo stream as the set-up makes it (ffmpeg's), in a folder of this test program: a service
// description at its start and then every 690 packets, a longer stretch than the analysis ring
// holds at a few hundred kS/s. Empty when it cannot be made (ffmpeg missing).
std::string DemoStream() {
    static const struct Made {
        std::filesystem::path folder = std::filesystem::path(boxtest::freshFolder("vortle-demo-"));
        std::string path;
        Made() {
            const std::filesystem::path file = folder / "demo.ts";
            const std::string make =
                std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/make-demo-stream '" + file.string() + "' > /dev/null";
            if (std::system(make.c_str()) == 0 && std::filesystem::exists(file)) path = file.string();
        }
    } made;
    return made.path;
}

// A box that plays the stream file `file` in place of its own.
std::string PlayingFile(std::string scenario, const std::string& file) {
    const std::string key = "file = demo.ts";
    const auto at = scenario.find(key);
    if (at != std::string::npos) scenario.replace(at, key.size(), "file = " + file);
    return scenario;
}

}  // namespace

// The first station received after the sweep is stopped is named from its service tables, on the
// FTS-4339 (whose sweep holds plug A's tuner while it runs) as on the default box: the stream the
// new lock starts brings its service description at once, and the analysis keeps those first
// blocks (the next description comes after the ring is full).
TEST(ScannerSweepWindow, first_station_after_stop_is_named) {
    const std::string demo = DemoStream();
    if (demo.empty()) GTEST_SKIP() << "the demo stream cannot be made (ffmpeg missing?)";
    for (const NamedBox& b : {NamedBox{"type 7", PlayingFile(Fts4339Box(), demo)},
                              NamedBox{"default box", PlayingFile(sim::Scenario::builtinText("default"), demo)}}) {
        SCOPED_TRACE(b.name);
        ASSERT_NE(b.scenario.find("file = " + demo), std::string::npos);
        SweepWindow w(b.scenario);
        w.frm->AfficheMesuresTmr->stop();  // measurement ticks by hand on the simulated clock
        scanner::SweepPanel& p = w.panel();
        w.frm->ScanPauseBtn->click();  // START
        ASSERT_TRUE(w.frm->ScanTimerScan->isActive());
        w.fullSweep();
        w.frm->ScanPauseBtn->click();  // STOP
        ASSERT_FALSE(w.frm->ScanTimerScan->isActive());
        ASSERT_FALSE(p.station(1).Free()) << "the sweep found no station";

        p.scanStationBtn2[0]->click();
        ASSERT_EQ(w.frm->state().CurrentStation, 1);
        ASSERT_TRUE(StreamWithinLockWait(w));
        ASSERT_TRUE(ServicesRead(w));
        scanner::ServiceNaming& n = *w.frm->serviceNaming();
        EXPECT_EQ(n.ProgramCALLtxt->text().toStdString(), "VORTLE DEMO");
        EXPECT_EQ(n.ProviderTxt->text().toStdString(), "MiniVortle sim");
        EXPECT_EQ(p.station(1).NomStation, "VORTLE D");
        EXPECT_EQ(p.scanStationBtn2[0]->Caption().section('\r', 1, 1).toStdString(), "VORTLE D");
    }
}
