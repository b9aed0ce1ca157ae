// The stream side of the measurement tick, fed through the stream intake's own counters while the
// stream thread stays held: input rate, packet statistics with their shares and the pie chart,
// the bytes-arriving LED, and a byte counter zeroed between two ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MeasureSupport.h"
#include "common/settings/Numbers.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Tuning.h"

namespace {

using rxmtest::MeasureWindow;

// 133 packets of 188 bytes every 200 ms tick (1000.16 kb/s, a little less as measured: the tick's
// own register traffic lengthens its period by about a millisecond): 80 video, 13 audio, 13 null.
constexpr double kRate = 1000.16;
constexpr double kTolerance = 0.01 * kRate;
struct Feed {
    MeasureWindow& w;
    void tick(int packets = 133) {
        auto& intake = w.frm->stream().intake();
        auto& pids = w.frm->stream().pids();
        intake.TotalBytesReceived += static_cast<std::uint64_t>(packets) * 188;
        const std::uint64_t share = static_cast<std::uint64_t>(packets);
        pids.VideoPacketCount += share * 80 / 133;
        pids.AudioPacketCount += share * 13 / 133;
        pids.NullPacketCount += share * 13 / 133;
        w.tickEvery(200);
    }
};

double percent(const QLabel* l) {
    std::string t = l->text().toStdString();
    EXPECT_FALSE(t.empty());
    if (!t.empty() && t.back() == '%') t.pop_back();
    return vortle::settings::ParseDecimal(t).value_or(-1);
}

TEST(MeasureStream, PacketStatisticsStartOnTheThirdPositiveTickAndFillTheChart) {
    MeasureWindow w;
    w.start();
    receiver::Measurement& m = w.m();
    w.frm->core().expert().setExpertOn(true);
    w.frm->layout().SetAffichage();  // the settings panel shows with the expert layout
    w.st().ChosenAudioPid = 0x0101;
    Feed feed{w};

    feed.tick();
    feed.tick();
    EXPECT_FALSE(w.frm->core().measurement().packetStatistics().WindowStarted());
    EXPECT_EQ(m.LedBytesReceived->Tag(), 1);
    EXPECT_NEAR(w.frm->core().measurement().InputRate(), kRate, kTolerance);
    feed.tick();
    EXPECT_TRUE(w.frm->core().measurement().packetStatistics().WindowStarted());
    EXPECT_EQ(m.VideoPacketsPourcentMoyenTxt->text(), "--.-%");

    for (int t = 0; t < 8; ++t) feed.tick();
    EXPECT_NEAR(percent(m.VideoPacketsPourcentMoyenTxt), 100.0 * 80 / 133, 0.2);
    EXPECT_NEAR(percent(m.AudioPacketsPourcentMoyenTxt), 100.0 * 13 / 133, 0.2);
    EXPECT_NEAR(percent(m.NullPacketsPourcentMoyenTxt), 100.0 * 13 / 133, 0.2);
    EXPECT_EQ(m.NullPacketHappy->text(), "K");
    std::string rate = m.TS_bitrateTxt->text().toStdString();  // "%.3nkb/s"
    ASSERT_GT(rate.size(), 4u);
    EXPECT_EQ(rate.substr(rate.size() - 4), "kb/s");
    rate.erase(std::remove(rate.begin(), rate.end(), ','), rate.end());
    EXPECT_NEAR(vortle::settings::ParseDecimal(rate.substr(0, rate.size() - 4)).value_or(0), kRate, kTolerance);

    ASSERT_EQ(m.Chart1->SliceCount(), 5);
    const char* labels[] = {"Video", "Audio", "Null Packet", "F_Null Packet", "Overhead"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.Chart1->SliceLabel(i), labels[i]);
    EXPECT_NEAR(m.Chart1->SliceValue(0), kRate * 80 / 133, kTolerance);
    EXPECT_EQ(m.Chart1->SliceValue(3), 0.0);
}

// Switching the low-symbol-rate mode starts the rate measurement again: the long-term rate, the
// packet window and the positive ticks are cleared and the shares show no value until the window
// starts again.
TEST(MeasureStream, LowSymbolRateSwitchRestartsTheRateMeasurement) {
    MeasureWindow w;
    w.start();
    receiver::Measurement& m = w.m();
    Feed feed{w};
    for (int t = 0; t < 8; ++t) feed.tick();
    ASSERT_TRUE(w.frm->core().measurement().packetStatistics().Measuring());
    ASSERT_TRUE(w.frm->core().measurement().packetStatistics().WindowStarted());
    ASSERT_NE(m.VideoPacketsPourcentMoyenTxt->text(), "--.-%");

    receiver::Tuning& t = w.frm->tuning();
    t.LowSRcheck->setChecked(!t.LowSRcheck->Checked());
    EXPECT_FALSE(w.frm->core().measurement().packetStatistics().Measuring());
    EXPECT_FALSE(w.frm->core().measurement().packetStatistics().WindowStarted());
    EXPECT_EQ(w.frm->core().measurement().packetStatistics().PositiveRateTicks(), 0u);
    for (const QLabel* l : {m.VideoPacketsPourcentMoyenTxt, m.AudioPacketsPourcentMoyenTxt, m.NullPacketsPourcentMoyenTxt})
        EXPECT_EQ(l->text(), "--.-%");
    EXPECT_EQ(m.VideoPacketsBitrateTxt->text(), "---- kb/s");

    // The window starts again on the third positive tick after the switch.
    feed.tick();
    feed.tick();
    EXPECT_FALSE(w.frm->core().measurement().packetStatistics().WindowStarted());
    feed.tick();
    EXPECT_TRUE(w.frm->core().measurement().packetStatistics().WindowStarted());
}

// The stream intake zeroes the byte counter while the stream thread adds to it: the tick after
// such a reset sees fewer bytes than before. That counts as no bytes (not as a wrapped 32-bit
// difference of some four gigabytes), and the next tick measures again.
TEST(MeasureStream, CounterZeroedBetweenTicksCountsAsNoBytes) {
    MeasureWindow w;
    w.start();
    receiver::Measurement& m = w.m();
    Feed feed{w};
    for (int t = 0; t < 4; ++t) feed.tick();
    ASSERT_EQ(m.LedBytesReceived->Tag(), 1);

    w.frm->stream().intake().TotalBytesReceived = 1000;
    w.tickEvery(200);
    EXPECT_EQ(w.frm->core().measurement().InputRate(), 0.0);
    EXPECT_EQ(m.LedBytesReceived->Tag(), 0);  // the bytes count as stopped
    EXPECT_EQ(m.TS_bitrateTxt->text(), "-----kb/s");
    EXPECT_FALSE(w.frm->core().measurement().packetStatistics().WindowStarted());

    // The stop zeroed the counter after this tick had read 1000 bytes: the next tick measures the
    // bytes that came since, less those 1000.
    feed.tick();
    EXPECT_NEAR(w.frm->core().measurement().InputRate(), kRate * (133 * 188 - 1000) / (133 * 188), kTolerance);
    EXPECT_EQ(m.LedBytesReceived->Tag(), 1);
}

}  // namespace
