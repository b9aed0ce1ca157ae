// The receive path's measurement loop offscreen on the simulated box's default scenario: path 2 is
// searched onto one of the scenario's carriers straight through the box's objects; the loop shows
// the lock on its lamps, releases and holds the stream thread, and its quality figures follow the
// carrier's C/N and its loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <utility>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <cstdlib>

#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/ModcodFilter.h"
#include "hwaccess/regmaps/Registers.h"
#include "platform/MessageSink.h"
#include "scanner/ReceiveQualityP1.h"
#include "scanner/ScannerRegisterAccess.h"
#include "scanner/ScannerStartup.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "sim/signal/SignalDemodulator.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

constexpr std::uint16_t kP2 = 0x200;
// Carriers of the default scenario.
constexpr std::size_t kDvbsCarrier = 0;  // 1255000 kHz, 1500 kS/s, DVB-S 3/4, C/N 12 dB
constexpr std::size_t kS2Carrier = 3;    // 1268000 kHz, 2000 kS/s, DVB-S2 8PSK 2/3, pilots, roll-off 0.20, 11 dB

void ensureApp() {
    static int argc = 1;
    static char name[] = "test_scanner";
    static char* argv[] = {name, nullptr};
    // Kept for the whole process (another test file of this program may have made it).
    static QCoreApplication* app = QApplication::instance() ? QApplication::instance() : new QApplication(argc, argv);
    (void)app;
}

bool shown(const QWidget* w) { return w->isVisibleTo(w->parentWidget()); }

struct ReceiveWindow : boxtest::SimulatedBox {
    platform::RecordingMessageSink messages;
    std::string folder = boxtest::freshFolder();
    std::unique_ptr<scanner::TfrmMain> frm;
    scanner::ReceiveChoices choices;
    int releases = 0, holds = 0, reSearches = 0, playerStarts = 0, playerStops = 0;
    std::uint32_t bytes = 0;
    bool timerStartedByShow = false;
    std::vector<std::tuple<int, std::int64_t, std::uint32_t>> found;
    std::vector<std::tuple<int, int, QString>> detected;

    ReceiveWindow() : SimulatedBox(sim::Scenario::builtinText("default")) {
        ensureApp();
        // No test station and no first frequency preset: path 2 stays searching until a test tunes it.
        std::ofstream(folder + "/Scan&Vortle.ini")
            << "[TestStation]\nTestFrequency=none\n[VortlexFreqPresetButtons]\nFreq1Value=none\n";
        scanner::ScannerServices s;
        s.ftdi = ftdi.get();
        s.clock = &clock;
        s.messages = &messages;
        s.executablePath = folder + "/ScanAndVortle";
        frm = std::make_unique<scanner::TfrmMain>(s);
        if (frm->FormCreate() != scanner::TfrmMain::StartResult::Run) return;
        frm->show();
        timerStartedByShow = frm->AfficheMesuresTmr->isActive();
        frm->AfficheMesuresTmr->stop();  // the tests tick by hand
        choices.lnbOffsetKHz = 0;
        frm->state().CalibrationPPM = 0;
        frm->state().UdpOutputOn = true;
        scanner::ReceiveMeasurement& r = m();
        r.hooks.choices = [this] { return choices; };
        r.hooks.releaseStreamThread = [this](const auto&) { return ++releases, true; };
        r.hooks.holdStreamThread = [this] { return ++holds, true; };
        r.hooks.streamByteTotal = [this] { return bytes; };
        r.hooks.playerPlaying = [this] { return playerStarts > playerStops; };
        QObject::connect(&r, &scanner::ReceiveMeasurement::reSearchWanted, [this] { ++reSearches; });
        QObject::connect(&r, &scanner::ReceiveMeasurement::playerStartWanted, [this] { ++playerStarts; });
        QObject::connect(&r, &scanner::ReceiveMeasurement::playerStopWanted, [this] { ++playerStops; });
        QObject::connect(&r, &scanner::ReceiveMeasurement::stationFound,
                         [this](int st, std::int64_t f, std::uint32_t sr) { found.emplace_back(st, f, sr); });
        QObject::connect(&r, &scanner::ReceiveMeasurement::stationDetected,
                         [this](int st, int report, const QString& mode) { detected.emplace_back(st, report, mode); });
    }
    bool ready() const { return frm && frm->hardware(); }
    scanner::ReceiveMeasurement& m() { return *frm->receiveMeasurement(); }
    scanner::ReceiveLockState& ls() { return m().lockState(); }
    scanner::ReceiveState& rs() { return frm->receivePanel()->receiveState(); }
    sim::SignalDemodulator* chip() { return dynamic_cast<sim::SignalDemodulator*>(demod()); }
    std::uint8_t reg2(std::uint16_t path1Reg) { return demod()->reg(static_cast<std::uint16_t>(path1Reg - kP2)); }

