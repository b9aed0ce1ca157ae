// The per-type rules of tuning read from the NIM type table: the dual-path rules on every
// STV0910 type (6 and 7 as well as 5), and each type's tuner limits and the narrow-signal edge at
// 900000 kHz.
#include <gtest/gtest.h>

#include "common/display/ReceptionDisplay.h"
#include "common/tuning/CarrierSearch.h"
#include "common/tuning/DvbMode.h"
#include "common/tuning/FrequencyPlan.h"
#include "common/tuning/LnbControl.h"
#include "common/tuning/SymbolRate.h"
#include "tests/support/NimNumbers.h"
#include "tests/support/ScriptedRegisterFile.h"

using namespace vortle::tuning;

namespace {

TEST(NimTypeRules, DualPathRulesHoldOnEveryStv0910Type) {
    for (int n = 0; n <= 7; ++n) {
        SCOPED_TRACE(n);
        const hw::NimType t = Nim(n);
        const bool dual = n >= 5;
        // Low-rate minimum, modulations, RF input choice, tone registers, carrier sign, loop codes.
        EXPECT_EQ(MinSymbolRateFor(t, true, false), dual ? 25000u : 65000u);
        EXPECT_EQ(SrMaxTuningItem(6000001, t, true), dual ? 1 : 2);
        EXPECT_EQ(HighestModulationItem(t), dual ? 3 : 1);
        EXPECT_EQ(RfInputChoice(t, 1, {}, {}).applies, dual);
        const auto tone = ToneDecision(t, 1, false, {}, "22kHz", 60000000, 135000000);
        ASSERT_TRUE(tone);
        EXPECT_EQ(tone->dividerRegister, dual ? 0xF746 : n == 2 ? 0xF706 : 0xF1A9);
        EXPECT_EQ(CarrierLoopFor(1000000, t, false, 0).carfreq, dual ? 0x3D : 0x1D);
        EXPECT_EQ(OptimiseParametres(1000000, t, false, true).bclc, dual ? 11 : 9);
        EXPECT_EQ(vortle::display::DerotatorOffsetKHz(0x100, t, 60000000, 135000000), dual ? 527 : -234);

        // The symbol rate goes to the receive path's registers (absolute path-2 addresses).
        demodtest::FakeChipBus bus;
        hw::StvDemod demod(bus);
        demod.PathOffset = hw::ProfileOf(t).pathOffset;
        ASSERT_TRUE(ProgramSymbolRate(demod, t, 1000, false));
        const std::uint16_t first = dual ? 0xF25E : 0xF45E;
        for (const auto& w : bus.writes()) EXPECT_TRUE(w.reg >= first && w.reg <= first + 5) << std::hex << w.reg;
    }
    // The RF input paths of the STV6120 are set on types 5 and 6, not on the two-tuner type 7.
    EXPECT_TRUE(RfInputChoice(Nim(6), 1, {}, {}).stv6120Paths);
    EXPECT_FALSE(RfInputChoice(Nim(7), 1, {}, {}).stv6120Paths);
}

TEST(NimTypeRules, EachTypeTunesExactlyWithinItsLimits) {
    for (int n = 0; n <= 7; ++n) {
        const TunerLimits l = TunerLimitsForNim(Nim(n));
        if (l.high == 0) continue;
        SCOPED_TRACE(n);
        auto plan = [&](std::int64_t f) {
            TuningInput in;
            in.frequencyAsked = static_cast<std::uint32_t>(f);
            in.symbolRateKs = 27500;  // wide: no pre-offset
            in.nimType = Nim(n);
            in.limits = l;
            return PlanTuning(in);
        };
        EXPECT_FALSE(plan(l.low).refused);
        EXPECT_FALSE(plan(l.high).refused);
        EXPECT_TRUE(plan(l.low - 1).refused);
        EXPECT_TRUE(plan(l.high + 1).refused);
    }
}

TEST(NimTypeRules, NarrowSignalEdgeAt900MHz) {
    // From 900000 kHz on, only rates up to 2400 kS/s count as narrow.
    EXPECT_TRUE(IsNarrowSignal(899999, 4000));
    EXPECT_FALSE(IsNarrowSignal(900000, 2401));
    EXPECT_TRUE(IsNarrowSignal(900000, 2400));
    EXPECT_TRUE(IsNarrowSignal(899999, 2401));
}

// The carrier-loop code follows the demodulator: its own column for the STV0913 and the STV0910,
// the STV0903's for the others and for no chip at all.
TEST(NimTypeRules, CarrierLoopCodeFollowsTheDemodulatorOnEveryType) {
    for (int n = 0; n <= 7; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(OptimiseParametres(1000000, Nim(n), false, false).aclc, n == 2 ? 10 : n >= 5 ? 11 : 12);
        EXPECT_EQ(OptimiseParametres(100000, Nim(n), false, false).aclc, n == 2 ? 12 : n >= 5 ? 13 : 15);
    }
}

}  // namespace
