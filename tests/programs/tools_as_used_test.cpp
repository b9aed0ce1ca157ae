// The checker and the tester as their users meet them, each run as itself with the operator inside:
// the boxes that come up, in order, and what the window shows meanwhile; the log lines a user reads;
// the program's end and its exit code.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProgram.h"
#include "tests/support/Operator.h"

using namespace std::chrono_literals;

namespace {

// The texts of the boxes the operator saw, in order (its log's lines "box <text>").
std::vector<std::string> Boxes(const testsupport::ChildProgram& p) {
    std::vector<std::string> out;
    std::istringstream log(testsupport::OperatorLog(p));
    for (std::string line; std::getline(log, line);)
        if (line.rfind("box ", 0) == 0) out.push_back(line.substr(4));
    return out;
}

// The text of a control as the operator reads it ("" when it did not answer).
std::string TextOf(const testsupport::ChildProgram& p, const std::string& control) {
    const auto read = testsupport::Read(p, {control});
    if (!read || !read->count(control)) return {};
    return read->at(control).text;
}

bool Shown(const testsupport::ChildProgram& p, const std::string& control) {
    const auto read = testsupport::Read(p, {control});
    return read && read->count(control) && read->at(control).shown;
}

// Until the control's text holds `part` (bounded); true when it does.
bool AwaitText(const testsupport::ChildProgram& p, const std::string& control, const std::string& part,
               std::chrono::milliseconds limit = 60s) {
    return testsupport::Until([&] { return TextOf(p, control).find(part) != std::string::npos; }, limit);
}

// The program's exit code, or -1 when it did not end normally within a minute.
int ExitCode(testsupport::ChildProgram& p) {
    const std::optional<int> status = p.waitForExit(60s);
    if (!status || !WIFEXITED(*status)) return -1;
    return WEXITSTATUS(*status);
}

std::map<std::string, std::string> Environment(const testsupport::ChildProgram& p, const std::string& sim = "default") {
    return testsupport::OperatorEnvironment({{"QT_QPA_PLATFORM", "offscreen"},
                                             {"VORTLE_SIM", sim},
                                             {"VORTLE_SIM_STATE", (p.folder() / "sim-state").string()}});
}

}  // namespace

