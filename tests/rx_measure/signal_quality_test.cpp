// The signal-quality display on a simulated carrier, the receiver core driven with no window: C/N,
// margin, error gauge and counters follow the carrier's C/N, and an unreadable register leaves the
// last values. One window test checks the meter's range arrow drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "MeasureSupport.h"
#include "common/display/NumberText.h"
#include "common/display/SignalQuality.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/settings/ReceiverFullInitialisation.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/ModcodFilter.h"
#include "hwaccess/regmaps/Registers.h"
#include "sim/signal/SignalDemodulator.h"

using rxmtest::MeasureCore;
using vortle::session::Lamp;

namespace {

// Locked on the beacon with the stream running (s2: the search allows DVB-S2 as well).
void lock(MeasureCore& w, bool s2 = false) {
    ASSERT_TRUE(w.startup.running());
    w.tuneAndSearch(1255000, 1500);
    if (s2) {
        hw::StvDemod& d = w.core->hardware()->demod;
        ASSERT_TRUE(d.WriteSTVRegister(0xF414 - rxmtest::kP2, 0xD9));  // DMDCFGMD: DVB-S2 too
        ASSERT_TRUE(hw::SetDemodSearchAlgo(d, 0x15, rxmtest::kP2));
    }
    for (int t = 0; t < 400 && !(w.tsDataGreen() && w.lamp(Lamp::StreamThread)); ++t) w.tick(2);
    ASSERT_TRUE(w.lamp(Lamp::Definitive));
    ASSERT_TRUE(w.lamp(Lamp::Fec));
    for (int t = 0; t < 3; ++t) w.tick(50);
}

int reportMargin(const vortle::rx::MeasurementSnapshot& s) {
    EXPECT_EQ(s.report.substr(0, 1), "D");
    return s.report.size() > 1 ? std::stoi(s.report.substr(1)) : -999;
}

// A counter's text as a number ("----" and other texts: 0).
unsigned long number(const vortle::rx::ColouredText& t) { return std::strtoul(t.text.c_str(), nullptr, 10); }

// Where a gauge is drawn: its position, or its minimum when nothing was measured.
double drawnAt(const vortle::rx::GaugeValue& g, double min) { return g.position.value_or(min); }

constexpr double kNoiseMeterMin = -5;  // MeterNoise's range starts below 0 dB

}  // namespace

TEST(SignalQuality, CarrierCnSteppedDownLowersMeterAndMarginAndRaisesErrors) {
    MeasureCore w(rxmtest::kSignalBox);
    lock(w);
    auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.demod());
    ASSERT_NE(chip, nullptr);

    EXPECT_EQ(w.snap().codeRate, "3/4");
    EXPECT_EQ(w.snap().cnrTenths, 120);
    EXPECT_EQ(w.snap().cn, "12.0dB");  // STV0910 in DVB-S: one decimal below 15.0 dB
    EXPECT_DOUBLE_EQ(drawnAt(w.snap().noiseMeter, kNoiseMeterMin), 12);
    EXPECT_DOUBLE_EQ(w.snap().noiseMeter.max, 15);
    ASSERT_TRUE(w.snap().reportShown);
    const int marginBefore = reportMargin(w.snap());
    const unsigned long errorsBefore = number(w.snap().errorCounts[0]);
    const double gaugeBefore = drawnAt(w.snap().vberGauge, 0);

    ASSERT_TRUE(chip->setCarrierCn(0, 4.0));
    for (int t = 0; t < 3; ++t) w.tick(50);
    const vortle::rx::MeasurementSnapshot& s = w.snap();
    EXPECT_EQ(s.cnrTenths, 40);
    EXPECT_EQ(s.cn, "4.0dB");
    EXPECT_LT(drawnAt(s.noiseMeter, kNoiseMeterMin), 12);
    if (s.reportShown) EXPECT_LT(reportMargin(s), marginBefore);
    else EXPECT_TRUE(s.cnBadShown);
    EXPECT_GT(number(s.errorCounts[0]), errorsBefore);
    EXPECT_GT(drawnAt(s.vberGauge, 0), gaugeBefore);
    EXPECT_GT(number(s.errorCounts[1]), 0u);
    // Red with white text.
    EXPECT_EQ(s.errorCounts[1].background, std::optional<std::uint32_t>(0x0000FF));
    EXPECT_EQ(s.errorCounts[1].font, std::optional<std::uint32_t>(0xFFFFFF));
}

