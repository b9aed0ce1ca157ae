// The record and UDP switches of the scanner's window act on its stream thread: the recorder is
// armed and disarmed, the UDP output switched on and off.
#include <gtest/gtest.h>

#include "scanner/DebugPanel.h"
#include "scanner/StreamIntake.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"

TEST(ScannerWindowSwitches, record_and_udp_switches_reach_the_stream_thread) {
    scannertest::WindowOnBox w(sim::Scenario::builtinText("default"));
    w.start();
    scanner::SwitchPanel& sw = *w.frm->switchPanel();
    scanner::StreamIntake& stream = w.frm->stream();

    ASSERT_FALSE(stream.recorder().RecordArmed());
    sw.RecordOnOffBtnClick();
    EXPECT_TRUE(stream.recorder().RecordArmed());
    sw.RecordOnOffBtnClick();
    EXPECT_FALSE(stream.recorder().RecordArmed());

    const bool before = stream.udp().OutputOn();
    sw.UDPswitch();
    EXPECT_NE(stream.udp().OutputOn(), before);
    sw.UDPswitch();
    EXPECT_EQ(stream.udp().OutputOn(), before);
}
