// The tuning request's arithmetic: intermediate frequency, pre-offset for narrow signals,
// calibration, tuner limits, deviations and the copy/adapt buttons.
#include <gtest/gtest.h>

#include <limits>

#include "common/tuning/FrequencyPlan.h"
#include "hwaccess/tuners/TunerOps.h"
#include "tests/support/ScriptedRegisterFile.h"
#include "tests/support/NimNumbers.h"

using namespace vortle::tuning;

TEST(FrequencyEntry, FieldTextsConvertAsDecimalWholeNumbers) {
    // Leading spaces and leading zeros are accepted. Trailing spaces, signs, hex prefixes, letters
    // and decimal points are all refused.
    EXPECT_EQ(ParseKHz("10491500"), 10491500u);
    EXPECT_EQ(ParseKHz("  741500"), 741500u);
    EXPECT_EQ(ParseKHz("00000000"), 0u);
    for (const char* bad : {"", "12a", "741500 ", "-5", "$FF", "0x10", "1.5"}) EXPECT_FALSE(ParseKHz(bad)) << bad;
}

TEST(FrequencyEntry, OffsetSignGivesDifferenceEitherWayOrSum) {
    // With the minus sign the absolute difference is returned, so 9000000 against 9750000 gives
    // 750000 rather than wrapping. Without it the sum is returned in a 64-bit result.
    EXPECT_EQ(IntermediateFrequency(10491500, 9750000, true), 741500u);
    EXPECT_EQ(IntermediateFrequency(9000000, 9750000, true), 750000u);  // never negative
    EXPECT_EQ(IntermediateFrequency(1200000, 0, true), 1200000u);
    EXPECT_EQ(IntermediateFrequency(741500, 9750000, false), 10491500u);
    EXPECT_EQ(IntermediateFrequency(4294967295u, 4294967295u, false), 8589934590ull);  // no wrap
}

TEST(FrequencyEntry, TunerLimitsPerNimType) {
    struct Row {
        int type;
        std::uint32_t low, high;
    } rows[] = {{0, 0, 0},           {1, 650000, 2600000}, {2, 650000, 2600000}, {3, 950000, 2150000},
                {4, 0, 0},           {5, 144000, 2450000}, {6, 144000, 2450000}, {7, 650000, 2600000}};
    // Types 0 and 4 get a zero range, so no non-zero frequency fits them.
    for (const auto& r : rows) {
        const TunerLimits l = TunerLimitsForNim(Nim(r.type));
        EXPECT_EQ(l.low, r.low) << r.type;
        EXPECT_EQ(l.high, r.high) << r.type;
    }
}

namespace {
// With a zero LNB offset and the minus sign, the intermediate frequency equals the asked value.
// The limits are taken from the same NIM type as the request.
TuningInput Request(std::uint32_t ifKHz, std::uint32_t srKs, int nim, double ppm = 0) {
    TuningInput in;
    in.frequencyAsked = ifKHz;
    in.lnbOffset = 0;
    in.minusSign = true;
    in.symbolRateKs = srKs;
    in.nimType = Nim(nim);
    in.limits = TunerLimitsForNim(Nim(nim));
    in.ppm = ppm;
    return in;
}
}  // namespace

