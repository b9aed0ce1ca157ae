/*
 * Implements the UDP output in three parts. The main thread chooses the endpoint and opens a
 * connected socket. The stream thread copies blocks into queue_ and wakes the sender every
 * kBatchDatagrams blocks, or on Flush or BatchEnded. The sender thread drains queue_ in batches
 * with sendmmsg and pops only what the system took. Wake-ups pass through wakeMutex_ and wakeCv_,
 * and every drop goes through dropped and endQuietRun under runMutex_. Disconnect must stop new
 * blocks, drain, join the sender, and only then close the socket.
 */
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

// inet_pton returns 1 only for a well-formed dotted IPv4 address; 0 or -1 both count as a failure
// here.
bool ParseIPv4(const std::string& text, in_addr& out) { return ::inet_pton(AF_INET, text.c_str(), &out) == 1; }

// Opens a datagram socket bound to bindAddress and connected to destination:port; -1 on any
// socket error.
int OpenClient(const std::string& bindAddress, const std::string& destination, int port) {
    in_addr local{}, dest{};
    // Both addresses and the port are checked before any socket exists, so these failures need no
    // close.
    if (!ParseIPv4(bindAddress, local) || !ParseIPv4(destination, dest) || port <= 0 || port > 65535) return -1;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in bindTo{};
    bindTo.sin_family = AF_INET;
    bindTo.sin_addr = local;
    // Port 0 lets the system pick the source port.
    bindTo.sin_port = 0;
    // Each later step runs only while ok holds, so the first failure skips the rest and reaches
    // the single close below.
    bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&bindTo), sizeof bindTo) == 0;
    if (ok) {
        // Room for a burst of blocks (the stream thread may catch up on a backlog at once).
        const int bytes = 1 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    }
    // IN_MULTICAST expects host byte order, hence ntohl on the network-order address.
    if (ok && IN_MULTICAST(ntohl(dest.s_addr))) {
        // The group is reached through the chosen interface, and a player on this machine hears it.
        if (local.s_addr != htonl(INADDR_ANY))
            ok = ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) == 0;
        // The socket option takes a one-byte flag here.
        const unsigned char loop = 1;
        if (ok) ok = ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) == 0;
    }
    if (ok) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr = dest;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        // Connecting fixes the destination, so send and sendmmsg need no address. It also lets a
        // refusal from the receiver come back as ECONNREFUSED, which sendOne handles.
        ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    // Any failed step closes the socket, so the caller sees either a fully set-up fd or -1.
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
    // If the interfaces cannot be listed, the result is empty, which ChooseUdpEndpoint treats as
    // no local address.
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        // Interfaces that are down or flagged loopback are skipped.
        if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        if (!::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) continue;
        // A 127/8 address on an interface that is not flagged loopback is still left out.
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
        // Without the fallback, an empty interface list never connects. A loopback destination is
        // bound as itself only when the profile asks for it.
        e.bindAddress = (profile.bindLoopbackDestination && e.destination == "127.0.0.1") ? e.destination : e.localAddress;
        e.tryConnect = !localAddresses.empty() && !e.destination.empty();
    }
    return e;
}

namespace {

std::int64_t NowMs() {
    // Uses the steady clock, so the stamps are only compared as differences and do not move if the
    // wall clock is changed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long the sender sleeps at most before it looks at its queue and its stop request again.
constexpr auto kSenderIdle = std::chrono::milliseconds(100);
// Upper bound on one poll for send room, so the sender looks at stopping_ and holding_ at least
// this often while blocked.
constexpr int kRoomWaitMs = 20;

// ENOBUFS is treated like a full buffer: the datagram waits instead of being dropped.
bool Full(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == ENOBUFS; }

}  // namespace

UdpOutput::UdpOutput() = default;

UdpOutput::~UdpOutput() {
    // Disconnect joins the sender before the handler is cleared, so no sender call can start a
    // report afterwards.
    Disconnect();
    SetDropHandler(nullptr);
}

void UdpOutput::SetDropHandler(std::function<void(const UdpDropReport&)> handler) {
    std::lock_guard<std::mutex> lock(runMutex_);
    onDrop_ = std::move(handler);
}

void UdpOutput::startSender(int fd) {
    // Counters and wake flags are reset before the thread starts. A stop or hold left from an
    // earlier sender cannot end the new one at once.
    sent_.store(0);
    dropped_.store(0);
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stopRequested_ = false;
        wakeRequested_ = false;
        held_ = false;
    }
    stopping_.store(false);
    holding_.store(false);
    // fd_ is published before the thread exists, so QueueBlock may accept blocks that wait until
    // the sender's first pass.
    fd_.store(fd);
    sender_ = std::thread([this, fd] { senderLoop(fd); });
}