    // One tick 200 ms after the last; while the thread runs the stream delivers `rate` bytes.
    void tick(std::uint32_t rate = 5000) {
        clock.advance(200000);
        if (ls().TSThreadReleased) bytes += rate;
        m().AfficheMesuresP2();
    }
    // Tuner 1 below the carrier and a cold-start search of path 2 around it, as the receive
    // path's search leaves the demodulator.
    void tuneAndSearch(std::uint32_t ifKHz, std::uint32_t srKs, bool s2) {
        std::uint32_t actual = 0;
        boxtest::tuneAndSearchPath2(*frm->hardware(), ifKHz, srKs, s2 ? 0xD9 : 0x59, actual);
        choices.receiveSymbolRateHz = srKs * 1000;
        choices.freqMise = actual;
        // The receive tuning's flags, which the window's lock logic shares.
        rs().FirstLockPending = true;
        rs().LockTimePending = true;
        rs().SearchStartTick = clock.tickMs();
    }
    // Ticks until the stream thread is released (at most 40).
    bool tickUntilReleased() {
        for (int t = 0; t < 40 && m().LedGetTSthreadON->Tag() == 0; ++t) tick();
        return m().LedGetTSthreadON->Tag() == 1;
    }
};

using Led = controls::TzLed;

}  // namespace

