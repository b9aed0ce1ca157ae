// The record and UDP switches of the scanner's window act on its stream thread: the recorder is
// armed and disarmed, the UDP output switched on and off.
#include <gtest/gtest.h>

#include "scanner/DebugPanel.h"
#include "scanner/ReceivePanel.h"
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

// The frequency copy takes the LNB offset's sign from the receive path's controls state, whatever
// the sign button's caption reads.
TEST(ScannerWindowSwitches, FrequencyCopyUsesTheOffsetSignOfTheState) {
    scannertest::WindowOnBox w(sim::Scenario::builtinText("default"));
    w.start();
    scanner::ReceivePanel& rp = *w.frm->receivePanel();
    scanner::ReceiveControls& c = rp.controlValues();
    scanner::ReceiveState& rs = rp.receiveState();
    w.frm->state().CalibrationPPM = 0;
    w.frm->receiveMeasurement()->lockState().CarrierOffsetP2 = 0;
    rs.AskedIF = 0;
    rs.ReceiveTunerFreqRead = 10741500;
    rp.MskLNBOffset->setText("09750000");
    c.offsetText = "09750000";
    struct Case {
        bool minus;
        const char* caption;
        const char* frequency;
    };
    for (const Case& k : {Case{true, "+", "20491500"}, Case{false, "-", "00991500"}}) {
        c.minusSign = k.minus;
        rp.OffsetSignBtn->setText(k.caption);
        w.frm->switchPanel()->CopyFreqBtn->click();
        EXPECT_EQ(c.frequencyText, k.frequency) << k.caption;
    }
}
