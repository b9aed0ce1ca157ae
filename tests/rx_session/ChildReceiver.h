// The receiver program run as a child process in a folder of its own (its settings files and
// recordings there), on the simulated box.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProgram.h"
#include "tests/support/LoopbackDatagrams.h"

namespace rxsession {

using namespace std::chrono_literals;

class ChildReceiver : public testsupport::ChildProgram {
public:
    // Receivers that a test runs side by side each have a `tag` of their own.
    explicit ChildReceiver(const std::string& tag = "") : ChildProgram(MINIVORTLE_EXE, "MiniVortle", tag) {}

    // The recordings ("*.TS") in the folder.
    std::vector<std::filesystem::path> recordings() const;
};

std::vector<unsigned char> readAll(const std::filesystem::path& path);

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

// The receiver's settings that send its stream to `udp` (loopback, no port offset), with
// `buttons` added to its [buttons] section.
void SendStreamTo(const ChildReceiver& rx, const UdpListener& udp, const std::string& buttons = "");
// Until `count` datagrams came (bounded by `limit`); true when they did.
bool AwaitDatagrams(const UdpListener& udp, int count, std::chrono::seconds limit);

}  // namespace rxsession
