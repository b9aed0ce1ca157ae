// The scanner's window offscreen on the simulated box: the start-up, the first showing and the
// shut-down; the receive path's stream output; the path-1 seam of the sweep.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "hwaccess/regmaps/Registers.h"
#include "platform/MessageSink.h"
#include "scanner/ReceivePath.h"
#include "scanner/ScanPath.h"
#include "scanner/AmplifierReadouts.h"
#include "scanner/CalibrationPanel.h"
#include "scanner/DebugPanel.h"
#include "scanner/SweepPanel.h"
#include "sim/chips/tuners/TunerChipBase.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

struct Window : scannertest::WindowOnBox {
    explicit Window(const std::string& scenario) : WindowOnBox(scenario) {}
    std::vector<std::string> memo() const {
        std::vector<std::string> out;
        for (const QString& l : frm->ScanMemo1->Lines().Strings()) out.push_back(l.toStdString());
        return out;
    }
};

}  // namespace

TEST(ScannerWindow, scanner_starts_on_simulated_box) {
    Window w(sim::Scenario::builtinText("default"));
    std::ofstream(w.folder + "/Scan&Vortle.ini") << "[ScanStep]\nStep=1\n[NIMcalibration]\nCalibration_ppm=2.5\n"
                                                   "[UDP]\nUDPbutton=on\n[VortlexOptions]\nDVBmode=DVBS\n";
    int ready = 0;
    QObject::connect(w.frm.get(), &scanner::TfrmMain::boxReady, [&](hw::NimType) { ++ready; });

    ASSERT_EQ(w.frm->FormCreate(), scanner::TfrmMain::StartResult::Run);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(w.frm->MiniVortlexNameTxt->text(), "MiniVortlexPro V1");
    EXPECT_TRUE(w.frm->state().Box.BoxModel.Pro);
    EXPECT_EQ(w.frm->state().Box.NimState, hw::NimType::STV0910At0xD2);
    EXPECT_EQ(w.frm->debugPanel()->GENCFGtxt->text(), " $1f");
    EXPECT_TRUE(boxtest::InOrder(w.memo(), {"I2C controler INIT success", "MiniVortlex Pro detected",
                                            "initializing STV0910", "STV0910 init OK", "STV6120 init OK"}));
    ASSERT_NE(w.frm->loadingHint(), nullptr);
    ASSERT_NE(w.frm->scanPath(), nullptr);
    // The user area's size read again after the names, in the EEPROM log.
    EXPECT_EQ(w.frm->calibrationPanel()->scanMemo3->Lines().Strings(),
              QStringList{"eeprom user Size: " + QString::number(w.frm->state().Box.UserAreaSize)});

    w.frm->show();  // the first showing
    EXPECT_EQ(w.frm->loadingHint(), nullptr);
    const scanner::ScannerState& st = w.frm->state();
    EXPECT_EQ(st.CurrentStation, 9);
    EXPECT_TRUE(st.BeaconPending);
    EXPECT_EQ(st.ScanStep, 1);
    EXPECT_EQ(st.SamplesPerSweep, 267);
    EXPECT_DOUBLE_EQ(st.CalibrationPPM, 2.5);
    EXPECT_EQ(w.frm->calibration_ppmTxt->text(), "2.50 (i)");
    // The settings' test station went into the receive path's entries and was tuned.
    const scanner::ReceiveControls& rc = w.frm->receivePanel()->controlValues();
    const scanner::ReceiveState& rs = w.frm->receivePanel()->receiveState();
    EXPECT_EQ(rc.frequencyText, "10492500");
    EXPECT_EQ(rc.offsetText, "09750000");
    EXPECT_TRUE(rc.minusSign);
    EXPECT_EQ(rs.ReceiveFrequency, 10492500u);
    EXPECT_EQ(rs.ReceiveLNBOffset, 9750000u);
    EXPECT_EQ(rs.ReceiveSymbolRateHz, 2000000u);
    EXPECT_EQ(st.DvbModeItem, 0);
    EXPECT_FALSE(st.UdpOutputOn);  // only "On" and "ON" switch it on
    EXPECT_EQ(w.frm->NbBufferTxt->text(), "7896 bytes");
    EXPECT_EQ(w.frm->ScanPauseBtn->Caption(), "START");
    EXPECT_FALSE(w.frm->ScanTimerScan->isActive());
    // Path 2's stream output is running (TSSTATEM of path 2).
    EXPECT_EQ(w.demod()->reg(hw::reg::TSSTATEM - hw::reg::kPath2Offset), 0xB0);

    EXPECT_TRUE(w.messages.texts().empty());
    EXPECT_TRUE(w.box->isOpen(0));
    // Quit: the window goes before the shut-down's bus work (the LNB supply and lines set down).
    std::vector<bool> shownAtLines;
    w.box->addGpioObserver([&](int, auto, std::uint8_t, std::uint8_t) { shownAtLines.push_back(w.frm->isVisible()); });
    w.frm->btnExitClick();
    EXPECT_FALSE(shownAtLines.empty());
    EXPECT_EQ(std::count(shownAtLines.begin(), shownAtLines.end(), true), 0);
    EXPECT_FALSE(w.box->isOpen(0));
    EXPECT_FALSE(w.box->isOpen(1));
    w.frm.reset();
    EXPECT_TRUE(w.messages.texts().empty());
}

