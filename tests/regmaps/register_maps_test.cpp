// The three register maps: sizes, uniqueness, address ranges, trailing blanks, table order, the
// STV0910 path-2 address rules and the look-ups.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hwaccess/regmaps/RegisterMaps.h"
#include "tests/support/NimNumbers.h"

using hw::DemodChip;
using hw::RegisterMap;
using hw::RegisterMapOf;

namespace {

// One expected map entry: its row in the table, its full name with any trailing blanks, and its
// address.
struct Row {
    std::size_t Index;
    std::string_view Name;
    std::uint16_t Address;
};

// Names and addresses unique (also once trailing blanks are dropped), nothing read-only, addresses
// within [0xF100, highest] except the listed ones; blanks counted per number of trailing blanks.
void ExpectMapInvariants(const RegisterMap& map, std::size_t count, std::uint16_t highest,
                         const std::set<std::uint16_t>& outside, const std::map<int, int>& blankCounts) {
    EXPECT_EQ(map.Count(), count);
    std::set<std::string_view> names, bareNames;
    std::set<std::uint16_t> addresses;
    std::map<int, int> blanks;
    std::uint16_t top = 0;
    // Every entry needs a unique name, a unique bare name and a unique address. It must not be
    // ReadOnly, empty, or start with a blank.
    for (const hw::RegisterContent& e : map.Entries()) {
        EXPECT_TRUE(names.insert(e.Name).second) << "name twice: '" << e.Name << "'";
        EXPECT_TRUE(bareNames.insert(hw::BareRegisterName(e.Name)).second) << e.Name;
        EXPECT_TRUE(addresses.insert(e.Address).second) << "address twice: " << std::hex << e.Address;
        EXPECT_FALSE(e.ReadOnly) << e.Name;
        EXPECT_FALSE(e.Name.empty() || e.Name.front() == ' ');
        // Only addresses from 0xF100 up count toward the highest; any below must be in outside.
        if (e.Address >= 0xF100) {
            top = std::max(top, e.Address);
        } else {
            EXPECT_TRUE(outside.count(e.Address)) << e.Name << " at " << std::hex << e.Address;
        }
        // Name length minus bare length counts trailing blanks: "ACRDIV " gives 1.
        const int trailing = static_cast<int>(e.Name.size() - hw::BareRegisterName(e.Name).size());
        // Names with no trailing blank are not counted, so blankCounts lists only nonzero numbers
        // of blanks.
        if (trailing) ++blanks[trailing];
    }
    EXPECT_EQ(top, highest);
    EXPECT_EQ(blanks, blankCounts);
}

void ExpectRows(const RegisterMap& map, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        // At returns nullptr past the end; ASSERT stops on that row before dereferencing.
        const hw::RegisterContent* e = map.At(r.Index);
        ASSERT_NE(e, nullptr) << r.Index;
        EXPECT_EQ(e->Name, r.Name) << "row " << r.Index;
        EXPECT_EQ(e->Address, r.Address) << "row " << r.Index;
    }
}

// Looks up the exact name, blanks included. On a miss it records a failure and returns 0, so the
// caller's comparison fails too rather than dereferencing null.
std::uint16_t AddressOfName(const RegisterMap& map, std::string_view name) {
    const hw::RegisterContent* e = map.FindByName(name);
    EXPECT_NE(e, nullptr) << "'" << name << "'";
    return e ? e->Address : 0;
}

}  // namespace