TEST(TuningPlanTest, PreOffsetForNarrowSignals) {
    struct Row {
        const char* name;
        std::uint32_t ifKHz, sr;
        int nim;
        bool scanner;
        bool narrow;
        std::int32_t pre;
        int bar;
        std::int64_t tuner;
        const char* text;
    } rows[] = {
        {"333 kS/s on type 5, -166.5 rounds to even", 741500, 333, 5, false, true, -166500, -500, 741334, "-166kHz"},
        {"2400 at 1200000 is narrow", 1200000, 2400, 5, false, true, -1200000, -500, 1198800, "-1200kHz"},
        {"2401 at 1200000 is not", 1200000, 2401, 5, false, false, 0, 0, 1200000, "000kHz"},
        {"4000 at 899999 is narrow", 899999, 4000, 5, false, true, -2000000, -500, 897999, "-2000kHz"},
        {"4001 at 899999 is not", 899999, 4001, 5, false, false, 0, 0, 899999, "000kHz"},
        {"2401 at 899999 is narrow", 899999, 2401, 5, false, true, -1200500, -500, 898799, "-1200kHz"},
        {"100 kS/s on type 2: 1500 per kS/s", 1000000, 100, 2, false, true, -150000, -1500, 999850, "-150kHz"},
        {"100 kS/s on type 1: always 500", 1000000, 100, 1, false, true, -50000, -500, 999950, "-50kHz"},
        {"250 kS/s on type 5: 800", 1000000, 250, 5, false, true, -200000, -800, 999800, "-200kHz"},
        {"251 kS/s on type 5: 500, -125.5 rounds to -126", 1000000, 251, 5, false, true, -125500, -500, 999874,
         "-126kHz"},
        {"scanner has no 1500 step", 1000000, 100, 5, true, true, -80000, -800, 999920, "-80kHz"},
        {"limit: 144100 with 150 kHz lands on 144000", 144100, 100, 5, false, true, -100000, -1500, 144000,
         "-100kHz"},
    };
    // In every row the pre-offset in Hz is the symbol rate in kS/s times the bar value, for
    // example 333 × -500 = -166500. The tuner frequency is the IF plus that offset in kHz, rounded
    // to even: 741500 - 166.5 = 741333.5, which becomes 741334. When a limit stops the move, as
    // with 144100, the reported pre-offset is the move actually made (-100 kHz), not the product.
    for (const auto& r : rows) {
        const TuningPlan p = PlanTuning(Request(r.ifKHz, r.sr, r.nim), r.scanner ? kScannerVariant : kReceiverVariant);
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(p.refused);
        EXPECT_EQ(p.narrow, r.narrow);
        EXPECT_EQ(p.preOffsetHz, r.pre);
        EXPECT_EQ(p.offsetBarPosition, r.bar);
        EXPECT_EQ(p.tunerFrequency, r.tuner);
        EXPECT_EQ(p.freqOffsetText, r.text);
    }
}

TEST(TuningPlanTest, CalibrationIsAppliedAfterThePreOffset) {
    // The correction is the pre-offset tuner frequency times ppm over one million: 741334 × 1.5 /
    // 1e6 = 1.112001. The IF stays as it was asked.
    const TuningPlan p = PlanTuning(Request(741500, 333, 5, 1.5));
    EXPECT_EQ(p.tunerFrequency, 741335);  // 741334 + round(1.112001)
    EXPECT_EQ(p.ifAsked, 741500u);
    // Here 1000000 × -2.5 / 1e6 = -2.5, which rounds to the even -2, while 3.5 rounds up to 4.
    EXPECT_EQ(CalibrationCorrection(1000000, -2.5), -2);  // -2.5 rounds to even
    EXPECT_EQ(CalibrationCorrection(1000000, 3.5), 4);
}

TEST(TuningPlanTest, RefusalsCarryTheComputedTunerFrequency) {
    struct Row {
        const char* name;
        TuningInput in;
        const char* line;
    } rows[] = {
        // Calibration pushes one kHz past the STB6100's top.
        {"calibration past the limit", Request(2149999, 27500, 3, 1.0), "Bad frequency: 2150001"},
        {"below the lower limit", Request(949999, 27500, 3), "Bad frequency: 949999"},
        {"no NIM: every non-zero frequency", Request(1200000, 27500, 0), "Bad frequency: 1200000"},
        // Already below the limit: refused as it is, not pulled up to the limit.
        {"narrow and already below", Request(143000, 100, 5), "Bad frequency: 143000"},
        // A calibration that would make the frequency negative is refused, not wrapped.
        {"negative after calibration", Request(1000000, 27500, 5, -1500000.0), "Bad frequency: -500000"},
        // Calibrations beyond the 64-bit range are held at its ends and refused, never wrapped.
        {"calibration of 1e300", Request(1000000, 27500, 5, 1e300), "Bad frequency: 9223372036854775807"},
        // The correction is held at the lowest 64-bit value: 1000000 kHz plus it is still in range.
        {"calibration of -1e300", Request(1000000, 27500, 5, -1e300), "Bad frequency: -9223372036853775808"},
        {"narrow with -1e20", Request(741500, 333, 5, -1e20), "Bad frequency: -9223372036854034474"},
    };
    // Each refusal line prints the tuner frequency after calibration, signed and in 64 bits. For
    // example 2149999 + round(2.149999) = 2150001, which lies above type 3's top of 2150000.
    for (const auto& r : rows) {
        const TuningPlan p = PlanTuning(r.in);
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(p.refused);
        EXPECT_EQ(p.refusal, r.line);
    }
    // A narrow frequency exactly on the limit is tuned there (nothing to move).
    const TuningPlan onLimit = PlanTuning(Request(144000, 100, 5));
    EXPECT_FALSE(onLimit.refused);
    EXPECT_EQ(onLimit.tunerFrequency, 144000);
    EXPECT_EQ(onLimit.preOffsetHz, 0);
    EXPECT_EQ(onLimit.freqOffsetText, "0kHz");
}