void UdpOutput::stopSender() {
    if (!sender_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        // The flag is set under the mutex so that the wait predicate in senderLoop cannot miss it
        // between its check and its sleep.
        stopRequested_ = true;
    }
    // The atomic copy ends a sendQueued loop that is in progress, which never takes wakeMutex_.
    stopping_.store(true);
    wakeCv_.notify_one();
    sender_.join();
}

void UdpOutput::Disconnect() {
    // fd_ becomes -1 first, so QueueBlock refuses new blocks while the queue drains. The
    // descriptor is kept locally and closed last, after the sender that uses it has been joined.
    const int fd = fd_.exchange(-1);
    if (sender_.joinable()) {
        notifySender();
        // At most kDrainMs. Whatever is still queued after that is counted as dropped below.
        WaitUntilSent(kDrainMs);
    }
    stopSender();
    // The sender is gone: the queue is this thread's. What it did not send is dropped.
    if (const std::size_t left = queue_.clear(); left > 0) dropped(kClosedText, left);
    // Forced, so a drop run still open is reported as ended even without a quiet second.
    endQuietRun(true);
    if (fd >= 0) ::close(fd);
}

void UdpOutput::Attach(int fd) {
    Disconnect();
    // A negative fd leaves the output disconnected after the Disconnect.
    if (fd >= 0) startSender(fd);
}

UdpInitResult UdpOutput::InitTS_UDP(const UdpProfile& profile, const std::string& configuredLocal,
                                    const std::string& destination, int port, const LocalAddressList& addresses,
                                    const MemoLog& log) {
    Disconnect();
    // Counters are reset here too, since an attempt that does not connect never reaches
    // startSender.
    sent_.store(0);
    dropped_.store(0);
    UdpInitResult r;
    r.port = port;
    LogTo(log, profile.headerLine);
    LogTo(log, profile.titleLine);

    // Loopback is removed from a supplied list as well, so a test list and the system list are
    // treated alike.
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
    // With no destination, statusText stays empty and only the socket error text, if any, is
    // appended to it.
    if (!r.endpoint.destination.empty())
        r.statusText = "UDP address : " + r.endpoint.destination + " port : " + std::to_string(port) +
                       " using IP interface : " + r.endpoint.bindAddress;
    if (r.endpoint.tryConnect) {
        const int fd = OpenClient(r.endpoint.bindAddress, r.endpoint.destination, port);
        if (fd < 0) {
            r.statusText += profile.socketErrorText;
        } else {
            startSender(fd);
            r.connected = true;
        }
    }
    r.displayText = r.connected ? r.endpoint.destination + ":" + std::to_string(port) : std::string(" **** NO UDP ****");
    LogTo(log, r.statusText);
    LogTo(log, profile.trailerLine);
    return r;
}

