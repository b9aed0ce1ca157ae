// The receiver's Quit button ends the program: the real program on the simulated box, its Quit
// pressed by an operator inside it (a Qt plugin the test has it load), must exit with status 0
// within 10 s, also when a SIGTERM follows the press at once, and also when the Quit comes from
// the first showing because the player's library cannot be loaded.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <map>
#include <string>

#include "tests/rx_session/SessionSetup.h"

using namespace std::chrono_literals;
using rxsession::AwaitOperator;
using rxsession::ChildReceiver;
using rxsession::OperatorLog;
using rxsession::WithOperator;
using rxsession::UdpListener;

namespace {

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
    rx.start(WithOperator(rxsession::WithUnloadablePlayer(rx)));
    ASSERT_TRUE(AwaitOperator(rx, "box Load vlc library failed", 60s)) << OperatorLog(rx) << rx.output();
    ExpectExitedWithZero(rx.waitForExit(10s), rx);
}