// A C/N estimate that fails leaves its texts and the needle as they were (the box is still there:
// only a lost box shows nothing measured); a failed Viterbi error read is said and puts the gauge at
// 100 %.
TEST(SignalQuality, AFailedEstimateKeepsTheCnShown) {
    MeasureCore w(rxmtest::kSignalBox);
    lock(w);
    auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.demod());
    ASSERT_NE(chip, nullptr);
    ASSERT_NE(w.snap().cn, vortle::rx::kNothingMeasured);
    const vortle::rx::MeasurementSnapshot shown = w.snap();
    ASSERT_TRUE(shown.noiseMeter.position.has_value());

    // The C/N estimate's noise register (path 2) and the Viterbi error register stop answering.
    chip->failReadsOf(hw::reg::NNOSDATAT1 - rxmtest::kP2);
    chip->failReadsOf(hw::reg::VERROR - rxmtest::kP2);
    ASSERT_TRUE(chip->setCarrierCn(0, 4.0));
    const std::size_t before = w.log.size();
    w.tick(50);
    // The last estimate is kept for the margin, and shown as it was.
    const vortle::rx::MeasurementSnapshot& s = w.snap();
    EXPECT_EQ(s.cnrTenths, 120);
    EXPECT_EQ(s.cn, shown.cn);
    EXPECT_EQ(s.noiseText, shown.noiseText);
    EXPECT_EQ(s.noiseMeter.position, shown.noiseMeter.position);
    EXPECT_EQ(s.noiseMeter.max, shown.noiseMeter.max);
    ASSERT_TRUE(s.vberGauge.position.has_value());
    EXPECT_DOUBLE_EQ(*s.vberGauge.position, 100);
    EXPECT_FALSE(s.vberTextShown);
    EXPECT_EQ(std::count(w.log.begin() + static_cast<long>(before), w.log.end(), "vber mal lu"), 1);

    chip->clearReadFailures();
    w.tick(50);
    EXPECT_EQ(w.snap().cnrTenths, 40);
    EXPECT_EQ(w.snap().cn, "4.0dB");
}

// A code rate that could not be read shows "????" and counts as no known rate: the margin, the
// needed C/N, the bad-C/N icon and both error counters are not shown against the rate before it.
TEST(SignalQuality, AFailedCodeRateReadCountsAsNoKnownRate) {
    MeasureCore w(rxmtest::kSignalBox);
    lock(w);
    auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.demod());
    ASSERT_NE(chip, nullptr);
    ASSERT_EQ(w.snap().codeRate, "3/4");
    ASSERT_TRUE(w.snap().reportShown);
    ASSERT_TRUE(w.snap().cnMustBeShown);

    chip->failReadsOf(hw::reg::VITCURPUN - rxmtest::kP2);
    w.tick(50);
    const vortle::rx::MeasurementSnapshot& s = w.snap();
    EXPECT_EQ(s.codeRate, "????");
    EXPECT_FALSE(s.cnMustBeShown);
    EXPECT_FALSE(s.cnNeededShown);
    EXPECT_FALSE(s.reportShown);
    EXPECT_FALSE(s.cnBadShown);
    EXPECT_EQ(s.errorCounts[0].text, "----");
    EXPECT_EQ(s.errorCounts[1].text, "----");

    chip->clearReadFailures();
    w.tick(50);
    EXPECT_EQ(w.snap().codeRate, "3/4");
    EXPECT_TRUE(w.snap().reportShown);
    EXPECT_NE(w.snap().errorCounts[0].text, "----");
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
    MeasureCore w(s2Box());
    lock(w, true);
    ASSERT_EQ(w.snap().demodState, "DVB-S2");
    EXPECT_EQ(w.snap().codeRate, "8PSK 3/4_LP25");
    EXPECT_EQ(w.st().MeasuredModcod, 14);
    EXPECT_DOUBLE_EQ(w.st().RollOffFactor, 0.25);
    const double adjust = w.core->fullInitialisation().settings().s2Adjust[1];
    EXPECT_NEAR(w.st().CnNeeded, 7.91 + adjust, 0.051);
    EXPECT_EQ(w.snap().cnNeeded, vortle::display::FormatThousands(w.st().CnNeeded, 1) + " dB");
    EXPECT_EQ(w.snap().cn, "12.0dB");
    EXPECT_TRUE(w.snap().noiseText.ends_with("CNR= 12 dB S2")) << w.snap().noiseText;
    // The expected rate follows once the needed C/N is shown, on the ticks that refresh the MODCOD.
    w.measurement().setRefreshModcod(true);
    w.tick(50);
    EXPECT_GT(w.st().ExpectedTSBitrate, 40);
    EXPECT_TRUE(w.snap().computedRate.ends_with("kb/s")) << w.snap().computedRate;
    EXPECT_EQ(w.snap().errorCounts[2].text, "0");  // 12 dB is far above the threshold of 8PSK 3/4

    auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.demod());
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(chip->setCarrierCn(0, 6.0));
    for (int t = 0; t < 3; ++t) w.tick(50);
    const vortle::rx::MeasurementSnapshot& s = w.snap();
    EXPECT_EQ(s.cnrTenths, 60);
    EXPECT_GT(number(s.errorCounts[2]), 0u);
    EXPECT_GT(drawnAt(s.vberGauge, 0), 0);
    EXPECT_TRUE(s.cnBadShown);
    EXPECT_FALSE(s.reportShown);
}

