// The receive task of a stream channel against a fake bulk-in endpoint: order and status bytes,
// read time-out, stop/restart, purge, a full queue and a bridge that goes away; and the size of
// its transfers, which follows the stream's rate.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/ftdi/LibFtdiLibrary.h"

using namespace platform;
using platform::libftdi::StreamReader;
using Result = StreamReader::TransferResult;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kPacket = 64;

// A bridge's bulk-in endpoint: each transfer brings `packets` full-speed packets, each two status
// bytes followed by 62 bytes of a running counter; when not producing, only the status bytes.
struct FakeEndpoint {
    std::atomic<bool> producing{true};
    std::atomic<int> transfers{0};
    std::atomic<bool> inTransfer{false};
    std::atomic<int> lostAfter{-1};      // transfers before the bridge disappears
    std::atomic<bool> failing{false};
    std::size_t packets = 4;
    std::chrono::milliseconds delay{1};
    std::uint8_t next = 0;               // touched by the reader thread only

    Result operator()(std::uint8_t* buf, std::size_t size, std::size_t* got) {
        inTransfer = true;
        std::this_thread::sleep_for(delay);
        const int t = transfers++;
        Result r = Result::Ok;
        *got = 0;
        if (lostAfter >= 0 && t >= lostAfter) {
            r = Result::Lost;
        } else if (failing) {
            r = Result::Failed;
        } else if (!producing) {
            buf[0] = 0x32;
            buf[1] = 0x60;
            *got = 2;
        } else {
            for (std::size_t p = 0; p < packets && *got + kPacket <= size; ++p) {
                buf[*got] = 0x32;
                buf[*got + 1] = 0x60;
                for (std::size_t i = 2; i < kPacket; ++i) buf[*got + i] = next++;
                *got += kPacket;
            }
        }
        inTransfer = false;
        return r;
    }
};

StreamReader::Transfer use(FakeEndpoint& ep) {
    return [&ep](std::uint8_t* b, std::size_t s, std::size_t* g) { return ep(b, s, g); };
}

// Reads until `total` bytes have come (bounded) and checks that they continue the counter.
void expectContinuous(StreamReader& reader, std::size_t total, std::uint8_t& expect) {
    std::vector<std::uint8_t> buf(700);
    std::size_t have = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (have < total && std::chrono::steady_clock::now() < deadline) {
        std::uint32_t got = 0;
        const auto want = static_cast<std::uint32_t>(std::min(buf.size(), total - have));
        ASSERT_EQ(reader.read(buf.data(), want, 100, &got), FT_OK);
        ASSERT_LE(got, want);
        for (std::uint32_t i = 0; i < got; ++i) ASSERT_EQ(buf[i], expect++) << "byte " << have + i;
        have += got;
    }
    EXPECT_EQ(have, total);
}

TEST(StreamReader, DeliversThePayloadInOrderAndWaitsNoLongerThanTheReadTimeOut) {
    FakeEndpoint ep;
    StreamReader reader(use(ep), kPacket);
    reader.start();
    std::uint8_t expect = 0;
    expectContinuous(reader, 5000, expect);

    ep.producing = false;
    reader.pause();
    reader.clear();
    reader.resume();
    std::uint8_t buf[16];
    std::uint32_t got = 99;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.read(buf, sizeof buf, 40, &got), FT_OK);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got, 0u) << "status bytes alone are no data";
    EXPECT_GE(waited, 40ms);
    EXPECT_LT(waited, 1s);
    EXPECT_EQ(reader.read(buf, sizeof buf, 0, &got), FT_OK);
    EXPECT_EQ(got, 0u);
}