TEST(ScannerReceiveMeasurement, LampsFollowTheLockAndQualityFollowsTheCarrier) {
    ReceiveWindow w;
    ASSERT_TRUE(w.ready());
    scanner::ReceiveMeasurement& m = w.m();
    w.frm->state().CurrentStation = 3;
    // Searching: every lamp off, the thread held.
    w.tick();
    EXPECT_EQ(m.DemodStateTxt->text(), "searching");
    EXPECT_EQ(m.LedLockDefinitif->Tag(), 0);
    EXPECT_EQ(w.releases, 0);
    EXPECT_EQ(m.BitRateTxt->text(), "");  // no stream, no bit rate

    w.tuneAndSearch(1255000, 1500, false);
    ASSERT_TRUE(w.tickUntilReleased());
    for (auto* led : {m.LedCar_lock, m.LedTimingLock, m.LedLockDefinitif, m.LedTS_OK, m.ledFEC, m.LedViterbiOuLDPC,
                      m.LedTSDataPresent})
        EXPECT_EQ(led->Tag(), 1) << led->objectName().toStdString();
    for (auto* led : {m.zLedCarrier, m.zLedSync, m.zLedTSdataStatus})
        EXPECT_EQ(led->LEDColor(), Led::lctGreen) << led->objectName().toStdString();
    EXPECT_EQ(w.releases, 1);
    EXPECT_TRUE(w.ls().TSThreadReleased);
    EXPECT_EQ(w.playerStarts, 1);  // the UDP output is on
    EXPECT_EQ(w.ls().StandardFlag, 1);
    EXPECT_EQ(m.DemodStateTxt->text(), "DVB-S");
    EXPECT_EQ(w.reg2(hw::reg::CAR2CFG), 0x22);
    EXPECT_TRUE(m.LockTimeTxt->text().endsWith(" ms"));
    EXPECT_FALSE(w.rs().LockTimePending);
    EXPECT_TRUE(m.DeviationCibleTxt->text().endsWith("kHz"));
    EXPECT_GT(m.BitRateTxt->text().toInt(), 0);
    EXPECT_GT(m.TimingLock->Position(), 0);
    EXPECT_GT(m.PanelCarrierLock->Position(), 50);
    EXPECT_NEAR(m.StNiveaudBm->text().chopped(3).toInt(), -45, 2);  // the carrier's level
    EXPECT_TRUE(m.StNiveaudBm->text().endsWith("dBm"));
    EXPECT_NEAR(m.MeterLevel1->Position(), -45, 2);

    // The stream arrives; the quality of a 12 dB carrier with 3/4.
    w.tick();
    w.tick();
    EXPECT_EQ(m.LedBytesReceived->Tag(), 1);
    // 5000 bytes over the 200 ms between ticks and the last tick's own waits.
    ASSERT_TRUE(m.ByteReceivedTxt->text().endsWith(" kb/s"));
    const int kbps = m.ByteReceivedTxt->text().chopped(5).toInt();
    EXPECT_GT(kbps, 100);
    EXPECT_LE(kbps, 200);
    EXPECT_FALSE(w.ls().StreamWanted);  // a kept lock without warm start
    EXPECT_EQ(w.releases, 1);
    w.rs().WarmStartFlag = true;  // with it, a kept lock is wanted again
    w.tick();
    EXPECT_TRUE(w.ls().StreamWanted);
    EXPECT_EQ(w.releases, 1);
    EXPECT_EQ(m.FecTxt->text(), "3/4");
    EXPECT_EQ(m.CNneededTxt->text(), "4.2dB");
    EXPECT_DOUBLE_EQ(w.ls().CNNeeded, 4.2);
    EXPECT_NEAR(w.ls().CNEstimate, 120, 10);
    EXPECT_EQ(m.StNoise->text().toStdString(),
              std::to_string(w.ls().CNEstimate / 10) + "." + std::to_string(w.ls().CNEstimate % 10) + "dB");
    EXPECT_NEAR(m.MeterNoise->Position(), 12, 1);
    ASSERT_TRUE(shown(m.ReportTxt));
    EXPECT_EQ(m.ReportTxt->text().toStdString(),
              "D" + std::to_string(std::lround(std::nearbyint(w.ls().CNEstimate / 10.0 - 4.2))));
    EXPECT_FALSE(shown(m.CNbadIcon));
    EXPECT_NE(m.NbErr1Txt->text(), "----");
    EXPECT_NEAR(static_cast<double>(w.ls().FoundFrequency), 1255000, 10);
    EXPECT_EQ(w.ls().FoundSymbolRate, 1500u);
    ASSERT_FALSE(w.found.empty());
    EXPECT_EQ(std::get<0>(w.found.back()), 3);
    EXPECT_EQ(std::get<2>(w.found.back()), 1500u);
    ASSERT_EQ(w.detected.size(), 1u);
    EXPECT_EQ(std::get<0>(w.detected[0]), 3);
    EXPECT_EQ(std::get<2>(w.detected[0]), "DVB-S");

    // C/N stepped down: the figures follow; below 4.2 dB the margin goes and the warning shows.
    ASSERT_TRUE(w.chip()->setCarrierCn(kDvbsCarrier, 6.0));
    for (int t = 0; t < 3; ++t) w.tick();
    EXPECT_NEAR(w.ls().CNEstimate, 60, 10);
    EXPECT_NEAR(m.MeterNoise->Position(), 6, 1);
    EXPECT_EQ(m.ReportTxt->text(), "D" + QString::number(std::lround(std::nearbyint(w.ls().CNEstimate / 10.0 - 4.2))));
    ASSERT_TRUE(w.chip()->setCarrierCn(kDvbsCarrier, 2.0));
    for (int t = 0; t < 3; ++t) w.tick();
    EXPECT_LT(w.ls().CNEstimate, 42);
    EXPECT_FALSE(shown(m.ReportTxt));
    EXPECT_TRUE(shown(m.CNbadIcon));
    EXPECT_TRUE(shown(m.CNneededTxt));

    // The carrier goes: lamps off, thread held, one new search, the stream readouts cleared.
    ASSERT_TRUE(w.chip()->setCarrierPresent(kDvbsCarrier, false));
    for (int t = 0; t < 4; ++t) w.tick();
    for (auto* led : {m.LedCar_lock, m.LedLockDefinitif, m.LedTS_OK, m.ledFEC, m.LedViterbiOuLDPC, m.LedGetTSthreadON,
                      m.LedBytesReceived})
        EXPECT_EQ(led->Tag(), 0) << led->objectName().toStdString();
    for (auto* led : {m.zLedSync, m.zLedTSdataStatus}) EXPECT_EQ(led->LEDColor(), Led::lctRed);
    EXPECT_EQ(w.holds, 1);
    EXPECT_FALSE(w.ls().TSThreadReleased);
    EXPECT_EQ(w.reSearches, 1);
    EXPECT_EQ(w.playerStops, 1);
    EXPECT_EQ(w.ls().StandardFlag, 0);
    EXPECT_EQ(m.FecTxt->text(), "   ??????   ");
    EXPECT_EQ(m.ByteReceivedTxt->text(), "0 kb/s");
    EXPECT_EQ(m.LockTimeTxt->text(), "- - - ms");
    EXPECT_DOUBLE_EQ(m.GgVber->Position(), 100);
}

