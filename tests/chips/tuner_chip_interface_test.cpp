// What the windows use of a tuner without asking which chip it is: the slider scales of its gain
// and filter, its synthesisers, the read-back under each program's rules and its register block,
// on each NIM type's tuner against its simulated chip.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "hwaccess/tuners/TunerOps.h"
#include "sim/chips/tuners/SimTuners.h"
#include "tests/chips/FakeChipBus.h"
#include "tests/support/NimNumbers.h"

using chiptest::FakeChipBus;
using chiptest::Txn;

namespace {

struct Row {
    int nim;
    std::uint8_t demod;
    std::function<std::unique_ptr<sim::SimTunerChip>()> chip;
    bool gain;
    int gainFloorDb, bandWidthFloorMHz, synths, dumpSize;
    bool dollar;
};

const Row kRows[] = {
    {1, 0xD0, [] { return std::make_unique<sim::SimSTV6110>(0xC0); }, true, 0, 10, 1, 8, false},
    {2, 0xD0, [] { return std::make_unique<sim::SimSTV6111>(0xC0, 16000); }, false, 0, 12, 1, 11, false},
    {3, 0xD4, [] { return std::make_unique<sim::SimSTB6100>(0xC0); }, true, -14, 10, 1, 12, true},
    {5, 0xD2, [] { return std::make_unique<sim::SimSTV6120>(0xC0); }, true, 0, 10, 2, 25, false},
    {7, 0xD6, [] { return std::make_unique<sim::SimSTV6111>(0xC0, 15000); }, false, 0, 12, 1, 11, false},
};

struct Rig {
    FakeChipBus bus;
    hw::StvDemod demod{bus};
    hw::TunerOps ops{demod};
};

}  // namespace

TEST(TunerChipInterface, BarsSynthesisersAndRegisterBlockOfEachNimsTuner) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.nim);
        Rig rig;
        rig.demod.DemodAddress = row.demod;
        auto sim = row.chip();
        rig.bus.attachTuner(*sim, 0xC0);
        hw::TunerChip* chip = rig.ops.TunerOf(Nim(row.nim));
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->SynthCount(), row.synths);
        EXPECT_EQ(chip->HasBaseBandGain(), row.gain);
        EXPECT_EQ(chip->BaseBandGainFloorDb(), row.gainFloorDb);
        EXPECT_EQ(chip->DumpWithDollar(), row.dollar);

        for (int synth = 0; synth < chip->SynthCount(); ++synth) {
            SCOPED_TRACE(synth);
            // A filter bar position goes to the chip and comes back as the same position.
            std::uint8_t set = 0, read = 0;
            ASSERT_TRUE(chip->WriteSynthBandWidth(0xC0, synth, static_cast<std::uint8_t>(chip->BandWidthOfBar(7)), set));
            EXPECT_EQ(set, 14 + row.bandWidthFloorMHz);
            ASSERT_TRUE(chip->ReadSynthBandWidth(0xC0, synth, read));
            EXPECT_EQ(chip->BarOfBandWidth(read), 7);

            int setDb = 99;
            hw::BaseBandGain gain;
            EXPECT_EQ(chip->WriteBaseBandGain(0xC0, synth, chip->GainOfBar(3), setDb), row.gain);
            EXPECT_EQ(chip->ReadBaseBandGain(0xC0, synth, gain), row.gain);
            if (row.gain) {
                EXPECT_EQ(setDb, 6 + row.gainFloorDb);
                EXPECT_EQ(chip->BarOfGain(gain.db), 3);
            }

            // Programmed, every synthesiser reads back what it was set to, under both rules.
            std::uint32_t actual = 0;
            const std::uint32_t asked = 1100000 + 100000 * static_cast<std::uint32_t>(synth);
            ASSERT_TRUE(chip->WriteSynthFrequency(0xC0, synth, asked, actual));
            for (const hw::ReadBackRules& rules : {hw::kReceiverReadBack, hw::kScannerReadBack}) {
                const auto r = chip->ReadSynthFrequency(0xC0, synth, rules);
                ASSERT_TRUE(r);
                EXPECT_EQ(r->kHz, actual);
            }
        }
        // A synthesiser the chip has not is refused.
        std::uint32_t actual = 0;
        EXPECT_FALSE(chip->WriteSynthFrequency(0xC0, row.synths, 1100000, actual));

        std::vector<std::uint8_t> regs;
        ASSERT_TRUE(chip->DumpRegisters(0xC0, regs));
        EXPECT_EQ(static_cast<int>(regs.size()), row.dumpSize);
    }
}

