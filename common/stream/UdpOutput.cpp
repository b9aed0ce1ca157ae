#include "common/stream/UdpOutput.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace vortle::stream {

namespace {

bool ParseIPv4(const std::string& text, in_addr& out) { return ::inet_pton(AF_INET, text.c_str(), &out) == 1; }

// Opens a datagram socket bound to bindAddress and connected to destination:port; -1 on any
// socket error.
int OpenClient(const std::string& bindAddress, const std::string& destination, int port) {
    in_addr local{}, dest{};
    if (!ParseIPv4(bindAddress, local) || !ParseIPv4(destination, dest) || port <= 0 || port > 65535) return -1;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in bindTo{};
    bindTo.sin_family = AF_INET;
    bindTo.sin_addr = local;
    bindTo.sin_port = 0;
    bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&bindTo), sizeof bindTo) == 0;
    if (ok) {
        // Room for a burst of blocks (the stream thread may catch up on a backlog at once).
        const int bytes = 1 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    }
    if (ok && IN_MULTICAST(ntohl(dest.s_addr))) {
        // The group is reached through the chosen interface, and a player on this machine hears it.
        if (local.s_addr != htonl(INADDR_ANY))
            ok = ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) == 0;
        const unsigned char loop = 1;
        if (ok) ok = ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) == 0;
    }
    if (ok) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr = dest;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
    in_addr a{};
    return ParseIPv4(address, a) && (ntohl(a.s_addr) >> 24) == 127;
}

std::vector<std::string> SystemLocalIPv4Addresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (!::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) continue;
        if (IsLoopbackAddress(text)) continue;
        out.emplace_back(text);
    }
    ::freeifaddrs(list);
    return out;
}

UdpEndpoint ChooseUdpEndpoint(const UdpProfile& profile, const std::vector<std::string>& localAddresses,
                              const std::string& configuredLocal, const std::string& destination) {
    UdpEndpoint e;
    e.destination = destination;
    const bool known = std::find(localAddresses.begin(), localAddresses.end(), configuredLocal) != localAddresses.end();
    if (known)
        e.localAddress = configuredLocal;
    else if (!localAddresses.empty())
        e.localAddress = localAddresses.front();
    else
        e.localAddress = configuredLocal;

    if (profile.loopbackFallback) {
        if (localAddresses.empty()) {
            e.destination = "127.0.0.1";
            e.localAddress = "127.0.0.1";
        }
        e.bindAddress = e.localAddress;
        e.tryConnect = !e.destination.empty();
    } else {
        e.bindAddress = (profile.bindLoopbackDestination && e.destination == "127.0.0.1") ? e.destination : e.localAddress;
        e.tryConnect = !localAddresses.empty() && !e.destination.empty();
    }
    return e;
}

UdpOutput::~UdpOutput() { Disconnect(); }