TEST(ScannerReceiveMeasurement, FixedCodeRateShowsItsNeededCnWhileUnlocked) {
    ReceiveWindow w;
    ASSERT_TRUE(w.ready());
    scanner::ReceiveMeasurement& m = w.m();
    w.choices.dvbModeItem = 0;
    w.choices.fecSQPSKItem = 3;
    w.tick();
    EXPECT_EQ(m.FecTxt->text(), "3/4");
    EXPECT_EQ(m.CNneededTxt->text(), "4.2dB");
    EXPECT_TRUE(shown(m.CNneededTxt));
    EXPECT_DOUBLE_EQ(w.ls().CNNeeded, 4.2);
    w.choices.fecSQPSKItem = 0;
    w.tick();
    EXPECT_EQ(m.FecTxt->text(), "   ??????   ");
    EXPECT_FALSE(shown(m.CNneededTxt));
    EXPECT_FALSE(shown(m.CNmustbeTxt));
}

TEST(ScannerReceiveMeasurement, Dvbs2ModcodNeededCnAndLdpcDecoder) {
    ReceiveWindow w;
    ASSERT_TRUE(w.ready());
    scanner::ReceiveMeasurement& m = w.m();
    std::vector<vortle::display::CarrierLoopPresets> presets;
    QObject::connect(&m, &scanner::ReceiveMeasurement::pllCorrectionPresets,
                     [&](const vortle::display::CarrierLoopPresets& p) { presets.push_back(p); });
    w.tuneAndSearch(1268000, 2000, true);
    ASSERT_TRUE(w.tickUntilReleased());
    w.tick();
    EXPECT_EQ(m.DemodStateTxt->text(), "DVB-S2");
    EXPECT_EQ(m.StVber->text(), "LDPC");
    EXPECT_EQ(w.ls().StandardFlag, 2);
    EXPECT_EQ(w.reg2(hw::reg::CAR2CFG), 0x26);
    EXPECT_EQ(m.FecTxt->text(), "2/3 8PSK_LP20");
    EXPECT_EQ(w.ls().ModcodIndex, 13);
    EXPECT_EQ(m.CNneededTxt->text(), "7.42dB");
    EXPECT_NEAR(w.ls().CNEstimate, 110, 10);
    EXPECT_EQ(m.ReportTxt->text(), "D" + QString::number(std::lround(std::nearbyint(w.ls().CNEstimate / 10.0 - 7.42))));
    EXPECT_NE(m.NbErr3Txt->text(), "----");
    // The LDPC decoder switched on and off with the scanner's clock bits (bit 0 is left alone
    // when it is switched on).
    w.demod()->setReg(hw::modcodreg::STOPCLK2, 0x01);
    m.SetLDPCmodeP2();
    EXPECT_EQ(w.demod()->reg(hw::modcodreg::STOPCLK2), 0x0D);
    m.StopLDPCmodeP2();
    EXPECT_EQ(w.demod()->reg(hw::modcodreg::STOPCLK2), 0x00);
    ASSERT_EQ(presets.size(), 1u);  // once, when the MODCOD first agrees
    EXPECT_EQ(presets[0].qpsk2, 10);
    EXPECT_EQ(presets[0].psk8, 8);
}

TEST(ScannerReceiveMeasurement, UnreadableRegistersKeepTheLastValues) {
    ReceiveWindow w;
    ASSERT_TRUE(w.ready());
    scanner::ReceiveMeasurement& m = w.m();
    w.tuneAndSearch(1268000, 2000, true);
    ASSERT_TRUE(w.tickUntilReleased());
    w.tick();
    const QString noise = m.StNoise->text(), report = m.ReportTxt->text(), ldpc = m.NbErr3Txt->text();
    const std::int32_t cn = w.ls().CNEstimate;
    ASSERT_FALSE(report.isEmpty());

    // The noise, LDPC counter and Viterbi error registers cannot be read.
    for (std::uint16_t r : {static_cast<std::uint16_t>(hw::reg::NNOSPLHT1 - kP2),
                            static_cast<std::uint16_t>(hw::reg::VERROR - kP2), hw::modcodreg::LDPCERR1})
        w.demod()->failReadsOf(r);
    ASSERT_TRUE(w.chip()->setCarrierCn(kS2Carrier, 5.0));
    for (int t = 0; t < 2; ++t) w.tick();
    EXPECT_EQ(m.StNoise->text(), noise);
    EXPECT_EQ(m.ReportTxt->text(), report);
    EXPECT_EQ(w.ls().CNEstimate, cn);
    EXPECT_EQ(m.NbErr3Txt->text(), ldpc);
    // No errors were read: the error gauge stays at its unread 100 % rather than showing 0 %.
    EXPECT_DOUBLE_EQ(m.GgVber->Position(), 100);
    const auto lines = w.frm->ScanMemo1->Lines().Strings();
    EXPECT_TRUE(lines.contains("vber mal lu"));

    w.demod()->clearReadFailures();
    for (int t = 0; t < 2; ++t) w.tick();
    EXPECT_LT(w.ls().CNEstimate, cn);
}

