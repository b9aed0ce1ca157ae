// The signal-quality formulas: C/N texts and meter range, the AGC2-reference correction, the C/N a
// MODCOD needs, LDPC counts, counter types, packet rate, bit-rate texts, roll-off and presets.
#include <gtest/gtest.h>

#include "common/display/SignalQuality.h"

namespace vd = vortle::display;

TEST(SignalQualityText, CnTextsByStandardAndChip) {
    struct Case {
        bool s2;
        vd::CnChip chip;
        int c;
        const char* text;
    };
    // Single-path text rounds to whole dB from 10 dB up and keeps a tenth below that. Dual text
    // always keeps the tenth for S2, but drops it for DVB-S from 15 dB up.
    const Case cases[] = {
        {false, vd::CnChip::SinglePath, 149, "15 dB"},  // rounded from 14.9
        {false, vd::CnChip::SinglePath, 9, "0.9 dB"},
        {false, vd::CnChip::Dual, 149, "14.9dB"},
        {false, vd::CnChip::Dual, 150, "15dB"},
        {false, vd::CnChip::Dual, 125, "12.5dB"},
        {true, vd::CnChip::SinglePath, 12, "1.2 dB"},
        {true, vd::CnChip::SinglePath, 100, "10 dB"},
        {true, vd::CnChip::SinglePath, 125, "12 dB"},  // halves to even
        {true, vd::CnChip::Dual, 12, "1.2dB"},
        {true, vd::CnChip::Dual, 250, "25.0dB"},
        {true, vd::CnChip::Dual, -15, "-1.5dB"},
    };
    for (const Case& k : cases) EXPECT_EQ(vd::CnText(k.s2, k.chip, k.c), k.text) << k.c << " s2=" << k.s2;
    // The CNR here is cut to whole dB toward zero, so 87 gives 8 and -15 gives -1.
    EXPECT_EQ(vd::NoiseText(true, 1234, 87), "1234 U,CNR= 8 dB S2");
    EXPECT_EQ(vd::NoiseText(false, 50, -15), "50 U,CNR= -1 dB");
}

TEST(SignalQualityText, MeterRangeMarginAndReferenceCorrection) {
    // The maximum is 15 dB below 150 and 45 dB from 160 up; from 150 to 159 no maximum comes back.
    EXPECT_EQ(vd::MeterMaximumFor(149), 15.0);
    EXPECT_EQ(vd::MeterMaximumFor(150), std::nullopt);
    EXPECT_EQ(vd::MeterMaximumFor(159), std::nullopt);
    EXPECT_EQ(vd::MeterMaximumFor(160), 45.0);

    // C/N is in tenths of a dB. 8.3 against the needed 4.2 leaves 4.1, shown as D4. 3.9 falls
    // below 4.2, and 4.2 itself shows D0.
    EXPECT_EQ(vd::MarginText(83, 4.2), "D4");
    EXPECT_FALSE(vd::CnBelowNeeded(83, 4.2));
    EXPECT_TRUE(vd::CnBelowNeeded(39, 4.2));
    EXPECT_EQ(vd::MarginText(42, 4.2), "D0");

    // Only reference 87 changes the value here. With 20 at 2 MS/s, 120 drops to 100; with 5 at 333
    // kS/s it drops to 112; with 5 at 2 MS/s it stays.
    EXPECT_EQ(vd::CorrectedS2Cn(120, 87, 20, 2000000), 100);
    EXPECT_EQ(vd::CorrectedS2Cn(120, 87, 5, 333000), 112);
    EXPECT_EQ(vd::CorrectedS2Cn(120, 87, 5, 2000000), 120);
    EXPECT_EQ(vd::CorrectedS2Cn(120, 56, 20, 333000), 120);
}

TEST(SignalQualityModcod, RequiredCnFollowsTheTableAndTheModulationAdjustment) {
    // There is one adjustment per modulation, in the order QPSK, 8PSK, 16APSK, 32APSK, as the
    // cases for MODCODs 1, 14 and 28 show.
    const std::array<double, 4> adjust = {0.12, 0.5, 1.0, 2.02};
    EXPECT_EQ(vd::RequiredCnForModcod(1, adjust), -2.2);   // -2.35 + 0.12, to a tenth
    EXPECT_EQ(vd::RequiredCnForModcod(11, adjust), 6.5);   // QPSK 9/10
    EXPECT_EQ(vd::RequiredCnForModcod(14, adjust), 8.4);   // 8PSK 3/4: 7.91 + 0.5
    EXPECT_EQ(vd::RequiredCnForModcod(18, adjust), 10.0);  // 16APSK 2/3
    EXPECT_EQ(vd::RequiredCnForModcod(28, adjust), 18.1);  // 32APSK 9/10: 16.05 + 2.02
    // The dummy frame and the reserved MODCODs need nothing known.
    for (int m : {0, 29, 30, 31, -1}) EXPECT_EQ(vd::RequiredCnForModcod(m, adjust), std::nullopt) << m;
    // These cases sit on the boundaries: 11 and 12 separate 2 from 3 bits, and 23 and 24 separate
    // 4 from 5 bits.
    EXPECT_EQ(vd::ModcodBitsPerSymbol(11), 2);
    EXPECT_EQ(vd::ModcodBitsPerSymbol(12), 3);
    EXPECT_EQ(vd::ModcodBitsPerSymbol(23), 4);
    EXPECT_EQ(vd::ModcodBitsPerSymbol(24), 5);
}

