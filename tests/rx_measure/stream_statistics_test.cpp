// The stream side of the measurement tick, the receiver core driven with no window and fed through
// stream intake counters of the test's own: input rate, packet statistics with their shares and
// the pie chart, the bytes-arriving lamp, and a byte counter zeroed between two ticks. One window
// test checks the shares and the chart drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MeasureSupport.h"
#include "common/receiver/ExpertCore.h"
#include "common/settings/Numbers.h"
#include "receiver/Layout.h"

namespace {

// 133 packets of 188 bytes every 200 ms tick (1000.16 kb/s, a little less as measured: the tick's
// own register traffic lengthens its period by about a millisecond): 80 video, 13 audio, 13 null.
constexpr double kRate = 1000.16;
constexpr double kTolerance = 0.01 * kRate;

// Counters added to as the stream thread adds to them, one tick every 200 ms.
template <class Intake, class Pids, class TickEvery>
void feedTick(Intake& intake, Pids& pids, TickEvery tickEvery, int packets = 133) {
    intake.TotalBytesReceived += static_cast<std::uint64_t>(packets) * 188;
    const std::uint64_t share = static_cast<std::uint64_t>(packets);
    pids.VideoPacketCount += share * 80 / 133;
    pids.AudioPacketCount += share * 13 / 133;
    pids.NullPacketCount += share * 13 / 133;
    tickEvery(200);
}

struct StreamCore : rxmtest::StreamCountersCore {
    // The pie chart's last slices as the core published them (a tick that refreshes the
    // statistics gives new ones; the chart keeps them until then).
    // (Held apart from the fixture: the core, which outlives it, keeps the listener.)
    using Slices = std::optional<std::vector<vortle::display::PieSlice>>;
    std::shared_ptr<Slices> lastSlices = std::make_shared<Slices>();
    const Slices& slices() const { return *lastSlices; }
    StreamCore() {
        measurement().published.connect([kept = lastSlices](const vortle::rx::MeasurementSnapshot& s, bool) {
            if (s.pieSlices) *kept = s.pieSlices;
        });
    }
    // A tick every periodMs: the time the tick's own register traffic took counts in the period.
    void tickEvery(int periodMs) {
        const std::int64_t start = clock.nowMicros();
        measurement().tick();
        const std::int64_t left = periodMs * 1000 - (clock.nowMicros() - start);
        if (left > 0) clock.advance(left);
    }
    void feed(int packets = 133) { feedTick(intake, pids, [this](int ms) { tickEvery(ms); }, packets); }
    const vortle::display::PacketStatistics& stats() { return measurement().packetStatistics(); }
};

double percent(std::string t) {
    EXPECT_FALSE(t.empty());
    if (!t.empty() && t.back() == '%') t.pop_back();
    return vortle::settings::ParseDecimal(t).value_or(-1);
}

// "%.3nkb/s" as a number.
double rateOf(std::string rate) {
    EXPECT_GT(rate.size(), 4u);
    if (rate.size() <= 4) return -1;
    EXPECT_EQ(rate.substr(rate.size() - 4), "kb/s");
    rate.erase(std::remove(rate.begin(), rate.end(), ','), rate.end());
    return vortle::settings::ParseDecimal(rate.substr(0, rate.size() - 4)).value_or(0);
}

TEST(MeasureStream, PacketStatisticsStartOnTheThirdPositiveTickAndFillTheChart) {
    StreamCore w;
    ASSERT_TRUE(w.startup.running());
    w.core->expert().setExpertOn(true);
    w.core->panels.settings = true;  // the settings panel shows with the expert layout
    w.st().ChosenAudioPid = 0x0101;

    w.feed();
    w.feed();
    EXPECT_FALSE(w.stats().WindowStarted());
    EXPECT_TRUE(w.snap().bytesLamp);
    EXPECT_NEAR(w.measurement().InputRate(), kRate, kTolerance);
    w.feed();
    EXPECT_TRUE(w.stats().WindowStarted());
    EXPECT_EQ(w.snap().videoShare, "--.-%");

    for (int t = 0; t < 8; ++t) w.feed();
    EXPECT_NEAR(percent(w.snap().videoShare), 100.0 * 80 / 133, 0.2);
    EXPECT_NEAR(percent(w.snap().audioShare), 100.0 * 13 / 133, 0.2);
    EXPECT_NEAR(percent(w.snap().nullShare), 100.0 * 13 / 133, 0.2);
    EXPECT_TRUE(w.snap().nullHappy);
    EXPECT_NEAR(rateOf(w.snap().tsBitrate.text), kRate, kTolerance);

    ASSERT_TRUE(w.slices().has_value());
    const auto& slices = *w.slices();
    ASSERT_EQ(slices.size(), 5u);
    const char* labels[] = {"Video", "Audio", "Null Packet", "F_Null Packet", "Overhead"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(slices[i].label, labels[i]);
    EXPECT_NEAR(slices[0].value, kRate * 80 / 133, kTolerance);
    EXPECT_EQ(slices[3].value, 0.0);
}

// Switching the low-symbol-rate mode starts the rate measurement again: the long-term rate, the
// packet window and the positive ticks are cleared and the shares show no value until the window
// starts again.
TEST(MeasureStream, LowSymbolRateSwitchRestartsTheRateMeasurement) {
    StreamCore w;
    ASSERT_TRUE(w.startup.running());
    for (int t = 0; t < 8; ++t) w.feed();
    ASSERT_TRUE(w.stats().Measuring());
    ASSERT_TRUE(w.stats().WindowStarted());
    ASSERT_NE(w.snap().videoShare, "--.-%");

    w.tuning().setLowSymbolRate(!w.tuning().panel().lowSymbolRate.checked);
    EXPECT_FALSE(w.stats().Measuring());
    EXPECT_FALSE(w.stats().WindowStarted());
    EXPECT_EQ(w.stats().PositiveRateTicks(), 0u);
    for (const std::string& share : {w.snap().videoShare, w.snap().audioShare, w.snap().nullShare})
        EXPECT_EQ(share, "--.-%");
    EXPECT_EQ(w.snap().videoRate, "---- kb/s");

    // The window starts again on the third positive tick after the switch.
    w.feed();
    w.feed();
    EXPECT_FALSE(w.stats().WindowStarted());
    w.feed();
    EXPECT_TRUE(w.stats().WindowStarted());
}

// The stream intake zeroes the byte counter while the stream thread adds to it: the tick after
// such a reset sees fewer bytes than before. That counts as no bytes (not as a wrapped 32-bit
// difference of some four gigabytes), one quiet tick is no stop, and the next tick measures again.
TEST(MeasureStream, CounterZeroedBetweenTicksCountsAsNoBytes) {
    StreamCore w;
    ASSERT_TRUE(w.startup.running());
    for (int t = 0; t < 4; ++t) w.feed();
    ASSERT_TRUE(w.snap().bytesLamp);

    w.intake.TotalBytesReceived = 1000;
    w.tickEvery(200);
    EXPECT_EQ(w.measurement().InputRate(), 0.0);
    EXPECT_TRUE(w.snap().bytesLamp);
    EXPECT_TRUE(w.stats().WindowStarted());

    w.feed();
    EXPECT_NEAR(w.measurement().InputRate(), kRate, kTolerance);
    EXPECT_TRUE(w.snap().bytesLamp);
}

// The bytes stop: the lamp goes off and the statistics start again only after a second without
// bytes. A slow stream whose blocks come several ticks apart (here one
// block every 600 ms, at some 17.5 kb/s) is a stream that flows: its quiet ticks stop nothing.
TEST(MeasureStream, TheBytesCountAsStoppedOnlyAfterAQuietSpan) {
    StreamCore w;
    ASSERT_TRUE(w.startup.running());
    for (int t = 0; t < 6; ++t) w.feed();
    ASSERT_TRUE(w.snap().bytesLamp);
    for (int t = 0; t < 4; ++t) {
        w.tickEvery(200);
        ASSERT_TRUE(w.snap().bytesLamp) << "after " << (t + 1) * 200 << " ms without bytes";
    }
    EXPECT_TRUE(w.stats().WindowStarted());
    w.tickEvery(200);
    EXPECT_FALSE(w.snap().bytesLamp);
    EXPECT_FALSE(w.stats().WindowStarted());
    EXPECT_EQ(w.intake.TotalBytesReceived, 0u);

    // A slow stream: once the lamp is on (the first block after the stop measures from the
    // counter it zeroed), it stays on.
    bool lit = false;
    for (int t = 0; t < 30; ++t) {
        w.intake.TotalBytesReceived += t % 3 == 0 ? 1316 : 0;
        w.tickEvery(200);
        if (lit) {
            ASSERT_TRUE(w.snap().bytesLamp) << "tick " << t;
        }
        lit = lit || w.snap().bytesLamp;
    }
    EXPECT_TRUE(lit);
    EXPECT_TRUE(w.stats().Measuring());
}

// The window draws the core's stream statistics: its lamp, shares, rate and pie chart, fed through
// the window's own stream intake.
TEST(MeasureStreamWindow, SharesRateAndChartDrawTheCore) {
    rxmtest::MeasureWindow w;
    w.start();
    receiver::Measurement& m = w.m();
    w.frm->core().expert().setExpertOn(true);
    w.frm->layout().SetAffichage();  // the settings panel shows with the expert layout
    w.st().ChosenAudioPid = 0x0101;
    for (int t = 0; t < 11; ++t)
        feedTick(w.frm->stream().intake(), w.frm->stream().pids(), [&](int ms) { w.tickEvery(ms); });
    const vortle::rx::MeasurementSnapshot& s = w.frm->core().measurement().snapshot();
    EXPECT_EQ(m.LedBytesReceived->Tag(), 1);
    EXPECT_EQ(m.VideoPacketsPourcentMoyenTxt->text().toStdString(), s.videoShare);
    EXPECT_NEAR(percent(m.NullPacketsPourcentMoyenTxt->text().toStdString()), 100.0 * 13 / 133, 0.2);
    EXPECT_EQ(m.NullPacketHappy->text(), "K");
    EXPECT_NEAR(rateOf(m.TS_bitrateTxt->text().toStdString()), kRate, kTolerance);
    ASSERT_EQ(m.Chart1->SliceCount(), 5);
    EXPECT_EQ(m.Chart1->SliceLabel(2), "Null Packet");
    EXPECT_NEAR(m.Chart1->SliceValue(0), kRate * 80 / 133, kTolerance);
}

}  // namespace
