// The UDP output's set-up: which local interface and destination the receiver and the scanner
// choose, what they log, and when they stay unconnected; what becomes of a datagram that cannot
// go out at once; a stall of the sender at the box's top rate; and the queue between the stream
// thread and the sender. Sending a stream is covered by the intake tests.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "common/stream/DatagramQueue.h"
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

// A datagram numbered n (in its second and third bytes).
std::vector<std::uint8_t> Datagram(std::uint16_t n) {
    std::vector<std::uint8_t> d(1316, 0x55);
    d[0] = 0x47;
    d[1] = static_cast<std::uint8_t>(n >> 8);
    d[2] = static_cast<std::uint8_t>(n & 0xFF);
    return d;
}

int NumberOf(const std::uint8_t* d) { return d[1] << 8 | d[2]; }

// The datagrams waiting at the other end of a socket, by number.
std::vector<int> Received(int fd) {
    std::vector<int> got;
    std::uint8_t buf[2048];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;) got.push_back(NumberOf(buf));
    return got;
}

// The datagrams arriving at a socket, by number, until `count` came or `seconds` passed.
std::vector<int> ReceivedUntil(int fd, std::size_t count, int seconds) {
    std::vector<int> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
        for (int n : Received(fd)) got.push_back(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

// A datagram socket on 127.0.0.1 with room for a test's burst of datagrams; `port` gets its port.
int BurstListener(int& port) {
    const int fd = testsupport::BindLoopbackDatagramSocket(port);
    const int big = 1 << 22;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    return fd;
}

// The receiver's output set up for 127.0.0.1 and `port`, and switched on.
::testing::AssertionResult SendingTo(UdpOutput& out, int port) {
    if (!out.InitTS_UDP(UdpProfile::Receiver(), "", "127.0.0.1", port, [] { return std::vector<std::string>{}; }, {})
             .connected)
        return ::testing::AssertionFailure() << "not connected";
    out.SetOutputOn(true);
    return ::testing::AssertionSuccess();
}

// The output switched on and sending into a network that takes nothing until the test reads the
// other end (returned; -1 without a socket pair): the peer of a local datagram socket pair.
int SendingIntoAPair(UdpOutput& out) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) != 0) return -1;
    out.Attach(pair[0]);
    out.SetOutputOn(true);
    return pair[1];
}

// The drop reports, as the output's threads hand them over.
class DropReports {
public:
    explicit DropReports(UdpOutput& out) : out_(out) {
        out.SetDropHandler([this](const UdpDropReport& r) {
            std::lock_guard<std::mutex> lock(mutex_);
            said_.push_back(r);
        });
    }
    // Made after the output, gone before it: the output's end (which says a run of drops still
    // going) no longer tells this one.
    ~DropReports() { out_.SetDropHandler(nullptr); }
    std::vector<UdpDropReport> said() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return said_;
    }
    // Waits (bounded) for the count of reports.
    bool waitFor(std::size_t n, int ms = 5000) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (said().size() < n && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return said().size() >= n;
    }

private:
    UdpOutput& out_;
    mutable std::mutex mutex_;
    std::vector<UdpDropReport> said_;
};

}  // namespace

// A network that takes nothing (the peer of a datagram socket pair reads nothing: the kernel
// takes a few datagrams, then refuses) never holds the stream thread: its blocks wait in the
// output's queue, those beyond it are dropped at once, counted and said when the drops start; the
// datagrams queued go out in their order once the network takes them again, and the run of drops
// is said with its count when the output is quiet.
TEST(UdpOutput, ANetworkThatTakesNothingCostsOnlyItsOwnDatagrams) {
    UdpOutput out;
    DropReports reports(out);
    const int peer = SendingIntoAPair(out);
    ASSERT_GE(peer, 0);

    const int offered = static_cast<int>(UdpOutput::kQueueDatagrams) + 500;
    std::vector<int> queued;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < offered; ++i) {
        const auto d = Datagram(static_cast<std::uint16_t>(i));
        if (out.QueueBlock(d.data(), d.size(), 1000, kDvbModeS)) queued.push_back(i);
        if (i % 16 == 15) out.Flush();
    }
    out.Flush();
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // At least the whole queue was taken (and the few the kernel holds); the rest was dropped.
    // (Offered more slowly than the queue's time limit, on a slow machine, the oldest datagrams
    // have waited too long before the queue is full: then the later ones are dropped for that.)
    ASSERT_FALSE(queued.empty());
    if (tookMs < UdpOutput::kQueueMs) {
        ASSERT_GE(queued.size(), UdpOutput::kQueueDatagrams);
    }
    EXPECT_EQ(out.Dropped(), static_cast<std::uint64_t>(offered) - queued.size());
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_EQ(reports.said()[0].kind, UdpDropReport::Kind::Started);
    EXPECT_EQ(reports.said()[0].error, UdpOutput::kQueueFullText);

    // The network takes again: every datagram queued goes out, in its order, none twice.
    EXPECT_EQ(ReceivedUntil(peer, queued.size(), 20), queued);
    EXPECT_EQ(out.Sent(), queued.size());
    EXPECT_EQ(out.Pending(), 0u);
    ASSERT_TRUE(reports.waitFor(2, 5000));
    const auto said = reports.said();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1].kind, UdpDropReport::Kind::Ended);
    EXPECT_EQ(said[1].dropped, out.Dropped());
    ::close(peer);
}

