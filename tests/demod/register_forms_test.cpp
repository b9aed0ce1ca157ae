// The demodulator operations in the receiver's and the scanner's forms: the same registers give the
// same values whichever way they are transferred, and where a form changes a limit, a conversion
// or a rounding, the result changes with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodFormulas.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/demod/RegisterForms.h"
#include "tests/support/NimNumbers.h"
#include "tests/support/ScriptedRegisterFile.h"

namespace {

using namespace hw;
using demodtest::FakeChipBus;
using demodtest::Transfer;

struct Rig {
    FakeChipBus bus;
    StvDemod demod{bus};
    Rig() {
        // Path 2's registers (path-1 address - 0x200) hold distinct values.
        demod.DemodAddress = 0xD2;
        for (std::uint16_t r = 0xF200; r < 0xF400; ++r) bus.set(r, static_cast<std::uint8_t>(r * 7 + 3), 0xD2);
    }
    // "r" single reads, "R" multi-register reads, with their first register.
    std::string transfers() const {
        std::string s;
        char b[16];
        for (const Transfer& t : bus.log) {
            std::snprintf(b, sizeof b, "%c%04X ", t.kind, static_cast<unsigned>(t.reg));
            s += b;
        }
        return s;
    }
};

// Each reader on path 2: one transfer or single reads in address order, and the same values.
TEST(RegisterForms, PairsAndRunsGiveTheSameValuesInEitherTransfer) {
    struct Row {
        const char* name;
        std::function<std::string(StvDemod&, PairRead)> read;  // the values read, as text
        const char* oneTransfer;
        const char* singleReads;
    };
    const Row rows[] = {
        {"power I/Q",
         [](StvDemod& d, PairRead how) {
             std::uint8_t i = 0, q = 0;
             EXPECT_TRUE(GetPowerIQ(d, i, q, 0x200, how));
             return std::to_string(i) + "," + std::to_string(q);
         },
         "RF20A ", "rF20A rF20B "},
        {"noise data",
         [](StvDemod& d, PairRead how) {
             std::uint8_t h = 0, l = 0;
             EXPECT_TRUE(GetNoiseData(d, h, l, 0x200, how));
             return std::to_string(h) + "," + std::to_string(l);
         },
         "RF28A ", "rF28A rF28B "},
        {"timing lock",
         [](StvDemod& d, PairRead how) {
             std::int16_t v = 0;
             EXPECT_TRUE(GetTimingLock(d, v, 0x200, how));
             return std::to_string(v);
         },
         "RF26B ", "rF26B rF26C "},
        {"carrier offset",
         [](StvDemod& d, PairRead how) {
             std::int32_t v = 0;
             EXPECT_TRUE(GetCarrierOffset(d, Nim(5), v, 0x200, how));
             return std::to_string(v);
         },
         "RF24C ", "rF24C rF24D rF24E "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig one, singles;
        const std::string a = row.read(one.demod, PairRead::OneTransfer);
        const std::string b = row.read(singles.demod, PairRead::TwoSingleReads);
        EXPECT_EQ(a, b);
        EXPECT_EQ(one.transfers(), row.oneTransfer);
        EXPECT_EQ(singles.transfers(), row.singleReads);
    }
}

TEST(RegisterForms, ErrorCountersInEitherOrderCountTheSame) {
    Rig receiver, scanner;
    std::uint32_t r1 = 0, r2 = 0, s1 = 0, s2 = 0;
    ASSERT_TRUE(GetErrorCounters(receiver.demod, r1, r2, 0x200));
    ASSERT_TRUE(GetErrorCounters(scanner.demod, s1, s2, 0x200, kScannerRegisters.errorCounters));
    EXPECT_EQ(r1, s1);
    EXPECT_EQ(r2, s2);
    EXPECT_EQ(receiver.transfers(), "rF399 rF39B rF39A rF39D rF39F rF39E ");
    EXPECT_EQ(scanner.transfers(), "rF399 rF39A rF39B rF39D rF39F rF39E ");
}

// The scanner's lower limit keeps 32 kS/s where the receiver's keeps 22 kS/s (master clock at or
// below 100 MHz); above that clock both keep 65 kS/s.
TEST(RegisterForms, SymbolRateWindowFloorFollowsTheForm) {
    struct Row {
        const char* name;
        SymbolRateWindowForm form;
        std::uint32_t clock, rateKs;
        std::uint64_t lowRate;  // S/s the lower limit is written for
    };
    const Row rows[] = {
        {"receiver, low-rate clock", {}, 67500000, 40, 22000},
        {"scanner, low-rate clock", kScannerRegisters.window, 67500000, 40, 32000},
        {"receiver, normal clock", {}, 135000000, 40, 65000},
        {"scanner, normal clock", kScannerRegisters.window, 135000000, 40, 65000},
        {"either, above the floors", kScannerRegisters.window, 67500000, 100, 50000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.demod.MasterClockDual = row.clock;
        std::uint32_t init = 0;
        ASSERT_TRUE(SetSymbolRateWindow(rig.demod, row.rateKs, 50, init, 0x200, row.form));
        const std::uint32_t low = *SfrWindowValue(row.lowRate, row.clock, true);
        EXPECT_EQ(rig.bus.get(0xF262, 0xD2), (low >> 8) & 0x7F);
        EXPECT_EQ(rig.bus.get(0xF263, 0xD2), low & 0xFF);
    }
}

TEST(RegisterForms, ConversionLimitsAndDeviationRoundingFollowTheForm) {
    // Between 6000001 and 6000007 S/s the scanner's SFRINIT still takes the finer conversion.
    const std::uint32_t clock = 135000000;
    EXPECT_EQ(SfrWindowValue(6000004, clock, true, kScannerRegisters.window.initFinerBelow),
              static_cast<std::uint32_t>(std::nearbyint(6000004.0 * 512 / (clock >> 7))));
    EXPECT_EQ(SfrWindowValue(6000004, clock, true, SymbolRateWindowForm{}.initFinerBelow),
              static_cast<std::uint32_t>(std::nearbyint(6000004.0 * 64 / (clock >> 10))));

    // R / (2^24 div T) = 16.5: the integer quotient rounds 16/32 to even, the real one rounds up.
    struct Row {
        std::uint32_t rate;
        std::int32_t tmgreg;
        std::int32_t integerStep, realStep, product;
    };
    const Row rows[] = {
        {1081344, 256, 0, 1, 1},
        {1081344, -256, 0, -1, -1},
        {30000000, 1024, 57, 57, 57},
        {5000000, 0, 0, 0, 0},  // T = 0 counts as 1 (the product form takes it as it is)
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.rate) + " " + std::to_string(r.tmgreg));
        EXPECT_EQ(TimingDeviationOf(TimingDeviationForm::IntegerStep, r.rate, r.tmgreg), r.integerStep);
        EXPECT_EQ(TimingDeviationOf(TimingDeviationForm::RealStep, r.rate, r.tmgreg), r.realStep);
        EXPECT_EQ(TimingDeviationOf(TimingDeviationForm::Product, r.rate, r.tmgreg), r.product);
    }
}

// The scanner's stream clock derives from 135 MHz whatever the master clock, and TSDIVN is read
// even when TSSPEED is 0.
TEST(RegisterForms, StreamClockFromTheFixedOrTheNimsMasterClock) {
    struct Row {
        const char* name;
        StreamClockForm form;
        std::uint8_t tsspeed;
        std::optional<std::uint32_t> clock;
        const char* transfers;
    };
    const Row rows[] = {
        {"receiver", {}, 0x20, 4u * 67500000 / 0x20, "rF380 rF379 "},
        {"scanner", kScannerRegisters.streamClock, 0x20, 540000000u / 0x20, "rF380 rF379 "},
        {"receiver, no speed", {}, 0, std::nullopt, "rF380 "},
        {"scanner, no speed", kScannerRegisters.streamClock, 0, std::nullopt, "rF380 rF379 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.demod.MasterClockDual = 67500000;  // the low-rate clock
        rig.bus.set(0xF380, row.tsspeed, 0xD2);
        rig.bus.set(0xF379, 0x00, 0xD2);
        std::uint8_t ts = 0;
        std::optional<std::uint32_t> clock = 1;
        ASSERT_TRUE(GetTSSpeed(rig.demod, Nim(5), ts, clock, 0x200, row.form));
        EXPECT_EQ(ts, row.tsspeed);
        EXPECT_EQ(clock, row.clock);
        EXPECT_EQ(rig.transfers(), row.transfers);
    }
}

}  // namespace