// Data arriving lights the bytes lamp; a tick with 7 bytes or fewer puts it out and blanks what
// the stream showed: the lock time, the player's read-outs, the codecs, the name and the provider.
TEST(ScannerReceiveMeasurement, DataGoneBlanksTheStreamReadouts) {
    ReceiveWindow w;
    ASSERT_TRUE(w.ready());
    scanner::ReceiveMeasurement& m = w.m();
    scanner::ServiceNaming& n = *w.frm->serviceNaming();
    scanner::ScannerPlayer& p = *w.frm->player();
    w.tick();
    w.bytes += 101;
    w.tick();
    ASSERT_TRUE(m.lampOn(scanner::ReceiveLamp::BytesReceived));
    const std::pair<QLabel*, const char*> blanked[] = {
        {m.LockTimeTxt, "- - - ms"},        {p.efficiencyTxt, "- -%"},          {p.PIDvideoTxt, "- - - -"},
        {p.PIDaudioTxt, "- - - -"},         {n.CodecVideoTxt, "- - - -"},       {n.CodecaudioTxt, "- - - -"},
        {p.largeurTxt, "- - - -"},          {p.hauteurTxt, "- - - -"},          {n.ProgramCALLtxt, "- - - - -"},
        {n.ProviderTxt, "- - - - -"},       {p.input_bitrateTxt, "- - - - -"},  {p.demux_bitrateTxt, "- - - - -"},
        {p.demux_corruptedTxt, "- - - - -"}, {p.demux_discontinuityTxt, "- - - - -"}};
    for (const auto& [label, text] : blanked) label->setText("shown");
    p.Photo->setEnabled(true);
    // Eight bytes between two ticks change nothing; seven are the data gone.
    w.bytes += 8;
    w.tick();
    EXPECT_TRUE(m.lampOn(scanner::ReceiveLamp::BytesReceived));
    EXPECT_EQ(n.CodecVideoTxt->text(), "shown");
    w.bytes += 7;
    w.tick();
    EXPECT_FALSE(m.lampOn(scanner::ReceiveLamp::BytesReceived));
    for (const auto& [label, text] : blanked) EXPECT_EQ(label->text(), text) << label->objectName().toStdString();
    EXPECT_FALSE(p.Photo->isEnabled());
}

// With the debug view the tick shows the timing text, TSSTATUS, the timing-lock value and the AGC
// figures on the debug panel, reads the carrier limits and the derotator's set-up again after the
// carrier deviation, and the timer adds DSTATUS3 and the stream intake's counters.
TEST(ScannerReceiveMeasurement, DebugViewShowsTheTickReadouts) {
    ReceiveWindow w;
    ASSERT_TRUE(w.ready());
    scannertest::ClickBox(w.frm->switchPanel()->DebugViewChk);
    if (!w.frm->DerotatorViewChk->Checked()) scannertest::ClickBox(w.frm->DerotatorViewChk);
    w.choices.debugVisible = true;
    w.tuneAndSearch(1268000, 2000, true);
    ASSERT_TRUE(w.tickUntilReleased());
    scanner::ReceivePanel& rx = *w.frm->receivePanel();
    QLabel* carcfg = rx.label(scanner::ReceiveLabel::CARCFGtxt);
    carcfg->clear();
    w.m().CFRupTxt->clear();
    w.tick();
    const scanner::DebugPanel& d = *w.frm->debugPanel();
    EXPECT_EQ(d.TimingstatusTxt->text(), "timing locked");
    EXPECT_TRUE(d.TSstatusTxt->text().startsWith("$8")) << d.TSstatusTxt->text().toStdString();
    bool number = false;
    d.TimingLockTxt->text().toInt(&number);
    EXPECT_TRUE(number) << d.TimingLockTxt->text().toStdString();
    EXPECT_TRUE(d.StGainAGC1->text().endsWith("dB")) << d.StGainAGC1->text().toStdString();
    EXPECT_TRUE(d.StAGC2Unit->text().endsWith(" U")) << d.StAGC2Unit->text().toStdString();
    EXPECT_EQ(carcfg->text(), QString::asprintf("$%x", w.reg2(hw::reg::CARCFG)));
    EXPECT_FALSE(w.m().CFRupTxt->text().isEmpty());

    w.frm->AfficheMesuresTmr->start();
    QEventLoop loop;
    QTimer::singleShot(450, &loop, &QEventLoop::quit);
    loop.exec();
    w.frm->AfficheMesuresTmr->stop();
    EXPECT_EQ(d.DSTATUS3txt->text(), QString::asprintf("$%x", w.reg2(hw::reg::DSTATUS3)));
    EXPECT_TRUE(d.PacketInAnalyzeBufferTxt->text().endsWith(" packets"));
    for (QLabel* l : {d.Compteur_mal_alignTxt, d.Compteur_trop_courtTxt, d.Compteur_trop_trop_courtTxt,
                      d.NbpacketsWithoutPayloadTxt}) {
        l->text().toUInt(&number);
        EXPECT_TRUE(number) << l->objectName().toStdString();
    }
}

