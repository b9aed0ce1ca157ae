// Detection, start values, calibration waits, filter and gain codes, amplifiers, failures and
// register dumps of the tuner operations, against simulated chips.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "hwaccess/tuners/TunerDumpText.h"
#include "hwaccess/tuners/TunerMath.h"
#include "hwaccess/tuners/TunerOps.h"
#include "sim/chips/tuners/SimTuners.h"
#include "tests/chips/FakeChipBus.h"
#include "tests/support/NimNumbers.h"

using chiptest::FakeChipBus;
using chiptest::Txn;

namespace {

// The rig has no hardware under it: FakeChipBus logs every transaction and serves the attached
// simulated chips. Tests that care which demodulator carries the traffic set DemodAddress
// themselves.
struct Rig {
    FakeChipBus bus;
    hw::StvDemod demod{bus};
    hw::TunerOps ops{demod};
};

// For code 1, register 0 reads 0xFF and register 1 reads 0x41, so 0x41 is returned. For code 5,
// register 0 already reads 0x75, so register 1 is not taken. For code 0, 0x12 comes from register
// 0.
TEST(TunerDetect, FirstRegisterOtherThanFFPerTypeCode) {
    struct Row {
        int code;
        std::uint8_t reg0, reg1;
        std::uint8_t expected;
    };
    // Code 3 reads the STB6100 block; 5 and 6 through the STV0910; 0-2, 4 and 7 the others.
    const Row rows[] = {{1, 0xFF, 0x41, 0x41}, {3, 0xFF, 0x5E, 0x5E}, {5, 0x75, 0x50, 0x75},
                        {7, 0xFF, 0x00, 0x00}, {0, 0x12, 0x00, 0x12}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        Rig rig;
        sim::SimSTV6120 chip;  // any register chip will do
        chip.setReg(0, row.reg0);
        chip.setReg(1, row.reg1);
        rig.bus.attachTuner(chip, 0xC0);
        EXPECT_EQ(rig.ops.DetectTuner(Nim(row.code), 0xC0), row.expected);
    }
}

// With registers 0 to 3 all reading 0xFF, every register is read exactly once and the result is
// 0xFF.
TEST(TunerDetect, TunerAnsweringFFEverywhereIsNotFound) {
    Rig rig;
    sim::SimSTV6120 chip;
    for (int r = 0; r < 4; ++r) chip.setReg(r, 0xFF);
    rig.bus.attachTuner(chip, 0xC0);
    EXPECT_EQ(rig.ops.DetectTuner(Nim(5), 0xC0), 0xFF);
    EXPECT_EQ(rig.bus.of(Txn::TunerRead).size(), 4u);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(rig.bus.readsOf(0xC0, static_cast<std::uint8_t>(r)), 1);

    // Nothing at the address: every read fails, still four reads.
    rig.bus.log.clear();
    // Failed reads do not cut the probe short: with no chip at 0xC6 the same four reads are made.
    EXPECT_EQ(rig.ops.DetectTuner(Nim(1), 0xC6), 0xFF);
    EXPECT_EQ(rig.bus.of(Txn::TunerRead).size(), 4u);
    // The amplifier probe off the boards that carry amplifiers: no traffic.
    rig.bus.log.clear();
    EXPECT_EQ(rig.ops.DetectLNA(Nim(4), 0xC8), 0xFF);
    EXPECT_EQ(rig.ops.DetectLNA(Nim(7), 0xC8), 0xFF);
    EXPECT_TRUE(rig.bus.log.empty());
}

// The same amplifier answers only at the address where it is attached. Probing the other address
// returns the not-found 0xFF.
TEST(TunerDetect, AmplifiersAtTheirTwoAddresses) {
    Rig rig;
    sim::SimAmplifier lna1(0xC8);
    rig.bus.attachTuner(lna1, 0xC8);
    EXPECT_EQ(rig.ops.DetectLNA(Nim(6), 0xC8), 0x10);
    EXPECT_EQ(rig.ops.DetectLNA(Nim(6), 0xCE), 0xFF);
}

TEST(TunerCalibration, BitThatNeverClearsEndsTheWaitAfterTenReads) {
    for (bool stuck : {false, true}) {
        SCOPED_TRACE(stuck);
        Rig rig;
        sim::SimSTV6110 chip;
        chip.setCalibrationStuck(stuck);
        rig.bus.attachTuner(chip, 0xC0);
        std::uint32_t actual = 0;
        // Even when the bit never clears, the frequency write still succeeds and reports the
        // requested frequency. Reaching the bound of the wait is not a failure.
        EXPECT_TRUE(rig.ops.WriteSTV6110Frequency(0xC0, 1500000, actual));
        EXPECT_EQ(actual, 1500000u);
        // one read for the read-modify-write, then the polls: the bit reads set 3 times
        EXPECT_EQ(rig.bus.readsOf(0xC0, 5), 1 + (stuck ? 10 : 4));
        // A stuck chip leaves bit 2 of register 5 set after the write. Otherwise the calibration
        // has cleared it.
        EXPECT_EQ((chip.reg(5) & 0x04) != 0, stuck);
    }
    // The same bound on the STV6120's calibration register and its filter calibration.
    Rig rig;
    sim::SimSTV6120 chip;
    chip.setCalibrationStuck(true);
    rig.bus.attachTuner(chip, 0xC0);
    std::uint32_t actual = 0;
    std::uint8_t bw = 0;
    EXPECT_TRUE(rig.ops.WriteSTV6120Frequency(0xC0, 1200000, actual));
    // Register 8 is read 11 times, matching the STV6110's one read plus ten polls.
    EXPECT_EQ(rig.bus.readsOf(0xC0, 8), 11);
    EXPECT_TRUE(rig.ops.WriteSTV6120BandWidth(0xC0, 30, bw));
    // The filter calibration adds another 11 reads of register 8, for 22 in all.
    EXPECT_EQ(rig.bus.readsOf(0xC0, 8), 22);
}

// When the wait itself fails, the frequency write fails, and actual is reset to 0 rather than
// keeping its 7.
TEST(TunerCalibration, FailedWaitEndsTheOperation) {
    Rig rig;
    sim::SimSTV6110 chip;
    rig.bus.attachTuner(chip, 0xC0);
    rig.bus.waitsServed = false;
    std::uint32_t actual = 7;
    EXPECT_FALSE(rig.ops.WriteSTV6110Frequency(0xC0, 1500000, actual));
    EXPECT_EQ(actual, 0u);
    EXPECT_EQ(rig.bus.readsOf(0xC0, 5), 1);  // no poll after the failed wait
}

// The fifth tuner write fails and nothing is written after it. Unlike a failed wait, actual keeps
// its 12345.
TEST(TunerOps, FailedTransferStopsTheSequence) {
    Rig rig;
    sim::SimSTB6100 chip;
    rig.bus.attachTuner(chip, 0xC0);
    int writes = 0;
    rig.bus.failWhen = [&](const Txn& t) { return t.kind == Txn::TunerWrite && ++writes == 5; };
    std::uint32_t actual = 12345;
    EXPECT_FALSE(rig.ops.WriteSTB6100Frequency(0xC0, 1500000, actual));
    EXPECT_EQ(actual, 12345u);
    EXPECT_EQ(rig.bus.of(Txn::TunerWrite).size(), 5u);
    EXPECT_FALSE(rig.bus.log.back().ok);
}

TEST(TunerOps, StartValuesReachTheChips) {
    Rig rig;
    sim::SimSTV6110 stv6110(0xC0);
    sim::SimSTV6111 stv6111(0xC6);
    sim::SimSTB6100 stb6100(0xC2);
    sim::SimAmplifier lna(0xC8);
    rig.bus.attachTuner(stv6110, 0xC0);
    rig.bus.attachTuner(stv6111, 0xC6);
    rig.bus.attachTuner(stb6100, 0xC2);
    rig.bus.attachTuner(lna, 0xC8);
    ASSERT_TRUE(rig.ops.InitSTV6110(0xC0));
    ASSERT_TRUE(rig.ops.InitSTV6111(0xC6));
    ASSERT_TRUE(rig.ops.InitSTB6100(0xC2));
    const std::uint8_t lnaValues[4] = {0x20, 0x0F, 0x50, 0x20};
    ASSERT_TRUE(rig.ops.InitLNA(0xC8, lnaValues));
    for (int r = 0; r < 5; ++r) EXPECT_EQ(stv6110.reg(r), hw::kSTV6110StartValues[r]);
    for (int r = 0; r < 11; ++r) EXPECT_EQ(stv6111.reg(r), hw::kSTV6111StartValues[r]);
    // The STB6100 table starts at register 1, so register r holds table entry r - 1.
    for (int r = 1; r < 12; ++r) EXPECT_EQ(stb6100.reg(r), hw::kSTB6100StartValues[r - 1]);
    EXPECT_EQ(stb6100.reg(0), 0x81);  // status register untouched
    EXPECT_EQ(lna.reg(1), 0x0F);
    // 1 ms after each of the 5 + 11 + 4 writes and 10 ms after each table
    EXPECT_EQ(rig.bus.clock.nowMicros(), (5 + 11 + 4) * 1000 + 3 * 10000);

    sim::SimSTV6120 stv6120;
    rig.bus.attachTuner(stv6120, 0xC0);
    ASSERT_TRUE(rig.ops.InitSTV6120(0xC0));
    // Each of the STV6120's 25 registers gets its table value. The clock is not checked for this
    // table.
    for (int r = 0; r < 25; ++r) EXPECT_EQ(stv6120.reg(r), hw::kSTV6120StartValues[r]) << r;
}

// The rows pin the ends of both filter codes. BandwidthCode gives 0 up to 10 MHz and stays at 31
// from 71 MHz. STV6111BandwidthCode gives 0 up to 13 MHz and stays at 44 from 100 MHz.
TEST(TunerFilter, BandwidthCodesAtTheirEnds) {
    struct Row {
        int mhz, code;
    };
    for (const Row& row : {Row{0, 0}, Row{10, 0}, Row{11, 1}, Row{13, 1}, Row{15, 3}, Row{70, 30},
                           Row{71, 31}, Row{72, 31}, Row{255, 31}})
        EXPECT_EQ(hw::tuner::BandwidthCode(row.mhz), row.code) << row.mhz;
    for (const Row& row : {Row{0, 0}, Row{12, 0}, Row{13, 0}, Row{15, 2}, Row{100, 44}, Row{200, 44}})
        EXPECT_EQ(hw::tuner::STV6111BandwidthCode(row.mhz), row.code) << row.mhz;
}

TEST(TunerFilter, BandwidthWrittenAndReadBackOnEachTuner) {
    Rig rig;
    rig.demod.DemodAddress = 0xD2;
    sim::SimSTV6110 stv6110(0xC0);
    sim::SimSTV6120 stv6120(0xC2);
    sim::SimSTB6100 stb6100(0xC4);
    sim::SimSTV6111 stv6111(0xC6);
    rig.bus.attachTuner(stv6110, 0xC0);
    rig.bus.attachTuner(stv6120, 0xC2);
    rig.bus.attachTuner(stb6100, 0xC4);
    rig.bus.attachTuner(stv6111, 0xC6);
    for (int mhz : {5, 36, 80}) {
        SCOPED_TRACE(mhz);
        // The STV6110, STV6120 and STB6100 clamp to 10..72 MHz: 5 becomes 10, 36 stays 36, and 80
        // becomes 72.
        const int expected = mhz <= 10 ? 10 : mhz >= 72 ? 72 : mhz;
        std::uint8_t set = 0, read = 0;
        ASSERT_TRUE(rig.ops.WriteSTV6110BandWidth(0xC0, std::uint8_t(mhz), set));
        EXPECT_EQ(set, expected);
        EXPECT_EQ(stv6110.basebandBandwidthKHz(), expected * 1000.0);
        EXPECT_EQ(stv6110.reg(4) & 0x40, 0x40);  // filter back on after the calibration
        ASSERT_TRUE(rig.ops.ReadSTV6110BandWidth(0xC0, read));
        EXPECT_EQ(read, expected);

        // kSTV6120Tuner2 selects the second filter, which the simulated chip reports under index
        // 2.
        ASSERT_TRUE(rig.ops.WriteSTV6120BandWidth(0xC2, std::uint8_t(mhz), set, hw::kSTV6120Tuner2));
        EXPECT_EQ(set, expected);
        EXPECT_EQ(stv6120.basebandBandwidthKHz(2), expected * 1000.0);
        ASSERT_TRUE(rig.ops.ReadSTV6120BandWidth(0xC2, read, hw::kSTV6120Tuner2));
        EXPECT_EQ(read, expected);

        ASSERT_TRUE(rig.ops.WriteSTB6100BandWidth(0xC4, std::uint8_t(mhz), set));
        EXPECT_EQ(set, expected);
        ASSERT_TRUE(rig.ops.ReadSTB6100BandWidth(0xC4, read));
        EXPECT_EQ(read, expected);
        // Register 9 of the STB6100 reads 0x0D after each bandwidth write.
        EXPECT_EQ(stb6100.reg(9), 0x0D);

        // The STV6111 has a 12 MHz floor and no cap at 80 MHz, so 5 becomes 12 and 80 stays 80.
        const int expected6111 = mhz < 12 ? 12 : mhz;
        ASSERT_TRUE(rig.ops.WriteSTV6111BandWidth(0xC6, std::uint8_t(mhz), set));
        EXPECT_EQ(set, expected6111);
        EXPECT_EQ(stv6111.basebandBandwidthKHz(), expected6111 * 1000.0);
        ASSERT_TRUE(rig.ops.ReadSTV6111BandWidth(0xC6, read));
        EXPECT_EQ(read, expected6111);
    }
}

TEST(TunerGain, BasebandGainCodesAtTheirEnds) {
    Rig rig;
    sim::SimSTV6110 stv6110;
    sim::SimSTB6100 stb6100(0xC4);
    rig.bus.attachTuner(stv6110, 0xC0);
    rig.bus.attachTuner(stb6100, 0xC4);
    // Register 1 starts at 0xA3. Each gain write must leave its upper nibble 0xA in place.
    stv6110.setReg(1, 0xA3);
    struct Row {
        int request, set;
    };
    // STV6110 gains are kept within 0..16: -4 gives 0, 40 gives 16, and 7 is set as 6.
    for (const Row& row : {Row{-4, 0}, Row{7, 6}, Row{16, 16}, Row{40, 16}}) {
        int set = -1, read = -1;
        ASSERT_TRUE(rig.ops.WriteSTV6110BaseBandGain(0xC0, row.request, set));
        EXPECT_EQ(set, row.set) << row.request;
        EXPECT_EQ(stv6110.reg(1) & 0xF0, 0xA0);
        ASSERT_TRUE(rig.ops.ReadSTV6110BaseBandGain(0xC0, read));
        EXPECT_EQ(read, row.set);
    }
    stb6100.setReg(5, 0x3B);
    // STB6100 gains: -10 and 14 are kept, -9 is set as -8, and 13 as 12. The simulated chip's own
    // gain agrees with the value reported.
    for (const Row& row : {Row{-10, -10}, Row{-9, -8}, Row{0, 0}, Row{13, 12}, Row{14, 14}}) {
        int set = 99, read = 99;
        bool pushPull = false;
        ASSERT_TRUE(rig.ops.WriteSTB6100BaseBandGain(0xC4, row.request, set));
        EXPECT_EQ(set, row.set) << row.request;
        EXPECT_EQ(stb6100.basebandGainDb(), row.set);
        ASSERT_TRUE(rig.ops.ReadSTB6100BaseBandGain(0xC4, read, pushPull));
        EXPECT_EQ(read, row.set);
        EXPECT_TRUE(pushPull);  // bits 4-5 kept: register 5 stays at 0x30 or more
    }
}

TEST(TunerOps, STV6120InputSelectionKeepsTheOtherBits) {
    Rig rig;
    rig.demod.DemodAddress = 0xD2;
    sim::SimSTV6120 chip;
    rig.bus.attachTuner(chip, 0xC0);
    chip.setReg(1, 0x95);
    chip.setReg(11, 0x7A);
    ASSERT_TRUE(rig.ops.WriteSTV6120LNAandBandPath(0xC0, true, false, true, false));
    // 0x95 has bits 5 and 6 clear, so setting bit 5 gives 0x95 | 0x20 = 0xB5.
    EXPECT_EQ(chip.reg(1), 0xB5);   // bit 5 set, bit 6 clear
    // 0x7A has both bits set, so clearing bit 5 gives 0x7A & ~0x20 = 0x5A.
    EXPECT_EQ(chip.reg(11), 0x5A);  // bit 6 set, bit 5 clear
}

TEST(TunerAmplifier, GainFromTheLatchedCodes) {
    Rig rig;
    sim::SimAmplifier lna(0xCE);
    rig.bus.attachTuner(lna, 0xCE);
    struct Row {
        int code1, code3;
        double db;
    };
    // Each row latches two control codes into the amplifier and expects the gain ReadLNARegisters2
    // computes from them.
    for (const Row& row : {Row{31, 3, 10.0}, Row{0, 0, -20.2}, Row{24, 2, 0.15}, Row{5, 3, -0.1}}) {
        lna.setControlGain(row.code1, row.code3);
        double gain = 0;
        ASSERT_TRUE(rig.ops.ReadLNARegisters2(0xCE, gain));
        EXPECT_DOUBLE_EQ(gain, row.db);
        EXPECT_EQ(lna.reg(1) & 0x60, 0x20);  // bit 6 cleared, bit 5 set
    }
    std::uint8_t regs[4] = {};
    // With codes 7 and 1, register 1 reads 0x27: bit 5 set, with the first code in its low bits.
    // The low two bits of register 3 hold the second code.
    lna.setControlGain(7, 1);
    ASSERT_TRUE(rig.ops.ReadLNARegisters1(0xCE, regs));
    EXPECT_EQ(regs[0], 0x10);
    EXPECT_EQ(regs[1], 0x27);
    EXPECT_EQ(regs[3] & 3, 1);
    // This rig has no amplifier at 0xC8, so the read fails.
    EXPECT_FALSE(rig.ops.ReadLNARegisters1(0xC8, regs));
}

TEST(TunerDump, BlocksTextAndFileLines) {
    Rig rig;
    rig.demod.DemodAddress = 0xD2;
    sim::SimSTV6120 chip;
    rig.bus.attachTuner(chip, 0xC0);
    std::array<std::uint8_t, 25> regs{};
    ASSERT_TRUE(rig.ops.DumpSTV6120(0xC0, regs));
    EXPECT_EQ(std::vector<std::uint8_t>(regs.begin(), regs.end()), chip.registers());
    // Dumping 25 registers takes 26 steps of 10 ms, 260 000 µs on the virtual clock.
    EXPECT_EQ(rig.bus.clock.nowMicros(), 26 * 10000);

    // A read that fails stops the dump.
    int reads = 0;
    rig.bus.failWhen = [&](const Txn& t) { return t.kind == Txn::TunerRead && ++reads == 3; };
    EXPECT_FALSE(rig.ops.DumpSTV6120(0xC0, regs));
    // The counter stops at 3, so no read was attempted after the failed one.
    EXPECT_EQ(reads, 3);

    const std::uint8_t block[3] = {0x5F, 0x08, 0xE7};
    // Each byte is written in upper-case hex at width 2 with no leading zero, so 0x08 shows as "
    // 8". Bytes are separated by " - ", and the flag adds a '$' before each byte.
    EXPECT_EQ(hw::TunerRegisterText(block, 3), " 5F -  8 -  E7 - ");
    EXPECT_EQ(hw::TunerRegisterText(block, 1, true), " $5F - ");
    const auto lines = hw::TunerDumpLines(block, 3);
    EXPECT_EQ(lines[0], "valeur du registre n\u00B0 00  = ($5F).");
    EXPECT_EQ(lines[1], "valeur du registre n\u00B0 01  = ($08).");
    // The suffix goes after the two-digit index. Indexes restart at 00 for each block passed in.
    EXPECT_EQ(hw::TunerDumpLines(block + 2, 1, "B")[0], "valeur du registre n\u00B0 00 B = ($E7).");

    const std::string path = ::testing::TempDir() + "tuner_dump_test.txt";
    // The file is removed first because AppendDumpBlock only appends. A file left by an earlier
    // run would change the text read back.
    std::remove(path.c_str());
    ASSERT_TRUE(hw::AppendDumpBlock(path, {lines[0]}));
    ASSERT_TRUE(hw::AppendDumpBlock(path, {"lecture tuner ratée"}));
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each line ends in CR LF and each block is followed by an empty CR LF line. The degree sign
    // and é reach the file as the single Latin-1 bytes 0xB0 and 0xE9.
    EXPECT_EQ(text, std::string("valeur du registre n\xB0 00  = ($5F).\r\n\r\n"
                                "lecture tuner rat\xE9" "e\r\n\r\n"));
}

}  // namespace

