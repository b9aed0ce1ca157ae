// The receiver's Quit button ends the program: the real program on the simulated box, its Quit
// pressed by an operator inside it (a Qt plugin the test has it load), must exit with status 0
// within 10 s, also when a SIGTERM follows the press at once, and also when the Quit comes from
// the first showing because the player's library cannot be loaded.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/rx_session/ChildReceiver.h"

using namespace std::chrono_literals;
using rxsession::ChildReceiver;
using rxsession::UdpListener;

namespace {

// The environment that has the program load the operator plugin.
std::map<std::string, std::string> WithOperator(std::map<std::string, std::string> env = {}) {
    env["QT_QPA_PLATFORM"] = "offscreen";
    env["QT_PLUGIN_PATH"] = OPERATOR_PLUGIN_PATH;
    env["QT_QPA_GENERIC_PLUGINS"] = "vortleoperator";
    return env;
}

std::string OperatorLog(const ChildReceiver& rx) {
    std::ifstream in(rx.folder() / "operator.log");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Until the operator's log holds `line` (bounded); true when it does.
bool AwaitOperator(const ChildReceiver& rx, const std::string& line, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (OperatorLog(rx).find(line) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

void ExpectExitedWithZero(const std::optional<int>& status, const ChildReceiver& rx) {
    ASSERT_TRUE(status) << "still running after its Quit\n" << rx.output();
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0) << "\n"
                                    << rx.output();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << rx.output();
}

}  // namespace

TEST(QuitButton, receiver_quit_ends_the_program) {
    for (const bool thenTerm : {false, true}) {
        SCOPED_TRACE(thenTerm ? "Quit, then SIGTERM" : "Quit");
        ChildReceiver rx;
        UdpListener udp;
        rxsession::SendStreamTo(rx, udp);
        udp.start();
        rx.start(WithOperator());
        // Pressed while the box streams: the stream thread runs, channel B is claimed.
        ASSERT_TRUE(rxsession::AwaitDatagrams(udp, 100, 60s)) << rx.output();
        rx.writeFile("press", "BtnQuitter\n");
        ASSERT_TRUE(AwaitOperator(rx, "pressed BtnQuitter", 10s)) << OperatorLog(rx) << rx.output();
        if (thenTerm) rx.signal(SIGTERM);
        ExpectExitedWithZero(rx.waitForExit(10s), rx);
    }
}

TEST(QuitButton, AMissingPlayerLibrarySaysSoAndEndsTheProgram) {
    ChildReceiver rx;
    // A "libvlc.so.5" that cannot be loaded, found before the system's.
    const std::filesystem::path libs = rx.folder() / "libs";
    std::filesystem::create_directories(libs);
    std::ofstream(libs / "libvlc.so.5") << "not a library\n";
    std::string path = libs.string();
    if (const char* old = std::getenv("LD_LIBRARY_PATH"); old && *old) path += std::string(":") + old;
    rx.start(WithOperator({{"LD_LIBRARY_PATH", path}}));
    ASSERT_TRUE(AwaitOperator(rx, "box Load vlc library failed", 60s)) << OperatorLog(rx) << rx.output();
    ExpectExitedWithZero(rx.waitForExit(10s), rx);
}
