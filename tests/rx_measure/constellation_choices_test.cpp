// The constellation's choices written to the receive path's IQCONST and NOSCFG registers and kept
// as the chip has them, the failure texts and the derotator trace kept across measurement ticks,
// the receiver core driven with no window; on the window, the groups' captions and the chip's
// values drawn, the I/Q scope's range, and the trace drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "MeasureSupport.h"
#include "common/receiver/ConstellationCore.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"

namespace {

constexpr std::uint16_t kIqConst = 0xF400;  // path-1 addresses
constexpr std::uint16_t kNosCfg = 0xF401;

// Register helpers of the receive path on the window or the core.
template <class B>
struct Constell : B {
    using B::B;
    std::uint16_t at(std::uint16_t path1Address) {
        return static_cast<std::uint16_t>(path1Address - this->st().PathOffset);
    }
    // The last value written to a register of the receive path since the log was cleared.
    std::optional<std::uint8_t> lastWrite(std::uint16_t path1Address) {
        std::optional<std::uint8_t> v;
        for (const auto& w : this->demod()->writeLog())
            if (w.reg == at(path1Address)) v = w.value;
        return v;
    }
};
using ConstellWindow = Constell<rxmtest::MeasureWindow>;

// The core, started after the write log was cleared.
struct ConstellCore : Constell<rxmtest::MeasureBox<rcvtest::CoreOnBox>> {
    ConstellCore() : Constell(rcvtest::kProBox, /*start=*/false) {
        demod()->clearWriteLog();
        startup = core->StartUp();
    }
    const vortle::rx::MeasurementChoices& choices() { return measurement().choices(); }
    // One group as the operator clicks it.
    void clickMode(int mode) { measurement().chooseConstellation(mode, choices().pointOfMeasure, vortle::rx::Change::Always); }
    void clickPoint(int point) { measurement().chooseConstellation(choices().constellMode, point, vortle::rx::Change::Always); }
    void clickSpeed(int item) { measurement().chooseConstellSpeed(item, vortle::rx::Change::Always); }
};

TEST(ConstellationChoices, StartUpWritesTheDesignItems) {
    ConstellCore w;
    ASSERT_TRUE(w.startup.running());
    EXPECT_EQ(w.lastWrite(kIqConst), std::optional<std::uint8_t>(0x00));  // normal, "Demod output"
    const auto nos = w.lastWrite(kNosCfg);
    ASSERT_TRUE(nos);
    EXPECT_EQ(*nos & 7, 6);  // "2^8"
    EXPECT_EQ(w.choices().nosSpeed, 6);
}

TEST(ConstellationChoices, EachItemWritesItsFieldAndTheChoicesFollowTheChip) {
    ConstellCore w;
    ASSERT_TRUE(w.startup.running());

    // Point of measure n is IQCONST bits 4..0, the mode bits 6..5; bit 7 is written as 0.
    w.demod()->setReg(w.at(kIqConst), 0x80);
    struct Case {
        int mode, point;
        std::uint8_t reg;
    } cases[] = {
        {0, 1, 0x01}, {0, 2, 0x02}, {0, 3, 0x03}, {0, 4, 0x04}, {0, 5, 0x05}, {0, 6, 0x06}, {0, 7, 0x07},
        {0, 8, 0x08}, {1, 8, 0x28}, {2, 8, 0x48}, {3, 8, 0x68}, {3, 0, 0x60}, {0, 0, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.point));
        w.demod()->clearWriteLog();
        // One group changes per step, as an operator would click it.
        if (w.choices().constellMode != c.mode) w.clickMode(c.mode);
        else w.clickPoint(c.point);
        EXPECT_EQ(w.lastWrite(kIqConst), std::optional<std::uint8_t>(c.reg));
        EXPECT_EQ(w.demod()->reg(w.at(kIqConst)), c.reg);
        EXPECT_EQ(w.choices().constellMode, c.mode);
        EXPECT_EQ(w.choices().pointOfMeasure, c.point);
    }

    // The speed is NOSCFG bits 2..0; the other bits are kept.
    w.demod()->setReg(w.at(kNosCfg), 0xA9);
    for (int item : {0, 1, 2, 3, 4, 5, 7, 6}) {
        SCOPED_TRACE(item);
        w.demod()->clearWriteLog();
        w.clickSpeed(item);
        EXPECT_EQ(w.lastWrite(kNosCfg), std::optional<std::uint8_t>(static_cast<std::uint8_t>(0xA8 | item)));
        EXPECT_EQ(w.choices().nosSpeed, item);
    }
    EXPECT_FALSE(w.logged("problem changing constell speed"));
    EXPECT_FALSE(w.logged("problem changing constell mode or point of measure"));
}

TEST(ConstellationChoices, ShowingTheChipWritesNothingAndAnUnlistedPointChoosesNoItem) {
    ConstellCore w;
    ASSERT_TRUE(w.startup.running());
    w.demod()->setReg(w.at(kNosCfg), 0x13);                // speed 3
    w.demod()->setReg(w.at(kIqConst), (2 << 5) | 12);      // mode 2, point 12: not in the list
    w.demod()->clearWriteLog();
    w.measurement().AfficheConstellSpeed();
    w.measurement().AfficheConstellModeAndPointOfMeasure();
    EXPECT_TRUE(w.demod()->writeLog().empty());
    EXPECT_EQ(w.choices().nosSpeed, 3);
    EXPECT_EQ(w.choices().constellMode, 2);
    EXPECT_EQ(w.choices().pointOfMeasure, -1);
    // A new mode keeps the chip's point.
    w.clickMode(1);
    EXPECT_EQ(w.lastWrite(kIqConst), std::optional<std::uint8_t>((1 << 5) | 12));
    EXPECT_EQ(w.choices().pointOfMeasure, -1);
}

