// The record and UDP switches of the scanner's window act on its stream thread: the recorder is
// armed and disarmed, the UDP output switched on and off.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scanner/DebugPanel.h"
#include "scanner/Player.h"
#include "scanner/ReceivePanel.h"
#include "scanner/StreamIntake.h"
#include "sim/Scenario.h"
#include "tests/scanner/ScannerWindowSupport.h"
#include "tests/support/MouseClick.h"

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

// With the UDP output on (as the settings start it) the file player's buttons are all off; switched
// off, the output gives the player "Open..." only: Play, Pause, Rewind and Stop come on once a file
// is chosen there.
TEST(ScannerWindowSwitches, udp_off_enables_only_open) {
    scannertest::WindowOnBox w(sim::Scenario::builtinText("default"));
    w.start();
    w.frm->show();
    scanner::SwitchPanel& sw = *w.frm->switchPanel();
    scanner::ScannerPlayer& player = *w.frm->player();
    const std::vector<QWidget*> others = {player.PlayBtn, player.PauseBtn, player.RewindBtn, player.StopBtn};
    ASSERT_TRUE(sw.UDPSendEnabled);
    EXPECT_FALSE(player.OuvrirBtn->isEnabled());
    for (QWidget* b : others) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    testsupport::mouseClick(sw.UDPOnOff);
    ASSERT_FALSE(sw.UDPSendEnabled);
    EXPECT_TRUE(player.OuvrirBtn->isEnabled());
    for (QWidget* b : others) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    // A dialog left without a file changes nothing; a file chosen brings the others on.
    std::optional<std::string> chosen;
    player.hooks.chooseFile = [&chosen] { return chosen; };
    testsupport::mouseClick(player.OuvrirBtn);
    for (QWidget* b : others) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    chosen = "/videos/beacon.ts";
    testsupport::mouseClick(player.OuvrirBtn);
    for (QWidget* b : others) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();

    // On again: all five off.
    testsupport::mouseClick(sw.UDPOnOff);
    ASSERT_TRUE(sw.UDPSendEnabled);
    EXPECT_FALSE(player.OuvrirBtn->isEnabled());
    for (QWidget* b : others) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
}

// The debug view shows the box's high GPIO byte as the start-up read it when it named the board, as
// "$%.2x": the default box's straps (0x0B) in its low bits.
TEST(ScannerWindowSwitches, debug_view_shows_the_high_gpio_byte) {
    scannertest::WindowOnBox w(sim::Scenario::builtinText("default"));
    w.start();
    w.frm->show();
    QLabel* gpio = w.frm->debugPanel()->MasterAC_GPIOtxt;
    testsupport::mouseClick(w.frm->switchPanel()->DebugViewChk);
    ASSERT_TRUE(w.frm->debugView()->isVisible());
    EXPECT_TRUE(gpio->isVisible());
    const QString text = gpio->text();
    ASSERT_EQ(text.size(), 3) << text.toStdString();
    EXPECT_EQ(text[0], '$');
    EXPECT_EQ(text, text.toLower());
    bool hex = false;
    const int v = text.mid(1).toInt(&hex, 16);
    ASSERT_TRUE(hex) << text.toStdString();
    EXPECT_EQ(v & 0x0F, 0x0B) << text.toStdString();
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

namespace {
// The working folder of the test for its lifetime (the scanner records into the folder it starts in).
struct InFolder {
    std::filesystem::path before = std::filesystem::current_path();
    explicit InFolder(const std::filesystem::path& p) { std::filesystem::current_path(p); }
    ~InFolder() { std::filesystem::current_path(before); }
};

bool memoHas(const scanner::TfrmMain& frm, const std::string& start) {
    const auto lines = frm.ScanMemo1->Lines().Strings();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& l) { return l.toStdString().rfind(start, 0) == 0; });
}
}  // namespace

// What the stream path loses on its own is said: a recording that cannot be written switches
// itself off and says why, datagrams the network does not take are counted and said.
TEST(ScannerWindowSwitches, stream_losses_are_said) {
    const std::filesystem::path gone = std::filesystem::path(boxtest::freshFolder("vortle-scanner-recording-")) / "gone";
    std::filesystem::create_directories(gone);
    InFolder cwd(gone);
    scannertest::WindowOnBox w(sim::Scenario::builtinText("default"));
    w.start();
    scanner::SwitchPanel& sw = *w.frm->switchPanel();
    scanner::StreamIntake& stream = w.frm->stream();
    std::vector<std::uint8_t> block(7 * 188, 0x47);

    // The folder the recorder was given goes away; the next block finds no place for the file.
    std::filesystem::current_path(cwd.before);
    std::filesystem::remove(gone);
    sw.RecordOnOffBtnClick();
    ASSERT_TRUE(sw.RecordRequested);
    stream.recorder().OnBlock(block.data(), block.size());
    QCoreApplication::processEvents();
    EXPECT_TRUE(memoHas(*w.frm, "Recording failed, recording switched off: "));
    EXPECT_FALSE(sw.RecordRequested);
    EXPECT_FALSE(stream.recorder().RecordArmed());
    EXPECT_FALSE(sw.RecordOnOffBtn->isDown());
    // The next click arms the recording again.
    sw.RecordOnOffBtnClick();
    EXPECT_TRUE(stream.recorder().RecordArmed());
    sw.RecordOnOffBtnClick();

    // A socket whose reader never reads: the kernel takes a few datagrams, then the output's own
    // queue fills and blocks are dropped.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
    stream.udp().Attach(pair[0]);
    stream.udp().SetOutputOn(true);
    while (stream.udp().SendBlock(block.data(), block.size(), 1500, 1) && stream.udp().WaitUntilSent(200)) {
    }
    for (std::size_t i = 0; i < vortle::stream::UdpOutput::kQueueDatagrams + 100 && stream.udp().Dropped() < 3; ++i)
        stream.udp().SendBlock(block.data(), block.size(), 1500, 1);
    ASSERT_EQ(stream.udp().Dropped(), 3u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(memoHas(*w.frm, "UDP output: datagrams could not be sent ("));
    ::close(pair[1]);
}
