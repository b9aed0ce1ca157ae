// The scanner's register operations against a plain simulated demodulator whose registers the
// test sets: the values formed, the registers written, and where they stop.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "common/box/BoxHardware.h"
#include "hwaccess/demod/DemodStatus.h"
#include "platform/MessageSink.h"
#include "scanner/ScannerRegisterAccess.h"
#include "scanner/ScannerStartup.h"
#include "tests/box/BoxTestSupport.h"

using namespace scanner;
using W = sim::SimDemodulator::Write;

namespace {

struct Bus : boxtest::SimulatedBox {
    platform::RecordingMessageSink messages;
    vortle::box::BoxState st;
    vortle::box::BoxHardware hw;
    sim::SimDemodulator* chip;

    explicit Bus(const char* address = "0xD2")
        : SimulatedBox(std::string("[box]\nmodel = pro\n[chip demod]\ntype = demodulator\nidentity = 0x51\naddress = ") +
                       address + "\n"),
          hw(*ftdi, messages, clock, hw::I2cProfile::TwoPhase()) {
        EXPECT_EQ(ScannerStartup(hw, st, messages, {}).Run().kind, StartupOutcome::Kind::Ready);
        chip = demod();
        chip->clearWriteLog();
    }
    void set(std::uint16_t r, std::uint8_t v) { chip->setReg(r, v); }
};

}  // namespace

TEST(ScannerRegisters, PathReadersFormTheirValuesFromSingleReads) {
    Bus b;
    hw::StvDemod& d = b.hw.demod;
    // Path 2 registers: path-1 address minus 0x200.
    b.set(0xF46B - 0x200, 0xFF);
    b.set(0xF46C - 0x200, 0xFE);
    std::int32_t timing = 0;
    ASSERT_TRUE(GetTimingLockP(d, timing, 0x200));
    EXPECT_EQ(timing, -2);

    b.set(0xF599, 0xFF);  // bit 7 is not part of the count
    b.set(0xF59A, 0x02);
    b.set(0xF59B, 0x03);
    b.set(0xF59D, 0x01);
    b.set(0xF59E, 0x00);
    b.set(0xF59F, 0x10);
    std::uint32_t c1 = 0, c2 = 0;
    ASSERT_TRUE(GetErrorCountersP(d, c1, c2, 0));
    EXPECT_EQ(c1, 0x7F0203u);
    EXPECT_EQ(c2, 0x010010u);

    // Carrier offset: a negative CFR gives a positive offset; the shift rounds towards minus
    // infinity before the sign is turned (-8437.5 -> -8438 -> 8438).
    b.set(0xF44C, 0xF0);
    b.set(0xF44D, 0x00);
    b.set(0xF44E, 0x00);
    std::int32_t offset = 0;
    ASSERT_TRUE(GetCarrierOffsetP(d, hw::NimType::STV0910At0xD2, offset, 0));
    EXPECT_EQ(offset, 8438);
    ASSERT_TRUE(GetCarrierOffsetP(d, hw::NimType::STV0903At0xD0, offset, 0));
    EXPECT_EQ(offset, 3750);  // the single-path clock

    b.set(0xF583, 0x10);
    b.set(0xF584, 0x00);
    std::uint32_t bitRate = 0;
    ASSERT_TRUE(GetTSBitrateP(d, hw::NimType::STV0903At0xD0, bitRate, 0));
    EXPECT_EQ(bitRate, 15000000u);  // 60 MHz / 16384 x 4096
    // The dual-path chip's counter runs on its own master clock (135 MHz at start).
    ASSERT_TRUE(GetTSBitrateP(d, hw::NimType::STV0910At0xD2, bitRate, 0));
    EXPECT_EQ(bitRate, 33750000u);

    struct SpeedCase {
        std::uint8_t tsspeed, divn;
        std::uint32_t want;
    };
    const SpeedCase speeds[] = {{0x20, 0x00, 540000000u / 0x20}, {0x24, 0x40, 540000000u / 4 / 4},
                                {0x00, 0x00, 7}, {0x10, 0x80, 7}};
    for (const SpeedCase& c : speeds) {
        b.set(0xF580, c.tsspeed);
        b.set(0xF579, c.divn);
        std::uint32_t speed = 7;
        std::uint8_t ts = 0;
        ASSERT_TRUE(GetTSSpeedP(d, speed, ts, 0));
        EXPECT_EQ(ts, c.tsspeed);
        EXPECT_EQ(speed, c.want) << int(c.tsspeed) << " " << int(c.divn);
    }

    b.set(0xF56A, (12 << 2) | 0x03);
    std::string name;
    std::uint8_t modcod = 0, flags = 0;
    ASSERT_TRUE(GetModcodName(d, name, modcod, flags, 0));
    EXPECT_EQ(modcod, 12);
    EXPECT_EQ(flags, 3);
    EXPECT_EQ(name, "3/5 8PSK");
    EXPECT_EQ(ModcodName(0), "DummyPL");
    EXPECT_EQ(ModcodName(28), "9/10 32APSK");
    EXPECT_EQ(ModcodName(29), "");
}

