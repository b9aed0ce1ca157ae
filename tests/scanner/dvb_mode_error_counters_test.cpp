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

    // Each standard's form, chosen in turn (DVB-S2 from the operator's own choices, then DVB-S).
    struct Form {
        int item;  // the DVB-mode choice
        bool s2;
        int typeItem, events;
        const char* caption;
    };
    for (const Form f : {Form{1, true, 2, 1, "LDPC"}, Form{0, false, 1, 0, "Vber"}}) {
        SCOPED_TRACE(f.caption);
        w.demod()->clearWriteLog();
        choose(f.item);
        EXPECT_EQ(shown(m.ErrTypeGroupDVBS2), f.s2);
        EXPECT_EQ(shown(m.ErrTypeGroupDVBS), !f.s2);
        EXPECT_EQ((f.s2 ? m.ErrTypeGroupDVBS2 : m.ErrTypeGroupDVBS)->ItemIndex(), f.typeItem);
        EXPECT_EQ(m.NbrOfEventGrp->ItemIndex(), f.events);
        EXPECT_EQ(m.StVber->text(), f.caption);
        EXPECT_EQ(shown(m.NbErr3Txt), f.s2);
        EXPECT_EQ(lastErrorType(w), vortle::display::ErrorControlValue(f.typeItem, f.events));
    }
}

INSTANTIATE_TEST_SUITE_P(BusThread, ScannerDvbModeChoice, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "threaded" : "in_place"; });

}  // namespace
