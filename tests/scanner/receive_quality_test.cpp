// The receive path's quality figures: the C/N needed per code rate and MODCOD, the carrier-loop
// exponents by symbol rate, the timing-lock gauge, the counter labels and limit texts, and the
// tick's period and stream-rate statistics.
#include <gtest/gtest.h>

#include "common/display/SignalQuality.h"
#include "scanner/DebugPanel.h"
#include "scanner/ReceiveQuality.h"

using namespace scanner;

TEST(ReceiveQuality, CnNeededIsKnownForEveryFixedCodeRate) {
    struct Case {
        int item;
        const char* rate;
        double codeRate, modcodFallback;
    };
    for (const Case& c : {Case{1, "1/2", 1.7, 1.7}, Case{2, "2/3", 3.3, 3.3}, Case{3, "3/4", 4.2, 4.4},
                          Case{4, "5/6", 5.1, 5.1}, Case{5, "6/7", 5.5, 5.5}, Case{6, "7/8", 5.8, 5.8}}) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(FixedCodeRateText(c.item), c.rate);
        const auto v = CNNeededFromText(CNNeededDVBS(c.item));
        ASSERT_TRUE(v);
        EXPECT_DOUBLE_EQ(*v, c.codeRate);
        const auto f = CNNeededFromText(CNNeededDVBSModcodFallback(c.item));
        ASSERT_TRUE(f);
        EXPECT_DOUBLE_EQ(*f, c.modcodFallback);
    }
    for (int item : {0, 7, -1}) {
        EXPECT_EQ(FixedCodeRateText(item), "");
        EXPECT_EQ(CNNeededDVBS(item), "");
    }
    EXPECT_EQ(CodeRateItemOfByte(0x34), 3);
    EXPECT_EQ(CodeRateItemOfByte(0x78), 6);
    EXPECT_FALSE(CodeRateItemOfByte(0x45));
    // Only "<number>" + two characters converts.
    EXPECT_FALSE(CNNeededFromText("dB"));
    EXPECT_FALSE(CNNeededFromText("x.ydB"));
    EXPECT_DOUBLE_EQ(*CNNeededFromText("11.61dB"), 11.61);
}

TEST(ReceiveQuality, ModcodCnNeededAndMargin) {
    struct Case {
        int modcod;
        double needed;
    };
    for (const Case& c : {Case{0, 0}, Case{1, -2.35}, Case{11, 6.42}, Case{12, 6.30}, Case{17, 11.78},
                          Case{18, 10.37}, Case{19, 11.61}, Case{28, 17.45}}) {
        SCOPED_TRACE(c.modcod);
        EXPECT_NEAR(ModcodCNNeeded(c.modcod), c.needed, 1e-9);
    }
    EXPECT_EQ(CNNeededText(ModcodCNNeeded(19)), "11.61dB");
    EXPECT_EQ(CNNeededText(ModcodCNNeeded(1)), "-2.35dB");
    EXPECT_EQ(vortle::display::MarginText(123, ModcodCNNeeded(19)), "D1");
    EXPECT_EQ(MarginDb(123, ModcodCNNeeded(19)), 1);
    EXPECT_EQ(MarginDb(40, 4.2), 0);
    EXPECT_EQ(MarginDb(20, 4.2), -2);
    // The STV0910's DVB-S C/N text turns whole at 15.0 dB.
    EXPECT_EQ(vortle::display::CnText(false, vortle::display::CnChip::Dual, 150), "15dB");
    EXPECT_EQ(vortle::display::CnText(false, vortle::display::CnChip::Dual, 149), "14.9dB");
}

