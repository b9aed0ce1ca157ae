// Stream side of the measurement tick: tick duration, byte delta and input rate, averaged rate,
// packet window and rates, shares and pie slices, warnings, bytes LED and the picture check.
#include "common/display/StreamStatistics.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vortle::display;

TEST(TickDurationTest, MeanEveryTenthTick) {
    TickDuration d(1000);
    std::uint32_t now = 1000;
    for (int i = 0; i < 9; ++i) {
        now += 200;
        const auto r = d.Tick(now);
        EXPECT_EQ(r.t, 200u);
        EXPECT_FALSE(r.meanText);
    }
    now += 225;  // sum 2025: 202.5 goes to even
    EXPECT_EQ(d.Tick(now).meanText, std::optional<std::string>("202ms"));
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(d.Tick(now += 1000).meanText);
    EXPECT_EQ(d.Tick(now += 1000).meanText, std::optional<std::string>("???ms"));  // sum 10000

    TickDuration w(0xFFFFFF00u);  // the tick count wraps
    EXPECT_EQ(w.Tick(0x000000C8u).t, 0x1C8u);
}

TEST(InputRate, SignedDeltaClampedAtZero) {
    std::uint32_t previous = 1000;
    EXPECT_EQ(ByteDelta(2316, previous), 1316);
    EXPECT_EQ(previous, 2316u);
    // The main thread reset the counter: no negative (or huge unsigned) delta.
    previous = 1000000;
    EXPECT_EQ(ByteDelta(5000, previous), 0);
    EXPECT_EQ(ByteDelta(6316, previous), 1316);  // the next tick counts from the reset value
    // The low 32 bits wrap after 4 GB of stream.
    previous = 0xFFFFFF00u;
    EXPECT_EQ(ByteDelta(0x100000100ull, previous), 0x200);

    EXPECT_DOUBLE_EQ(InputRateKbps(1316, 200), 52.64);
    EXPECT_DOUBLE_EQ(InputRateKbps(1316, 0), 0.0);
}

TEST(InputRate, AverageOverTheChosenLength) {
    EXPECT_EQ(RateAverage::Length(0), 16);
    EXPECT_EQ(RateAverage::Length(1), 8);
    EXPECT_EQ(RateAverage::Length(2), 2);
    EXPECT_EQ(RateAverage::Length(3), 0);  // "Demod": the tick leaves the text alone
    EXPECT_EQ(RateAverage::Length(-1), 0);

    RateAverage avg;
    EXPECT_FALSE(avg.Add(100, 0));
    EXPECT_DOUBLE_EQ(*avg.Add(10, 2), 5.0);  // index 1; entry 0 still empty
    EXPECT_DOUBLE_EQ(*avg.Add(20, 2), 15.0);  // back to index 0
    EXPECT_DOUBLE_EQ(*avg.Add(30, 2), 25.0);
    EXPECT_DOUBLE_EQ(*avg.Add(80, 8), (20 + 30 + 80) / 8.0);  // index 2
    avg.Clear();
    EXPECT_DOUBLE_EQ(*avg.Add(16, 16), 1.0);
    EXPECT_EQ(BitrateText(1234.5678), "1,234.568kb/s");
    EXPECT_EQ(ByteReceivedText("5,000.000kb/s", "4,990.125kb/s", 1), "5,000.000kb/s_v");
    EXPECT_EQ(ByteReceivedText("5,000.000kb/s", "4,990.125kb/s", 0), "4,990.125kb/s");
}

namespace {

// Ticks of 200 ms with 1316 bytes each and packet counters that grow by fixed steps.
struct StreamFeed {
    PacketStatistics stats;
    std::uint32_t now = 10000;
    std::uint64_t bytes = 0;
    PacketCounts counts{1000, 10, 5000, 2000};
    PacketStatistics::Result Tick(bool positive = true, bool audio = true) {
        now += 200;
        PacketStatistics::Input in;
        in.nowMs = now;
        in.delta = positive ? 1316 : 0;
        bytes += static_cast<std::uint64_t>(in.delta);
        in.totalBytes = bytes;
        in.inputRate = InputRateKbps(in.delta, 200);
        if (positive) {
            counts.nullPackets += 1;
            counts.video += 5;
            counts.audio += 1;
        }
        in.counts = counts;
        in.audioCounted = audio;
        return stats.Tick(in);
    }
};

}  // namespace

