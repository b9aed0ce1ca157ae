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
#include <optional>
#include <string>
#include <vector>

#include "controls/zcMemo.h"
#include "scanner/CalibrationPanel.h"
#include "scanner/ReceivePanel.h"
#include "scanner/ReceiveTuning.h"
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
            << "[ScanWidthButtons]\nScanWidth1=12000\n"
               // The scan presets' inputs and offsets (no test station is tuned).
               "[TestStation]\nTestFrequency=none\nTestOffset=-09236000\nTestFplug=A\nTestLNBvoltage=13\n"
               "Test_22kHz=On\n"
               "[ScannerFreqPresetButtons]\nscanFreq2Value=10491000\nscanFreq2Offset=-09236000\nscanFreq2Fplug=A\n"
               "scanFreq2LNBvoltage=18\nscanFreq2_22kHz=Off\nscanFreq2_YScanPosition=200\n";
        frm = scannertest::makeWindow(usb, clock, messages, folder, busThread);
        if (frm->FormCreate() != scanner::TfrmMain::StartResult::Run) return;
        frm->show();
        // The first showing's tuning made and shown.
        EXPECT_TRUE(testsupport::Drained(*frm->busWorker(), vortle::MainThreadCalls::instance()));
        // The timers stopped before any event is handled: whether a tick of theirs came due by
        // then depends on how long the start took on the machine (a measurement tick would
        // read and show path 2 in one run and not in the other).
        frm->ScanTimerScan->stop();
        frm->AfficheMesuresTmr->stop();
        QApplication::setActiveWindow(frm.get());
        scannertest::ClickBox(frm->switchPanel()->DebugViewChk);
        QApplication::processEvents();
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
            for (controls::TzcCheckBox* c : under->findChildren<controls::TzcCheckBox*>())
                if (!c->objectName().isEmpty()) s.shown[c->objectName().toStdString()] = c->Checked() ? "1" : "0";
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
        ASSERT_FALSE(inPlace.panel().speed_asked_chk->Checked());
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
    {"read DMDCFGMD", [](ScanPathPanel& p) { p.readScanDMDCFGMDbtn->Click(); }},
    {"DMDCFGMD bit", [](ScanPathPanel& p) { p.scanDMDCFGMDchk[3]->setChecked(!p.scanDMDCFGMDchk[3]->Checked()); }},
    {"CARCFG bit", [](ScanPathPanel& p) { p.Scanbit[2]->setChecked(!p.Scanbit[2]->Checked()); }},
    {"AGC1 reference", [](ScanPathPanel& p) { p.ScanAGC1refBar->setValue(p.ScanAGC1refBar->value() - 40); }},
    {"AGC1 beta", [](ScanPathPanel& p) { p.ScanAGC1betaBar->setValue(p.ScanAGC1betaBar->value() + 3); }},
    {"AGC1 speed", [](ScanPathPanel& p) { p.ScanRgAGC1Speed->setItemIndex(p.ScanRgAGC1Speed->ItemIndex() == 0 ? 1 : 0); }},
    {"AGC1 value 0", [](ScanPathPanel& p) { p.setAGC1value0Btn->Click(); }},
    {"AGC2 coefficient", [](ScanPathPanel& p) { p.ScanAGC2coefBar->setValue(p.ScanAGC2coefBar->value() == 3 ? 4 : 3); }},
    {"AGC2 reference", [](ScanPathPanel& p) { p.ScanAGC2RefBar->setValue(p.ScanAGC2RefBar->value() + 10); }},
    {"attenuator", [](ScanPathPanel& p) { p.ScanTbarAttenuator->setValue(p.ScanTbarAttenuator->value() + 2); }},
    {"loop 1 off", [](ScanPathPanel& p) { p.ScanRgloop1->setItemIndex(p.ScanRgloop1->ItemIndex() == 0 ? 1 : 0); }},
    {"loop 2", [](ScanPathPanel& p) { p.ScanRgloop2->setItemIndex(p.ScanRgloop2->ItemIndex() == 0 ? 1 : 0); }},
    {"derotator algorithm", [](ScanPathPanel& p) { p.ScanRgDerotAlgo->setItemIndex(p.ScanRgDerotAlgo->ItemIndex() == 2 ? 1 : 2); }},
    {"search algorithm", [](ScanPathPanel& p) { p.ScanAlgoDeRechercheP1->setItemIndex(p.ScanAlgoDeRechercheP1->ItemIndex() == 4 ? 1 : 4); }},
    {"DC offset", [](ScanPathPanel& p) { p.ScanRgDCoffsetComp->setItemIndex(p.ScanRgDCoffsetComp->ItemIndex() == 1 ? 0 : 1); }},
    {"derotator cleared", [](ScanPathPanel& p) { p.SetCFRAllzeroBtn->Click(); }},
    {"derotator step", [](ScanPathPanel& p) { p.ScanTrackBarCFRINC->setValue(p.ScanTrackBarCFRINC->value() + 5); }},
    {"stream block reset", [](ScanPathPanel& p) { p.ResetSTV0903HardwareBtn->Click(); }},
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

