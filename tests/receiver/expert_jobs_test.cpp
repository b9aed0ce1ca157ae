// The expert panels' own operations with the receiver's bus thread running: each handler returns
// without a USB transfer on the window's thread (its register work runs on the bus thread, in
// turn), and the chip, the expert read-outs and the log end as they do with no bus thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/receiver/TuningCore.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Tuning.h"
#include "sim/chips/SimDemodulator.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"

using receiver::TfrmMain;
using namespace bustest;

namespace {

using Operation = std::function<void(TfrmMain&)>;

// What an operation left: the chip's writes and the log lines since it began, every expert
// control as the panels draw it, and the measurement's MODCOD read-outs.
struct Seen {
    std::vector<sim::SimDemodulator::Write> writes;
    std::vector<std::string> lines;
    std::map<std::string, std::string> controls;
    std::string codeRate, cnNeeded;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{" << s.writes.size() << " writes:";
    for (const auto& w : s.writes) *os << " " << std::hex << w.reg << "=" << int(w.value) << std::dec;
    *os << "; lines:";
    for (const auto& l : s.lines) *os << " '" << l << "'";
    *os << "; rate '" << s.codeRate << "' C/N '" << s.cnNeeded << "'}";
}

Seen seen(rcvtest::Window& w, std::size_t linesBefore) {
    vortle::rx::ReceiverCore& core = w.frm->core();
    Seen s;
    s.writes = w.demod()->writeLog();
    s.lines = bustest::LinesFrom(w.memo(), linesBefore);
    core.expert().controls().forEach([&](const std::string& name, const vortle::rx::ExpertControl& c) {
        std::ostringstream o;
        o << c.position() << "|" << c.text() << "|" << c.min() << ".." << c.max() << "|" << c.enabled() << c.visible();
        s.controls[name] = o.str();
    });
    s.codeRate = core.measurement().snapshot().codeRate;
    s.cnNeeded = core.measurement().snapshot().cnNeeded;
    return s;
}

// Where the first difference between two runs' controls is (for the failure message).
std::string firstDifference(const Seen& a, const Seen& b) {
    for (const auto& [name, v] : a.controls) {
        const auto it = b.controls.find(name);
        if (it == b.controls.end() || it->second != v)
            return name + ": '" + v + "' vs '" + (it == b.controls.end() ? "-" : it->second) + "'";
    }
    return {};
}

struct Case {
    const char* what;
    Operation operation;
    Operation before = {};  // sets the scene (not measured)
    std::string scenario = rcvtest::kProBox;
};

using Made = BothWays<Seen>;

// The operation made with no bus thread, then with the bus thread held while it is made (the
// debug panel shown).
Made make(const Case& c) {
    BothWaysScene scene;
    scene.scenario = c.scenario;
    scene.debug = true;
    scene.before = c.before;
    // What a job's result posts in its turn (the search again of a derotator loop) is made too.
    scene.settles = 3;
    // Its results are used with the bus thread held again: showing them makes no transfer either.
    scene.useHeld = true;
    return MakeBothWays<Seen>(scene, c.operation, seen);
}

receiver::ExpertPanel& expert(TfrmMain& f) { return f.expert(); }

void bar(TfrmMain& f, const char* name, int v) { expert(f).carrier().bar(name)->setValue(v); }
void group(TfrmMain& f, const char* name, int item) { expert(f).carrier().group(name)->setItemIndex(item); }

}  // namespace

// Every handler of the expert panels: no USB on the window's thread, then the same chip writes in
// the same order, the same read-outs and the same log lines as with no bus thread.
TEST(ExpertJobs, EachHandlerRunsOnTheBusThreadAndEndsAsWithoutOne) {
    const Case cases[] = {
        // AGC, I/Q, equaliser and stream outputs.
        {"AGC1 reference bar", [](TfrmMain& f) { expert(f).AGC1RefBar->setValue(60); }},
        // A bar dragged: each position is written in turn, none dropped, as without a bus thread.
        {"AGC1 reference bar dragged", [](TfrmMain& f) {
             for (int v : {50, 55, 60}) expert(f).AGC1RefBar->setValue(v);
         }},
        {"AGC1 beta bar", [](TfrmMain& f) { expert(f).AGC1betaBar->setValue(3); }},
        {"AGC1 speed", [](TfrmMain& f) { expert(f).RgAGC1Speed->setItemIndex(0); }},
        {"AGC2 coefficient bar", [](TfrmMain& f) { expert(f).AGC2coefBar->setValue(5); }},
        {"AGC2 reference bar", [](TfrmMain& f) { expert(f).AGC2RefBar->setValue(100); }},
        {"AGC2 reference choice", [](TfrmMain& f) { expert(f).rgAGC2ref->setItemIndex(0); },
         [](TfrmMain& f) { expert(f).AGC2RefBar->setValue(100); }},
        {"DC offset compensation", [](TfrmMain& f) { expert(f).RgDCoffsetComp->setItemIndex(2); }},
        {"I/Q amplitude compensation", [](TfrmMain& f) { expert(f).RgIQImbComp->setItemIndex(3); }},
        {"I/Q quadrature compensation", [](TfrmMain& f) { expert(f).RgQuadComp->setItemIndex(2); }},
        {"I/Q mode", [](TfrmMain& f) { expert(f).IQmode->setItemIndex(3); }},
        {"equaliser", [](TfrmMain& f) { expert(f).RgEquaCfg->setItemIndex(3); }},
        {"stream error bit", [](TfrmMain& f) { expert(f).RgTSerrorBit->setItemIndex(0); },
         [](TfrmMain& f) { expert(f).RgTSerrorBit->setItemIndex(1); }},
        {"stream outputs crossed", [](TfrmMain& f) { expert(f).TScroiseBtn->setChecked(true); }},
        {"baseband gain bar", [](TfrmMain& f) { expert(f).TbarBaseBandGain->setValue(4); }},
        {"bandwidth bar", [](TfrmMain& f) { expert(f).TBarBandWidth->setValue(12); }},
        {"Read LNA", [](TfrmMain& f) { emit expert(f).Read_LNA_btn->OnClick(); }},
        // Carrier loop, timing and search.
        {"a derotator loop bar", [](TfrmMain& f) { bar(f, "TrackBarACLCm", 3); }},
        {"a derotator bit", [](TfrmMain& f) { expert(f).carrier().box("bit3")->setChecked(true); }},
        {"a DVB-S2 loop bar", [](TfrmMain& f) { bar(f, "RTCS2alphabar", 4); }},
        {"timing lock rise", [](TfrmMain& f) { bar(f, "TrackBarThRise", 100); }},
        {"KDIV78", [](TfrmMain& f) { bar(f, "KDIV78Bar", 20); }},
        {"VTH78", [](TfrmMain& f) { bar(f, "VTH78Bar", 60); }},
        {"correlation mantissa", [](TfrmMain& f) { bar(f, "CorrelMantBar", 33); }},
        {"carrier increment", [](TfrmMain& f) { expert(f).carrier().TrackBarCFRINC->setValue(100); }},
        // The loop switches of the search controls.
        {"derotator loop 1 off", [](TfrmMain& f) { f.tuning().Rgloop1->setItemIndex(0); }},
        {"derotator loop 2 on (search again)", [](TfrmMain& f) { f.tuning().rgLoop2->setItemIndex(1); },
         [](TfrmMain& f) { f.tuning().rgLoop2->setItemIndex(0); }},
        {"CFR2CFR1 beta", [](TfrmMain& f) { group(f, "CFR2CFR1betaRg", 4); }},
        {"a DMDCFGMD bit", [](TfrmMain& f) { expert(f).carrier().box("DMDCFGMDchk3")->setChecked(false); }},
        {"an LDPC iterations bar", [](TfrmMain& f) { bar(f, "NBITER_NF_QPSK_56TBar", 40); }},
        {"an LDPC gain bar", [](TfrmMain& f) { bar(f, "GAINLLR_NF_8PSK_56TBar", 20); }},
        {"read DMDCFGMD", [](TfrmMain& f) { expert(f).carrier().readDMDCFGMDbtnClick(); },
         [](TfrmMain& f) { f.core().expert().controls().showText("DMDCFGMDtxt", "stale"); }},
        // Tuner routing, amplifiers, GPIO.
        {"tuner path 2", [](TfrmMain& f) { expert(f).tuner().Path2->setChecked(!expert(f).tuner().Path2->Checked()); }},
        {"amplifier A", [](TfrmMain& f) { expert(f).tuner().LNAAonoff->setChecked(!expert(f).tuner().LNAAonoff->Checked()); }},
        {"VGLNA init", [](TfrmMain& f) { expert(f).tuner().VGLNAinitBtnClick(); }},
        {"read GPIOH", [](TfrmMain& f) { expert(f).tuner().ReadGPIOHbtnClick(); }},
        // The RF input sets the tuner's paths (the tuner's registers shown after on the debug panel).
        {"RF input B", [](TfrmMain& f) { f.core().tuning().chooseRfInput(1, vortle::rx::Change::Always); }},
        // The measurement's MODCOD read-out (a DVB-S2 carrier).
        {"MODCOD read-out", [](TfrmMain& f) { f.core().measurement().AfficheAndOptimiseModCod(); }, {}, dvbS2Box()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Made m = make(c);
        ASSERT_EQ(m.failed, "");
        EXPECT_NE(m.expected, m.before) << "the handler changed nothing to compare";
        EXPECT_EQ(m.windowTransfers, 0) << "the handler used the bus on the window's thread";
        EXPECT_EQ(m.useTransfers, 0) << "showing what the handler's job did used the bus";
        EXPECT_EQ(m.got, m.expected) << firstDifference(m.got, m.expected);
    }
}

namespace {

// The two dump files' lines, with the values cut off (the signal model moves some registers
// between two runs): which registers were read, in which order.
std::vector<std::string> dumpedRegisters(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) names.push_back(line.substr(0, line.find('=')));
    return names;
}

// Presses the dump button in its own folder and waits until the dump ends; the files it wrote.
struct Dumped {
    std::vector<std::string> demod, tuner;
    long windowTransfers = -1;
};

}  // namespace

// The register dump reads the chip on the bus thread a few registers at a time: pressing the
// button and the event loop's turns while it runs make no USB transfer on the window's thread,
// and the files hold the same registers in the same order as a dump made with no bus thread.
TEST(ExpertJobs, TheRegisterDumpReadsOnTheBusThread) {
    const auto start = std::filesystem::current_path();
    auto dumpIn = [&](rcvtest::Window& w, const std::function<void()>& turn, BusyBus* held, auto transfers) {
        Dumped d;
        const auto dir = std::filesystem::path(rcvtest::freshFolder());
        std::filesystem::current_path(dir);
        receiver::ExpertPanel& x = w.frm->expert();
        const auto t0 = transfers();
        emit x.DumpBtn->OnClick();
        EXPECT_FALSE(x.DumpBtn->isEnabled());
        if (held) {
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
            d.windowTransfers = static_cast<long>(transfers() - t0);
            EXPECT_TRUE(w.frm->core().expert().DumpRunning()) << "the dump ended with the bus held";
            held->open();
        }
        for (int i = 0; i < 5000 && !x.DumpBtn->isEnabled(); ++i) turn();
        EXPECT_TRUE(x.DumpBtn->isEnabled()) << "the dump never ended";
        const auto files = hw::regfields::DumpFilesOf(w.frm->core().state().NimState);
        if (files) {
            d.demod = dumpedRegisters(dir / files->demod);
            d.tuner = dumpedRegisters(dir / files->tuner);
        }
        std::filesystem::current_path(start);
        return d;
    };
    Dumped expected;
    {
        rcvtest::Window inline_(rcvtest::kProBox);
        ASSERT_EQ(inline_.frm->FormCreate(), TfrmMain::StartResult::Running);
        inline_.frm->core().panels.debug = true;
        expected = dumpIn(inline_, [] { QCoreApplication::processEvents(); }, nullptr, [] { return 0; });
    }
    ASSERT_GT(expected.demod.size(), 100u);
    ASSERT_FALSE(expected.tuner.empty());
    RunningWindow r(rcvtest::kProBox);
    ASSERT_TRUE(r.started());
    r.core().panels.debug = true;
    ASSERT_TRUE(r.settle());
    BusyBus held(r.bus(), r.calls());
    ASSERT_TRUE(held.busy());
    const Dumped got = dumpIn(
        r.w,
        [&] {
            QCoreApplication::processEvents();
            r.settle();
        },
        &held, [&] { return r.transfers(); });
    EXPECT_EQ(got.windowTransfers, 0) << "the dump read the chip on the window's thread";
    EXPECT_EQ(got.demod, expected.demod);
    EXPECT_EQ(got.tuner, expected.tuner);
}
