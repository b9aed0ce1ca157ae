// The DVB mode's choices with the receiver's bus thread running: the code rate, the DVB mode and
// the FEC values are made as tuning jobs (their bus steps, then the search or request they end
// with), so the window's thread makes no USB transfer for them, and the chip, the panels and the
// log end as they do with no bus thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "hwaccess/regmaps/Registers.h"
#include "sim/chips/SimDemodulator.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"

using receiver::TfrmMain;
using namespace bustest;
namespace vt = vortle::tuning;

namespace {

using Tuning = vortle::rx::TuningCore;
using Operation = std::function<void(Tuning&)>;

// What an operation left: the chip's writes and the log lines since it began, and what the panels
// and the state show of it.
struct Seen {
    std::vector<sim::SimDemodulator::Write> writes;
    std::vector<std::string> lines;
    int searchCounter = 0;
    std::string searchCount, prvit, codeRate, cnNeeded, stopClk1, stopClk2, infoProgram;
    bool cnNeededShown = false;
    int aclc = 0, agc2Ref = 0, bclcBar = 0, aclcBar = 0, fecApplications = 0;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{" << s.writes.size() << " writes, " << s.lines.size() << " lines, search " << s.searchCounter << " '"
        << s.searchCount << "', prvit '" << s.prvit << "', rate '" << s.codeRate << "', C/N '" << s.cnNeeded << "' "
        << s.cnNeededShown << ", stop clocks '" << s.stopClk1 << "' '" << s.stopClk2 << "', '" << s.infoProgram
        << "', ACLC " << s.aclc << ", AGC2 " << s.agc2Ref << ", bars " << s.aclcBar << "/" << s.bclcBar
        << ", applied " << s.fecApplications << "}";
}

Seen seen(rcvtest::Window& w, std::size_t linesBefore) {
    vortle::rx::ReceiverCore& core = w.frm->core();
    const vortle::rx::TuningPanel& p = core.tuning().panel();
    const vortle::rx::MeasurementSnapshot& m = core.measurement().snapshot();
    const vortle::rx::ExpertControls& x = core.expert().controls();
    Seen s;
    s.writes = w.demod()->writeLog();
    s.lines = bustest::LinesFrom(w.memo(), linesBefore);
    s.searchCounter = core.state().SearchCounter;
    s.searchCount = p.searchCount;
    s.prvit = p.prvit;
    s.codeRate = m.codeRate;
    s.cnNeeded = m.cnNeeded;
    s.cnNeededShown = m.cnNeededShown;
    s.stopClk1 = m.stopClk1;
    s.stopClk2 = m.stopClk2;
    s.infoProgram = core.state().InfoProgramTxt;
    s.aclc = core.state().Aclc;
    s.agc2Ref = x.value("AGC2RefBar");
    s.aclcBar = x.value("TrackBarACLCe");
    s.bclcBar = x.value("TrackBarBCLCe");
    s.fecApplications = p.fecApplications;
    return s;
}

struct Case {
    const char* what;
    Operation before;  // sets the scene (not measured)
    Operation operation;
    // The k-th chip write of the operation refused (0: none), found as the first write of this
    // register in the operation made with no bus thread.
    std::uint16_t refused = 0;
    int searches = 1;  // the searches it makes (-1: not counted here)
};

using Made = BothWays<Seen>;

int firstWriteOf(const std::vector<sim::SimDemodulator::Write>& writes, std::uint16_t reg) {
    for (std::size_t i = 0; i < writes.size(); ++i)
        if (writes[i].reg == reg) return static_cast<int>(i) + 1;
    return 0;
}

Made Failed(const char* why) {
    Made m;
    m.failed = why;
    return m;
}

// The operation made with no bus thread, then with the bus thread held while it is made: what it
// left in each.
Made make(const Case& c, bool debug) {
    int refusedAt = 0;
    if (c.refused) {
        // Where the refused write falls: found in a run of its own.
        rcvtest::Window probe(rcvtest::kProBox);
        if (probe.frm->FormCreate() != TfrmMain::StartResult::Running) return Failed("the probe did not start");
        probe.frm->core().panels.debug = debug;
        if (c.before) c.before(probe.frm->core().tuning());
        probe.demod()->clearWriteLog();
        c.operation(probe.frm->core().tuning());
        refusedAt = firstWriteOf(probe.demod()->writeLog(), hw::reg::OnPath(c.refused, probe.frm->core().state().PathOffset));
        if (refusedAt == 0) return Failed("the refused register is not written");
    }
    BothWaysScene scene;
    scene.debug = debug;
    if (c.before) scene.before = [&c](TfrmMain& f) { c.before(f.core().tuning()); };
    if (refusedAt) scene.armed = [refusedAt](rcvtest::Window& w) { w.demod()->failWriteAt(refusedAt); };
    return MakeBothWays<Seen>(scene, [&c](TfrmMain& f) { c.operation(f.core().tuning()); }, seen);
}

}  // namespace

// Each operation: no USB on the window's thread, then the same chip writes in the same order, the
// same log lines and the same displays as with no bus thread (with the debug panel, whose lines
// and read-backs the steps carry too).
TEST(DvbModeJobs, RunOnTheBusThreadAndEndAsWithoutOne) {
    const auto dvbs = [](Tuning& t) { t.chooseDvbMode(vt::DvbModeS); };
    const auto dvbs2 = [](Tuning& t) { t.chooseDvbMode(vt::DvbModeS2); };
    const Case cases[] = {
        {"DVB-S code rate 3/4", {}, [](Tuning& t) { t.chooseDvbsRate(3); }},
        {"DVB-S code rate 3/4 in DVB-S", dvbs, [](Tuning& t) { t.chooseDvbsRate(3); }},
        {"DVB-S code rate back to all", [](Tuning& t) { t.chooseDvbsRate(3); }, [](Tuning& t) { t.chooseDvbsRate(0); }},
        {"DVB-S2 short frames", dvbs2, [](Tuning& t) { t.chooseFrame(1); }},
        {"DVB-S2 8PSK rate", dvbs2, [](Tuning& t) { t.chooseS2Rate(1, 2); }},
        // The manual DVB-S2 choice: the modulation's and the frame's code-rate searches, then the request.
        {"manual FEC in DVB-S2", dvbs2, [](Tuning& t) { t.chooseFecMode(1); }, 0, -1},
        {"DVB mode DVB-S2", {}, dvbs2},
        {"DVB mode DVB-S", dvbs2, dvbs},
        {"DVB mode back to auto", dvbs2, [](Tuning& t) { t.chooseDvbMode(vt::DvbModeAuto); }},
        {"DVB mode DVB-S2 with the manual FEC", [](Tuning& t) { t.chooseDvbMode(vt::DvbModeS); t.chooseFecMode(1); },
         dvbs2, 0, -1},
        {"manual FEC in DVB-S", dvbs, [](Tuning& t) { t.chooseFecMode(1); }},
        {"FEC back to auto", [](Tuning& t) { t.chooseDvbMode(vt::DvbModeS); t.chooseFecMode(1); },
         [](Tuning& t) { t.chooseFecMode(0); }, 0, 2},  // the FEC values' request, then the DVB mode's
        {"the FEC values applied", {}, [](Tuning& t) { t.setSTV0903FECvalues(); }},
        {"a code-rate box clicked", dvbs, [](Tuning& t) { t.fecBoxClicked(vortle::rx::FecBoxGroup::CodeRate, 3, false); }},
        {"the FEC values read back", dvbs2, [](Tuning& t) { t.getSTV0903FECvalues(); }, 0, 0},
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
            EXPECT_EQ(m.got, m.expected);
        }
    }
}

