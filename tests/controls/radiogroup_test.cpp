/*
 * Tests the radio group control through a fixture that gives it five items and counts every
 * OnClick signal. The tests then drive the control in two ways: from code, with setItemIndex,
 * setItems and setColumns, and by clicking its buttons. Each test compares the resulting index,
 * which buttons are checked and the click count.
 */
#include "controls/RadioGroup.h"

#include "ControlsTestSupport.h"

#include <QLayout>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace controls;
using namespace ctltest;

namespace {

struct RadioGroupFixture : ::testing::Test {
    void SetUp() override {
        rg.setItems({"125 ms", "200 ms", "300 ms", "Off", "Auto"});
        // The click counter is what lets each test tell which changes run the handler and which
        // stay silent.
        QObject::connect(&rg, &TRadioGroup::OnClick, [this] { ++clicks; });
    }
    // Counts the checked buttons across all current items, so a test can assert that exactly one
    // or none is checked.
    int checkedCount() const {
        int n = 0;
        for (int i = 0; i < rg.Items().size(); ++i) n += rg.Buttons(i)->isChecked() ? 1 : 0;
        return n;
    }
    // Members are built in declaration order, so this must precede rg: a widget cannot be created
    // before the application object exists.
    QApplication& application = app();  // before any widget member
    TRadioGroup rg;
    int clicks = 0;
};

}  // namespace

TEST_F(RadioGroupFixture, IndexFromCodeIsClampedAndChecksOneButton) {
    EXPECT_EQ(rg.ItemIndex(), -1);
    EXPECT_EQ(checkedCount(), 0);
    // Five items give a last index of 4, so 99 is held to 4. Setting the index from code still
    // emits OnClick once.
    rg.setItemIndex(99);
    EXPECT_EQ(rg.ItemIndex(), 4);
    EXPECT_TRUE(rg.Buttons(4)->isChecked());
    EXPECT_EQ(clicks, 1);
    rg.setItemIndex(0);
    EXPECT_TRUE(rg.Buttons(0)->isChecked());
    EXPECT_FALSE(rg.Buttons(4)->isChecked());
    EXPECT_EQ(clicks, 2);
    // Unchecking every item runs no handler (no item was clicked).
    rg.setItemIndex(-5);
    EXPECT_EQ(rg.ItemIndex(), -1);
    EXPECT_EQ(checkedCount(), 0);
    EXPECT_EQ(clicks, 2);
}

TEST_F(RadioGroupFixture, OperatorClicks) {
    rg.show();
    rg.Buttons(2)->click();
    EXPECT_EQ(rg.ItemIndex(), 2);
    EXPECT_EQ(clicks, 1);
    rg.Buttons(3)->click();
    EXPECT_EQ(rg.ItemIndex(), 3);
    EXPECT_FALSE(rg.Buttons(2)->isChecked());
    EXPECT_EQ(clicks, 2);
    // Clicking the checked item changes nothing and runs nothing.
    rg.Buttons(3)->click();
    EXPECT_EQ(rg.ItemIndex(), 3);
    EXPECT_TRUE(rg.Buttons(3)->isChecked());
    EXPECT_EQ(checkedCount(), 1);
    EXPECT_EQ(clicks, 2);
}

TEST_F(RadioGroupFixture, NewItemsKeepAValidIndexWithoutAClick) {
    // Shrinking to two items holds index 4 to the new last index, 1, without another click: clicks
    // stays at the 1 from setItemIndex.
    rg.setItemIndex(4);
    rg.setItems({"A", "B"});
    EXPECT_EQ(rg.ItemIndex(), 1);
    EXPECT_TRUE(rg.Buttons(1)->isChecked());
    EXPECT_EQ(rg.Buttons(2), nullptr);
    EXPECT_EQ(clicks, 1);
    // An empty list leaves no index, and setItemIndex(0) then has nothing to select, so it neither
    // changes the index nor emits a click.
    rg.setItems({});
    EXPECT_EQ(rg.ItemIndex(), -1);
    rg.setItemIndex(0);
    EXPECT_EQ(rg.ItemIndex(), -1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(RadioGroupFixture, ColumnsAreFilledTopToBottom) {
    rg.setColumns(2);  // 5 items: 3 in the first column, 2 in the second
    rg.resize(300, 150);
    rg.show();
    rg.layout()->activate();
    // Button 3 opens the second column, so it shares a row with button 0.
    EXPECT_EQ(rg.Buttons(3)->y(), rg.Buttons(0)->y());
    EXPECT_GT(rg.Buttons(3)->x(), rg.Buttons(0)->x());
    EXPECT_EQ(rg.Buttons(2)->x(), rg.Buttons(0)->x());
    EXPECT_GT(rg.Buttons(2)->y(), rg.Buttons(1)->y());
    // A column count below 1 is held to 1.
    rg.setColumns(0);
    EXPECT_EQ(rg.Columns(), 1);
}
