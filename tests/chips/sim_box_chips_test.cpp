// The chips built from a scenario by their registered factories and reached through the whole
// path: MPSSE engine, simulated bridge, pin-level bus, the demodulator's repeater.
#include <gtest/gtest.h>

#include <memory>

#include "hwaccess/D2xxI2C.h"
#include "hwaccess/I2cTransactions.h"
#include "hwaccess/displays/Digole.h"
#include "hwaccess/displays/Ssd1306.h"
#include "hwaccess/tuners/TunerOps.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "sim/chips/displays/SimDigole.h"
#include "sim/chips/displays/SimSsd1306.h"
#include "sim/chips/tuners/SimTuners.h"
#include "tests/support/NimNumbers.h"

namespace {

// The names after "chip" are the keys that rig.box->chip() looks up below. The lna sits at 0xCE,
// where ReadLNARegisters2 finds it, while nothing answers at 0xC8. Its gain_code 31 and gain_step
// 3 are the same pair that reads as 10.0 dB in the amplifier test of the tuner operations.
const char* kScenario = R"(
[box]
model = v2
[bridge]
description = MiniVortlex
serial = VX1
[chip tuner]
type = stv6120
behind = demod
[chip lna]
type = stvvglna
address = 0xCE
behind = demod
gain_code = 31
gain_step = 3
[chip demod]
type = stv0910
[chip oled]
type = ssd1306
[chip panel]
type = digole
)";

// Members are constructed in declaration order, not in the order of the initializer list. So clock
// exists before box takes it, and sink exists before ft takes it. Each later layer takes the one
// before it: library over box, ft over library, engine over ft, bus over engine, demod over bus,
// ops over demod. Reordering the declarations would hand out references to objects not yet built.
struct BoxRig {
    BoxRig()
        : box(std::make_shared<sim::SimBox>(sim::Scenario::parse(kScenario), clock,
                                            sim::SimBox::Options{true, nullptr, nullptr})),
          lib(box),
          ft(lib, sink),
          engine(ft, clock, hw::I2cProfile::ThreePhase()),
          bus(engine),
          demod(bus),
          ops(demod) {
        // These steps run only after every member is built. EXPECT failures here do not abort the
        // constructor, so a test goes on with a half-opened channel and fails at its own checks.
        EXPECT_EQ(ft.OpenFTDeviceA(0), platform::FT_OK);
        engine.setChannelOpen(hw::Channel::A, true);
        engine.setClockDivisor(149);
        EXPECT_TRUE(engine.InitI2CMaster());
        // The tuner and amplifier calls in the tests reach their chips through this demodulator
        // address. It is the same 0xD2 that the NIM type 5 rows of the other tuner tests use.
        demod.DemodAddress = 0xD2;
    }
    platform::VirtualClock clock;
    std::shared_ptr<sim::SimBox> box;
    sim::SimFtdiLibrary lib;
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ft;
    hw::D2xxI2C engine;
    hw::I2cTransactions bus;
    hw::StvDemod demod;
    hw::TunerOps ops;
};

TEST(SimBoxChips, TunerAndAmplifierBehindTheRepeater) {
    BoxRig rig;
    auto* tuner = dynamic_cast<sim::SimSTV6120*>(rig.box->chip("tuner"));
    ASSERT_NE(tuner, nullptr);
    // DetectTuner returns the first tuner register that does not read 0xFF. Here that is 0x70.
    EXPECT_EQ(rig.ops.DetectTuner(Nim(5), 0xC0), 0x70);
    ASSERT_TRUE(rig.ops.InitSTV6120(0xC0));
    std::uint32_t actual = 0, read = 0;
    ASSERT_TRUE(rig.ops.WriteSTV6120Frequency(0xC0, 1234567, actual));
    EXPECT_EQ(actual, 1234567u);
    // loFrequencyKHz is a double, so it is compared within half a kHz.
    EXPECT_NEAR(tuner->loFrequencyKHz(1), 1234567, 0.5);
    EXPECT_TRUE(tuner->locked(1));
    ASSERT_TRUE(rig.ops.ReadSTV6120Frequency1(0xC0, read));
    EXPECT_EQ(read, 1234567u);
    std::uint8_t bw = 0;
    ASSERT_TRUE(rig.ops.WriteSTV6120BandWidth(0xC0, 20, bw));
    EXPECT_EQ(tuner->basebandBandwidthKHz(1), 20000.0);

    // The scenario puts the amplifier only at 0xCE, so the probe at 0xC8 finds nothing and returns
    // 0xFF.
    EXPECT_EQ(rig.ops.DetectLNA(Nim(6), 0xC8), 0xFF);
    double gain = 0;
    ASSERT_TRUE(rig.ops.ReadLNARegisters2(0xCE, gain));
    EXPECT_DOUBLE_EQ(gain, 10.0);
    // The whole sequence, from detection through bandwidth and amplifier read, wrote no message to
    // the sink.
    EXPECT_TRUE(rig.sink.texts().empty());
}

TEST(SimBoxChips, DisplaysOnTheNimBus) {
    BoxRig rig;
    auto* oled = dynamic_cast<sim::SimSsd1306*>(rig.box->chip("oled"));
    auto* panel = dynamic_cast<sim::SimDigole*>(rig.box->chip("panel"));
    ASSERT_NE(oled, nullptr);
    ASSERT_NE(panel, nullptr);
    hw::Ssd1306 driver(rig.bus, 0x78);
    ASSERT_TRUE(driver.InitSSD1306());
    ASSERT_TRUE(driver.SSD1306WriteText(0, 1, "A", 1));
    EXPECT_TRUE(oled->displayOn());
    // The driver wrote one character at column 0 of page 1, and the simulated controller holds it
    // in its page memory.
    EXPECT_EQ(oled->pageByte(1, 1), 0x7E);
    EXPECT_FALSE(hw::Ssd1306(rig.bus, 0x7A).SSD1306Command(0xAF));  // nothing at 0x7A

    hw::DigoleDisplay digole(rig.bus);
    ASSERT_TRUE(digole.DigoleInit());
    digole.DigolePrintText("Tuner1");
    // The panel records each printed string; only the one printed line is there.
    EXPECT_EQ(panel->texts(), (std::vector<std::string>{"Tuner1"}));
}

}  // namespace
