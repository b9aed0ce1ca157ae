// UDP on loopback for the tests of the stream outputs: a receiver on a port the system chooses,
// whose thread keeps every datagram, and a free port for a receiver of the program's own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// A datagram socket bound to 127.0.0.1 on a port the system chooses; `port` gets that port.
inline int BindLoopbackDatagramSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// A datagram socket on 127.0.0.1 (port chosen by the system) whose datagrams a thread collects,
// with a receive buffer large enough for a test's burst of output.
class LoopbackCollector {
public:
    using Bytes = std::vector<std::uint8_t>;

    LoopbackCollector() {
        fd_ = BindLoopbackDatagramSocket(port_);
        // The forced size needs privileges; the plain request is capped by the system.
        int big = 1 << 23;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        timeval tv{0, 20000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        thread_ = std::thread([this] {
            std::vector<std::uint8_t> buf(65536);
            while (!stop_.load()) {
                const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
                if (n < 0) continue;
                std::lock_guard<std::mutex> lock(mutex_);
                got_.emplace_back(buf.begin(), buf.begin() + n);
            }
        });
    }
    ~LoopbackCollector() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    LoopbackCollector(const LoopbackCollector&) = delete;
    LoopbackCollector& operator=(const LoopbackCollector&) = delete;

    int port() const { return port_; }
    // Every datagram so far, in the order received.
    std::vector<Bytes> datagrams() {
        std::lock_guard<std::mutex> lock(mutex_);
        return got_;
    }
    // Their bytes end to end.
    Bytes bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        Bytes out;
        for (const Bytes& d : got_) out.insert(out.end(), d.begin(), d.end());
        return out;
    }
    // Their sizes.
    std::vector<std::size_t> sizes() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::size_t> out;
        for (const Bytes& d : got_) out.push_back(d.size());
        return out;
    }
    // Waits (real time, at most ms) until n datagrams came; true when they did. The datagrams an
    // output has sent may still be on their way when it is closed.
    bool waitForDatagrams(std::size_t n, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (got_.size() >= n) return true;
            }
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Bytes> got_;
    std::thread thread_;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
inline int FreeLoopbackPort() {
    int port = 0;
    ::close(BindLoopbackDatagramSocket(port));
    return port;
}

}  // namespace testsupport
