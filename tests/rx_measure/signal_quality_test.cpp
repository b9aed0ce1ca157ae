// The signal-quality display on a simulated carrier: C/N, margin, error gauge and counters follow
// the carrier's C/N, and an unreadable register leaves the last values.
#include <gtest/gtest.h>

#include <algorithm>

#include "MeasureSupport.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/ModcodFilter.h"
#include "hwaccess/regmaps/Registers.h"
#include "common/display/NumberText.h"
#include "common/display/SignalQuality.h"
#include "receiver/ExpertPanel.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StreamRate.h"
#include "receiver/StreamIntake.h"
#include "sim/signal/SignalDemodulator.h"

using rxmtest::MeasureWindow;

namespace {

// Locked on the beacon with the stream running (s2: the search allows DVB-S2 as well).
void lock(MeasureWindow& w, bool s2 = false) {
    w.start();
    w.tuneAndSearch(1255000, 1500);
    if (s2) {
        hw::StvDemod& d = w.demodOps();
        ASSERT_TRUE(d.WriteSTVRegister(0xF414 - rxmtest::kP2, 0xD9));  // DMDCFGMD: DVB-S2 too
        ASSERT_TRUE(hw::SetDemodSearchAlgo(d, 0x15, rxmtest::kP2));
    }
    for (int t = 0; t < 400 && !(w.tsDataGreen() && w.m().LedGetTSthreadON->Tag() == 1); ++t) w.tick(2);
    ASSERT_EQ(w.m().LedLockDefinitif->Tag(), 1);
    ASSERT_EQ(w.m().ledFEC->Tag(), 1);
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
    EXPECT_EQ(w.frm->core().measurement().snapshot().cnrTenths, 120);
    EXPECT_EQ(m.StNoise->text(), "12.0dB");  // STV0910 in DVB-S: one decimal below 15.0 dB
    EXPECT_DOUBLE_EQ(m.MeterNoise->Position(), 12);
    EXPECT_DOUBLE_EQ(m.MeterNoise->PositionMax(), 15);
    ASSERT_TRUE(m.ReportTxt->isVisibleTo(m.ReportTxt->parentWidget()));
    const int marginBefore = reportMargin(m);
    const unsigned long errorsBefore = m.NbErr1Txt->text().toULong();
    const double gaugeBefore = m.GgVber->Position();

    ASSERT_TRUE(chip->setCarrierCn(0, 4.0));
    for (int t = 0; t < 3; ++t) w.tick(50);
    EXPECT_EQ(w.frm->core().measurement().snapshot().cnrTenths, 40);
    EXPECT_EQ(m.StNoise->text(), "4.0dB");
    EXPECT_LT(m.MeterNoise->Position(), 12);
    if (m.ReportTxt->isVisibleTo(m.ReportTxt->parentWidget())) EXPECT_LT(reportMargin(m), marginBefore);
    else EXPECT_TRUE(m.CNbadIcon->isVisibleTo(m.CNbadIcon->parentWidget()));
    EXPECT_GT(m.NbErr1Txt->text().toULong(), errorsBefore);
    EXPECT_GT(m.GgVber->Position(), gaugeBefore);
    EXPECT_GT(m.NbErr2Txt->text().toULong(), 0u);
    EXPECT_NE(m.NbErr2Txt->styleSheet().indexOf("#ff0000"), -1);  // red with white text
}

TEST(SignalQuality, UnreadableRegistersShowNothingMeasured) {
    MeasureWindow w(rxmtest::kSignalBox);
    lock(w);
    receiver::Measurement& m = w.m();
    auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.demod());
    ASSERT_NE(chip, nullptr);
    ASSERT_NE(m.StNoise->text().toStdString(), receiver::Measurement::kNothingMeasured);