void UdpOutput::Disconnect() {
    std::lock_guard<std::mutex> lock(mutex_);
    const int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

void UdpOutput::Attach(int fd) {
    Disconnect();
    std::lock_guard<std::mutex> lock(mutex_);
    fd_.store(fd);
    sent_.store(0);
    dropped_.store(0);
}

UdpInitResult UdpOutput::InitTS_UDP(const UdpProfile& profile, const std::string& configuredLocal,
                                    const std::string& destination, int port, const LocalAddressList& addresses,
                                    const MemoLog& log) {
    Disconnect();
    UdpInitResult r;
    r.port = port;
    LogTo(log, profile.headerLine);
    LogTo(log, profile.titleLine);

    std::vector<std::string> listed = addresses ? addresses() : std::vector<std::string>{};
    // Loopback is no interface to send a stream from; with nothing else the fallback holds.
    listed.erase(std::remove_if(listed.begin(), listed.end(), [](const std::string& a) { return IsLoopbackAddress(a); }),
                 listed.end());
    r.localAddresses = listed;
    char line[128];
    std::snprintf(line, sizeof line, "nbr of local IP: %d ", static_cast<int>(listed.size()));
    LogTo(log, line);
    for (std::size_t i = 0; i < listed.size(); ++i) LogTo(log, "IP n° " + std::to_string(i + 1) + " = " + listed[i]);

    r.endpoint = ChooseUdpEndpoint(profile, listed, configuredLocal, destination);
    if (!r.endpoint.destination.empty())
        r.statusText = "UDP address : " + r.endpoint.destination + " port : " + std::to_string(port) +
                       " using IP interface : " + r.endpoint.bindAddress;
    if (r.endpoint.tryConnect) {
        const int fd = OpenClient(r.endpoint.bindAddress, r.endpoint.destination, port);
        if (fd < 0) {
            r.statusText += profile.socketErrorText;
        } else {
            std::lock_guard<std::mutex> lock(mutex_);
            fd_.store(fd);
            r.connected = true;
        }
    }
    sent_.store(0);
    dropped_.store(0);
    r.displayText = r.connected ? r.endpoint.destination + ":" + std::to_string(port) : std::string(" **** NO UDP ****");
    LogTo(log, r.statusText);
    LogTo(log, profile.trailerLine);
    return r;
}

namespace {
constexpr int kDiscarded = -1;
}  // namespace

bool UdpOutput::QueueBlock(const std::uint8_t* block, std::size_t n, int symbolRateKs, int dvbMode) {
    if (!on_.load(std::memory_order_relaxed) || fd_.load(std::memory_order_relaxed) < 0) return false;
    if (UdpBlockedByRate(symbolRateKs, dvbMode)) return false;
    if (n > kTSBlockSize) return false;
    if (pending_ == kBatchDatagrams) Flush();
    std::memcpy(batch_[pending_].data(), block, n);
    batchLength_[pending_] = n;
    ++pending_;
    if (pending_ == kBatchDatagrams) Flush();
    return true;
}

bool UdpOutput::SendBlock(const std::uint8_t* block, std::size_t n, int symbolRateKs, int dvbMode) {
    if (pending_ > 0) Flush();
    if (!QueueBlock(block, n, symbolRateKs, dvbMode)) return false;
    return Flush();
}

bool UdpOutput::Flush() {
    const std::size_t count = pending_;
    pending_ = 0;
    if (count == 0) return true;
    std::array<iovec, kBatchDatagrams> parts{};
    std::array<mmsghdr, kBatchDatagrams> messages{};
    for (std::size_t i = 0; i < count; ++i) {
        parts[i] = {batch_[i].data(), batchLength_[i]};
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    // Each datagram's outcome in its order: sent (0) or the error number that dropped it.
    std::array<int, kBatchDatagrams> outcome{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int fd = fd_.load();
        std::size_t i = 0;
        bool failed = lastFailed_;
        while (i < count) {
            if (fd < 0) {
                // Disconnected meanwhile: nothing to send on, and nothing dropped.
                for (; i < count; ++i) outcome[i] = kDiscarded;
                break;
            }
            const int sent = failed ? -1
                                    : ::sendmmsg(fd, &messages[i], static_cast<unsigned>(count - i),
                                                 MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0) {
                for (int k = 0; k < sent; ++k, ++i)
                    outcome[i] = messages[i].msg_len == batchLength_[i] ? 0 : EMSGSIZE;
                continue;
            }
            // The first datagram that would not go: sent on its own, which waits for room or
            // sends again after a stale refusal as allowed (after a drop, none waits until a
            // datagram went out).
            outcome[i] = sendOne(fd, batch_[i].data(), batchLength_[i], !failed);
            failed = outcome[i] != 0;
            ++i;
        }
        lastFailed_ = failed;
    }
    bool all = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (outcome[i] == kDiscarded) {
            all = false;
        } else if (outcome[i] != 0) {
            all = false;
            dropped(outcome[i]);
        } else {
            sent_.fetch_add(1, std::memory_order_relaxed);
            wentOut();
        }
    }
    return all;
}

namespace {
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

int UdpOutput::sendOne(int fd, const std::uint8_t* block, std::size_t n, bool mayWait) {
    // The wait for room lasts the whole kFullWaitMs (timed finer than the millisecond, so that
    // the moment within the current millisecond does not shorten it).
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kFullWaitMs);
    bool retriedRefusal = false;
    for (;;) {
        const ssize_t r = ::send(fd, block, n, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (r == static_cast<ssize_t>(n)) return 0;
        if (r >= 0) return EMSGSIZE;
        const int e = errno;
        if (e == EINTR) continue;
        if (e == ECONNREFUSED && !retriedRefusal) {
            // The refusal of an earlier datagram (nobody listened then), reported on this send
            // instead of sending it: sent again at once.
            retriedRefusal = true;
            continue;
        }
        const bool full = e == EAGAIN || e == EWOULDBLOCK || e == ENOBUFS;
        const auto leftUs = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (!full || !mayWait || leftUs <= 0) return e;
        const std::int64_t left = (leftUs + 999) / 1000;
        if (e == ENOBUFS) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left));
        }
    }
}

void UdpOutput::dropped(int error) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    lastDropMs_ = NowMs();
    lastFailed_ = true;
    ++runDropped_;
    if (dropping_) return;
    dropping_ = true;
    if (onDrop_) onDrop_({UdpDropReport::Kind::Started, 0, std::strerror(error)});
}

void UdpOutput::wentOut() {
    lastFailed_ = false;
    if (!dropping_ || NowMs() - lastDropMs_ < kQuietMsToEndDrops) return;
    dropping_ = false;
    const std::uint64_t n = runDropped_;
    runDropped_ = 0;
    if (onDrop_) onDrop_({UdpDropReport::Kind::Ended, n, {}});
}

}  // namespace vortle::stream