// The FTS-4334 NIM's amplifiers (type 6): after the start-up the gain of the one in front of input
// A in LNAgainTxt and the overload mark below 1 dB; each tick reads them again, their registers
// too with the debug view.
// Scan preset 1's LNB offset beyond the offset field (the most negative 32-bit number, whose
// magnitude no 32-bit number holds) is said, and the first showing leaves the field and its sign as
// the form has them; the centre of the same preset is applied.
TEST(ScannerWindow, extreme_offsets_are_refused) {
    Window w(sim::Scenario::builtinText("default"));
    std::ofstream(w.folder + "/Scan&Vortle.ini") << "[ScannerFreqPresetButtons]\nscanFreq1Offset=-2147483648\n"
                                                   "scanFreq1Value=10495000\n";
    ASSERT_EQ(w.frm->FormCreate(), scanner::TfrmMain::StartResult::Run);
    w.frm->show();
    const scanner::SweepPanel& sweep = *w.frm->sweepPanel();
    EXPECT_EQ(sweep.ScanMskLNBOffset->text(), "09750000");
    EXPECT_EQ(sweep.ScanOffsetSignBtn->Caption(), "-");
    EXPECT_EQ(sweep.ScanmskFrequency->text(), "10495000");
    const std::vector<std::string> memo = w.memo();
    EXPECT_EQ(std::count(memo.begin(), memo.end(),
                         "bad value for scanFreq1Offset in Scan&Vortle.ini: -2147483648 is no LNB offset in kHz (at most 8 "
                         "digits), the field kept"),
              1)
        << ::testing::PrintToString(memo);
}

