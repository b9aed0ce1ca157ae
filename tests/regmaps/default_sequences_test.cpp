// The default register sequences: sizes, resolution through the maps, the characteristic writes,
// the STV0910 path copies, the write chain's stop at the first failure, and deltas on a copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hwaccess/ChipBus.h"
#include "hwaccess/regmaps/DefaultRegisterSequences.h"

using hw::DemodChip;
using hw::RegisterMapOf;
using hw::RegisterSequence;
using hw::RegisterWrite;

namespace {

// Name for traces; the last return covers values outside the three enumerators, which the switch
// does not.
const char* ChipName(DemodChip chip) {
    switch (chip) {
    case DemodChip::STV0903: return "STV0903";
    case DemodChip::STV0913: return "STV0913";
    case DemodChip::STV0910: return "STV0910";
    }
    return "?";
}

// Linear search for the first write to address; SizesEndsAndAddressesOfTheMap checks each address
// appears once, so the first is the only one.
std::optional<std::size_t> IndexOfWrite(const RegisterSequence& seq, std::uint16_t address) {
    for (std::size_t i = 0; i < seq.size(); ++i)
        if (seq[i].Address == address) return i;
    return std::nullopt;
}

// Map name with trailing blanks dropped, or "?" when the address is not in the chip's map, so a
// comparison with a real name then fails.
std::string BareNameAt(DemodChip chip, std::uint16_t address) {
    const hw::RegisterContent* e = RegisterMapOf(chip).FindByAddress(address);
    return e ? std::string(hw::BareRegisterName(e->Name)) : std::string("?");
}

// A demodulator bus that logs register writes and fails the write with the given call number
// (counted from 0) once; every other transaction is unexpected here.
class ScriptedBus : public hw::ChipBus {
public:
    // One logged write: the demodulator address passed in, plus register and value.
    struct Call {
        std::uint8_t Demod;
        RegisterWrite Write;
    };
    // Zero-based index of the call whose write reports failure; nullopt lets every write succeed.
    std::optional<std::size_t> FailAtCall;
    std::vector<Call> Calls;

    // The call is logged before the result is decided, so the failing write is still in Calls.
    // With FailAtCall 0 the first write returns false and Calls holds one entry.
    bool WriteDemodRegister(std::uint8_t demod, std::uint16_t reg, std::uint8_t value) override {
        Calls.push_back({demod, {reg, value}});
        return !(FailAtCall && *FailAtCall == Calls.size() - 1);
    }

