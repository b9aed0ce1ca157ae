// The UDP output's set-up: which local interface and destination the receiver and the scanner
// choose, what they log, and when they stay unconnected; and what becomes of a datagram that
// cannot go out at once. Sending a stream is covered by the intake tests.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/stream/UdpOutput.h"
#include "tests/support/LoopbackDatagrams.h"

using namespace vortle::stream;

namespace {

struct ChoiceCase {
    const char* name;
    bool scanner;
    std::vector<std::string> locals;
    std::string configured, destination;
    std::string local, dest, bind;
    bool tryConnect;
};

}  // namespace

TEST(UdpOutput, EndpointChoice) {
    const std::string A = "192.168.1.20", B = "10.0.0.7";
    const ChoiceCase cases[] = {
        {"receiver keeps a configured address of the machine", false, {A, B}, B, "230.0.0.1", B, "230.0.0.1", B, true},
        {"receiver takes the first address otherwise", false, {A, B}, "172.16.0.1", "230.0.0.1", A, "230.0.0.1", A, true},
        {"receiver without an address falls back to loopback", false, {}, B, "230.0.0.1", "127.0.0.1", "127.0.0.1",
         "127.0.0.1", true},
        {"scanner keeps the second of two addresses", true, {A, B}, B, "231.0.0.1", B, "231.0.0.1", B, true},
        {"scanner replaces the default by the first", true, {A, B}, "0.0.0.0", "231.0.0.1", A, "231.0.0.1", A, true},
        {"scanner binds a loopback destination", true, {A}, A, "127.0.0.1", A, "127.0.0.1", "127.0.0.1", true},
        {"scanner without an address does not connect", true, {}, "0.0.0.0", "231.0.0.1", "0.0.0.0", "231.0.0.1", "0.0.0.0",
         false},
        {"no destination, no connection", true, {A}, A, "", A, "", A, false},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UdpEndpoint e =
            ChooseUdpEndpoint(c.scanner ? UdpProfile::Scanner() : UdpProfile::Receiver(), c.locals, c.configured, c.destination);
        EXPECT_EQ(e.localAddress, c.local);
        EXPECT_EQ(e.destination, c.dest);
        EXPECT_EQ(e.bindAddress, c.bind);
        EXPECT_EQ(e.tryConnect, c.tryConnect);
    }
}

TEST(UdpOutput, ReceiverWithOnlyLoopbackUsesTheFallbackAndLogsIt) {
    UdpOutput out;
    std::vector<std::string> log;
    const UdpInitResult r = out.InitTS_UDP(UdpProfile::Receiver(), "192.168.1.20", "230.0.0.1", 1234,
                                           [] { return std::vector<std::string>{"127.0.0.1"}; },
                                           [&](const std::string& l) { log.push_back(l); });
    EXPECT_TRUE(r.connected);
    EXPECT_TRUE(out.Connected());
    EXPECT_TRUE(r.localAddresses.empty());
    EXPECT_EQ(r.displayText, "127.0.0.1:1234");
    EXPECT_EQ(log, (std::vector<std::string>{
                       std::string(70, 'x'), "            ------TS  IP and UDP detection ------", "nbr of local IP: 0 ",
                       "UDP address : 127.0.0.1 port : 1234 using IP interface : 127.0.0.1", std::string(70, 'x')}));
}

TEST(UdpOutput, ScannerLogsItsAddressesAndStaysUnconnectedWithoutOne) {
    UdpOutput out;
    std::vector<std::string> log;
    const auto logTo = [&](const std::string& l) { log.push_back(l); };
    // The address list is logged before the choice; no socket is opened for addresses of other
    // machines here: the destination is empty.
    out.InitTS_UDP(UdpProfile::Scanner(), "0.0.0.0", "", 5678,
                   [] { return std::vector<std::string>{"192.168.1.20", "127.0.0.1", "10.0.0.7"}; }, logTo);
    EXPECT_EQ(log, (std::vector<std::string>{std::string(35, 'x'), "-----TS  IP and UDP detection ------",
                                             "nbr of local IP: 2 ", "IP n° 1 = 192.168.1.20", "IP n° 2 = 10.0.0.7", "",
                                             std::string(29, 'x')}));
    log.clear();
    const UdpInitResult r = out.InitTS_UDP(UdpProfile::Scanner(), "0.0.0.0", "231.0.0.1", 5678, {}, logTo);
    EXPECT_FALSE(r.connected);
    EXPECT_EQ(r.displayText, " **** NO UDP ****");
    EXPECT_EQ(log.at(3), "UDP address : 231.0.0.1 port : 5678 using IP interface : 0.0.0.0");
}

