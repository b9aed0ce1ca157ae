// The receive path's tuning with the scanner's bus thread running for real: the search again that
// a lost lock asks for is made there (no USB transfer on the window's thread) and leaves the
// window as the same search made in place; a retune never decides on a tick's reading made before
// it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/scanner/ReceiveTickWindow.h"

namespace {

using scanner::ReceiveLamp;
using scanner::ReceiveMeasurement;
using scannertest::Carrier;
using scannertest::Seen;
using scannertest::TickedWindow;

class ScannerSearchAgainOnBusThread : public ::testing::TestWithParam<Carrier> {};

// Locked on the carrier, then tuned where no carrier is: the ticks lose the lock and the window's
// own search again follows, with and without the bus thread.
TEST_P(ScannerSearchAgainOnBusThread, NoUsbOnTheWindowsThreadAndTheSameWindowAsInPlace) {
    const Carrier& c = GetParam();
    Seen expected, got;
    {
        TickedWindow inPlace(false, c.panels, true);
        ASSERT_TRUE(inPlace.ready());
        std::string failed;
        expected = scannertest::run(inPlace, c, failed);
        ASSERT_EQ(failed, "");
        ASSERT_GE(expected.reSearches, 1) << "no lock was lost";
        EXPECT_GT(inPlace.windowUsb, 0);
    }
    TickedWindow threaded(true, c.panels, true);
    ASSERT_TRUE(threaded.ready());
    ASSERT_TRUE(threaded.frm->busWorker()->Threaded());
    std::string failed;
    got = scannertest::run(threaded, c, failed);
    ASSERT_EQ(failed, "");
    EXPECT_EQ(got.reSearches, expected.reSearches);
    EXPECT_EQ(threaded.windowUsb, 0) << "the ticks or the search again used the bus on the window's thread";
    EXPECT_EQ(got.lines, expected.lines);
    for (const auto& [name, text] : expected.shown) {
        const auto g = got.shown.find(name);
        EXPECT_TRUE(g != got.shown.end() && g->second == text)
            << name << ": " << (g == got.shown.end() ? "(none)" : g->second) << " instead of " << text;
    }
    EXPECT_EQ(got.writes, expected.writes);
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Carriers, ScannerSearchAgainOnBusThread,
                         ::testing::Values(Carrier{"dvbs", 1255000, 1500, false, {}},
                                           // With the debug view: the derotator start's read-outs.
                                           Carrier{"dvbs2_panels", 1268000, 2000, true, {}}),
                         [](const ::testing::TestParamInfo<Carrier>& i) { return std::string(i.param.name); });

// A retune made while a tick's reading, made on the carrier just as the lock comes, waits to be
// shown: that reading is never decided on (the lock lamps stay dark until a reading made after the
// retune finds a lock).
struct Retune {
    const char* name;
    std::function<void(TickedWindow&)> make;
};

class ScannerRetune : public ::testing::TestWithParam<Retune> {};

TEST_P(ScannerRetune, ATickReadingMadeBeforeItIsNotDecidedOn) {
    // The ticks after the tuning until the first that finds the lock.
    int ticksToLock = 0;
    {
        TickedWindow count(true, false);
        ASSERT_TRUE(count.ready());
        count.tune(1255000, 1500);
        while (!count.locked() && ticksToLock < 30) {
            ASSERT_TRUE(count.tick());
            ++ticksToLock;
        }
        ASSERT_TRUE(count.locked());
    }
    TickedWindow w(true, false);
    ASSERT_TRUE(w.ready());
    w.tune(1255000, 1500);
    for (int i = 1; i < ticksToLock; ++i) ASSERT_TRUE(w.tick());
    ASSERT_FALSE(w.locked());
    // The tick that finds the lock: its reading made, its result still to be shown.
    w.clock.advance(200000);
    w.m().AfficheMesuresP2();
    {
        testsupport::BusGate gate(*w.frm->busWorker());
        ASSERT_TRUE(gate.reached());
        GetParam().make(w);
    }
    ASSERT_TRUE(testsupport::Drained(*w.frm->busWorker(), vortle::MainThreadCalls::instance()));
    EXPECT_FALSE(w.locked()) << "the lock was decided on a reading made before the retune";
    EXPECT_FALSE(w.m().lampOn(ReceiveLamp::CarLock));
}

INSTANTIATE_TEST_SUITE_P(
    Retunes, ScannerRetune,
    ::testing::Values(Retune{"station_elsewhere",
                             [](TickedWindow& w) {
                                 const std::string noOffset = "00000000";
                                 w.frm->receivePanel()->DetectStation(1300000, 1500, &noOffset);
                             }},
                      Retune{"search_start", [](TickedWindow& w) { w.frm->receivePanel()->tuning().StartSearchClickP2(); }},
                      Retune{"search_again", [](TickedWindow& w) { w.frm->receivePanel()->tuning().OneSearchClickP2(); }}),
    [](const ::testing::TestParamInfo<Retune>& i) { return std::string(i.param.name); });

}  // namespace
