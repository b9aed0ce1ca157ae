// The tester's plain decisions: device roles and pairing, box model, its register lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/tester/TesterHardware.h"
#include "tools/tester/TesterLogic.h"

using namespace tester;

// Each row gives a partner serial, a serial and the expected answer. An empty partner pairs.
// VX1234B pairs with VX1234A because only the last character differs. VX1235B does not, since an
// earlier character differs, and VX1234B does not pair with VX12345A because the lengths differ.
TEST(TesterLogic, PairingComparesAllButTheLastCharacter) {
    struct Case {
        const char* partner;
        const char* serial;
        bool holds;
    } cases[] = {
        {"", "VX1234A", true},         {"VX1234B", "VX1234A", true}, {"VX1235B", "VX1234A", false},
        {"VX1234B", "VX12345A", false}, {"VX1234A", "VX1234A", true},
    };
    for (const Case& c : cases) EXPECT_EQ(PairingHolds(c.partner, c.serial), c.holds) << c.partner << " " << c.serial;
}

// Each row gives a bridge description and which of the four channels A to D are already open.
// MiniVortlex-S A gets NimI2C only while A is closed, and MiniVortlex_Pro_TS1 A gets ProExtI2C
// only while C is closed. A description that none of the rules name gets None.
TEST(TesterLogic, RoleRulesFollowTheDescriptionAndTheOpenChannels) {
    struct Case {
        const char* description;
        bool aOpen, bOpen, cOpen, dOpen;
        RoleRule rule;
    } cases[] = {
        {"USB <-> NIM tuner A", true, false, false, false, RoleRule::NimI2C},
        {"MiniVortlex-S A", false, false, false, false, RoleRule::NimI2C},
        {"MiniVortlex-S A", true, false, false, false, RoleRule::None},
        {"MiniVortlex-Express B", false, true, false, false, RoleRule::Stream},
        {"MiniVortlex-S B", false, true, false, false, RoleRule::None},
        {"MiniVortlex_Pro_TS2 A", false, false, false, false, RoleRule::ProNimI2C},
        {"MiniVortlex_Pro_TS2 A", true, false, false, false, RoleRule::None},
        {"MiniVortlex_Pro_TS2 B", false, false, false, false, RoleRule::ProTs2},
        {"MiniVortlex_Pro_TS1 A", false, false, false, false, RoleRule::ProExtI2C},
        {"MiniVortlex_Pro_TS1 A", false, false, true, false, RoleRule::None},
        {"MiniVortlex_Pro_TS1 B", false, false, false, false, RoleRule::ProTs1},
        {"Some serial cable A", false, false, false, false, RoleRule::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoleRuleFor(c.description, c.aOpen, c.bOpen, c.cOpen, c.dOpen), c.rule) << c.description;
}

// Each row feeds a description, the high strap byte and the user-area size to DecideBoxModel, and
// -1 means no model. MiniVortlex_Pro_TS2 A with 0x0B gives ModelPro and asks for the low byte.
// With 0x07 it gives ModelV2Plus without the low byte, and with 0x0F it quits with the Pro
// message. MiniVortlex A with size 96 instead of 160 gives no model and an empty quit message.
TEST(TesterLogic, BoxModelFromNameStrapsAndUserArea) {
    struct Case {
        const char* description;
        std::uint8_t high;
        std::uint32_t size;
        int model;
        bool readLowIO;
        const char* quit;
    } cases[] = {
        {"MiniVortlex_Pro_TS2 A", 0x0B, 160, ModelPro, true, ""},
        {"MiniVortlex_Pro_TS2 A", 0x07, 160, ModelV2Plus, false, ""},
        {"MiniVortlex_Pro_TS2 A", 0x0F, 160, -1, false, "MiniVortlex-Pro: bad config, we Quit"},
        {"MiniVortlex A", 0x07, 160, ModelV2, true, ""},
        {"MiniVortlex A", 0x07, 96, -1, false, ""},
        {"MiniVortlex-Express A", 0x0F, 96, -1, false, ""},
        {"USB <-> NIM tuner A", 0x0F, 96, -1, false, ""},
        {"Other box A", 0x0F, 160, -1, false, "unknown hardware, we Quit"},
        {"MiniVortlex A", 0x0B, 160, -1, false, "MiniVortlex-Pro: bad config, we Quit"},
    };
    for (const Case& c : cases) {
        const BoxModelDecision d = DecideBoxModel(c.description, c.high, c.size);
        EXPECT_EQ(d.model, c.model) << c.description << " " << int(c.high);
        EXPECT_EQ(d.readLowIO, c.readLowIO) << c.description;
        EXPECT_EQ(d.quitMessage, c.quit) << c.description << " " << int(c.high);
    }
    // Beyond the model number, the flags of the 0x07 Pro-name case set V2Plus and leave v2Pin
    // clear.
    const BoxModelDecision v2plus = DecideBoxModel("MiniVortlex_Pro_TS2 A", 0x07, 160);
    EXPECT_TRUE(v2plus.flags.V2Plus);
    EXPECT_FALSE(v2plus.flags.v2Pin);
}

// ApplyLowIO returns whether the low byte changed the model, and it updates the flags and the
// model together. A Pro reading 0xC3 stays Pro and returns false, while 0x03 turns it into Pro2
// and clears Pro.
TEST(TesterLogic, LowByteTurnsProIntoPro2AndClassicIntoS) {
    BoxModelFlags pro;
    pro.Pro = true;
    int model = ModelPro;
    EXPECT_FALSE(ApplyLowIO(pro, 0xC3, model));
    EXPECT_EQ(model, ModelPro);
    EXPECT_TRUE(ApplyLowIO(pro, 0x03, model));
    EXPECT_EQ(model, ModelPro2);
    EXPECT_TRUE(pro.Pro2);
    EXPECT_FALSE(pro.Pro);

    // A classic-named V2 reading 0x3F becomes ModelS, with S set and V2 cleared.
    BoxModelFlags v2;
    v2.classicName = true;
    v2.V2 = true;
    model = ModelV2;
    EXPECT_TRUE(ApplyLowIO(v2, 0x3F, model));
    EXPECT_EQ(model, ModelS);
    EXPECT_TRUE(v2.S);
    EXPECT_FALSE(v2.V2);
}

TEST(TesterLogic, TesterRegisterListsDifferFromTheDefaultsWhereTheTesterNeedsIt) {
    // The lambda yields -1 for an address the list never writes, so the -1 entries in changes are
    // registers the tester list leaves out.
    auto valueOf = [](const hw::RegisterSequence& s, std::uint16_t a) -> int {
        for (const auto& w : s)
            if (w.Address == a) return w.Value;
        return -1;
    };
    const auto& s903 = TesterSequence(hw::DemodChip::STV0903);
    const auto& s913 = TesterSequence(hw::DemodChip::STV0913);
    const auto& s910 = TesterSequence(hw::DemodChip::STV0910);
    EXPECT_EQ(s903.size(), 274u);
    EXPECT_EQ(s913.size(), 273u);
    // The STV0910 list is four entries shorter than the default, as many as the addresses marked
    // -1 below.
    EXPECT_EQ(s910.size(), hw::DefaultRegisterSequence(hw::DemodChip::STV0910).size() - 4);
    EXPECT_EQ(s910.size(), 639u);
    // The same address gets different values in the two single-path lists: 0x20 for the STV0903
    // and 0x1E for the STV0913.
    EXPECT_EQ(valueOf(s903, 0xF453), 0x20);
    EXPECT_EQ(valueOf(s913, 0xF453), 0x1E);
    const struct {
        std::uint16_t a;
        int v;
    } changes[] = {{0xF11C, 0xFF}, {0xF241, 0xF9}, {0xF250, 0xD2}, {0xF253, 0x1E}, {0xFA86, 0x1E},
                   {0xF453, 0x1E}, {0xF551, 0x20}, {0xF23B, -1},   {0xF23C, -1},   {0xF43B, -1},
                   {0xF43C, -1}};
    for (const auto& c : changes) EXPECT_EQ(valueOf(s910, c.a), c.v) << std::hex << c.a;
    // 0xF11C is written early, where the default list writes it.
    const auto pos = std::find_if(s910.begin(), s910.end(), [](const auto& w) { return w.Address == 0xF11C; });
    // find_if returns end() when the address is missing, which would give 639 and fail the bound.
    EXPECT_LT(pos - s910.begin(), 20);
}
