// The NIM profile table: numbers and their types, identities, chips and paths against the register
// maps, tuners, amplifiers and the tuner limits of each type.
#include <gtest/gtest.h>

#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/RegisterMaps.h"
#include "tests/support/NimNumbers.h"

using hw::NimType;
using hw::ProfileOf;

namespace {

TEST(NimProfile, NumbersMapToTypesAndBackOnlyWithinZeroToSeven) {
    for (int n = 0; n <= 7; ++n) {
        const auto t = hw::NimTypeFromNumber(n);
        ASSERT_TRUE(t.has_value()) << n;
        EXPECT_EQ(hw::NimNumber(*t), n);
        EXPECT_EQ(ProfileOf(*t).type, *t);
    }
    for (int n : {-1, 8, 255, 256}) EXPECT_FALSE(hw::NimTypeFromNumber(n).has_value()) << n;
    // An enumerator outside the table reads as no NIM rather than past the end.
    EXPECT_EQ(ProfileOf(static_cast<NimType>(200)).type, NimType::None);
}

TEST(NimProfile, ChipDecidesPathsOffsetAndModulations) {
    using hw::DemodChip;
    const std::optional<DemodChip> chips[] = {std::nullopt,       DemodChip::STV0903, DemodChip::STV0913,
                                              DemodChip::STV0903, DemodChip::STV0903, DemodChip::STV0910,
                                              DemodChip::STV0910, DemodChip::STV0910};
    for (const hw::NimProfile& p : hw::NimProfiles()) {
        const int n = hw::NimNumber(p.type);
        EXPECT_EQ(p.demodChip, chips[n]) << n;
        const bool dual = p.demodChip == hw::DemodChip::STV0910;
        EXPECT_EQ(p.dualPath, dual) << n;
        EXPECT_EQ(p.pathOffset, dual ? 0x200 : 0) << n;
        EXPECT_EQ(p.highestModulationItem, dual ? 3 : 1) << n;
    }
}

TEST(NimProfile, DualPathRuleCoversTypesFiveToSevenOnly) {
    const bool expected[] = {false, false, false, false, false, true, true, true};
    for (int n = 0; n <= 7; ++n) EXPECT_EQ(ProfileOf(Nim(n)).dualPath, expected[n]) << n;
}

TEST(NimProfile, IdentityAtEachProbeAddressGivesItsType) {
    struct Case {
        std::uint8_t address, identity;
        std::optional<NimType> type;
    };
    const Case cases[] = {
        {0xD0, 0x20, NimType::STV0903At0xD0}, {0xD0, 0x51, NimType::STV0913At0xD0},
        {0xD0, 0x33, std::nullopt},  // an unknown chip at 0xD0 leaves no type
        {0xD0, 0x00, std::nullopt},           {0xD2, 0x51, NimType::STV0910At0xD2},
        {0xD2, 0x01, NimType::STV0910At0xD2}, {0xD4, 0x20, NimType::STV0903At0xD4},
        {0xD6, 0xFF, NimType::STV0910At0xD6}, {0xD6, 0x00, std::nullopt},
        {0xD8, 0x20, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hw::NimTypeOfIdentity(c.address, c.identity), c.type)
            << std::hex << int(c.address) << " " << int(c.identity);
    // Every probe address is an address of a detected type.
    for (const hw::DemodProbe& probe : hw::kDemodProbes) EXPECT_TRUE(hw::NimTypeOfIdentity(probe.address, 0x20)) << int(probe.address);
}

TEST(NimProfile, TunerLimitsOfEachType) {
    struct Case {
        int type;
        std::uint32_t low, high;
    };
    const Case cases[] = {{0, 0, 0},           {1, 650000, 2600000}, {2, 650000, 2600000}, {3, 950000, 2150000},
                          {4, 0, 0},           {5, 144000, 2450000}, {6, 144000, 2450000}, {7, 650000, 2600000}};
    for (const Case& c : cases) {
        const hw::NimProfile& p = ProfileOf(Nim(c.type));
        EXPECT_EQ(p.tunerLowLimitKHz, c.low) << c.type;
        EXPECT_EQ(p.tunerHighLimitKHz, c.high) << c.type;
    }
}

TEST(NimProfile, TunersAndAmplifiersWithTheirAddresses) {
    using hw::TunerKind;
    const TunerKind kinds[] = {TunerKind::None,    TunerKind::STV6110, TunerKind::STV6111, TunerKind::STB6100,
                               TunerKind::STV6110, TunerKind::STV6120, TunerKind::STV6120, TunerKind::STV6111};
    for (int n = 0; n <= 7; ++n) {
        const hw::NimProfile& p = ProfileOf(Nim(n));
        EXPECT_EQ(p.tunerKind(), kinds[n]) << n;
        if (p.hasTuner()) {
            EXPECT_EQ(p.tuners[0].address, 0xC0) << n;
        }
        EXPECT_EQ(p.tunerCount, n == 0 ? 0 : n == 7 ? 2 : 1) << n;
        EXPECT_EQ(p.probesAmplifier, n == 5 || n == 6) << n;
        EXPECT_EQ(p.amplifierCount, n == 6 ? 2 : 0) << n;
    }
    const hw::NimProfile& seven = ProfileOf(NimType::STV0910At0xD6);
    EXPECT_EQ(seven.tuners[1].kind, TunerKind::STV6111);
    EXPECT_EQ(seven.tuners[1].address, 0xC6);
    const hw::NimProfile& six = ProfileOf(NimType::STV0910WithAmplifier);
    EXPECT_EQ(six.amplifiers[0], 0xC8);
    EXPECT_EQ(six.amplifiers[1], 0xCE);
    EXPECT_EQ(six.demodAddress, 0xD2);
}

// The scanner's receive path, tuned through plug A or B, and its sweep share a synthesiser on the
// single-path NIMs (one tuner), on the dual-tuner board through plug A (the sweep's tuner is that
// plug's), never on the STV6120 board (the sweep has the second synthesiser) nor without a tuner.
TEST(NimProfile, ReceivePlugThatTakesTheSweepTuner) {
    const struct {
        int nim;
        bool plugA, plugB;
    } rows[] = {{0, false, false}, {1, true, true},   {2, true, true},   {3, true, true},
                {4, true, true},   {5, false, false}, {6, false, false}, {7, true, false}};
    for (const auto& r : rows) {
        EXPECT_EQ(ProfileOf(Nim(r.nim)).receiveTakesSweepTuner(0), r.plugA) << r.nim;
        EXPECT_EQ(ProfileOf(Nim(r.nim)).receiveTakesSweepTuner(1), r.plugB) << r.nim;
    }
}

}  // namespace
