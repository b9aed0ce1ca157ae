// The tester window on the simulated box: start-up roles, the channel-B watch, GPIO, LNB and LED
// controls read back from the box's pins, the bus set-ups and the NIM test.
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "controls/RadioGroup.h"
#include "sim/chips/SimDemodulator.h"
#include "tests/tester/TesterTestSupport.h"

using namespace testertest;

namespace {

// A Pro2 box: an STV0910 at 0xD2 with an STV6120 reached behind it. The GPIO and LNB B tests use
// it and assert that the model comes up as ModelPro2.
const char* kPro2Box = R"([box]
model = pro2
[chip demod]
type = stv0910
address = 0xD2
[chip tuner]
type = stv6120
behind = demod
)";

}  // namespace

// The default box lists four devices. After start-up, channels 0 and 2 (NIM I2C and external I2C)
// stay open. The TS2 and TS1 FIFOs on channels 1 and 3 are opened and closed again during the
// listing, as the log lines show.
TEST(TesterWindow, tester_starts_on_simulated_box) {
    Tester t;
    const auto lines = t.memo();
    EXPECT_TRUE(InOrder(lines, {"we have found 4 device(s)", "device named: MiniVortlex_Pro_TS2 A",
                                "For NIM I2C, we will use this device", "FT2232H  NIM_I2C is open",
                                "For TS2 transfer, we will use this device", "FT2232H FIFO open for TS2",
                                "FT2232H FIFO closed for TS2", "For External I2C, we will use this device",
                                "FT2232H  external I2C is open", "For TS1 transfer, we will use this device",
                                "FT2232H TS1 FIFO open for TS1", "FT2232H FIFO closed for TS1",
                                "USB driver version: 2.12.24", std::string(62, '=')}));
    EXPECT_EQ(count(lines, ">>>>>>>>>> NO MiniVortlex-Pro connected to USB AUX! <<<<<<<<<<<"), 0);
    EXPECT_TRUE(t.box->isOpen(0));
    EXPECT_FALSE(t.box->isOpen(1));
    EXPECT_TRUE(t.box->isOpen(2));
    EXPECT_FALSE(t.box->isOpen(3));
    EXPECT_TRUE(t.frm->devicePresent());

    // Both buses come up on their own bridges with their own divisors.
    t.find<QPushButton>("NIM_I2CinitBtn")->click();
    // Each set-up programs its own bridge with its own divisor: 74 for the NIM bridge and 149 for
    // the external one. The external set-up drives all eight high lines as outputs at level 0.
    t.find<QPushButton>("Ext_I2CinitBtn")->click();
    EXPECT_TRUE(t.frm->nimBusReady());
    EXPECT_TRUE(t.frm->extBusReady());
    EXPECT_EQ(t.frm->model(), tester::ModelPro);
    EXPECT_EQ(t.nimPins().divisor(), 74);
    EXPECT_EQ(t.extPins().divisor(), 149);
    EXPECT_EQ(t.extPins().highDirection(), 0xFF);
    EXPECT_EQ(t.extPins().highLatch(), 0x00);
    // One divisor word for both buses: the last set-up's value is what the external START reads.
    EXPECT_EQ(t.frm->hardware().ext.clockDivisor(), 149);
    // Running the NIM set-up again brings the shared word back to 74, so its value depends on
    // which set-up ran last.
    t.find<QPushButton>("NIM_I2CinitBtn")->click();
    EXPECT_EQ(t.frm->hardware().ext.clockDivisor(), 74);

    // The NIM bus's chips: the STV0910 and its STV6120.
    ASSERT_TRUE(t.find<QPushButton>("TestNIMBtn")->isEnabled());
    const auto at = t.mark();
    t.find<QPushButton>("TestNIMBtn")->click();
    const auto nim = t.since(at);
    EXPECT_TRUE(InOrder(nim, {"Demodulator Address = $d2", "we get the value = 81", "Demodulator is a STV0910A",
                              "  MiniVortlex-Pro with NIM Serit FTS-4334 detected  ",
                              "Writing demodulator default values ==> OK", "ZeroTuner initialization ==> OK",
                              "Reading STV6120 is OK"}));
    EXPECT_EQ(t.frm->i2cErrors(), 0);
    EXPECT_EQ(t.find<QLabel>("NbI2CerrorsTxt")->text(), "0");
    EXPECT_TRUE(t.messages.texts().empty());

    // Quit: the NIM is reset and every open channel is closed.
    int resets = 0;
    // The observer counts only asserted edges of the reset line, so a release does not add to
    // resets.
    t.box->addResetObserver([&](bool asserted) { resets += asserted ? 1 : 0; });
    t.find<QPushButton>("BtnQuit")->click();
    // Quit asserts the reset once and ends the application once.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(t.ended, 1);
    for (int c = 0; c < 4; ++c) EXPECT_FALSE(t.box->isOpen(c)) << c;
    EXPECT_TRUE(t.messages.texts().empty());
}