TEST(TuningPlanTest, LnbOffsetEntersBeforeTheNarrowTest) {
    // The LNB offset is removed first, so 10491500 becomes 741500. The narrow test then runs on
    // that value and gives the same 741334 as the plain 741500 request.
    TuningInput in = Request(10491500, 333, 5);
    in.lnbOffset = 9750000;
    const TuningPlan p = PlanTuning(in);
    EXPECT_EQ(p.ifAsked, 741500u);
    EXPECT_EQ(p.tunerFrequency, 741334);
}

TEST(Deviation, AfterTuningAndAtTheSearchStart) {
    // The IF minus the tuner frequency gives 166, and the calibration of 741334 × 1.5 / 1e6 rounds
    // to 1, for 167.
    EXPECT_EQ(DeviationAfterTuning(741500, 1.5, 741334), 167);
    // d = IF - tuner, negated on types 2, 5, 6, 7; target -d - r, derotator d - r.
    struct Row {
        int nim;
        double ppm;
        std::int32_t target, derotator;
    } rows[] = {{1, 0, -166, 166}, {3, 0, -166, 166}, {2, 0, 166, -166}, {5, 0, 166, -166},
                {7, 0, 166, -166}, {1, 1.5, -167, 165}, {5, 1.5, 165, -167}};
    // Type 1 with 1.5 ppm: d = 166 and r = 1, so the target is -166 - 1 = -167 and the derotator
    // is 166 - 1 = 165. Type 5 negates d to -166, giving 165 and -167.
    for (const auto& r : rows) {
        const SearchDeviation d = DeviationForSearch(741500, 741334, r.ppm, Nim(r.nim));
        EXPECT_EQ(d.deviationTarget, r.target) << r.nim << " " << r.ppm;
        EXPECT_EQ(d.derotatorOffset, r.derotator) << r.nim << " " << r.ppm;
    }
    // Out-of-range calibrations stay within the 32-bit results instead of overflowing.
    EXPECT_EQ(DeviationAfterTuning(741500, 1e300, 741334), 2147483647);
    EXPECT_EQ(DeviationAfterTuning(741500, -1e300, 741334), -2147483647 - 1);
    // A correction held at the lowest value makes both -d - r and d - r overflow upward, and both
    // are held at the 32-bit maximum.
    const SearchDeviation huge = DeviationForSearch(741500, 741334, -1e300, Nim(1));
    EXPECT_EQ(huge.deviationTarget, 2147483647);
    EXPECT_EQ(huge.derotatorOffset, 2147483647);
    // Hz are divided down to kHz toward zero, so any magnitude below 1000 prints as 0.
    EXPECT_EQ(PreOffsetSearchText(-166500), "-166kHz");  // truncated, not rounded
    EXPECT_EQ(PreOffsetSearchText(-999), "0kHz");
}

TEST(FoundFrequency, CopyAndAdaptOffset) {
    // The found IF is 741334 + 12 minus the rounded calibration of 1, which gives 741345.
    const std::int64_t g = FoundIntermediateFrequency(12, 741334, 741500, 1.5);
    EXPECT_EQ(g, 741345);
    // Copying undoes the offset rule. With the minus sign the offset is added back, giving
    // 10491345. Without it the offset would be subtracted, and since 741345 - 9750000 is negative
    // no text is produced. The result is padded to eight digits.
    EXPECT_EQ(CopiedFrequencyText(g, 9750000, true), "10491345");
    EXPECT_EQ(CopiedFrequencyText(g, 0, false), "00741345");
    EXPECT_FALSE(CopiedFrequencyText(g, 9750000, false));  // would be negative

    // An asked frequency above the found IF gives the minus sign and the difference 10491500 -
    // 741345 = 9750155. One below it gives the plus sign and 741345 - 500000 = 241345.
    const AdaptedOffset above = AdaptOffset(10491500, g);
    EXPECT_TRUE(above.minusSign);
    EXPECT_EQ(above.offsetText, "09750155");
    const AdaptedOffset below = AdaptOffset(500000, g);
    EXPECT_FALSE(below.minusSign);
    EXPECT_EQ(below.offsetText, "00241345");
    // A calibration beyond the 64-bit range is held at its end, not wrapped.
    EXPECT_EQ(FoundIntermediateFrequency(12, 741334, 741500, -1e300), std::numeric_limits<std::int64_t>::max());
    // The difference from the lowest 64-bit value is held at the highest one.
    EXPECT_EQ(AdaptOffset(500000, std::numeric_limits<std::int64_t>::min()).offsetText, "9223372036854775807");
}

