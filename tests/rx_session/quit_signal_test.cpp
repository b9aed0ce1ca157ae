// The receiver as a desktop session ends it: a signal to end (logout, `kill`, Ctrl+C) runs the
// Quit button's shut-down, so the program exits normally and its recording ends on a block
// boundary holding every block that left through the UDP output.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

#include "tests/support/LoopbackDatagrams.h"
#include "tests/rx_session/ChildReceiver.h"

using namespace std::chrono_literals;
using rxsession::ChildReceiver;

namespace {

// A datagram socket on 127.0.0.1 with a port of the system's choosing and a large buffer.
class UdpListener {
public:
    UdpListener() {
        fd_ = testsupport::BindLoopbackDatagramSocket(port_);
        const int size = 16 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    ~UdpListener() {
        stop();
        ::close(fd_);
    }
    int port() const { return port_; }
    // Drains the socket on its own thread, so that a steady stream never holds the test up and
    // nothing overflows the socket's buffer while the program shuts down.
    void start() {
        reader_ = std::thread([this] {
            while (!stop_.load()) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                unsigned char buf[65536];
                const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
                if (n <= 0) continue;
                std::lock_guard<std::mutex> lock(m_);
                bytes_.insert(bytes_.end(), buf, buf + n);
                datagrams_.fetch_add(1);
            }
        });
    }
    // Stops the reader after `grace` for what is still on its way.
    void stop(std::chrono::milliseconds grace = 0ms) {
        if (!reader_.joinable()) return;
        std::this_thread::sleep_for(grace);
        stop_.store(true);
        reader_.join();
    }
    int datagrams() const { return datagrams_.load(); }
    std::vector<unsigned char> bytes() {
        std::lock_guard<std::mutex> lock(m_);
        return bytes_;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<int> datagrams_{0};
    std::mutex m_;
    std::vector<unsigned char> bytes_;
};

}  // namespace

TEST(QuitSignal, TermIntAndHupEndTheProgramLikeQuitAndTheRecordingIsWhole) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        ChildReceiver rx;
        UdpListener udp;
        rx.writeFile("minivortleConfig.ini", "[buttons]\nrecord_switch=1\nudp_switch=1\n");
        rx.writeFile("MinivortleConfig.ini", "[UDP]\nTS_AddrUDP=127.0.0.1\nTS_LocalIP=127.0.0.1\nTS_Port=" +
                                                 std::to_string(udp.port()) + "\nTS_Port_auto_incremented=no\n");
        udp.start();
        rx.start({{"QT_QPA_PLATFORM", "offscreen"}});
        // The box locks and streams: wait for a few hundred datagrams (bounded).
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (udp.datagrams() < 300 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
        ASSERT_GE(udp.datagrams(), 300) << rx.output();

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