TEST(UdpOutput, SocketErrorLeavesTheOutputUnconnected) {
    // 192.0.2.0/24 is reserved for documentation: no machine has it, so binding fails before
    // anything could be sent.
    for (bool scanner : {false, true}) {
        UdpOutput out;
        const UdpProfile profile = scanner ? UdpProfile::Scanner() : UdpProfile::Receiver();
        const UdpInitResult r = out.InitTS_UDP(profile, "192.0.2.77", "230.0.0.1", 1234,
                                               [] { return std::vector<std::string>{"192.0.2.77"}; }, {});
        EXPECT_FALSE(r.connected);
        EXPECT_FALSE(out.Connected());
        EXPECT_EQ(r.displayText, " **** NO UDP ****");
        EXPECT_EQ(r.statusText, "UDP address : 230.0.0.1 port : 1234 using IP interface : 192.0.2.77" + profile.socketErrorText);
        out.SetOutputOn(true);
        const std::uint8_t block[1316] = {0x47};
        EXPECT_FALSE(out.SendBlock(block, sizeof block, 1000, kDvbModeS));
    }
}

TEST(UdpOutput, SystemAddressListLeavesOutLoopback) {
    for (const std::string& a : SystemLocalIPv4Addresses()) EXPECT_FALSE(IsLoopbackAddress(a)) << a;
    EXPECT_TRUE(IsLoopbackAddress("127.0.1.1"));
    EXPECT_FALSE(IsLoopbackAddress("128.0.0.1"));
    EXPECT_FALSE(IsLoopbackAddress("not an address"));
}

namespace {

std::vector<std::uint8_t> Datagram(std::uint8_t n) {
    std::vector<std::uint8_t> d(1316, n);
    d[0] = 0x47;
    return d;
}

// Datagrams waiting at the other end of a socket pair.
int Waiting(int fd) {
    int n = 0;
    std::uint8_t buf[2048];
    while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) ++n;
    return n;
}

}  // namespace

// A full send buffer (the peer of a datagram socket pair reads nothing: the kernel takes a few
// datagrams, then refuses) is waited for briefly; what cannot go out is counted and said, once
// when the drops start and once, with their count, when datagrams go out again.
TEST(UdpOutput, AFullSendBufferIsWaitedForAndEveryDropIsSaid) {
    using Ms = std::chrono::milliseconds;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
    UdpOutput out;
    out.Attach(pair[0]);
    out.SetOutputOn(true);
    std::vector<UdpDropReport> said;
    out.SetDropHandler([&](const UdpDropReport& r) { said.push_back(r); });

    // Until the buffer is full, every datagram goes out; the first that does not fit waits for
    // room, then is dropped and said.
    int sent = 0;
    std::chrono::steady_clock::duration lastSend{};
    while (sent < 10000) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool went = out.SendBlock(Datagram(1).data(), 1316, 1000, kDvbModeS);
        lastSend = std::chrono::steady_clock::now() - t0;
        if (!went) break;
        ++sent;
    }
    ASSERT_EQ(out.Dropped(), 1u) << "the buffer never filled";
    EXPECT_GE(lastSend, Ms(UdpOutput::kFullWaitMs));
    EXPECT_LT(lastSend, Ms(2000));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].kind, UdpDropReport::Kind::Started);
    EXPECT_FALSE(said[0].error.empty());
    // Further drops are counted, not said again.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(out.SendBlock(Datagram(2).data(), 1316, 1000, kDvbModeS));
    EXPECT_EQ(out.Dropped(), 6u);
    EXPECT_EQ(said.size(), 1u);

    // The reader takes everything: the next datagram goes out; after a quiet second the run of
    // drops is said with its count.
    EXPECT_EQ(Waiting(pair[1]), sent);
    EXPECT_TRUE(out.SendBlock(Datagram(3).data(), 1316, 1000, kDvbModeS));
    EXPECT_EQ(said.size(), 1u);
    std::this_thread::sleep_for(Ms(UdpOutput::kQuietMsToEndDrops + 50));
    EXPECT_TRUE(out.SendBlock(Datagram(4).data(), 1316, 1000, kDvbModeS));
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1].kind, UdpDropReport::Kind::Ended);
    EXPECT_EQ(said[1].dropped, 6u);
    EXPECT_EQ(out.Sent(), static_cast<std::uint64_t>(sent) + 2);
    EXPECT_EQ(Waiting(pair[1]), 2);
    ::close(pair[1]);
}

