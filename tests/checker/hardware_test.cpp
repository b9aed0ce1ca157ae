// The checker's hardware test on the simulated box.
#include "tests/checker/CheckerTestSupport.h"

#include <QLabel>
#include <QScreen>

#include "tools/checker/CheckerHardware.h"

using namespace checkertest;
using S = checker::StatusLamp::State;

namespace {

// Separator lines the checker writes into its memo, 70 x's, 70 dashes and 44 dots, used below as
// expected memo entries.
const std::string kX(70, 'x');
const std::string kDash(70, '-');
const std::string kDot(44, '.');

}  // namespace

// Default scenario: one full USB card check through TestUSBcard, after which the memo, lamps and
// texts are read.
TEST(CheckerHardware, checker_passes_on_simulated_box) {
    Checker c;
    c.frm->TestUSBcard();
    const auto memo = c.memo();
    for (const char* l : {"Led1", "Led2", "Led3", "Led4", "Led5"}) EXPECT_EQ(c.lamp(l), S::Green) << l;
    // The message after << is built only when the expectation fails, that is when texts is not
    // empty, so front() always has an element to return.
    EXPECT_TRUE(c.texts().empty()) << c.texts().front();
    // ended counts the requests to end the program; a passing check makes none.
    EXPECT_EQ(c.ended, 0);
    // Expected memo lines in order: four devices found, device 0 (named A) picked for I2C, device
    // 1 (named B) for TS, devices 2 and 3 listed but not picked, then I2C, NIM, synthesizer and
    // LNA detection.
    EXPECT_TRUE(InOrder(memo, {kX, "DLL detection", kDash, "DLL version: 3.2.19", kX,
                               "                    USB channels detection                                ", kDash,
                               "we have found 4 device(s)", kDot, "device 0:", "device named: MiniVortlex_Pro_TS2 A",
                               "For I2C, we will use this device", kDot, "device 1:",
                               "device named: MiniVortlex_Pro_TS2 B", "For TS, we will use this device", kDot,
                               "device 2:", "device named: MiniVortlex_Pro_TS1 A", kDot, "device 3:", kDot,
                               "USB driver version: 2.12.24", kX,
                               "                    I2C initialisation                                ", kDash,
                               "I2C controler INIT OK", "OK MPSSE is empty", "Init MPSSE I2C done!",
                               std::string(59, '*'), "------ NIM and Demodulator detection  ------",
                               "writing test OK:255", "SeritPro NIM detected", "initializing STV0910",
                               "STV0910 init OK", std::string(21, 'x'), "------ Synthesizer detection ------",
                               "STV6120 init OK", "------ LNA booster detection ------", "LNA not found "}));
    // Each channel is picked by one device only, not again by a later one.
    EXPECT_EQ(count(memo, "For I2C, we will use this device"), 1);
    EXPECT_EQ(count(memo, "For TS, we will use this device"), 1);
    // The NIM found is the STV0910 at 0xD2, and the demodulator's address, path offset and crystal
    // follow from that choice.
    EXPECT_EQ(c.frm->nimState(), hw::NimType::STV0910At0xD2);
    EXPECT_EQ(c.frm->demodCrystal(), 30000000u);
    EXPECT_EQ(c.frm->hardware().demod.DemodAddress, 0xD2);
    EXPECT_EQ(c.frm->hardware().demod.PathOffset, 0x200);
    EXPECT_EQ(c.find<QLabel>("NimNameTxt")->text(), "FTS-4335");
    // The checker's own values of the STV0910 list reached the chip.
    std::uint8_t v = 0;
    // Read back from the simulated chip: 0x18 at 0xF253 and 0xF453 is the checker's own value,
    // which the list test below shows differs from the default list.
    ASSERT_TRUE(c.frm->hardware().demod.ReadSTVRegister(0xF253, v));
    EXPECT_EQ(v, 0x18);
    ASSERT_TRUE(c.frm->hardware().demod.ReadSTVRegister(0xF453, v));
    EXPECT_EQ(v, 0x18);
}

