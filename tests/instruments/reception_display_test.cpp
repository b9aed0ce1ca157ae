// Value displays of the measurement tick: RF level and baseband gain, gauges, deviation and
// received frequency, symbol-rate texts, equaliser bars, derotator start values, number texts.
#include "common/display/NumberText.h"
#include "common/display/ReceptionDisplay.h"
#include "tests/support/NimNumbers.h"

#include <gtest/gtest.h>

#include <limits>

#include <optional>
#include <string>

using namespace vortle::display;

TEST(RfLevel, LevelByNimTypeAndAgc1Value) {
    struct Case {
        int nim;
        std::optional<Agc1Reading> agc1;
        std::optional<Agc2Reading> agc2;
        double c;
        int h;
        int level;
    };
    const Case cases[] = {
        {1, Agc1Reading{10, 600}, Agc2Reading{0, 0, 0, 57}, -52.0, 6, -46},   // V = 10: with AGC2
        {1, Agc1Reading{11, 600}, Agc2Reading{0, 0, 0, 57}, -52.0, 6, -52},   // V = 11: without
        {3, Agc1Reading{5, 455}, Agc2Reading{0, 0, 0, 0}, -32.5, 0, -32},     // K -13; half to even
        {5, Agc1Reading{0, 700}, Agc2Reading{0, 0, 0, 25}, -61.0, 2, -59},    // K -9; h = nearest(2.5)
        {6, Agc1Reading{3, 500}, Agc2Reading{0, 0, 0, -35}, -51.0, -4, -55},  // K 1
        {7, Agc1Reading{2, 400}, std::nullopt, -51.0, 0, -51},                // K 11; AGC2 failed
        {2, Agc1Reading{2, 400}, std::nullopt, -32.0, 0, -32},                // K -8 (any other type)
        {1, std::nullopt, Agc2Reading{0, 0, 0, 123}, 0.0, 12, 12},            // AGC1 failed: h alone
        {1, std::nullopt, std::nullopt, 0.0, 0, 0},
    };
    for (const Case& k : cases) {
        const RfLevel r = ComputeRfLevel(Nim(k.nim), k.agc1, k.agc2);
        SCOPED_TRACE(k.nim);
        EXPECT_DOUBLE_EQ(r.c, k.c);
        EXPECT_EQ(r.h, k.h);
        EXPECT_EQ(r.level, k.level);
    }
}

TEST(RfLevel, Texts) {
    // The operator reads the gain to the tenth the level is computed to: "%.1g" would show
    // "-5e+01dB" for this value.
    const RfLevel r = ComputeRfLevel(Nim(1), Agc1Reading{4, 603}, Agc2Reading{0, 0, 0, 57});
    EXPECT_EQ(AgcGainText(r.c), "-52.3dB");
    EXPECT_EQ(AgcGainText(r.h), "6.0dB");
    EXPECT_EQ(AgcGainText(-0.04), "0.0dB");
    EXPECT_EQ(AgcUnitText(-1234), "-1234 U");
    EXPECT_EQ(RfLevelText(-46), "-46dBm");
    EXPECT_EQ(DigoleRfLevelText(-46), "-46dBm ");
    EXPECT_EQ(OledRfLevelText(-46), "RF level:  -46 dBm  ");
}

TEST(RfLevel, AutomaticBaseBandGain) {
    const BaseBandGainThresholds t{8000, 20000, 1000};
    struct Case {
        int nim, position;
        std::optional<int> V, A;
        int expected;
    };
    const Case cases[] = {
        {1, 4, 5000, 9000, 5},          // AGC2 above its ceiling: up
        {1, 8, 5000, 9000, 8},          // already at the top
        {1, 4, 1099, 0, 5},             // AGC1 below floor + 100: up
        {1, 4, 1100, 8000, 4},          // neither strictly: unchanged
        {1, 4, 25000, 0, 3},            // AGC1 above its ceiling: down
        {1, 0, 25000, 0, 0},            // already at the bottom
        {4, 4, 25000, 9000, 4},         // up, then down
        {3, 14, 5000, 9000, 14},        // type 3 bounds 2..14
        {3, 13, 5000, 9000, 14},
        {3, 2, 25000, 0, 2},
        {3, 3, 25000, 0, 2},
        {5, 4, 25000, 9000, 4},         // other types: never moved
        {2, 4, 500, 9000, 4},
        {1, 4, std::nullopt, 0, 4},     // a failed AGC1 read moves nothing
        {1, 4, std::nullopt, 9000, 5},  // ... but a high AGC2 still raises
        {1, 4, 500, std::nullopt, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "nim " << k.nim << " pos " << k.position);
        EXPECT_EQ(AutoBaseBandGain(Nim(k.nim), k.position, k.V, k.A, t), k.expected);
    }
}

TEST(Gauges, CarrierLockAndTimingLock) {
    EXPECT_DOUBLE_EQ(CarrierLockGauge(0xC0), 0.0);  // x = -64
    EXPECT_DOUBLE_EQ(CarrierLockGauge(0x7F), 100.0);
    EXPECT_DOUBLE_EQ(CarrierLockGauge(0x00), 6400.0 / 191.0);
    EXPECT_DOUBLE_EQ(CarrierLockGauge(0x80), -6400.0 / 191.0);  // the signed byte, not 128

    struct Case {
        std::int16_t t;
        int ref;
        int gauge;
    };
    const Case cases[] = {
        {-32768, 0, 0},   // a = -97
        {-32768, 56, 0},
        {-1024, 0, 0},    // a = 0
        {0, 0, 8},        // a = 3, 7.65
        {0, 56, 15},      // a = nearest(5.55) = 6, 15.3
        {2048, 0, 23},    // a = 9, 22.95
        {32767, 0, 100},  // a = 100, limited
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t);
        EXPECT_EQ(TimingLockGauge(k.t, k.ref), k.gauge);
    }
}