TEST(ScannerRegisters, SymbolRateProgrammingOfEachPath) {
    Bus b;
    hw::StvDemod& d = b.hw.demod;
    std::uint32_t init = 0;
    ASSERT_TRUE(SetSymbolRateScan(d, 2000, 20, init));
    // 2 MS/s at 135 MHz: 2e6 x 512 / (135e6 >> 7).
    EXPECT_EQ(init, SymbolRateCode(2000000, 135000000, 6000008));
    EXPECT_EQ(init, 971u);
    const std::uint32_t up = SymbolRateCode(2400000, 135000000, 6000001);
    const std::uint32_t low = SymbolRateCode(1600000, 135000000, 6000001);
    EXPECT_EQ(b.chip->writeLog(),
              (std::vector<W>{{0xF45E, std::uint8_t(init >> 8)}, {0xF45F, std::uint8_t(init & 0xFF)},
                              {0xF460, std::uint8_t(up >> 8)}, {0xF461, std::uint8_t(up & 0xFF)},
                              {0xF462, std::uint8_t(low >> 8)}, {0xF463, std::uint8_t(low & 0xFF)}}));

    // Path 2 at the low-rate clock: the upper limit saturates at 0x7FFF.
    b.chip->clearWriteLog();
    d.MasterClockDual = 67500000;
    ASSERT_TRUE(SetSymbolRateP2Scanner(d, 45000, 60, init));
    d.MasterClockDual = 135000000;
    ASSERT_EQ(b.chip->writeLog().size(), 6u);
    EXPECT_EQ(b.chip->writeLog()[0].reg, 0xF25E);
    EXPECT_EQ(b.chip->writeLog()[2], (W{0xF260, 0x7F}));
    EXPECT_EQ(b.chip->writeLog()[3], (W{0xF261, 0xFF}));

    // A low rate held at its floor (65 kS/s at 135 MHz).
    b.chip->clearWriteLog();
    ASSERT_TRUE(SetSymbolRateScan(d, 60, 2, init));
    const std::uint32_t floor = SymbolRateCode(65000, 135000000, 6000001);
    EXPECT_EQ(b.chip->writeLog()[4], (W{0xF462, std::uint8_t(floor >> 8)}));
    EXPECT_EQ(b.chip->writeLog()[5], (W{0xF463, std::uint8_t(floor & 0xFF)}));

    // Too high a rate is refused before any write.
    b.chip->clearWriteLog();
    EXPECT_FALSE(SetSymbolRateScan(d, 45001, 20, init));
    EXPECT_TRUE(b.chip->writeLog().empty());

    // Read back: SFR = 0x01000000 at 135 MHz gives 135e6 / 256; timing deviation from TMGREG.
    for (std::uint16_t r = 0xF464; r <= 0xF46A; ++r) b.set(static_cast<std::uint16_t>(r - 0x200), 0);
    b.set(0xF464 - 0x200, 0x01);
    b.set(0xF46A - 0x200, 0x00);  // T = 0 counts as 1
    std::uint32_t rate = 0;
    std::int32_t dev = 0;
    std::uint8_t s3, s2, s1, s0;
    ASSERT_TRUE(GetSymbolRateP2Scanner(d, rate, dev, s3, s2, s1, s0));
    EXPECT_EQ(s3, 1);
    EXPECT_EQ(rate, (135000000u >> 16) * 256u + ((256u * (135000000u & 0xFFFF)) >> 16));
    EXPECT_EQ(dev, static_cast<std::int32_t>(std::nearbyint(rate / 16777216.0 / 32.0)));
}

TEST(ScannerRegisters, AttenuatorTableAndWrites) {
    EXPECT_EQ(AttenuatorLevel(60000), 40 - 630);
    EXPECT_EQ(AttenuatorLevel(51800), 40 - 630);
    EXPECT_EQ(AttenuatorLevel(51799), 50 - 630);
    EXPECT_EQ(AttenuatorLevel(1299), 680 - 630);
    EXPECT_EQ(AttenuatorLevel(0), 680 - 630);
    Bus b;
    std::int32_t level = 0;
    ASSERT_TRUE(SetAttenuator(b.hw.demod, 36702, level, 0x200));
    EXPECT_EQ(level, 450 - 630);
    EXPECT_EQ(b.chip->writeLog(), (std::vector<W>{{0xF20E, 36702 >> 8}, {0xF20F, 36702 & 0xFF}}));
}