TEST(RegisterMaps, STV0903) {
    const RegisterMap& map = RegisterMapOf(DemodChip::STV0903);
    // 405 entries, highest 0xFF67, none below 0xF100, and 18 names with one trailing blank.
    ExpectMapInvariants(map, 405, 0xFF67, {}, {{1, 18}});
    ExpectRows(map, {{0, "MID", 0xF100}, {13, "I2CRPT", 0xF12A}, {63, "FSKTFC2", 0xF170},
                     {97, "ACRPRESC", 0xF1AC}, {98, "ACRDIV ", 0xF1AD}, {404, "TSTDISRX", 0xFF67}});
    // Groups out of address order: FSK after the test registers, stream block after LDPC.
    EXPECT_EQ(*map.IndexOfBareName("FSKTFC2"), *map.IndexOfBareName("TSTTNR4") + 1);
    EXPECT_EQ(*map.IndexOfBareName("TSSTATEM"), *map.IndexOfBareName("BCHERR") + 1);

    EXPECT_EQ(map.FindByAddress(0xF1AC)->Name, "ACRPRESC");
    EXPECT_EQ(map.FindByAddress(0x0F1E), nullptr);
    // FindByName needs the stored blank, while FindByBareName matches only the stripped name. So
    // "DSTATUS " is found by the first and missed by the second.
    EXPECT_EQ(map.FindByName("DSTATUS"), nullptr);
    EXPECT_EQ(AddressOfName(map, "DSTATUS "), 0xF412);
    EXPECT_EQ(map.FindByBareName("DSTATUS")->Address, 0xF412);
    EXPECT_EQ(map.FindByBareName("DSTATUS "), nullptr);
    // 405 is one past the last row.
    EXPECT_EQ(map.At(405), nullptr);
    EXPECT_FALSE(map.IndexOfAddress(0xF101));  // no DID on this chip
}

TEST(RegisterMaps, STV0913) {
    const RegisterMap& map = RegisterMapOf(DemodChip::STV0913);
    // 0x0F1E is the one address below 0xF100; 25 names carry one trailing blank and one carries
    // two.
    ExpectMapInvariants(map, 408, 0xFF48, {0x0F1E}, {{1, 25}, {2, 1}});
    ExpectRows(map, {{0, "MID", 0xF100}, {1, "DID", 0xF101}, {16, "I2CRPT", 0xF12A},
                     {405, "ACRDIV", 0xF71F}, {407, "TCTL4", 0xFF48}});
    EXPECT_EQ(map.FindByAddress(0x0F1E)->Name, "ACRPRESC");
    EXPECT_EQ(*map.IndexOfAddress(0x0F1E), 404u);
    // The prescaler sits at 0x0F1E here, not beside ACRDIV at 0xF71E and not at the STV0903's
    // 0xF1AC.
    EXPECT_EQ(map.FindByAddress(0xF71E), nullptr);
    EXPECT_EQ(map.FindByAddress(0xF1AC), nullptr);
    // The stored name ends in two blanks; one blank is not enough for FindByName.
    EXPECT_EQ(AddressOfName(map, "DISRXBYTES  "), 0xF70D);
    EXPECT_EQ(map.FindByName("DISRXBYTES "), nullptr);
    EXPECT_EQ(map.FindByBareName("DISRXBYTES")->Address, 0xF70D);
}

