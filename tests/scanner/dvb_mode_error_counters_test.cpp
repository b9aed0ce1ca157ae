// The DVB-mode choice puts the error counters in the standard's form (the type choice, the event
// count, the gauge's caption, the LDPC count) and applies that choice to the chip, whatever the
// operator had chosen before.
#include <gtest/gtest.h>

#include <optional>

#include "common/display/SignalQuality.h"
#include "hwaccess/regmaps/Registers.h"
#include "tests/scanner/ReceiveTickWindow.h"

namespace {

using scannertest::TickedWindow;

bool shown(const QWidget* w) { return w->isVisibleTo(w->parentWidget()); }

// The last value written to path 2's error-counter type register.
std::optional<std::uint8_t> lastErrorType(TickedWindow& w) {
    std::optional<std::uint8_t> v;
    for (const auto& write : w.demod()->writeLog())
        if (write.reg == hw::reg::OnPath(hw::reg::ERRCTRL1, hw::reg::kPath2Offset)) v = write.value;
    return v;
}

TEST(ScannerDvbModeChoice, PutsTheErrorCountersInTheStandardsFormAndAppliesIt) {
    TickedWindow w(false, false);
    ASSERT_TRUE(w.ready());
    scanner::ReceivePanel& panel = *w.frm->receivePanel();
    scanner::ReceiveMeasurement& m = w.m();
    panel.Select2ModRg->setItemIndex(0);  // blind
    // The operator's own choices, which the DVB-mode choice replaces.
    m.ErrTypeGroupDVBS->setItemIndex(3);
    m.ErrTypeGroupDVBS2->setItemIndex(0);
    m.NbrOfEventGrp->setItemIndex(5);

    w.demod()->clearWriteLog();
    panel.DVBmodeRg->setItemIndex(1);  // DVB-S2
    EXPECT_TRUE(shown(m.ErrTypeGroupDVBS2));
    EXPECT_FALSE(shown(m.ErrTypeGroupDVBS));
    EXPECT_EQ(m.ErrTypeGroupDVBS2->ItemIndex(), 2);
    EXPECT_EQ(m.NbrOfEventGrp->ItemIndex(), 1);
    EXPECT_EQ(m.StVber->text(), "LDPC");
    EXPECT_TRUE(shown(m.NbErr3Txt));
    EXPECT_EQ(lastErrorType(w), vortle::display::ErrorControlValue(2, 1));

    w.demod()->clearWriteLog();
    panel.DVBmodeRg->setItemIndex(0);  // DVB-S
    EXPECT_TRUE(shown(m.ErrTypeGroupDVBS));
    EXPECT_FALSE(shown(m.ErrTypeGroupDVBS2));
    EXPECT_EQ(m.ErrTypeGroupDVBS->ItemIndex(), 1);
    EXPECT_EQ(m.NbrOfEventGrp->ItemIndex(), 0);
    EXPECT_EQ(m.StVber->text(), "Vber");
    EXPECT_FALSE(shown(m.NbErr3Txt));
    EXPECT_EQ(lastErrorType(w), vortle::display::ErrorControlValue(1, 0));
}

}  // namespace
