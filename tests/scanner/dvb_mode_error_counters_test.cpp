// The DVB-mode choice puts the error counters in the standard's form (the type choice, the event
// count, the gauge's caption, the LDPC count) and applies that choice to the chip, whatever the
// operator had chosen before; with the bus thread as in place (the chip work there, the form shown
// here once it is done).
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

class ScannerDvbModeChoice : public ::testing::TestWithParam<bool> {};

TEST_P(ScannerDvbModeChoice, PutsTheErrorCountersInTheStandardsFormAndAppliesIt) {
    TickedWindow w(GetParam(), false);
    ASSERT_TRUE(w.ready());
    const auto choose = [&w](int item) {
        w.usb.reset();
        w.frm->receivePanel()->DVBmodeRg->setItemIndex(item);
        ASSERT_TRUE(testsupport::Drained(*w.frm->busWorker(), vortle::MainThreadCalls::instance()));
        if (GetParam()) {
            EXPECT_EQ(w.usb.transfers(), 0u) << "the choice used the bus on the window's thread";
        }
    };
    scanner::ReceivePanel& panel = *w.frm->receivePanel();
    scanner::ReceiveMeasurement& m = w.m();
    panel.Select2ModRg->setItemIndex(0);  // blind
    // The operator's own choices, which the DVB-mode choice replaces.
    m.ErrTypeGroupDVBS->setItemIndex(3);
    m.ErrTypeGroupDVBS2->setItemIndex(0);
    m.NbrOfEventGrp->setItemIndex(5);

    w.demod()->clearWriteLog();
    choose(1);  // DVB-S2
    EXPECT_TRUE(shown(m.ErrTypeGroupDVBS2));
    EXPECT_FALSE(shown(m.ErrTypeGroupDVBS));
    EXPECT_EQ(m.ErrTypeGroupDVBS2->ItemIndex(), 2);
    EXPECT_EQ(m.NbrOfEventGrp->ItemIndex(), 1);
    EXPECT_EQ(m.StVber->text(), "LDPC");
    EXPECT_TRUE(shown(m.NbErr3Txt));
    EXPECT_EQ(lastErrorType(w), vortle::display::ErrorControlValue(2, 1));

    w.demod()->clearWriteLog();
    choose(0);  // DVB-S
    EXPECT_TRUE(shown(m.ErrTypeGroupDVBS));
    EXPECT_FALSE(shown(m.ErrTypeGroupDVBS2));
    EXPECT_EQ(m.ErrTypeGroupDVBS->ItemIndex(), 1);
    EXPECT_EQ(m.NbrOfEventGrp->ItemIndex(), 0);
    EXPECT_EQ(m.StVber->text(), "Vber");
    EXPECT_FALSE(shown(m.NbErr3Txt));
    EXPECT_EQ(lastErrorType(w), vortle::display::ErrorControlValue(1, 0));
}

INSTANTIATE_TEST_SUITE_P(BusThread, ScannerDvbModeChoice, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "threaded" : "in_place"; });

}  // namespace
