// The receiver's window on the simulated box: the QO-100 frequency digits and panel, the
// memories, and station messages from reception to application (also through the socket on
// loopback).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QMouseEvent>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "tests/support/LoopbackDatagrams.h"
#include "../receiver/ReceiverTestSupport.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/ServiceTables.h"
#include "receiver/SettingsPresets.h"
#include "receiver/Stations.h"
#include "receiver/Tuning.h"

using namespace receiver;
using rcvtest::Window;

namespace {

const char* kExample =
    "[GlobalMsg],Freq=10491500,offset=9750000,Doppler=no,SR=1500,widescan=no,lowSR=yes,DVBmode=DVB-S2,Fplug=A,"
    "Volt=0,F22kHz=Off";

std::filesystem::path programFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto p = std::filesystem::temp_directory_path() /
                   (std::string("vortle-rxstations-") + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// Starts the window with `settings` as its settings file (also the shared one).
void start(Window& w, const std::string& settings = {}) {
    const auto folder = programFolder();
    if (!settings.empty()) std::ofstream(folder / "MinivortleConfig.ini", std::ios::binary) << settings;
    w.frm->settings().setProgramFolder(folder);
    ASSERT_EQ(w.frm->FormCreate(), TfrmMain::StartResult::Running);
}

// Lets the event loop run until `done` or `ms` have passed (timers and socket notifiers fire).
template <class F>
bool runUntil(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

std::vector<std::string> lines(controls::TzcMemo* memo) {
    std::vector<std::string> out;
    for (const QString& s : memo->Lines().Strings()) out.push_back(s.toStdString());
    return out;
}

int count(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

}  // namespace

TEST(Qo100Panel, DigitsComposeAFrequencyInsideTheBandOnly) {
    Window w;
    start(w);
    Stations& s = w.frm->stations();
    Tuning& t = w.frm->tuning();
    const struct {
        const char* field;
        bool mhz;
        int button;  // 1..9
        const char* after;
    } cases[] = {
        {"10491250", true, 7, "10497250"},
        {"10497250", false, 5, "10497500"},
        {"01255000", true, 5, "10495000"},
        {"01255000", false, 2, "01255000"},  // 01255125 is outside the band
        {"10491875", true, 9, "10491875"},   // 10499875 is outside the band
        {"10492125", false, 1, "10492000"},
        {"10492125", false, 9, "10492000"},
        {"1049  ", true, 3, "10493000"},     // blanks count as "0"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.mhz ? " MHz " : " kHz ") + std::to_string(c.button));
        auto& row = c.mhz ? s.OscarFHBtn : s.OscarFLBtn;
        t.mskFrequency->setText(c.field);
        w.frm->state().FrequencyAsked = 0;
        w.frm->state().NewTuningFlag = false;
        row[static_cast<std::size_t>(c.button - 1)]->OnClick();
        EXPECT_EQ(t.mskFrequency->text().toStdString(), c.after);
        const bool tuned = std::string(c.after) != c.field;
        EXPECT_EQ(w.frm->state().FrequencyAsked, tuned ? std::stoul(c.after) : 0u);
        EXPECT_TRUE(w.frm->state().NewTuningFlag);
        EXPECT_EQ(w.frm->state().LastFreqPreset, 1);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(row[static_cast<std::size_t>(i)]->Tag(), i + 1 == c.button ? 1 : 0) << i;
            EXPECT_EQ(row[static_cast<std::size_t>(i)]->EndColor(), i + 1 == c.button ? 0x00008000u : 0x00A4A0A0u);
        }
    }

    // The panel's switch clears all 27 marks and toggles the panel; "X" hides it.
    SettingsPresets& p = w.frm->settings();
    const bool shown = p.OscarPanel2->isVisibleTo(w.frm.get());
    p.QO100SRBtn[4]->setTag(1);
    s.Oscar100Btn->OnClick();
    EXPECT_EQ(p.OscarPanel2->isVisibleTo(w.frm.get()), !shown);
    EXPECT_EQ(p.oscarPanelTag, shown ? 0 : 1);
    EXPECT_EQ(p.QO100SRBtn[4]->Tag(), 0);
    EXPECT_EQ(s.OscarFHBtn[2]->Tag(), 0);
    s.CloseOscar100Btn->OnClick();
    EXPECT_FALSE(p.OscarPanel2->isVisibleTo(w.frm.get()));
    EXPECT_EQ(p.oscarPanelTag, 0);
}

TEST(Memories, StoreAndRecallThroughTheWindow) {
    Window w;
    start(w);
    Stations& s = w.frm->stations();
    Tuning& t = w.frm->tuning();
    Playback& p = w.frm->playback();
    auto press = [](controls::TzGradBtn* b) { b->OnClick(); };

    EXPECT_FALSE(s.MsetupBtn[1]->isEnabled());
    t.mskFrequency->setText("10491500");
    t.MskLNBOffset->setText("09750000");
    t.mskSymbolRate->setText("01500");
    t.FplugChoiceRg->setItemIndex(1);
    t.Rg22kHz->setItemIndex(1);
    t.DVBmodeRg->setItemIndex(1);
    t.DopplerCheckbox->setChecked(true);
    t.WideSRScan->setChecked(false);
    p.mskVideoPid->setText("256");
    p.mskAudioPid->setText("257");
    p.RgFormat->setItemIndex(1);
    press(s.MwriteBtn[1]);
    EXPECT_TRUE(s.MsetupBtn[1]->isEnabled());
    EXPECT_EQ(s.Memory(2).Freq, "10491500");
    EXPECT_EQ(s.Memory(2).DVBmode, "DVB-S2");

    // Another set-up, the automatic PID switch on.
    w.frm->settings().settingsStore().Set("AutoPID", "yes");
    p.AutoPIDbtn->setSwitch(true, "BoutonOrangeInCyan", "BoutonOrangeOutCyan");
    t.mskFrequency->setText("01255000");
    t.mskSymbolRate->setText("02000");
    t.FplugChoiceRg->setItemIndex(0);
    t.Rg22kHz->setItemIndex(0);
    t.DVBmodeRg->setItemIndex(2);
    t.DopplerCheckbox->setChecked(false);
    p.mskVideoPid->setText("1");
    p.RgFormat->setItemIndex(3);

    press(s.MsetupBtn[1]);
    EXPECT_EQ(t.mskFrequency->text(), "10491500");
    EXPECT_EQ(t.MskLNBOffset->text(), "09750000");
    EXPECT_EQ(t.mskSymbolRate->text(), "01500");
    EXPECT_EQ(w.frm->state().FrequencyAsked, 10491500u);
    EXPECT_EQ(w.frm->state().SymbolRateKs, 1500u);
    EXPECT_EQ(t.FplugChoiceRg->ItemIndex(), 1);
    EXPECT_EQ(t.Rg22kHz->ItemIndex(), 1);
    EXPECT_EQ(t.DVBmodeRg->ItemIndex(), 1);
    EXPECT_TRUE(t.DopplerCheckbox->Checked());
    EXPECT_EQ(p.mskVideoPid->text(), "256");
    EXPECT_EQ(p.mskAudioPid->text(), "257");
    EXPECT_EQ(p.RgFormat->ItemIndex(), 1);
    // The automatic PID switch stays off; the setting has its text again.
    EXPECT_EQ(p.AutoPIDbtn->Tag(), 0);
    EXPECT_EQ(w.frm->settings().Setting("AutoPID"), "yes");

    // A right-button release disables the recall of M1..M3, not of M4.
    press(s.MwriteBtn[0]);
    press(s.MwriteBtn[3]);
    for (int i : {0, 3}) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(s.MwriteBtn[static_cast<std::size_t>(i)], &release);
    }
    EXPECT_FALSE(s.MsetupBtn[0]->isEnabled());
    EXPECT_TRUE(s.MsetupBtn[3]->isEnabled());
}

TEST(Memories, KeepTheProgramItsProviderAndCodecs) {
    Window w;
    start(w, "[PIDs]\nNbProgramsIni=1\nProgram1=Beacon\nPIDVideo1=00256\nPIDAudio1=00257\nCodecVideo1=H264\n"
             "CodecAudio1=MPA\n");
    Stations& s = w.frm->stations();
    ServiceTables& tables = w.frm->serviceTables();
    Playback& p = w.frm->playback();
    auto press = [](controls::TzGradBtn* b) { b->OnClick(); };
    using vortle::psi::ProgramEntry;

    // Names longer than the displays show: the memory keeps them whole.
    const ProgramEntry chosen{"QO-100 Wideband Beacon", "513", "514", "H265", "AAC", "AMSAT-DL Bochum station"};
    tables.ProgramTable[2] = chosen;
    tables.SetProgramClick(3);
    ASSERT_NE(tables.ProgramRcvTxt->text().toStdString(), chosen.name);
    ASSERT_EQ(tables.ChoixCodecVideo->ItemIndex(), 2);
    ASSERT_EQ(tables.ChoixCodecAudio->ItemIndex(), 1);
    press(s.MwriteBtn[2]);
    const auto& m = s.Memory(3);
    EXPECT_EQ(m.NomStation, chosen.name);
    EXPECT_EQ(m.Provider, chosen.provider);
    EXPECT_EQ(m.CodecVideo, "H265");
    EXPECT_EQ(m.CodecAudio, "AAC");
    EXPECT_EQ(s.MsetupBtn[2]->toolTip().toStdString(), chosen.name);

    // Another program, other codecs; then the recall.
    tables.ProgramTable[1] = {"Other", "100", "101", "Mpeg2", "MPA", "Someone"};
    tables.SetProgramClick(2);
    ASSERT_EQ(tables.ChoixCodecVideo->ItemIndex(), 0);
    ASSERT_EQ(tables.ChoixCodecAudio->ItemIndex(), 0);
    press(s.MsetupBtn[2]);
    EXPECT_EQ(tables.ChoixCodecVideo->ItemIndex(), 2);
    EXPECT_EQ(tables.ChoixCodecAudio->ItemIndex(), 1);
    EXPECT_EQ(p.mskVideoPid->text(), "00513");
    EXPECT_EQ(p.mskAudioPid->text(), "00514");
    EXPECT_EQ(tables.ProgramTable[0], (ProgramEntry{chosen.name, "00513", "00514", "H265", "AAC", chosen.provider}));
    EXPECT_EQ(tables.ProgramButtons[0]->Caption().toStdString(), chosen.name);
    EXPECT_EQ(tables.ProgramRcvTxt->text().toStdString(), chosen.name);
    EXPECT_EQ(tables.ProviderTxt->text().toStdString(), chosen.provider);
    // The button's colour follows the settings file's first program (H264), not the recalled codec.
    EXPECT_EQ(tables.ProgramButtons[0]->EndColor(), vortle::psi::kColourH264);
    EXPECT_EQ(w.frm->measurement().Chart1->Title().toStdString(), "Payload Diagram<br>" + chosen.name);

    // The recalled program is the one in use: storing again keeps it whole.
    press(s.MwriteBtn[0]);
    EXPECT_EQ(s.Memory(1).NomStation, chosen.name);
    EXPECT_EQ(s.Memory(1).Provider, chosen.provider);
    EXPECT_EQ(s.Memory(1).CodecVideo, "H265");
}

TEST(StationMessages, GlobalExampleIsAppliedWithinOneTick) {
    Window w;
    start(w);
    Stations& s = w.frm->stations();
    Tuning& t = w.frm->tuning();
    w.frm->settings().AutoMsgConfigChk->setChecked(true);
    t.SelectModRg->setItemIndex(1);  // "Manual": the message puts it back on "Auto"

    s.IdIPMCastClient1IPMCastRead(kExample);
    EXPECT_EQ(t.SelectModRg->ItemIndex(), 0);
    const auto listed = lines(s.MemoStation);
    ASSERT_EQ(listed.size(), 11u);
    EXPECT_EQ(listed.front(), "[GlobalMsg]");
    EXPECT_EQ(listed.back(), "F22kHz=Off");
    EXPECT_EQ(s.NblignesStation->text(), "11");
    ASSERT_TRUE(w.frm->TimerSendMessage->isActive());

    ASSERT_TRUE(runUntil([&] { return !w.frm->TimerSendMessage->isActive(); }, 700));
    EXPECT_EQ(t.mskFrequency->text(), "10491500");
    EXPECT_EQ(t.MskLNBOffset->text(), "09750000");
    EXPECT_EQ(t.mskSymbolRate->text(), "01500");
    EXPECT_EQ(w.frm->state().FrequencyAsked, 10491500u);
    EXPECT_EQ(w.frm->state().SymbolRateKs, 1500u);
    EXPECT_EQ(t.DVBmodeRg->ItemIndex(), 1);
    EXPECT_TRUE(t.LowSRcheck->Checked());
    EXPECT_EQ(lines(s.MemoStation).back(), "***  message applied  ***");
}

TEST(StationMessages, WithoutAutoAMessageWaitsForApplyAndSoloOnesChangeNoSetUp) {
    Window w;
    start(w);
    Stations& s = w.frm->stations();
    Tuning& t = w.frm->tuning();
    w.frm->settings().AutoMsgConfigChk->setChecked(false);
    t.mskFrequency->setText("01255000");

    // Unnamed values, with two commas in a row: the same set-up.
    s.IdIPMCastClient1IPMCastRead("[GlobalMsg],10491500,,9750000,no,1500,no,yes,DVB-S2,A,0,Off");
    runUntil([] { return false; }, 600);
    EXPECT_EQ(t.mskFrequency->text(), "01255000");
    EXPECT_TRUE(s.messages().Pending());
    s.ConfigStationBtn->OnClick();
    EXPECT_EQ(t.mskFrequency->text(), "10491500");
    EXPECT_EQ(t.mskSymbolRate->text(), "01500");
    EXPECT_FALSE(w.frm->TimerSendMessage->isActive());
    s.ConfigStationBtn->OnClick();
    EXPECT_EQ(count(lines(s.MemoStation), "***  message applied  ***"), 1);

    // A solo message while the FEC mode is on "Auto": no line, nothing waits.
    const auto before = lines(s.MemoStation);
    s.IdIPMCastClient1IPMCastRead("[SoloMsg],Freq=10499000");
    EXPECT_EQ(lines(s.MemoStation), before);
    EXPECT_FALSE(s.messages().Pending());
    EXPECT_FALSE(w.frm->TimerSendMessage->isActive());

    // In "Manual" (which empties the memo) it is listed as 20 lines; applied in "auto" it only
    // reports, the set-up stays.
    w.frm->settings().AutoMsgConfigChk->setChecked(true);
    t.SelectModRg->setItemIndex(1);
    EXPECT_TRUE(lines(s.MemoStation).empty());
    t.mskFrequency->setText("10492000");
    s.IdIPMCastClient1IPMCastRead("[SoloMsg],Freq=10499000,SR=333");
    EXPECT_EQ(lines(s.MemoStation).size(), 20u);
    ASSERT_TRUE(runUntil([&] { return !w.frm->TimerSendMessage->isActive(); }, 700));
    EXPECT_EQ(count(w.memo(), "not Global message"), 1);
    EXPECT_EQ(t.mskFrequency->text(), "10492000");
    EXPECT_EQ(t.mskSymbolRate->text(), "01500");
    EXPECT_EQ(t.SelectModRg->ItemIndex(), 1);
}

// Whether a message applies itself is held in the state: the full initialisation and the box set
// it, the box shows it, and a message waits or applies by the state alone.
TEST(StationMessages, AutoApplyIsHeldInTheStateAndShownOnTheBox) {
    Window w;
    start(w, "[WorkingMode]\nExternal_Auto=yes\n");
    Stations& s = w.frm->stations();
    controls::TzcCheckBox* box = w.frm->settings().AutoMsgConfigChk;
    vortle::rx::StationChoices& c = w.frm->state().Stations;
    EXPECT_TRUE(c.autoApplyMessages());
    EXPECT_TRUE(box->Checked());
    box->setChecked(false);  // the operator
    EXPECT_FALSE(c.autoApplyMessages());
    w.frm->tuning().mskFrequency->setText("01255000");
    s.IdIPMCastClient1IPMCastRead(kExample);
    s.TimerSendMessageTimer();  // the message timer's tick
    EXPECT_TRUE(s.messages().Pending());
    EXPECT_EQ(w.frm->tuning().mskFrequency->text(), "01255000");

    c.setAutoApplyMessages(true);  // the program
    EXPECT_TRUE(box->Checked());
    s.TimerSendMessageTimer();
    EXPECT_FALSE(s.messages().Pending());
    EXPECT_EQ(w.frm->tuning().mskFrequency->text(), "10491500");
}

TEST(StationMessages, ListenerSetUpByTheMachinesAddresses) {
    const struct {
        std::vector<std::string> addresses;
        const char* settings;
        const char* status;
        const char* label;
        bool open = false;
    } cases[] = {
        {{}, "", "No Config_Messages IP Interface found!", ">>No Net Interface<<"},
        {{"127.0.0.1", "192.0.2.7"}, "", "No Config_Messages IP Interface found!", ">>No Net Interface<<"},
        // An address of no interface of this machine: the group cannot be joined.
        {{"192.0.2.1"}, "", "no Socket, Config_Messages UDP RX Multicast is Impossible!", ""},
        // A port that is no number: said, and the built-in port listened to.
        {{"127.0.0.2"}, "[UDP]\nConf_Port=five\n", " Config_Messages UDP RX Multicast set OK", "Msg IP:231.0.0.1:5678 ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Window w;
        w.localAddresses = c.addresses;
        start(w, c.settings);
        EXPECT_EQ(count(w.memo(), c.status), 1);
        EXPECT_EQ(w.frm->stations().RXMulticastGroupTxt->text().toStdString(), c.label);
        EXPECT_EQ(w.frm->stations().listener().IsOpen(), c.open);
    }
    Window w;
    w.localAddresses = {"127.0.0.2"};
    start(w, "[UDP]\nConf_Port=five\n");
    EXPECT_EQ(count(w.memo(), "bad value for Conf_Port in MinivortleConfig.ini: five is no UDP port (1 to 65535), 5678 used"), 1);
}

namespace {

// One datagram to the group through lo, from 127.0.0.1.
void sendLoopback(const char* group, int port, const std::string& payload) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in_addr lo{};
    ::inet_pton(AF_INET, "127.0.0.1", &lo);
    const unsigned char ttl = 0;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, group, &to.sin_addr);
    ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
}

std::string signedMessage(const std::string& body, const std::string& key, int seq) {
    const std::string withSeq = body + ",seq=" + std::to_string(seq);
    return withSeq + ",hmac=" +
           QMessageAuthenticationCode::hash(QByteArray::fromStdString(withSeq), QByteArray::fromStdString(key),
                                            QCryptographicHash::Sha256)
               .toHex()
               .toStdString();
}

}  // namespace

