// Ctrl+C while a program starts: one SIGINT at any moment of the start-up ends the receiver, the
// scanner, the tester and the checker as their Quit does, with exit code 0, whatever the program
// inherited. The moments: while the program makes its application object (the operator inside
// holds it there, as a slow start or a busy machine does: the program has loaded nothing yet),
// while the box is brought up, and as the window first shows (the receiver loads its player
// library then, the tester lists the box's channels). SIGINT reaches the program at its default
// disposition, or ignored and blocked, as a shell leaves it to a job it starts in the background.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/support/ChildProgram.h"
#include "tests/support/Operator.h"

using namespace std::chrono_literals;

namespace {

struct Moment {
    const char* exe;
    const char* name;
    // The window whose showing is the moment; null: while the application object is made.
    const char* window;
    // SIGINT inherited ignored and blocked (else at its default).
    bool inheritedIgnored;
};

const Moment kMoments[] = {
    {MINIVORTLE_EXE, "MiniVortle", nullptr, false},
    {MINIVORTLE_EXE, "MiniVortle", "MessageHint", false},  // the loading notice: the box comes up
    {MINIVORTLE_EXE, "MiniVortle", "frmMain", true},       // the first showing loads the player
    {SCANANDVORTLE_EXE, "ScanAndVortle", nullptr, false},
    {SCANANDVORTLE_EXE, "ScanAndVortle", "StartupProgress", false},  // the box comes up
    {SCANANDVORTLE_EXE, "ScanAndVortle", "scanner::TfrmMain", true},
    {TESTER_EXE, "TestMyMiniVortlex", nullptr, false},
    {TESTER_EXE, "TestMyMiniVortlex", "Form1", true},  // its showing lists the box's channels
    {CHECKER_EXE, "CheckMiniVortleDriverAndFilters", nullptr, false},
    {CHECKER_EXE, "CheckMiniVortleDriverAndFilters", "frmMain", true},
};

void EndsOnSigint(const Moment& m) {
    SCOPED_TRACE(std::string(m.name) + (m.window ? std::string(" as ") + m.window + " shows" : " while held at start") +
                 (m.inheritedIgnored ? ", SIGINT inherited ignored and blocked" : ""));
    testsupport::ChildProgram p(m.exe, m.name);
    // The receiver's settings: its picture through its own media graph, nothing sent.
    p.writeFile("minivortleConfig.ini", "[buttons]\nRenderer=GV\nudp_switch=0\nrecord_switch=0\nweb_switch=0\n");
    p.writeFile(m.window ? "note-windows" : "hold-start", "");
    if (m.inheritedIgnored) p.inheritIgnoredAndBlocked(SIGINT);
    p.start(testsupport::OperatorEnvironment(
        {{"QT_QPA_PLATFORM", "offscreen"}, {"VORTLE_SIM_STATE", (p.folder() / "sim-state").string()}}));
    const std::string moment = m.window ? std::string("shown ") + m.window : "holding";
    ASSERT_TRUE(testsupport::AwaitOperator(p, moment, 60s)) << testsupport::OperatorLog(p) << p.output();
    p.signal(SIGINT);
    std::filesystem::remove(p.folder() / "hold-start");

    const std::optional<int> status = p.waitForExit(60s);
    ASSERT_TRUE(status) << "still running after SIGINT\n" << testsupport::OperatorLog(p) << p.output();
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0) << "\n"
                                    << p.output();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << testsupport::OperatorLog(p) << p.output();
}

}  // namespace

TEST(QuitSignals, sigint_during_startup_ends_every_program) {
    for (const Moment& m : kMoments) EndsOnSigint(m);
}
