// The sweep with the debug view shown and "speed" unticked (the path-1 read-outs in place of the
// settling wait), and the scan path's controls, with the scanner's bus thread running for real:
// the window's thread makes no USB transfer for them, and they leave the panels, the lines, the
// station table and the chip as the same work made in place leaves them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls/zcMemo.h"
#include "scanner/ScanPathPanel.h"
#include "scanner/DebugPanel.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/BusJobs.h"
#include "tests/support/ThreadUsbTally.h"

namespace {

using scanner::ScanPathPanel;
using scanner::SweepPanel;

// What the work left: every label of the window and of the scan-path panel (unnamed ones by
// their place), the named bars and boxes, the scan memos, the station records and the chip's writes.
struct Seen {
    std::map<std::string, std::string> shown;
    std::vector<std::string> lines;
    std::vector<sim::SimDemodulator::Write> writes;
    bool operator==(const Seen&) const = default;
};

// The window on the default scenario, its sweep 12 MHz wide (two carriers in it), with the debug
// view shown and "speed" unticked; its timers stopped (the test steps by hand).
struct DebugSweepWindow : boxtest::SimulatedBox {
    testsupport::ThreadUsbTally usb{*ftdi};
    platform::RecordingMessageSink messages;
    std::string folder = boxtest::freshFolder();
    std::unique_ptr<scanner::TfrmMain> frm;
    long windowUsb = 0;  // the window's thread's USB transfers during the work

    explicit DebugSweepWindow(bool busThread) : SimulatedBox(sim::Scenario::builtinText("default")) {
        std::ofstream(folder + "/Scan&Vortle.ini")
            << "[ScanWidthButtons]\nScanWidth1=12000\n[TestStation]\nTestFrequency=none\n";
        frm = scannertest::makeWindow(usb, clock, messages, folder, busThread);
        if (frm->FormCreate() != scanner::TfrmMain::StartResult::Run) return;
        frm->show();
        // The first showing's tuning made and shown.
        EXPECT_TRUE(testsupport::Drained(*frm->busWorker(), vortle::MainThreadCalls::instance()));
        QApplication::setActiveWindow(frm.get());
        frm->switchPanel()->DebugViewChk->click();
        QApplication::processEvents();
        frm->ScanTimerScan->stop();
        frm->AfficheMesuresTmr->stop();
        panel().speed_asked_chk->setChecked(false);
        settle();
        demod()->clearWriteLog();  // the start-up's writes are not the work's
        frm->ScanMemo1->Lines().Clear();
        panel().scanMemo4->Lines().Clear();
    }
    bool ready() const { return frm && frm->hardware() && frm->busWorker(); }
    SweepPanel& panel() { return *frm->sweepPanel(); }
    ScanPathPanel& p1() { return *panel().ScanPanelDebug; }
    // Until the bus thread has done everything queued, and what the results' display posted in
    // its turn.
    bool settle() {
        vortle::BusWorker& bus = *frm->busWorker();
        for (int i = 0; i < 10; ++i) {
            if (!testsupport::Drained(bus, vortle::MainThreadCalls::instance())) return false;
            if (!bus.Pending(vortle::BusWorker::kAlways) && !bus.Pending(SweepPanel::kSweepStep)) return true;
        }
        return false;
    }
    // Work done here, then everything it posted done and shown.
    bool run(const std::function<void()>& work) {
        usb.reset();
        work();
        const bool done = settle();
        windowUsb += static_cast<long>(usb.transfers());
        return done;
    }