TEST(StationMessages, ThroughTheSocketWithASharedKey) {
    const char* group = "239.255.77.2";
    const int port = testsupport::FreeLoopbackPort();
    Window w;
    // Loopback only: the output falls back to 127.0.0.1, which the listener joins the group on.
    w.localAddresses = {"127.0.0.2"};
    start(w, "[UDP]\nConf_AddrUDP=" + std::string(group) + "\nConf_Port=" + std::to_string(port) +
                 "\nConf_SharedKey=open sesame\n[WorkingMode]\nExternal_Auto=yes\n");
    Stations& s = w.frm->stations();
    if (!s.listener().IsOpen()) GTEST_SKIP() << "loopback multicast not available here: " << s.listener().Error();
    EXPECT_EQ(count(w.memo(), "Interface address used by UDP Client: 127.0.0.1"), 1);
    EXPECT_EQ(s.RXMulticastGroupTxt->text().toStdString(), "Msg IP:" + std::string(group) + ":" + std::to_string(port) + " ");
    EXPECT_TRUE(w.frm->settings().AutoMsgConfigChk->Checked());
    Tuning& t = w.frm->tuning();

    // Unsigned: refused, nothing listed or applied.
    sendLoopback(group, port, "[GlobalMsg],Freq=10492000,offset=9750000");
    ASSERT_TRUE(runUntil([&] { return s.messages().Refused() == 1u; }, 2000));
    EXPECT_TRUE(lines(s.MemoStation).empty());
    EXPECT_FALSE(w.frm->TimerSendMessage->isActive());
    EXPECT_NE(t.mskFrequency->text(), "10492000");

    // Signed with the key and a rising sequence: applied; the same datagram again is not.
    const std::string good = signedMessage("[GlobalMsg],Freq=10493000,offset=9750000", "open sesame", 1);
    sendLoopback(group, port, good);
    ASSERT_TRUE(runUntil([&] { return t.mskFrequency->text() == "10493000"; }, 2000));
    t.mskFrequency->setText("01255000");
    sendLoopback(group, port, good);
    ASSERT_TRUE(runUntil([&] { return s.listener().Counts().accepted == 3u; }, 2000));
    ASSERT_TRUE(runUntil([&] { return !w.frm->TimerSendMessage->isActive(); }, 1000));
    EXPECT_EQ(t.mskFrequency->text(), "01255000");
    for (const std::string& line : w.memo()) EXPECT_EQ(line.find("open sesame"), std::string::npos) << line;
}