// The DVB-S2 loop bars of the debug panel write their registers when moved: ACLC2 takes the
// mantissa with the PLL correction's exponent, BCLC2 mantissa x 16 + 0x80 + exponent.
TEST(ScannerReceiveMeasurement, DebugLoopBarsWriteTheirRegisters) {
    ReceiveWindow w;
    ASSERT_TRUE(w.ready());
    const scanner::DebugPanel& d = *w.frm->debugPanel();
    auto loop = [&](const char* name) {
        for (const auto& l : d.loops)
            if (std::string(l.name) == name) return l;
        ADD_FAILURE() << name;
        return d.loops.front();
    };
    const int pll8 = w.frm->receivePanel()->TBarPllcorr8PSK->value();
    loop("ACLC2S28").mbar->setValue(3);
    EXPECT_EQ(w.demod()->reg(hw::reg::OnPath(hw::reg::ACLC2S28, kP2)), 3 * 16 + pll8);
    loop("BCLC2S2Q").mbar->setValue(3);
    loop("BCLC2S2Q").ebar->setValue(14);
    EXPECT_EQ(w.demod()->reg(hw::reg::OnPath(hw::reg::BCLC2S2Q, kP2)), 0xBE);
}

TEST(ScannerReceiveMeasurement, ExtraReadoutsOnlyWhileTheirPanelIsShown) {
    ReceiveWindow w;
    ASSERT_TRUE(w.ready());
    scanner::ReceiveMeasurement& m = w.m();
    const auto set2 = [&](std::uint16_t path1Reg, std::uint8_t v) {
        w.demod()->setReg(static_cast<std::uint16_t>(path1Reg - kP2), v);
    };
    set2(0xF533, 0x01);  // FECM: I/Q swapped
    w.tick();
    EXPECT_EQ(m.EtatIQswapTxt->text(), "");
    bool extra = true;
    m.hooks.extraPanelShown = [&] { return extra; };
    w.tick();
    EXPECT_EQ(m.EtatIQswapTxt->text(), "ON");
    EXPECT_TRUE(m.StIQComp->text().endsWith(" "));
    set2(0xF533, 0x00);
    w.tick();
    EXPECT_EQ(m.EtatIQswapTxt->text(), "OFF");
}