TEST(TunerProgramming, GainEstimateByNimType) {
    struct Row {
        int nim;
        std::int64_t f;
        std::optional<int> db;
    } rows[] = {{1, 650000, 23},  {1, 2600000, 10}, {1, 725000, 23} /* 0.5 rounds to 0 */,
                {1, 800000, 22},  {3, 950000, 21},  {3, 2150000, 15},
                {7, 1625000, 16}, {5, 1000000, std::nullopt}, {2, 1000000, std::nullopt}};
    // Types 2 and 5 have no estimate. Types 1 and 3 are checked at the ends of their tuner ranges.
    for (const auto& r : rows) EXPECT_EQ(LnaGainEstimate(Nim(r.nim), r.f), r.db) << r.nim << " " << r.f;
}

TEST(TunerProgramming, TunerByNimTypeAndInput) {
    // Which of the two STV6111 objects (type 2's or type 7's reach) programs it is TunerOf's,
    // checked with the chips.
    using K = hw::TunerKind;
    struct Row {
        int nim, fplug;
        K kind;
        std::uint8_t address;
    } rows[] = {{0, 0, K::None, 0xC0},    {1, 0, K::STV6110, 0xC0}, {4, 0, K::STV6110, 0xC0},
                {2, 0, K::STV6111, 0xC0}, {2, 1, K::STV6111, 0xC0}, {3, 0, K::STB6100, 0xC0},
                {5, 1, K::STV6120, 0xC0}, {6, 0, K::STV6120, 0xC0}, {7, 0, K::STV6111, 0xC0},
                {7, 1, K::STV6111, 0xC6}};
    // Every tuner sits at 0xC0 except type 7 on input 1, which uses 0xC6.
    for (const auto& r : rows) {
        const TunerChoice c = TunerForNim(Nim(r.nim), r.fplug);
        EXPECT_EQ(c.kind, r.kind) << r.nim;
        EXPECT_EQ(c.address, r.address) << r.nim;
    }
    // The type 7 choices carry lines naming the plug. Type 2 has a single tuner and carries empty
    // lines.
    EXPECT_EQ(TunerForNim(Nim(7), 0).okLine, "New frequency in STV6111_A OK");
    EXPECT_EQ(TunerForNim(Nim(7), 1).failLine, "PROBLEM writing freq STV6111A_plugB");
    EXPECT_EQ(TunerForNim(Nim(2), 1).okLine, "");  // one tuner: no per-plug lines
}

TEST(TunerProgramming, FailedTunerWriteIsReportedAndNoTunerMeansNoAttempt) {
    demodtest::FakeChipBus bus;  // every tuner transfer fails
    hw::StvDemod demod(bus);
    demod.DemodAddress = 0xD6;
    hw::TunerOps ops(demod);
    // A failed write still counts as attempted, and the line it logs is the choice's fail line.
    const TunerWriteResult failed = ProgramTuner(ops, Nim(7), 1, 1200000);
    EXPECT_TRUE(failed.attempted);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.logLine, "PROBLEM writing freq STV6111A_plugB");

    // The log is cleared so the next check sees only what the no-NIM call sends.
    bus.log.clear();
    // Type 0 maps to no tuner, so nothing is attempted and the bus sees no transfer.
    const TunerWriteResult none = ProgramTuner(ops, Nim(0), 0, 1200000);
    EXPECT_FALSE(none.attempted);
    EXPECT_TRUE(bus.log.empty());
}
