// The signal-quality display on a simulated carrier: C/N, margin, error gauge and counters follow
// the carrier's C/N, and an unreadable register leaves the last values.
#include <gtest/gtest.h>

#include <algorithm>

#include "MeasureSupport.h"
#include "hwaccess/regmaps/Registers.h"
#include "sim/signal/SignalDemodulator.h"

using rxmtest::MeasureWindow;

namespace {

// Locked on the DVB-S beacon with the stream running.
void lock(MeasureWindow& w) {
    w.start();
    w.tuneAndSearch(1255000, 1500);
    for (int t = 0; t < 400 && !(w.tsDataGreen() && w.m().LedGetTSthreadON->Tag() == 1); ++t) w.tick(2);
    ASSERT_EQ(w.m().LedLockDefinitif->Tag(), 1);
    ASSERT_EQ(w.m().LedViterbiOuLDPC->Tag(), 1);
    for (int t = 0; t < 3; ++t) w.tick(50);
}

int reportMargin(const receiver::Measurement& m) {
    const std::string t = m.ReportTxt->text().toStdString();
    EXPECT_EQ(t.substr(0, 1), "D");
    return t.size() > 1 ? std::stoi(t.substr(1)) : -999;
}

long count(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

}  // namespace

TEST(SignalQuality, CarrierCnSteppedDownLowersMeterAndMarginAndRaisesErrors) {
    MeasureWindow w(rxmtest::kSignalBox);
    lock(w);
    receiver::Measurement& m = w.m();
    auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.demod());
    ASSERT_NE(chip, nullptr);

    EXPECT_EQ(m.FecTxt->text(), "3/4");
    EXPECT_EQ(m.CnrTenths, 120);
    EXPECT_EQ(m.StNoise->text(), "12.0dB");  // STV0910 in DVB-S: one decimal below 15.0 dB
    EXPECT_DOUBLE_EQ(m.MeterNoise->Position(), 12);
    EXPECT_DOUBLE_EQ(m.MeterNoise->PositionMax(), 15);
    ASSERT_TRUE(m.ReportTxt->isVisibleTo(m.ReportTxt->parentWidget()));
    const int marginBefore = reportMargin(m);
    const unsigned long errorsBefore = m.NbErr1Txt->text().toULong();
    const double gaugeBefore = m.GgVber->Position();

    ASSERT_TRUE(chip->setCarrierCn(0, 4.0));
    for (int t = 0; t < 3; ++t) w.tick(50);
    EXPECT_EQ(m.CnrTenths, 40);
    EXPECT_EQ(m.StNoise->text(), "4.0dB");
    EXPECT_LT(m.MeterNoise->Position(), 12);
    if (m.ReportTxt->isVisibleTo(m.ReportTxt->parentWidget())) EXPECT_LT(reportMargin(m), marginBefore);
    else EXPECT_TRUE(m.CNbadIcon->isVisibleTo(m.CNbadIcon->parentWidget()));
    EXPECT_GT(m.NbErr1Txt->text().toULong(), errorsBefore);
    EXPECT_GT(m.GgVber->Position(), gaugeBefore);
    EXPECT_GT(m.NbErr2Txt->text().toULong(), 0u);
    EXPECT_NE(m.NbErr2Txt->styleSheet().indexOf("#ff0000"), -1);  // red with white text
}

TEST(SignalQuality, UnreadableRegistersKeepTheLastValues) {
    MeasureWindow w(rxmtest::kSignalBox);
    lock(w);
    receiver::Measurement& m = w.m();
    auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.demod());
    ASSERT_NE(chip, nullptr);
    const QString cnText = m.StNoise->text();
    const double meter = m.MeterNoise->Position();

    // The C/N estimate's noise register (path 2) and the Viterbi error register stop answering.
    chip->failReadsOf(hw::reg::NNOSDATAT1 - rxmtest::kP2);
    chip->failReadsOf(hw::reg::VERROR - rxmtest::kP2);
    ASSERT_TRUE(chip->setCarrierCn(0, 4.0));
    const std::size_t before = w.frm->memoLines().size();
    w.tick(50);
    EXPECT_EQ(m.CnrTenths, 120);
    EXPECT_EQ(m.StNoise->text(), cnText);
    EXPECT_DOUBLE_EQ(m.MeterNoise->Position(), meter);
    EXPECT_DOUBLE_EQ(m.GgVber->Position(), 100);
    EXPECT_FALSE(m.GvberTxt->isVisibleTo(m.GvberTxt->parentWidget()));
    const std::vector<std::string> lines = w.frm->memoLines();
    EXPECT_EQ(count({lines.begin() + static_cast<long>(before), lines.end()}, "vber mal lu"), 1);

    chip->clearReadFailures();
    w.tick(50);
    EXPECT_EQ(m.CnrTenths, 40);
}