TEST(ScannerScanPathReadouts, CarrierDeviationLimitsAndSymbolRateOfPath1) {
    boxtest::SimulatedBox b(std::string("[box]\nmodel = pro\n[chip demod]\ntype = stv0910\naddress = 0xD2\n"));
    platform::RecordingMessageSink messages;
    vortle::box::BoxState bs;
    vortle::box::BoxHardware hw(*b.ftdi, messages, b.clock, hw::I2cProfile::TwoPhase());
    ASSERT_EQ(scanner::ScannerStartup(hw, bs, messages, {}).Run().kind, scanner::StartupOutcome::Kind::Ready);
    scanner::ScanPathReadouts p1(hw.demod);
    const hw::NimType nim = bs.NimState;

    // CFR2..0 of path 1: the chip's offset is negated on the STV0910.
    std::int32_t chipOffset = 0;
    ASSERT_TRUE(scanner::GetCarrierOffsetP(hw.demod, nim, chipOffset, 0));
    b.demod()->setReg(0xF44C, 0x01);
    b.demod()->setReg(0xF44D, 0x00);
    b.demod()->setReg(0xF44E, 0x00);
    ASSERT_TRUE(scanner::GetCarrierOffsetP(hw.demod, nim, chipOffset, 0));
    ASSERT_NE(chipOffset, 0);
    auto dev = p1.AfficheCarrierDeviationP1(nim, 1000000, 2.0);
    ASSERT_TRUE(dev.read);
    EXPECT_EQ(p1.CarrierOffsetP1, -chipOffset);
    EXPECT_EQ(dev.deviationText, std::to_string(-chipOffset) + " kHz");
    EXPECT_EQ(dev.trueFrequencyText, std::to_string(-chipOffset + 1000000 - 2) + " kHz");

    // The extremes follow the offset; the limits come with the dual-path master clock.
    p1.ResetDeviationExtremes(0, 0);
    auto lim = p1.AfficheCarrierDeviationLimitP1(nim);
    EXPECT_EQ(p1.CarrierOffsetP1 < 0, lim.minDeviationText.has_value());
    EXPECT_EQ(p1.CarrierOffsetP1 > 0, lim.maxDeviationText.has_value());
    b.demod()->setReg(0xF442, 0x40);  // CFRUP1
    b.demod()->setReg(0xF443, 0x00);
    lim = p1.AfficheCarrierDeviationLimitP1(nim);
    ASSERT_TRUE(lim.read);
    EXPECT_FALSE(lim.minDeviationText || lim.maxDeviationText);  // no new extreme
    EXPECT_EQ(lim.upText, "$4000 =16384U =" + std::to_string(16384LL * (hw.demod.MasterClockDual / 1000) / 65536) + "kHz");
    EXPECT_EQ(p1.CFRUpkHzP1, 16384LL * (hw.demod.MasterClockDual / 1000) / 65536);

    // An unreadable offset shows "????" and keeps the last one.
    const std::int32_t kept = p1.CarrierOffsetP1;
    b.demod()->failReadsOf(0xF44D);
    dev = p1.AfficheCarrierDeviationP1(nim, 1000000, 0);
    EXPECT_FALSE(dev.read);
    EXPECT_EQ(dev.deviationText, "????");
    EXPECT_EQ(p1.CarrierOffsetP1, kept);
    b.demod()->clearReadFailures();

    const auto sr = p1.AfficheSymbolrateDeviationAndCarrierWidthP1();
    ASSERT_TRUE(sr.read);
    EXPECT_TRUE(sr.measured.ends_with("S"));
    EXPECT_TRUE(sr.found.ends_with(" kS/s"));
    EXPECT_TRUE(sr.width.ends_with(" Khz"));
}

