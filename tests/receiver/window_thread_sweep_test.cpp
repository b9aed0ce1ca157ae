// Every control the operator works, on the main window and on the expert panels, worked as the
// operator works it (a click, an item chosen, a value typed and entered) with the receiver's bus
// thread held: its handler returns without a USB transfer on the window's thread, and the window's
// thread waits on the clock for none of its work (nor for the results it is handed back). The
// controls are found by walking the window's widgets, so one added later is swept too.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "receiver/ImageSwitch.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"
#include "tests/support/OperatorControls.h"

using namespace bustest;
using testsupport::Control;

namespace {

// Controls the sweep leaves alone, and why.
const std::map<std::string, const char*> kNotDriven = {
    {"BtnQuitter", "quits the program"},
    {"RecordOnOffBtn", "starts a recording to disk"},
};

// Waits on the window's thread that are no bus work, in microseconds, and what they are.
const std::map<std::string, std::pair<std::int64_t, const char*>> kOwnWaits = {
    {"ResetGraphBtn", {110000, "the player stopped and played again, with the player's pauses"}},
};

}  // namespace

TEST(WindowThreadSweep, EveryOperatorControlMakesNoTransferOnTheWindowsThread) {
    RunningWindow r(rcvtest::kProBox);
    ASSERT_TRUE(r.started());
    // The window shown with every panel, the expert ones among them.
    r.w.frm->show();
    QApplication::setActiveWindow(r.w.frm.get());
    for (QWidget* p : {r.w.frm->PanelCommandesTuner, r.w.frm->PanelReglages, r.w.frm->PanelDecodage,
                       r.w.frm->PanelInstruments, r.w.frm->PanelDebug})
        p->show();
    ASSERT_TRUE(r.settle());

    const std::vector<Control> controls = testsupport::operatorControls(
        *r.w.frm, [](QWidget* w) { return qobject_cast<receiver::TImageSwitch*>(w) != nullptr; });
    // The lists name controls the walk finds (a control renamed or gone leaves them).
    std::set<std::string> names;
    for (const Control& c : controls) names.insert(c.name);
    for (const auto& [name, why] : kNotDriven) EXPECT_TRUE(names.contains(name)) << name << " is no control of the window";
    // The walk reaches the tuning's, the measurement's and the expert panels' controls.
    for (const char* name : {"mskFrequency", "DVBmodeRg", "Onesearch", "DopplerCheckbox", "RestPurcentBtn", "AGC2RefBar"})
        EXPECT_TRUE(names.contains(name)) << name << " was not found";

    const auto begun = std::chrono::steady_clock::now();
    int swept = 0;
    for (const Control& c : controls) {
        if (kNotDriven.contains(c.name)) continue;
        SCOPED_TRACE(std::string(c.kind) + " '" + c.name + "'");
        const testsupport::WorkedHeld got = testsupport::workHeld(c, r.bus(), r.calls(), r.windowUsb(),
                                                                  *r.w.windowWaits, [&] { return r.settle(); });
        ASSERT_TRUE(got.held);
        ASSERT_TRUE(got.settled);
        ++swept;
        EXPECT_EQ(got.transfers, 0u) << "USB transfers (or EEPROM reads) on the window's thread";
        EXPECT_FALSE(got.waitedForBus) << "the window's thread waited for the bus thread";
        const auto own = kOwnWaits.find(c.name);
        EXPECT_EQ(got.waitedMicros, own == kOwnWaits.end() ? 0 : own->second.first)
            << "microseconds waited on the window's thread";
    }
    std::printf("%d controls swept in %lld ms\n", swept,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - begun)
                                           .count()));
}