TEST(SignalQuality, CounterTypeLdpcSwitchAndMeterRange) {
    MeasureCore w(rxmtest::kSignalBox);
    lock(w);
    vortle::rx::MeasurementCore& m = w.measurement();
    hw::StvDemod& d = w.core->hardware()->demod;
    auto reg = [&](std::uint16_t path1) {
        std::uint8_t v = 0xEE;
        EXPECT_TRUE(d.ReadSTVRegister(static_cast<std::uint16_t>(path1 - rxmtest::kP2), v));
        return v;
    };

    // DVB-S: the type of the DVB-S group with the event count in the low bits.
    m.chooseEventCount(3, vortle::rx::Change::Always);
    EXPECT_EQ(w.snap().error1Label, "Viterbi err");
    EXPECT_EQ(reg(hw::reg::ERRCTRL1), 0x13);
    EXPECT_EQ(reg(hw::reg::ERRCTRL2), 0xC0);
    m.chooseErrorType(false, 12, vortle::rx::Change::Always);
    EXPECT_EQ(w.snap().error1Label, "TS error count");
    EXPECT_EQ(reg(hw::reg::ERRCTRL1), 0xC3);

    // The LDPC decoder on the STV0910 (FEC mode "Auto": the full list), then off again.
    ASSERT_TRUE(d.WriteSTVRegister(hw::modcodreg::STOPCLK2, 0x00));
    m.SetLDPCmode();
    EXPECT_EQ(w.snap().stopClk2, "$D");
    EXPECT_EQ(reg(hw::reg::MODCODLST0 + 1), 0xFC);
    EXPECT_EQ(reg(hw::reg::MODCODLST0 + 0xF), 0x0F);
    m.StopLDPCmode();
    EXPECT_EQ(w.snap().stopClk2, "$0");
    EXPECT_EQ(reg(hw::reg::MODCODLST0 + 4), 0x3F);  // the all-off list

    // The meter's range switch.
    EXPECT_EQ(w.snap().noiseMeter.max, 15.0);
    m.CNchangeClick();
    EXPECT_TRUE(w.snap().cnArrowUp);
    m.CNchangeClick();
    EXPECT_FALSE(w.snap().cnArrowUp);
    EXPECT_EQ(w.snap().noiseMeter.max, 45.0);
}

TEST(SignalQuality, MeasuredModcodPresetsMoveTheCarrierLoopBars) {
    MeasureCore w(s2Box());
    lock(w, true);
    ASSERT_EQ(w.st().MeasuredModcod, 14);
    vortle::rx::ExpertCore& x = w.core->expert();
    const char* bars[] = {"TBarPllcorrQPSK", "TBarPllcorrQPSK2", "TBarPllcorr8PSK", "TBarPllcorr16APSK",
                          "TBarPllcorr32APSK"};
    for (const char* b : bars) x.controls().show(b, 1);
    w.setStatus(0xF439, 0x17);  // ACLC
    w.measurement().setOptimize(true);
    w.measurement().AfficheAndOptimiseModCod();
    const auto p = vortle::display::CarrierLoopPresetsFor(0x17, 14, w.st().SymbolRate);
    ASSERT_EQ(p.qpsk, 7);
    ASSERT_TRUE(p.qpsk2 && p.psk8);  // 8PSK: the QPSK2 and 8PSK bars move, the APSK ones stay
    const std::optional<int> expected[] = {p.qpsk, p.qpsk2, p.psk8, p.apsk16, p.apsk32};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(x.controls().value(bars[i]), expected[i].value_or(1)) << bars[i];
    // The bars' handlers wrote the loop: ACLC takes the QPSK bar's exponent.
    EXPECT_EQ(w.demod()->reg(static_cast<std::uint16_t>(0xF439 - rxmtest::kP2)) & 0x0F, 7);
}

// The window draws the core's signal quality: the range arrow's picture follows a click, and the
// error counters and meter show the snapshot.
TEST(SignalQualityWindow, RangeArrowAndReadoutsFollowTheCore) {
    rxmtest::MeasureWindow w;
    w.start();
    receiver::Measurement& m = w.m();
    emit m.CNchange->OnClick();
    EXPECT_EQ(m.CNchange->Tag(), 1);
    EXPECT_EQ(m.CNchange->PictureHolder(), "flecheHaute");
    EXPECT_EQ(m.MeterNoise->PositionMax(), 15.0);
    emit m.CNchange->OnClick();
    EXPECT_EQ(m.CNchange->Tag(), 0);
    EXPECT_EQ(m.CNchange->PictureHolder(), "flecheBasse");
    EXPECT_EQ(m.MeterNoise->PositionMax(), 45.0);
    const vortle::rx::MeasurementSnapshot& s = w.frm->core().measurement().snapshot();
    EXPECT_EQ(m.NbErr1Txt->text().toStdString(), s.errorCounts[0].text);
    EXPECT_EQ(m.StNoise->text().toStdString(), s.cn);
}
