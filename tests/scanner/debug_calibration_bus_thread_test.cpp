// The measurement timer's debug read-outs, the receive path's switches and the calibration panel's
// EEPROM work with the scanner's bus thread running for real: the window's thread makes no USB
// transfer for them, and they leave the labels, the lines, the EEPROM and the chip as the same work
// made in place leaves them. A slow bus drops a tick's read-outs rather than piling them up.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/zcMemo.h"
#include "scanner/CalibrationPanel.h"
#include "scanner/DebugPanel.h"
#include "tests/scanner/ReceiveTickWindow.h"

namespace {

using scannertest::Seen;

// The window tuned on a DVB-S2 carrier and locked, with the debug view shown; the measurement
// timer's own tick of the receive path left out (ticked by hand to lock), so that a timer tick is
// the debug read-outs alone.
struct DebugViewWindow : scannertest::TickedWindow {
    std::vector<std::string> questions;
    bool answer = true;

    explicit DebugViewWindow(bool busThread) : TickedWindow(busThread, true) {
        if (!ready()) return;
        scannertest::ClickBox(frm->switchPanel()->DebugViewChk);
        QObject::disconnect(frm->AfficheMesuresTmr, &QTimer::timeout, &m(), nullptr);
        scanner::CalibrationPanel& c = *frm->calibrationPanel();
        c.confirm = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
        c.recordKeys = [] { return vortle::calibration::RecordKey{3, 1, 4, 1, 5, 9, 2, 6}; };
        tune(1268000, 2000);
        for (int i = 0; i < 12; ++i) tick();
        demod()->clearWriteLog();
    }
    bool shown() { return frm->state().DebugViewOn && frm->debugPanel()->isVisible(); }
    // Everything queued done and shown.
    bool drained() { return testsupport::Drained(*frm->busWorker(), vortle::MainThreadCalls::instance()); }
    // Work done here, then everything it posted done and shown; the window thread's transfers counted.
    bool run(const std::function<void()>& work) {
        usb.reset();
        work();
        const bool done = drained();
        windowUsb += static_cast<long>(usb.transfers());
        return done;
    }
    void timerTick() { QMetaObject::invokeMethod(frm->AfficheMesuresTmr, "timeout"); }