// The tuner of each NIM type through the one chip interface: its kind, and type 2's STV6111
// (behind the STV0913, 16 MHz reference) apart from type 7's (behind the STV0910).
TEST(TunerChips, EachTypeGetsItsTunerReachedItsWay) {
    // TunerOf returns null only for the NIM types whose profile names no tuner kind. Every other
    // type gets a chip of that profile's kind.
    Rig rig;
    for (int n = 0; n <= 7; ++n) {
        hw::TunerChip* chip = rig.ops.TunerOf(Nim(n));
        const hw::TunerKind kind = hw::ProfileOf(Nim(n)).tunerKind();
        if (kind == hw::TunerKind::None) {
            EXPECT_EQ(chip, nullptr) << n;
        } else {
            ASSERT_NE(chip, nullptr) << n;
            EXPECT_EQ(chip->Kind(), kind) << n;
        }
    }
    sim::SimSTV6111 tuner;
    rig.bus.attachTuner(tuner, 0xC0);
    auto register0Writes = [&] {
        int n = 0;
        for (const auto& t : rig.bus.of(Txn::TunerWrite)) n += t.reg == 0;
        return n;
    };
    std::uint32_t single = 0, dual = 0;
    ASSERT_TRUE(rig.ops.TunerOf(Nim(2))->WriteFrequency(0xC0, 1234561, single));
    EXPECT_EQ(register0Writes(), 0);  // the single-path board leaves register 0 alone
    // Type 2's result is the STV6111 arithmetic with the kSTV6111RefD0 reference. Type 7 below
    // uses kSTV6111RefDual, so the same request can land on a different actual frequency.
    EXPECT_EQ(single, hw::tuner::ComputeSTV6111(1234561, hw::tuner::kSTV6111RefD0).actual);
    rig.bus.log.clear();
    ASSERT_TRUE(rig.ops.TunerOf(Nim(7))->WriteFrequency(0xC0, 1234561, dual));
    // On the dual board, register 0 is written once.
    EXPECT_EQ(register0Writes(), 1);
    EXPECT_EQ(dual, hw::tuner::ComputeSTV6111(1234561, hw::tuner::kSTV6111RefDual).actual);
}