// Both channels of the box held by another program: "USB Tuner" says first that channel B was not
// found, over the window, then, the window gone, that the device is in use; the program ends once
// that box is closed, normally.
TEST(ToolsAsUsed, checker_says_the_device_is_in_use) {
    testsupport::ChildProgram p(CHECKER_EXE, "CheckMiniVortleDriverAndFilters");
    // Each box stays until the test closes it (Return on its default button).
    p.writeFile("leave-boxes", "");
    p.start(Environment(p, std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/checker-held-channels.scenario"));
    ASSERT_TRUE(AwaitText(p, "mmoDriver", "Ready for tests. Press buttons")) << p.output();
    testsupport::Press(p, "TestPCIcardBtn");

    const std::string notB = "FT2232H has bad device B parameters. use FTprog to reprogram it";
    const std::string inUse = "Device already used, No Handle for the device, we quit";
    ASSERT_TRUE(testsupport::AwaitOperator(p, "box " + notB, 60s)) << testsupport::OperatorLog(p) << p.output();
    EXPECT_TRUE(Shown(p, "frmMain")) << "the window went before the first box";
    testsupport::Type(p, "Return");
    ASSERT_TRUE(testsupport::AwaitOperator(p, "box " + inUse, 60s))
        << "the program ended without saying that the device is in use\n"
        << testsupport::OperatorLog(p) << p.output();
    EXPECT_FALSE(Shown(p, "frmMain")) << "the window stayed behind the last box";
    EXPECT_EQ(p.waitForExit(1s), std::nullopt) << "the program ended under its last box";
    testsupport::Type(p, "Return");
    EXPECT_EQ(ExitCode(p), 0) << p.output();
    EXPECT_EQ(Boxes(p), (std::vector<std::string>{notB, inUse}));
}

// A settings file that is not text: the checker says so in its log, at its start and where its web
// test would use the monitoring service the file names.
TEST(ToolsAsUsed, checker_says_an_unreadable_settings_file) {
    testsupport::ChildProgram p(CHECKER_EXE, "CheckMiniVortleDriverAndFilters");
    p.writeFile("minivortleConfig.ini", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    p.start(Environment(p));
    const std::string said = "settings file " + (p.folder() / "minivortleConfig.ini").string() +
                             " cannot be read (not a text file): its settings take their built-in values";
    EXPECT_TRUE(AwaitText(p, "mmoDriver", "Ready for tests. Press buttons|" + said)) << TextOf(p, "mmoDriver");
    testsupport::Press(p, "TestNetworkBtn");
    EXPECT_TRUE(AwaitText(p, "mmoDriver", "------ testing XML to Web ------|" + said)) << TextOf(p, "mmoDriver");
    testsupport::Press(p, "btnExit");
    EXPECT_EQ(ExitCode(p), 0) << p.output();
    EXPECT_TRUE(Boxes(p).empty()) << testsupport::OperatorLog(p);
}

// Quit while the tester lists the box, once it has listed it (its NIM bus not yet set up) and after
// the NIM bus's set-up: the program ends at once, normally, and shows no box on its way out.
TEST(ToolsAsUsed, tester_quits_cleanly_at_any_moment) {
    const struct Moment {
        const char* what;
        const char* awaitLine;  // in the log before Quit ("" none: Quit as soon as the window shows)
        bool setUpNimBus;
    } moments[] = {
        {"during the listing", "", false},
        {"after the listing", "==============================================================", false},
        {"after the NIM bus's set-up", "Init MPSSE NIM I2C done!", true},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        testsupport::ChildProgram p(TESTER_EXE, "TestMyMiniVortlex");
        p.start(Environment(p));
        if (*m.awaitLine || m.setUpNimBus) {
            ASSERT_TRUE(AwaitText(p, "Memo1", std::string(62, '='))) << TextOf(p, "Memo1") << p.output();
        }
        if (m.setUpNimBus) {
            testsupport::Press(p, "NIM_I2CinitBtn");
            ASSERT_TRUE(AwaitText(p, "Memo1", m.awaitLine)) << TextOf(p, "Memo1") << p.output();
        }
        testsupport::Press(p, "BtnQuit");
        EXPECT_EQ(ExitCode(p), 0) << p.output();
        EXPECT_EQ(Boxes(p), std::vector<std::string>{}) << testsupport::OperatorLog(p);
    }
}

// The tester's FTDI status report (a channel held by another program, met while it lists the box)
// comes with the error icon; its own messages stay plain.
TEST(ToolsAsUsed, tester_status_boxes_carry_the_error_icon) {
    testsupport::ChildProgram p(TESTER_EXE, "TestMyMiniVortlex");
    p.start(Environment(p, std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/checker-held-channels.scenario"));
    ASSERT_TRUE(AwaitText(p, "Memo1", std::string(62, '='))) << TextOf(p, "Memo1") << p.output();
    std::istringstream log(testsupport::OperatorLog(p));
    std::vector<std::pair<std::string, std::string>> boxes;  // text, icon
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("box ", 0) == 0) boxes.emplace_back(line.substr(4), "");
        else if (line.rfind("box-icon ", 0) == 0 && !boxes.empty()) boxes.back().second = line.substr(9);
    }
    ASSERT_FALSE(boxes.empty()) << testsupport::OperatorLog(p);
    for (const auto& [text, icon] : boxes) {
        if (text.rfind("FT_Open", 0) == 0) EXPECT_EQ(icon, "critical") << text;
        else EXPECT_EQ(icon, "information") << text;
    }
    EXPECT_EQ(boxes.front().first.rfind("FT_Open", 0), 0u) << boxes.front().first;
    testsupport::Press(p, "BtnQuit");
    EXPECT_EQ(ExitCode(p), 0) << p.output();
}
