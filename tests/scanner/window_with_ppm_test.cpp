// The ppm panel of the scanner's window, offscreen on a simulated box whose reference crystal is a
// few ppm off: measuring and adopting the error, writing the record, and the record as a later run
// of the receiver reads it from the box's state folder. Runs after the window's own tests, which make
// the application object.
#include <gtest/gtest.h>

#include <QApplication>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/calibration/CalibrationReader.h"
#include "common/settings/Numbers.h"
#include "platform/MessageSink.h"
#include "scanner/CalibrationRecord.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

// One narrow carrier (`carrier`: its symbol rate and C/N) at IF 745000 kHz (RF 10495000 kHz) on a
// box whose crystal is `ppm` high.
std::string CrystalScenario(const std::string& state, const std::string& ppm = "3",
                            const std::string& carrier = "symbol_rate_ks = 100\ncn_db = 20\n") {
    return "[box]\nname = crystal\nmodel = pro\nstate_folder = " + state +
           "\n[chip demod]\ntype = stv0910-signal\nbus = nim\naddress = 0xD2\n"
           "[chip tuner]\ntype = stv6120\nbus = nim\naddress = 0xC0\nbehind = demod\n"
           "[signal]\ncrystal_ppm = " + ppm + "\nseed = 7\n"
           "[carrier beacon]\nfrequency_khz = 745000\nstandard = dvbs\ncode_rate = 1/2\nlevel_dbm = -50\n" + carrier;
}

std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The user area of channel A of a box, read as the receiver does at its start-up.
struct LibraryUserArea final : vortle::calibration::UserAreaSource {
    platform::FtdiLibrary& lib;
    platform::FT_HANDLE a = 0;
    explicit LibraryUserArea(platform::FtdiLibrary& l) : lib(l) { EXPECT_EQ(lib.Open(0, &a), platform::FT_OK); }
    ~LibraryUserArea() override { lib.Close(a); }
    std::optional<std::uint32_t> QuerySize() override {
        std::uint32_t n = 0;
        if (lib.EE_UASize(a, &n) != platform::FT_OK) return std::nullopt;
        return n;
    }
    std::optional<std::vector<std::uint8_t>> Read() override {
        std::vector<std::uint8_t> buf(150);
        std::uint32_t got = 0;
        if (lib.EE_UARead(a, buf.data(), 150, &got) != platform::FT_OK) return std::nullopt;
        buf.resize(got);
        return buf;
    }
};

struct CalibrationWindow {
    std::string state;
    platform::VirtualClock clock;
    std::shared_ptr<sim::SimBox> box;
    std::unique_ptr<sim::SimFtdiLibrary> ftdi;
    platform::RecordingMessageSink messages;
    std::unique_ptr<scanner::TfrmMain> frm;
    std::vector<std::string> questions;
    bool answer = true;

    explicit CalibrationWindow(const std::string& ppm = "3", const std::string& folder = boxtest::freshFolder(),
                               const std::string& carrier = "symbol_rate_ks = 100\ncn_db = 20\n")
        : state(folder) {
        scannertest::app();
        box = std::make_shared<sim::SimBox>(sim::Scenario::parse(CrystalScenario(state, ppm, carrier), "<test>"), clock);
        ftdi = std::make_unique<sim::SimFtdiLibrary>(box);
        frm = scannertest::makeWindow(*ftdi, clock, messages, state);
        EXPECT_EQ(frm->FormCreate(), scanner::TfrmMain::StartResult::Run);
        frm->show();
        panel().confirm = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
        // The scan path on the carrier.
        sweep().ScanmskFrequency->setText("10495000");
        sweep().ScanmskFrequencyChangeP1();
    }
    scanner::CalibrationPanel& panel() { return *frm->calibrationPanel(); }
    scanner::SweepPanel& sweep() { return *frm->sweepPanel(); }
    std::string eepromFile() const { return state + "/" + std::filesystem::path(box->eeprom(0).filePath()).filename().string(); }
    void fullSweep() {
        for (int guard = 0; guard < 1000; ++guard) {
            sweep().AfficheScan();
            if (sweep().sweep()->SweepPosition == 0) return;
        }
        FAIL() << "the sweep never ended";
    }
    // The kHz of one channel of the sweep.
    double channelKHz() { return sweep().sweep()->Geometry.StepkHz / sweep().sweep()->Geometry.ScanStep; }
};

}  // namespace