    // Every other operation records a test failure and returns false, so a sequence that reads,
    // waits or touches the tuner fails the test.
    bool ReadDemodRegister(std::uint8_t, std::uint16_t, std::uint8_t&) override { return Unexpected(); }
    bool ReadDemodRegister16(std::uint8_t, std::uint16_t, std::uint16_t&) override { return Unexpected(); }
    bool ReadDemodRegister24(std::uint8_t, std::uint16_t, std::uint8_t&, std::uint8_t&, std::uint8_t&) override {
        return Unexpected();
    }
    bool ReadDemodRegister32(std::uint8_t, std::uint16_t, std::uint32_t&) override { return Unexpected(); }
    bool WriteTunerRegister(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override { return Unexpected(); }
    bool ReadTunerRegister(const hw::RepeaterRead&, std::uint8_t, std::uint8_t, std::uint8_t&) override {
        return Unexpected();
    }
    bool ReadTunerBlock(const hw::RepeaterRead&, std::uint8_t, std::uint8_t*, int) override { return Unexpected(); }
    bool WriteI2CByte(std::uint8_t, std::uint8_t) override { return Unexpected(); }
    bool WriteI2CByte2(std::uint8_t, std::uint8_t, std::uint8_t) override { return Unexpected(); }
    bool PulseNIMReset() override { return Unexpected(); }
    bool WaitMicroseconds(std::int64_t) override { return Unexpected(); }

private:
    // ADD_FAILURE marks the test failed but lets it go on, so the write log can still be checked.
    static bool Unexpected() {
        ADD_FAILURE() << "a default sequence does only register writes";
        return false;
    }
};

// Runs the chip's init routine against the given bus; returns false for a value outside the three
// enumerators.
bool RunInit(DemodChip chip, hw::ChipBus& bus, std::uint8_t demod) {
    switch (chip) {
    case DemodChip::STV0903: return hw::InitSTV0903Registers(bus, demod);
    case DemodChip::STV0913: return hw::InitSTV0913Registers(bus, demod);
    case DemodChip::STV0910: return hw::InitSTV0910Registers(bus, demod);
    }
    return false;
}

}  // namespace

// For each chip the test checks the length, first and last write, and that every address is in the
// chip's map and written only once.
TEST(DefaultSequences, SizesEndsAndAddressesOfTheMap) {
    struct Case {
        DemodChip Chip;
        std::size_t Count;
        RegisterWrite First, Last;
    };
    const Case cases[] = {{DemodChip::STV0903, 274, {0xF113, 0x00}, {0xFF67, 0x00}},
                          {DemodChip::STV0913, 273, {0xF113, 0x00}, {0xFF48, 0x00}},
                          {DemodChip::STV0910, 643, {0xF113, 0x00}, {0xFF6D, 0x00}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ChipName(c.Chip));
        const RegisterSequence& seq = hw::DefaultRegisterSequence(c.Chip);
        ASSERT_EQ(seq.size(), c.Count);
        EXPECT_EQ(seq.front(), c.First);
        EXPECT_EQ(seq.back(), c.Last);
        std::set<std::uint16_t> seen;
        for (const RegisterWrite& w : seq) {
            // The hex manipulator makes a failing address print as in the map listings.
            EXPECT_NE(RegisterMapOf(c.Chip).FindByAddress(w.Address), nullptr) << std::hex << w.Address;
            EXPECT_TRUE(seen.insert(w.Address).second) << "written twice: " << std::hex << w.Address;
        }
    }
}

// Each case finds the chip's write to the address and checks its value; a missing write ends that
// case through ASSERT.
TEST(DefaultSequences, CharacteristicWrites) {
    struct Case {
        DemodChip Chip;
        std::uint16_t Address;
        std::uint8_t Value;
    };
    const Case cases[] = {
        // clock generation
        {DemodChip::STV0903, 0xF1B3, 0x13}, {DemodChip::STV0903, 0xF1B6, 0x22},
        {DemodChip::STV0913, 0xF1B3, 0x39}, {DemodChip::STV0913, 0xF1B4, 0x1E},
        {DemodChip::STV0913, 0xF1B5, 0x04}, {DemodChip::STV0913, 0xF1B6, 0x02},
        {DemodChip::STV0910, 0xF1B3, 0x39}, {DemodChip::STV0910, 0xF1B4, 0x12},
        {DemodChip::STV0910, 0xF1B5, 0x04}, {DemodChip::STV0910, 0xF1B6, 0x02},
        // I2C configuration and repeater (STV0910: both paths)
        {DemodChip::STV0903, 0xF129, 0x08}, {DemodChip::STV0903, 0xF12A, 0x44},
        {DemodChip::STV0913, 0xF129, 0x88}, {DemodChip::STV0913, 0xF12A, 0x34},
        {DemodChip::STV0910, 0xF129, 0x88}, {DemodChip::STV0910, 0xF12A, 0x38},
        {DemodChip::STV0910, 0xF12B, 0x38},
        // stream output
        {DemodChip::STV0903, 0xF570, 0xB0}, {DemodChip::STV0903, 0xF572, 0x80},
        {DemodChip::STV0903, 0xF573, 0x00}, {DemodChip::STV0903, 0xF574, 0x20},
        {DemodChip::STV0903, 0xF579, 0x03}, {DemodChip::STV0903, 0xF580, 0xFF},
        {DemodChip::STV0903, 0xF630, 0x00},
        {DemodChip::STV0913, 0xF570, 0xF0}, {DemodChip::STV0913, 0xF572, 0x40},
        {DemodChip::STV0913, 0xF573, 0x04}, {DemodChip::STV0913, 0xF580, 0x33},
        {DemodChip::STV0910, 0xF570, 0xF0}, {DemodChip::STV0910, 0xF370, 0xF0},
        {DemodChip::STV0910, 0xF572, 0x80}, {DemodChip::STV0910, 0xF372, 0x80},
        {DemodChip::STV0910, 0xF573, 0x04}, {DemodChip::STV0910, 0xF379, 0x03},
        {DemodChip::STV0910, 0xF580, 0x33}, {DemodChip::STV0910, 0xF380, 0x33},
        {DemodChip::STV0910, 0xF630, 0x00},
        // the five registers whose path-2 value differs
        {DemodChip::STV0910, 0xF438, 0x44}, {DemodChip::STV0910, 0xF238, 0x46},
        {DemodChip::STV0910, 0xF441, 0xF9}, {DemodChip::STV0910, 0xF241, 0xF8},
        {DemodChip::STV0910, 0xF4B4, 0x3F}, {DemodChip::STV0910, 0xF2B4, 0xFF},
        {DemodChip::STV0910, 0xF551, 0x00}, {DemodChip::STV0910, 0xF351, 0x20},
        {DemodChip::STV0910, 0xF582, 0x02}, {DemodChip::STV0910, 0xF382, 0xA8},
        // path-2 copies that do not sit 0x200 below path 1
        {DemodChip::STV0910, 0xF74A, 0x34},  // P2_DISRXCFG
        {DemodChip::STV0910, 0xF75C, 0x0F},  // P2_DISRXSHORT22K
        {DemodChip::STV0910, 0xFAC0, 0x3A},  // P2_NBITER_NF1
        {DemodChip::STV0910, 0xFAF3, 0x20},  // P2_NBITER_SF27
        {DemodChip::STV0910, 0xFAB6, 0x07},  // P2_MAXEXTRAITER
        {DemodChip::STV0910, 0xFF20, 0x00},  // P2_TSTDMD
        {DemodChip::STV0910, 0xFF37, 0x00},  // P2_TPKDELIN
        // LDPC and general configuration
        {DemodChip::STV0910, 0xFA86, 0x1D}, {DemodChip::STV0913, 0xFA86, 0x1C},
        {DemodChip::STV0903, 0xF453, 0x18}, {DemodChip::STV0913, 0xF453, 0x18},
        {DemodChip::STV0910, 0xF453, 0x13}, {DemodChip::STV0910, 0xF253, 0x13},
    };
    for (const Case& c : cases) {
        const RegisterSequence& seq = hw::DefaultRegisterSequence(c.Chip);
        const auto i = IndexOfWrite(seq, c.Address);
        ASSERT_TRUE(i) << ChipName(c.Chip) << " never writes " << std::hex << c.Address;
        EXPECT_EQ(seq[*i].Value, c.Value) << ChipName(c.Chip) << " " << std::hex << c.Address;
    }
    // The STV0910 copies of P2_ACRPRESC and the like must not land 0x200 below their path-1 twin.
    const RegisterSequence& dual = hw::DefaultRegisterSequence(DemodChip::STV0910);
    // IndexOfWrite giving nullopt means the STV0910 list writes none of these five addresses
    // anywhere.
    for (std::uint16_t blind : {0x0D1E, 0xEF2A, 0xF8C0, 0xF8B1, 0xFD40})
        EXPECT_FALSE(IndexOfWrite(dual, blind)) << std::hex << blind;

    // DiSEqC clock: ACRPRESC 01 directly followed by ACRDIV 14, at the maps' ACRPRESC addresses.
    const struct {
        DemodChip Chip;
        std::uint16_t Presc, Div;
    } diseqc[] = {{DemodChip::STV0903, 0xF1AC, 0xF1AD},
                  {DemodChip::STV0913, 0x0F1E, 0xF71F},
                  {DemodChip::STV0910, 0x0F1E, 0xF71F},
                  {DemodChip::STV0910, 0x0F5E, 0xF75F}};
    // For each ACRPRESC address the value must be 0x01 and the very next write must be ACRDIV with
    // 0x14. The STV0910 is checked on both paths, at 0x0F1E/0xF71F and 0x0F5E/0xF75F.
    for (const auto& d : diseqc) {
        const RegisterSequence& seq = hw::DefaultRegisterSequence(d.Chip);
        const auto p = IndexOfWrite(seq, d.Presc);
        ASSERT_TRUE(p) << ChipName(d.Chip) << " " << std::hex << d.Presc;
        // Guards seq[*p + 1], so a prescaler write at the end of the list fails cleanly instead of
        // indexing past it.
        ASSERT_LT(*p + 1, seq.size());
        EXPECT_EQ(seq[*p].Value, 0x01);
        EXPECT_EQ(seq[*p + 1], (RegisterWrite{d.Div, 0x14})) << ChipName(d.Chip);
    }
}

TEST(DefaultSequences, STV0910WritesBothPathsInTheirOrder) {
    const RegisterSequence& seq = hw::DefaultRegisterSequence(DemodChip::STV0910);
    ASSERT_EQ(seq.size(), 643u);
    // Index to bare-name pairs. Path blocks interleave: P2_IQCONST at 70 comes long before
    // P1_IQCONST at 361, and the test registers alternate P2_, P1_ at 634..641.
    const std::pair<std::size_t, std::string_view> landmarks[] = {
        {9, "I2CCFG"},          {10, "P1_I2CRPT"},        {11, "P2_I2CRPT"},   {12, "GPIO0CFG"},
        {69, "FSKRLOSS"},       {70, "P2_IQCONST"},       {264, "P2_NBITER_SF10"},
        {265, "GAINLLR_NF1"},   {294, "GENCFG"},          {295, "P2_MAXEXTRAITER"},
        {296, "P2_NBITER_SF12"}, {360, "P2_ACRDIV"},      {361, "P1_IQCONST"},
        {621, "P1_ACRDIV"},     {622, "RCCFG2"},          {633, "TSTIN"},
        {634, "P2_TSTDMD"},     {635, "P1_TSTDMD"},       {636, "P2_TCTL1"},   {637, "P1_TCTL1"},
        {638, "P2_TCTL4"},      {639, "P1_TCTL4"},        {640, "P2_TPKDELIN"}, {641, "P1_TPKDELIN"},
        {642, "TSTTSRS"}};
    // BareNameAt drops trailing blanks, so the expected names carry none.
    for (const auto& [index, name] : landmarks) EXPECT_EQ(BareNameAt(DemodChip::STV0910, seq[index].Address), name) << index;

    // Every path register is written on both paths, with one value except for five registers.
    const std::set<std::string> differ = {"CARCFG", "CFRICFG", "MODCODLST4", "PDELCTRL2", "TSSTATUS2"};
    int path1 = 0, path2 = 0, differing = 0;
    for (const RegisterWrite& w : seq) {
        const std::string name = BareNameAt(DemodChip::STV0910, w.Address);
        // Names with neither prefix are chip-wide and not counted.
        if (name.starts_with("P1_")) {
            ++path1;
        } else if (name.starts_with("P2_")) {
            ++path2;
            // substr(3) drops the P2_ prefix, so P2_IQCONST looks up P1_IQCONST in the map and
            // then its write in the sequence.
            const hw::RegisterContent* twin = RegisterMapOf(DemodChip::STV0910).FindByBareName("P1_" + name.substr(3));
            ASSERT_NE(twin, nullptr) << name;
            const auto t = IndexOfWrite(seq, twin->Address);
            ASSERT_TRUE(t) << "no path-1 write for " << name;
            // Only the five listed registers must differ between paths; every other pair must
            // match exactly.
            if (differ.count(name.substr(3))) {
                ++differing;
                EXPECT_NE(seq[*t].Value, w.Value) << name;
            } else {
                EXPECT_EQ(seq[*t].Value, w.Value) << name;
            }
        }
    }
    // Distinct P2_ names give distinct P1_ twins. So 266 P2_ writes, each matched to a P1_ write,
    // out of 266 P1_ writes in all, means every path-1 write also has its path-2 twin.
    EXPECT_EQ(path1, 266);
    EXPECT_EQ(path2, 266);
    EXPECT_EQ(differing, 5);
}

TEST(DefaultSequences, ChainWritesInOrderAndStopsAtTheFirstFailedWrite) {
    for (DemodChip chip : {DemodChip::STV0903, DemodChip::STV0913, DemodChip::STV0910}) {
        const RegisterSequence& seq = hw::DefaultRegisterSequence(chip);
        // nullopt: every write acknowledged.
        for (std::optional<std::size_t> failAt :
             {std::optional<std::size_t>{}, std::optional<std::size_t>{0}, std::optional<std::size_t>{seq.size() / 2},
              std::optional<std::size_t>{seq.size() - 1}}) {
            SCOPED_TRACE(std::string(ChipName(chip)) + " failing write " +
                         (failAt ? std::to_string(*failAt) : std::string("none")));
            ScriptedBus bus;
            bus.FailAtCall = failAt;
            // Init must report success only when no write failed.
            EXPECT_EQ(RunInit(chip, bus, 0xD6), !failAt);
            // The failing write is logged and nothing after it. So failAt 0 expects exactly one
            // call, and none expects the full sequence.
            const std::size_t expected = failAt ? *failAt + 1 : seq.size();
            ASSERT_EQ(bus.Calls.size(), expected);
            for (std::size_t i = 0; i < expected; ++i) {
                EXPECT_EQ(bus.Calls[i].Demod, 0xD6);
                // Calls must match the default sequence element by element, so the init writes
                // exactly that list, in order, all to demodulator 0xD6.
                ASSERT_EQ(bus.Calls[i].Write, seq[i]) << i;
            }
        }
    }
}

TEST(DefaultSequences, DeltaEditsACopyAndRefusesAddressesTheListDoesNotWrite) {
    // Copy of the list; the default, returned by reference, must stay as it was, as checked below.
    RegisterSequence variant = hw::DefaultRegisterSequence(DemodChip::STV0910);
    // First list: addresses already written, with new values. Second list: addresses whose writes
    // are removed.
    const hw::SequenceDelta delta{{{0xF11C, 0xFF}, {0xF241, 0xF9}, {0xFA86, 0x1E}},
                                  {0xF23B, 0xF23C, 0xF43B, 0xF43C}};
    // nullopt means the delta was applied in full.
    EXPECT_EQ(hw::ApplySequenceDelta(variant, delta), std::nullopt);
    // 643 writes minus the four removed gives 639.
    ASSERT_EQ(variant.size(), 639u);
    EXPECT_EQ(variant[IndexOfWrite(variant, 0xF11C).value()].Value, 0xFF);
    // The default writes 0xF8 at 0xF241 (see CharacteristicWrites), so this checks a real change.
    EXPECT_EQ(variant[IndexOfWrite(variant, 0xF241).value()].Value, 0xF9);
    EXPECT_EQ(variant[IndexOfWrite(variant, 0xFA86).value()].Value, 0x1E);
    for (std::uint16_t gone : {0xF23B, 0xF23C, 0xF43B, 0xF43C}) EXPECT_FALSE(IndexOfWrite(variant, gone));
    // Order of the remaining writes is kept.
    EXPECT_EQ(variant.front(), (RegisterWrite{0xF113, 0x00}));
    EXPECT_EQ(variant.back(), (RegisterWrite{0xFF6D, 0x00}));
    // The shared default is untouched.
    EXPECT_EQ(hw::DefaultRegisterSequence(DemodChip::STV0910).size(), 643u);

    // An address the list does not write: reported, nothing applied (not even the valid parts).
    const RegisterSequence before = variant;
    // The STV0910 list has no write at 0xF1AC, so the whole delta is refused and that address
    // returned; 0xF453 keeps its value.
    EXPECT_EQ(hw::ApplySequenceDelta(variant, {{{0xF453, 0x1E}, {0xF1AC, 0x00}}, {}}), std::optional<std::uint16_t>{0xF1AC});
    // 0xF43B was already removed above, so removing it again is refused the same way.
    EXPECT_EQ(hw::ApplySequenceDelta(variant, {{}, {0xF43B}}), std::optional<std::uint16_t>{0xF43B});
    // Both refused deltas left the copy unchanged.
    EXPECT_EQ(variant, before);
}
