// The receive path's measurement tick with the scanner's bus thread running for real: while the
// lock is found, kept, lost and absent, the window's thread makes no USB transfer for it, and the
// ticks leave the panels, the lamps, the lines and the chip as the same ticks made in place leave
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/scanner/ReceiveTickWindow.h"

namespace {

using scanner::ReceiveMeasurement;
using scannertest::Carrier;
using scannertest::Seen;
using scannertest::TickedWindow;

class ScannerTickOnBusThread : public ::testing::TestWithParam<Carrier> {};

TEST_P(ScannerTickOnBusThread, NoUsbOnTheWindowsThreadAndTheSameDisplaysAsInPlace) {
    const Carrier& c = GetParam();
    Seen expected, got;
    {
        TickedWindow inPlace(false, c.panels);
        ASSERT_TRUE(inPlace.ready());
        ASSERT_FALSE(inPlace.frm->busWorker()->Threaded());
        std::string failed;
        expected = run(inPlace, c, failed);
        ASSERT_EQ(failed, "");
        // The scene crossed what it is meant to: the thread released and held, a search asked.
        EXPECT_GE(expected.releases, 1);
        EXPECT_GE(expected.holds, 1);
        EXPECT_GE(expected.reSearches, 1);
        EXPECT_GT(inPlace.windowUsb, 0) << "in place the window's thread reads the box";
        for (const std::string& l : c.lines)
            EXPECT_NE(std::find(expected.lines.begin(), expected.lines.end(), l), expected.lines.end()) << l;
    }
    TickedWindow threaded(true, c.panels);
    ASSERT_TRUE(threaded.ready());
    ASSERT_TRUE(threaded.frm->busWorker()->Threaded());
    std::string failed;
    got = run(threaded, c, failed);
    ASSERT_EQ(failed, "");
    EXPECT_EQ(threaded.windowUsb, 0) << "the tick used the bus on the window's thread";
    EXPECT_EQ(got.lines, expected.lines);
    for (const auto& [name, text] : expected.shown) {
        const auto g = got.shown.find(name);
        EXPECT_TRUE(g != got.shown.end() && g->second == text)
            << name << ": " << (g == got.shown.end() ? "(none)" : g->second) << " instead of " << text;
    }
    EXPECT_EQ(got.shown.size(), expected.shown.size());
    EXPECT_EQ(got.writes, expected.writes);
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Carriers, ScannerTickOnBusThread,
                         ::testing::Values(
                             // DVB-S 3/4 with no panel shown.
                             Carrier{"dvbs", 1255000, 1500, false, {}},
                             // DVB-S2 8PSK 2/3 with the debug view (LDPC switch, FEC values, MODCOD,
                             // delineator read-backs) and the extra and derotator panels.
                             Carrier{"dvbs2_panels", 1268000, 2000, true,
                                     {"debug: Set registres des fec DVBS2 du STV0910 tous \xC3\xA0 ON => MODCOSLST=$00",
                                      "debug: lecture du registre PRVIT fait par GetSTV0903 fec values",
                                      "debug: affichage du FEC, modcod et roll off", "s2 loops read"}}),
                         [](const ::testing::TestParamInfo<Carrier>& i) { return std::string(i.param.name); });

// The window goes while a tick's reading waits behind other bus work: the bus thread ends before
// the box and the stream thread go, and the reading is never shown.
TEST(ScannerTickOnBusThread, AReadingStillQueuedWhenTheWindowGoesIsDropped) {
    TickedWindow w(true, true);
    ASSERT_TRUE(w.ready());
    w.tune(1255000, 1500);
    {
        testsupport::BusGate gate(*w.frm->busWorker());
        ASSERT_TRUE(gate.reached());
        w.clock.advance(200000);
        w.m().AfficheMesuresP2();
        EXPECT_TRUE(w.frm->busWorker()->Pending(ReceiveMeasurement::kTickReadJob));
    }
    w.frm.reset();
    vortle::MainThreadCalls::instance().serve();
}

}  // namespace
