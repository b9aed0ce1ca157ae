// Symbol-rate entry: validation, the low-symbol-rate box, ranges and their register bits, ring
// capacity, tuner bandwidth, scan width, and the low-symbol-rate mode's clock change.
#include <gtest/gtest.h>

#include "common/tuning/SymbolRate.h"
#include "tests/support/ScriptedRegisterFile.h"
#include "tests/support/NimNumbers.h"

using namespace vortle::tuning;

// The minimum is 65000 except on the dual-path types in low-rate mode. There it is 25000, or 22000
// when the third argument is set.
TEST(SymbolRateEntry, MinimumPerNimTypeAndMode) {
    EXPECT_EQ(MinSymbolRateFor(Nim(1), true, true), 65000u);  // single-path types keep 65 kS/s
    EXPECT_EQ(MinSymbolRateFor(Nim(5), false, false), 65000u);
    EXPECT_EQ(MinSymbolRateFor(Nim(5), true, false), 25000u);
    EXPECT_EQ(MinSymbolRateFor(Nim(7), true, true), 22000u);
    // 66 kS/s passes, 60 does not; in the low mode of type 5, 20 kS/s does not either.
    EXPECT_GE(66000u, MinSymbolRateFor(Nim(1), false, false));
    EXPECT_LT(60000u, MinSymbolRateFor(Nim(1), false, false));
    EXPECT_LT(20000u, MinSymbolRateFor(Nim(5), true, false));
    // Leading zeros parse; an embedded space rejects the whole entry.
    EXPECT_EQ(ParseSymbolRateKs("00333"), 333u);
    EXPECT_FALSE(ParseSymbolRateKs("3 3"));
}