// On loopback with nobody listening, a send reports the refusal of the datagram before it and
// does not go out; the output sends it again at once, so the first datagram a new listener gets
// is not lost.
TEST(UdpOutput, ARefusalOfAnEarlierDatagramCostsNoDatagram) {
    int port = 0;
    const int probe = testsupport::BindLoopbackDatagramSocket(port);
    ::close(probe);  // nobody listens on that port now
    UdpOutput out;
    ASSERT_TRUE(SendingTo(out, port));
    for (std::uint16_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(out.SendBlock(Datagram(i).data(), 1316, 1000, kDvbModeS));
        ASSERT_TRUE(out.WaitUntilSent(5000));
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const int listener = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    timeval tv{5, 0};
    ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    EXPECT_TRUE(out.SendBlock(Datagram(7).data(), 1316, 1000, kDvbModeS));
    std::uint8_t buf[2048];
    const ssize_t n = ::recv(listener, buf, sizeof buf, 0);
    EXPECT_EQ(n, 1316);
    EXPECT_EQ(NumberOf(buf), 7);
    EXPECT_EQ(out.Dropped(), 0u);
    ::close(listener);
}

// The datagrams of short batches are gathered for a few batches, never kept: with the stream
// thread gone quiet after its last batch (no flush), every datagram still arrives, in order.
TEST(UdpOutput, DatagramsGatheredOverBatchesAllLeave) {
    int port = 0;
    const int listener = BurstListener(port);
    UdpOutput out;
    ASSERT_TRUE(SendingTo(out, port));
    std::vector<int> queued;
    for (std::uint16_t batch = 0; batch < 5; ++batch) {
        for (std::uint16_t k = 0; k < 3; ++k) {
            const std::uint16_t n = static_cast<std::uint16_t>(batch * 3 + k);
            ASSERT_TRUE(out.QueueBlock(Datagram(n).data(), 1316, 1000, kDvbModeS));
            queued.push_back(n);
        }
        out.BatchEnded();
    }
    EXPECT_EQ(ReceivedUntil(listener, queued.size(), 10), queued);
    EXPECT_EQ(out.Dropped(), 0u);
    ::close(listener);
}

// Blocks queued together leave as one datagram each, in their order and at their length.
TEST(UdpOutput, QueuedBlocksLeaveInOrderAsSeparateDatagrams) {
    // UDP on loopback: a local datagram socket pair would hold only a few datagrams at once.
    int port = 0;
    const int listener = BurstListener(port);
    UdpOutput out;
    ASSERT_TRUE(SendingTo(out, port));
    const std::size_t total = 3 * UdpOutput::kBatchDatagrams + 4;
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::size_t i = 0; i < total; ++i) blocks.push_back(Datagram(static_cast<std::uint16_t>(i)));
    blocks[2].resize(188);  // a shorter datagram keeps its length
    for (const auto& b : blocks) ASSERT_TRUE(out.QueueBlock(b.data(), b.size(), 1000, kDvbModeS));
    out.Flush();
    ASSERT_TRUE(out.WaitUntilSent(5000));
    std::vector<std::vector<std::uint8_t>> got;
    std::uint8_t buf[2048];
    for (ssize_t n; got.size() < total && (n = ::recv(listener, buf, sizeof buf, MSG_DONTWAIT)) >= 0;)
        got.emplace_back(buf, buf + n);
    EXPECT_EQ(got, blocks);
    EXPECT_EQ(out.Sent(), total);
    EXPECT_EQ(out.Dropped(), 0u);
    ::close(listener);
}