    // The C/N estimate's noise register (path 2) and the Viterbi error register stop answering.
    chip->failReadsOf(hw::reg::NNOSDATAT1 - rxmtest::kP2);
    chip->failReadsOf(hw::reg::VERROR - rxmtest::kP2);
    ASSERT_TRUE(chip->setCarrierCn(0, 4.0));
    const std::size_t before = w.frm->memoLines().size();
    w.tick(50);
    // The last estimate is kept for the margin, but no value is shown for what was not read.
    EXPECT_EQ(w.frm->core().measurement().snapshot().cnrTenths, 120);
    EXPECT_EQ(m.StNoise->text().toStdString(), receiver::Measurement::kNothingMeasured);
    EXPECT_EQ(m.NoiseTxt->text().toStdString(), receiver::Measurement::kNothingMeasured);
    EXPECT_DOUBLE_EQ(m.MeterNoise->Position(), m.MeterNoise->PositionMin());
    EXPECT_DOUBLE_EQ(m.GgVber->Position(), 100);
    EXPECT_FALSE(m.GvberTxt->isVisibleTo(m.GvberTxt->parentWidget()));
    const std::vector<std::string> lines = w.frm->memoLines();
    EXPECT_EQ(count({lines.begin() + static_cast<long>(before), lines.end()}, "vber mal lu"), 1);

    chip->clearReadFailures();
    w.tick(50);
    EXPECT_EQ(w.frm->core().measurement().snapshot().cnrTenths, 40);
    EXPECT_NE(m.StNoise->text().toStdString(), receiver::Measurement::kNothingMeasured);
}

namespace {

// The same box with a DVB-S2 carrier: 8PSK 3/4, normal frames with pilots, roll-off 0.25.
std::string s2Box() {
    std::string s = rxmtest::kSignalBox;
    const std::string from = "standard = dvbs\ncode_rate = 3/4\n";
    s.replace(s.find(from), from.size(), "standard = dvbs2\nmodcod = 14\npilots = yes\nrolloff = 0.25\n");
    return s;
}

}  // namespace

TEST(SignalQuality, Dvbs2ModcodShowsFrameRollOffNeededCnAndLdpcErrors) {
    MeasureWindow w(s2Box());
    lock(w, true);
    receiver::Measurement& m = w.m();
    ASSERT_EQ(m.DemodStateTxt->text(), "DVB-S2");
    EXPECT_EQ(m.FecTxt->text(), "8PSK 3/4_LP25");
    EXPECT_EQ(w.st().MeasuredModcod, 14);
    EXPECT_DOUBLE_EQ(w.st().RollOffFactor, 0.25);
    const double adjust = w.frm->settings().Values().s2Adjust[1];
    EXPECT_NEAR(w.st().CnNeeded, 7.91 + adjust, 0.051);
    EXPECT_EQ(m.CNneededTxt->text().toStdString(), vortle::display::FormatThousands(w.st().CnNeeded, 1) + " dB");
    EXPECT_EQ(m.StNoise->text(), "12.0dB");
    EXPECT_EQ(m.NoiseTxt->text().endsWith("CNR= 12 dB S2"), true);
    // The expected rate follows once the needed C/N is shown, on the ticks that refresh the MODCOD.
    m.refreshModcodChk->setChecked(true);
    w.tick(50);
    EXPECT_GT(w.st().ExpectedTSBitrate, 40);
    EXPECT_TRUE(w.frm->stream().rate().ComputedTSBitrateTxt->text().endsWith("kb/s"));
    EXPECT_EQ(m.NbErr3Txt->text(), "0");  // 12 dB is far above the threshold of 8PSK 3/4

    auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.demod());
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(chip->setCarrierCn(0, 6.0));
    for (int t = 0; t < 3; ++t) w.tick(50);
    EXPECT_EQ(w.frm->core().measurement().snapshot().cnrTenths, 60);
    EXPECT_GT(m.NbErr3Txt->text().toUInt(), 0u);
    EXPECT_GT(m.GgVber->Position(), 0);
    EXPECT_TRUE(m.CNbadIcon->isVisibleTo(m.CNbadIcon->parentWidget()));
    EXPECT_FALSE(m.ReportTxt->isVisibleTo(m.ReportTxt->parentWidget()));
}