    // What the ticks' fixture shows, and the switches, the calibration panel, the questions asked
    // and the EEPROM's user area.
    Seen seen() {
        Seen s = after();
        scanner::SwitchPanel& sw = *frm->switchPanel();
        s.shown["TmgRiseTxt"] = sw.TmgRiseTxt->text().toStdString();
        s.shown["TmgFallTxt"] = sw.TmgFallTxt->text().toStdString();
        s.shown["TSGENERALtxt"] = sw.TSGENERALtxt->text().toStdString();
        s.shown["SearchAlgo"] = sw.SearchAlgo->text().toStdString();
        s.shown["rise bar"] = std::to_string(sw.TrackBarThRise->value());
        s.shown["fall bar"] = std::to_string(sw.TrackBarThFall->value());
        scanner::CalibrationPanel& c = *frm->calibrationPanel();
        for (const QString& l : c.scanMemo3->Lines().Strings()) s.lines.push_back("scanMemo3: " + l.toStdString());
        for (const std::string& q : questions) s.lines.push_back("asked: " + q);
        s.shown["calibration"] = frm->calibration_ppmTxt->text().toStdString();
        s.shown["write outcome"] = std::to_string(static_cast<int>(c.LastWrite().Outcome));
        std::string area;
        for (std::uint8_t b : box->eeprom(0).userArea()) area += std::to_string(b) + ",";
        s.shown["user area"] = area;
        return s;
    }
};

// Five timer ticks, each done and shown.
Seen fiveTicks(DebugViewWindow& w, int& failures) {
    for (int i = 0; i < 5; ++i) {
        w.clock.advance(200000);
        if (!w.run([&] { w.timerTick(); })) ++failures;
    }
    return w.seen();
}

TEST(ScannerDebugReadoutsOnBusThread, TimerTicksMakeNoUsbOnTheWindowsThreadAndShowWhatInPlaceShows) {
    Seen expected;
    {
        DebugViewWindow inPlace(false);
        ASSERT_TRUE(inPlace.ready());
        ASSERT_TRUE(inPlace.shown());
        ASSERT_TRUE(inPlace.locked());
        int failures = 0;
        inPlace.windowUsb = 0;
        expected = fiveTicks(inPlace, failures);
        EXPECT_EQ(failures, 0);
        EXPECT_GT(inPlace.windowUsb, 0) << "in place the window's thread reads the box";
        for (const char* l : {"ViterbiStatusTxt", "TSspeedTxt", "PdelStatus1Txt", "PLHMODCODtxt", "ACLC2S2QmTxt"})
            EXPECT_NE(expected.shown.at(l), "") << l;
        EXPECT_FALSE(expected.writes.empty()) << "the Viterbi read-out clears its register";
    }
    DebugViewWindow threaded(true);
    ASSERT_TRUE(threaded.ready());
    ASSERT_TRUE(threaded.frm->busWorker()->Threaded());
    ASSERT_TRUE(threaded.shown());
    ASSERT_TRUE(threaded.locked());
    int failures = 0;
    threaded.windowUsb = 0;
    const Seen got = fiveTicks(threaded, failures);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(threaded.windowUsb, 0);
    EXPECT_EQ(scannertest::differing(got.shown, expected.shown), "");
    EXPECT_EQ(got.lines, expected.lines);
    EXPECT_EQ(got.writes, expected.writes);
}

TEST(ScannerDebugReadoutsOnBusThread, ABusStillBusyDropsTheTicksReadOutsInsteadOfQueueingThem) {
    DebugViewWindow w(true);
    ASSERT_TRUE(w.ready());
    ASSERT_TRUE(w.frm->busWorker()->Threaded());
    const auto viterbi = w.frm->debugPanel()->Address("VSTATUSVIT", false);
    ASSERT_TRUE(viterbi);
    // Each read-out of the Viterbi status clears its register first: one write per tick read.
    auto readOuts = [&] {
        int n = 0;
        for (const sim::SimDemodulator::Write& x : w.demod()->writeLog()) n += x.reg == *viterbi;
        return n;
    };
    {
        testsupport::BusyBus busy(*w.frm->busWorker(), vortle::MainThreadCalls::instance());
        ASSERT_TRUE(busy.busy());
        for (int i = 0; i < 3; ++i) w.timerTick();
        EXPECT_EQ(readOuts(), 0) << "read while the bus was busy";
    }
    ASSERT_TRUE(w.drained());
    EXPECT_EQ(readOuts(), 1);
    // Once shown, the next tick reads again.
    ASSERT_TRUE(w.run([&] { w.timerTick(); }));
    EXPECT_EQ(readOuts(), 2);
}

// An operator's use of a switch or of the calibration panel.
struct Handler {
    const char* name;
    std::function<void(DebugViewWindow&)> act;
    bool usesBox = true;  // in place it reads or writes the box on the window's thread
};

const Handler kHandlers[] = {
    {"streams crossed", [](DebugViewWindow& w) { scannertest::ClickSwitch(w.frm->switchPanel()->TScroiseBtn); }},
    {"streams straight", [](DebugViewWindow& w) { scannertest::ClickSwitch(w.frm->switchPanel()->TScroiseBtn); }},
    {"timing-lock rise", [](DebugViewWindow& w) {
         QSlider* b = w.frm->switchPanel()->TrackBarThRise;
         b->setValue(b->value() - 17);
     }},
    {"timing-lock fall", [](DebugViewWindow& w) {
         QSlider* b = w.frm->switchPanel()->TrackBarThFall;
         b->setValue(b->value() + 9);
     }},
    {"timing-lock read back", [](DebugViewWindow& w) {
         // The bars moved without their handler, then the chip's thresholds read back onto them.
         scanner::SwitchPanel& s = *w.frm->switchPanel();
         const QSignalBlocker a(s.TrackBarThRise), b(s.TrackBarThFall);
         s.TrackBarThRise->setValue(1);
         s.TrackBarThFall->setValue(2);
         s.GetTimingLockDetectLevelP2();
     }},
    {"search state path 2", [](DebugViewWindow& w) { w.frm->switchPanel()->AfficheDemodModeP2(); }},
    {"search state path 1", [](DebugViewWindow& w) { w.frm->switchPanel()->AfficheDemodModeP1(); }},
    {"EEPROM dump 128", [](DebugViewWindow& w) { w.frm->calibrationPanel()->ReadEEprom128btn->Click(); }},
    {"EEPROM dump 256", [](DebugViewWindow& w) { w.frm->calibrationPanel()->ReadEEpromBtn->Click(); }},
    {"calibration written", [](DebugViewWindow& w) {
         w.frm->state().CalibrationPPM = 2.345;
         w.frm->calibrationPanel()->scanWritePPMbtnClick();
     }},
    {"write cancelled", [](DebugViewWindow& w) {
         w.answer = false;
         w.frm->state().CalibrationPPM = -4.5;
         w.frm->calibrationPanel()->scanWritePPMbtnClick();
         w.answer = true;
     }, false},
    {"value the record cannot hold", [](DebugViewWindow& w) {
         w.frm->state().CalibrationPPM = 150;
         w.frm->calibrationPanel()->scanWritePPMbtnClick();
     }, false},
    {"written again", [](DebugViewWindow& w) {
         w.frm->state().CalibrationPPM = -1.25;
         w.frm->calibrationPanel()->scanWritePPMbtnClick();
     }},
};

TEST(ScannerSwitchesAndCalibrationOnBusThread, NoUsbOnTheWindowsThreadAndTheSameLabelsLinesEepromAndWritesAsInPlace) {
    std::vector<Seen> expected;
    std::vector<long> expectedUsb;
    {
        DebugViewWindow inPlace(false);
        ASSERT_TRUE(inPlace.ready());
        for (const Handler& h : kHandlers) {
            const long before = inPlace.windowUsb;
            EXPECT_TRUE(inPlace.run([&] { h.act(inPlace); })) << h.name;
            expectedUsb.push_back(inPlace.windowUsb - before);
            expected.push_back(inPlace.seen());
        }
        // The handlers did what they are for.
        const auto at = [&](const char* name) -> const Seen& {
            for (std::size_t i = 0; i < std::size(kHandlers); ++i)
                if (std::string(kHandlers[i].name) == name) return expected[i];
            throw std::runtime_error(name);
        };
        EXPECT_NE(at("timing-lock read back").shown.at("rise bar"), "1");
        EXPECT_NE(at("EEPROM dump 256").lines.size(), at("EEPROM dump 128").lines.size());
        EXPECT_EQ(at("calibration written").shown.at("write outcome"),
                  std::to_string(static_cast<int>(scanner::RecordWriteOutcome::Written)));
        EXPECT_EQ(at("write cancelled").shown.at("write outcome"),
                  std::to_string(static_cast<int>(scanner::RecordWriteOutcome::Cancelled)));
        EXPECT_EQ(at("value the record cannot hold").shown.at("write outcome"),
                  std::to_string(static_cast<int>(scanner::RecordWriteOutcome::OutOfRange)));
        EXPECT_NE(at("calibration written").shown.at("user area"), at("written again").shown.at("user area"));
        EXPECT_EQ(inPlace.questions.size(), 3u) << "a value the record cannot hold is refused unasked";
    }
    DebugViewWindow threaded(true);
    ASSERT_TRUE(threaded.ready());
    ASSERT_TRUE(threaded.frm->busWorker()->Threaded());
    for (std::size_t i = 0; i < std::size(kHandlers); ++i) {
        const Handler& h = kHandlers[i];
        SCOPED_TRACE(h.name);
        // In place the handler reads or writes the box on the window's thread.
        if (h.usesBox) {
            EXPECT_GT(expectedUsb[i], 0);
        }
        const long before = threaded.windowUsb;
        EXPECT_TRUE(threaded.run([&] { h.act(threaded); }));
        EXPECT_EQ(threaded.windowUsb - before, 0);
        const Seen got = threaded.seen();
        EXPECT_EQ(scannertest::differing(got.shown, expected[i].shown), "");
        EXPECT_EQ(got.lines, expected[i].lines);
        EXPECT_EQ(got.writes, expected[i].writes);
    }
}

}  // namespace