TEST(ScannerReceiveMeasurement, TheWindowTicksEvery200msOnceShown) {
    ReceiveWindow w;
    ASSERT_TRUE(w.ready());
    EXPECT_TRUE(w.timerStartedByShow);
    EXPECT_EQ(w.frm->AfficheMesuresTmr->interval(), 200);
    EXPECT_EQ(w.m().DemodStateTxt->text(), "");
    w.frm->AfficheMesuresTmr->start();
    QEventLoop loop;
    QTimer::singleShot(450, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(w.m().DemodStateTxt->text(), "searching");
    w.frm->btnExitClick();
    EXPECT_FALSE(w.frm->AfficheMesuresTmr->isActive());
}

// The stream reset, the QO-100 set-up and the receive tuning decide from the lock state that the
// loop keeps and publishes, never from a caption or a picture's Tag: after a scripted lock, the
// captions and Tags are made to say the opposite and the decisions still follow the lock.
TEST(ScannerReceiveMeasurement, DecisionsFollowTheLockStateNotItsCaptions) {
    using scanner::ReceiveLamp;
    using vortle::session::Standard;
    struct Case {
        const char* name;
        std::uint32_t ifKHz, srKs;
        bool s2;
        Standard standard;
        const char* lie;  // what the caption is made to read afterwards
        int stops, sets;  // the decoder step of the stream reset
    };
    const Case cases[] = {
        {"DVB-S", 1255000, 1500, false, Standard::DvbS, "DVB-S2", 1, 0},
        {"DVB-S2", 1268000, 2000, true, Standard::DvbS2, "DVB-S", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveWindow w;
        ASSERT_TRUE(w.ready());
        scanner::ReceiveMeasurement& m = w.m();
        std::vector<std::pair<ReceiveLamp, bool>> changes;
        std::vector<Standard> standards;
        QObject::connect(&m, &scanner::ReceiveMeasurement::lampChanged,
                         [&](ReceiveLamp l, bool on) { changes.emplace_back(l, on); });
        QObject::connect(&m, &scanner::ReceiveMeasurement::demodStandardChanged,
                         [&](Standard s) { standards.push_back(s); });
        scanner::ScanPathPanel& p1 = *w.frm->sweepPanel()->ScanPanelDebug;
        scanner::ReceiveControls& rc = w.frm->receivePanel()->controlValues();

        w.tick();
        EXPECT_EQ(w.ls().DemodStandard, Standard::Searching);
        w.tuneAndSearch(c.ifKHz, c.srKs, c.s2);
        for (int t = 0; t < 40 && !m.lampOn(ReceiveLamp::GetTsThreadOn); ++t) w.tick(0);
        ASSERT_TRUE(m.lampOn(ReceiveLamp::GetTsThreadOn));
        w.tick(0);
        // Published as it changed: the standard (to the receive tuning as well) and each lamp once.
        EXPECT_EQ(w.ls().DemodStandard, c.standard);
        ASSERT_FALSE(standards.empty());
        EXPECT_EQ(standards.front(), Standard::Searching);
        EXPECT_EQ(standards.back(), c.standard);
        EXPECT_EQ(rc.demodStateText, c.name);
        EXPECT_EQ(rc.s2Shown(), c.s2);
        EXPECT_EQ(w.ls().LdpcErrorFigure, c.s2);
        EXPECT_TRUE(w.ls().FecKnown);
        for (ReceiveLamp l : {ReceiveLamp::CarLock, ReceiveLamp::TimingLock, ReceiveLamp::LockDefinitif,
                              ReceiveLamp::TsOk, ReceiveLamp::Fec, ReceiveLamp::ViterbiOuLdpc, ReceiveLamp::TsDataPresent})
            EXPECT_EQ(std::count(changes.begin(), changes.end(), std::make_pair(l, true)), 1) << static_cast<int>(l);
        // No bytes yet: the QO-100 set-up would load the test station.
        EXPECT_FALSE(m.lampOn(ReceiveLamp::BytesReceived));
        EXPECT_FALSE(p1.streamReceived());

        // The captions and Tags now lie.
        m.DemodStateTxt->setText(c.lie);
        m.StVber->setText(c.s2 ? "Vber" : "LDPC");
        m.LedBytesReceived->setTag(1);
        for (instruments::TImage* led : {m.LedTS_OK, m.LedGetTSthreadON, m.LedTSDataPresent}) led->setTag(0);

        // The stream reset: locked, thread and data seen, bytes not: the bytes lamp goes on.
        int stops = 0, sets = 0;
        scanner::StreamIntake::ResetHooks& h = w.frm->stream().resetHooks;
        h.StopLDPCmodeP2 = [&] { ++stops; };
        h.SetLDPCmodeP2 = [&] { ++sets; };
        rc.dvbModeItem = 2;
        w.frm->stream().ResetTSbtnClickP2();
        EXPECT_TRUE(m.lampOn(ReceiveLamp::BytesReceived));
        EXPECT_EQ(changes.back(), std::make_pair(ReceiveLamp::BytesReceived, true));
        EXPECT_EQ(stops + sets, 0);
        EXPECT_TRUE(p1.streamReceived());
        // Locked with neither thread nor data nor bytes: the decoder of the standard read.
        for (ReceiveLamp l : {ReceiveLamp::BytesReceived, ReceiveLamp::GetTsThreadOn, ReceiveLamp::TsDataPresent})
            m.setLamp(l, false);
        for (instruments::TImage* led : {m.LedBytesReceived, m.LedGetTSthreadON, m.LedTSDataPresent}) led->setTag(1);
        w.frm->stream().ResetTSbtnClickP2();
        EXPECT_EQ(stops, c.stops);
        EXPECT_EQ(sets, c.sets);
        EXPECT_FALSE(m.lampOn(ReceiveLamp::BytesReceived));
        // A lamp set to the state it has is not published again.
        const std::size_t published = changes.size();
        m.setLamp(ReceiveLamp::TsOk, true);
        EXPECT_EQ(changes.size(), published);
    }
}