TEST(ScannerCalibration, MeasuredErrorIsAdoptedWrittenAndReadByTheReceiver) {
    CalibrationWindow w;
    scanner::CalibrationPanel& p = w.panel();
    ASSERT_TRUE(p.PPM_Panel->isHidden());
    EXPECT_TRUE(p.DetectPPMbtn->isVisible()) << "the mode button stays in view";
    w.frm->state().CalibrationPPM = 0;  // no record yet, setting 0

    // The ppm mode: a 250 kHz sweep, one channel per sample, every finished sweep analysed.
    p.DetectPPMbtnClick();
    EXPECT_TRUE(p.PpmModeOn());
    EXPECT_FALSE(p.PPM_Panel->isHidden());
    EXPECT_EQ(w.sweep().sweep()->Geometry.ScanWidth, 250u);
    EXPECT_EQ(w.frm->state().ScanStep, 1);
    EXPECT_EQ(w.frm->ScanPixelStepTxt->text(), "1");
    EXPECT_FALSE(p.getPPMbtn->isEnabled());

    w.fullSweep();
    ASSERT_TRUE(p.getPPMbtn->isEnabled());
    const double measured = p.MeasuredPPM();
    // Against the same box with an exact crystal, the error reads as 3 ppm too high (a negative
    // calibration), to within a channel.
    {
        CalibrationWindow exact("0", w.state + "/exact");
        exact.panel().DetectPPMbtnClick();
        exact.fullSweep();
        const double channelPpm = w.channelKHz() / (w.sweep().sweep()->ScanTunerFrequency / 1e6);
        EXPECT_NEAR(measured - exact.panel().MeasuredPPM(), -3.0, channelPpm);
    }
    EXPECT_NE(p.DecalagePPMtxt->text(), "........");
    EXPECT_FALSE(p.scanWritePPMbtn->isEnabled());

    // "get ppm" adds the measured error; the next sweep finds the carrier on the centre.
    p.getPPMbtnClick();
    EXPECT_DOUBLE_EQ(w.frm->state().CalibrationPPM, measured);
    EXPECT_DOUBLE_EQ(w.frm->state().SavedPPM, measured);
    EXPECT_EQ(w.frm->calibration_ppmTxt->text().toStdString(), vortle::settings::FormatFixed(measured, 2));
    EXPECT_FALSE(p.getPPMbtn->isEnabled());
    EXPECT_EQ(p.PPMcorrectionTxt->text(), "........");
    w.fullSweep();
    ASSERT_TRUE(p.getPPMbtn->isEnabled());
    const double residualKHz = p.MeasuredPPM() * w.sweep().sweep()->ScanTunerFrequency / 1e6;
    EXPECT_LE(std::fabs(residualKHz), 1.5 * w.channelKHz()) << "residual " << residualKHz << " kHz";

    // Two good analyses in a row enable the write.
    w.fullSweep();
    ASSERT_TRUE(p.scanWritePPMbtn->isEnabled());
    EXPECT_EQ(p.scanledPPM_OK->Tag(), 1);

    p.scanWritePPMbtnClick();
    ASSERT_EQ(w.questions.size(), 1u);
    EXPECT_EQ(w.questions[0], "Are you sure that you want to write " + vortle::settings::FormatFixed(measured, 2) +
                                  " in MiniVortlex Eeprom?");
    ASSERT_EQ(p.LastWrite().Outcome, scanner::RecordWriteOutcome::Written);
    const double written = std::nearbyint(measured * 100) / 100;
    EXPECT_DOUBLE_EQ(w.frm->state().CalibrationPPM, written);
    ASSERT_TRUE(std::filesystem::exists(w.eepromFile()));
    // The box's area is 256 bytes (the upper half of its 93C66), of which a read gives 150: the
    // write covers those 150, the record then zeros, and leaves the rest alone.
    const auto ua = w.box->eeprom(0).userArea();
    ASSERT_EQ(ua.size(), 256u);
    for (std::size_t i = 14; i < 150; ++i) ASSERT_EQ(ua[i], 0) << i;

    // A later receiver run on the same box reads the record: "(e)".
    platform::VirtualClock clock;
    auto again = std::make_shared<sim::SimBox>(sim::Scenario::parse(CrystalScenario(w.state), "<test>"), clock);
    sim::SimFtdiLibrary lib(again);
    LibraryUserArea area(lib);
    const auto record = vortle::calibration::ReadEEpromAndDecodPPM(area, vortle::calibration::ReceiverRecordTexts(),
                                                                   false, {});
    const auto choice = vortle::calibration::ChooseCalibration(record, "0", "unreadable", {});
    EXPECT_TRUE(choice.fromRecord);
    EXPECT_DOUBLE_EQ(choice.ppm, written);
    EXPECT_EQ(choice.display, vortle::settings::FormatFixed(written, 2) + " (e)");

    // Leaving the ppm mode by its button gives the sweep back its step and width.
    p.DetectPPMbtnClick();
    EXPECT_FALSE(p.PpmModeOn());
    EXPECT_TRUE(p.PPM_Panel->isHidden());
    EXPECT_EQ(w.sweep().sweep()->Geometry.ScanWidth, 6000u);
    EXPECT_EQ(w.frm->state().ScanStep, 2);
}

