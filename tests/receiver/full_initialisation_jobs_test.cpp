// "ReInit" (the full initialisation from the settings file) with the receiver's bus thread running:
// everything the settings ask of the chips (the handlers they run, the read-backs of the
// demodulator's and the tuner's set-up, the 20 ms wait, the first frequency preset) is one job on
// the bus thread, in order, after the box's calibration record was read there. The window's thread
// makes no USB transfer (nor EEPROM read), and the chip, the panels and the log end as they do with
// no bus thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "receiver/SettingsPresets.h"
#include "sim/chips/SimDemodulator.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"

using receiver::TfrmMain;
using namespace bustest;

namespace {

// What the initialisation shows, as "name=value" lines: every control of the expert panels
// (position and text), and the read-outs and tuning fields it sets.
std::vector<std::string> shownBy(vortle::rx::ReceiverCore& core) {
    const vortle::rx::TuningPanel& p = core.tuning().panel();
    const vortle::rx::MeasurementSnapshot& m = core.measurement().snapshot();
    std::vector<std::string> s;
    core.expert().controls().forEach([&s](const std::string& name, const vortle::rx::ExpertControl& c) {
        s.push_back(name + "=" + std::to_string(c.position()) + " '" + c.text() + "'");
    });
    s.push_back("demod=" + m.demod);
    s.push_back("iqMode=" + std::to_string(m.iqMode));
    s.push_back("autoGain=" + std::to_string(core.measurement().choices().autoGain));
    s.push_back("symbolRateText=" + p.symbolRateText);
    s.push_back("frequencyText=" + p.frequencyText);
    s.push_back("frequencyAsked=" + p.frequencyAsked);
    s.push_back("searchCounter=" + std::to_string(core.state().SearchCounter));
    return s;
}

// The Pro box's chips, or the single-path demodulator with its own tuner.
std::string singlePathBox() {
    std::string s = rcvtest::kProBox;
    for (auto [from, to] : {std::pair{"stv0910", "stv0903"}, std::pair{"stv6120", "stv6110"}})
        s.replace(s.find(from), std::string(from).size(), to);
    return s;
}

struct Case {
    const char* what;
    std::string scenario;
    const char* settingsFile;  // nullptr: none (every key at its default)
    bool debug = false;
};

}  // namespace

// The initialisation made with no bus thread, then with the bus thread held while "ReInit" is
// clicked: no transfer on the window's thread (nor while the jobs' results are used), then the same
// chip writes in the same order, log lines, expert panels and read-outs.
TEST(FullInitialisationJobs, ReInitRunsOnTheBusThreadAndEndsAsWithoutOne) {
    // The automatic gain, the TS error bit set, another symbol rate and DVB-S2 only.
    const char* kChanged =
        "[buttons]\r\nBBgainAuto_switch=1\r\nTsErrorBit_switch=1\r\nDVBmode=2\r\n"
        "[SRPresetButtons]\r\nSR1Value=1000\r\n";
    const Case cases[] = {
        {"defaults, dual-path box", rcvtest::kProBox, nullptr},
        {"defaults, dual-path box, debug panel shown", rcvtest::kProBox, nullptr, true},
        {"defaults, single-path box", singlePathBox(), nullptr},
        {"changed settings, dual-path box", rcvtest::kProBox, kChanged},
        {"changed settings, single-path box, debug panel shown", singlePathBox(), kChanged, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = boxtest::freshFolder("vortle-reinit-jobs-");
        if (c.settingsFile) std::ofstream(folder / "minivortleConfig.ini", std::ios::binary) << c.settingsFile;
        BothWaysScene scene;
        scene.scenario = c.scenario;
        scene.debug = c.debug;
        scene.before = [&folder](TfrmMain& f) { f.settings().setProgramFolder(folder); };
        scene.settles = 2;
        // The window's thread's own tally (the EEPROM's reads among its transfers) from the click
        // until every result was used, of the run with the bus thread (the second).
        testsupport::ThreadUsbTally* tally = nullptr;
        scene.armed = [&tally](rcvtest::Window& w) {
            tally = w.windowUsb.get();
            tally->reset();
        };
        std::uint64_t windowUsb = 0;
        const auto left = LeftSince(shownBy);
        const auto made = MakeBothWays<Left>(
            scene, [](TfrmMain& f) { f.settings().zGradBtn2->Click(); },
            [&](rcvtest::Window& w, std::size_t lines) {
                if (tally) windowUsb = tally->transfers();
                return left(w, lines);
            });
        ASSERT_EQ(made.failed, "");
        EXPECT_EQ(made.windowTransfers, 0) << "USB transfers on the window's thread";
        EXPECT_EQ(windowUsb, 0u) << "USB transfers or EEPROM reads on the window's thread, the results' use included";
        // The initialisation wrote to the chip (the comparison below compares something).
        EXPECT_GT(made.expected.writes.size(), 10u);
        EXPECT_TRUE(made.got.writes == made.expected.writes)
            << made.got.writes.size() << " writes instead of " << made.expected.writes.size();
        EXPECT_EQ(made.got.lines, made.expected.lines);
        EXPECT_EQ(made.got.shown, made.expected.shown);
        std::filesystem::remove_all(folder);
    }
}