TEST(PacketWindow, StartsOnThirdPositiveTickAndRefreshesEveryFourth) {
    StreamFeed f;
    EXPECT_FALSE(f.Tick().windowStarted);
    EXPECT_FALSE(f.Tick(false).windowStarted);  // a tick without bytes does not count
    EXPECT_FALSE(f.Tick().windowStarted);
    const auto third = f.Tick();
    EXPECT_TRUE(third.windowStarted);
    EXPECT_FALSE(third.refreshed);
    EXPECT_TRUE(f.stats.WindowStarted());
    EXPECT_TRUE(f.stats.Measuring());
    EXPECT_EQ(f.stats.Base().video, f.counts.video);

    const auto fourth = f.Tick();
    ASSERT_TRUE(fourth.refreshed);
    EXPECT_EQ(fourth.elapsedMs, 200u);
    EXPECT_EQ(fourth.nullSinceBase, 1u);
    EXPECT_EQ(fourth.rates.N, 1u * 1504 / 200);
    EXPECT_EQ(fourth.rates.V, 5u * 1504 / 200);
    EXPECT_EQ(fourth.rates.A, 1u * 1504 / 200);
    EXPECT_EQ(fourth.rates.F, 0u);
    EXPECT_DOUBLE_EQ(f.stats.StreamBitrate(), 1316 * 8 / 200.0);

    for (int i = 5; i <= 7; ++i) EXPECT_FALSE(f.Tick().refreshed) << i;
    EXPECT_FALSE(f.Tick(false).refreshed);
    const auto eighth = f.Tick(true, false);
    ASSERT_TRUE(eighth.refreshed);
    EXPECT_EQ(eighth.elapsedMs, 1200u);
    EXPECT_EQ(eighth.rates.A, 0u);  // no audio chosen
    EXPECT_EQ(f.stats.PositiveRateTicks(), 8u);
}

TEST(PacketWindow, NotStartedWhileTheBasesAreZero) {
    StreamFeed f;
    f.counts = {};
    f.Tick();
    f.Tick();
    // No packet counted yet: the window starts again on every positive tick and never refreshes.
    PacketStatistics::Input in;
    for (int i = 0; i < 3; ++i) {
        in.nowMs = f.now += 200;
        in.delta = 1316;
        in.inputRate = 52.64;
        const auto r = f.stats.Tick(in);
        EXPECT_TRUE(r.windowStarted);
        EXPECT_FALSE(r.refreshed);
        EXPECT_FALSE(f.stats.WindowStarted());
    }
}

TEST(PacketWindow, ClearAndBytesStopped) {
    StreamFeed f;
    for (int i = 0; i < 4; ++i) f.Tick();
    ASSERT_GT(f.stats.StreamBitrate(), 1.0);
    f.stats.Clear();
    EXPECT_FALSE(f.stats.WindowStarted());
    EXPECT_FALSE(f.stats.Measuring());
    EXPECT_EQ(f.stats.PositiveRateTicks(), 0u);
    EXPECT_FALSE(f.Tick().windowStarted);  // counting starts from the beginning
    f.stats.BytesStopped();
    EXPECT_DOUBLE_EQ(f.stats.StreamBitrate(), 1.0);
    EXPECT_EQ(f.stats.PositiveRateTicks(), 0u);
}

TEST(PacketRatesTest, IntegerKbpsSinceBase) {
    const PacketCounts base{1000, 10, 5000, 2000};
    const PacketCounts now{1007, 10, 5003, 2001};
    const PacketRates r = ComputePacketRates(now, base, 3, true);
    EXPECT_EQ(r.N, 3509u);  // 7 x 1504 / 3 = 3509.33
    EXPECT_EQ(r.V, 1504u);
    EXPECT_EQ(r.A, 501u);
    EXPECT_EQ(r.F, 0u);
    // A counter reset below its base gives 0, not a wrapped rate.
    EXPECT_EQ(ComputePacketRates(PacketCounts{0, 0, 0, 0}, base, 3, true).N, 0u);
    EXPECT_EQ(ComputePacketRates(now, base, 0, true).N, 0u);
}

