// Expected and measured transport-stream rates, the player batches and the input rate.
#include <gtest/gtest.h>

#include "common/stream/PlayerFeed.h"
#include "common/stream/TsBitrate.h"
#include "tests/support/ScriptedRegisterFile.h"
#include "tests/stream/StreamTestSupport.h"

using namespace vortle::stream;

// Each case is checked to 0.01 kbps; the trailing comments give the frame length and DFL that the
// mode-2 cases should produce.
TEST(TsBitrate, ExpectedRateTable) {
    struct Case {
        std::uint16_t sr;
        std::uint8_t mode;
        bool shortFrame;
        const char* fec;
        std::uint8_t bits;
        bool pilots;
        double kbps;
    };
    const Case cases[] = {
        {2000, 2, false, "3/4", 3, true, 4355.05},     // L = 66582, DFL = 48328
        {1000, 2, false, "1/2", 2, false, 988.86},     // L = 64980, DFL = 32128
        {1000, 2, true, "1/2", 2, false, 848.84},      // short frame: r = 4/9, B = 168
        {1000, 2, false, "9/10", 9, false, 4453.03},   // m limited to 5: L = 65250, DFL = 58112
        {1500, 2, false, "2/3", 4, true, 3861.92},     // 16APSK: P = 11, L = 66744, DFL = 42960
        {27500, 1, false, "1/2", 2, false, 25343.14},  // DVB-S
        {27500, 1, false, "7/8", 2, false, 44350.49},
    };
    for (const Case& c : cases) {
        // A fresh calculator for each case matters, because the calculator falls back to the last
        // code it recognised, so a shared one could carry state from one case into the next.
        TsBitrateCalculator calc;
        EXPECT_NEAR(calc.ComputedTSBitrate(c.sr, c.mode, c.shortFrame, c.fec, c.bits, c.pilots), c.kbps, 0.01)
            << c.sr << " " << int(c.mode) << " " << c.fec;
    }
}

TEST(TsBitrate, UnknownCodeReusesTheLastOneAndNoneYetGivesZero) {
    TsBitrateCalculator calc;
    // No code has been recognised yet, so an unknown code, a code that mode 1 does not know, and
    // mode 3 all give 0.
    EXPECT_EQ(calc.ComputedTSBitrate(1000, 2, false, "7/7", 2, false), 0.0);
    EXPECT_EQ(calc.ComputedTSBitrate(1000, 1, false, "9/10", 2, false), 0.0);
    EXPECT_EQ(calc.ComputedTSBitrate(1000, 3, false, "1/2", 2, false), 0.0);
    const double half = calc.ComputedTSBitrate(1000, 2, true, "1/2", 2, false);
    // Short frames have no 9/10, so the call reuses the short 1/2 seen just before and gets the
    // same rate.
    EXPECT_DOUBLE_EQ(calc.ComputedTSBitrate(1000, 2, true, "9/10", 2, false), half);  // no short 9/10
    const double s = calc.ComputedTSBitrate(1000, 1, false, "3/4", 2, false);
    EXPECT_DOUBLE_EQ(calc.ComputedTSBitrate(1000, 1, false, "3/5", 2, false), s);
    std::vector<std::string> log;
    // The optional callback receives the PLFRAME length and DFL as text lines.
    calc.ComputedTSBitrate(2000, 2, false, "3/4", 3, true, [&](const std::string& l) { log.push_back(l); });
    EXPECT_EQ(log, (std::vector<std::string>{"PLFRAME_length= 66582", "DFL= 48328"}));
}

TEST(TsBitrate, MeasuredRateOnlyWithinAQuarterAndFiveQuartersOfTheExpected) {
    // 0x81 0xFF 0xFF reads as zero, while 0x01 0x02 0x03 joins big-endian into 0x010203.
    EXPECT_EQ(DemodPacketCount(0x81, 0xFF, 0xFF), 0u);
    EXPECT_EQ(DemodPacketCount(0x01, 0x02, 0x03), 0x010203u);
    // The flag selects the scale: a count of 1000 gives 10.907 when it is true and about 31.43
    // when it is false.
    EXPECT_DOUBLE_EQ(PacketRateFromCount(1000, true), 10.907);
    EXPECT_DOUBLE_EQ(PacketRateFromCount(1000, false), 31.4321368932724);

    const double expected = 1000;
    // The count is the expected rate times the share, divided by 1.504. With an expected rate of
    // 1000, a share of 0.26 therefore measures 260.
    const auto at = [&](double share) { return MeasuredTSBitrate(expected * share / 1.504, expected); };
    // Both limits are exclusive: shares of 0.25 and 1.25 are rejected, while 0.26 and 1.0 pass.
    EXPECT_FALSE(at(0.20).has_value());
    EXPECT_FALSE(at(0.25).has_value());
    EXPECT_NEAR(at(0.26).value(), 260, 1e-9);
    EXPECT_NEAR(at(1.0).value(), 1000, 1e-9);
    EXPECT_FALSE(at(1.25).has_value());
}