// An operator's change of the sweep's band, or of the tuner bandwidth beside it: what it leaves
// shown, the sweep's place and its timer, and the chip's writes.
struct BandControl {
    const char* name;
    std::function<void(DebugSweepWindow&)> act;
};

void bar(QSlider* b) { b->setValue(b->value() == b->maximum() ? b->value() - 3 : b->value() + 1); }

const BandControl kBandControls[] = {
    {"width 1", [](DebugSweepWindow& w) { w.panel().ScanWidthBtn[0]->Click(); }},
    {"width 2", [](DebugSweepWindow& w) { w.panel().ScanWidthBtn[1]->Click(); }},
    {"width 3", [](DebugSweepWindow& w) { w.panel().ScanWidthBtn[2]->Click(); }},
    {"width 4", [](DebugSweepWindow& w) { w.panel().ScanWidthBtn[3]->Click(); }},
    {"width 5", [](DebugSweepWindow& w) { w.panel().ScanWidthBtn[4]->Click(); }},
    {"width 6", [](DebugSweepWindow& w) { w.panel().ScanWidthBtn[5]->Click(); }},
    {"width up", [](DebugSweepWindow& w) { w.panel().ScanWidthUpBtn->Click(); }},
    {"width down", [](DebugSweepWindow& w) { w.panel().ScanWidthDownBtn->Click(); }},
    {"centre", [](DebugSweepWindow& w) {
         SweepPanel& p = w.panel();
         p.ScanmskFrequency->setText(p.ScanmskFrequency->text() == "10496500" ? "10497500" : "10496500");
         p.ScanmskFrequencyKeyPressP1(13);
     }},
    {"fine step", [](DebugSweepWindow& w) { w.panel().FineStepBtn->Click(); }},
    {"scan mode", [](DebugSweepWindow& w) { w.panel().ScanModeRgClick(false); }},
    {"receive bandwidth bar", [](DebugSweepWindow& w) { bar(w.frm->receivePanel()->TBarBandWidth); }},
    {"scan bandwidth bar", [](DebugSweepWindow& w) { bar(w.frm->receivePanel()->ScanTBarBandWidth); }},
    {"get ppm", [](DebugSweepWindow& w) { w.frm->calibrationPanel()->getPPMbtnClick(); }},
    {"0 ppm", [](DebugSweepWindow& w) { scannertest::ClickBox(w.frm->calibrationPanel()->ZeroPPMchk); }},
    {"detect ppm", [](DebugSweepWindow& w) { w.frm->calibrationPanel()->DetectPPMbtnClick(); }},
    // The presets: centre, offset, the scan path's inputs, width and spectrum place in their order.
    {"QO-100 preset, place first", [](DebugSweepWindow& w) { w.frm->presetPanel()->QO100PresetClick(1); }},
    {"QO-100 preset, place last", [](DebugSweepWindow& w) { w.frm->presetPanel()->QO100PresetClick(4); }},
    {"scan frequency preset", [](DebugSweepWindow& w) { w.frm->presetPanel()->btnConfigureScanFreqClick(2); }},
};

