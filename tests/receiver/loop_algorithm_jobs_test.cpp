// The carrier-loop and derotator algorithms with the receiver's bus thread running: a choice is made
// as a tuning job (the loop registers, the derotator read-out, the search again when the signal is
// not locked), and so is a request or a symbol rate made while the carrier-loop algorithm is not
// "native" (its search puts it there, with that choice's writes and search again in their place).
// The window's thread makes no USB transfer for them, and the chip, the panels and the log end as
// they do with no bus thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sim/chips/SimDemodulator.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"

using receiver::TfrmMain;
using namespace bustest;

namespace {

using Tuning = vortle::rx::TuningCore;
using Operation = std::function<void(Tuning&)>;

// What an operation left: the chip's writes and the log lines since it began, and what the panels
// and the state show of it.
struct Seen {
    std::vector<sim::SimDemodulator::Write> writes;
    std::vector<std::string> lines;
    int searchCounter = 0, searchAlgorithm = -1, derotatorAlgorithm = -1, carrierLoopAlgorithm = -1;
    std::string searchCount, reSearchCount, car2cfg, carcfg, frequencyAsked;
    int rgAlgo = -1;
    bool searching = false;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{" << s.writes.size() << " writes, " << s.lines.size() << " lines, search " << s.searchCounter << " '"
        << s.searchCount << "' '" << s.reSearchCount << "', algorithms " << s.searchAlgorithm << "/"
        << s.derotatorAlgorithm << "/" << s.carrierLoopAlgorithm << ", CARCFG '" << s.carcfg << "' CAR2CFG '"
        << s.car2cfg << "' RgAlgo " << s.rgAlgo << ", asked '" << s.frequencyAsked << "'"
        << (s.searching ? ", searching" : "") << "}";
}

Seen seen(rcvtest::Window& w, std::size_t linesBefore) {
    vortle::rx::ReceiverCore& core = w.frm->core();
    const vortle::rx::TuningPanel& p = core.tuning().panel();
    const vortle::rx::ExpertControls& x = core.expert().controls();
    Seen s;
    s.writes = w.demod()->writeLog();
    s.lines = bustest::LinesFrom(w.memo(), linesBefore);
    s.searchCounter = core.state().SearchCounter;
    s.searchAlgorithm = p.searchAlgorithm;
    s.derotatorAlgorithm = p.derotatorAlgorithm;
    s.carrierLoopAlgorithm = p.carrierLoopAlgorithm;
    s.searchCount = p.searchCount;
    s.reSearchCount = p.reSearchCount;
    s.frequencyAsked = p.frequencyAsked;
    s.searching = p.searching;
    s.carcfg = x["CARCFGtxt"].text();
    s.car2cfg = x["CAR2CFGtxt"].text();
    s.rgAlgo = x.value("RgAlgo");
    return s;
}

struct Case {
    const char* what;
    Operation before;  // sets the scene (not measured)
    Operation operation;
    int searches = 1;  // the searches it makes (-1: not counted here)
};

using Made = BothWays<Seen>;

// The operation made with no bus thread, then with the bus thread held while it is made.
Made make(const Case& c, bool debug) {
    BothWaysScene scene;
    scene.debug = debug;
    if (c.before) scene.before = [&c](TfrmMain& f) { c.before(f.core().tuning()); };
    return MakeBothWays<Seen>(scene, [&c](TfrmMain& f) { c.operation(f.core().tuning()); }, seen);
}

}  // namespace

// Each operation: no USB on the window's thread, a tuning job posted, then the same chip writes in
// the same order, the same log lines and the same displays as with no bus thread (with the debug
// panel too).
TEST(LoopAlgorithmJobs, RunOnTheBusThreadAndEndAsWithoutOne) {
    using vortle::rx::Change;
    const auto loopOff = [](Tuning& t) { t.chooseCarrierLoopAlgorithm(0, Change::Always); };
    const Case cases[] = {
        // The choices: the loop registers, the derotator read-out, then the search again.
        {"carrier-loop algorithm CNR>7dB", {}, loopOff},
        {"carrier-loop algorithm back to native", loopOff, [](Tuning& t) { t.chooseCarrierLoopAlgorithm(2, Change::Always); }},
        {"derotator algorithm citroen1", {}, [](Tuning& t) { t.chooseDerotatorAlgorithm(1, Change::Always); }},
        {"derotator then carrier-loop algorithm in a row",
         {},
         [](Tuning& t) {
             t.chooseDerotatorAlgorithm(2, Change::Always);
             t.chooseCarrierLoopAlgorithm(1, Change::Always);
         },
         2},
        // A request and a symbol rate with the algorithm not native: the search's start puts it
        // there (its writes, its search again), then goes on.
        {"request with the carrier loop CNR<7dB", [](Tuning& t) { t.chooseCarrierLoopAlgorithm(1, Change::Always); },
         [](Tuning& t) { t.enterFrequency(t.panel().frequencyText, t.panel().offsetText); }, -1},
        // Refused: no search, the algorithm stays as chosen.
        {"refused request with the carrier loop CNR<7dB",
         [](Tuning& t) { t.chooseCarrierLoopAlgorithm(1, Change::Always); }, [](Tuning& t) { t.tuneTo(10491000); }, 0},
        {"symbol rate with the carrier loop CNR>7dB", loopOff, [](Tuning& t) { t.setSymbolRate(1000); }, -1},
    };
    for (const bool debug : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (debug ? " (debug)" : ""));
            const Made m = make(c, debug);
            ASSERT_EQ(m.failed, "");
            EXPECT_EQ(m.windowTransfers, 0) << "the operation used the bus on the window's thread";
            EXPECT_TRUE(m.posted);
            if (c.searches >= 0) {
                EXPECT_EQ(m.got.searchCounter, m.searchesBefore + c.searches);
            }
            EXPECT_EQ(m.got.writes, m.expected.writes);
            EXPECT_EQ(m.got.lines, m.expected.lines);
            EXPECT_EQ(m.got, m.expected);
        }
    }
}