// The crystal's error as the ppm mode measures it, on a narrow carrier (66 kS/s, C/N 12 dB) on the
// band's centre: the measurement reads the error itself (within 0.2 ppm at 0 and +-12 ppm; the
// derotator's 2.06 kHz grid, 2.8 ppm, bounds it to about 0.4 ppm elsewhere), "get ppm" leaves as
// little and the lamp green; the write is offered only for a calibration the box's record holds,
// and "get ppm" says so of one it does not.
TEST(ScannerCalibration, scanner_calibration_without_bias) {
    for (const char* crystal : {"0", "12", "-12", "20"}) {
        SCOPED_TRACE(std::string("crystal ") + crystal + " ppm");
        CalibrationWindow w(crystal, boxtest::freshFolder() + "/" + crystal, "symbol_rate_ks = 66\ncn_db = 12\n");
        scanner::CalibrationPanel& p = w.panel();
        scanner::ScannerState& st = w.frm->state();
        st.CalibrationPPM = 0;
        const double error = std::stod(crystal);

        p.DetectPPMbtnClick();
        w.fullSweep();
        ASSERT_TRUE(p.getPPMbtn->isEnabled());
        const double bound = std::fabs(error) <= 12 ? 0.2 : 0.4;
        EXPECT_NEAR(p.MeasuredPPM(), -error, bound);
        // Within 1 kHz of the centre the lamp turns green.
        EXPECT_EQ(p.scanledPPM_OK->Tag(), error == 0 ? 1 : 0);

        p.getPPMbtnClick();
        const bool writable = !scanner::NotWritableLine(st.CalibrationPPM);
        EXPECT_EQ(writable, error < 9.99);
        const QStringList log3 = p.scanMemo3->Lines().Strings();
        EXPECT_EQ(log3.contains("calibration " + QString::fromStdString(vortle::settings::FormatFixed(st.CalibrationPPM, 2)) +
                                " ppm cannot be written in EEprom (-9.99 to 99.99 ppm): it is used until the program ends"),
                  !writable);
        w.fullSweep();
        EXPECT_NEAR(p.MeasuredPPM(), 0, bound) << "left after get ppm";
        EXPECT_EQ(p.scanledPPM_OK->Tag(), 1);
        // A second good analysis: the write is offered for a calibration the record holds only.
        w.fullSweep();
        EXPECT_EQ(p.scanledPPM_OK->Tag(), 1);
        EXPECT_EQ(p.scanWritePPMbtn->isEnabled(), writable);
    }
}

// The default simulated box carries a carrier the calibration can measure on the scan centre the
// scanner starts with: the ppm mode, entered as it starts, offers "get ppm" after its first sweep
// and the write after two good ones.
TEST(ScannerCalibration, DefaultBoxHasACarrierToCalibrateOn) {
    scannertest::WindowOnBox w(sim::Scenario::builtinText("default"));
    w.start();
    w.frm->show();
    scanner::CalibrationPanel& p = *w.frm->calibrationPanel();
    scanner::SweepPanel& sweep = *w.frm->sweepPanel();
    ASSERT_EQ(sweep.ScanmskFrequency->text(), "10496500");
    p.DetectPPMbtnClick();
    ASSERT_EQ(sweep.sweep()->Geometry.ScanWidth, 250u);
    auto fullSweep = [&sweep] {
        for (int guard = 0; guard < 1000; ++guard) {
            sweep.AfficheScan();
            if (sweep.sweep()->SweepPosition == 0) return;
        }
        FAIL() << "the sweep never ended";
    };
    fullSweep();
    ASSERT_TRUE(p.getPPMbtn->isEnabled());
    EXPECT_NEAR(p.MeasuredPPM(), 0, 0.2);
    fullSweep();
    EXPECT_TRUE(p.scanWritePPMbtn->isEnabled());
}

