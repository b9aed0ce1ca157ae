// Every register address the code names is the address that the chips' register maps give that
// name, on every chip said to carry it; the second path of the STV0910 sits at the path-1
// address minus the path offset.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "hwaccess/regmaps/RegisterMaps.h"
#include "hwaccess/regmaps/Registers.h"

namespace {

// The map entry of a name: bare on the single-path chips, P1_ first on the STV0910 unless the
// name is already a path-2 name.
const hw::RegisterContent* Find(hw::DemodChip chip, std::string_view name) {
    const hw::RegisterMap& map = hw::RegisterMapOf(chip);
    if (chip == hw::DemodChip::STV0910 && !name.starts_with("P2_")) {
        if (const auto* e = map.FindByBareName("P1_" + std::string(name))) return e;
    }
    return map.FindByBareName(name);
}

TEST(NamedRegisters, EachAddressIsTheMapsAddressOfItsNameOnEveryChipNamed) {
    const std::pair<hw::DemodChip, std::uint8_t> chips[] = {
        {hw::DemodChip::STV0903, hw::kOn0903}, {hw::DemodChip::STV0913, hw::kOn0913}, {hw::DemodChip::STV0910, hw::kOn0910}};
    std::set<std::string_view> seen;
    for (const hw::reg::NamedRegister& r : hw::reg::kNamedRegisters) {
        EXPECT_TRUE(seen.insert(r.name).second) << "named twice: " << r.name;
        EXPECT_NE(r.chips, 0) << r.name;
        for (const auto& [chip, bit] : chips) {
            if (!(r.chips & bit)) continue;
            const hw::RegisterContent* e = Find(chip, r.name);
            ASSERT_NE(e, nullptr) << r.name << " missing from map " << static_cast<int>(chip);
            EXPECT_EQ(e->Address, r.address) << r.name << " on map " << static_cast<int>(chip);
        }
    }
}

// The demodulator block (0xF400..0xF5FF) moves by the path offset; the repeater and the DiSEqC
// registers have path-2 addresses of their own.
TEST(NamedRegisters, PathTwoOfTheStv0910IsThePathOneAddressMinusTheOffset) {
    const hw::RegisterMap& map = hw::RegisterMapOf(hw::DemodChip::STV0910);
    int perPath = 0;
    for (const hw::reg::NamedRegister& r : hw::reg::kNamedRegisters) {
        if (!(r.chips & hw::kOn0910) || r.name.starts_with("P2_")) continue;
        const auto* p1 = map.FindByBareName("P1_" + std::string(r.name));
        if (!p1) continue;  // chip-wide
        const auto* p2 = map.FindByBareName("P2_" + std::string(r.name));
        ASSERT_NE(p2, nullptr) << r.name;
        const bool inBlock = r.address >= 0xF400 && r.address < 0xF600;
        EXPECT_EQ(hw::reg::OnPath(r.address, hw::reg::kPath2Offset) == p2->Address, inBlock) << r.name;
        perPath += inBlock;
    }
    EXPECT_GT(perPath, 0);
    EXPECT_EQ(hw::reg::OnPath(hw::reg::DMDCFGMD, 0), 0xF414);
    EXPECT_EQ(hw::reg::OnPath(hw::reg::DMDCFGMD, hw::reg::kPath2Offset), 0xF214);
}

}  // namespace