// Type 5 checks the box below 80 kS/s, unchecks it above 2 MS/s, and keeps it as it was in
// between. On type 1, a checked box also forces SrMax item 2 and is disabled below 180 kS/s and
// above 6.5 MS/s. Unchecked, type 1 is enabled at 500 kS/s but not at 27.5 MS/s. Under the scanner
// rules the box is checked below 65 kS/s and enabled from 65 kS/s, and single-path types are left
// alone.
TEST(SymbolRateEntry, LowSymbolRateBox) {
    const LowSrBox on{true, true, false}, off{false, true, false};
    struct Row {
        const char* name;
        int nim;
        std::uint32_t sr;
        LowSrBox before;
        bool scanner;
        bool checked, enabled, force2;
    } rows[] = {
        {"type 5 below 80 kS/s switches on", 5, 79000, off, false, true, false, false},
        {"type 5 333 kS/s keeps on", 5, 333000, on, false, true, true, false},
        {"type 5 333 kS/s keeps off", 5, 333000, off, false, false, true, false},
        {"type 5 above 2 MS/s switches off", 5, 2001000, on, false, false, true, false},
        {"type 1 66 kS/s switches on", 1, 66000, off, false, true, false, true},
        {"type 1 checked at 180 kS/s stays enabled", 1, 180000, on, false, true, true, true},
        {"type 1 checked below 180 kS/s disabled", 1, 179000, on, false, true, false, true},
        {"type 1 checked above 6.5 MS/s switches off", 1, 6501000, on, false, false, false, false},
        {"type 1 unchecked 500 kS/s enabled", 1, 500000, off, false, false, true, false},
        {"type 1 unchecked 27.5 MS/s disabled", 1, 27500000, off, false, false, false, false},
        {"scanner: 64 kS/s switches on", 5, 64000, off, true, true, false, false},
        {"scanner: 65 kS/s enables, keeps on", 5, 65000, on, true, true, true, false},
        {"scanner: single-path types untouched", 1, 66000, off, true, false, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The scanner and the receiver use different rule tables on the same function.
        const LowSrBox b = LowSrBoxFor(Nim(r.nim), r.sr, r.before, r.scanner ? kScannerLowSrRules : kReceiverLowSrRules);
        EXPECT_EQ(b.checked, r.checked);
        EXPECT_EQ(b.enabled, r.enabled);
        EXPECT_EQ(b.forceSrMaxItem2, r.force2);
    }
}

// Type 1 in normal mode gives item 2 up to 12 MS/s, 1 up to 25 MS/s, and 0 above. Low-rate mode on
// the dual-path types drops the first threshold to 6 MS/s.
TEST(SymbolRateEntry, TuningRangeAndItsModeBits) {
    EXPECT_EQ(SrMaxTuningItem(333000, Nim(5), false), 2);
    EXPECT_EQ(SrMaxTuningItem(12000000, Nim(1), false), 2);
    EXPECT_EQ(SrMaxTuningItem(12000001, Nim(1), false), 1);
    EXPECT_EQ(SrMaxTuningItem(25000001, Nim(1), false), 0);
    EXPECT_EQ(SrMaxTuningItem(6000001, Nim(5), true), 1);
    EXPECT_EQ(SrMaxTuningItem(12000001, Nim(5), true), 0);
    EXPECT_EQ(SrMaxTuningItem(6000001, Nim(1), true), 2);  // the low thresholds are the dual-path types'

    // Worked register values: 0xFF with range 2 loses only bit 4 (0xEF), and 0x00 with range 0 and
    // the flag becomes 0x11.
    EXPECT_EQ(DmdcfgmdWithRange(0xFF, 2, false), 0xEF);
    EXPECT_EQ(DmdcfgmdWithRange(0x00, 0, true), 0x11);
    EXPECT_EQ(DmdcfgmdForSearch(0x59, true, 2, false), 0x4F);
    EXPECT_EQ(DmdcfgmdForSearch(0xDD, false, 1, true), 0xDA);
}

// Path 2 at offset 0x200 holds the range register at 0xF214. Starting from 0xD9, range 2 with the
// flag gives 0xDB, which is both returned and left in the register.
TEST(SymbolRateEntry, RangeIsWrittenOnTheReceivePath) {
    demodtest::FakeChipBus bus;
    hw::StvDemod demod(bus);
    demod.DemodAddress = 0xD2;
    demod.PathOffset = 0x200;
    bus.set(0xF214, 0xD9, 0xD2);
    EXPECT_EQ(WriteSymbolRateRange(demod, 2, true), 0xDB);
    EXPECT_EQ(bus.get(0xF214, 0xD2), 0xDB);

    // When the register read fails, nothing is written and the result is empty.
    bus.failing = {0xF214};
    bus.log.clear();
    EXPECT_FALSE(WriteSymbolRateRange(demod, 0, false));
    EXPECT_TRUE(bus.writes().empty());
}

// Ring capacity drops from 125 at 500 kS/s to 83 at 501 and stops at 9360. Scan width falls from
// item 6 below 125 kS/s to 0 from 5 MS/s. The bandwidth bar stays 0 up to 2 MS/s, and type 2 sits
// one step below type 1 at 27.5 MS/s.
TEST(SymbolRateEntry, RingCapacityBandwidthAndScanWidth) {
    struct Row {
        std::uint32_t sr;
        std::uint16_t ring;
        int bw1, bw2;
        int scan;
    } rows[] = {
        {66, 16, 0, 0, 6},     {124, 31, 0, 0, 6},    {125, 31, 0, 0, 5},     {333, 83, 0, 0, 4},
        {500, 125, 0, 0, 3},   {501, 83, 0, 0, 3},    {2000, 333, 0, 0, 1},   {5000, 833, 1, 0, 0},
        {27500, 9166, 26, 25, 0}, {30000, 9360, 29, 28, 0}, {99999, 9360, 31, 31, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(AnalysisRingCapacity(r.sr), r.ring) << r.sr;
        EXPECT_EQ(BandwidthBarPosition(r.sr, Nim(1)), r.bw1) << r.sr;
        EXPECT_EQ(BandwidthBarPosition(r.sr, Nim(2)), r.bw2) << r.sr;
        EXPECT_EQ(ScanWidthItem(r.sr), r.scan) << r.sr;
    }
    // The dual-STV6111 board counts from 10 MHz, as type 1 does, not from the STV6111's 12.
    EXPECT_EQ(BandwidthBarPosition(27500, Nim(7), 44), 26);
    // The stream source is forced only above 4000 kS/s.
    EXPECT_FALSE(StreamSourceForced(4000));
    EXPECT_TRUE(StreamSourceForced(4001));
}

// The writes for path 2 of type 5 land on the absolute block 0xF25E..0xF263; type 1 writes
// 0xF45E..0xF463.
TEST(SymbolRateEntry, SymbolRateRegistersByPath) {
    demodtest::FakeChipBus bus;
    hw::StvDemod demod(bus);
    demod.DemodAddress = 0xD2;
    demod.PathOffset = 0x200;
    EXPECT_TRUE(ProgramSymbolRate(demod, Nim(5), 333, false));
    ASSERT_FALSE(bus.writes().empty());
    for (const auto& w : bus.writes()) EXPECT_TRUE(w.reg >= 0xF25E && w.reg <= 0xF263) << std::hex << w.reg;

    bus.log.clear();
    demod.DemodAddress = 0xD0;
    demod.PathOffset = 0;
    EXPECT_TRUE(ProgramSymbolRate(demod, Nim(1), 27500, true));
    ASSERT_FALSE(bus.writes().empty());
    for (const auto& w : bus.writes()) EXPECT_TRUE(w.reg >= 0xF45E && w.reg <= 0xF463) << std::hex << w.reg;
    // 46000 kS/s is refused.
    EXPECT_FALSE(ProgramSymbolRate(demod, Nim(1), 46000, false));  // beyond the demodulator
}

// On type 5, turning the mode on sets the dual clock to 45 MHz and turning it off restores 135 MHz
// with a 65000 minimum. The third argument lowers the minimum to 22000, and the AGC2 bar changes
// with the last argument (87, 211, 56).
TEST(LowSymbolRateMode, ClockMinimumAndAgcReference) {
    demodtest::FakeChipBus bus;
    hw::StvDemod demod(bus);
    demod.DemodAddress = 0xD2;
    demod.PathOffset = 0x200;

    const LowSrModeResult on = ApplyLowSymbolRateMode(demod, Nim(5), true, false, 2);
    EXPECT_TRUE(on.ok);
    EXPECT_EQ(demod.MasterClockDual, 45000000u);
    EXPECT_EQ(on.minSymbolRate, 25000u);
    EXPECT_EQ(on.agc2RefBar, 87);
    EXPECT_EQ(ApplyLowSymbolRateMode(demod, Nim(5), true, true, 0).minSymbolRate, 22000u);
    EXPECT_EQ(ApplyLowSymbolRateMode(demod, Nim(5), true, true, 0).agc2RefBar, 211);

    const LowSrModeResult off = ApplyLowSymbolRateMode(demod, Nim(5), false, false, 0);
    EXPECT_EQ(demod.MasterClockDual, 135000000u);
    EXPECT_EQ(off.minSymbolRate, 65000u);
    EXPECT_EQ(off.agc2RefBar, 56);

    demod.DemodAddress = 0xD0;
    demod.PathOffset = 0;
    // Type 1 keeps the 60 MHz clock and reports no new minimum.
    const LowSrModeResult single = ApplyLowSymbolRateMode(demod, Nim(1), true, false, 1);
    EXPECT_TRUE(single.ok);
    EXPECT_EQ(demod.MasterClock, 60000000u);
    EXPECT_FALSE(single.minSymbolRate);  // single-path types keep their minimum
    EXPECT_EQ(single.agc2RefBar, 56);

    // The failing register stays set for both calls below.
    bus.failing = {0xF1B6};  // the clock change fails: the handler ends
    EXPECT_FALSE(ApplyLowSymbolRateMode(demod, Nim(1), false, false, 1).ok);
    EXPECT_FALSE(ApplyLowSymbolRateMode(demod, Nim(0), true, false, 1).ok);
}