// A step whose write fails ends the operation there, as the handler returns there: no search
// after it, nothing it shows after that step.
TEST(DvbModeJobs, AFailedStepEndsTheOperationThere) {
    const Case cases[] = {
        {"the Viterbi punctures of a DVB-S code rate", {}, [](Tuning& t) { t.chooseDvbsRate(3); }, hw::reg::PRVIT},
        {"the demodulator's mode of DVB-S2", {}, [](Tuning& t) { t.chooseDvbMode(vt::DvbModeS2); }, hw::reg::DMDCFGMD},
        {"the Viterbi punctures of the FEC values", {}, [](Tuning& t) { t.setSTV0903FECvalues(); }, hw::reg::PRVIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Made m = make(c, true);
        ASSERT_EQ(m.failed, "");
        EXPECT_EQ(m.windowTransfers, 0);
        EXPECT_EQ(m.got.searchCounter, m.searchesBefore) << "a search followed the failed write";
        EXPECT_EQ(m.got, m.expected);
    }
}

// Two code rates in quick succession: the second job takes the place of the first not yet
// started; the first one's writes are still made, once, before the second's, each followed by its
// search (as the two made with no bus thread), the second's counted from where the first's left.
TEST(DvbModeJobs, TheLatestCodeRateWinsWithoutLosingTheWritesOfTheOneBefore) {
    RunningWindow r(rcvtest::kProBox);
    ASSERT_TRUE(r.started());
    ASSERT_TRUE(r.settle());
    Tuning& tuning = r.tuning();
    const int counted = r.core().state().SearchCounter;
    r.w.demod()->clearWriteLog();
    {
        BusyBus held(r.bus(), r.calls());
        ASSERT_TRUE(held.busy());
        const auto t0 = r.transfers();
        tuning.chooseDvbsRate(1);
        tuning.chooseDvbsRate(3);
        EXPECT_EQ(r.transfers(), t0);
    }
    ASSERT_TRUE(r.settle());
    EXPECT_EQ(r.core().state().SearchCounter, counted + 2) << "not the two searches, one after the other";
    const std::uint16_t prvit = hw::reg::OnPath(hw::reg::PRVIT, r.core().state().PathOffset);
    std::vector<std::uint8_t> punctures;
    for (const auto& w : r.w.demod()->writeLog())
        if (w.reg == prvit) punctures.push_back(w.value);
    EXPECT_EQ(punctures, (std::vector<std::uint8_t>{vt::PunctureMask(1), vt::PunctureMask(3)}));
    EXPECT_EQ(r.w.demod()->reg(prvit), vt::PunctureMask(3));
    EXPECT_EQ(r.core().measurement().snapshot().codeRate, "3/4");
}