// The window of the sweep tests, its sweep timer slow enough that only the test steps the sweep
// (a width change starts it again: whether it runs is part of what is compared).
struct BandWindow : DebugSweepWindow {
    explicit BandWindow(bool busThread) : DebugSweepWindow(busThread) {
        if (frm) frm->ScanTimerScan->setInterval(3600 * 1000);
    }
    // Everything posted done and shown, the receive path's jobs too.
    bool settleAll() {
        vortle::BusWorker& bus = *frm->busWorker();
        for (int i = 0; i < 20; ++i) {
            if (!testsupport::Drained(bus, vortle::MainThreadCalls::instance())) return false;
            bool pending = false;
            for (vortle::BusWorker::Kind k : {vortle::BusWorker::kAlways, SweepPanel::kSweepStep,
                                              scanner::ReceiveTuning::kTuningJob, scanner::ReceiveTuning::kRetuneJob})
                pending = pending || bus.Pending(k);
            if (!pending) return true;
        }
        return false;
    }
    // The control, alone; then again with a step of the sweep under way (on the bus thread its
    // result is not in yet when the control is used). Each time everything done and shown.
    bool use(const BandControl& c, std::vector<Seen>& seen) {
        bool done = true;
        for (bool sweeping : {false, true}) {
            usb.reset();
            if (sweeping) {
                std::optional<testsupport::BusGate> gate;
                if (frm->busWorker()->Threaded()) gate.emplace(*frm->busWorker());
                panel().AfficheScan();
                c.act(*this);
                if (gate) gate->open();
            } else {
                c.act(*this);
            }
            done = settleAll() && done;
            windowUsb += static_cast<long>(usb.transfers());
            seen.push_back(band());
        }
        return done;
    }
    Seen band() {
        Seen s = after();
        const scanner::BandSweep& sw = *panel().sweep();
        s.shown["sweep"] = std::to_string(sw.Geometry.ScanWidth) + " " + std::to_string(sw.Geometry.ScanStep) + " " +
                           std::to_string(sw.Geometry.CentreIF) + " at " + std::to_string(sw.SweepPosition);
        s.shown["sweep timer"] = frm->ScanTimerScan->isActive() ? "running" : "stopped";
        s.shown["sweep button"] = frm->ScanPauseBtn->Caption().toStdString();
        s.shown["width group"] = std::to_string(panel().ScanFreqScanWidthRg->ItemIndex());
        s.shown["Low SR"] = panel().LowSRcheck->Checked() ? "1" : "0";
        scanner::ReceivePanel& rx = *frm->receivePanel();
        const scanner::ReceiveControls& c = rx.controlValues();
        s.shown["scan inputs"] = std::to_string(c.scanFplugItem) + " " + std::to_string(c.scanLnbItem) + " " +
                                 std::to_string(c.scanToneItem);
        s.shown["scan inputs shown"] = std::to_string(rx.scanFplugChoiceRg->ItemIndex()) + " " +
                                       std::to_string(rx.scanRgLNB->ItemIndex()) + " " +
                                       std::to_string(rx.scanRg22kHz->ItemIndex());
        s.shown["LNB offset"] = (panel().OffsetMinus() ? "-" : "+") + panel().ScanMskLNBOffset->text().toStdString();
        return s;
    }
};