TEST(Shares, PercentagesFaceAndTexts) {
    EXPECT_FALSE(ComputeShares(PacketRates{15, 0, 50, 10}, 0.0));
    const PacketShares s = *ComputeShares(PacketRates{15, 2, 250, 10}, 100.0);
    EXPECT_DOUBLE_EQ(s.null, 15.0);
    EXPECT_DOUBLE_EQ(s.video, 100.0);  // limited
    EXPECT_DOUBLE_EQ(s.audio, 10.0);
    EXPECT_DOUBLE_EQ(s.pid8190, 2.0);

    EXPECT_TRUE(NullShareHappy(s.null));  // exactly 15 %
    EXPECT_FALSE(NullShareHappy(ComputeShares(PacketRates{151, 0, 0, 0}, 1000.0)->null));  // 15.1 %
    EXPECT_TRUE(NullShareHappy(0.5));
    EXPECT_FALSE(NullShareHappy(0.49));

    EXPECT_EQ(PercentText(15), "15.0%");
    EXPECT_EQ(PercentText(5), "5.0%");
    EXPECT_EQ(PacketRateText(752), "  752kb/s");
    EXPECT_EQ(PacketRateText(123456), "123456kb/s");
    EXPECT_EQ(NullCumulText(100, 200, 752), "000100 p / 000200 ms = 000752 kbps");
}