// Closing the output hands what is queued to the network first; what the network does not take
// within the bound is dropped, counted and said, so that every block given to the output is sent
// or counted.
TEST(UdpOutput, ClosingSendsWhatIsQueuedOrCountsIt) {
    // A network that takes everything.
    int port = 0;
    const int listener = BurstListener(port);
    UdpOutput open;
    ASSERT_TRUE(SendingTo(open, port));
    for (std::uint16_t i = 0; i < 200; ++i) ASSERT_TRUE(open.QueueBlock(Datagram(i).data(), 1316, 1000, kDvbModeS));
    open.Flush();
    open.Disconnect();
    EXPECT_EQ(open.Sent(), 200u);
    EXPECT_EQ(open.Dropped(), 0u);
    EXPECT_EQ(Received(listener).size(), 200u);
    ::close(listener);

    // A network that takes nothing: the kernel holds a few, the rest is dropped at the close.
    UdpOutput blocked;
    DropReports reports(blocked);
    const int peer = SendingIntoAPair(blocked);
    ASSERT_GE(peer, 0);
    for (std::uint16_t i = 0; i < 200; ++i) ASSERT_TRUE(blocked.QueueBlock(Datagram(i).data(), 1316, 1000, kDvbModeS));
    blocked.Flush();
    blocked.Disconnect();
    EXPECT_GT(blocked.Dropped(), 0u);
    EXPECT_EQ(blocked.Sent() + blocked.Dropped(), 200u);
    EXPECT_EQ(static_cast<std::uint64_t>(Received(peer).size()), blocked.Sent());
    const auto said = reports.said();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].kind, UdpDropReport::Kind::Started);
    EXPECT_EQ(said[0].error, UdpOutput::kClosedText);
    EXPECT_EQ(said[1].kind, UdpDropReport::Kind::Ended);
    EXPECT_EQ(said[1].dropped, blocked.Dropped());
    ::close(peer);
}

namespace {

// A block numbered n (in its bytes 1 to 4).
void Number(std::vector<std::uint8_t>& d, std::uint32_t n) {
    for (int i = 0; i < 4; ++i) d[1 + i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
}
std::uint32_t NumberIn(const std::uint8_t* d) {
    return static_cast<std::uint32_t>(d[1]) << 24 | d[2] << 16 | d[3] << 8 | d[4];
}

// A network that takes every datagram as soon as a thread reads it: the output sends into a local
// datagram socket pair whose other end a thread reads, keeping the numbers of the datagrams.
class PairReader {
public:
    explicit PairReader(UdpOutput& out) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) return;
        peer_ = pair[1];
        timeval tv{0, 20000};
        ::setsockopt(peer_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        out.Attach(pair[0]);
        out.SetOutputOn(true);
        thread_ = std::thread([this] {
            std::uint8_t buf[2048];
            while (!stop_.load()) {
                const ssize_t n = ::recv(peer_, buf, sizeof buf, 0);
                if (n < 5) continue;
                std::lock_guard<std::mutex> lock(mutex_);
                got_.push_back(NumberIn(buf));
            }
        });
    }
    ~PairReader() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (peer_ >= 0) ::close(peer_);
    }
    bool ok() const { return peer_ >= 0; }
    std::vector<std::uint32_t> got() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return got_;
    }
    // Waits (bounded) until n datagrams came.
    bool waitFor(std::size_t n, int ms) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got().size() < n && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return got().size() >= n;
    }

private:
    int peer_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> got_;
    std::thread thread_;
};

}  // namespace