TEST(ReceiveQuality, CarrierLoopExponentsBySymbolRate) {
    using hw::NimType;
    struct Case {
        std::uint32_t s;
        NimType t;
        CarrierLoopExponents want;
    };
    const Case cases[] = {
        {100000, NimType::STV0910At0xD2, {13, 11}},  {100001, NimType::STV0910At0xD2, {10, 9}},
        {147000, NimType::STV0910At0xD6, {10, 9}},   {500000, NimType::STV0910WithAmplifier, {11, 11}},
        {9999999, NimType::STV0910At0xD2, {11, 11}}, {10000000, NimType::STV0910At0xD2, {9, 9}},
        {50000, NimType::STV0913At0xD0, {12, 9}},    {200000, NimType::STV0913At0xD0, {11, 9}},
        {3000000, NimType::STV0913At0xD0, {9, 9}},   {146999, NimType::STV0903At0xD4, {15, 9}},
        {259999, NimType::STV0903At0xD0, {13, 9}},   {1999999, NimType::STV0903At0xD0, {12, 9}},
        {2000000, NimType::STV0903At0xD0, {10, 9}},  {27500000, NimType::STV0903At0xD0, {9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " type " << static_cast<int>(c.t));
        EXPECT_EQ(CarrierLoopExponentsFor(c.s, c.t), c.want);
    }
}

TEST(ReceiveQuality, TimingLockGaugeCountsTheClampedValue) {
    EXPECT_EQ(TimingLockGaugeP2(-32768, false), 0);    // a = -97, held at 0
    EXPECT_EQ(TimingLockGaugeP2(0, false), 8);         // a = 3
    EXPECT_EQ(TimingLockGaugeP2(0, true), 15);         // a = round(3 x 1.85) = 6
    EXPECT_EQ(TimingLockGaugeP2(32767, false), 255);   // a = 100
    EXPECT_EQ(TimingLockGaugeP2(20000, true), 255);    // a beyond 100 is held at 100
}

TEST(ReceiveQuality, CounterLabelsAndCarrierLimits) {
    EXPECT_EQ(ErrorCounterLabel(false, 15), "packet rate");
    EXPECT_EQ(ErrorCounterLabel(true, 15), "packet rate");
    EXPECT_EQ(ErrorCounterLabel(false, 1), "Viterbi err");
    EXPECT_EQ(ErrorCounterLabel(true, 1), "LDPC err");
    EXPECT_EQ(ErrorCounterLabel(true, 14), "Frame7 DFL");
    EXPECT_EQ(CarrierLimitText(-100, 135000000), "$ff9c =-100U =-205kHz");
    EXPECT_EQ(CarrierLimitText(0x4000, 135000000), "$4000 =16384U =33750kHz");
}

TEST(ReceiveQuality, TickPeriodShareEveryTenTicks) {
    TickPeriod p;
    std::uint32_t now = 5000000;
    TickPeriod::Result r;
    // The first batch measures its first period from a last tick of 0.
    for (int i = 0; i < 10; ++i) {
        r = p.tick(now += 200);
        EXPECT_EQ(r.shareText.has_value(), i == 9);
    }
    EXPECT_EQ(*r.shareText, "??%");
    for (int i = 0; i < 10; ++i) r = p.tick(now += 200);
    EXPECT_EQ(r.period, 200u);
    EXPECT_EQ(*r.shareText, "100%");
    for (int i = 0; i < 10; ++i) r = p.tick(now += 400);
    EXPECT_EQ(*r.shareText, "50%");
    for (int i = 0; i < 10; ++i) r = p.tick(now);
    EXPECT_EQ(*r.shareText, "??%");  // ten ticks in no time
}

TEST(ReceiveQuality, StreamRateBetweenTicks) {
    std::uint32_t prev = 0;
    StreamRate r = StreamRateBetween(101, prev, 200);
    EXPECT_EQ(r.delta, 101u);
    EXPECT_EQ(prev, 101u);
    EXPECT_EQ(*r.text, "4 kb/s");
    r = StreamRateBetween(101 + 250000, prev, 200);
    EXPECT_EQ(*r.text, "10000 kb/s");
    r = StreamRateBetween(5, prev, 0);  // the total went round: unsigned difference; no period, no text
    EXPECT_EQ(r.delta, 5u - (101u + 250000u));
    EXPECT_FALSE(r.text);
}

// The choices made by the demodulator chip, on every NIM type (types 0 and 4 included).
TEST(ReceiveQuality, ChipChoicesHoldOnEveryNimType) {
    for (int n = 0; n < hw::kNimTypeCount; ++n) {
        SCOPED_TRACE(n);
        const hw::NimType t = *hw::NimTypeFromNumber(n);
        const bool dual = n >= 5;
        // The carrier-loop column: the STV0913's, the STV0910's, the STV0903's (no chip: the STV0903's).
        const CarrierLoopExponents want = n == 2 ? CarrierLoopExponents{10, 9}
                                          : dual ? CarrierLoopExponents{11, 11}
                                                 : CarrierLoopExponents{12, 9};
        EXPECT_EQ(CarrierLoopExponentsFor(1000000, t), want);
        // The register views name the STV0913's registers by the STV0903's map (F22TX is in that
        // map alone), the STV0910's by its own, on the receive path.
        EXPECT_EQ(ReceiveRegisterAddress(t, "F22TX", true), dual ? std::nullopt : std::optional<std::uint16_t>(0xF1A9));
        EXPECT_EQ(ReceiveRegisterAddress(t, "DSTATUS", false), dual ? 0xF212 : 0xF412);
    }
}
