// A state set from code runs the control's handler as the operator's change
// does when the value changes, and runs nothing when it does not.
#include "controls/RadioGroup.h"
#include "controls/zLed.h"
#include "controls/zcCheckBox.h"
#include "controls/zcOnOff.h"

#include "ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace controls;
using namespace gdi;
using namespace ctltest;

namespace {
struct CascadeFixture : ::testing::Test {
    void SetUp() override { app(); }
};
}  // namespace

TEST_F(CascadeFixture, CheckBoxCheckedAndState) {
    TzcCheckBox box;  // never shown: the rule holds before the window exists
    int clicks = 0;
    QObject::connect(&box, &TzcCheckBox::OnClick, [&] { ++clicks; });
    box.setChecked(false);
    EXPECT_EQ(clicks, 0);
    box.setChecked(true);
    EXPECT_EQ(clicks, 1);
    box.setChecked(true);
    box.setState(cbChecked);
    EXPECT_EQ(clicks, 1);
    box.setState(cbGrayed);
    EXPECT_EQ(clicks, 2);
    // A grayed box reads unchecked, so Checked := false moves it to unchecked.
    box.setChecked(false);
    EXPECT_EQ(box.State(), cbUnchecked);
    EXPECT_EQ(clicks, 3);
}

TEST_F(CascadeFixture, SwitchOnRunsOnOnOrOnOffButNotOnClick) {
    TzcLightOnOff sw;
    std::vector<std::string> events;
    QObject::connect(&sw, &TzcCustomOnOff::OnOn, [&] { events.push_back("On"); });
    QObject::connect(&sw, &TzcCustomOnOff::OnOff, [&] { events.push_back("Off"); });
    QObject::connect(&sw, &TzcCustomOnOff::OnClick, [&] { events.push_back("Click"); });
    sw.setSwitchOn(false);
    sw.setSwitchOn(true);
    sw.setSwitchOn(true);
    sw.setSwitchOn(false);
    EXPECT_EQ(events, (std::vector<std::string>{"On", "Off"}));
    // A Click that follows neither a press nor a key does nothing.
    sw.Click();
    EXPECT_FALSE(sw.SwitchOn());
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(CascadeFixture, LedLitState) {
    TzLed led;
    int changes = 0;
    QObject::connect(&led, &TzLed::OnChange, [&] { ++changes; });
    led.setLit(false);
    EXPECT_EQ(changes, 0);
    led.setLit(true);
    led.setLit(true);
    EXPECT_EQ(changes, 1);
    // The colour is stored and read back as written.
    led.setLEDColor(TzLed::lctGreen);
    EXPECT_EQ(led.LEDColor(), TzLed::lctGreen);
    EXPECT_EQ(changes, 1);
}

TEST_F(CascadeFixture, RadioGroupItemIndex) {
    TRadioGroup rg;
    rg.setItems({"DVB-S", "DVB-S2", "Auto"});
    int clicks = 0;
    QObject::connect(&rg, &TRadioGroup::OnClick, [&] { ++clicks; });
    rg.setItemIndex(1);
    EXPECT_EQ(clicks, 1);
    rg.setItemIndex(1);
    EXPECT_EQ(clicks, 1);
    rg.setItemIndex(2);
    EXPECT_EQ(clicks, 2);
}