TEST(StreamReader, PauseStopsTheTransfersAndAPurgeUnderHoldLeavesNothingBehind) {
    FakeEndpoint ep;
    ep.delay = 5ms;
    StreamReader reader(use(ep), kPacket);
    reader.start();
    std::uint32_t queued = 0;
    for (int i = 0; i < 200 && queued == 0; ++i) {
        std::this_thread::sleep_for(5ms);
        reader.queueStatus(&queued);
    }
    ASSERT_GT(queued, 0u);

    EXPECT_TRUE(reader.transferring());
    reader.pause();
    EXPECT_FALSE(ep.inTransfer) << "pause returns with no transfer under way";
    EXPECT_FALSE(reader.transferring()) << "a paused task does not notice a lost bridge by itself";
    const int transfers = ep.transfers;
    reader.queueStatus(&queued);
    std::this_thread::sleep_for(40ms);
    std::uint32_t later = 0;
    reader.queueStatus(&later);
    EXPECT_EQ(later, queued);
    EXPECT_EQ(ep.transfers, transfers);

    // Purge while paused: the hold ends with the queue empty and the task still paused.
    ASSERT_TRUE(reader.hold());
    reader.clear();
    reader.release();
    std::this_thread::sleep_for(30ms);
    reader.queueStatus(&later);
    EXPECT_EQ(later, 0u);
    EXPECT_EQ(ep.transfers, transfers);

    // A purge while running: nothing queued before it survives; what follows continues the
    // counter where the bridge is now.
    reader.resume();
    ASSERT_TRUE(reader.hold());
    EXPECT_FALSE(ep.inTransfer);
    reader.clear();
    std::uint8_t expect = ep.next;
    reader.release();
    expectContinuous(reader, 1000, expect);

    const auto start = std::chrono::steady_clock::now();
    reader.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_FALSE(reader.running());
    reader.start();
    expectContinuous(reader, 500, expect);
}

TEST(StreamReader, AFullQueueMakesTheReaderWaitAndLosesNothing) {
    FakeEndpoint ep;
    ep.packets = 10;  // 640 bytes a transfer
    StreamReader reader(use(ep), kPacket, 4 * 640, 640);
    reader.start();
    std::uint32_t queued = 0;
    for (int i = 0; i < 400 && queued + 640 <= 4 * 640 - 640; ++i) {
        std::this_thread::sleep_for(2ms);
        reader.queueStatus(&queued);
    }
    std::this_thread::sleep_for(20ms);
    const int transfers = ep.transfers;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(ep.transfers, transfers) << "no transfer without room for it";
    EXPECT_FALSE(reader.transferring());
    reader.queueStatus(&queued);
    EXPECT_LE(queued, 4u * 640u);

    std::uint8_t expect = 0;
    expectContinuous(reader, 3 * 4 * 620, expect);
}

TEST(StreamReader, ABridgeThatGoesAwayEndsWaitsAndFailsOnceTheQueueIsEmpty) {
    struct Case {
        const char* what;
        int lostAfter;
        bool failing;
    };
    for (const Case c : {Case{"unplugged", 3, false}, Case{"failing transfers", -1, true}}) {
        FakeEndpoint ep;
        ep.lostAfter = c.lostAfter;
        StreamReader reader(use(ep), kPacket);
        if (c.failing) ep.failing = true;
        reader.start();
        std::vector<std::uint8_t> buf(4096);
        std::uint32_t got = 0;
        std::uint32_t total = 0;
        FT_STATUS st = FT_OK;
        const auto start = std::chrono::steady_clock::now();
        // A long read time-out: the loss ends the wait.
        while ((st = reader.read(buf.data(), static_cast<std::uint32_t>(buf.size()), 5000, &got)) == FT_OK) {
            total += got;
            ASSERT_LT(std::chrono::steady_clock::now() - start, 3s) << c.what;
        }
        EXPECT_EQ(st, FT_IO_ERROR) << c.what;
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(total, c.failing ? 0u : 3u * 4u * 62u) << c.what << ": what came before the loss is delivered";
        EXPECT_TRUE(reader.lost());
        std::uint32_t queued = 1;
        EXPECT_EQ(reader.queueStatus(&queued), FT_IO_ERROR);
        EXPECT_EQ(queued, 0u);
        reader.start();
        EXPECT_FALSE(reader.running()) << "a lost bridge is not read again";
    }
}

}  // namespace

// ---- Transfers sized to the stream's rate ----

