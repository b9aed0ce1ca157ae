// "ReInit" (the full initialisation from the settings file) with the receiver's bus thread running:
// everything the settings ask of the chips (the handlers they run, the read-backs of the
// demodulator's and the tuner's set-up, the 20 ms wait, the first frequency preset) is one job on
// the bus thread, in order. The window's thread makes no USB transfer, and the chip, the panels and
// the log end as they do with no bus thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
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

// What the initialisation left: the chip's writes and the log lines since it began, every control
// of the expert panels (position and text), and the read-outs and tuning fields it shows.
struct Seen {
    std::vector<sim::SimDemodulator::Write> writes;
    std::vector<std::string> lines;
    std::map<std::string, std::pair<int, std::string>> expert;
    std::string demod, symbolRateText, frequencyText, frequencyAsked;
    int iqMode = -1, searchCounter = 0;
    bool autoGain = false;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{" << s.writes.size() << " writes, " << s.lines.size() << " lines, DEMOD '" << s.demod << "' I/Q "
        << s.iqMode << ", SR '" << s.symbolRateText << "', frequency '" << s.frequencyText << "' asked '"
        << s.frequencyAsked << "', " << s.searchCounter << " searches" << (s.autoGain ? ", auto gain" : "") << "}";
}

Seen seen(rcvtest::Window& w, std::size_t linesBefore) {
    vortle::rx::ReceiverCore& core = w.frm->core();
    const vortle::rx::TuningPanel& p = core.tuning().panel();
    const std::vector<std::string> memo = w.memo();
    Seen s;
    s.writes = w.demod()->writeLog();
    s.lines.assign(memo.begin() + static_cast<std::ptrdiff_t>(std::min(linesBefore, memo.size())), memo.end());
    core.expert().controls().forEach([&s](const std::string& name, const vortle::rx::ExpertControl& c) {
        s.expert[name] = {c.position(), c.text()};
    });
    s.demod = core.measurement().snapshot().demod;
    s.iqMode = core.measurement().snapshot().iqMode;
    s.autoGain = core.measurement().choices().autoGain;
    s.symbolRateText = p.symbolRateText;
    s.frequencyText = p.frequencyText;
    s.frequencyAsked = p.frequencyAsked;
    s.searchCounter = core.state().SearchCounter;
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
        const auto made = MakeBothWays<Seen>(
            scene, [](TfrmMain& f) { f.settings().zGradBtn2->Click(); },
            [&](rcvtest::Window& w, std::size_t lines) {
                if (tally) windowUsb = tally->transfers();
                return seen(w, lines);
            });
        ASSERT_EQ(made.failed, "");
        EXPECT_EQ(made.windowTransfers, 0) << "USB transfers on the window's thread";
        EXPECT_EQ(windowUsb, 0u) << "USB transfers or EEPROM reads on the window's thread, the results' use included";
        // The initialisation wrote to the chip (the comparison below compares something).
        EXPECT_GT(made.expected.writes.size(), 10u);
        EXPECT_EQ(made.got, made.expected);
        if (made.got != made.expected) {
            EXPECT_EQ(made.got.writes.size(), made.expected.writes.size());
            EXPECT_EQ(made.got.lines, made.expected.lines);
            for (const auto& [name, v] : made.expected.expert) {
                const auto at = made.got.expert.find(name);
                if (at == made.got.expert.end()) ADD_FAILURE() << name << " missing";
                else if (at->second != v)
                    ADD_FAILURE() << name << ": '" << at->second.second << "' / " << at->second.first << " instead of '"
                                  << v.second << "' / " << v.first;
            }
        }
        std::filesystem::remove_all(folder);
    }
}