// A stream at the box's top rate, as the stream thread hands it over (what is due every few
// milliseconds), while the sender thread is held for 0.8 s as a busy machine may hold it: the
// datagrams wait in the queue meanwhile, and then every one goes out, in its order.
TEST(UdpOutput, udp_output_rides_out_a_stall) {
    using Clock = std::chrono::steady_clock;
    UdpOutput out;
    DropReports reports(out);
    PairReader network(out);
    ASSERT_TRUE(network.ok());

    const double perSecond = static_cast<double>(UdpOutput::kTopStreamBytesPerSecond) / 1316;
    const auto start = Clock::now();
    const auto holdAt = start + std::chrono::milliseconds(500), releaseAt = holdAt + std::chrono::milliseconds(800);
    const auto endAt = releaseAt + std::chrono::milliseconds(700);
    std::vector<std::uint8_t> block(1316, 0x55);
    block[0] = 0x47;
    std::uint32_t queued = 0;
    bool held = false, released = false;
    std::size_t waitingAtRelease = 0;
    for (auto now = Clock::now(); now < endAt; now = Clock::now()) {
        if (!held && now >= holdAt) {
            out.HoldSender(true);
            held = true;
        }
        if (held && !released && now >= releaseAt) {
            waitingAtRelease = out.Pending();
            out.HoldSender(false);
            released = true;
        }
        const auto due = static_cast<std::uint32_t>(std::chrono::duration<double>(now - start).count() * perSecond);
        for (; queued < due; ++queued) {
            Number(block, queued);
            ASSERT_TRUE(out.QueueBlock(block.data(), block.size(), 1000, kDvbModeS)) << "block " << queued;
        }
        out.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The queue held the stall: most of 0.8 s of the stream was waiting when the sender ran again.
    EXPECT_GE(static_cast<double>(waitingAtRelease), 0.6 * perSecond);

    ASSERT_TRUE(network.waitFor(queued, 20000)) << network.got().size() << " of " << queued;
    std::vector<std::uint32_t> expected(queued);
    for (std::uint32_t i = 0; i < queued; ++i) expected[i] = i;
    EXPECT_TRUE(network.got() == expected) << "datagrams lost, doubled or out of order";
    EXPECT_EQ(out.Dropped(), 0u);
    EXPECT_EQ(out.Sent(), queued);
    EXPECT_TRUE(reports.said().empty());
}

// The queue between the stream thread and the sender, across the chunks it keeps its datagrams
// in: what goes in comes out in its order, at its length, as the queue fills, empties and wraps
// many times; a full queue refuses; the oldest datagram's time is the one of the next to go.
TEST(DatagramQueue, KeepsOrderAndLengthAcrossChunksAndRefusesWhenFull) {
    const std::size_t capacity = 2 * DatagramQueue::kChunkSlots + 5;
    DatagramQueue q(capacity);
    std::uint32_t in = 0, out = 0;
    std::int64_t stamp = 0;
    EXPECT_FALSE(q.oldestStamp(stamp));
    std::vector<std::uint8_t> d(1316, 0);
    const auto put = [&] {
        Number(d, in);
        const bool taken = q.push(d.data(), 100 + in % 1216, 1000 + in);
        if (taken) ++in;
        return taken;
    };
    const auto take = [&](std::size_t n) {
        std::vector<iovec> parts(n);
        const std::size_t got = q.front(parts.data(), n);
        for (std::size_t i = 0; i < got; ++i, ++out) {
            ASSERT_EQ(NumberIn(static_cast<const std::uint8_t*>(parts[i].iov_base)), out);
            ASSERT_EQ(parts[i].iov_len, 100 + out % 1216);
        }
        q.pop(got);
    };
    // Filled to the brim: the next one is refused.
    while (put()) {
    }
    EXPECT_EQ(in, capacity);
    EXPECT_EQ(q.size(), capacity);
    ASSERT_TRUE(q.oldestStamp(stamp));
    EXPECT_EQ(stamp, 1000);
    // Taken and put in odd steps, so that the ends cross chunk borders at every offset.
    for (int round = 0; round < 300; ++round) {
        take(1 + round % 23);
        for (int k = 0; k < 1 + round % 17; ++k) put();
        ASSERT_TRUE(q.size() == 0 || (q.oldestStamp(stamp) && stamp == 1000 + out));
    }
    take(capacity);
    EXPECT_EQ(q.size(), 0u);
    EXPECT_EQ(out, in);
    EXPECT_FALSE(q.oldestStamp(stamp));
    // Emptied, it takes a full load again.
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_TRUE(put());
    EXPECT_EQ(q.clear(), capacity);
    EXPECT_EQ(q.size(), 0u);
}

// One thread puts in, another takes out, as the stream thread and the sender do: every datagram
// arrives once, in its order, whatever the two threads' timing.
TEST(DatagramQueue, OneThreadPutsInAnotherTakesOut) {
    DatagramQueue q(3 * DatagramQueue::kChunkSlots);
    constexpr std::uint32_t kTotal = 200000;
    std::thread taker([&] {
        std::uint32_t next = 0;
        std::vector<iovec> parts(16);
        while (next < kTotal) {
            const std::size_t got = q.front(parts.data(), parts.size());
            for (std::size_t i = 0; i < got; ++i, ++next)
                if (NumberIn(static_cast<const std::uint8_t*>(parts[i].iov_base)) != next) {
                    ADD_FAILURE() << "datagram " << next << " out of order";
                    return;
                }
            q.pop(got);
            if (got == 0) std::this_thread::yield();
        }
    });
    std::vector<std::uint8_t> d(1316, 0);
    for (std::uint32_t i = 0; i < kTotal;) {
        Number(d, i);
        if (q.push(d.data(), d.size(), i)) ++i;
        else std::this_thread::yield();
    }
    taker.join();
    EXPECT_EQ(q.size(), 0u);
}
