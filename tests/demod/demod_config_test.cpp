// Configuration operations against a scripted register file.
#include <gtest/gtest.h>

#include <vector>

#include "hwaccess/D2xxI2C.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/regmaps/DefaultRegisterSequences.h"
#include "tests/support/ScriptedRegisterFile.h"
#include "tests/support/NimNumbers.h"

namespace {

using namespace hw;
using demodtest::FakeChipBus;
using demodtest::Transfer;

struct DemodConfigTest : testing::Test {
    FakeChipBus bus;
    StvDemod demod{bus};
    std::uint16_t pair(std::uint16_t reg) const {
        return static_cast<std::uint16_t>(bus.get(reg) << 8 | bus.get(reg + 1));
    }
};

TEST_F(DemodConfigTest, SymbolRateWindow) {
    struct Case {
        std::uint32_t rateKs;
        bool wide;
        std::uint16_t init, up, low;
    };
    // Master clock 60 MHz: (R x 512) / 468750 up to 6 MS/s, (R x 64) / 58593 above, truncated;
    // 0x7FFF or more is written as 0x7F, 0xFF.
    const Case cases[] = {
        {27500, true, 30037, 0x7FFF, 15018},  // upper limit 41.25 MS/s -> 45056: saturated
        {27500, false, 30037, 30638, 29436},  // 28.05 MS/s and 26.95 MS/s
        {100, true, 109, 163, 70},            // lower limit raised to 65000 S/s
        {1000, true, 1092, 1638, 546},        // lower limit 500000 S/s
        {45000, false, 0x7FFF, 0x7FFF, 0x7FFF},  // SFRINIT above half the clock saturates too
    };
    for (const Case& c : cases) {
        std::uint32_t init = 0;
        ASSERT_TRUE(SetSymbolRate(demod, c.rateKs, c.wide, init, 0)) << c.rateKs;
        EXPECT_EQ(pair(0xF45E), c.init) << c.rateKs;
        EXPECT_EQ(init, c.init);
        EXPECT_EQ(pair(0xF460), c.up) << c.rateKs;
        EXPECT_EQ(pair(0xF462), c.low) << c.rateKs;
    }
    // Above 45000 kS/s: refused before any write.
    bus.log.clear();
    std::uint32_t init = 5;
    EXPECT_FALSE(SetSymbolRate(demod, 45001, false, init, 0));
    EXPECT_TRUE(bus.log.empty());
    EXPECT_EQ(init, 5u);
    // Path 2 block with the offset; six writes.
    ASSERT_TRUE(SetSymbolRate(demod, 2000, false, init, 0x200));
    ASSERT_EQ(bus.writes().size(), 6u);
    EXPECT_EQ(bus.writes().front().reg, 0xF25E);
}

TEST_F(DemodConfigTest, SymbolRateWindowOfPath2) {
    auto program = [&](std::uint32_t rateKs, int margin) {
        bus.log.clear();
        std::uint32_t init = 0;
        EXPECT_TRUE(SetSymbolRateP2(demod, rateKs, margin, init));
        return bus.writes();
    };
    EXPECT_EQ(program(1500, 0), program(1500, 2));
    EXPECT_EQ(program(1500, 80), program(1500, 50));
    EXPECT_NE(program(1500, 5), program(1500, 2));
    // 135 MHz: the lower limit is at least 65000 S/s; 65000 x 512 / 1054687 = 31.55, rounded 32.
    program(100, 50);
    EXPECT_EQ(pair(0xF262), 32);
    EXPECT_EQ(pair(0xF25E), 49);  // 100000 x 512 / 1054687 = 48.54
    // 45 MHz: floor 22000 S/s, so 50000 S/s stays: 50000 x 512 / 351562 = 72.82.
    demod.MasterClockDual = 45000000;
    program(100, 50);
    EXPECT_EQ(pair(0xF262), 73);
    // 45 MS/s at 45 MHz is above half the clock: saturated, not wrapped.
    program(45000, 2);
    EXPECT_EQ(pair(0xF25E), 0x7FFF);
    std::uint32_t init = 0;
    EXPECT_FALSE(SetSymbolRateP2(demod, 45001, 2, init));
}

TEST_F(DemodConfigTest, DualPathMasterClock) {
    demod.DemodAddress = 0xD2;
    bus.set(0xF410, 0x11, 0xD2);
    bus.set(0xF210, 0x00, 0xD2);
    auto on = [&](std::uint8_t chip, std::uint16_t reg) {
        std::vector<std::uint8_t> v;
        for (const Transfer& t : bus.writes())
            if (t.chip == chip && t.reg == reg) v.push_back(t.value);
        return v;
    };
    using V = std::vector<std::uint8_t>;

    // Off (ndiv 1): 135 MHz, only path 2 restarted, DEMOD registers untouched.
    ASSERT_TRUE(SetLowSymbolRateModePaths(demod, Nim(5), 1));
    EXPECT_EQ(demod.MasterClockDual, 135000000u);
    EXPECT_EQ(on(0xD2, 0xF1B6), (V{0xC2, 0x42, 0x02}));
    EXPECT_EQ(on(0xD2, 0xF1B4), (V{18}));
    EXPECT_EQ(on(0xD2, 0xF416), (V{0x1F, 0x1C}));
    EXPECT_EQ(on(0xD2, 0xF216), (V{0x1F, 0x1C, 0x1F, 0x15}));
    EXPECT_TRUE(on(0xD2, 0xF410).empty());
    EXPECT_TRUE(on(0xD2, 0xF210).empty());

    // On (ndiv 6): 45 MHz, bit 3 of both DEMOD registers, both paths restarted.
    bus.log.clear();
    ASSERT_TRUE(SetLowSymbolRateModePaths(demod, Nim(5), 6));
    EXPECT_EQ(demod.MasterClockDual, 45000000u);
    EXPECT_EQ(on(0xD2, 0xF1B4), (V{6}));
    EXPECT_EQ(bus.get(0xF410, 0xD2), 0x19);
    EXPECT_EQ(bus.get(0xF210, 0xD2), 0x08);
    EXPECT_EQ(on(0xD2, 0xF416), (V{0x1F, 0x1C, 0x1F, 0x15}));

    // Type 7 talks to 0xD6; other types write nothing.
    bus.log.clear();
    ASSERT_TRUE(SetLowSymbolRateModePaths(demod, Nim(7), 9));
    EXPECT_EQ(on(0xD6, 0xF1B4), (V{9}));
    EXPECT_EQ(demod.MasterClockDual, 67500000u);
    bus.log.clear();
    EXPECT_FALSE(SetLowSymbolRateModePaths(demod, Nim(3), 6));
    EXPECT_TRUE(bus.log.empty());
}

TEST_F(DemodConfigTest, SinglePathMasterClock) {
    struct Case {
        int nim;
        bool on;
        std::uint8_t chip;
        std::uint32_t clock;
        std::uint8_t demodReg;  // DEMOD after, from 0x0F
    };
    for (const Case c : {Case{1, true, 0xD0, 60000000, 0x07}, Case{1, false, 0xD0, 120000000, 0x0F},
                         Case{2, true, 0xD0, 60000000, 0x07}, Case{4, false, 0xD0, 120000000, 0x0F},
                         Case{3, true, 0xD4, 54000000, 0x07}, Case{3, false, 0xD4, 135000000, 0x0F}}) {
        bus.set(0xF410, 0x0F, c.chip);
        demod.MasterClock = 1;
        ASSERT_TRUE(SetLowSymbolRateMode(demod, Nim(c.nim), c.on)) << c.nim;
        EXPECT_EQ(demod.MasterClock, c.clock) << c.nim << c.on;
        EXPECT_EQ(bus.get(0xF410, c.chip), c.demodReg) << c.nim << c.on;
        // Read back from the synthesiser, the clock is the one the mode set.
        demod.MasterClock = 1;
        ASSERT_TRUE(ReadMasterClock(demod, Nim(c.nim))) << c.nim;
        EXPECT_EQ(demod.MasterClock, c.clock) << c.nim << c.on;
    }
    // The clock is set before the writes that follow it: a failure after it keeps the new value.
    bus.failing.insert(0xF1B3);
    demod.MasterClock = 60000000;
    EXPECT_FALSE(SetLowSymbolRateMode(demod, Nim(3), false));
    EXPECT_EQ(demod.MasterClock, 135000000u);
    bus.log.clear();
    EXPECT_FALSE(SetLowSymbolRateMode(demod, Nim(5), true));
    EXPECT_TRUE(bus.log.empty());
}

// The clock a chip runs at as its default list leaves it, read back from its synthesiser; a failed
// read or a synthesiser that makes no clock leaves the clock as it was.
TEST_F(DemodConfigTest, MasterClockReadBackFromTheSynthesiser) {
    struct Case {
        int nim;
        DemodChip chip;
        std::uint8_t address;
        std::uint32_t clock;
    };
    for (const Case c : {Case{1, DemodChip::STV0903, 0xD0, 80000000}, Case{2, DemodChip::STV0913, 0xD0, 120000000},
                         Case{3, DemodChip::STV0903, 0xD4, 135000000}, Case{5, DemodChip::STV0910, 0xD2, 135000000}}) {
        for (const RegisterWrite& w : DefaultRegisterSequence(c.chip)) bus.set(w.Address, w.Value, c.address);
        demod.MasterClock = demod.MasterClockDual = 1;
        ASSERT_TRUE(ReadMasterClock(demod, Nim(c.nim))) << c.nim;
        EXPECT_EQ(c.nim >= 5 ? demod.MasterClockDual : demod.MasterClock, c.clock) << c.nim;
        EXPECT_EQ(c.nim >= 5 ? demod.MasterClock : demod.MasterClockDual, 1u) << c.nim;
    }
    bus.set(0xF1B4, 0, 0xD0);  // the STV0913's multiplier at 0: no clock
    demod.MasterClock = 60000000;
    EXPECT_FALSE(ReadMasterClock(demod, Nim(2)));
    EXPECT_EQ(demod.MasterClock, 60000000u);
    bus.failing.insert(0xF1B6);
    EXPECT_FALSE(ReadMasterClock(demod, Nim(1)));
    EXPECT_EQ(demod.MasterClock, 60000000u);
    EXPECT_FALSE(ReadMasterClock(demod, Nim(0)));
}

TEST_F(DemodConfigTest, RegisterFieldWriters) {
    // AGC1CFG fields: only the field changes; an unchanged byte is not written.
    struct Field {
        bool (*set)(StvDemod&, std::uint8_t, std::uint16_t);
        int shift;
    };
    for (const Field f : {Field{SetIQAmplitudeComp, 4}, Field{SetIQQuadratureComp, 2}, Field{SetDCOffsetComp, 6}}) {
        bus.set(0xF404, 0x5A);
        bus.log.clear();
        const std::uint8_t current = (0x5A >> f.shift) & 3;
        ASSERT_TRUE(f.set(demod, current, 0));
        EXPECT_TRUE(bus.writes().empty());
        ASSERT_TRUE(f.set(demod, current ^ 3, 0));
        EXPECT_EQ(bus.get(0xF404), 0x5A ^ (3 << f.shift));
    }
    // AGC1CN: a failed read counts as old value 0.
    bus.set(0xF406, 0xA7);
    ASSERT_TRUE(SetAGC1CN(demod, 5, 1, 0));
    EXPECT_EQ(bus.get(0xF406), 0xAD);
    bus.failing.insert(0xF406);
    bus.log.clear();
    EXPECT_FALSE(SetAGC1CN(demod, 5, 1, 0));  // the write fails too on this register
    EXPECT_EQ(bus.writes(), (std::vector<Transfer>{{'w', 0xD0, 0xF406, 0x0D}}));
    bus.failing.clear();

    // Push-pull on: bit 7 clear; others untouched.
    bus.set(0xF152, 0xFF);
    ASSERT_TRUE(SetAGC1PushPull(demod, true, 0));
    EXPECT_EQ(bus.get(0xF152), 0x7F);
    ASSERT_TRUE(SetIQConst(demod, 7, 0x3F, 0));
    EXPECT_EQ(bus.get(0xF400), 0x7F);
    bus.set(0xF401, 0xFF);
    ASSERT_TRUE(SetNOSCFG(demod, 2, 0));
    EXPECT_EQ(bus.get(0xF401), 0xFA);

    // Search algorithm: reset first; error counters: both types then the five clears, in order.
    bus.log.clear();
    ASSERT_TRUE(SetDemodSearchAlgo(demod, 0x35, 0x200));
    ASSERT_TRUE(SetErrorCounterType(demod, 0x21, 0xC0, 0x200));
    ASSERT_TRUE(SetTSGeneral(demod, true));
    const std::vector<Transfer> expected = {
        {'w', 0xD0, 0xF216, 0x1F}, {'w', 0xD0, 0xF216, 0x15}, {'w', 0xD0, 0xF398, 0x21},
        {'w', 0xD0, 0xF39C, 0xC0}, {'w', 0xD0, 0xF3A8, 0},    {'w', 0xD0, 0xF3A9, 0},
        {'w', 0xD0, 0xF3AA, 0},    {'w', 0xD0, 0xF3AB, 0},    {'w', 0xD0, 0xF3AC, 0},
        {'w', 0xD2, 0xF630, 0x0A}};
    EXPECT_EQ(bus.writes(), expected);

    // A failed write ends the operation.
    bus.failing.insert(0xF4B3);
    bus.log.clear();
    std::array<std::uint8_t, 16> list{};
    EXPECT_FALSE(SetModcodList(demod, list, 0));
    EXPECT_EQ(bus.writes().size(), 4u);
}

// The LEDs go through the I2C engine's GPIO side: this only has to compile.
[[maybe_unused]] bool LedsThroughTheEngine(D2xxI2C& engine) { return SetTSLeds(engine, true, false); }

TEST(DemodStreamLeds, OnlyTheLedBitsAreHandedOn) {
    struct Gpio {
        std::uint8_t value = 0;
        bool flag1 = false, flag2 = true;
        bool SetGPIOHighBits(std::uint8_t v, bool f1, bool f2) {
            value = v;
            flag1 = f1;
            flag2 = f2;
            return true;
        }
    } gpio;
    ASSERT_TRUE(SetTSLeds(gpio, true, false));
    EXPECT_EQ(gpio.value & 0x61, 0x41);  // LED 1 lit (bit 5 low), LED 2 dark, reset line high
    EXPECT_TRUE(gpio.flag1);
    EXPECT_FALSE(gpio.flag2);
    EXPECT_EQ(TSLedsValue(false, true), 0x21);
    EXPECT_EQ(TSLedsValue(true, true), 0x01);
}

}  // namespace