TEST(SignalQuality, CounterTypeLdpcSwitchAndMeterRange) {
    MeasureWindow w(rxmtest::kSignalBox);
    lock(w);
    receiver::Measurement& m = w.m();
    hw::StvDemod& d = w.demodOps();
    auto reg = [&](std::uint16_t path1) {
        std::uint8_t v = 0xEE;
        EXPECT_TRUE(d.ReadSTVRegister(static_cast<std::uint16_t>(path1 - rxmtest::kP2), v));
        return v;
    };

    // DVB-S: the type of the DVB-S group with the event count in the low bits.
    m.NbrOfEventGrp->setItemIndex(3);
    EXPECT_EQ(m.Error1Text->text(), "Viterbi err");
    EXPECT_EQ(reg(hw::reg::ERRCTRL1), 0x13);
    EXPECT_EQ(reg(hw::reg::ERRCTRL2), 0xC0);
    m.ErrTypeGroupDVBS->setItemIndex(12);
    EXPECT_EQ(m.Error1Text->text(), "TS error count");
    EXPECT_EQ(reg(hw::reg::ERRCTRL1), 0xC3);

    // The LDPC decoder on the STV0910 (FEC mode "Auto": the full list), then off again.
    ASSERT_TRUE(d.WriteSTVRegister(hw::modcodreg::STOPCLK2, 0x00));
    w.frm->core().measurement().SetLDPCmode();
    EXPECT_EQ(m.StopClk2txt->text(), "$D");
    EXPECT_EQ(reg(hw::reg::MODCODLST0 + 1), 0xFC);
    EXPECT_EQ(reg(hw::reg::MODCODLST0 + 0xF), 0x0F);
    w.frm->core().measurement().StopLDPCmode();
    EXPECT_EQ(m.StopClk2txt->text(), "$0");
    EXPECT_EQ(reg(hw::reg::MODCODLST0 + 4), 0x3F);  // the all-off list

    // The meter's range switch.
    const double max = m.MeterNoise->PositionMax();
    EXPECT_EQ(max, 15.0);
    emit m.CNchange->OnClick();
    EXPECT_EQ(m.CNchange->Tag(), 1);
    EXPECT_EQ(m.CNchange->PictureHolder(), "flecheHaute");
    emit m.CNchange->OnClick();
    EXPECT_EQ(m.CNchange->Tag(), 0);
    EXPECT_EQ(m.MeterNoise->PositionMax(), 45.0);
    EXPECT_EQ(m.CNchange->PictureHolder(), "flecheBasse");
}

TEST(SignalQuality, MeasuredModcodPresetsMoveTheCarrierLoopBars) {
    MeasureWindow w(s2Box());
    lock(w, true);
    receiver::Measurement& m = w.m();
    ASSERT_EQ(w.st().MeasuredModcod, 14);
    auto& c = w.frm->expert().carrier();
    const char* bars[] = {"TBarPllcorrQPSK", "TBarPllcorrQPSK2", "TBarPllcorr8PSK", "TBarPllcorr16APSK",
                          "TBarPllcorr32APSK"};
    for (const char* b : bars) w.frm->core().expert().controls().show(b, 1);
    w.setStatus(0xF439, 0x17);  // ACLC
    m.optimizeChk->setChecked(true);
    w.frm->core().measurement().AfficheAndOptimiseModCod();
    const auto p = vortle::display::CarrierLoopPresetsFor(0x17, 14, w.st().SymbolRate);
    ASSERT_EQ(p.qpsk, 7);
    ASSERT_TRUE(p.qpsk2 && p.psk8);  // 8PSK: the QPSK2 and 8PSK bars move, the APSK ones stay
    const std::optional<int> expected[] = {p.qpsk, p.qpsk2, p.psk8, p.apsk16, p.apsk32};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.bar(bars[i])->value(), expected[i].value_or(1)) << bars[i];
    // The bars' handlers wrote the loop: ACLC takes the QPSK bar's exponent.
    EXPECT_EQ(w.demod()->reg(static_cast<std::uint16_t>(0xF439 - rxmtest::kP2)) & 0x0F, 7);
}