// What the listener refuses (text ending in CR LF, a datagram over 512 bytes) is said once in the
// log with why, as a refused signature is, and counted on the group's label; the next message
// taken says how many more were refused.
TEST(StationMessages, ListenerRefusalsAreSaidOnceAndCounted) {
    const char* group = "239.255.77.3";
    const int port = testsupport::FreeLoopbackPort();
    Window w;
    w.localAddresses = {"127.0.0.2"};
    start(w, "[UDP]\nConf_AddrUDP=" + std::string(group) + "\nConf_Port=" + std::to_string(port) + "\n");
    Stations& s = w.frm->stations();
    if (!s.listener().IsOpen()) GTEST_SKIP() << "loopback multicast not available here: " << s.listener().Error();
    sendLoopback(group, port, "[GlobalMsg],Freq=10492000\r\n");
    sendLoopback(group, port, "[GlobalMsg],Freq=10492000\r\n");
    sendLoopback(group, port, std::string(600, 'a'));
    ASSERT_TRUE(runUntil([&] { return s.listener().Counts().control == 2u && s.listener().Counts().oversized == 1u; },
                         2000));
    const auto refusedLines = [&] {
        const auto memo = w.memo();
        return std::count_if(memo.begin(), memo.end(),
                             [](const std::string& l) { return l.rfind("station message refused: ", 0) == 0; });
    };
    EXPECT_EQ(count(w.memo(), "station message refused: control characters in the text (a line end such as CR LF, "
                              "say)"),
              1);
    EXPECT_EQ(refusedLines(), 1);
    EXPECT_EQ(s.RXMulticastGroupTxt->toolTip().toStdString(),
              "Station messages refused: 3 (signature or sequence 0, too long 1, control characters 2, other network 0)");
    EXPECT_TRUE(lines(s.MemoStation).empty());

    sendLoopback(group, port, "[GlobalMsg],Freq=10492000");
    ASSERT_TRUE(runUntil([&] { return s.listener().Counts().accepted == 1u; }, 2000));
    EXPECT_EQ(count(w.memo(), "2 more station messages were refused"), 1);
    EXPECT_FALSE(lines(s.MemoStation).empty());
    // A new run is said again.
    sendLoopback(group, port, std::string(600, 'a'));
    ASSERT_TRUE(runUntil([&] { return s.listener().Counts().oversized == 2u; }, 2000));
    EXPECT_EQ(count(w.memo(), "station message refused: longer than 512 bytes"), 1);
}

