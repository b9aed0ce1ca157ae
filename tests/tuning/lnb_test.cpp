// LNB supply, 22 kHz tone and RF input decisions, and their writes.
#include <gtest/gtest.h>

#include <vector>

#include "common/tuning/LnbControl.h"
#include "tests/support/ScriptedRegisterFile.h"
#include "tests/support/NimNumbers.h"

using namespace vortle::tuning;

namespace {
// One recorded call on the fake: 'H' calls keep both flags, 'L' calls store them as false, so the
// defaulted equality can compare whole call sequences.
struct GpioCall {
    char kind;  // 'H' high bits, 'L' low nibble
    std::uint8_t value;
    bool flag1, flag2;
    bool operator==(const GpioCall&) const = default;
};
// Keeps every GPIO call in order and always returns true, so the tests below judge ApplySupply
// only by which lines it writes, with what value, and in what order.
struct FakeGpio {
    std::vector<GpioCall> calls;
    bool SetGPIOHighBits(std::uint8_t v, bool f1, bool f2) {
        calls.push_back({'H', v, f1, f2});
        return true;
    }
    bool SetGPIOLowNibble(std::uint8_t v) {
        calls.push_back({'L', v, false, false});
        return true;
    }
};
}  // namespace

// Item 0, 1 and 2 give 0 V, 13 V and 18 V. On input A they write 0x01, 0x11 and 0x91. On input B
// they write 0x00, 0x20 and 0x30. A caption picks input B only when a board flag is set. Only
// flagged boards expect a stored supply.
TEST(LnbSupply, DecisionsPerBoardAndCaption) {
    // The first flag marks the Pro2 board and the second the S board; a default-built value has
    // neither.
    const LnbBoardFlags plain{}, pro2{true, false}, s{false, true};
    struct Row {
        const char* name;
        int item;
        LnbBoardFlags board;
        const char* caption;
        LnbInput input;
        std::uint8_t value;
        // The volts the decision carries for the state; std::nullopt on the plain board, where
        // nothing is kept.
        std::optional<std::uint8_t> stored;
    } rows[] = {
        {"plain 0 V", 0, plain, "LNB volt", LnbInput::A, 0x01, std::nullopt},
        {"plain 13 V", 1, plain, "LNB volt", LnbInput::A, 0x11, std::nullopt},
        {"plain 18 V ignores a B caption", 2, plain, "B_Volt", LnbInput::A, 0x91, std::nullopt},
        {"Pro2 input A 18 V", 2, pro2, "A_Volt", LnbInput::A, 0x91, 18},
        {"S input B 13 V", 1, s, "B_Volt", LnbInput::B, 0x20, 13},
        {"Pro2 input B 18 V", 2, pro2, "B_Volt", LnbInput::B, 0x30, 18},
        {"Pro2 input B off", 0, pro2, "B_Volt", LnbInput::B, 0x00, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto w = SupplyDecision(r.item, r.board, r.caption);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->input, r.input);
        EXPECT_EQ(w->value, r.value);
        EXPECT_EQ(w->storedVolts, r.stored);
    }
    // Items outside 0..2 give no decision at all, and the caption does not matter.
    EXPECT_FALSE(SupplyDecision(-1, plain, ""));
    EXPECT_FALSE(SupplyDecision(3, plain, ""));
}

// Input A goes out as high bits with flags false and true, input B as the low nibble. Each call
// stores its own supply (18 and 13) without touching the other input's.
TEST(LnbSupply, ApplyWritesTheRightLinesAndStoresTheSupply) {
    FakeGpio gpio;
    LnbState state;
    ApplySupply(gpio, *SupplyDecision(2, {true, false}, "A_Volt"), state);
    ApplySupply(gpio, *SupplyDecision(1, {true, false}, "B_Volt"), state);
    const std::vector<GpioCall> expected = {{'H', 0x91, false, true}, {'L', 0x20, false, false}};
    EXPECT_EQ(gpio.calls, expected);
    EXPECT_EQ(state.supplyA, 18);
    EXPECT_EQ(state.supplyB, 13);
}