bool UdpOutput::QueueBlock(const std::uint8_t* block, std::size_t n, int symbolRateKs, int dvbMode) {
    // Relaxed loads are enough: a block accepted just before a Disconnect is still dropped and
    // counted when the queue is cleared.
    if (!on_.load(std::memory_order_relaxed) || fd_.load(std::memory_order_relaxed) < 0) return false;
    if (UdpBlockedByRate(symbolRateKs, dvbMode)) return false;
    // Shorter blocks are accepted and go out as shorter datagrams; longer ones are refused without
    // being counted as drops.
    if (n > kTSBlockSize) return false;
    // The network is slower than the stream when the oldest datagram has waited too long; a
    // sender that a busy machine held for a moment has not.
    const std::int64_t now = NowMs();
    std::int64_t oldest = 0;
    // Example: with now = 10000 and the oldest stamp at 7500, the oldest has waited 2500 >
    // kQueueMs, so this block is dropped even if the queue has room. A push that fails because the
    // queue is full drops it as well.
    if ((queue_.oldestStamp(oldest) && now - oldest > kQueueMs) || !queue_.push(block, n, now)) {
        dropped(kQueueFullText);
        return false;
    }
    // Every kBatchDatagrams = 16 blocks the sender is woken, even if the stream thread never calls
    // Flush.
    if (++sinceWake_ >= kBatchDatagrams) wake();
    return true;
}

void UdpOutput::Flush() {
    if (sinceWake_ > 0) wake();
}

void UdpOutput::BatchEnded() {
    if (sinceWake_ == 0) return;
    std::int64_t oldest = 0;
    // The sender is also woken when nothing is left to stamp. Otherwise the wake happens only once
    // the oldest is at least kGatherMs old, e.g. queued at 1000 and now 1040.
    if (!queue_.oldestStamp(oldest) || NowMs() - oldest >= kGatherMs) wake();
}

bool UdpOutput::SendBlock(const std::uint8_t* block, std::size_t n, int symbolRateKs, int dvbMode) {
    const bool queued = QueueBlock(block, n, symbolRateKs, dvbMode);
    Flush();
    return queued;
}

bool UdpOutput::WaitUntilSent(int timeoutMs) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls Pending every millisecond instead of waiting on a signal from the sender.
    while (Pending() > 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void UdpOutput::wake() {
    // Resets the stream thread's count, so the next 16 blocks are needed before QueueBlock wakes
    // the sender again.
    sinceWake_ = 0;
    notifySender();
}

void UdpOutput::notifySender() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        wakeRequested_ = true;
    }
    wakeCv_.notify_one();
}

void UdpOutput::HoldSender(bool held) {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        held_ = held;
        // The wake request is set in both directions, so a release restarts sending at once
        // instead of after the idle wait.
        wakeRequested_ = true;
    }
    // The atomic copy stops a sendQueued pass that is running; the datagrams stay queued.
    holding_.store(held);
    wakeCv_.notify_one();
}

void UdpOutput::senderLoop(int fd) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(wakeMutex_);
            // Returns after at most kSenderIdle even without a request. A held sender ignores wake
            // requests but still returns for a stop.
            wakeCv_.wait_for(lock, kSenderIdle, [this] { return stopRequested_ || (wakeRequested_ && !held_); });
            if (stopRequested_) return;
            // While held, the loop goes back to waiting without clearing the request, so sending
            // resumes as soon as the hold is released.
            if (held_) continue;
            wakeRequested_ = false;
        }
        // Also after an idle wait: blocks queued without a wake-up (the stream thread stopped
        // between two batches) go out too.
        sendQueued(fd);
        // Unforced, so a drop run ends only after kQuietMsToEndDrops without a drop. It is checked
        // on every pass, that is at least about every kSenderIdle.
        endQuietRun(false);
    }
}