TEST(ConstellationChoices, AFailedWriteIsLoggedAndTheChoiceIsTheChips) {
    ConstellCore w;
    ASSERT_TRUE(w.startup.running());
    w.demod()->setReg(w.at(kNosCfg), 0x16);
    w.demod()->setReg(w.at(kIqConst), 0x00);

    w.demod()->failWriteAt(1);
    w.clickSpeed(2);
    EXPECT_TRUE(w.logged("problem changing constell speed"));
    EXPECT_EQ(w.demod()->reg(w.at(kNosCfg)), 0x16);
    EXPECT_EQ(w.choices().nosSpeed, 6);  // back to what the chip has

    w.clickPoint(5);
    EXPECT_TRUE(w.logged("problem changing constell mode or point of measure"));
    EXPECT_EQ(w.choices().pointOfMeasure, 0);

    // When the read-back fails too, the choice stays the operator's.
    w.demod()->failReadsOf(w.at(kIqConst));
    w.clickMode(3);
    EXPECT_EQ(w.choices().constellMode, 3);
    w.demod()->clearReadFailures();
    w.demod()->clearWriteFailure();
}

// The groups carry their captions and draw the chip's values; showing the chip runs no handler
// (no register written).
TEST(ConstellationChoicesWindow, GroupsShowTheChipWithTheirCaptions) {
    ConstellWindow w;
    w.start();
    receiver::Measurement& m = w.m();
    EXPECT_EQ(m.RgNOSspeed->ItemIndex(), 6);
    EXPECT_EQ(m.RgConstellMode->Caption(), "Constell Mode");
    EXPECT_EQ(m.RgNOSspeed->Caption(), "NOS speed");
    w.demod()->setReg(w.at(kNosCfg), 0x13);
    w.demod()->setReg(w.at(kIqConst), (2 << 5) | 12);
    w.demod()->clearWriteLog();
    w.frm->core().measurement().AfficheConstellSpeed();
    w.frm->core().measurement().AfficheConstellModeAndPointOfMeasure();
    EXPECT_TRUE(w.demod()->writeLog().empty());
    EXPECT_EQ(m.RgNOSspeed->ItemIndex(), 3);
    EXPECT_EQ(m.RgConstellMode->ItemIndex(), 2);
    EXPECT_EQ(m.RgPointMeasure->ItemIndex(), -1);
    // A click on a group writes the chip.
    m.RgConstellMode->setItemIndex(1);
    EXPECT_EQ(w.lastWrite(kIqConst), std::optional<std::uint8_t>((1 << 5) | 12));
}

TEST(ConstellationChoices, OscilloscopeScaleFollowsTheCheckBox) {
    ConstellWindow w;
    receiver::Measurement& m = w.m();
    EXPECT_TRUE(m.CBoxOscilloScale->Checked());
    EXPECT_FALSE(m.CBoxOscilloScale->isVisibleTo(w.frm.get()));
    struct Case {
        bool checked;
        int max, grid;
    } cases[] = {{false, 256, 25}, {true, 128, 13}, {false, 256, 25}};
    for (const Case& c : cases) {
        m.CBoxOscilloScale->setChecked(c.checked);  // its handler
        EXPECT_EQ(m.zScope1->Max(), c.max) << c.checked;
        EXPECT_EQ(m.zScope1->GridYstep(), c.grid) << c.checked;
    }
    // Applied as it stands by the full initialisation and the re-configuration.
    m.zScope1->setMax(250);
    m.setOscilloScale();
    EXPECT_EQ(m.zScope1->Max(), 256);
}

TEST(DerotatorTrace, TicksAddToOneTraceUntilTheStartUpClearsIt) {
    ConstellCore w;
    ASSERT_TRUE(w.startup.running());
    w.core->panels.settings = true;
    w.core->expert().setExpertOn(true);
    const vortle::rx::DerotTrace& trace = w.core->constellation().trace();
    for (int n = 1; n <= 3; ++n) {
        w.measurement().tick();
        EXPECT_EQ(trace.Count(), n);
        EXPECT_EQ(trace.Sample(trace.Last()), w.st().CarrierDeviation);
    }
    // Cleared: the next tick sets the trace up again.
    w.st().DerotTraceReady = false;
    w.measurement().tick();
    EXPECT_EQ(trace.Count(), 1);
    // With the expert panel off the trace is kept as it is.
    w.core->expert().setExpertOn(false);
    w.measurement().tick();
    EXPECT_EQ(trace.Count(), 1);
}

// The window draws the core's trace: its centre line once a tick has stepped it.
TEST(DerotatorTraceWindow, TheTickDrawsTheTrace) {
    ConstellWindow w;
    w.start();
    receiver::Layout& l = w.frm->layout();
    l.ExpertOnOffClick();
    ASSERT_TRUE(w.frm->PanelReglages->isVisibleTo(w.frm.get()));
    w.tick();
    EXPECT_EQ(w.frm->core().constellation().trace().Count(), 1);
    const QImage img = l.ImageTrace->pixmap().toImage();
    ASSERT_EQ(img.size(), QSize(236, 128));
    const QColor highlight = w.frm->palette().color(QPalette::Highlight);
    EXPECT_EQ(img.pixelColor(118, 10), highlight);
    EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::black));
}

}  // namespace