TEST(CheckerHardware, HeldChannelsEndTheProgramWithTheInUseMessage) {
    // In this scenario devices 0 and 1 are both held elsewhere, so neither channel can be opened.
    Checker c(scenarioFile("checker-held-channels.scenario"));
    c.frm->TestUSBcard();
    // Exactly these two messages in this order: the complaint about device B's parameters, then
    // the one that quits.
    EXPECT_EQ(c.texts(), (std::vector<std::string>{"FT2232H has bad device B parameters. use FTprog to reprogram it",
                                                    "Device already used, No Handle for the device, we quit"}));
    // The program is asked to end once, and the window may no longer be shown.
    EXPECT_EQ(c.ended, 1);
    EXPECT_FALSE(c.frm->mayShow());
    const auto memo = c.memo();
    EXPECT_EQ(count(memo, "device 0 cannot be opened: in use by another program (or no permission)"), 1);
    EXPECT_EQ(count(memo, "device 1 cannot be opened: in use by another program (or no permission)"), 1);
    // I2C initialisation is never reached once the channels cannot be opened.
    EXPECT_EQ(count(memo, "I2C controler INIT OK"), 0);
    EXPECT_EQ(c.lamp("Led3"), S::Red);
    EXPECT_EQ(c.lamp("Led2"), S::Red);  // the I2C channel was chosen but could not be opened
    // This program holds no channel.
    EXPECT_EQ(c.frm->hardware().ft.handle(hw::Channel::A), 0u);
    EXPECT_EQ(c.frm->hardware().ft.handle(hw::Channel::B), 0u);
}

TEST(CheckerHardware, EachNimTypeIsNamedAndItsTunerInitialised) {
    // Each case pairs a scenario with the NIM type it must yield, a detection line (nullptr when
    // none is counted), the name shown and lines expected in order.
    struct Case {
        const char* scenario;
        hw::NimType state;
        const char* detected;
        const char* name;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"tester-nim-stv0903-sharp.scenario", hw::NimType::STV0903At0xD0, "Sharp or Samsung NIM detected",
         "SHARP/Samsung", {"Demodulator found: STV0903", "initializing STV0903", "STV0903 init OK", "STV06110 init OK"}},
        {"tester-nim-stv0913-serit.scenario", hw::NimType::STV0913At0xD0, "Serit SP2243 NIM detected", "SERIT",
         {"Demodulator found: STV0913", "initializing STV0913", "STV0913 init OK", "STV06111 init OK"}},
        {"tester-nim-stv0903-eardatek.scenario", hw::NimType::STV0903At0xD4, "Eardatek NIM detected", "EARDATEK",
         {"initializing STV0903", "STV0903 init OK", "STB06100 init OK"}},
        {"tester-nim-stv0910-lna.scenario", hw::NimType::STV0910WithAmplifier, "SeritPro NIM detected", "FTS-4334",
         {"STV0910 init OK", "STV6120 init OK"}},
        {"tester-nim-stv0910-fts4339.scenario", hw::NimType::STV0910At0xD6, nullptr, "FTS-4339",
         {"STV6111A init OK", "STV6111B init OK"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.scenario);
        Checker c(scenarioFile(k.scenario));
        c.frm->TestUSBcard();
        const auto memo = c.memo();
        EXPECT_EQ(c.frm->nimState(), k.state);
        EXPECT_EQ(c.find<QLabel>("NimNameTxt")->text().toStdString(), k.name);
        // Only the FTS-4339 case has no detection line to count.
        if (k.detected) {
            EXPECT_EQ(count(memo, k.detected), 1);
        }
        EXPECT_TRUE(InOrder(memo, k.lines));
        EXPECT_EQ(c.lamp("Led4"), S::Green);
        EXPECT_EQ(c.lamp("Led5"), S::Green);
        // The dual-tuner NIM gets no demodulator list.
        if (k.state == hw::NimType::STV0910At0xD6) {
            EXPECT_EQ(count(memo, "initializing STV0910"), 0);
        }
    }
}