TEST(CarrierDisplay, DeviationAndReceivedFrequency) {
    for (int nim : {0, 1, 3, 4}) EXPECT_EQ(CarrierDeviationKHz(150, Nim(nim)), 150) << nim;
    for (int nim : {2, 5, 6, 7}) EXPECT_EQ(CarrierDeviationKHz(150, Nim(nim)), -150) << nim;

    // IF 1250000 kHz x 2 ppm = 2.5 kHz, rounded to 2 (half to even); 3 ppm gives 3.75 -> 4.
    EXPECT_EQ(ReceivedFrequencyKHz(-150, 1250000, 1250000, 2.0, 9750000, true), 10999848);
    EXPECT_EQ(ReceivedFrequencyKHz(-150, 1250000, 1250000, 2.0, 9750000, false), -8500152);
    EXPECT_EQ(ReceivedFrequencyKHz(0, 1250000, 1250000, 3.0, 0, true), 1249996);
    // A calibration beyond the 64-bit range is held at its ends instead of overflowing.
    EXPECT_EQ(ReceivedFrequencyKHz(0, 1250000, 1250000, -1e300, 9750000, true), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ReceivedFrequencyKHz(0, 1250000, 1250000, 1e300, 9750000, false), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(ReceivedFrequencyKHz(0, 1250000, 1250000, -3.0, 0, true), 1250004);

    EXPECT_EQ(KHzText(10999848), "10999848 kHz");
    EXPECT_EQ(DeviationFoundText(-150), "-150 kHz");
    EXPECT_EQ(DeviationFoundText(std::nullopt), "????");
}

TEST(SymbolRate, Texts) {
    // Halves go to even: 1500.5 -> 1500, 1499.5 -> 1500, 332.5 -> 332.
    SymbolRateTexts a = SymbolRateDisplay(1499500, 1000, 0.35);
    EXPECT_EQ(a.measured, "1499500S");
    EXPECT_EQ(a.found, "1500 kS/s");
    EXPECT_EQ(a.width, "2025 Khz");
    EXPECT_EQ(a.deviation, "1000S");
    SymbolRateTexts b = SymbolRateDisplay(333000, -500, 0.25);
    EXPECT_EQ(b.found, "332 kS/s");
    EXPECT_EQ(b.width, "416 Khz");  // 1.25 x 333 = 416.25
    EXPECT_EQ(b.deviation, "-500S");
    EXPECT_EQ(SfrBytesText(0x1A, 0x00, 0xFF, 0x03), "= 1Ah-0h-FFh-3h");
}

TEST(Equalizer, TapGoesToOneBarDisplay) {
    EXPECT_EQ(EqualizerBars(5), std::make_pair(5, 0));
    EXPECT_EQ(EqualizerBars(0), std::make_pair(0, 0));
    EXPECT_EQ(EqualizerBars(-7), std::make_pair(0, -7));
}

TEST(Derotator, StartValuesInKHz) {
    struct Case {
        std::uint16_t raw;
        int nim;
        std::int64_t kHz;
    };
    const Case cases[] = {
        {0x1000, 1, -3750},    // -4096 x 60000 / 65536
        {0xF000, 1, 3750},
        {0x1000, 5, 8437},     // 8437.5 toward zero
        {0xF000, 5, -8437},    // -8437.5 toward zero, not -8438
        {0x7FFF, 7, 67497},    // the product needs 64 bits
        {0x8000, 6, -67500},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.raw);
        EXPECT_EQ(DerotatorOffsetKHz(k.raw, Nim(k.nim), 60000000, 135000000), k.kHz);
    }
    EXPECT_EQ(DerotatorRegisterText(0xF000), "$F000*");
    EXPECT_EQ(DerotatorKHzText(-8437), "-8437kHz");
}

TEST(NumberTexts, SmallDisplaysAndThousands) {
    EXPECT_EQ(DcOffsetText(-3), "-3 ");
    EXPECT_EQ(IqBalanceText(64), "0.50 ");
    EXPECT_EQ(IqBalanceText(-200), "-1.56 ");
    EXPECT_EQ(RegisterText(0xF41D), "$F41D");
    EXPECT_EQ(TsSpeedText(0x2A, 12345678.4), "$2A => 12,345,678Hz");
    EXPECT_EQ(FifoBitrateText(1234567.25), "1,234,567.2b/s");  // an exact tie goes to even
    EXPECT_EQ(FormatThousands(0, 3), "0.000");
    EXPECT_EQ(FormatThousands(123, 0), "123");
    EXPECT_EQ(FormatThousands(1000000, 0), "1,000,000");
    EXPECT_EQ(FormatThousands(-1234.5, 1), "-1,234.5");
    EXPECT_EQ(FormatThousands(-999.96, 1), "-1,000.0");
    EXPECT_EQ(FormatThousands(-0.0001, 2), "0.00");
}
