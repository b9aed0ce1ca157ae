// Every control the operator works on the scanner's window and its debug view, worked as the
// operator works it (a click, an item chosen, a value typed and entered) with the bus thread held:
// its handler returns without a USB transfer on the window's thread, without waiting for the bus
// thread, and the window's thread waits on the clock for none of its work (nor for the results
// it is handed back). The controls are found by walking the windows' widgets, so one added later
// is swept too.
#include <gtest/gtest.h>

#include <QApplication>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "scanner/CalibrationPanel.h"
#include "scanner/DebugPanel.h"
#include "scanner/Player.h"
#include "tests/scanner/ReceiveTickWindow.h"
#include "tests/support/OperatorControls.h"

namespace {

using scannertest::TickedWindow;
using testsupport::Control;

// Controls the sweep leaves alone, and why.
const std::map<std::string, const char*> kNotDriven = {
    {"ScanBtnQuitter", "quits the program"},
    {"OuvrirBtn", "opens a file dialog"},
};

TEST(ScannerWindowThreadSweep, EveryOperatorControlMakesNoTransferOnTheWindowsThread) {
    TickedWindow w(true, true, true);
    ASSERT_TRUE(w.ready());
    scanner::TfrmMain& frm = *w.frm;
    vortle::MainThreadCalls& calls = vortle::MainThreadCalls::instance();
    // The calibration write's question answered "Cancel".
    frm.calibrationPanel()->confirm = [](const std::string&) { return false; };
    scannertest::ClickBox(frm.switchPanel()->DebugViewChk);
    ASSERT_TRUE(testsupport::Drained(*frm.busWorker(), calls));
    ASSERT_NE(frm.debugView(), nullptr);

    std::vector<Control> controls = testsupport::operatorControls(frm);
    for (Control& c : testsupport::operatorControls(*frm.debugView())) controls.push_back(std::move(c));
    std::set<std::string> names;
    for (const Control& c : controls) names.insert(c.name);
    for (const auto& [name, why] : kNotDriven) EXPECT_TRUE(names.contains(name)) << name << " is no control of the window";
    // The walk reaches the receive panel's, the sweep's and the debug view's controls.
    for (const char* name : {"mskFrequency", "LowSRcheck", "ScanPauseBtn", "ScanAGCmodeRg", "ScanAGC1refBar"})
        EXPECT_TRUE(names.contains(name)) << name << " was not found";

    int swept = 0;
    for (const Control& c : controls) {
        if (kNotDriven.contains(c.name)) continue;
        ASSERT_FALSE(frm.state().Destroyed) << "the window went before '" << c.name << "'";
        SCOPED_TRACE(std::string(c.kind) + " '" + c.name + "'");
        const testsupport::WorkedHeld r = testsupport::workHeld(
            c, *frm.busWorker(), calls, w.usb, w.waits, [&] { return testsupport::Drained(*frm.busWorker(), calls); });
        ASSERT_TRUE(r.held);
        ASSERT_TRUE(r.settled);
        ++swept;
        EXPECT_EQ(r.transfers, 0u) << "USB transfers on the window's thread";
        EXPECT_FALSE(r.waitedForBus) << "the window's thread waited for the bus thread";
        EXPECT_EQ(r.waitedMicros, 0) << "microseconds waited on the window's thread";
    }
    EXPECT_GT(swept, 100);
}

}  // namespace
