// The MODCOD filter: the list images, the register of a single MODCOD, the write order on the
// simulated chip and the LDPC switch with its STOPCLK2 pulse.
#include <gtest/gtest.h>

#include "hwaccess/demod/ModcodFilter.h"
#include "hwaccess/regmaps/Registers.h"
#include "tests/support/ScriptedRegisterFile.h"

namespace {

using namespace hw;
using demodtest::FakeChipBus;

// The first of the 16 MODCOD list registers; indexes 0 to 15 count up from it.
constexpr std::uint16_t kList = reg::MODCODLST0;

struct ModcodFilterTest : testing::Test {
    FakeChipBus bus;
    StvDemod demod{bus};
    // The MODCODLST indexes written, in order.
    std::vector<int> listWrites(std::uint16_t po = 0) const {
        std::vector<int> out;
        for (const auto& w : bus.writes())
            if (w.reg >= kList - po && w.reg <= kList + 15 - po) out.push_back(w.reg - (kList - po));
        return out;
    }
    // The current value of list register index, with the same path shift.
    std::uint8_t list(int index, std::uint16_t po = 0) const {
        return bus.get(static_cast<std::uint16_t>(kList + index - po));
    }
};

TEST_F(ModcodFilterTest, FramePilotCodes) {
    // Each of the four codes has exactly one of its four bits clear.
    EXPECT_EQ(FramePilotCode(false, 0), 0xD);
    EXPECT_EQ(FramePilotCode(false, 1), 0xE);
    EXPECT_EQ(FramePilotCode(true, 0), 0x7);
    EXPECT_EQ(FramePilotCode(true, 1), 0xB);
}

TEST_F(ModcodFilterTest, SingleModcodRegisterAndValue) {
    struct Case {
        int modulation, item;
        std::uint8_t code;
        int index;
        std::uint8_t value;
    };
    const Case cases[] = {
        {1, 3, 0xB, 8, 0xBF},   // 8PSK 5/6 short without pilots: the high nibble of LST8
        {1, 3, 0xD, 8, 0xDF},
        {1, 0, 0xD, 9, 0xFD},   // 8PSK 3/5: the low nibble of LST9
        {3, 4, 0xB, 1, 0xF7},   // 32APSK 9/10
        {3, 4, 0xE, 1, 0xF6},
        {0, 0, 0xD, 0xF, 0xDF},  // QPSK 1/4
        {0, 1, 0xD, 0xE, 0xFD},  // QPSK 1/3
        {0, 2, 0xD, 0xE, 0xDF},  // QPSK 2/5
        {0, 8, 0xE, 0xB, 0xEF},  // QPSK 5/6
        {0, 9, 0x7, 0xA, 0xB7},  // QPSK 8/9
        {0, 10, 0xE, 0xA, 0xAF}, // QPSK 9/10: (0xE and 0xB) x 16 + 0xF
        {1, 4, 0xD, 7, 0xBD},
        {1, 5, 0x7, 7, 0x3F},
        {2, 1, 0xD, 6, 0xDF},    // 16APSK 3/4
        {2, 2, 0xD, 5, 0xFD},    // 16APSK 4/5
        {2, 4, 0xB, 4, 0x3B},
        {2, 5, 0xE, 4, 0x2F},
        {3, 2, 0xD, 2, 0xFD},    // 32APSK 5/6
    };
    // Most items put the code in one nibble of their register and 0xF in the other. Some combine
    // it with a fixed nibble instead, as QPSK 9/10 does with 0xE & 0xB = 0xA, giving 0xAF.
    for (const Case& c : cases) {
        const auto w = SingleModcodWrite(c.modulation, c.item, c.code);
        ASSERT_TRUE(w) << c.modulation << "/" << c.item;
        EXPECT_EQ(*w, (ModcodWrite{c.index, c.value})) << c.modulation << "/" << c.item;
    }
    // Items outside their group write nothing.
    EXPECT_FALSE(SingleModcodWrite(0, 11, 0xD));
    EXPECT_FALSE(SingleModcodWrite(1, 6, 0xD));
    EXPECT_FALSE(SingleModcodWrite(3, 5, 0xD));
    EXPECT_FALSE(SingleModcodWrite(2, -1, 0xD));
    EXPECT_FALSE(SingleModcodWrite(4, 0, 0xD));
}

TEST_F(ModcodFilterTest, ListsAreWrittenInTheirOrderAndStopAtAFailedWrite) {
    // With path offset 0x200 the list sits 0x200 lower, and all 16 registers are written in index
    // order with the all-off image.
    ASSERT_TRUE(Stop_modcod(demod, 0x200));
    std::vector<int> order(16);
    for (int i = 0; i < 16; ++i) order[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(listWrites(0x200), order);
    const ModcodList off = AllOffModcodList();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(list(i, 0x200), off[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(list(4, 0x200), 0x3F);

    bus.log.clear();
    ASSERT_TRUE(WriteFullModcodList(demod, false, 0));
    // The full list writes index 0xA between 7 and 8, and the test fixes that order.
    EXPECT_EQ(listWrites(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0xA, 8, 9, 0xB, 0xC, 0xD, 0xE, 0xF}));
    EXPECT_EQ(list(1), 0xF0);
    EXPECT_EQ(list(7), 0x00);
    EXPECT_EQ(list(0xE), 0xFF);

    bus.log.clear();
    ASSERT_TRUE(WriteFullModcodList(demod, true, 0));
    // The true variant writes a different image, for example 0xFC at index 1 instead of 0xF0.
    EXPECT_EQ(list(1), 0xFC);
    EXPECT_EQ(list(8), 0x00);
    EXPECT_EQ(list(0xF), 0x0F);

    bus.log.clear();
    bus.failing.insert(kList + 3);
    EXPECT_FALSE(Stop_modcod(demod, 0));
    // The failed write is logged and is the last one, so indexes after 3 are never written.
    EXPECT_EQ(listWrites(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(ModcodFilterTest, LdpcOnPulsesAndSetsStopClock2ThenOffClearsIt) {
    bus.set(modcodreg::STOPCLK2, 0x00);
    // Starting TSTRES0 at 0x01 makes the pulse show as 0x81 and then back to 0x01, with the other
    // bits kept.
    bus.set(reg::TSTRES0, 0x01);
    bool activated = false;
    // The callback returns true through the assignment and records that it ran.
    const LdpcSwitchResult on = SetLdpcMode(demod, true, [&] { return activated = true; }, 0);
    ASSERT_TRUE(on.ok);
    EXPECT_TRUE(activated);
    ASSERT_TRUE(on.stopClk2);
    // With the flag true, STOPCLK2 goes from 0x00 to 0x0D, which sets bits 0, 2 and 3.
    EXPECT_EQ(*on.stopClk2, 0x0D);
    // TSTRES0 bit 7 up then down, PDELCTRL1 bit 0 up then down, STOPCLK2 last.
    std::vector<std::pair<std::uint16_t, std::uint8_t>> seen;
    for (const auto& w : bus.writes())
        if (w.reg == reg::TSTRES0 || w.reg == modcodreg::PDELCTRL1 || w.reg == modcodreg::STOPCLK2)
            seen.emplace_back(w.reg, w.value);
    const std::vector<std::pair<std::uint16_t, std::uint8_t>> expected = {
        {reg::TSTRES0, 0x81}, {reg::TSTRES0, 0x01}, {modcodreg::PDELCTRL1, 0x01}, {modcodreg::PDELCTRL1, 0x00},
        {modcodreg::STOPCLK2, 0x0D}};
    EXPECT_EQ(seen, expected);
    // Four waits of 5 ms each.
    EXPECT_EQ(bus.waitedUs, 4 * 5000);

    const LdpcSwitchResult off = StopLdpcMode(demod, true, 0);
    ASSERT_TRUE(off.ok);
    // Switching off clears the same bits again and returns STOPCLK2 to 0x00.
    EXPECT_EQ(off.stopClk2, 0x00);
    EXPECT_EQ(bus.writes().back().reg, modcodreg::STOPCLK2);

    // Single-path chips: bit 2 only.
    bus.set(modcodreg::STOPCLK2, 0x09);
    EXPECT_EQ(SetLdpcMode(demod, false, {}, 0).stopClk2, 0x0D);
    EXPECT_EQ(StopLdpcMode(demod, false, 0).stopClk2, 0x09);
}

TEST_F(ModcodFilterTest, LdpcOnEndsAtTheFirstFailedStep) {
    bool activated = false;
    bus.failing.insert(reg::TSTRES0);
    // A failed TSTRES0 step ends the switch before the callback is reached.
    EXPECT_FALSE(SetLdpcMode(demod, true, [&] { return activated = true; }, 0).ok);
    EXPECT_FALSE(activated);
    bus.failing.clear();
    bus.highResolution = false;  // the fallback clock ends it like a failure
    const LdpcSwitchResult r = SetLdpcMode(demod, true, [&] { return activated = true; }, 0);
    EXPECT_FALSE(r.ok);
    // No STOPCLK2 value is reported when the switch fails.
    EXPECT_FALSE(r.stopClk2);
    EXPECT_FALSE(activated);
}

}  // namespace