// With a shared key, nothing of a refused datagram reaches the receiver: not the FEC mode (whose
// handler would rewrite the demodulator), not the memo, not a waiting message; a flood is counted
// and adds one line to the log, not one per datagram.
TEST(StationMessages, WithAKeyRefusedDatagramsChangeNothingAndAFloodStaysSmall) {
    const std::string key = "open sesame";
    const std::string good = signedMessage(
        "[GlobalMsg],Freq=10493000,offset=9750000,Doppler=no,SR=1500,widescan=no,lowSR=no,DVBmode=DVB-S2", key, 15);
    const struct {
        const char* name;
        bool signedFirst;  // the signed message arrives first and waits
        std::vector<std::string> datagrams;
    } cases[] = {
        {"unsigned", false, {kExample}},
        {"forged after a signed one", true, {kExample, signedMessage(kExample, "other", 16)}},
        {"flood", false, std::vector<std::string>(3000, std::string(kExample) + ",seq=99,hmac=00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.localAddresses = {"127.0.0.2"};
        start(w, "[UDP]\nConf_SharedKey=" + key + "\n");
        Stations& s = w.frm->stations();
        Tuning& t = w.frm->tuning();
        w.frm->settings().AutoMsgConfigChk->setChecked(false);
        t.SelectModRg->setItemIndex(1);  // "Manual"
        t.mskFrequency->setText("01255000");
        if (c.signedFirst) {
            s.IdIPMCastClient1IPMCastRead(good);
            t.SelectModRg->setItemIndex(1);  // back to "Manual" (the message chose "Auto")
        }
        const auto memoBefore = lines(s.MemoStation);
        const std::size_t logBefore = w.memo().size();
        const bool pending = s.messages().Pending();
        for (const std::string& d : c.datagrams) s.IdIPMCastClient1IPMCastRead(d);
        EXPECT_EQ(t.SelectModRg->ItemIndex(), 1);
        EXPECT_EQ(lines(s.MemoStation), memoBefore);
        EXPECT_EQ(s.messages().Pending(), pending);
        EXPECT_EQ(s.messages().Refused(), c.datagrams.size());
        EXPECT_LE(w.memo().size(), logBefore + 1);
        EXPECT_EQ(t.mskFrequency->text(), "01255000");
        // The signed message that waited is the one applied.
        s.ConfigStationBtn->OnClick();
        EXPECT_EQ(t.mskFrequency->text(), c.signedFirst ? "10493000" : "01255000");
        // Once applied, it cannot be sent again.
        if (c.signedFirst) {
            s.IdIPMCastClient1IPMCastRead(good);
            EXPECT_FALSE(s.messages().Pending());
        }
    }
}

// The last signed message applied is kept in the program's state folder: captured once, it is
// refused after the receiver restarts, while a newer one is applied; a message signed with a new
// key starts its numbering afresh.
TEST(StationMessages, replayed_message_refused_after_restart) {
    // Beside the program's folder, which every start makes afresh.
    const std::filesystem::path state =
        std::filesystem::temp_directory_path() / ("vortle-rxstations-state-" + std::to_string(::getpid()));
    std::filesystem::remove_all(state);
    const std::string captured = signedMessage("[GlobalMsg],Freq=10493000,offset=9750000", "open sesame", 7);
    const auto run = [&](const std::string& key, const std::function<void(Window&, Stations&, Tuning&)>& steps) {
        Window w(rcvtest::kProBox, {}, true, {}, {}, false, state.string());
        w.localAddresses = {"127.0.0.2"};
        start(w, "[UDP]\nConf_SharedKey=" + key + "\n");
        Tuning& t = w.frm->tuning();
        t.mskFrequency->setText("01255000");
        steps(w, w.frm->stations(), t);
    };
    run("open sesame", [&](Window&, Stations& s, Tuning& t) {
        s.IdIPMCastClient1IPMCastRead(captured);
        s.ConfigStationBtn->OnClick();
        EXPECT_EQ(t.mskFrequency->text(), "10493000");
    });
    ASSERT_TRUE(std::filesystem::exists(state / "station-message-sequence"));
    run("open sesame", [&](Window& w, Stations& s, Tuning& t) {
        // The captured message, sent again after the restart: refused, nothing changes.
        s.IdIPMCastClient1IPMCastRead(captured);
        EXPECT_EQ(s.messages().Refused(), 1u);
        EXPECT_FALSE(s.messages().Pending());
        s.ConfigStationBtn->OnClick();
        EXPECT_EQ(t.mskFrequency->text(), "01255000");
        EXPECT_EQ(count(w.memo(), "station message refused: no valid signature or an old sequence number"), 1);
        // The sender's next message is applied.
        s.IdIPMCastClient1IPMCastRead(signedMessage("[GlobalMsg],Freq=10494000,offset=9750000", "open sesame", 8));
        s.ConfigStationBtn->OnClick();
        EXPECT_EQ(t.mskFrequency->text(), "10494000");
    });
    run("open sesame", [&](Window&, Stations& s, Tuning&) {
        s.IdIPMCastClient1IPMCastRead(signedMessage("[GlobalMsg],Freq=10494000,offset=9750000", "open sesame", 8));
        EXPECT_EQ(s.messages().Refused(), 1u);
    });
    run("a new key", [&](Window&, Stations& s, Tuning& t) {
        s.IdIPMCastClient1IPMCastRead(signedMessage("[GlobalMsg],Freq=10495000,offset=9750000", "a new key", 1));
        s.ConfigStationBtn->OnClick();
        EXPECT_EQ(t.mskFrequency->text(), "10495000");
    });
    std::filesystem::remove_all(state);
}