TEST(CheckerHardware, SecondRunReusesTheOpenChannels) {
    Checker c;
    c.frm->TestUSBcard();
    c.frm->TestUSBcard();
    const auto memo = c.memo();
    // The memo read after the second run holds no I2C choice line, though one run writes one, so
    // the open I2C channel is not chosen again; Led2 then turns red while Led3 stays green.
    EXPECT_EQ(count(memo, "For I2C, we will use this device"), 0);
    EXPECT_EQ(count(memo, "For TS, we will use this device"), 1);
    EXPECT_EQ(c.lamp("Led2"), S::Red);
    EXPECT_EQ(c.lamp("Led3"), S::Green);
    EXPECT_EQ(c.lamp("Led5"), S::Green);
}

// Quit: the window goes before the shut-down's bus work (its NIM reset comes with the window
// hidden), both channels are closed once and the program ends once.
TEST(CheckerHardware, QuitClosesBothChannelsOnce) {
    Checker c;
    c.frm->TestUSBcard();
    // The check leaves both channels open, the precondition for seeing the exit close them.
    ASSERT_TRUE(c.box->isOpen(0));
    ASSERT_TRUE(c.box->isOpen(1));
    c.frm->show();
    ASSERT_TRUE(c.frm->isVisible());
    std::vector<bool> shownAtReset;
    // Records whether the window was visible at each asserted reset; deasserted resets are
    // ignored.
    c.box->addResetObserver([&](bool asserted) {
        if (asserted) shownAtReset.push_back(c.frm->isVisible());
    });
    c.frm->btnExitClick();
    // Exactly one asserted reset happens during the exit, and it comes after the window was
    // hidden.
    EXPECT_EQ(shownAtReset, std::vector<bool>{false});
    EXPECT_FALSE(c.box->isOpen(0));
    EXPECT_FALSE(c.box->isOpen(1));
    EXPECT_EQ(c.ended, 1);
    // Called after the exit has already closed everything, it must add no message.
    c.frm->FormDestroy();  // nothing left to do, nothing reported
    EXPECT_TRUE(c.texts().empty());
}

TEST(CheckerHardware, CheckerListDiffersFromTheDefaultInThreeValues) {
    const auto& base = hw::DefaultRegisterSequence(hw::DemodChip::STV0910);
    const auto& mine = checker::CheckerSTV0910Sequence();
    // Same length first, so indexing both lists by i stays in range.
    ASSERT_EQ(base.size(), mine.size());
    std::vector<std::pair<std::uint16_t, std::uint8_t>> changed;
    for (std::size_t i = 0; i < base.size(); ++i) {
        // Addresses must match at each index, so the two lists can differ only in values.
        EXPECT_EQ(base[i].Address, mine[i].Address);
        if (base[i].Value != mine[i].Value) changed.emplace_back(mine[i].Address, mine[i].Value);
    }
    // Sorted so the expectation does not depend on where in the list the changed entries lie.
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0xF253, 0x18}, {0xF453, 0x18}, {0xFA86, 0x1E}}));
}

// Shown, the window lies wholly on the screen, frame and title bar included.
TEST(CheckerHardware, ShownWindowLiesWhollyOnTheScreen) {
    Checker c;
    c.frm->show();
    // Pending events are handled so the frame geometry is read after the shown window has been
    // placed.
    QApplication::processEvents();
    // availableGeometry leaves out screen parts the desktop reserves, while frameGeometry includes
    // the frame and title bar.
    const QRect area = c.frm->screen()->availableGeometry();
    const QRect frame = c.frm->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height() << " on " << area.width() << "x" << area.height();
}
