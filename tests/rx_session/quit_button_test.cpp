// The receiver's Quit button ends the program: the real program on the simulated box, its Quit
// pressed by an operator inside it (a Qt plugin the test has it load), must exit with status 0
// within 10 s, also when a SIGTERM follows the press at once, and also when the Quit comes from
// the first showing because the player's library cannot be loaded.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/rx_session/SessionSetup.h"

using namespace std::chrono_literals;
using rxsession::AwaitOperator;
using rxsession::ChildReceiver;
using rxsession::OperatorLog;
using rxsession::WithOperator;
using rxsession::UdpListener;

namespace {

// A web monitoring service that accepts every connection and never answers: the connections stay
// open, and the bytes each brought are counted.
class SilentService {
public:
    SilentService() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd_, 16) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~SilentService() {
        stop_.store(true);
        thread_.join();
        for (int c : clients_) ::close(c);
        ::close(fd_);
    }
    int port() const { return port_; }
    // Connections whose request (some bytes of it) came in.
    int requests() const { return requests_.load(); }

private:
    void run() {
        std::vector<bool> counted;
        while (!stop_.load()) {
            std::vector<pollfd> fds{{fd_, POLLIN, 0}};
            for (int c : clients_) fds.push_back({c, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    clients_.push_back(c);
                    counted.push_back(false);
                }
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                char buf[4096];
                if (::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT) > 0 && !counted[i - 1]) {
                    counted[i - 1] = true;
                    requests_.fetch_add(1);
                }
            }
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::vector<int> clients_;  // the service's thread only, until it has ended
    std::atomic<int> requests_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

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

// The web report and its pictures post to a service that accepts and never answers: a post is
// always under way, each waiting out its 5 s time-out. A SIGTERM and the Quit button still end the
// program within 3 s: shutting down abandons the posts in flight.
TEST(QuitButton, exit_is_prompt_with_a_silent_web_service) {
    for (const bool byQuit : {false, true}) {
        SCOPED_TRACE(byQuit ? "Quit" : "SIGTERM");
        SilentService service;
        ASSERT_GT(service.port(), 0);
        ChildReceiver rx;
        UdpListener udp;
        // The report on, with the QSL picture (a picture post every 3 s).
        rxsession::SendStreamTo(rx, udp,
                                "web_switch=1\n[WebMonitoring]\nReportHost=127.0.0.1:" + std::to_string(service.port()) +
                                    "\n");
        udp.start();
        rx.start(WithOperator());
        ASSERT_TRUE(rxsession::AwaitDatagrams(udp, 100, 60s)) << rx.output();
        // The report's post and a picture's are both under way.
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (service.requests() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
        ASSERT_GE(service.requests(), 2) << rx.output();

        const auto asked = std::chrono::steady_clock::now();
        if (byQuit) {
            rx.writeFile("press", "BtnQuitter\n");
            ASSERT_TRUE(AwaitOperator(rx, "pressed BtnQuitter", 10s)) << OperatorLog(rx) << rx.output();
        } else {
            rx.signal(SIGTERM);
        }
        const std::optional<int> status = rx.waitForExit(30s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        ExpectExitedWithZero(status, rx);
        EXPECT_LT(took, 3s) << took.count() << " ms\n" << rx.output();
    }
}