void UdpOutput::sendQueued(int fd) {
    std::array<iovec, kBatchDatagrams> parts{};
    std::array<mmsghdr, kBatchDatagrams> messages{};
    bool refusalSeen = false;
    while (!stopping_.load(std::memory_order_relaxed) && !holding_.load(std::memory_order_relaxed)) {
        // front fills the iovecs without removing anything, so a datagram leaves the queue only
        // after the system has taken it.
        const std::size_t count = queue_.front(parts.data(), parts.size());
        if (count == 0) return;
        for (std::size_t i = 0; i < count; ++i) {
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int went = ::sendmmsg(fd, messages.data(), static_cast<unsigned>(count), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (went > 0) {
            for (std::size_t k = 0; k < static_cast<std::size_t>(went); ++k) {
                // A message the system took shorter than queued counts as a drop with the text of
                // EMSGSIZE.
                if (messages[k].msg_len == parts[k].iov_len) sent_.fetch_add(1, std::memory_order_relaxed);
                else dropped(std::strerror(EMSGSIZE));
            }
            queue_.pop(static_cast<std::size_t>(went));
            // A batch that went clears the one-time allowance for a refusal in sendOne.
            refusalSeen = false;
            continue;
        }
        // None went: the first one on its own tells why.
        const int e = sendOne(fd, parts[0], refusalSeen);
        // Zero or a negative result means none went, so the first datagram alone is tried to get
        // its error.
        if (e == 0) {
            sent_.fetch_add(1, std::memory_order_relaxed);
        } else if (Full(e)) {
            // No room: the datagram waits for it (the stream thread drops at the queue meanwhile).
            awaitRoom(fd, e);
            // The same datagram is tried again without a pop, so the order holds while waiting for
            // room.
            continue;
        } else {
            dropped(std::strerror(e));
        }
        // Reached on a success or on an error that is not about room; either way the first
        // datagram leaves the queue.
        queue_.pop(1);
    }
}

int UdpOutput::sendOne(int fd, const iovec& datagram, bool& refusalSeen) {
    for (;;) {
        const ssize_t r = ::send(fd, datagram.iov_base, datagram.iov_len, MSG_DONTWAIT | MSG_NOSIGNAL);
        // A partial send of a datagram is reported as EMSGSIZE, which drops it.
        if (r == static_cast<ssize_t>(datagram.iov_len)) return 0;
        if (r >= 0) return EMSGSIZE;
        const int e = errno;
        if (e == EINTR) continue;
        // Only one refusal is retried until a batch succeeds again; a second refusal in that time
        // drops the datagram.
        if (e == ECONNREFUSED && !refusalSeen) {
            // The refusal of an earlier datagram (nobody listened then), reported on this send
            // instead of sending it: sent again at once.
            refusalSeen = true;
            continue;
        }
        return e;
    }
}

void UdpOutput::awaitRoom(int fd, int error) {
    // ENOBUFS is not waited for with poll; the sender sleeps 1 ms and tries again.
    if (error == ENOBUFS) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, kRoomWaitMs);
}

void UdpOutput::dropped(const std::string& why, std::uint64_t count) {
    // The total is counted outside the lock; only the run state needs runMutex_.
    dropped_.fetch_add(count, std::memory_order_relaxed);
    const std::int64_t now = NowMs();
    std::function<void(const UdpDropReport&)> say;
    UdpDropReport report;
    {
        std::lock_guard<std::mutex> lock(runMutex_);
        runDropped_ += count;
        lastDropMs_ = now;
        // Example: the first drop at 0 ms gives Started with why. With drops continuing, the first
        // one at or after 10000 ms gives Going with the run's count so far. Drops in between are
        // only counted.
        if (!dropping_) {
            dropping_ = true;
            lastSaidMs_ = now;
            report = {UdpDropReport::Kind::Started, 0, why};
            say = onDrop_;
        } else if (now - lastSaidMs_ >= kReportSpacingMs) {
            lastSaidMs_ = now;
            report = {UdpDropReport::Kind::Going, runDropped_, {}};
            say = onDrop_;
        }
    }
    // The handler is copied under the lock and called after it is released, so a handler that
    // calls SetDropHandler does not deadlock.
    if (say) say(report);
}

void UdpOutput::endQuietRun(bool force) {
    std::function<void(const UdpDropReport&)> say;
    UdpDropReport report;
    {
        std::lock_guard<std::mutex> lock(runMutex_);
        // Unforced, the run ends only after 1000 ms with no drop, e.g. last drop at 5000 and now
        // 6000. If no run is open, nothing is reported.
        if (!dropping_ || (!force && NowMs() - lastDropMs_ < kQuietMsToEndDrops)) return;
        dropping_ = false;
        report = {UdpDropReport::Kind::Ended, runDropped_, {}};
        // The count is reset once the Ended report has taken it, so the next run starts from zero.
        runDropped_ = 0;
        say = onDrop_;
    }
    if (say) say(report);
}

}  // namespace vortle::stream