TEST(ScannerSweepBandOnBusThread, NoUsbOnTheWindowsThreadAndTheSameBandDisplaysStationsAndWritesAsInPlace) {
    // In place: the band's controls one after the other, each alone then while a step is under
    // way, the sweep then stepped on the new band.
    std::vector<Seen> expected;
    std::vector<long> expectedUsb;
    {
        BandWindow inPlace(false);
        ASSERT_TRUE(inPlace.ready());
        int failures = 0;
        for (const BandControl& c : kBandControls) {
            const long before = inPlace.windowUsb;
            if (!inPlace.use(c, expected)) ++failures;
            expectedUsb.push_back(inPlace.windowUsb - before);
        }
        expected.push_back(sweepTwice(inPlace, failures));
        EXPECT_EQ(failures, 0);
        // The sweep found carriers on the last band, and the width changes restarted it.
        EXPECT_NE(expected.back().shown.at("station 1"), "  ");
    }
    BandWindow threaded(true);
    ASSERT_TRUE(threaded.ready());
    ASSERT_TRUE(threaded.frm->busWorker()->Threaded());
    std::vector<Seen> got;
    for (std::size_t i = 0; i < std::size(kBandControls); ++i) {
        const BandControl& c = kBandControls[i];
        SCOPED_TRACE(c.name);
        EXPECT_GT(expectedUsb[i], 0) << "in place the control uses the box on the window's thread";
        const long before = threaded.windowUsb;
        EXPECT_TRUE(threaded.use(c, got));
        EXPECT_EQ(threaded.windowUsb - before, 0);
    }
    int failures = 0;
    got.push_back(sweepTwice(threaded, failures));
    EXPECT_EQ(failures, 0);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i / 2 < std::size(kBandControls)
                         ? std::string(kBandControls[i / 2].name) + (i % 2 ? ", a step under way" : "")
                         : std::string("the sweep after"));
        EXPECT_EQ(scannertest::differing(got[i].shown, expected[i].shown), "");
        EXPECT_EQ(got[i].lines, expected[i].lines);
        EXPECT_EQ(got[i].writes, expected[i].writes);
    }
}

// A width change with a step of the old band under way: the step is shown on the old band before
// the new band is taken, never after it (the new band starts at its first sample, with nothing
// of the old one drawn).
TEST(ScannerSweepBandOnBusThread, AStepOfTheOldWidthIsNotShownOnTheNewOne) {
    std::vector<std::string> order;
    BandWindow w(true);
    ASSERT_TRUE(w.ready());
    SweepPanel& p = w.panel();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(w.run([&] { p.AfficheScan(); }));
    QObject::connect(&p, &SweepPanel::sampled, [&](std::int32_t) {
        order.push_back("step at " + std::to_string(p.sweep()->Geometry.ScanWidth));
    });
    QObject::connect(&p, &SweepPanel::samplesPerSweepChanged,
                     [&](int) { order.push_back("band " + std::to_string(p.sweep()->Geometry.ScanWidth)); });
    const std::uint32_t oldWidth = p.sweep()->Geometry.ScanWidth;
    {
        testsupport::BusGate gate(*w.frm->busWorker());
        p.AfficheScan();
        p.ScanWidthBtn[2]->Click();
        // The sweep stays on the old band until the new one's work is in.
        EXPECT_EQ(p.sweep()->Geometry.ScanWidth, oldWidth);
        EXPECT_FALSE(w.frm->ScanTimerScan->isActive());
    }
    ASSERT_TRUE(w.settleAll());
    const std::uint32_t newWidth = p.sweep()->Geometry.ScanWidth;
    ASSERT_NE(newWidth, oldWidth);
    EXPECT_EQ(order, (std::vector<std::string>{"step at " + std::to_string(oldWidth), "band " + std::to_string(newWidth)}));
    EXPECT_EQ(p.sweep()->SweepPosition, 0u);
    EXPECT_EQ(p.ScanNbTraceTxt->text(), "0");
    EXPECT_TRUE(w.frm->ScanTimerScan->isActive());
}

}  // namespace
