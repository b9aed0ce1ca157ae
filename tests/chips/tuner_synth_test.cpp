// Synthesiser programming of the four tuners against their simulated chips: request ->
// registers -> frequency read back, at the clamp ends and the band edges.
#include <gtest/gtest.h>

#include "hwaccess/tuners/TunerOps.h"
#include "sim/chips/tuners/SimTuners.h"
#include "tests/chips/FakeChipBus.h"

using chiptest::FakeChipBus;
using chiptest::Txn;

namespace {

// Each test builds a fresh rig and chip, so registers and the transaction log start empty for
// every row.
struct Rig {
    FakeChipBus bus;
    hw::StvDemod demod{bus};
    hw::TunerOps ops{demod};
};

struct STV6110Row {
    std::uint32_t request, reg2, reg3, actual;
};

TEST(TunerSynth, STV6110RequestRegistersAndReadBack) {
    // Requests outside 650 000..2 600 000 kHz are clamped to those ends. The rows pair values just
    // either side of each change in the register codes.
    const STV6110Row rows[] = {
        {500000, 0x28, 0xDA, 650000},    // below the range: its lower end
        {1023000, 0xFC, 0xDF, 1023000},  // bit 5 still clear
        {1023001, 0xFC, 0xFF, 1023000},  // bit 5 set
        {1023750, 0x00, 0xB8, 1024000},  // divider 2 from here
        {1300000, 0x28, 0xBA, 1300000},  // last with the prescaler bit
        {1300001, 0x28, 0xCA, 1300000},
        {2047499, 0xFF, 0xEF, 2047500},
        {2047500, 0x00, 0xA8, 2048000},
        {2600000, 0x28, 0xAA, 2600000},
        {3000000, 0x28, 0xAA, 2600000},  // above the range: its upper end
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        Rig rig;
        sim::SimSTV6110 chip;
        // Register 1 starts at 0xD5. The write clears bits 6 and 7, giving 0xD5 & 0x3F = 0x15.
        chip.setReg(1, 0xD5);
        rig.bus.attachTuner(chip, 0xC0);
        std::uint32_t actual = 1;
        ASSERT_TRUE(rig.ops.WriteSTV6110Frequency(0xC0, row.request, actual));
        EXPECT_EQ(actual, row.actual);
        // Register 0 reads 0x07 after every frequency write, whatever the request.
        EXPECT_EQ(chip.reg(0), 0x07);
        EXPECT_EQ(chip.reg(1), 0x15);  // bits 6-7 cleared, the rest kept
        EXPECT_EQ(chip.reg(2), row.reg2);
        EXPECT_EQ(chip.reg(3), row.reg3);
        EXPECT_EQ(chip.reg(5) & 0x04, 0);  // calibration finished
        EXPECT_DOUBLE_EQ(chip.loFrequencyKHz(), row.actual);
        std::uint32_t read = 0;
        ASSERT_TRUE(rig.ops.ReadSTV6110Frequency(0xC0, read));
        EXPECT_EQ(read, row.actual);
    }
}

struct STV6111Row {
    std::uint32_t request;
    bool lowBand;
    std::uint8_t reg4, reg5, reg6;
    int fHigh, chargePump;
    std::uint32_t actual;
};

TEST(TunerSynth, STV6111OnTheSTV0913Board) {
    // 600 000 is raised to 650 000 and 2 700 000 is lowered to 2 600 000. The low-band bit of
    // register 3 is set up to 1 300 000 and clear from 1 300 001.
    const STV6111Row rows[] = {
        {600000, true, 0xA2, 0x00, 0x00, 4, 0, 650000},
        {1300000, true, 0x45, 0x01, 0x00, 0, 7, 1300000},
        {1300001, false, 0xA2, 0x42, 0x00, 4, 0, 1300001},
        {1999999, false, 0xF9, 0xBE, 0xFF, 7, 5, 1999999},
        {2700000, false, 0x45, 0x01, 0x00, 0, 7, 2600000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        Rig rig;
        // The single-path board's rows use demodulator 0xD0 and a 16 MHz reference on the
        // simulated chip.
        rig.demod.DemodAddress = 0xD0;
        sim::SimSTV6111 chip(0xC0, 16000);
        rig.bus.attachTuner(chip, 0xC0);
        std::uint32_t actual = 0;
        ASSERT_TRUE(rig.ops.WriteSTV6111FrequencyD0(0xC0, row.request, actual));
        EXPECT_EQ(actual, row.actual);
        EXPECT_EQ((chip.reg(3) & 0x80) != 0, row.lowBand);
        EXPECT_EQ(chip.reg(4), row.reg4);
        EXPECT_EQ(chip.reg(5), row.reg5);
        EXPECT_EQ(chip.reg(6), row.reg6);
        // power-on register 7 is 0x40: its bit 6 stays under the charge-pump code
        EXPECT_EQ(chip.reg(7), 0x40 | (row.chargePump << 5) | row.fHigh);
        // Bit 2 of register 9 reads clear once the write is done.
        EXPECT_EQ(chip.reg(9) & 0x04, 0);
        EXPECT_NEAR(chip.loFrequencyKHz(), row.actual, 0.5);
        std::uint32_t read = 0;
        ASSERT_TRUE(rig.ops.ReadSTV6111Frequency(0xC0, read));
        EXPECT_EQ(read, row.actual);
    }
}

TEST(TunerSynth, STV6111PairOnTheDualBoardUsesTheSecondAddress) {
    Rig rig;
    rig.demod.DemodAddress = 0xD6;
    sim::SimSTV6111 a(0xC0, 15000), b(0xC6, 15000);
    rig.bus.attachTuner(a, 0xC0);
    rig.bus.attachTuner(b, 0xC6);
    std::uint32_t actual = 0;
    ASSERT_TRUE(rig.ops.WriteSTV6111Frequency(0xC6, 1234567, actual));
    EXPECT_EQ(actual, 1234567u);
    EXPECT_EQ(b.reg(0), 0x7C);  // (0x08 & 3) | 0x04 | 0x78
    EXPECT_EQ(b.reg(4), 0x49);
    EXPECT_EQ(b.reg(5), 0x31);
    EXPECT_EQ(b.reg(6), 0xBE);
    EXPECT_NEAR(b.loFrequencyKHz(), 1234567, 0.5);
    // Only the chip at the requested address 0xC6 was written. Every transaction went through
    // demodulator 0xD6.
    EXPECT_EQ(a.writeCount(), 0);
    for (const Txn& t : rig.bus.log) EXPECT_EQ(t.demod, 0xD6);
    std::uint32_t read = 0;
    ASSERT_TRUE(rig.ops.ReadSTV6111Frequency(0xC6, read));  // 30 MHz halved on this board
    EXPECT_EQ(read, 1234567u);
    // An unprogrammed synthesiser (N = 0, F = 0) is no frequency, unless the caller accepts it.
    EXPECT_FALSE(rig.ops.ReadSTV6111Frequency(0xC0, read));
    // The refused read overwrote the previous 1234567 with 99999.
    EXPECT_EQ(read, 99999u);
    // With the third argument false, the zero synthesiser is accepted and read as 0.
    EXPECT_TRUE(rig.ops.ReadSTV6111Frequency(0xC0, read, false));
    EXPECT_EQ(read, 0u);
}

struct STV6120Row {
    std::uint32_t request;
    int band;
    std::uint8_t reg2, reg3, reg4;
    int fHigh, vco, icp;
    std::uint32_t actual;
};

TEST(TunerSynth, STV6120FirstSynthesiser) {
    // Band code 3 runs up to 287 500, 2 up to 575 000, 1 up to 1 150 000 and 0 above that.
    // Requests are held within 143 750..2 450 000 kHz.
    const STV6120Row rows[] = {
        {100000, 3, 0x99, 0xAA, 0xAA, 2, 0, 31, 143750},
        {287500, 3, 0x32, 0x57, 0x55, 5, 7, 31, 287500},
        {287501, 2, 0x99, 0xC2, 0xAB, 2, 0, 31, 287501},
        {575000, 2, 0x32, 0x57, 0x55, 5, 7, 13, 575000},
        {575001, 1, 0x99, 0x36, 0xAB, 2, 0, 13, 575001},
        {1150000, 1, 0x32, 0x57, 0x55, 5, 7, 5, 1150000},
        {1150001, 0, 0x99, 0xF0, 0xAA, 2, 0, 5, 1150001},
        {1234567, 0, 0xA4, 0x18, 0xDF, 4, 0, 4, 1234567},
        {2500000, 0, 0x46, 0x57, 0x55, 5, 7, 0, 2450000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        Rig rig;
        rig.demod.DemodAddress = 0xD2;
        sim::SimSTV6120 chip;
        rig.bus.attachTuner(chip, 0xC0);
        std::uint32_t actual = 0;
        ASSERT_TRUE(rig.ops.WriteSTV6120Frequency(0xC0, row.request, actual));
        EXPECT_EQ(actual, row.actual);
        EXPECT_EQ(chip.reg(2), row.reg2);
        EXPECT_EQ(chip.reg(3), row.reg3);
        EXPECT_EQ(chip.reg(4), row.reg4);
        // Register 5 carries the VCO code in its high nibble and the fHigh code in its low nibble.
        EXPECT_EQ(chip.reg(5), (row.vco << 4) | row.fHigh);
        EXPECT_EQ((chip.reg(6) >> 5) & 3, row.band);
        EXPECT_EQ(chip.reg(7), 0x40 | row.icp);  // bit 6 of power-on 0x40 kept
        EXPECT_TRUE(chip.locked(1));
        EXPECT_NEAR(chip.loFrequencyKHz(1), row.actual, 0.5);
        std::uint32_t read = 0;
        std::uint8_t cal = 0;
        // The optional pointer receives a calibration byte, whose bit 0 reads set after a
        // programmed synthesiser.
        ASSERT_TRUE(rig.ops.ReadSTV6120Frequency(hw::kSTV6120Tuner1, read, &cal));
        EXPECT_EQ(read, row.actual);
        EXPECT_EQ(cal & 1, 1);
    }
}

TEST(TunerSynth, STV6120SecondSynthesiserIsTheFirstPlusTen) {
    Rig rig;
    rig.demod.DemodAddress = 0xD2;
    sim::SimSTV6120 chip;
    rig.bus.attachTuner(chip, 0xC0);
    const std::vector<std::uint8_t> before = chip.registers();
    std::uint32_t actual = 0;
    ASSERT_TRUE(rig.ops.WriteSTV6120Frequency(0xC0, 1234567, actual, hw::kSTV6120Tuner2));
    EXPECT_EQ(actual, 1234567u);
    // The second synthesiser's registers 12, 13, 14 and 17 receive the same values as the first's
    // 2, 3, 4 and 7 for 1 234 567 kHz.
    EXPECT_EQ(chip.reg(12), 0xA4);
    EXPECT_EQ(chip.reg(13), 0x18);
    EXPECT_EQ(chip.reg(14), 0xDF);
    EXPECT_EQ(chip.reg(17), 0x40 | 4);
    // Registers 0 to 10 are unchanged, so the first synthesiser is left as it was and stays
    // unlocked.
    for (int r = 0; r <= 10; ++r) EXPECT_EQ(chip.reg(r), before[r]) << "register " << r;
    EXPECT_NEAR(chip.loFrequencyKHz(2), 1234567, 0.5);
    EXPECT_TRUE(chip.locked(2));
    EXPECT_FALSE(chip.locked(1));

    std::uint32_t read = 0;
    ASSERT_TRUE(rig.ops.ReadSTV6120Frequency2(0xC0, read));
    EXPECT_EQ(read, 1234567u);
    // The first synthesiser is still unprogrammed: no frequency.
    EXPECT_FALSE(rig.ops.ReadSTV6120Frequency1(0xC0, read));
    // As with the STV6111, a refused read puts 99999 in the output.
    EXPECT_EQ(read, 99999u);
}

struct STB6100Row {
    std::uint32_t request;
    int odiv, band, r;
    std::uint8_t ni;
    std::uint32_t nf, actual;
};

TEST(TunerSynth, STB6100RequestRegistersAndReadBack) {
    // Output divider 1 covers requests up to 1 075 000. At 1 325 001, r changes from 0 to 1 while
    // ni and nf halve (98 to 49, 76 to 38), so the actual frequency stays 1 325 004.
    const STB6100Row rows[] = {
        {900000, 1, 0x0A, 1, 70, 190, 950010},
        {958490, 1, 0x0A, 1, 70, 512, 958500},  // fraction rounds up to a whole step
        {999999, 1, 0x0A, 1, 74, 38, 1000002},
        {1000000, 1, 0x0C, 1, 74, 38, 1000002},
        {1075000, 1, 0x00, 1, 79, 322, 1074990},
        {1075001, 0, 0x00, 0, 79, 322, 1074990},
        {1325000, 0, 0x02, 0, 98, 76, 1325004},
        {1325001, 0, 0x02, 1, 49, 38, 1325004},
        {1949999, 0, 0x0A, 1, 72, 114, 1950012},
        {1950000, 0, 0x0C, 1, 72, 114, 1950012},
        {2150000, 0, 0x0C, 1, 79, 322, 2149980},  // the top of the range stays in the top band
        {2200000, 0, 0x0C, 1, 79, 322, 2149980},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request);
        Rig rig;
        sim::SimSTB6100 chip;
        rig.bus.attachTuner(chip, 0xC0);
        std::uint32_t actual = 0;
        ASSERT_TRUE(rig.ops.WriteSTB6100Frequency(0xC0, row.request, actual));
        EXPECT_EQ(actual, row.actual);
        EXPECT_EQ(chip.reg(1), 0x60 | (row.odiv << 4) | row.band);  // ends with bit 7 clear
        EXPECT_EQ(chip.reg(2), row.ni);
        EXPECT_EQ(chip.reg(3), row.nf & 0xFF);
        // The low nibble of register 4 packs bit 3 set, r in bit 2 and nf's high bits in bits 0-1.
        // For nf 512 and r 1 that is 0x08 | 0x04 | 0x02 = 0x0E, with register 3 at 0x00.
        EXPECT_EQ(chip.reg(4) & 0x0F, 0x08 | (row.r << 2) | (row.nf >> 8));
        EXPECT_EQ(chip.reg(9), 0x0D);
        EXPECT_EQ(chip.reg(10), 0xFB);
        EXPECT_NEAR(chip.loFrequencyKHz(), row.actual, 0.5);
        // The STB6100 writes carry demodulator 0xD4, an address this test never sets on the rig.
        for (const Txn& t : rig.bus.of(Txn::TunerWrite)) EXPECT_EQ(t.demod, 0xD4);
        std::uint32_t read = 0;
        ASSERT_TRUE(rig.ops.ReadSTB6100Frequency(0xC0, read));
        EXPECT_EQ(read, row.actual);
    }
}

}  // namespace