namespace {

using platform::libftdi::TransferSizer;

// The completions a bridge gives a reader that issues transfers of the sizer's size, at `rate`
// bytes per second for `micros` from `t`: a transfer ends when full or, while less than a packet
// comes per latency period (16 ms), with a short packet each period. Returns the end time; *drains
// counts the times the sizer asked for the transfers in flight to be ended.
std::int64_t feed(TransferSizer& s, double rate, std::int64_t t, std::int64_t micros, int* drains = nullptr) {
    constexpr std::int64_t kLatency = 16000;
    const std::int64_t end = t + micros;
    while (t < end) {
        s.issued();
        const double room = static_cast<double>(s.bytes() / 512 * 510);
        std::int64_t dt = kLatency;
        double payload = rate * kLatency / 1e6;
        if (payload >= 510) {
            dt = static_cast<std::int64_t>(room / rate * 1e6);
            payload = room;
        }
        t += dt;
        if (s.completed(t, static_cast<std::size_t>(payload))) {
            s.drained();
            if (drains) ++*drains;
        }
    }
    return t;
}

}  // namespace

TEST(TransferSizer, TransfersFillWithinTheTargetAtEveryRate) {
    const struct {
        double rate;  // bytes per second
        std::size_t packets;
    } cases[] = {
        {0, 32},         // no stream (status-only packets): ready for a stream at any rate
        {3000, 1},       // a few kS/s: short packets every latency period
        {40000, 1},      // 0.32 Mbit/s: full packets only, one fills in 13 ms
        {62500, 3},      // 0.5 Mbit/s: three packets in 24.5 ms
        {250000, 12},    // 2 Mbit/s
        {1000000, 32},   // 8 Mbit/s and above: the largest transfers
        {2500000, 32},   // 20 Mbit/s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        TransferSizer s(512, 16384);
        EXPECT_EQ(s.bytes(), 16384u) << "before any rate is known: the largest";
        feed(s, c.rate, 0, 2'000'000);
        EXPECT_EQ(s.bytes(), c.packets * 512);
        // Where the bridge sends full packets only, a transfer fills within the target.
        if (c.rate * 0.016 >= 510) {
            EXPECT_LE(static_cast<double>(s.bytes() / 512 * 510) / c.rate, 0.025) << "fills within 25 ms";
        }
    }
}

TEST(TransferSizer, AFallingRateEndsTheTransfersInFlightARisingOneOrASilenceOnlyGrowsThem) {
    TransferSizer s(512, 16384);
    int drains = 0;
    std::int64_t t = feed(s, 2.5e6, 0, 500'000, &drains);
    EXPECT_EQ(drains, 0);
    // The operator tunes a slower carrier: the 16 KiB transfers would each take a quarter of a
    // second; once the rate is known they are ended, once.
    t = feed(s, 62500, t, 1'000'000, &drains);
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(s.bytes(), 3u * 512);
    // A faster one again: larger transfers from the next one on, nothing ended.
    t = feed(s, 2.5e6, t, 500'000, &drains);
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(s.bytes(), 16384u);
    // After a silence (status-only packets) the transfers are the largest again, and a fast stream
    // that starts then is never asked to end them: the silence is no part of its rate.
    t = feed(s, 0, t + 500'000, 300'000, &drains);
    EXPECT_EQ(s.bytes(), 16384u);
    feed(s, 2.5e6, t, 500'000, &drains);
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(s.bytes(), 16384u);
    // A slow stream after a silence: its first transfer, still of the largest size, tells its rate
    // (counted from the last status-only packet), and the transfers are replaced at once.
    TransferSizer slow(512, 16384);
    const std::int64_t quiet = feed(slow, 0, 0, 100'000);
    slow.issued();
    EXPECT_TRUE(slow.completed(quiet + 261'120, 16320));
    EXPECT_EQ(slow.bytes(), 3u * 512);
    // Completions reaped together (a busy reader) say nothing of the rate.
    TransferSizer burst(512, 16384);
    EXPECT_FALSE(burst.completed(1000, 0));
    EXPECT_FALSE(burst.completed(1100, 0));
    EXPECT_EQ(burst.bytes(), 16384u);
}