TEST(ScannerCalibration, ZeroPpmAndGetPpmWithItTicked) {
    CalibrationWindow w;
    scanner::CalibrationPanel& p = w.panel();
    scanner::ScannerState& st = w.frm->state();
    st.CalibrationPPM = st.SavedPPM = 1.5;
    int retunes = 0;
    QObject::connect(&p, &scanner::CalibrationPanel::receivePathRetuneRequested, [&] { ++retunes; });
    p.ZeroPPMchk->setChecked(true);
    EXPECT_EQ(st.CalibrationPPM, 0);
    EXPECT_EQ(st.SavedPPM, 1.5);
    EXPECT_EQ(w.frm->calibration_ppmTxt->text(), "0.00");
    EXPECT_EQ(retunes, 1);

    // With "0 ppm" ticked the measured error becomes the whole calibration, and unticking the box
    // does not bring the old one back.
    p.DetectPPMbtnClick();
    w.fullSweep();
    const double measured = p.MeasuredPPM();
    ASSERT_TRUE(p.getPPMbtn->isEnabled());
    p.getPPMbtnClick();
    EXPECT_FALSE(p.ZeroPPMchk->Checked());
    EXPECT_DOUBLE_EQ(st.CalibrationPPM, measured);
    EXPECT_DOUBLE_EQ(st.SavedPPM, measured);

    p.ZeroPPMchk->setChecked(true);
    p.ZeroPPMchk->setChecked(false);
    EXPECT_DOUBLE_EQ(st.CalibrationPPM, measured);
    EXPECT_EQ(retunes, 3);

    // "exit PPM" leaves the mode but keeps the narrow sweep.
    p.exitPPMmodeBtnClick();
    EXPECT_FALSE(p.PpmModeOn());
    EXPECT_FALSE(w.sweep().sweep()->AnalyseScanAsked);
    EXPECT_EQ(w.sweep().sweep()->Geometry.ScanWidth, 250u);
}

// A write that fails, a read-back that fails, Cancel and a value the record cannot hold: the state
// file of the box and the calibration in force stay as they were.
TEST(ScannerCalibration, FaultsLeaveTheStateFileAndTheCalibration) {
    CalibrationWindow w;
    scanner::CalibrationPanel& p = w.panel();
    scanner::ScannerState& st = w.frm->state();
    st.CalibrationPPM = 2.5;
    p.scanWritePPMbtnClick();
    ASSERT_EQ(p.LastWrite().Outcome, scanner::RecordWriteOutcome::Written);
    const auto before = FileBytes(w.eepromFile());
    ASSERT_FALSE(before.empty());

    struct Case {
        const char* what;
        double ppm;
        bool answer;
        std::optional<sim::FaultRule> fault;
        scanner::RecordWriteOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"write fails", 4.0, true, sim::FaultRule{"EE_UAWrite", -1, platform::FT_EEPROM_WRITE_FAILED, 0, 1},
         scanner::RecordWriteOutcome::WriteFailed},
        {"read-back fails", 4.0, true, sim::FaultRule{"EE_UARead", -1, platform::FT_EEPROM_READ_FAILED, 1, 1},
         scanner::RecordWriteOutcome::ReadBackFailed},
        {"area unreadable", 4.0, true, sim::FaultRule{"EE_UARead", -1, platform::FT_EEPROM_READ_FAILED, 0, 1},
         scanner::RecordWriteOutcome::AreaUnreadable},
        {"Cancel", 4.0, false, std::nullopt, scanner::RecordWriteOutcome::Cancelled},
        {"out of range", 123.0, true, std::nullopt, scanner::RecordWriteOutcome::OutOfRange},
    };
    for (const auto& c : cases) {
        w.box->clearInjectedStatuses();
        if (c.fault) w.box->injectStatus(*c.fault);
        st.CalibrationPPM = c.ppm;
        w.answer = c.answer;
        p.scanWritePPMbtnClick();
        EXPECT_EQ(p.LastWrite().Outcome, c.outcome) << c.what;
        EXPECT_EQ(st.CalibrationPPM, c.ppm) << c.what << ": the calibration in force is kept";
        EXPECT_EQ(FileBytes(w.eepromFile()), before) << c.what;
    }
}

