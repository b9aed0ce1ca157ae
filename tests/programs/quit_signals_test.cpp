// The scanner, the tester and the checker as a desktop session ends them: a signal to end
// (logout, `kill`, Ctrl+C, a closed terminal) runs the program's own Quit, once, and the program
// exits normally, whether the signal comes during its start-up or once its window runs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/ChildProgram.h"
#include "tests/support/Operator.h"

using namespace std::chrono_literals;

namespace {

struct Case {
    int signal;
    std::chrono::milliseconds after;  // from the moment the program catches the signals
    int second;                       // a second signal right after the first (0: none)
    // The signal comes while the program makes its application object, held there by the
    // operator inside it (`after` unused).
    bool held = false;
};

// The signals that come during the start-up (at once, and before the program has made anything),
// once the window runs, and twice in a row.
const Case kCases[] = {{SIGTERM, 0ms, 0}, {SIGTERM, 0ms, 0, true}, {SIGINT, 3s, 0}, {SIGHUP, 3s, SIGTERM}};

void EndsThroughItsQuit(const char* exe, const char* name) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(name) + ", " + strsignal(c.signal) + (c.held ? ", held at start" : ""));
        testsupport::ChildProgram p(exe, name);
        // The simulated box keeps its state in the program's folder.
        std::map<std::string, std::string> env{{"QT_QPA_PLATFORM", "offscreen"},
                                               {"VORTLE_SIM_STATE", (p.folder() / "sim-state").string()}};
        if (c.held) {
            p.writeFile("hold-start", "");
            p.start(testsupport::OperatorEnvironment(env));
            ASSERT_TRUE(testsupport::AwaitOperator(p, "holding", 60s)) << p.output();
        } else {
            p.start(env);
            ASSERT_TRUE(p.waitUntilCatching({SIGTERM, SIGINT, SIGHUP}, 60s)) << "never caught the signals\n" << p.output();
            std::this_thread::sleep_for(c.after);
        }
        p.signal(c.signal);
        if (c.second) p.signal(c.second);
        std::filesystem::remove(p.folder() / "hold-start");
        const std::optional<int> status = p.waitForExit(60s);
        ASSERT_TRUE(status) << "still running after the signal\n" << p.output();
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0) << "\n"
                                        << p.output();
        EXPECT_EQ(WEXITSTATUS(*status), 0) << p.output();
    }
}

}  // namespace

TEST(QuitSignals, ScannerEndsThroughItsQuit) { EndsThroughItsQuit(SCANANDVORTLE_EXE, "ScanAndVortle"); }

TEST(QuitSignals, TesterEndsThroughItsQuit) { EndsThroughItsQuit(TESTER_EXE, "TestMyMiniVortlex"); }

TEST(QuitSignals, CheckerEndsThroughItsQuit) { EndsThroughItsQuit(CHECKER_EXE, "CheckMiniVortleDriverAndFilters"); }
