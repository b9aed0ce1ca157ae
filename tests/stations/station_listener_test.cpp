// The station-message listener on loopback multicast: only datagrams sent from 127.x addresses to
// a group joined on the lo interface; nothing leaves the machine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/LoopbackDatagrams.h"
#include "common/stations/StationListener.h"

using namespace vortle::stations;

namespace {

constexpr const char* kGroup = "239.255.77.1";

// Sends one datagram to the group through lo from `source` (a 127.x address).
bool SendFrom(const std::string& source, int port, const std::string& payload) {
    // Each call opens its own socket and closes it again, so every datagram comes from a fresh
    // sender bound to the given source address.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    in_addr lo{};
    ::inet_pton(AF_INET, "127.0.0.1", &lo);
    // Loop on and TTL 0 let listeners on this host receive the datagram while keeping it off any
    // network; IP_MULTICAST_IF sends it through lo rather than the default route.
    const unsigned char loop = 1, ttl = 0;
    // Binding to `source` makes that 127.x address the datagram's sender, which the listener
    // checks against the interface's network.
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
              ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo) == 0 &&
              ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) == 0 &&
              ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, kGroup, &to.sin_addr);
    // A partial send counts as failure, so an oversized test payload cannot pass by being cut
    // short.
    ok = ok && ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                   static_cast<ssize_t>(payload.size());
    ::close(fd);
    return ok;
}

// Reads until `expected` datagrams were read or a second passed.
std::vector<std::string> Drain(StationListener& l, int expected) {
    std::vector<std::string> got;
    int read = 0;
    // Twenty 50 ms polls bound the wait to about one second; it returns earlier once `expected`
    // datagrams are counted.
    for (int i = 0; i < 20 && read < expected; ++i) {
        pollfd p{l.Fd(), POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) read += l.ReadPending([&got](const std::string& t) { got.push_back(t); });
    }
    return got;
}

}  // namespace

TEST(StationListener, KeepsOnlyPlainShortDatagramsFromTheInterfacesNetwork) {
    const int port = testsupport::FreeLoopbackPort();
    StationListener l;
    ListenerConfig c{kGroup, port, "127.0.0.1", 0xFFFFFF00u};  // the interface's network: 127.0.0.0/24
    // Skipped rather than failed, since some hosts or containers cannot join multicast on lo.
    if (!l.Open(c)) GTEST_SKIP() << "loopback multicast not available here: " << l.Error();

    const std::string inside = "[GlobalMsg],Freq=10491500";
    ASSERT_TRUE(SendFrom("127.0.0.1", port, inside));
    ASSERT_TRUE(SendFrom("127.0.1.9", port, "[GlobalMsg],Freq=10499000"));   // outside 127.0.0.0/24
    // One byte over kMaxDatagramBytes must count as oversized, while `full` below, at exactly the
    // limit, is accepted.
    ASSERT_TRUE(SendFrom("127.0.0.1", port, std::string(kMaxDatagramBytes + 1, 'a')));
    ASSERT_TRUE(SendFrom("127.0.0.1", port, "[GlobalMsg],Freq=1\n"));
    const std::string full(kMaxDatagramBytes, 'b');
    ASSERT_TRUE(SendFrom("127.0.0.2", port, full));

    const auto got = Drain(l, 5);
    EXPECT_EQ(got, (std::vector<std::string>{inside, full}));
    EXPECT_EQ(l.Counts().accepted, 2u);
    EXPECT_EQ(l.Counts().foreign, 1u);
    EXPECT_EQ(l.Counts().oversized, 1u);
    EXPECT_EQ(l.Counts().control, 1u);
}

TEST(StationListener, AFloodIsReadInSlices) {
    const int port = testsupport::FreeLoopbackPort();
    StationListener l;
    if (!l.Open({kGroup, port, "127.0.0.1", {}})) GTEST_SKIP() << "loopback multicast not available here: " << l.Error();
    // Six more than one read may take, so a single ReadPending call must stop at the cap and leave
    // the rest queued.
    const int sent = kMaxDatagramsPerRead + 6;
    for (int i = 0; i < sent; ++i) ASSERT_TRUE(SendFrom("127.0.0.1", port, "[SoloMsg]," + std::to_string(i)));
    pollfd p{l.Fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    int handed = 0;
    EXPECT_EQ(l.ReadPending([&handed](const std::string&) { ++handed; }), kMaxDatagramsPerRead);
    EXPECT_EQ(handed, kMaxDatagramsPerRead);
    ASSERT_EQ(::poll(&p, 1, 1000), 1);  // the rest is still waiting
    // An empty handler still lets the remaining datagrams be read and counted.
    EXPECT_EQ(l.ReadPending({}), sent - kMaxDatagramsPerRead);
}

TEST(StationListener, RefusesWhatCannotBeSetUp) {
    StationListener l;
    EXPECT_FALSE(l.Open({"10.1.2.3", 5678, "127.0.0.1", {}}));       // no multicast group
    EXPECT_FALSE(l.Open({kGroup, 0, "127.0.0.1", {}}));              // no port
    EXPECT_FALSE(l.Open({kGroup, 5678, "192.0.2.1", {}}));           // no interface of this machine
    EXPECT_FALSE(l.IsOpen());
    // lo's address has the /8 mask, in host order.
    EXPECT_EQ(InterfaceNetmask("127.0.0.1"), 0xFF000000u);
}
