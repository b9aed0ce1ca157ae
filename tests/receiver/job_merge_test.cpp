// Tuning jobs that meet: an operation asked while the job of another waits its turn takes its
// place and carries it whole, ahead of its own steps (its request, its searches, its writes made
// where they were asked); a job dropped for work on the window's thread has its searches made
// there; a job outdated by a later one shows none of its read-outs; "search done" comes with the
// result of the last job.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/receiver/MeasurementCore.h"
#include "common/receiver/TuningCore.h"
#include "common/tuning/DvbMode.h"
#include "sim/chips/SimDemodulator.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"

using receiver::TfrmMain;
using namespace bustest;
namespace vt = vortle::tuning;

namespace {

using Tuning = vortle::rx::TuningCore;
using Operation = std::function<void(Tuning&)>;

// What two operations left: the chip's writes and the log lines since the first, what the panels
// and the state show of them.
struct Seen {
    std::vector<sim::SimDemodulator::Write> writes;
    std::vector<std::string> lines;
    std::uint32_t frequencyAsked = 0;
    int searchCounter = 0;
    std::string searchCount, frequencyText, codeRate, infoProgram, errCtrl;
    bool searching = false;
    bool operator==(const Seen&) const = default;
};

// Where two write logs or log line lists part (for the failure message).
template <class T>
std::size_t partAt(const std::vector<T>& a, const std::vector<T>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{" << s.writes.size() << " writes, " << s.lines.size() << " lines, asked " << s.frequencyAsked
        << ", searches " << s.searchCounter << " '" << s.searchCount << "'" << (s.searching ? " searching" : "")
        << ", field '" << s.frequencyText << "', rate '" << s.codeRate << "', '" << s.infoProgram << "', errctrl '"
        << s.errCtrl << "'}";
}

Seen seen(rcvtest::Window& w, std::size_t linesBefore) {
    vortle::rx::ReceiverCore& core = w.frm->core();
    const vortle::rx::TuningPanel& p = core.tuning().panel();
    const vortle::rx::MeasurementSnapshot& m = core.measurement().snapshot();
    Seen s;
    s.writes = w.demod()->writeLog();
    s.lines = bustest::LinesFrom(w.memo(), linesBefore);
    s.frequencyAsked = core.state().FrequencyAsked;
    s.searchCounter = core.state().SearchCounter;
    s.searchCount = p.searchCount;
    s.frequencyText = p.frequencyText;
    s.searching = p.searching;
    s.codeRate = m.codeRate;
    s.infoProgram = core.state().InfoProgramTxt;
    s.errCtrl = m.errCtrl1 + " " + m.errCtrl2;
    return s;
}

struct Pair {
    const char* what;
    Operation before;  // sets the scene (its jobs done; not measured)
    Operation first;   // its job waits its turn...
    Operation then;    // ...when this one is asked
    bool thenOnWindowsThread = false;  // work made on the window's thread (it takes the queue over)
    // The second's own line is said when it is asked (a request's), before the lines of the job
    // it carries: the same lines, in another order.
    bool linesInAnyOrder = false;
};

using Made = BothWays<Seen>;

// The two operations made one after the other with no bus thread, then asked while the bus thread
// is held (the first's job not started when the second comes) and left to run.
Made make(const Pair& p, bool debug) {
    BothWaysScene scene;
    scene.debug = debug;
    if (p.before) scene.before = [&p](TfrmMain& f) { p.before(f.core().tuning()); };
    bool firstWaited = true;
    Made made = MakeBothWays<Seen>(
        scene,
        [&](TfrmMain& f) {
            p.first(f.core().tuning());
            if (f.ConstellThread && f.ConstellThread->Threaded())
                firstWaited = f.ConstellThread->Pending(receiver::TConstellThread::TuningJob);
            p.then(f.core().tuning());
        },
        seen);
    if (!firstWaited && made.failed.empty()) made.failed = "the first one's job was not waiting its turn";
    return made;
}

const auto dvbs = [](Tuning& t) { t.chooseDvbMode(vt::DvbModeS); };
const auto dvbs2 = [](Tuning& t) { t.chooseDvbMode(vt::DvbModeS2); };
const auto manualFec = [](Tuning& t) { t.chooseFecMode(1); };
// A frequency 2 MHz above the box's carrier.
const auto aRequest = [](Tuning& t) { t.tuneTo(1257000); };

void check(const Pair& p) {
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(std::string(p.what) + (debug ? " (debug)" : ""));
        const Made m = make(p, debug);
        ASSERT_EQ(m.failed, "");
        if (!p.thenOnWindowsThread) {
            EXPECT_EQ(m.windowTransfers, 0) << "the bus was used on the window's thread";
        }
        EXPECT_FALSE(m.got.searching);
        Made made = m;
        if (p.linesInAnyOrder) {
            std::sort(made.got.lines.begin(), made.got.lines.end());
            std::sort(made.expected.lines.begin(), made.expected.lines.end());
        }
        const std::size_t line = partAt(made.got.lines, made.expected.lines);
        EXPECT_EQ(made.got, made.expected) << "writes part at " << partAt(made.got.writes, made.expected.writes) << ", lines at "
                                     << line << ": '" << (line < made.got.lines.size() ? made.got.lines[line] : "") << "' / '"
                                     << (line < made.expected.lines.size() ? made.expected.lines[line] : "") << "'";
    }
}

}  // namespace