TEST(RegisterMaps, STV0910) {
    const RegisterMap& map = RegisterMapOf(DemodChip::STV0910);
    // 960 entries with two addresses below 0xF100, the ACRPRESC of each path. Blank counts: 87
    // names with one, 20 with two and 2 with three.
    ExpectMapInvariants(map, 960, 0xFF6D, {0x0F1E, 0x0F5E}, {{1, 87}, {2, 20}, {3, 2}});

    // Path-2 address of each pair from its path-1 twin.
    auto path2Shift = [](std::string_view reg) -> int {
        if (reg == "I2CRPT") return 1;
        if (reg.starts_with("DIS") || reg == "ACRPRESC" || reg == "ACRDIV") return 0x40;
        if (reg.starts_with("NBITER_NF") || reg.starts_with("NBITER_SF")) return 0xC0;
        if (reg == "MAXEXTRAITER") return 5;
        if (reg == "STATUSITER" || reg == "STATUSMAXITER") return 2;
        if (reg == "TSTDMD" || reg == "TCTL1" || reg == "TCTL4" || reg == "TPKDELIN") return -0x20;
        return -0x200;
    };
    int common = 0, pairs = 0, byMainRule = 0, path1 = 0;
    for (const hw::RegisterContent& e : map.Entries()) {
        const std::string_view name = e.Name;
        if (name.starts_with("P1_")) {
            ++path1;
            EXPECT_NE(map.FindByName("P2_" + std::string(name.substr(3))), nullptr) << name;
        } else if (name.starts_with("P2_")) {
            const std::string_view reg = name.substr(3);
            // An exact-name look-up, so a P2_ name must carry the same trailing blanks as its P1_
            // twin.
            const hw::RegisterContent* twin = map.FindByName("P1_" + std::string(reg));  // same blanks
            ASSERT_NE(twin, nullptr) << name;
            // The bare name is used so that trailing blanks don't keep a name from matching its
            // rule.
            const int shift = path2Shift(hw::BareRegisterName(reg));
            EXPECT_EQ(e.Address, twin->Address + shift) << name;
            ++pairs;
            byMainRule += shift == -0x200;
        } else {
            ++common;
        }
    }
    // 150 + 405 + 405 = 960, so every entry is chip-wide or half of a pair; 321 of the 405 pairs
    // follow -0x200.
    EXPECT_EQ(common, 150);
    EXPECT_EQ(pairs, 405);
    EXPECT_EQ(path1, 405);
    EXPECT_EQ(byMainRule, 321);

    // Landmark rows: path-2 blocks come before path-1 blocks in places, and names such as "GENCFG
    // " keep their blanks.
    ExpectRows(map, {{0, "MID", 0xF100},
                     {15, "I2CCFG", 0xF129},
                     {16, "P1_I2CRPT", 0xF12A},
                     {17, "P2_I2CRPT", 0xF12B},
                     {18, "GPIO0CFG", 0xF140},
                     {82, "P2_IQCONST", 0xF200},
                     {376, "P2_NBITER_SF10", 0xFAE5},
                     {377, "GAINLLR_NF1", 0xFA40},
                     {430, "GENCFG ", 0xFA86},
                     {434, "P2_MAXEXTRAITER", 0xFAB6},
                     {435, "P2_STATUSITER", 0xFABE},
                     {437, "P2_NBITER_SF12", 0xFAE6},
                     {537, "P2_ACRPRESC ", 0x0F5E},
                     {538, "P2_ACRDIV ", 0xF75F},
                     {539, "P1_IQCONST", 0xF400},
                     {847, "P1_NBITER_SF27", 0xFA33},
                     {848, "P1_MAXEXTRAITER", 0xFAB1},
                     {938, "P1_ACRDIV ", 0xF71F},
                     {939, "RCCFG2", 0xF600},
                     {951, "P2_TSTDMD", 0xFF20},
                     {952, "P1_TSTDMD", 0xFF40},
                     {957, "P2_TPKDELIN", 0xFF37},
                     {958, "P1_TPKDELIN", 0xFF57},
                     {959, "TSTTSRS", 0xFF6D}});

    EXPECT_EQ(map.FindByName("P1_DSTATUS"), nullptr);
    EXPECT_EQ(AddressOfName(map, "P1_DSTATUS "), 0xF412);
    EXPECT_EQ(AddressOfName(map, "P2_DSTATUS "), 0xF212);
    // Three trailing blanks on P1_DISRXBYTES; its twin is at 0xF70D + 0x40 = 0xF74D.
    EXPECT_EQ(AddressOfName(map, "P1_DISRXBYTES   "), 0xF70D);
    EXPECT_EQ(map.FindByBareName("P2_DISRXBYTES")->Address, 0xF74D);
    EXPECT_EQ(map.FindByAddress(0x0F1E)->Name, "P1_ACRPRESC ");
    EXPECT_EQ(map.FindByAddress(0x0F5E)->Name, "P2_ACRPRESC ");
    // As on the STV0913, neither 0xF71E nor the STV0903's 0xF1AC is in this map.
    EXPECT_EQ(map.FindByAddress(0xF71E), nullptr);
    EXPECT_EQ(map.FindByAddress(0xF1AC), nullptr);
}

TEST(RegisterMaps, ChipOfNimType) {
    // Number 0 maps to no chip; each other number maps to one of the three chips, several to the
    // same one.
    const std::vector<std::pair<int, std::optional<DemodChip>>> cases = {
        {0, std::nullopt},       {1, DemodChip::STV0903}, {2, DemodChip::STV0913},
        {3, DemodChip::STV0903}, {4, DemodChip::STV0903}, {5, DemodChip::STV0910},
        {6, DemodChip::STV0910}, {7, DemodChip::STV0910}};
    // Each integer is wrapped by Nim before the look-up; the streamed number names a failing case.
    for (const auto& [nim, chip] : cases) EXPECT_EQ(hw::DemodChipOfNimType(Nim(nim)), chip) << nim;
}
