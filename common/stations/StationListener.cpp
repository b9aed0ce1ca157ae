/*
 * Receives plain-text station messages sent to one IPv4 multicast group, joined on a single
 * interface. Open checks the settings, derives the sender network from the interface address and
 * netmask, binds the port on all addresses and joins the group on that interface. ReadPending
 * drains at most kMaxDatagramsPerRead datagrams per call and refuses those that are oversized,
 * from outside the network, or contain control characters; each outcome is counted in counts_.
 * Close sets fd_ back to -1, and it runs on reopen, on failure and in the destructor.
 */
#include "common/stations/StationListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vortle::stations {

// Gives the netmask, in host byte order, of the first interface that holds exactly this IPv4
// address.
std::optional<std::uint32_t> InterfaceNetmask(const std::string& address) {
    in_addr wanted{};
    if (::inet_pton(AF_INET, address.c_str(), &wanted) != 1) return std::nullopt;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::uint32_t> mask;
    for (ifaddrs* it = list; it && !mask; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_netmask) continue;
        const auto* a = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        // Both addresses are in network byte order, so they compare directly.
        if (a->sin_addr.s_addr != wanted.s_addr) continue;
        mask = ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr);
    }
    ::freeifaddrs(list);
    return mask;
}

bool IsPlainText(const std::string& text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Tab, CR, LF and DEL are refused like other controls, while bytes 0x80 and above pass.
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

StationListener::~StationListener() { Close(); }

void StationListener::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool StationListener::Open(const ListenerConfig& c) {
    Close();
    error_.clear();
    // The errno text is taken before Close runs, because close may change errno.
    auto fail = [this](const char* step) {
        error_ = std::string(step) + ": " + std::strerror(errno);
        Close();
        return false;
    };
    in_addr group{}, local{};
    if (::inet_pton(AF_INET, c.group.c_str(), &group) != 1 || !IN_MULTICAST(ntohl(group.s_addr))) {
        errno = EINVAL;
        return fail("group");
    }
    if (::inet_pton(AF_INET, c.interfaceAddress.c_str(), &local) != 1) {
        errno = EINVAL;
        return fail("interface");
    }
    if (c.port <= 0 || c.port > 65535) {
        errno = EINVAL;
        return fail("port");
    }
    // A netmask given in the settings takes precedence over the lookup. An address held by no
    // interface fails here with EADDRNOTAVAIL.
    const auto mask = c.netmask ? c.netmask : InterfaceNetmask(c.interfaceAddress);
    if (!mask) {
        errno = EADDRNOTAVAIL;
        return fail("interface");
    }
    netmask_ = *mask;
    network_ = ntohl(local.s_addr) & netmask_;

    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return fail("socket");
    const int on = 1;
    // SO_REUSEADDR lets other sockets of the machine bind the same port.
    if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return fail("reuse");
    // Only the groups this socket joined, not those other sockets of the machine joined.
    const int off = 0;
    if (::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) != 0) return fail("multicast_all");
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(static_cast<std::uint16_t>(c.port));
    // The socket is bound to all addresses, so datagrams sent to the group address reach it; the
    // interface is chosen by the join below.
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return fail("bind");
    ip_mreq join{};
    join.imr_multiaddr = group;
    join.imr_interface = local;
    if (::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) return fail("join");
    return true;
}

int StationListener::ReadPending(const std::function<void(const std::string&)>& onMessage,
                                  const std::function<void(Refusal)>& onRefused) {
    const auto refuse = [&onRefused](std::uint64_t& count, Refusal why) {
        ++count;
        if (onRefused) onRefused(why);
    };
    if (fd_ < 0) return 0;
    int n = 0;
    char buf[kMaxDatagramBytes + 1];
    // A burst is read in slices, so that a flood cannot hold the main thread; the socket stays
    // readable and the rest comes with the next call.
    while (n < kMaxDatagramsPerRead) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        // MSG_TRUNC: the datagram's real length, also when it did not fit.
        const ssize_t len = ::recvfrom(fd_, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (len < 0) {
            // An interrupted receive is retried without being counted.
            if (errno == EINTR) continue;
            break;  // nothing more (or an error the next readiness shows again)
        }
        // Refused datagrams count toward the slice too, so a flood of bad datagrams is still
        // limited per call.
        ++n;
        if (static_cast<std::size_t>(len) > kMaxDatagramBytes) {
            refuse(counts_.oversized, Refusal::Oversized);
            continue;
        }
        if (from.sin_family != AF_INET || (ntohl(from.sin_addr.s_addr) & netmask_) != network_) {
            refuse(counts_.foreign, Refusal::Foreign);
            continue;
        }
        std::string text(buf, static_cast<std::size_t>(len));
        if (!IsPlainText(text)) {
            refuse(counts_.control, Refusal::Control);
            continue;
        }
        ++counts_.accepted;
        if (onMessage) onMessage(text);
    }
    // The number of datagrams taken, refused ones included; 0 when the socket is closed or nothing
    // was waiting.
    return n;
}

}  // namespace vortle::stations