TEST(Shares, PayloadSlicesAndOverhead) {
    const PacketRates r{200, 50, 500, 100};
    const auto slices = PayloadSlices(r, *ComputeShares(r, 1000.4), 1000.4);
    std::vector<std::string> labels;
    for (const auto& s : slices) labels.push_back(s.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Video", "Audio", "Null Packet", "F_Null Packet", "Overhead"}));
    EXPECT_DOUBLE_EQ(slices[0].value, 500);
    EXPECT_DOUBLE_EQ(slices[1].value, 100);
    EXPECT_DOUBLE_EQ(slices[2].value, 200);
    EXPECT_DOUBLE_EQ(slices[3].value, 50);
    EXPECT_DOUBLE_EQ(slices[4].value, 150);  // nearest(1000.4) - 850

    // Less than 0.9 % left: no overhead slice value.
    const PacketRates full{190, 5, 700, 100};
    EXPECT_DOUBLE_EQ(PayloadSlices(full, *ComputeShares(full, 1000), 1000)[4].value, 0);
    // Limited shares add up past 100 %.
    const PacketRates over{200, 0, 900, 100};
    EXPECT_DOUBLE_EQ(PayloadSlices(over, *ComputeShares(over, 1000), 1000)[4].value, 0);
}

// The bytes LED goes on with more than 100 bytes in a tick and off only after a quiet span of ticks
// with 3 bytes or fewer each: a second, or four blocks' time at a slower stream's rate.
TEST(BytesLed, OnAtOnceOffAfterAQuietSpanThatASlowStreamCannotLeaveEmpty) {
    EXPECT_EQ(BytesLedWatch::QuietSpanMs(0), 1000);     // rate not known
    EXPECT_EQ(BytesLedWatch::QuietSpanMs(1), 1000);     // the rate of stopped bytes
    EXPECT_EQ(BytesLedWatch::QuietSpanMs(1000), 1000);  // a block every 10.5 ms
    EXPECT_EQ(BytesLedWatch::QuietSpanMs(42.112), 1000);
    EXPECT_EQ(BytesLedWatch::QuietSpanMs(17.5), 2407);  // a block every 602 ms

    struct Case {
        const char* what;
        double kbps;
        std::vector<std::int64_t> deltas;  // one per 200 ms tick, the LED lit before the first
        BytesLed last;                     // what the last tick decides
    };
    const Case cases[] = {
        {"one quiet tick of a fast stream", 1000, {5000, 0}, BytesLed::Unchanged},
        {"four quiet ticks: 800 ms", 1000, {5000, 0, 3, 0, 0}, BytesLed::Unchanged},
        {"five quiet ticks: a second", 1000, {5000, 0, 3, 0, 0, 1}, BytesLed::SwitchOff},
        {"4 bytes end the quiet span", 1000, {0, 0, 0, 0, 4, 0, 0, 0, 0}, BytesLed::Unchanged},
        {"a fallen counter counts as quiet", 1000, {-20000, 0, 0, 0, 0}, BytesLed::SwitchOff},
        {"a 0.23 s pause at 333 kS/s", 420, {2600, 0, 2600, 0, 2600}, BytesLed::Unchanged},
        {"a block every 600 ms", 17.5, {1316, 0, 0, 1316, 0, 0, 1316, 0, 0}, BytesLed::Unchanged},
        {"a slow stream that stopped", 17.5, {1316, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, BytesLed::SwitchOff},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BytesLedWatch watch;
        bool on = true;
        BytesLed d = BytesLed::Unchanged;
        for (std::size_t i = 0; i < k.deltas.size(); ++i) {
            d = watch.Tick(k.deltas[i], 200, on, k.kbps);
            if (i + 1 < k.deltas.size()) {
                EXPECT_NE(d, BytesLed::SwitchOff) << "at tick " << i;
            }
            if (d == BytesLed::SwitchOff) on = false;
        }
        EXPECT_EQ(d, k.last);
    }
    // On: more than 100 bytes in one tick, whatever came before.
    BytesLedWatch watch;
    EXPECT_EQ(watch.Tick(100, 200, false, 0), BytesLed::Unchanged);
    EXPECT_EQ(watch.Tick(101, 200, false, 0), BytesLed::SwitchOn);
    EXPECT_EQ(watch.Tick(5000, 200, true, 0), BytesLed::Unchanged);
    // Off stays off, however long the quiet.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(watch.Tick(0, 200, false, 0), BytesLed::Unchanged);
}

TEST(Warnings, OverRateBytesLedAndCodec) {
    EXPECT_EQ(OverRateWarning(102, 100), RateWarning::Normal);
    EXPECT_EQ(OverRateWarning(102.5, 100), RateWarning::Warn);
    EXPECT_EQ(OverRateWarning(500, 109.9), RateWarning::Warn);
    EXPECT_EQ(OverRateWarning(500, 110), RateWarning::Unchanged);

    EXPECT_TRUE(UnderLimitWhenBytesStart(109.1));
    EXPECT_FALSE(UnderLimitWhenBytesStart(109.2));

    EXPECT_EQ(CodecReapplySequence(1), (std::vector<int>{0, 1}));
    EXPECT_EQ(CodecReapplySequence(0), (std::vector<int>{1, 0}));
    EXPECT_EQ(CodecReapplySequence(2), (std::vector<int>{0, 2}));
    EXPECT_TRUE(CodecReapplySequence(-1).empty());

    EXPECT_EQ(PacketCountText(188 * 5 + 100), "5");
    EXPECT_EQ(AnalysisBufferText(9360), "65520 packets");
}

TEST(Picture, CheckDecision) {
    struct Case {
        bool visible;
        std::optional<std::uint32_t> graph, player;
        bool present;
        std::optional<std::uint32_t> pixel;
    };
    const Case cases[] = {
        {false, 0x123456u, std::nullopt, false, std::nullopt},  // panel hidden
        {true, std::nullopt, std::nullopt, false, std::nullopt},  // no renderer lit
        {true, 0xA4A0A0u, std::nullopt, false, 0xA4A0A0u},
        {true, 0x123456u, std::nullopt, true, 0x123456u},
        {true, std::nullopt, 275u, false, 275u},
        {true, std::nullopt, 276u, true, 276u},
        {true, 0x123456u, 275u, false, 275u},  // the player's test decides
        {true, 0xA4A0A0u, 0u, true, 0u},
    };
    for (const Case& k : cases) {
        const PictureCheck c = CheckPicture(k.visible, k.graph, k.player);
        EXPECT_EQ(c.present, k.present);
        EXPECT_EQ(c.pixel, k.pixel);
    }
}

TEST(Picture, AspectFromSize) {
    EXPECT_EQ(AspectRatioPercent(720, 576), 125);
    EXPECT_EQ(AspectRatioPercent(1920, 1080), 178);
    EXPECT_EQ(AspectRatioPercent(5, 40), 12);  // 12.5 to even
    EXPECT_FALSE(AspectRatioPercent(720, 0));
    struct Case {
        int r;
        const char* text;
        int item;
    };
    const Case cases[] = {{119, "1/1", 2}, {120, "4/3", 0}, {150, "4/3", 0}, {151, "1/1", 2},
                          {169, "1/1", 2}, {170, "16/9", 1}, {178, "16/9", 1}, {100, "1/1", 2}};
    for (const Case& k : cases) {
        const AspectFormat f = AspectFromRatio(k.r);
        EXPECT_EQ(f.text, k.text) << k.r;
        EXPECT_EQ(f.item, k.item) << k.r;
    }
}