TEST(ScannerWindow, AmplifiersAreReadOnTheNimWithThem) {
    std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/tester-nim-stv0910-lna.scenario");
    const std::string lna((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        int code, step;
        const char* gain;
        bool overload;
    };
    for (const Case c : {Case{31, 3, "10.0 dB", false}, Case{0, 0, "-20.2 dB", true}}) {
        SCOPED_TRACE(c.gain);
        std::string scenario = lna;
        for (std::size_t at = 0; (at = scenario.find("type = stvvglna\n", at)) != std::string::npos; at += 16)
            scenario.insert(at + 16, "gain_code = " + std::to_string(c.code) + "\ngain_step = " + std::to_string(c.step) + "\n");
        Window w(scenario);
        w.start();
        ASSERT_EQ(w.frm->state().Box.NimState, hw::NimType::STV0910WithAmplifier);
        scanner::AmplifierReadouts& a = *w.frm->amplifiers();
        QLabel* gain = w.frm->receivePanel()->label(scanner::ReceiveLabel::LNAgainTxt);
        EXPECT_EQ(gain->text().toStdString(), c.gain);
        EXPECT_EQ(!a.LNAoverload->isHidden(), c.overload);

        w.frm->show();
        w.frm->AfficheMesuresTmr->stop();
        gain->clear();
        scannertest::ClickBox(w.frm->switchPanel()->DebugViewChk);
        EXPECT_TRUE(a.isVisible());
        w.frm->receiveMeasurement()->AfficheMesuresP2();
        EXPECT_EQ(gain->text().toStdString(), c.gain);
        const auto* lna1 = dynamic_cast<sim::TunerChipBase*>(w.box->chip("lna1"));
        ASSERT_NE(lna1, nullptr);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(a.VGLNA1reg[static_cast<std::size_t>(r)]->text(), QString::asprintf("$%.2x", lna1->reg(r))) << r;
    }
}

TEST(ScannerWindow, RefusedBoardShowsTheGateMessageAndReleasesTheBox) {
    Window w("[box]\nmodel = v1\n[chip demod]\ntype = stv0903\n");
    QString ended;
    QObject::connect(w.frm.get(), &scanner::TfrmMain::startupEnded, [&](const QString& m) { ended = m; });
    EXPECT_EQ(w.frm->FormCreate(), scanner::TfrmMain::StartResult::Quit);
    const std::string gate = "This version of Scan&Vortle  doesn't work today with this hardware: MiniVortlex V1, we QUIT";
    EXPECT_EQ(w.messages.texts(), std::vector<std::string>{gate});
    EXPECT_EQ(ended.toStdString(), gate);
    EXPECT_FALSE(w.frm->isVisible());
    EXPECT_FALSE(w.box->isOpen(0));
}

TEST(ScannerReceivePath, StreamOutputStopsAtTheFirstFailedWrite) {
    boxtest::SimulatedBox b(std::string("[box]\nmodel = pro\n[chip demod]\ntype = stv0910\naddress = 0xD2\n"));
    platform::RecordingMessageSink messages;
    vortle::box::BoxState bs;
    vortle::box::BoxHardware hw(*b.ftdi, messages, b.clock, hw::I2cProfile::TwoPhase());
    scanner::ScannerStartup(hw, bs, messages, {}).Run();
    scanner::ScannerState st;
    scanner::ReceivePath p2(hw.demod, st);
    const auto p = [](std::uint16_t r) { return static_cast<std::uint16_t>(r - hw::reg::kPath2Offset); };

    b.demod()->clearWriteLog();
    ASSERT_TRUE(p2.InitSTV0903TSP2(true));
    using W = sim::SimDemodulator::Write;
    const std::vector<W> want = {{p(hw::reg::TSCFGM), 0x00}, {p(hw::reg::TSCFGH), 0x82}, {p(hw::reg::TSSTATEM), 0xB0},
                                 {p(hw::reg::TSCFGH), 0x82}, {p(hw::reg::TSCFGH), 0x83}, {p(hw::reg::TSCFGH), 0x82}};
    EXPECT_EQ(b.demod()->writeLog(), want);

    b.demod()->clearWriteLog();
    b.demod()->failWriteAt(2);
    EXPECT_FALSE(p2.InitSTV0903TSP2(false));
    EXPECT_EQ(b.demod()->writeLog(), (std::vector<W>{{p(hw::reg::TSCFGM), 0x00}}));
}

TEST(ScannerScanPath, DerotatorOffsetAndAgc2Mean) {
    EXPECT_EQ(scanner::DemodScanPath::DerotatorWord(0, 135000000), 0);
    EXPECT_EQ(scanner::DemodScanPath::DerotatorWord(1000000, 135000000), 485);  // 1 MHz
    EXPECT_EQ(scanner::DemodScanPath::DerotatorWord(-1000000, 135000000), 0x10000 - 485);
    EXPECT_EQ(scanner::DemodScanPath::DerotatorWord(100000000, 135000000), 0x7FFF);  // beyond the range

    boxtest::SimulatedBox b(std::string("[box]\nmodel = pro\n[chip demod]\ntype = stv0910\naddress = 0xD2\n"));
    platform::RecordingMessageSink messages;
    vortle::box::BoxState bs;
    vortle::box::BoxHardware hw(*b.ftdi, messages, b.clock, hw::I2cProfile::TwoPhase());
    ASSERT_EQ(scanner::ScannerStartup(hw, bs, messages, {}).Run().kind, scanner::StartupOutcome::Kind::Ready);
    scanner::DemodScanPath path(hw.demod);
    ASSERT_TRUE(path.SetDerotatorOffset(-1000000));
    EXPECT_EQ(b.demod()->reg(hw::reg::CFRINIT1), (0x10000 - 485) >> 8);
    EXPECT_EQ(b.demod()->reg(hw::reg::CFRINIT0), (0x10000 - 485) & 0xFF);
    std::uint32_t mean = 0;
    ASSERT_TRUE(path.ReadAgc2Mean(4, mean));
    const std::uint32_t one = b.demod()->reg(hw::reg::AGC2I1) * 256u + b.demod()->reg(hw::reg::AGC2I1 + 1);
    EXPECT_EQ(mean, one);
}

// A single-path NIM (the STV0903 with its STV6110, type 1): the first showing prepares its one
// path for the sweep (0x11 in 0xF152), shows no input choice for the paths and disables the scan
// LNB group.
TEST(ScannerWindow, SinglePathNimFirstShowing) {
    std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/tester-nim-stv0903-sharp.scenario");
    const std::string single((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    {
        Window w(single);
        w.start();
        ASSERT_EQ(w.frm->state().Box.NimState, hw::NimType::STV0903At0xD0);
        w.frm->show();
        const auto& written = w.demod()->writeLog();
        EXPECT_NE(std::find(written.begin(), written.end(), sim::SimDemodulator::Write{hw::reg::AGCRF1CFG, 0x11}),
                  written.end());
        scanner::ReceivePanel& r = *w.frm->receivePanel();
        EXPECT_TRUE(r.ScanRFinputPath1Rg->isHidden());
        EXPECT_TRUE(r.ScanRFinputPath2Rg->isHidden());
        EXPECT_FALSE(r.scanRgLNB->isEnabled());
        EXPECT_EQ(r.scanRgLNB->ItemIndex(), 0) << "the receive path's supply is not the scan group's";
    }
    {
        // The dual-path NIM keeps its input choice.
        Window w(sim::Scenario::builtinText("default"));
        w.start();
        w.frm->show();
        EXPECT_FALSE(w.frm->receivePanel()->ScanRFinputPath1Rg->isHidden());
    }
}