// Channel B is already closed at start, yet each click logs the close line again without a message
// box. The count of 3 is the one close from the start-up listing plus one for each click.
TEST(TesterWindow, ClosingAClosedChannelIsSilent) {
    Tester t;
    ASSERT_FALSE(t.box->isOpen(1));
    t.frm->BtnCloseBClick();
    t.frm->BtnCloseBClick();
    EXPECT_TRUE(t.messages.texts().empty());
    EXPECT_EQ(count(t.memo(), "FT2232H FIFO closed for TS2"), 3);
}

TEST(TesterWindow, WatchReopensChannelBAfterReplug) {
    Tester t;
    // The caption is taken first so later checks can see what the watch adds to it.
    const QString caption = t.frm->windowTitle();
    // Channel B was closed again after the listing: the first tick finds it gone, the next opens it.
    t.frm->Timer1Timer();
    EXPECT_FALSE(t.frm->devicePresent());
    t.frm->Timer1Timer();
    EXPECT_TRUE(t.frm->devicePresent());
    EXPECT_TRUE(t.box->isOpen(1));
    // A successful reopen appends the Device B text to the caption rather than replacing it.
    EXPECT_EQ(t.frm->windowTitle(), caption + "D2XX test -OK Device B Present ...");

    // After unplugging, the first tick marks the device gone and disables the log. A second tick
    // while still unplugged keeps it absent.
    t.box->unplug();
    t.frm->Timer1Timer();
    EXPECT_FALSE(t.frm->devicePresent());
    EXPECT_FALSE(t.find<QWidget>("Memo1")->isEnabled());
    t.frm->Timer1Timer();
    EXPECT_FALSE(t.frm->devicePresent());
    t.box->replug();
    t.frm->Timer1Timer();
    EXPECT_TRUE(t.frm->devicePresent());
    EXPECT_TRUE(t.find<QWidget>("Memo1")->isEnabled());
    // Two reopens leave the suffix twice in the caption.
    EXPECT_EQ(t.frm->windowTitle().count("D2XX test -OK Device B Present ..."), 2);
    EXPECT_TRUE(t.messages.texts().empty());  // the watch shows no FTDI error boxes
}

// A bridge that no rule recognises is listed with its channel letter added to the serial and gets
// no role. Both missing-box warnings are logged, and its two channels stay closed.
TEST(TesterWindow, UnknownDevicesGetNoRole) {
    Tester t(R"([box]
model = v2
[bridge]
description = Serial cable
serial = SC0001
)");
    const auto lines = t.memo();
    EXPECT_TRUE(InOrder(lines, {"device serial N\xC2\xB0 SC0001A", "device named: Serial cable A",
                                ">>>>>>>>>> NO MiniVortlex connected to USB MASTER! <<<<<<<<<<<<",
                                ">>>>>>>>>> NO MiniVortlex-Pro connected to USB AUX! <<<<<<<<<<<"}));
    for (int c = 0; c < 2; ++c) EXPECT_FALSE(t.box->isOpen(c));
}

// Two bridges share one description, and only the first gets the I2C and TS roles, each logged
// once. Channels 0 and 1 open while 2 and 3 stay closed.
TEST(TesterWindow, SecondBridgeOfTheSameModelIsRefused) {
    Tester t(R"([box]
model = v2
[bridge]
description = MiniVortlex
serial = VX0001
[bridge]
description = MiniVortlex
serial = VX0002
)");
    const auto lines = t.memo();
    EXPECT_EQ(count(lines, "For I2C, we can use this device"), 1);
    EXPECT_EQ(count(lines, "For TS, we can use this device"), 1);
    EXPECT_TRUE(t.box->isOpen(0));
    EXPECT_TRUE(t.box->isOpen(1));
    EXPECT_FALSE(t.box->isOpen(2));
    EXPECT_FALSE(t.box->isOpen(3));
}