// Divider and fraction both zero: the receiver's read-back fails, the scanner's reads 0; a failed
// transfer fails both.
TEST(TunerChipInterface, ZeroSynthesiserUnderEachProgramsRules) {
    struct Case {
        int nim;
        std::uint8_t demod;
    };
    for (const Case c : {Case{2, 0xD0}, Case{5, 0xD2}, Case{7, 0xD6}}) {
        SCOPED_TRACE(c.nim);
        Rig rig;
        rig.demod.DemodAddress = c.demod;
        std::unique_ptr<sim::SimTunerChip> sim;
        if (c.nim == 5) sim = std::make_unique<sim::SimSTV6120>(0xC0);
        else sim = std::make_unique<sim::SimSTV6111>(0xC0, 16000);
        for (int r = 2; r <= 7; ++r) sim->setReg(r, 0);
        rig.bus.attachTuner(*sim, 0xC0);
        hw::TunerChip* chip = rig.ops.TunerOf(Nim(c.nim));
        EXPECT_FALSE(chip->ReadSynthFrequency(0xC0, 0, hw::kReceiverReadBack));
        const auto scanner = chip->ReadSynthFrequency(0xC0, 0, hw::kScannerReadBack);
        ASSERT_TRUE(scanner);
        EXPECT_EQ(scanner->kHz, 0u);
        rig.bus.failWhen = [](const Txn& t) { return t.kind == Txn::TunerRead && t.reg == 4; };
        EXPECT_FALSE(chip->ReadSynthFrequency(0xC0, 0, hw::kScannerReadBack));
    }
}

// The scanner reads the STV0913 board's STV6111 back the way it detects it (the STV6110 read,
// opened with 0xC8); the receiver through the repeater read (0xB8). The dual board's STV6111 is
// read through the repeater under both rules.
TEST(TunerChipInterface, Stv6111ReadBackRouteByRules) {
    struct Case {
        int nim;
        std::uint8_t demod;
        hw::ReadBackRules rules;
        std::uint8_t opened;
    };
    for (const Case c : {Case{2, 0xD0, hw::kReceiverReadBack, 0xB8}, Case{2, 0xD0, hw::kScannerReadBack, 0xC8},
                         Case{7, 0xD6, hw::kReceiverReadBack, 0xB8}, Case{7, 0xD6, hw::kScannerReadBack, 0xB8}}) {
        SCOPED_TRACE(std::to_string(c.nim) + (c.rules.readAsDetected ? " scanner" : " receiver"));
        Rig rig;
        rig.demod.DemodAddress = c.demod;
        sim::SimSTV6111 sim(0xC0, 16000);
        rig.bus.attachTuner(sim, 0xC0);
        hw::TunerChip* chip = rig.ops.TunerOf(Nim(c.nim));
        std::uint32_t actual = 0;
        ASSERT_TRUE(chip->WriteFrequency(0xC0, 1234561, actual));
        rig.bus.log.clear();
        ASSERT_TRUE(chip->ReadSynthFrequency(0xC0, 0, c.rules));
        const auto reads = rig.bus.of(Txn::TunerRead);
        ASSERT_EQ(reads.size(), 5u);  // registers 3 to 7
        for (const Txn& t : reads) EXPECT_EQ(t.opened, c.opened);
    }
}

// The STV6120's second filter is calibrated as the scanner's register access does it: the filter
// register is read again before its bit 7 is set; the first keeps the value it wrote.
TEST(TunerChipInterface, Stv6120SecondFilterRereadsItsRegister) {
    struct Case {
        int synth;
        std::uint8_t filterRegister;
        int reads;
    };
    for (const Case c : {Case{0, 6, 1}, Case{1, 16, 2}}) {
        SCOPED_TRACE(c.synth);
        Rig rig;
        rig.demod.DemodAddress = 0xD2;
        sim::SimSTV6120 sim(0xC0);
        rig.bus.attachTuner(sim, 0xC0);
        std::uint8_t set = 0;
        ASSERT_TRUE(rig.ops.TunerOf(Nim(5))->WriteSynthBandWidth(0xC0, c.synth, 36, set));
        EXPECT_EQ(rig.bus.readsOf(0xC0, c.filterRegister), c.reads);
        EXPECT_EQ(sim.reg(c.filterRegister) & 0x80, 0x80);
        EXPECT_EQ(sim.basebandBandwidthKHz(c.synth + 1), 36000.0);
    }
}

// A failed bandwidth write is logged in each program's wording: the receiver has its own for the
// STB6100 and takes the chip's line elsewhere.
TEST(TunerChipInterface, BandwidthFailureWordingPerProgram) {
    Rig rig;
    const struct {
        hw::TunerChip* chip;
        const char* receiver;
        const char* scanner;
    } cases[] = {
        {&rig.ops.stb6100(), "Pb writing STB6100 bandwidth", "Pb ecriture STB6100 bandwidth"},
        {&rig.ops.stv6110(), "Pb writting STV6110 bandwidth", "Pb writting STV6110 bandwidth"},
        {&rig.ops.stv6111(hw::Stv6111Tuner::Reach::BehindDualPathChip), "Pb ecriture STV6111 bandwidth",
         "Pb ecriture STV6111 bandwidth"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.chip->Lines().BandWidthWriteFailed(hw::Program::Receiver), c.receiver);
        EXPECT_EQ(c.chip->Lines().BandWidthWriteFailed(hw::Program::Scanner), c.scanner);
    }
}
