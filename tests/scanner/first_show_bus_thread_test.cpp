// The scanner's first showing with its bus thread running: the receive path's set-up is made on
// the window's thread, the test station's tuning on the bus thread (no USB transfer of it on the
// window's thread), and the window ends as when all of it is made in place, right after the
// showing and once the ticks have looked for the lock; a sweep started at once follows the whole
// set-up and tuning on the chip.
#include <gtest/gtest.h>

#include <QPushButton>

#include <string>
#include <vector>

#include "scanner/SweepPanel.h"
#include "tests/scanner/ReceiveTickWindow.h"

namespace {

using scannertest::Seen;
using scannertest::TickedWindow;

struct Station {
    const char* name;
    std::string ini;
    bool locks;  // the station is on a carrier
};

std::string testStation(const char* kHz, const char* srKs, const char* extra = "") {
    return std::string("[TestStation]\nTestFrequency=") + kHz + "\nTestOffset=00000000\nTestSymbolRate=" + srKs +
           "\nTestFplug=A\n" + extra + "[VortlexFreqPresetButtons]\nFreq1Value=none\n";
}

// How one first showing went: the window's thread's USB transfers while show() ran (the bus thread
// held meanwhile, when there is one) and after it until the jobs were shown; the chip's writes at
// show()'s end; the window right after, and after the ticks.
struct Shown {
    long windowUsbInShow = 0, windowUsbAfter = 0;
    std::size_t writesInShow = 0;
    Seen shown, ticked;
    bool locked = false;
};

Shown firstShow(bool busThread, const Station& s, bool sweepAtOnce = false) {
    Shown r;
    TickedWindow w(busThread, false, true, s.ini, [&](TickedWindow& t) {
        t.demod()->clearWriteLog();
        {
            std::optional<testsupport::BusGate> gate;
            if (busThread) gate.emplace(*t.frm->busWorker());
            t.usb.reset();
            t.frm->show();
            r.windowUsbInShow = static_cast<long>(t.usb.transfers());
            r.writesInShow = t.demod()->writeLog().size();
            // The sweep started as soon as the window is there: its first step's bus work.
            if (sweepAtOnce) t.frm->sweepPanel()->AfficheScan();
            t.usb.reset();
        }
        EXPECT_TRUE(testsupport::Drained(*t.frm->busWorker(), vortle::MainThreadCalls::instance()));
        r.windowUsbAfter = static_cast<long>(t.usb.transfers());
        EXPECT_FALSE(t.frm->receivePanel()->tuning().tuningJobPending());
    });
    EXPECT_TRUE(w.ready());
    if (!w.ready()) return r;
    EXPECT_EQ(w.frm->busWorker()->Threaded(), busThread);
    r.shown = w.after();
    if (sweepAtOnce) return r;
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(w.tick());
    r.locked = w.locked();
    r.ticked = w.after();
    return r;
}

class ScannerFirstShowOnBusThread : public ::testing::TestWithParam<Station> {};

TEST_P(ScannerFirstShowOnBusThread, TuningOffTheWindowsThreadAndTheSameWindowAsInPlace) {
    const Station& s = GetParam();
    const Shown inPlace = firstShow(false, s);
    ASSERT_GT(inPlace.windowUsbInShow, 0);
    ASSERT_FALSE(inPlace.shown.writes.empty());
    EXPECT_EQ(inPlace.locked, s.locks);
    const Shown threaded = firstShow(true, s);
    // The set-up's transfers stay on the window's thread; the tuning's are made on the bus thread
    // (none of its chip writes is made while show() runs with the bus thread held), and showing
    // its result makes none.
    EXPECT_LT(threaded.windowUsbInShow, inPlace.windowUsbInShow);
    EXPECT_LT(threaded.writesInShow, inPlace.shown.writes.size());
    EXPECT_EQ(threaded.windowUsbAfter, 0) << "showing the tuning used the bus on the window's thread";
    EXPECT_EQ(scannertest::differing(threaded.shown.shown, inPlace.shown.shown), "");
    EXPECT_EQ(threaded.shown.lines, inPlace.shown.lines);
    EXPECT_EQ(threaded.shown.writes, inPlace.shown.writes);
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
    EXPECT_EQ(threaded.ticked.writes, inPlace.ticked.writes);
}

INSTANTIATE_TEST_SUITE_P(
    Stations, ScannerFirstShowOnBusThread,
    ::testing::Values(Station{"dvbs_carrier", testStation("01255000", "01500"), true},
                      // The LNB's 18 V and its 22 kHz tone, on the DVB-S2 carrier.
                      Station{"dvbs2_carrier_lnb_and_tone",
                              testStation("01268000", "02000", "TestLNBvoltage=18\nTest_22kHz=On\n"), true},
                      Station{"no_carrier", testStation("01300000", "01500"), false},
                      // No test station: the symbol-rate entry alone is tuned.
                      Station{"no_test_station", TickedWindow::kNoStation, false}),
    [](const ::testing::TestParamInfo<Station>& i) { return std::string(i.param.name); });

// A sweep step asked as soon as the window is shown reads the chip only once the test station is
// tuned: its writes follow all of the first showing's, as in place.
TEST(ScannerFirstShowOnBusThread, SweepStepFollowsTheTuning) {
    const Station s{"dvbs_carrier", testStation("01255000", "01500"), true};
    const Shown inPlace = firstShow(false, s, true);
    const Shown threaded = firstShow(true, s, true);
    // The step writes to the chip.
    ASSERT_GT(inPlace.shown.writes.size(), firstShow(false, s).shown.writes.size());
    EXPECT_EQ(threaded.shown.writes, inPlace.shown.writes);
    EXPECT_EQ(scannertest::differing(threaded.shown.shown, inPlace.shown.shown), "");
}

}  // namespace