// Each control drives the box's pins: the NIM bridge's high byte (LNB A on bits 4 and 7, stream
// LEDs active low on bits 5 and 6), its low byte (LNB B on bits 4 and 5) and the external bridge's
// high byte (the eight auxiliary lines).
TEST(TesterWindow, GpioControlsDriveThePins) {
    // Both buses are set up first, because the controls drive pins on both bridges.
    Tester t(kPro2Box);
    t.find<QPushButton>("NIM_I2CinitBtn")->click();
    t.find<QPushButton>("Ext_I2CinitBtn")->click();
    ASSERT_EQ(t.frm->model(), tester::ModelPro2);
    auto* lnbA = t.find<controls::TRadioGroup>("RgLNB_2");
    auto* lnbB = t.find<controls::TRadioGroup>("RgLNB_1");
    ASSERT_TRUE(lnbA->isEnabled());
    ASSERT_TRUE(lnbB->isEnabled());

    // Each case acts on one control, reads back only its bits through pins and expects one
    // matching log line. The cases run in sequence on the same box, so each result includes the
    // earlier ones; aux led8 reads 0x81 because led1 is still on.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<int()> pins;  // the bits that matter
        int expected;
        const char* line;
    };
    auto high = [&] { return t.nimPins().highLevels(); };
    auto low = [&] { return t.nimPins().lowLevels(); };
    const Case cases[] = {
        {"LNB A 13 V", [&] { lnbA->setItemIndex(1); }, [&] { return high() & 0x90; }, 0x10, "LNB A voltage is set to 13v"},
        {"LNB A 18 V", [&] { lnbA->setItemIndex(2); }, [&] { return high() & 0x90; }, 0x90, "LNB A voltage is set to 18v"},
        {"LNB A 0 V", [&] { lnbA->setItemIndex(0); }, [&] { return high() & 0x90; }, 0x00, "LNB A voltage is set to 0v"},
        {"LNB B 13 V", [&] { lnbB->setItemIndex(1); }, [&] { return low() & 0x30; }, 0x20, "LNB B voltage is set to 13v"},
        {"LNB B 18 V", [&] { lnbB->setItemIndex(2); }, [&] { return low() & 0x30; }, 0x30, "LNB B voltage is set to 18v"},
        {"LNB B 0 V", [&] { lnbB->setItemIndex(0); }, [&] { return low() & 0x30; }, 0x00, "LNB B voltage is set to 0v"},
        {"LED TS1 on", [&] { t.find<QCheckBox>("CBoxLedTS1")->setChecked(true); }, [&] { return high() & 0x60; }, 0x40,
         "Led TS1 is ON"},
        {"LED TS2 on", [&] { t.find<QCheckBox>("CBoxLedTS2")->setChecked(true); }, [&] { return high() & 0x60; }, 0x00,
         "Led TS2 is ON"},
        {"LED TS1 off", [&] { t.find<QCheckBox>("CBoxLedTS1")->setChecked(false); }, [&] { return high() & 0x60; },
         0x20, "Led TS1 is OFF"},
        {"aux led1", [&] { t.find<QCheckBox>("CBoxLed1")->setChecked(true); }, [&] { return t.extPins().highLevels(); },
         0x01, "GPIO_Aux High value:0 0 0 0 0 0 0 1"},
        {"aux led8", [&] { t.find<QCheckBox>("CBoxLed8")->setChecked(true); }, [&] { return t.extPins().highLevels(); },
         0x81, "GPIO_Aux High value:1 0 0 0 0 0 0 1"},
        {"aux led1 off", [&] { t.find<QCheckBox>("CBoxLed1")->setChecked(false); },
         [&] { return t.extPins().highLevels(); }, 0x80, "GPIO_Aux High value:1 0 0 0 0 0 0 0"},
    };
    // Marking before each action limits the line count to what that action logged.
    for (const Case& c : cases) {
        const auto at = t.mark();
        c.act();
        EXPECT_EQ(c.pins(), c.expected) << c.what;
        EXPECT_EQ(count(t.since(at), c.line), 1) << c.what << ": " << c.line;
    }
    // The NIM reset line stays high throughout.
    EXPECT_EQ(high() & 0x01, 0x01);
    EXPECT_TRUE(t.messages.texts().empty());
}

// Setting LNB B logs the state of both LNBs and the voltage detection, closed by a rule of 47
// dashes.
TEST(TesterWindow, LnbBLinesAndReadBacks) {
    Tester t(kPro2Box);
    t.find<QPushButton>("NIM_I2CinitBtn")->click();
    auto at = t.mark();
    t.find<controls::TRadioGroup>("RgLNB_1")->setItemIndex(2);
    EXPECT_TRUE(InOrder(t.since(at), {"We set LNB B voltage set 18v", "LNB voltage state:", "LNB A voltage is set to 0v",
                                      "LNB B voltage is set to 18v", "voltage detection:", std::string(47, '-')}));
    at = t.mark();
    // With no TS LED box checked in this test, the read-back reports both LEDs off.
    t.find<QPushButton>("ReadTSledStateBtn")->click();
    EXPECT_TRUE(InOrder(t.since(at), {"TS led detection:", "TS1 led is OFF", "TS2 led is OFF"}));
    at = t.mark();
    // The external set-up runs inside the marked span, so back() is the last line the low read
    // produced.
    t.find<QPushButton>("Ext_I2CinitBtn")->click();
    t.find<QPushButton>("Read_Aux_LowIO_Btn")->click();
    // Bit 4 becomes an input and reads the pull-up like lines 5 to 7.
    EXPECT_EQ(t.since(at).back(), "GPIO_Aux low value:1 1 1 1 ");
    // A low direction of 0x03 leaves only bits 0 and 1 driven.
    EXPECT_EQ(t.extPins().lowDirection(), 0x03);
}