TEST(TsBitrate, DemodCounterReadOnThePath) {
    demodtest::FakeChipBus bus;
    hw::StvDemod demod(bus);
    demod.DemodAddress = 0xD2;
    demod.PathOffset = 0x200;
    bus.set(0xF399, 0x00, 0xD2);
    bus.set(0xF39A, 0x10, 0xD2);
    bus.set(0xF39B, 0x20, 0xD2);  // overwritten by the reset write below
    // The reset write puts 0xFF into 0xF39B before that register is read, so the result is 0x00,
    // 0x10, 0xFF, which is 0x10FF.
    EXPECT_EQ(ReadDemodPacketCount(demod, false), std::optional<std::uint32_t>(0x10FF));
    EXPECT_EQ(bus.writes(), (std::vector<demodtest::Transfer>{{'w', 0xD2, 0xF39B, 0xFF}}));
    EXPECT_EQ(bus.waitedUs, 250000);
    bus.failing.insert(0xF39A);
    // The flag selects a 300000 µs wait instead of 250000 µs, and a failed register read gives no
    // value.
    EXPECT_FALSE(ReadDemodPacketCount(demod, true).has_value());
    EXPECT_EQ(bus.waitedUs, 250000 + 300000);
}

TEST(InputRateMeter, NegativeDeltaAfterAResetCountsAsZero) {
    InputRateMeter m;
    auto s = m.Take(1000, 200);
    EXPECT_EQ(s.delta, 1000);
    // 1000 bytes over 200 ms is 1000 × 8 / 200 = 40 kbps.
    EXPECT_DOUBLE_EQ(s.inputRateKbps, 40.0);
    s = m.Take(500, 200);  // the main thread zeroed the counter, the thread added 500 since
    EXPECT_EQ(s.delta, 0);
    EXPECT_EQ(s.inputRateKbps, 0.0);
    // A zero interval still counts its delta of 200 but reports a rate of 0.
    s = m.Take(700, 0);
    EXPECT_EQ(s.delta, 200);
    EXPECT_EQ(s.inputRateKbps, 0.0);
    m.Restart(0xFFFFFF00ull);
    // After Restart, the delta is taken from the given base: 0x100000100 − 0xFFFFFF00 = 0x200.
    EXPECT_EQ(m.Take(0x100000100ull, 100).delta, 0x200);  // across the 32-bit wrap
}

namespace {

class Batches final : public GraphFeed {
public:
    std::vector<streamtest::Bytes> got;
    // Each batch the feed hands over is kept as its own byte vector.
    void UniversalSourceSendData(const std::uint8_t* d, std::uint32_t n) override { got.emplace_back(d, d + n); }
};

}  // namespace

TEST(PlayerBatchFeed, OneCallPerTotalbuffersBlocksWhileTheFirstGraphRuns) {
    Batches graph;
    PlayerBatchFeed feed;
    feed.SetGraph(&graph);
    feed.SetTotalbuffers(10);
    feed.GraphFeedOn = feed.GraphRunning = true;
    feed.GraphStartCount = 1;
    const streamtest::Bytes stream = streamtest::MakeStream(25 * 7);
    for (int i = 0; i < 25; ++i) feed.OnBlock(&stream[i * kTSBlockSize]);
    // With 10 blocks per call, each call carries 10 × 1316 = 13160 bytes. The 25 blocks give two
    // calls, and the last five blocks stay pending.
    ASSERT_EQ(graph.got.size(), 2u);
    EXPECT_EQ(graph.got[0], streamtest::Slice(stream, 0, 13160));
    EXPECT_EQ(graph.got[1], streamtest::Slice(stream, 13160, 26320));

    feed.ResetBatch();
    feed.GraphStartCount = 2;  // a rebuilt graph gets nothing from this feed
    for (int i = 0; i < 10; ++i) feed.OnBlock(&stream[i * kTSBlockSize]);
    EXPECT_EQ(graph.got.size(), 2u);

    // Totalbuffers is clamped to kMinTotalbuffers and kMaxTotalbuffers.
    feed.SetTotalbuffers(1);
    EXPECT_EQ(feed.Totalbuffers(), PlayerBatchFeed::kMinTotalbuffers);
    feed.SetTotalbuffers(31);
    EXPECT_EQ(feed.Totalbuffers(), PlayerBatchFeed::kMaxTotalbuffers);
}