// With the debug view on, leaving the ppm mode keeps the ppm panel shown (its EEPROM dumps and log
// stay within reach, its buttons disabled); without it, the panel goes with the mode.
TEST(ScannerCalibration, PpmPanelStaysWithTheDebugView) {
    CalibrationWindow w;
    scanner::CalibrationPanel& p = w.panel();
    EXPECT_FALSE(p.PPM_Panel->isVisible());
    p.DetectPPMbtnClick();
    EXPECT_TRUE(p.PPM_Panel->isVisible());
    p.DetectPPMbtnClick();
    EXPECT_FALSE(p.PPM_Panel->isVisible());

    scannertest::ClickBox(w.frm->switchPanel()->DebugViewChk);
    // In the mode the panel lies on its room under the scan graph (the detection settings give
    // way), each time, also back from the debug view; it stays in the debug view.
    auto* place = w.frm->findChild<QWidget*>("PPM_PanelPlace");
    auto* settings = w.frm->findChild<QWidget*>("ScanSweepSettings");
    ASSERT_TRUE(place && settings);
    for (const bool byExit : {false, true}) {
        SCOPED_TRACE(byExit ? "exit PPM" : "the mode button");
        p.DetectPPMbtnClick();
        QApplication::processEvents();
        EXPECT_EQ(p.PPM_Panel->window(), w.frm.get());
        EXPECT_TRUE(place->isVisible());
        EXPECT_FALSE(settings->isVisible());
        EXPECT_EQ(p.PPM_Panel->geometry(), QRect(place->mapTo(w.frm.get(), QPoint(0, 0)), place->size()));
        if (byExit) p.exitPPMmodeBtnClick();
        else p.DetectPPMbtnClick();
        EXPECT_FALSE(p.PpmModeOn());
        EXPECT_EQ(p.PPM_Panel->window(), w.frm->debugView());
        EXPECT_FALSE(place->isVisible());
        EXPECT_TRUE(settings->isVisible());
        EXPECT_TRUE(p.PPM_Panel->isVisible());
        EXPECT_TRUE(p.ReadEEpromBtn->isVisible());
        EXPECT_TRUE(p.scanMemo3->isVisible());
        EXPECT_FALSE(p.getPPMbtn->isEnabled());
        EXPECT_FALSE(p.scanWritePPMbtn->isEnabled());
    }
}

// Clearing the user area (no control calls it) sets the box's user area to 0 but bytes 64 to 67,
// as far as a read of the area reaches, and changes no other byte of the EEPROM than the area's
// and its check word; a refused write leaves the EEPROM as it was.
TEST(ScannerCalibration, ClearingTheUserAreaTouchesOnlyItsBytes) {
    CalibrationWindow w;
    sim::Eeprom& eeprom = w.box->eeprom(0);
    const std::uint32_t size = eeprom.userAreaSize();
    ASSERT_GE(size, 68u);
    // The area as some other program may have left it.
    const std::vector<std::uint8_t> theirs(size, 0x5A);
    ASSERT_EQ(eeprom.writeUserArea(theirs.data(), size), platform::FT_OK);
    const std::vector<std::uint8_t> before = eeprom.image();

    w.box->injectStatus(sim::FaultRule{"EE_UAWrite", -1, platform::FT_EEPROM_WRITE_FAILED, 0, 1});
    EXPECT_FALSE(w.panel().ClearEEprombtnClick().Cleared);
    EXPECT_EQ(eeprom.image(), before);
    w.box->clearInjectedStatuses();

    EXPECT_TRUE(w.panel().ClearEEprombtnClick().Cleared);
    const std::vector<std::uint8_t> area = eeprom.userArea();
    // The bytes a read of the area gives (150 at the most) are cleared; any after them keep theirs.
    for (std::uint32_t i = 0; i < size; ++i) ASSERT_EQ(area[i], (i >= 64 && i <= 67) || i >= 150 ? 0x5A : 0) << i;
    const std::vector<std::uint8_t>& after = eeprom.image();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i + 2 < after.size(); ++i) {
        if (i >= eeprom.userAreaOffset() && i < eeprom.userAreaOffset() + size) continue;
        ASSERT_EQ(after[i], before[i]) << "byte " << i << " outside the user area";
    }
    const auto lines = w.frm->ScanMemo1->Lines().Strings();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l == QString::fromUtf8("effacement User Erea (sauf addresse 64 à 67) dans EEprom faite");
    }));
}
