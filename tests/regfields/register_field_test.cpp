// Register fields against the simulated demodulator's register file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hwaccess/regfields/RegisterField.h"
#include "hwaccess/regmaps/RegisterMaps.h"
#include "sim/chips/SimDemodulator.h"

using namespace hw::regfields;

namespace {

// A control that records what it was shown.
struct RecordingControl : FieldControl {
    // Set uses this value when it is called with only a name, as in the first and third tests.
    int value = 0;
    // Each value pushed to the control, in order; tests check both how many there were and the
    // last one.
    std::vector<int> shown;
    int Value() const override { return value; }
    void Show(int v) override { shown.push_back(v); }
};

// Each test gets a fresh simulated chip. The two flags make the read or write callback fail before
// it touches the chip, and writes counts only the writes that reached it.
struct Fixture : ::testing::Test {
    sim::SimDemodulator chip{0xD0, 0x20};
    bool readFails = false, writeFails = false;
    int writes = 0;
    // Both callbacks capture this, so the RegisterIo must not outlive the fixture.
    RegisterIo io{[this](std::uint16_t r, std::uint8_t& v) {
                      if (readFails) return false;
                      v = chip.reg(r);
                      return true;
                  },
                  [this](std::uint16_t r, std::uint8_t v) {
                      if (writeFails) return false;
                      ++writes;
                      chip.setReg(r, v);
                      return true;
                  }};
};

// In these rows, shift and width place the field's bits, offset is added to the raw bits when
// shown and taken off when set, keep names bits left as read, and constantBits are forced on.
// Where keep is given, the other bits come out cleared, as the second test shows.
constexpr Field kRows[] = {
    {.control = "Mid", .reg = "AGC1CN", .shift = 3, .width = 2, .offset = 1},
    {.control = "Mode", .reg = "DEMOD", .shift = 4, .width = 2, .keep = 0x0F},
    {.control = "Const", .reg = "TSCFGH", .shift = 0, .width = 1, .keep = 0xF0, .constantBits = 0x04},
    {.control = "Wide", .reg = "AGCRF1CFG", .shift = 7, .width = 1, .perPath = false},
};

}  // namespace

// Traced: value 3 minus offset 1 gives raw bits 2. Writing 10 into bits 4..3 of 0xE7 gives 0xF7,
// and Mid keeps its other six bits as they were.
TEST_F(Fixture, SetWritesOnlyItsBitsWithOffsetAndReadsBack) {
    FieldSet set(kRows, io);
    RecordingControl c;
    set.Bind("Mid", &c);
    chip.setReg(0xF406, 0xE7);  // 111 00 111
    c.value = 3;                // bits = 2
    EXPECT_EQ(set.Set("Mid"), FieldResult::Done);
    EXPECT_EQ(chip.reg(0xF406), 0xF7);  // 111 10 111
    ASSERT_EQ(c.shown.size(), 1u);
    // After the write the field is read back and shown, so the control sees 2 + 1 again.
    EXPECT_EQ(c.shown.back(), 3);  // shown with the offset again

    // 0x18 holds raw bits 3 in bits 4..3, shown as 3 + 1 = 4.
    chip.setReg(0xF406, 0x18);
    EXPECT_EQ(set.Show("Mid"), FieldResult::Done);
    EXPECT_EQ(c.shown.back(), 4);
}

TEST_F(Fixture, KeptAndConstantBitsOutsideTheField) {
    FieldSet set(kRows, io);
    RecordingControl mode, cst;
    set.Bind("Mode", &mode);
    set.Bind("Const", &cst);
    // 0xC5 is 1100 0101. Mode 3 puts 11 in bits 5..4, keep 0x0F holds 0101 and bits 7..6 drop,
    // giving 0x35.
    chip.setReg(0xF410, 0xC5);
    EXPECT_EQ(set.Set("Mode", 3), FieldResult::Done);
    EXPECT_EQ(chip.reg(0xF410), 0x35);  // bits 7..6 cleared, 3..0 kept
    // From 0xAB the high nibble A is kept, field bit 0 becomes 0 and constant 0x04 sets bit 2,
    // giving 0xA4.
    chip.setReg(0xF572, 0xAB);
    EXPECT_EQ(set.Set("Const", 0), FieldResult::Done);
    EXPECT_EQ(chip.reg(0xF572), 0xA4);  // high nibble kept, bit 2 constant, bits 3 and 1 cleared
}