// Each row fits divider = clock / (32 × 22 kHz), rounded. The STV0910 types use clockDual: 135 MHz
// gives 192 and 45 MHz gives 64. The STV0903 uses clock: 60 MHz gives 85. The STV0913 gives 170
// from 120 MHz. Item 1 gives mode 0 and item 0 gives mode 2. Item 2 gives 0 only while a stream is
// delivered.
TEST(Tone, RegistersDividerAndModePerNimType) {
    const LnbBoardFlags plain{}, pro2{true, false};
    struct Row {
        const char* name;
        int nim, item;
        bool delivering;
        LnbBoardFlags board;
        const char* caption;
        std::uint32_t clock, clockDual;
        std::uint16_t divReg, modeReg;
        std::uint8_t div, mode;
        std::optional<LnbInput> stored;
    } rows[] = {
        {"STV0910 on", 5, 1, false, plain, "22kHz", 60000000, 135000000, 0xF746, 0xF742, 192, 0, std::nullopt},
        {"STV0910 low-rate clock", 6, 0, false, plain, "22kHz", 60000000, 45000000, 0xF746, 0xF742, 64, 2,
         std::nullopt},
        {"Pro2 input B uses path 1", 7, 1, false, pro2, "B_22kHz", 60000000, 135000000, 0xF706, 0xF702, 192, 0,
         LnbInput::B},
        {"Pro2 input A", 5, 0, false, pro2, "A_22kHz", 60000000, 135000000, 0xF746, 0xF742, 192, 2, LnbInput::A},
        {"STV0903 TS while delivering", 1, 2, true, plain, "22kHz", 60000000, 135000000, 0xF1A9, 0xF1A0, 85, 0,
         std::nullopt},
        {"STV0903 TS without stream", 3, 2, false, plain, "22kHz", 60000000, 135000000, 0xF1A9, 0xF1A0, 85, 2,
         std::nullopt},
        {"STV0913 uses its own registers", 2, 1, false, plain, "22kHz", 120000000, 135000000, 0xF706, 0xF702, 170,
         0, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Only the flagged Pro2 rows expect an input recorded for the tone; input B moves the
        // STV0910 to the 0xF706/0xF702 pair.
        const auto w = ToneDecision(Nim(r.nim), r.item, r.delivering, r.board, r.caption, r.clock, r.clockDual);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->dividerRegister, r.divReg);
        EXPECT_EQ(w->modeRegister, r.modeReg);
        EXPECT_EQ(w->divider, r.div);
        EXPECT_EQ(w->mode, r.mode);
        EXPECT_EQ(w->storedFor, r.stored);
    }
}

// The registers are absolute, so the 0x200 path offset must not show in the addresses.
TEST(Tone, FailedDividerWriteSkipsTheModeWrite) {
    demodtest::FakeChipBus bus;
    hw::StvDemod demod(bus);
    demod.DemodAddress = 0xD2;
    demod.PathOffset = 0x200;  // tone registers take no path offset
    LnbState state;
    const ToneWrite w = *ToneDecision(Nim(5), 1, false, {true, false}, "B_22kHz", 60000000, 135000000);

    EXPECT_TRUE(ApplyTone(demod, w, state));
    const std::vector<demodtest::Transfer> both = {{'w', 0xD2, 0xF706, 192}, {'w', 0xD2, 0xF702, 0}};
    EXPECT_EQ(bus.writes(), both);
    // The state keeps the tone item for input B.
    EXPECT_EQ(state.toneB, 1);

    bus.log.clear();
    // When the divider write fails, ApplyTone reports failure and attempts nothing further: one
    // write in the log.
    bus.failing = {0xF706};
    EXPECT_FALSE(ApplyTone(demod, w, state));
    EXPECT_EQ(bus.writes().size(), 1u);

    bus.log.clear();
    // Only the divider write decides the result.
    bus.failing = {0xF702};  // a failed mode write is not reported
    EXPECT_TRUE(ApplyTone(demod, w, state));
}

// The supply and tone stored per input decide the items shown: input B's 18 V maps to lnbItem 2,
// and its tone 2 maps to toneItem 2.
TEST(RfInput, ChoiceFollowsTheStoredLnbStateOfTheInput) {
    LnbState state;
    state.supplyA = 13;
    state.supplyB = 18;
    state.toneA = 0;
    state.toneB = 2;

    // Type 3 is single-path, so the choice does not apply and the plug item stays 0.
    const RfInputDecision single = RfInputChoice(Nim(3), 1, {true, false}, state);
    EXPECT_FALSE(single.applies);
    EXPECT_EQ(single.fplugItem, 0);

    // Item 1 on a Pro2 board selects input B. That means LNA C, RF path 1 on input 1 and path 2 on
    // input 0, and the B captions and display text.
    const RfInputDecision b = RfInputChoice(Nim(5), 1, {true, false}, state);
    EXPECT_TRUE(b.applies);
    EXPECT_EQ(b.fplugItem, 1);
    EXPECT_FALSE(b.lnaB);
    EXPECT_TRUE(b.lnaC);
    EXPECT_EQ(b.rfInputPath1, 1);
    EXPECT_EQ(b.rfInputPath2, 0);
    EXPECT_EQ(b.lnbCaption, "B_Volt");
    EXPECT_EQ(b.toneCaption, "B_22kHz");
    EXPECT_EQ(b.lnbItem, 2);
    EXPECT_EQ(b.toneItem, 2);
    EXPECT_TRUE(b.stv6120Paths);
    EXPECT_EQ(b.oledText, "Tuner B ");

    // Item 0 on the S board selects input A. Its 13 V supply maps to lnbItem 1, and type 7 leaves
    // the STV6120 paths unset.
    const RfInputDecision a = RfInputChoice(Nim(7), 0, {false, true}, state);
    EXPECT_TRUE(a.lnaB);
    EXPECT_EQ(a.lnbCaption, "A_Volt");
    EXPECT_EQ(a.lnbItem, 1);
    EXPECT_FALSE(a.stv6120Paths);
    EXPECT_EQ(a.digoleText, "TUNER A ");

    // A stored 7 V is not one of the supply values, so lnbItem is left empty. With no board flags,
    // the choice does not follow the LNB state.
    state.supplyA = 7;  // not a supply value: the item stays
    EXPECT_FALSE(RfInputChoice(Nim(5), 0, {true, false}, state).lnbItem);
    EXPECT_FALSE(RfInputChoice(Nim(5), 0, {}, state).followLnb);
}
