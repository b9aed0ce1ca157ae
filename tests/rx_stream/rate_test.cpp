// The transport-stream rate displays: the expected rate from the signal's parameters and the rate
// measured by the demodulator's packet counter with the source "Demod".
#include <gtest/gtest.h>

#include <QLabel>

#include "RxStreamSupport.h"
#include "receiver/StreamIntake.h"
#include "receiver/StreamRate.h"

using namespace receiver;

namespace {

constexpr std::uint16_t kP2 = 0x200;  // the receive path of the box's STV0910

struct RateWindow : rxstream::StreamWindow {
    RateWindow() : rxstream::StreamWindow(rcvtest::kProBox, {}, rxstream::BindStub) { start(); }
    StreamRate& r() { return frm->stream().rate(); }
    std::string shown() const { return find<QLabel>("TSbitrateTxt")->text().toStdString(); }
};

}  // namespace

TEST(StreamRate, DemodSourceShowsThePacketCounterRateOnlyNearTheExpectedRate) {
    RateWindow w;
    auto* groupS2 = w.find<controls::TRadioGroup>("ErrTypeGroupDVBS2");
    w.r().TSdisplayModeRg->setItemIndex(3);
    EXPECT_TRUE(w.frm->TmrfaitMesureTSrate->isActive());
    ASSERT_NE(groupS2, nullptr);
    EXPECT_EQ(groupS2->ItemIndex(), 15);
    EXPECT_FALSE(groupS2->isEnabled());

    struct Case {
        const char* what;
        std::uint8_t errcnt12, errcnt11;
        double expectedKbps;
        const char* text;  // TSbitrateTxt after the tick
    } cases[] = {
        // 0x10FF packets in the window (ERRCNT10 reads back the 0xFF the tick wrote):
        // 4351 x 0.0314321 = 136.76 packets/s = 205.689 kb/s.
        {"inside the window", 0x00, 0x10, 200, "205.689kb/s"},
        {"20 % of the expected rate: kept", 0x00, 0x10, 1000, "205.689kb/s"},
        {"counter overflow bit: count 0", 0x80, 0x40, 400, "205.689kb/s"},
        {"more than 1000 kb/s, with separators", 0x00, 0x80, 1500, "1,561.127kb/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.demod()->setReg(0xF599 - kP2, c.errcnt12);
        w.demod()->setReg(0xF59A - kP2, c.errcnt11);
        w.frm->state().ExpectedTSBitrate = c.expectedKbps;
        w.find<controls::TzGradBtn>("zGradBtn1")->OnClick();
        EXPECT_EQ(w.demod()->reg(0xF59B - kP2), 0xFF);
        EXPECT_EQ(w.shown(), c.text);
    }

    // Back to a byte-count source: the timer stops and the counter choice returns.
    w.r().TSdisplayModeRg->setItemIndex(0);
    EXPECT_FALSE(w.frm->TmrfaitMesureTSrate->isActive());
    EXPECT_TRUE(groupS2->isEnabled());
    EXPECT_EQ(w.find<controls::TRadioGroup>("ErrTypeGroupDVBS")->ItemIndex(), 1);
}

TEST(StreamRate, ExpectedRateIsShownAndLoggedWithTheDebugPanel) {
    RateWindow w;
    w.frm->PanelDebug->setVisible(true);
    const double rate = w.frm->core().measurement().ComputedTSBitrate(2000, 2, false, "3/4", 3, true);
    EXPECT_NEAR(rate, 4355.05, 0.01);
    EXPECT_EQ(w.find<QLabel>("ComputedTSBitrateTxt")->text().toStdString(), "4,355.051kb/s");
    EXPECT_TRUE(rcvtest::InOrder(w.memo(), {"PLFRAME_length= 66582", "DFL= 48328"}));
    // DVB-S, then a code rate DVB-S does not have: the last DVB-S rate stands.
    EXPECT_NEAR(w.frm->core().measurement().ComputedTSBitrate(27500, 1, false, "1/2", 2, false), 25343.1, 0.1);
    EXPECT_NEAR(w.frm->core().measurement().ComputedTSBitrate(27500, 1, false, "9/10", 2, false), 25343.1, 0.1);
}