    Seen after() {
        Seen s;
        auto labels = [&s](QWidget* under, const std::string& prefix) {
            int i = 0;
            for (QLabel* l : under->findChildren<QLabel*>()) {
                const std::string name = l->objectName().isEmpty() ? prefix + std::to_string(i) : l->objectName().toStdString();
                s.shown[name] = l->text().toStdString();
                ++i;
            }
            for (QSlider* b : under->findChildren<QSlider*>())
                if (!b->objectName().isEmpty()) s.shown[b->objectName().toStdString()] = std::to_string(b->value());
            for (QCheckBox* c : under->findChildren<QCheckBox*>())
                if (!c->objectName().isEmpty()) s.shown[c->objectName().toStdString()] = c->isChecked() ? "1" : "0";
        };
        labels(frm.get(), "window label ");
        labels(&p1(), "scan path label ");
        s.shown["scan symbol rate style"] = p1().ScanmskSymbolRate->styleSheet().toStdString();
        s.shown["bandwidth asked"] = p1().property("bandwidth asked").toString().toStdString();
        for (int k = 1; k <= 8; ++k) {
            const scanner::StationInfo& r = panel().station(k);
            s.shown["station " + std::to_string(k)] = r.FreqTxt + " " + r.SRTxt + " " + r.NomStation;
        }
        for (const QString& l : frm->ScanMemo1->Lines().Strings()) s.lines.push_back("ScanMemo1: " + l.toStdString());
        for (const QString& l : panel().scanMemo4->Lines().Strings()) s.lines.push_back("scanMemo4: " + l.toStdString());
        s.writes = demod()->writeLog();
        return s;
    }
};

// Two sweeps of the band, a step at a time.
Seen sweepTwice(DebugSweepWindow& w, int& failures) {
    scanner::BandSweep& sw = *w.panel().sweep();
    const int steps = 2 * (sw.Geometry.Channels() / sw.Geometry.ScanStep + 1);
    for (int i = 0; i < steps; ++i)
        if (!w.run([&] { w.panel().AfficheScan(); })) ++failures;
    return w.after();
}

TEST(ScannerDebugSweepOnBusThread, NoUsbOnTheWindowsThreadAndTheSameStationsReadOutsAndWritesAsInPlace) {
    Seen expected, got;
    {
        DebugSweepWindow inPlace(false);
        ASSERT_TRUE(inPlace.ready());
        ASSERT_FALSE(inPlace.frm->busWorker()->Threaded());
        ASSERT_TRUE(inPlace.frm->state().DebugViewOn);
        ASSERT_FALSE(inPlace.panel().speed_asked_chk->isChecked());
        int failures = 0;
        expected = sweepTwice(inPlace, failures);
        EXPECT_FALSE(inPlace.panel().sweep()->SettleWait) << "the read-outs took the settling time";
        EXPECT_EQ(failures, 0);
        EXPECT_GT(inPlace.windowUsb, 0) << "in place the window's thread reads the box";
        // The sweep found the band's carriers, and the read-outs showed what they read.
        EXPECT_NE(expected.shown.at("station 1"), "  ");
        EXPECT_NE(expected.shown.at("station 2"), "  ");
        for (const char* l : {"ScanCFRinitTxt", "ScanCFRupTxt", "ScanstSRlu", "ScanAttenuatorLevelTxt",
                              "ScanAGC1levelTxt", "ScanCARCFGtxt", "ScanCFRIncTxt", "ScanStFreqMise"})
            EXPECT_NE(expected.shown.at(l), "") << l;
        EXPECT_NE(expected.shown.at("ScanFreqMiseTxt").find(" kHz)"), std::string::npos);
        EXPECT_FALSE(expected.writes.empty());
    }
    DebugSweepWindow threaded(true);
    ASSERT_TRUE(threaded.ready());
    ASSERT_TRUE(threaded.frm->busWorker()->Threaded());
    int failures = 0;
    got = sweepTwice(threaded, failures);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(threaded.windowUsb, 0);
    EXPECT_EQ(scannertest::differing(got.shown, expected.shown), "");
    EXPECT_EQ(got.lines, expected.lines);
    EXPECT_EQ(got.writes, expected.writes);
}

// An operator's change of one of the scan path's controls.
struct Control {
    const char* name;
    std::function<void(ScanPathPanel&)> act;
};

const Control kControls[] = {
    {"read DMDCFGMD", [](ScanPathPanel& p) { p.readScanDMDCFGMDbtn->click(); }},
    {"DMDCFGMD bit", [](ScanPathPanel& p) { p.scanDMDCFGMDchk[3]->toggle(); }},
    {"CARCFG bit", [](ScanPathPanel& p) { p.Scanbit[2]->toggle(); }},
    {"AGC1 reference", [](ScanPathPanel& p) { p.ScanAGC1refBar->setValue(p.ScanAGC1refBar->value() - 40); }},
    {"AGC1 beta", [](ScanPathPanel& p) { p.ScanAGC1betaBar->setValue(p.ScanAGC1betaBar->value() + 3); }},
    {"AGC1 speed", [](ScanPathPanel& p) { p.ScanRgAGC1Speed->setItemIndex(p.ScanRgAGC1Speed->ItemIndex() == 0 ? 1 : 0); }},
    {"AGC1 value 0", [](ScanPathPanel& p) { p.setAGC1value0Btn->click(); }},
    {"AGC2 coefficient", [](ScanPathPanel& p) { p.ScanAGC2coefBar->setValue(p.ScanAGC2coefBar->value() == 3 ? 4 : 3); }},
    {"AGC2 reference", [](ScanPathPanel& p) { p.ScanAGC2RefBar->setValue(p.ScanAGC2RefBar->value() + 10); }},
    {"attenuator", [](ScanPathPanel& p) { p.ScanTbarAttenuator->setValue(p.ScanTbarAttenuator->value() + 2); }},
    {"loop 1 off", [](ScanPathPanel& p) { p.ScanRgloop1->setItemIndex(p.ScanRgloop1->ItemIndex() == 0 ? 1 : 0); }},
    {"loop 2", [](ScanPathPanel& p) { p.ScanRgloop2->setItemIndex(p.ScanRgloop2->ItemIndex() == 0 ? 1 : 0); }},
    {"derotator algorithm", [](ScanPathPanel& p) { p.ScanRgDerotAlgo->setItemIndex(p.ScanRgDerotAlgo->ItemIndex() == 2 ? 1 : 2); }},
    {"search algorithm", [](ScanPathPanel& p) { p.ScanAlgoDeRechercheP1->setItemIndex(p.ScanAlgoDeRechercheP1->ItemIndex() == 4 ? 1 : 4); }},
    {"DC offset", [](ScanPathPanel& p) { p.ScanRgDCoffsetComp->setItemIndex(p.ScanRgDCoffsetComp->ItemIndex() == 1 ? 0 : 1); }},
    {"derotator cleared", [](ScanPathPanel& p) { p.SetCFRAllzeroBtn->click(); }},
    {"derotator step", [](ScanPathPanel& p) { p.ScanTrackBarCFRINC->setValue(p.ScanTrackBarCFRINC->value() + 5); }},
    {"stream block reset", [](ScanPathPanel& p) { p.ResetSTV0903HardwareBtn->click(); }},
    {"scan symbol rate", [](ScanPathPanel& p) {
         // The tuner bandwidth it asks for is the receive panel's to write: noted here.
         p.setTunerBandwidth = [&p](int position) { p.setProperty("bandwidth asked", position); };
         p.ScanmskSymbolRate->setText("01000");
         p.ScanmskSymbolRateChange();
     }},
    {"derotator start", [](ScanPathPanel& p) { p.SetCFRkHzwantedP1(-1500); }},
    {"AGC2 level", [](ScanPathPanel& p) { p.AfficheAGC2P1(); }},
    {"AGC2 mean", [](ScanPathPanel& p) { p.AfficheMoyenneAGC2modeStopP1(); }},
    {"AGC1 level", [](ScanPathPanel& p) { p.AfficheAGC1STV0903P1(); }},
    {"symbol-rate window", [](ScanPathPanel& p) { p.GetSFRinfoP1(); }},
    {"AGC mode", [](ScanPathPanel& p) {
         p.WidthChangedFlag = false;
         p.ScanAGCmodeRgClickP1();
     }},
};

TEST(ScannerScanPathControlsOnBusThread, NoUsbOnTheWindowsThreadAndTheSameLabelsAndWritesAsInPlace) {
    std::vector<Seen> expected;
    std::vector<long> expectedUsb;
    {
        DebugSweepWindow inPlace(false);
        ASSERT_TRUE(inPlace.ready());
        ASSERT_TRUE(inPlace.p1().isVisible());
        int failures = 0;
        for (const Control& c : kControls) {
            const long before = inPlace.windowUsb;
            if (!inPlace.run([&] { c.act(inPlace.p1()); })) ++failures;
            expectedUsb.push_back(inPlace.windowUsb - before);
            expected.push_back(inPlace.after());
        }
        EXPECT_EQ(failures, 0);
    }
    DebugSweepWindow threaded(true);
    ASSERT_TRUE(threaded.ready());
    ASSERT_TRUE(threaded.frm->busWorker()->Threaded());
    for (std::size_t i = 0; i < std::size(kControls); ++i) {
        const Control& c = kControls[i];
        SCOPED_TRACE(c.name);
        // In place the control reads or writes the box on the window's thread.
        EXPECT_GT(expectedUsb[i], 0);
        const long before = threaded.windowUsb;
        EXPECT_TRUE(threaded.run([&] { c.act(threaded.p1()); }));
        EXPECT_EQ(threaded.windowUsb - before, 0);
        const Seen got = threaded.after();
        EXPECT_EQ(scannertest::differing(got.shown, expected[i].shown), "");
        EXPECT_EQ(got.lines, expected[i].lines);
        EXPECT_EQ(got.writes, expected[i].writes);
    }
}

}  // namespace