TEST(SignalQualityCounters, LdpcCountAndGauge) {
    EXPECT_EQ(vd::LdpcErrorCount(vd::CnChip::SinglePath, 0x55, 10), 200u);
    // The expected 258 equals 0x01 x 256 + 0x02.
    EXPECT_EQ(vd::LdpcErrorCount(vd::CnChip::Dual, 0x01, 0x02), 258u);
    // 200 out of 6480 is 3.09 %, shown as 3; 6480 and any larger count read 100.
    EXPECT_EQ(vd::LdpcGaugePercent(200), 3);
    EXPECT_EQ(vd::LdpcGaugePercent(6480), 100);
    EXPECT_EQ(vd::LdpcGaugePercent(0xFFFF), 100);
}

TEST(SignalQualityCounters, TypesLabelsAndPacketRate) {
    // The first argument lands in the high nibble and the second in the low one.
    EXPECT_EQ(vd::ErrorControlValue(1, 0), 0x10);
    EXPECT_EQ(vd::ErrorControlValue(15, 7), 0xF7);
    EXPECT_STREQ(vd::ErrorTypeLabel(false, 1), "Viterbi err");
    EXPECT_STREQ(vd::ErrorTypeLabel(false, 15), "TS packet bitrate");
    EXPECT_STREQ(vd::ErrorTypeLabel(true, 2), "BCH errors");
    EXPECT_STREQ(vd::ErrorTypeLabel(true, 11), "bad dfm+syncdUP");
    EXPECT_STREQ(vd::ErrorTypeLabel(true, 16), "");

    EXPECT_EQ(vd::PacketRateValue(100, 100, false), std::nullopt);
    EXPECT_EQ(vd::PacketRateValue(100, 200, false), 5300);
    // 100 x 37.35 x (1 - 75 / 540) = 3216.25 -> 3216
    EXPECT_EQ(vd::PacketRateValue(100, 200, true), 3216);
}

TEST(SignalQualityBitrate, LimitMeanAndScope) {
    // A rate under 40 kb/s reports the limit itself, with the scope 10 either side of it.
    const vd::BitrateDisplay low = vd::ComputeBitrateDisplay(35);
    EXPECT_EQ(low.text, "Limit 40kb/s !!");
    EXPECT_EQ(low.expected, 40);
    EXPECT_EQ(low.mean, 40u);
    EXPECT_EQ(low.scopeMax, 50);
    EXPECT_EQ(low.scopeMin, 30);
    EXPECT_EQ(low.gridStep, 1);

    const vd::BitrateDisplay normal = vd::ComputeBitrateDisplay(2345.678);
    EXPECT_EQ(normal.text, "2,345.678kb/s");
    // The mean is rounded to tens, so 2345.678 gives 2350.
    EXPECT_EQ(normal.mean, 2350u);
    // A rate above 65535 kb/s keeps its mean (no 16-bit wrap).
    EXPECT_EQ(vd::ComputeBitrateDisplay(70004).mean, 70000u);
}

TEST(SignalQualityModcod, FrameRollOffPunctureAndCarrierLoopPresets) {
    EXPECT_STREQ(vd::FrameSuffix(1), "_LP");
    EXPECT_STREQ(vd::FrameSuffix(2), "_S");
    const auto r = vd::RollOffFromTmgobs(0x52);
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->text, "25");
    EXPECT_EQ(r->factor, 0.25);
    EXPECT_EQ(vd::RollOffFromTmgobs(0xD2)->factor, 0.15);
    EXPECT_EQ(vd::RollOffFromTmgobs(0x53), std::nullopt);

    EXPECT_EQ(vd::PunctureText(0x34), "3/4");
    EXPECT_EQ(vd::PunctureText(0), "    ERR");

    // At MODCOD 14 and 333 kS/s no 16APSK preset comes back, while MODCOD 26 at 5 MS/s gives
    // presets for both 16APSK and 32APSK.
    vd::CarrierLoopPresets p = vd::CarrierLoopPresetsFor(0x27, 14, 333000);
    EXPECT_EQ(p.qpsk, 7);
    EXPECT_EQ(p.qpsk2, 12);
    EXPECT_EQ(p.psk8, 8);
    EXPECT_EQ(p.apsk16, std::nullopt);
    p = vd::CarrierLoopPresetsFor(0x27, 26, 5000000);
    EXPECT_EQ(p.apsk16, 10);
    EXPECT_EQ(p.apsk32, 7);
    EXPECT_EQ(vd::CarrierLoopPresetsFor(0x03, 5, 0).qpsk2, 3);
}