// A DVB-mode or FEC-values job asked while another job waits takes its place and carries it whole,
// ahead of its own steps: the chip gets the waiting job's writes (its search among them) first,
// then the new job's, exactly as with the two made one after the other, and nothing is lost.
TEST(JobMerge, AHandlersJobCarriesTheOneItReplacesWholeAheadOfItsSteps) {
    const Pair pairs[] = {
        {"a code rate (its search), then the DVB mode", {}, [](Tuning& t) { t.chooseDvbsRate(3); }, dvbs2},
        {"the DVB mode (its request), then the FEC values applied", dvbs2, dvbs,
         [](Tuning& t) { t.setSTV0903FECvalues(); }},
        {"the manual FEC in DVB-S2 (its searches, its request), then a code rate", dvbs2, manualFec,
         [](Tuning& t) { t.chooseS2Rate(0, 2); }},
        {"a symbol rate, then the DVB mode", {}, [](Tuning& t) { t.setSymbolRate(1000); }, dvbs2},
        // A job of bus steps alone takes the place of a search as well (it neither runs on the
        // window's thread nor goes before the search).
        {"a search again, then the FEC values read back", dvbs2, [](Tuning& t) { t.OnesearchClick(); },
         [](Tuning& t) { t.getSTV0903FECvalues(); }},
    };
    for (const Pair& p : pairs) check(p);
}

// A tuning request waiting when a handler's job is asked is made first, then the handler's steps
// and its search: the handler works from the frequency just asked.
TEST(JobMerge, ARequestCarriedByAReplacingJobRunsBeforeItsSteps) {
    const Pair pairs[] = {
        {"a request, then a code rate", {}, aRequest, [](Tuning& t) { t.chooseDvbsRate(3); }},
        {"a request, then the DVB mode", {}, aRequest, dvbs2},
        {"a request, then the FEC values applied", dvbs, aRequest, [](Tuning& t) { t.setSTV0903FECvalues(); }},
    };
    for (const Pair& p : pairs) check(p);
}

// A job that asked more than one search or request (the manual FEC choice in DVB-S2: the
// modulation's and the frame's searches, then the request) keeps every one of them when a later
// job takes its place or when work on the window's thread drops it.
TEST(JobMerge, AJobsEarlierSearchesAreMadeWhenItIsReplacedOrDropped) {
    const Pair pairs[] = {
        {"replaced by a request", dvbs2, manualFec, aRequest, false, true},
        {"replaced by a search again", dvbs2, manualFec, [](Tuning& t) { t.OnesearchClick(); }},
        {"dropped for a full search on the window's thread", dvbs2, manualFec,
         [](Tuning& t) { t.setDoppler(!t.panel().doppler); }, true},
    };
    for (const Pair& p : pairs) check(p);
}

// The error counters' type a handler's job writes (the symbol rate's, the DVB mode's: one step
// of theirs) is shown with that job's result only while it is the latest: a job asked after it
// ran, before its result was used, outdates it, and the read-back shows nothing of it until the
// later job's own.
TEST(JobMerge, TheErrorCounterTypeOfAnOutdatedJobIsNotShown) {
    const Operation first = dvbs2;  // the DVB-S2 counters
    const Operation later = dvbs;   // back to the DVB-S ones
    std::string beforeInline, afterFirst, afterBoth;
    {
        rcvtest::Window inline_(rcvtest::kProBox);
        ASSERT_EQ(inline_.frm->FormCreate(), TfrmMain::StartResult::Running);
        inline_.frm->core().panels.debug = true;
        dvbs(inline_.frm->core().tuning());
        auto shown = [&] { return seen(inline_, 0).errCtrl; };
        beforeInline = shown();
        first(inline_.frm->core().tuning());
        afterFirst = shown();
        later(inline_.frm->core().tuning());
        afterBoth = shown();
    }
    ASSERT_NE(afterFirst, beforeInline) << "the first job shows no error counter type of its own";

    RunningWindow r(rcvtest::kProBox);
    ASSERT_TRUE(r.started());
    r.core().panels.debug = true;
    ASSERT_TRUE(r.settle());
    dvbs(r.tuning());
    ASSERT_TRUE(r.settle());
    const std::string before = seen(r.w, 0).errCtrl;
    ASSERT_EQ(before, beforeInline);
    {
        BusyBus held(r.bus(), r.calls());
        ASSERT_TRUE(held.busy());
        first(r.tuning());
        BusGate ran(r.bus());  // holds the thread once the first job has run
        held.open();
        ASSERT_TRUE(ran.reached());
        later(r.tuning());  // waits behind the gate; the first job's result is still to use
        r.calls().serve();  // ...which it is now, outdated
        EXPECT_EQ(seen(r.w, 0).errCtrl, before) << "the outdated job's error counter type was shown";
    }
    ASSERT_TRUE(r.settle());
    EXPECT_EQ(seen(r.w, 0).errCtrl, afterBoth);
}
