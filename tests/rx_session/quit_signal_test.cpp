// The receiver as a desktop session ends it: a signal to end (logout, `kill`, Ctrl+C) runs the
// Quit button's shut-down, so the program exits normally and its recording ends on a block
// boundary holding every block that left through the UDP output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstring>

#include "tests/rx_session/ChildReceiver.h"

using namespace std::chrono_literals;
using rxsession::ChildReceiver;
using rxsession::UdpListener;

TEST(QuitSignal, TermIntAndHupEndTheProgramLikeQuitAndTheRecordingIsWhole) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        ChildReceiver rx;
        UdpListener udp;
        rxsession::SendStreamTo(rx, udp, "record_switch=1\n");
        udp.start();
        rx.start({{"QT_QPA_PLATFORM", "offscreen"}});
        // The box locks and streams: wait for a few hundred datagrams (bounded).
        ASSERT_TRUE(rxsession::AwaitDatagrams(udp, 300, 60s)) << rx.output();

        rx.signal(sig);
        const std::optional<int> status = rx.waitForExit(30s);
        ASSERT_TRUE(status) << "still running after the signal\n" << rx.output();
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        udp.stop(300ms);  // what was still on its way
        const std::vector<unsigned char> sent = udp.bytes();

        const auto files = rx.recordings();
        ASSERT_EQ(files.size(), 1u) << rx.output();
        const std::vector<unsigned char> rec = rxsession::readAll(files[0]);
        ASSERT_FALSE(rec.empty());
        EXPECT_EQ(rec.size() % 1316, 0u) << rec.size();
        for (std::size_t i = 0; i < rec.size(); i += 188) ASSERT_EQ(rec[i], 0x47) << "packet at " << i;
        // Every block sent went into the recording first: the two hold the same bytes.
        EXPECT_EQ(rec.size(), sent.size());
        EXPECT_TRUE(rec == sent);
    }
}