TEST(ScannerRegisters, LowRateModeOnlyForDualPathTypesAndAtTheDetectedAddress) {
    {
        Bus b("0xD6");
        ASSERT_EQ(b.st.NimState, hw::NimType::STV0910At0xD6);
        ASSERT_TRUE(SetLowSymbolRateModeScan(b.hw.demod, b.st.NimState, true));
        EXPECT_EQ(b.hw.demod.MasterClockDual, 67500000u);
        EXPECT_EQ(b.chip->reg(0xF1B4), 9);
        EXPECT_EQ(b.chip->reg(0xF1B6), 0x02);
        EXPECT_EQ(b.chip->reg(0xF410) & 0x08, 0x08);
        EXPECT_EQ(b.chip->reg(0xF210) & 0x08, 0x08);
        ASSERT_TRUE(SetLowSymbolRateModeScan(b.hw.demod, b.st.NimState, false));
        EXPECT_EQ(b.hw.demod.MasterClockDual, 135000000u);
        EXPECT_EQ(b.chip->reg(0xF1B4), 18);
        EXPECT_EQ(b.chip->reg(0xF410) & 0x08, 0x08);  // left as it was
    }
    {
        Bus b;
        EXPECT_FALSE(SetLowSymbolRateModeScan(b.hw.demod, hw::NimType::STV0903At0xD0, true));
        EXPECT_TRUE(b.chip->writeLog().empty());
        EXPECT_EQ(b.hw.demod.MasterClockDual, 135000000u);
    }
}

// The scanner's pair readers read path 2's registers one by one and give what the shared readers
// give for the same registers (levels, tables and waits are theirs).
TEST(ScannerRegisters, PairReadersAgreeWithTheSharedReaders) {
    Bus b;
    hw::StvDemod& d = b.hw.demod;
    const hw::NimType nim = hw::NimType::STV0910At0xD2;
    b.set(0xF40E - 0x200, 0x2A);  // AGCIQIN1:0
    b.set(0xF40F - 0x200, 0x51);
    b.set(0xF436 - 0x200, 0x03);  // AGC2I1:0
    b.set(0xF437 - 0x200, 0x9C);
    b.set(0xF484 - 0x200, 0x01);  // NNOSPLHT1:0
    b.set(0xF485 - 0x200, 0x40);
    b.set(0xF42D - 0x200, 87);    // AGC2REF

    std::uint16_t raw = 0, rawShared = 0;
    std::int32_t level = 0, levelShared = 0;
    ASSERT_TRUE(GetAGCIQInP(d, nim, raw, level, 0x200));
    ASSERT_TRUE(hw::GetAGCIQIn(d, nim, rawShared, levelShared, 0x200));
    EXPECT_EQ(raw, 0x2A51);
    EXPECT_EQ(raw, rawShared);
    EXPECT_EQ(level, levelShared);

    std::uint16_t a = 0, aShared = 0;
    std::uint32_t hmax = 0, hmaxShared = 0;
    std::int32_t hmin = 0, hminShared = 0, g = 0, gShared = 0;
    ASSERT_TRUE(GetAGC2LevelP(d, nim, 1000, 87, a, hmax, hmin, g, 0x200));
    ASSERT_TRUE(hw::GetAGC2Level(d, nim, 1000, 87, aShared, hmaxShared, hminShared, gShared, 0x200));
    EXPECT_EQ(a, 0x039C);
    EXPECT_EQ(std::tie(a, hmax, hmin, g), std::tie(aShared, hmaxShared, hminShared, gShared));

    std::uint16_t mean = 0, meanShared = 0;
    std::int32_t cn = -1, cnShared = -1;
    ASSERT_TRUE(GetMERFromNNOSPLHTP(d, mean, cn, 0x200));
    ASSERT_TRUE(hw::GetMERFromNNOSPLHT2(d, meanShared, cnShared, 0x200));
    EXPECT_EQ(mean, 0x0140);
    EXPECT_EQ(std::tie(mean, cn), std::tie(meanShared, cnShared));

    // A failed read ends the pair reader with false.
    b.box->unplug();
    EXPECT_FALSE(GetAGCIQInP(d, nim, raw, level, 0x200));
}
