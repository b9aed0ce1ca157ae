// The DVB-mode choice puts the error counters in the standard's form (the type choice, the event
// count, the gauge's caption, the LDPC count) and applies that choice to the chip, whatever the
// operator had chosen before; with the bus thread as in place (the chip work there, the form shown
// here once it is done). The C/N display's form follows the standard read and the mode chosen.
#include <gtest/gtest.h>

#include <optional>
#include <string>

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

namespace {

// The raw noise value at the head of NoiseTxt ("%d U,CNR= ...").
int shownNoiseValue(const QLabel* noise) { return noise->text().section(' ', 0, 0).toInt(); }

// A path-2 register pair as the chip holds it.
int pairOnPath2(TickedWindow& w, std::uint16_t path1High) {
    const auto at = [](std::uint16_t r) { return static_cast<std::uint16_t>(r - hw::reg::kPath2Offset); };
    return w.demod()->reg(at(path1High)) << 8 | w.demod()->reg(at(static_cast<std::uint16_t>(path1High + 1)));
}

}  // namespace

// The receive path's C/N takes the DVB-S2 form (the NNOSPLHT estimate, " S2") while the standard
// read is DVB-S2, the DVB-S2 mode is chosen or the error figure reads "LDPC", else the DVB-S form
// (the NNOSDATAT estimate, no " S2"): the chip's standard against the mode chosen once the chip
// locked in "Auto"; in place and with the bus thread.
TEST(ScannerReceiveCn, receive_cn_follows_the_chosen_dvb_mode) {
    struct Row {
        const char* carrier;
        std::uint32_t kHz, srKs;
        int mode;  // DVBmodeRg: 0 DVB-S, 1 DVB-S2, 2 Auto
        bool s2;
    };
    const Row rows[] = {
        {"DVB-S", 1255000, 1500, 2, false}, {"DVB-S", 1255000, 1500, 0, false},
        {"DVB-S", 1255000, 1500, 1, true},  {"DVB-S2", 1268000, 2000, 2, true},
        {"DVB-S2", 1268000, 2000, 0, false}, {"DVB-S2", 1268000, 2000, 1, true},
    };
    for (const bool busThread : {false, true}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.carrier) + " carrier, mode " + std::to_string(r.mode) +
                         (busThread ? ", bus thread" : ", in place"));
            TickedWindow w(busThread, false);
            ASSERT_TRUE(w.ready());
            scanner::ReceivePanel& panel = *w.frm->receivePanel();
            scanner::ReceiveMeasurement& m = w.m();
            panel.DVBmodeRg->setItemIndex(2);
            w.tune(r.kHz, r.srKs);
            for (int i = 0; i < 30 && !w.locked(); ++i) ASSERT_TRUE(w.tick());
            ASSERT_TRUE(w.locked());
            ASSERT_EQ(m.DemodStateTxt->text().toStdString(), r.carrier);

            panel.DVBmodeRg->setItemIndex(r.mode);
            for (int i = 0; i < 10; ++i) ASSERT_TRUE(w.tick());
            const QString noise = m.NoiseTxt->text();
            EXPECT_EQ(noise.endsWith(" S2"), r.s2) << noise.toStdString();
            EXPECT_EQ(shownNoiseValue(m.NoiseTxt), pairOnPath2(w, r.s2 ? hw::reg::NNOSPLHT1 : hw::reg::NNOSDATAT1))
                << noise.toStdString();
        }
    }
}
