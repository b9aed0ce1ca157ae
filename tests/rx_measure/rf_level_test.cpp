// The RF-level display's automatic baseband gain on a single-path NIM (type 1, bar 0..8): one step
// up when AGC2 is above its ceiling or AGC1 below its floor + 100, one step down when AGC1 is above
// its ceiling, never past the bar's ends, nothing with "Auto" unchecked. The receiver core is driven
// with no window.
#include <gtest/gtest.h>

#include "MeasureSupport.h"
#include "common/receiver/ExpertCore.h"
#include "sim/chips/tuners/TunerChipBase.h"

namespace {

const std::string kType1Box = rxmtest::type1Box();

TEST(MeasureRfLevel, AutomaticBaseBandGainFollowsTheThresholds) {
    rxmtest::MeasureCore w(kType1Box);
    ASSERT_TRUE(w.startup.running());
    ASSERT_EQ(hw::NimNumber(w.st().NimState), 1);
    vortle::rx::ExpertControls& x = w.core->expert().controls();
    ASSERT_EQ(x["TbarBaseBandGain"].max(), 8);
    // AGC1 (AGCIQIN) reads 0x4040 = 16448, AGC2 (AGC2I) 0x3030 = 12336.
    for (std::uint16_t r : {0xF40E, 0xF40F}) w.demod()->setReg(r, 0x40);
    for (std::uint16_t r : {0xF436, 0xF437}) w.demod()->setReg(r, 0x30);

    struct Case {
        const char* what;
        std::uint16_t agc2Ceiling, agc1Ceiling, agc1Floor;
        int from, to;
        bool autoGain = true;
    };
    const Case cases[] = {
        {"inside the thresholds", 20000, 30000, 10000, 3, 3},
        {"AGC2 above its ceiling", 12000, 30000, 10000, 3, 4},
        {"already at the top", 12000, 30000, 10000, 8, 8},
        {"AGC1 above its ceiling", 20000, 16000, 10000, 3, 2},
        {"AGC1 above its ceiling at the bottom", 20000, 16000, 10000, 0, 0},
        {"AGC1 below its floor + 100", 20000, 30000, 16400, 3, 4},
        {"up, then down again", 12000, 16000, 10000, 3, 3},
        {"Auto unchecked", 12000, 30000, 10000, 3, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.st().Agc2Ceiling = c.agc2Ceiling;
        w.st().Agc1Ceiling = c.agc1Ceiling;
        w.st().Agc1Floor = c.agc1Floor;
        w.measurement().setAutoGain(c.autoGain);
        x.change("TbarBaseBandGain", c.from);
        w.tick();
        EXPECT_EQ(x.value("TbarBaseBandGain"), c.to);
        EXPECT_EQ(w.snap().agc1, "16448");
    }
}

// Ticking or clearing "Auto" sets the tuner's gain from the bar, as moving the bar does.
TEST(MeasureRfLevel, AutoBoxSetsTheTunersGain) {
    rxmtest::MeasureCore w(kType1Box);
    ASSERT_TRUE(w.startup.running());
    auto* tuner = dynamic_cast<sim::TunerChipBase*>(w.box->chip("tuner"));
    ASSERT_NE(tuner, nullptr);
    const bool was = w.measurement().choices().autoGain;
    for (bool on : {!was, was}) {
        const int before = tuner->writeCount();
        w.measurement().setAutoGain(on);
        EXPECT_GT(tuner->writeCount(), before) << (on ? "ticked" : "cleared");
    }
}

}  // namespace