// On loopback with nobody listening, a send reports the refusal of the datagram before it and
// does not go out; the output sends it again at once, so the first datagram a new listener gets
// is not lost.
TEST(UdpOutput, ARefusalOfAnEarlierDatagramCostsNoDatagram) {
    int port = 0;
    const int probe = testsupport::BindLoopbackDatagramSocket(port);
    ::close(probe);  // nobody listens on that port now
    UdpOutput out;
    const UdpInitResult r = out.InitTS_UDP(UdpProfile::Receiver(), "", "127.0.0.1", port,
                                           [] { return std::vector<std::string>{}; }, {});
    ASSERT_TRUE(r.connected);
    out.SetOutputOn(true);
    for (std::uint8_t i = 0; i < 3; ++i) EXPECT_TRUE(out.SendBlock(Datagram(i).data(), 1316, 1000, kDvbModeS));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const int listener = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_TRUE(out.SendBlock(Datagram(7).data(), 1316, 1000, kDvbModeS));
    std::uint8_t buf[2048];
    const ssize_t n = ::recv(listener, buf, sizeof buf, MSG_DONTWAIT);
    EXPECT_EQ(n, 1316);
    EXPECT_EQ(buf[1], 7);
    EXPECT_EQ(out.Dropped(), 0u);
    ::close(listener);
}

// Blocks taken in a burst leave as one datagram each, in their order and at their length, when
// the burst ends or once a batch is full; none leaves before.
TEST(UdpOutput, QueuedBlocksLeaveInOrderAsSeparateDatagrams) {
    // UDP on loopback: a local datagram socket pair would hold only a few datagrams at once.
    int port = 0;
    const int listener = testsupport::BindLoopbackDatagramSocket(port);
    const int big = 1 << 22;
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    UdpOutput out;
    ASSERT_TRUE(out.InitTS_UDP(UdpProfile::Receiver(), "", "127.0.0.1", port,
                               [] { return std::vector<std::string>{}; }, {})
                    .connected);
    out.SetOutputOn(true);
    auto received = [&] {
        std::vector<std::vector<std::uint8_t>> got;
        std::uint8_t buf[2048];
        for (ssize_t n; (n = ::recv(listener, buf, sizeof buf, MSG_DONTWAIT)) >= 0;) got.emplace_back(buf, buf + n);
        return got;
    };
    const std::size_t total = UdpOutput::kBatchDatagrams + 4;
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::size_t i = 0; i < total; ++i) blocks.emplace_back(1316, static_cast<std::uint8_t>(i));
    blocks[2].resize(188);  // a shorter datagram keeps its length

    for (std::size_t i = 0; i < 3; ++i) ASSERT_TRUE(out.QueueBlock(blocks[i].data(), blocks[i].size(), 1000, kDvbModeS));
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(out.Sent(), 0u);
    for (std::size_t i = 3; i < total; ++i) ASSERT_TRUE(out.QueueBlock(blocks[i].data(), blocks[i].size(), 1000, kDvbModeS));
    EXPECT_EQ(out.Pending(), total - UdpOutput::kBatchDatagrams);  // a full batch went out on its own
    const auto first = received();
    EXPECT_EQ(first, std::vector<std::vector<std::uint8_t>>(blocks.begin(), blocks.begin() + UdpOutput::kBatchDatagrams));
    EXPECT_TRUE(out.Flush());
    EXPECT_EQ(out.Pending(), 0u);
    const auto rest = received();
    EXPECT_EQ(rest, std::vector<std::vector<std::uint8_t>>(blocks.begin() + UdpOutput::kBatchDatagrams, blocks.end()));
    EXPECT_EQ(out.Sent(), total);
    EXPECT_EQ(out.Dropped(), 0u);
    ::close(listener);
}
