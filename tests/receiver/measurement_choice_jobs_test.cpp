// The measurement's constellation and error-counter choices and the tuning's search algorithm,
// worked by the operator with the receiver's bus thread running: their chip work runs on the bus
// thread (in turn with the other bus work), so the window's thread makes no USB transfer for them,
// and the chip, the panels and the log end as they do with no bus thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QRadioButton>

#include "common/tuning/CarrierSearch.h"
#include "controls/RadioGroup.h"
#include "receiver/Measurement.h"
#include "receiver/Tuning.h"
#include "sim/chips/SimDemodulator.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"

using receiver::TfrmMain;
using namespace bustest;
namespace vt = vortle::tuning;

namespace {

using Operation = std::function<void(TfrmMain&)>;

// What an operation left: the chip's writes and the log lines since it began, and what the
// choices, the panels and the state show of it.
struct Seen {
    std::vector<sim::SimDemodulator::Write> writes;
    std::vector<std::string> lines;
    int constellMode = 0, pointOfMeasure = 0, nosSpeed = 0, dvbsType = 0, dvbs2Type = 0, eventCount = 0;
    int constellShown = 0, pointShown = 0, nosShown = 0, dvbsShown = 0, dvbs2Shown = 0, eventShown = 0;
    std::string errCtrl1, errCtrl2, error1Label;
    int searchAlgorithm = 0, algorithmShown = 0, searchCounter = 0;
    bool warmScan = false, warmStart = false;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{" << s.writes.size() << " writes, " << s.lines.size() << " lines, constell " << s.constellMode << "/"
        << s.pointOfMeasure << "/" << s.nosSpeed << " shown " << s.constellShown << "/" << s.pointShown << "/"
        << s.nosShown << ", errors " << s.dvbsType << "/" << s.dvbs2Type << "/" << s.eventCount << " shown "
        << s.dvbsShown << "/" << s.dvbs2Shown << "/" << s.eventShown << " '" << s.errCtrl1 << "' '" << s.errCtrl2
        << "' '" << s.error1Label << "', algorithm " << s.searchAlgorithm << " shown " << s.algorithmShown
        << ", search " << s.searchCounter << ", warm " << s.warmScan << s.warmStart << "}";
}

Seen seen(rcvtest::Window& w, std::size_t linesBefore) {
    vortle::rx::ReceiverCore& core = w.frm->core();
    const vortle::rx::MeasurementChoices& c = core.measurement().choices();
    const vortle::rx::MeasurementSnapshot& m = core.measurement().snapshot();
    const receiver::Measurement& mw = w.frm->measurement();
    const receiver::Tuning& tw = w.frm->tuning();
    Seen s;
    s.writes = w.demod()->writeLog();
    s.lines = bustest::LinesFrom(w.memo(), linesBefore);
    s.constellMode = c.constellMode;
    s.pointOfMeasure = c.pointOfMeasure;
    s.nosSpeed = c.nosSpeed;
    s.dvbsType = c.dvbsErrorType;
    s.dvbs2Type = c.dvbs2ErrorType;
    s.eventCount = c.eventCount;
    s.constellShown = mw.RgConstellMode->ItemIndex();
    s.pointShown = mw.RgPointMeasure->ItemIndex();
    s.nosShown = mw.RgNOSspeed->ItemIndex();
    s.dvbsShown = mw.ErrTypeGroupDVBS->ItemIndex();
    s.dvbs2Shown = mw.ErrTypeGroupDVBS2->ItemIndex();
    s.eventShown = mw.NbrOfEventGrp->ItemIndex();
    s.errCtrl1 = m.errCtrl1;
    s.errCtrl2 = m.errCtrl2;
    s.error1Label = m.error1Label;
    s.searchAlgorithm = core.tuning().panel().searchAlgorithm;
    s.algorithmShown = tw.AlgoDeRecherche->ItemIndex();
    s.searchCounter = core.state().SearchCounter;
    s.warmScan = tw.WarmScanCheck->isChecked();
    s.warmStart = core.state().WarmStartFlag;
    return s;
}

// The operator clicks an item of a group.
void click(controls::TRadioGroup* g, int item) {
    if (QRadioButton* b = g->Buttons(item)) b->click();
}

struct Case {
    const char* what;
    Operation before;  // sets the scene (not measured)
    Operation operation;
};

using Made = BothWays<Seen>;

// The operation made with no bus thread, then with the bus thread held while it is made.
Made make(const Case& c, bool debug) {
    BothWaysScene scene;
    scene.debug = debug;
    scene.before = c.before;
    return MakeBothWays<Seen>(scene, c.operation, seen);
}

}  // namespace

// Each choice: no USB on the window's thread, then the same chip writes in the same order, the
// same log lines and the same displays as with no bus thread (with the debug panel too, whose
// read-backs of the error counters' control registers the steps carry).
TEST(MeasurementChoiceJobs, RunOnTheBusThreadAndEndAsWithoutOne) {
    const auto dvbs2 = [](TfrmMain& f) { f.core().tuning().chooseDvbMode(vt::DvbModeS2); };
    const Case cases[] = {
        {"constellation mode", {}, [](TfrmMain& f) { click(f.measurement().RgConstellMode, 2); }},
        {"point of measure", {}, [](TfrmMain& f) { click(f.measurement().RgPointMeasure, 3); }},
        {"NOS speed", {}, [](TfrmMain& f) { click(f.measurement().RgNOSspeed, 5); }},
        // Two choices at once: both written, in the order made.
        {"constellation mode then NOS speed", {}, [](TfrmMain& f) {
             click(f.measurement().RgConstellMode, 1);
             click(f.measurement().RgNOSspeed, 2);
             click(f.measurement().RgConstellMode, 3);
         }},
        {"DVB-S error type", {}, [](TfrmMain& f) { click(f.measurement().ErrTypeGroupDVBS, 0); }},
        {"DVB-S2 error type", dvbs2, [](TfrmMain& f) { click(f.measurement().ErrTypeGroupDVBS2, 0); }},
        {"event count", {}, [](TfrmMain& f) { click(f.measurement().NbrOfEventGrp, 3); }},
        {"event count in DVB-S2", dvbs2, [](TfrmMain& f) { click(f.measurement().NbrOfEventGrp, 4); }},
        {"search algorithm warm", {}, [](TfrmMain& f) { click(f.tuning().AlgoDeRecherche, vt::AlgoWarmStart); }},
        {"search algorithm cold, then warm", {}, [](TfrmMain& f) {
             click(f.tuning().AlgoDeRecherche, vt::AlgoColdStart);
             click(f.tuning().AlgoDeRecherche, vt::AlgoWarmStart);
         }},
        // The box writes the algorithm and searches again.
        {"warm scan on", {}, [](TfrmMain& f) { f.tuning().WarmScanCheck->click(); }},
        {"warm scan off", [](TfrmMain& f) { f.tuning().WarmScanCheck->click(); },
         [](TfrmMain& f) { f.tuning().WarmScanCheck->click(); }},
        // A search algorithm chosen while the warm scan's search is not yet made.
        {"warm scan on, then an algorithm", {}, [](TfrmMain& f) {
             f.tuning().WarmScanCheck->click();
             click(f.tuning().AlgoDeRecherche, vt::AlgoColdStart);
         }},
    };
    for (const bool debug : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (debug ? " (debug)" : ""));
            const Made m = make(c, debug);
            ASSERT_EQ(m.failed, "");
            EXPECT_FALSE(m.expected.writes.empty()) << "the choice writes nothing to the chip";
            EXPECT_EQ(m.windowTransfers, 0) << "the choice used the bus on the window's thread";
            EXPECT_EQ(m.got, m.expected);
        }
    }
}