TEST(TesterWindow, ToneSwitchesWriteTheDemodulator) {
    Tester t;
    t.find<QPushButton>("NIM_I2CinitBtn")->click();
    // The NIM test runs on the bus set up just before, and the switches are asserted enabled only
    // after it.
    t.find<QPushButton>("TestNIMBtn")->click();
    auto* demod = dynamic_cast<sim::SimDemodulator*>(t.box->chip("demod"));
    ASSERT_NE(demod, nullptr);
    // Rg22kHzP2 drives LNB A and Rg22kHzP1 drives LNB B, as the logged lines at the end confirm.
    auto* toneA = t.find<controls::TRadioGroup>("Rg22kHzP2");
    auto* toneB = t.find<controls::TRadioGroup>("Rg22kHzP1");
    ASSERT_TRUE(toneA->isEnabled());
    ASSERT_TRUE(toneB->isEnabled());
    // LNB A's registers are 0xF746 and 0xF742, and LNB B's are 0x40 lower at 0xF706 and 0xF702.
    // Switching on writes 0xC0 and 0x00, and switching A off writes 0x02 to 0xF742.
    toneA->setItemIndex(1);
    EXPECT_EQ(demod->reg(0xF746), 0xC0);
    EXPECT_EQ(demod->reg(0xF742), 0x00);
    toneA->setItemIndex(0);
    EXPECT_EQ(demod->reg(0xF742), 0x02);
    toneB->setItemIndex(1);
    EXPECT_EQ(demod->reg(0xF706), 0xC0);
    EXPECT_EQ(demod->reg(0xF702), 0x00);
    EXPECT_TRUE(InOrder(t.memo(), {"22kHz is ON for LNB A", "22kHz is OFF for LNB A", "22kHz is ON for LNB B"}));
}

TEST(TesterWindow, ClosingChannelADisablesTheNimSide) {
    Tester t;
    t.find<QPushButton>("NIM_I2CinitBtn")->click();
    ASSERT_TRUE(t.find<QWidget>("RgLNB_2")->isEnabled());
    // Closing channel A disables every NIM-side control in the list, including the OLED and Digole
    // test buttons.
    t.frm->BtnCloseAClick();
    for (const char* name : {"NIM_I2CinitBtn", "TestNIMBtn", "RgLNB_2", "RgLNB_1", "CBoxLedTS1", "CBoxLedTS2",
                             "Rg22kHzP2", "Rg22kHzP1", "TestOLED1MasterBtn", "TestOLED2MasterBtn", "TestDigoleMasterBtn",
                             "TestDigoleMaster26Btn"})
        EXPECT_FALSE(t.find<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(t.box->isOpen(0));
    // A byte written on the closed bus fails and shows both messages of its bus.
    t.messages.clear();
    // Clearing the messages first leaves only what the failed write shows: scanoutA, then scanInA.
    // I2CWriteByteAck returns false.
    EXPECT_FALSE(t.frm->hardware().nim.I2CWriteByteAck(0xD2));
    EXPECT_EQ(t.messages.texts(), (std::vector<std::string>{"pb scanoutA", "pb scanInA"}));
}

// Shown, the window lies wholly on the screen, and its log follows the newest line, also after
// the operator has scrolled back in it.
TEST(TesterWindow, WindowOnTheScreenAndLogFollowsNewLines) {
    // The true argument shows the window, as the next assertion requires. frameGeometry includes
    // the frame, so the check covers the whole window against the available area.
    Tester t(defaultScenario(), true);
    ASSERT_TRUE(t.frm->isVisible());
    const QRect area = t.frm->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(t.frm->frameGeometry()))
        << "window " << t.frm->frameGeometry().x() << "," << t.frm->frameGeometry().y() << " "
        << t.frm->frameGeometry().width() << "x" << t.frm->frameGeometry().height() << " on " << area.width() << "x"
        << area.height();
    auto* memo = t.find<QPlainTextEdit>("Memo1");
    QScrollBar* bar = memo->verticalScrollBar();
    t.find<QPushButton>("NIM_I2CinitBtn")->click();
    // The NIM test is repeated at most 20 times, until the log outgrows its view and the scroll
    // bar's maximum becomes non-zero.
    for (int i = 0; i < 20 && bar->maximum() == 0; ++i) t.find<QPushButton>("TestNIMBtn")->click();
    ASSERT_GT(bar->maximum(), 0) << "the log never filled its view";
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    t.find<QPushButton>("TestNIMBtn")->click();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(t.messages.texts().empty());
}