TEST_F(Fixture, FailedReadsWriteNothingAndShowNothing) {
    FieldSet set(kRows, io);
    RecordingControl c;
    set.Bind("Mid", &c);
    readFails = true;
    c.value = 2;
    // Set reads the byte before writing it, so a failed read stops it with no write and nothing
    // shown.
    EXPECT_EQ(set.Set("Mid"), FieldResult::ReadFailed);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(set.Show("Mid"), FieldResult::ReadFailed);
    EXPECT_TRUE(c.shown.empty());

    readFails = false;
    writeFails = true;
    // Raw bits 0 read back as 0 + 1 = 1, which differs from the control's 2, so the shown value
    // must come from the chip.
    chip.setReg(0xF406, 0x00);
    EXPECT_EQ(set.Set("Mid"), FieldResult::WriteFailed);
    ASSERT_EQ(c.shown.size(), 1u);
    EXPECT_EQ(c.shown.back(), 1);  // the chip's value goes back on the control
}

TEST_F(Fixture, UnchangedByteIsNotWrittenAgain) {
    FieldSet set(kRows, io);
    // 0x08 already holds raw bits 1 in bits 4..3, which is value 2 minus offset 1, so the byte
    // would not change and no write is made.
    chip.setReg(0xF406, 0x08);
    EXPECT_EQ(set.Set("Mid", 2), FieldResult::Done);
    EXPECT_EQ(writes, 0);
}

// On the STV0910 a path register moves by the offset (0xF42D - 0x200 = 0xF22D) while TSGENERAL
// stays put. The perPath-false AGCRF1CFG resolves only on the STV0903 here, and an unknown name
// gives nullopt.
TEST(RegisterFieldResolve, PathAndChipByName) {
    struct Case {
        hw::DemodChip chip;
        const char* name;
        std::uint16_t offset;
        bool perPath;
        std::optional<std::uint16_t> address;
    } cases[] = {
        {hw::DemodChip::STV0903, "AGC2REF", 0, true, 0xF42D},
        {hw::DemodChip::STV0910, "AGC2REF", 0, true, 0xF42D},
        {hw::DemodChip::STV0910, "AGC2REF", 0x200, true, 0xF22D},
        {hw::DemodChip::STV0910, "TSGENERAL", 0x200, true, 0xF630},  // chip-wide
        {hw::DemodChip::STV0903, "AGCRF1CFG", 0, false, 0xF152},
        {hw::DemodChip::STV0913, "AGCRF1CFG", 0, false, std::nullopt},
        {hw::DemodChip::STV0910, "AGCRF1CFG", 0x200, false, std::nullopt},
        {hw::DemodChip::STV0903, "NOSUCHREG", 0, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveRegister(c.chip, c.name, c.offset, c.perPath), c.address) << c.name << " " << c.offset;
}

TEST_F(Fixture, MissingRegisterOnTheChipIsNotTouched) {
    FieldSet set(kRows, io);
    // On path 2 of the STV0910 the Wide row's register does not resolve, so Set stops with
    // NoRegister before any bus access.
    set.SetChip(hw::DemodChip::STV0910, 0x200);
    RecordingControl c;
    set.Bind("Wide", &c);
    EXPECT_EQ(set.Set("Wide", 1), FieldResult::NoRegister);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(c.shown.empty());
}

// Read at one time with the bytes noted, shown at another from those bytes: the same values, and a
// register whose read failed fails again in the replay.
TEST_F(Fixture, RecordedReadsReplayAsTheyWereRead) {
    RegisterBytes bytes;
    // RecordingIo notes each byte read successfully into bytes, and, as the Set below shows, every
    // write through it fails.
    FieldSet live(kRows, RecordingIo(io.read, bytes));
    const std::uint16_t demod = *live.AddressOf(*live.Find("Mode"));
    chip.setReg(0xF406, 0x10);  // AGC1CN: "Mid" shows 2 + 1
    chip.setReg(demod, 0x20);
    EXPECT_EQ(live.Show("Mid"), FieldResult::Done);
    // Set still reads the Mode byte first, so that byte is recorded although the write fails and
    // the chip keeps 0x20.
    EXPECT_EQ(live.Set("Mode", 1), FieldResult::WriteFailed);  // a recording writes nothing
    EXPECT_EQ(chip.reg(demod), 0x20);
    readFails = true;
    // A failed read leaves no entry, so bytes holds only the two registers that were read.
    EXPECT_EQ(live.Show("Const"), FieldResult::ReadFailed);
    EXPECT_EQ(bytes, (RegisterBytes{{0xF406, 0x10}, {demod, 0x20}}));

    chip.setReg(0xF406, 0x00);
    // ReplayIo answers reads from bytes alone. 0xF406 was cleared on the chip just above, yet Mid
    // still shows 3, and Const, never recorded, fails again.
    FieldSet replay(kRows, ReplayIo(bytes));
    RecordingControl mid, constant;
    replay.Bind("Mid", &mid);
    replay.Bind("Const", &constant);
    EXPECT_EQ(replay.Show("Mid"), FieldResult::Done);
    EXPECT_EQ(mid.shown, std::vector<int>{3});
    EXPECT_EQ(replay.Show("Const"), FieldResult::ReadFailed);
    EXPECT_TRUE(constant.shown.empty());
}
