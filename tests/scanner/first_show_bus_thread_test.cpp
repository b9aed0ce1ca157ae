// The scanner's first showing with its bus thread running: its set-up (the receive path's
// defaults, the interface's read-backs, the calibration record) and the test station's tuning are
// made on the bus thread, the window shown meanwhile; once they are shown the window and the chip
// end as when all of it is made in place, right after the showing and once the ticks have looked
// for the lock. A sweep step or an operator's entry asked at once follows the whole showing on
// the chip, as in place.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/RadioGroup.h"
#include "scanner/SweepPanel.h"
#include "tests/scanner/ReceiveTickWindow.h"

namespace {

using scannertest::Seen;
using scannertest::TickedWindow;

struct Showing {
    const char* name;
    std::string ini;
    bool debugView;  // the debug view on before the showing
    bool locks;      // the station is on a carrier
};

std::string testStation(const char* kHz, const char* srKs, const char* extra = "",
                        const char* preset1 = "[VortlexFreqPresetButtons]\nFreq1Value=none\n") {
    return std::string("[TestStation]\nTestFrequency=") + kHz + "\nTestOffset=00000000\nTestSymbolRate=" + srKs +
           "\nTestFplug=A\n" + extra + preset1;
}

// Every named label, entry, check box, bar and radio group of the window and its debug view (the
// sweep's and the scan path's panels among them).
std::map<std::string, std::string> windowControls(scanner::TfrmMain& frm) {
    std::map<std::string, std::string> all;
    for (QWidget* top : {static_cast<QWidget*>(&frm), frm.debugView()}) {
        if (!top) continue;
        auto put = [&all](QObject* o, const std::string& v) {
            if (!o->objectName().isEmpty()) all[o->objectName().toStdString()] = v;
        };
        for (QLabel* l : top->findChildren<QLabel*>()) put(l, l->text().toStdString());
        for (QLineEdit* e : top->findChildren<QLineEdit*>()) put(e, e->text().toStdString());
        for (QCheckBox* b : top->findChildren<QCheckBox*>()) put(b, b->isChecked() ? "on" : "off");
        for (QPushButton* b : top->findChildren<QPushButton*>()) put(b, b->text().toStdString());
        for (controls::TzcCheckBox* b : top->findChildren<controls::TzcCheckBox*>()) put(b, b->Checked() ? "on" : "off");
        for (controls::TzGradBtn* b : top->findChildren<controls::TzGradBtn*>())
            put(b, b->Caption().toStdString() + (b->isEnabled() ? "" : " (disabled)"));
        for (QSlider* b : top->findChildren<QSlider*>()) put(b, std::to_string(b->value()));
        for (controls::TRadioGroup* g : top->findChildren<controls::TRadioGroup*>())
            put(g, "item " + std::to_string(g->ItemIndex()) + (g->isEnabled() ? "" : " (disabled)"));
    }
    return all;
}

// How one first showing went: the window's thread's USB transfers while show() ran (the bus thread
// held meanwhile, when there is one) and after it until the jobs were shown, and its waits over
// both; the chip's writes at show()'s end; the stream threads made; the window right after, and
// after the ticks.
struct Shown {
    long windowUsbInShow = 0, windowUsbAfter = 0;
    std::int64_t windowWaitedUs = 0;
    int streamThreads = 0;
    std::size_t writesInShow = 0;
    Seen shown, ticked;
    std::map<std::string, std::string> controls;
    bool locked = false;
};

// `atOnce`: what the operator (or the sweep's timer) asks as soon as the window is there.
Shown firstShow(bool busThread, const Showing& s, const std::function<void(scanner::TfrmMain&)>& atOnce = {}) {
    Shown r;
    TickedWindow w(busThread, false, true, s.ini, [&](TickedWindow& t) {
        if (s.debugView) scannertest::ClickBox(t.frm->switchPanel()->DebugViewChk);
        t.demod()->clearWriteLog();
        {
            std::optional<testsupport::BusGate> gate;
            if (busThread) gate.emplace(*t.frm->busWorker());
            t.usb.reset();
            t.waits.reset();
            t.frm->show();
            r.windowUsbInShow = static_cast<long>(t.usb.transfers());
            r.writesInShow = t.demod()->writeLog().size();
            if (atOnce) atOnce(*t.frm);
            t.usb.reset();
        }
        EXPECT_TRUE(testsupport::Drained(*t.frm->busWorker(), vortle::MainThreadCalls::instance()));
        r.windowUsbAfter = static_cast<long>(t.usb.transfers());
        r.streamThreads = t.frm->stream().ThreadsMade();
        r.windowWaitedUs = t.waits.micros();
        EXPECT_FALSE(t.frm->receivePanel()->tuning().tuningJobPending());
    });
    EXPECT_TRUE(w.ready());
    if (!w.ready()) return r;
    EXPECT_EQ(w.frm->busWorker()->Threaded(), busThread);
    r.shown = w.after();
    r.controls = windowControls(*w.frm);
    if (atOnce) return r;
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(w.tick());
    r.locked = w.locked();
    r.ticked = w.after();
    return r;
}

// Where two runs' chip writes part (empty when they are the same).
std::string writesDiffer(const std::vector<sim::SimDemodulator::Write>& got,
                         const std::vector<sim::SimDemodulator::Write>& expected) {
    if (got == expected) return "";
    std::size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
    auto at = [i](const std::vector<sim::SimDemodulator::Write>& w) {
        std::string s;
        for (std::size_t k = i; k < w.size() && k < i + 6; ++k)
            s += " " + std::to_string(w[k].reg) + "=" + std::to_string(w[k].value);
        return s;
    };
    return std::to_string(got.size()) + " writes, expected " + std::to_string(expected.size()) + "; from write " +
           std::to_string(i) + ":" + at(got) + " | expected" + at(expected);
}

void expectSameWindow(const Shown& threaded, const Shown& inPlace) {
    EXPECT_EQ(scannertest::differing(threaded.shown.shown, inPlace.shown.shown), "");
    EXPECT_EQ(scannertest::differing(threaded.controls, inPlace.controls), "");
    EXPECT_EQ(threaded.shown.lines, inPlace.shown.lines);
    EXPECT_EQ(writesDiffer(threaded.shown.writes, inPlace.shown.writes), "");
}

class ScannerFirstShowOnBusThread : public ::testing::TestWithParam<Showing> {};

TEST_P(ScannerFirstShowOnBusThread, SetUpAndTuningOffTheWindowsThreadAndTheSameWindowAsInPlace) {
    const Showing& s = GetParam();
    const Shown inPlace = firstShow(false, s);
    ASSERT_GT(inPlace.windowUsbInShow, 0);
    ASSERT_FALSE(inPlace.shown.writes.empty());
    EXPECT_EQ(inPlace.locked, s.locks);
    const Shown threaded = firstShow(true, s);
    // All of the showing's bus work (the set-up, the calibration record, the sweep's own set-up,
    // the tuning) and its waits (the stream thread's half second among them) are the bus
    // thread's.
    EXPECT_EQ(threaded.windowUsbInShow, 0);
    EXPECT_EQ(threaded.writesInShow, 0u);
    EXPECT_EQ(threaded.windowUsbAfter, 0) << "the window's thread used the bus once show() had returned";
    EXPECT_GE(inPlace.windowWaitedUs, 500000);
    EXPECT_EQ(threaded.windowWaitedUs, 0) << "the showing held the window's thread";
    EXPECT_EQ(inPlace.streamThreads, 1);
    EXPECT_EQ(threaded.streamThreads, 1);
    expectSameWindow(threaded, inPlace);
    EXPECT_EQ(threaded.locked, s.locks);
    // The lock time counts from the search's start: on the bus thread that comes after the
    // showing, and the stream thread's first pause (on the test's virtual clock) may fall before
    // it rather than after. It is shown, in milliseconds, when the lock is found.
    Seen ticked = threaded.ticked, expected = inPlace.ticked;
    const std::string lockTime = ticked.shown["LockTimeTxt"];
    EXPECT_EQ(lockTime.ends_with(" ms") && lockTime.find('-') == std::string::npos, s.locks) << lockTime;
    ticked.shown.erase("LockTimeTxt");
    expected.shown.erase("LockTimeTxt");
    EXPECT_EQ(scannertest::differing(ticked.shown, expected.shown), "");
    EXPECT_EQ(threaded.ticked.lines, inPlace.ticked.lines);
    EXPECT_EQ(writesDiffer(threaded.ticked.writes, inPlace.ticked.writes), "");
}

INSTANTIATE_TEST_SUITE_P(
    Showings, ScannerFirstShowOnBusThread,
    ::testing::Values(Showing{"dvbs_carrier", testStation("01255000", "01500"), false, true},
                      Showing{"dvbs_carrier_debug_view", testStation("01255000", "01500"), true, true},
                      // The LNB's 18 V and its 22 kHz tone, on the DVB-S2 carrier.
                      Showing{"dvbs2_carrier_lnb_and_tone",
                              testStation("01268000", "02000", "TestLNBvoltage=18\nTest_22kHz=On\n"), false, true},
                      Showing{"no_carrier", testStation("01300000", "01500"), false, false},
                      // Preset 1 of the file tuned within the set-up (its offset too), then the station.
                      Showing{"preset_1_then_station",
                              testStation("01255000", "01500", "",
                                          "[VortlexFreqPresetButtons]\nFreq1Value=01280000\nFreq1Offset=-00000100\n"),
                              true, true},
                      // Preset 1 of the defaults alone: no test station.
                      Showing{"preset_1_default", "[TestStation]\nTestFrequency=none\n", false, true},
                      Showing{"no_test_station_debug_view", TickedWindow::kNoStation, true, false}),
    [](const ::testing::TestParamInfo<Showing>& i) { return std::string(i.param.name); });

// A sweep step asked as soon as the window is shown, and an operator's station entry: each reads
// or sets the chip only once the whole showing is made, its writes following all of it, as in
// place (the entry is not undone by the test station's tuning).
TEST(ScannerFirstShowOnBusThread, WorkAskedAtOnceFollowsTheShowing) {
    const Showing s{"dvbs_carrier", testStation("01255000", "01500"), false, true};
    const std::string noOffset = "00000000";
    const struct {
        const char* name;
        std::function<void(scanner::TfrmMain&)> atOnce;
    } asked[] = {
        {"sweep step", [](scanner::TfrmMain& f) { f.sweepPanel()->AfficheScan(); }},
        {"station entry", [&](scanner::TfrmMain& f) { f.receivePanel()->DetectStation(1268000, 2000, &noOffset); }},
    };
    const std::size_t plain = firstShow(false, s).shown.writes.size();
    for (const auto& a : asked) {
        SCOPED_TRACE(a.name);
        const Shown inPlace = firstShow(false, s, a.atOnce);
        ASSERT_GT(inPlace.shown.writes.size(), plain);  // it writes to the chip
        expectSameWindow(firstShow(true, s, a.atOnce), inPlace);
    }
}

}  // namespace
