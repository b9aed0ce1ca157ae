#include "scanner/TfrmMain.h"

#include "common/settings/Numbers.h"
#include "scanner/ScanPathPanel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <thread>
#include <cstdio>

#include "common/calibration/CalibrationReader.h"
#include "controls/Gdi.h"
#include "controls/StartupProgress.h"
#include "controls/WindowPlacement.h"
#include "controls/mixer/SoundOutputs.h"
#include "hwaccess/D2xxI2C.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/regmaps/Registers.h"
#include "scanner/ReceivePath.h"
#include "scanner/ScanSetup.h"
#include "scanner/FormControls.h"
#include "scanner/ShownAfter.h"

namespace scanner {

namespace {
// The kinds of the jobs on the bus thread are distinct: a job is dropped, replaced, forgotten and
// waited for by its kind.
constexpr bool Distinct(std::initializer_list<vortle::BusWorker::Kind> kinds) {
    for (auto a = kinds.begin(); a != kinds.end(); ++a)
        for (auto b = a + 1; b != kinds.end(); ++b)
            if (*a == *b) return false;
    return true;
}
static_assert(Distinct({SweepPanel::kSweepStep, ReceiveMeasurement::kTickReadJob, ReceiveTuning::kTuningJob,
                        ReceiveTuning::kRetuneJob, DebugPanel::kDebugReadoutsJob}),
              "two kinds of the scanner's bus jobs share a number");
}  // namespace

namespace {
// Channels of the three bar spectra of the scan graph at the design size.
constexpr int kSpectrumChannels[3] = {96, 96, 75};

// The lamps that the stream reset looks at.
StreamLamps StreamLampsOf(const ReceiveLamps& l) {
    return {l[ReceiveLamp::TsOk], l[ReceiveLamp::BytesReceived], l[ReceiveLamp::GetTsThreadOn],
            l[ReceiveLamp::TsDataPresent]};
}

std::string format2(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// A view of the receive panel that keeps what is shown on it (labels and scan-memo lines, in
// order), to show it on the panel later.
class KeptReceiveView final : public ReceiveView {
public:
    void LogScan(const std::string& line) override { kept_.push_back({std::nullopt, line}); }
    void Show(ReceiveLabel label, const std::string& text) override { kept_.push_back({label, text}); }
    void ShowOn(ReceivePanel& panel, controls::TzcMemo* scanMemo) const {
        for (const auto& [label, text] : kept_) {
            if (label) panel.label(*label)->setText(QString::fromStdString(text));
            else if (scanMemo) scanMemo->Lines().Add(QString::fromStdString(text));
        }
    }

private:
    std::vector<std::pair<std::optional<ReceiveLabel>, std::string>> kept_;
};
}  // namespace

TfrmMain::TfrmMain(const ScannerServices& services, QWidget* parent)
    : QWidget(parent), services_(services), messages_(*services.messages) {
    setWindowTitle("Scan&Vortle");
    MiniVortlexNameTxt = new QLabel(this);
    ScanNimNameTxt = new QLabel(this);
    calibration_ppmTxt = new QLabel(this);
    ScanPauseBtn = FormButton(this, "START");
    ScanPixelStepTxt = new QLabel(this);
    ScanNbEchantillonsTxt = new QLabel(this);
    NbBufferTxt = new QLabel(this);
    ScanBtnQuitter = FormButton(this, "Quit");
    ScanPauseBtn->setObjectName("ScanPauseBtn");
    ScanBtnQuitter->setObjectName("ScanBtnQuitter");
    ScanMemo1 = new controls::TzcMemo(this);
    ScanMemo2 = new controls::TzcMemo(this);
    receiveMeasurement_ =
        new ReceiveMeasurement(nullptr, services_.clock ? *services_.clock : platform::systemClock(), st_, this);
    ScanTimerScan = new QTimer(this);
    ScanTimerScan->setInterval(20);
    ScanTimerArretDetection = new QTimer(this);
    ScanTimerArretDetection->setInterval(12000);
    AfficheMesuresTmr = new QTimer(this);
    AfficheMesuresTmr->setInterval(200);
    sweepPanel_ = new SweepPanel({&st_, services_.clock, ScanTimerScan, ScanTimerArretDetection, AfficheMesuresTmr,
                                  ScanPauseBtn, ScanMemo1},
                                 this);
    calibrationPanel_ = new CalibrationPanel({&st_, sweepPanel_, calibration_ppmTxt, ScanPixelStepTxt, ScanMemo1}, this);
    connect(sweepPanel_, &SweepPanel::scanAnalysed, calibrationPanel_, &CalibrationPanel::ScanAnalysed);
    amplifiers_ = new AmplifierReadouts(
        {[this] { return st_.DebugViewOn; },
         [this] { return receive_ ? receive_->controlValues().scanFplugItem : 0; },
         [this](const std::string& s) {
             if (receive_) receive_->label(ReceiveLabel::LNAgainTxt)->setText(QString::fromStdString(s));
         },
         [this](const std::string& s) {
             if (naming_) naming_->Memo1->Lines().Add(QString::fromStdString(s));
         }},
        this);
    // The receive path's margin read-out goes with the station table.
    connect(sweepPanel_, &SweepPanel::stationsCleared, receiveMeasurement_,
            [this] { receiveMeasurement_->ReportTxt->clear(); });
    arrangePanels();
    buildScanFreqAndWidthPanel();
    sweepPanel_->SetCalibrationRoom(calibrationPanel_->PPM_Panel);
    calibrationPanel_->placePpmPanel = [this](CalibrationPanel::PpmPanelAt at) { placePpmPanel(at); };
    {
        // Read-backs of the first showing, on the debug panel.
        const char* names[] = {"StopClk2txt", "StopClk1txt", "TSCFGMtxt", "TSCFGHtxt"};
        auto* g = qobject_cast<QGridLayout*>(PanelDebug->layout());
        const int row = g ? g->rowCount() : 0;
        for (std::size_t i = 0; i < firstShowLabels_.size(); ++i) {
            firstShowLabels_[i] = new QLabel(PanelDebug);
            firstShowLabels_[i]->setObjectName(names[i]);
            if (!g) continue;
            g->addWidget(new QLabel(names[i], PanelDebug), row, static_cast<int>(i) * 2);
            g->addWidget(firstShowLabels_[i], row, static_cast<int>(i) * 2 + 1);
        }
    }
    connect(sweepPanel_, &SweepPanel::samplesPerSweepChanged, ScanNbEchantillonsTxt,
            [this](int n) { ScanNbEchantillonsTxt->setText(QString::number(n)); });
    wireStream();
    connect(ScanBtnQuitter, &controls::TzGradBtn::OnClick, this, &TfrmMain::btnExitClick);
    connect(AfficheMesuresTmr, &QTimer::timeout, receiveMeasurement_, &ReceiveMeasurement::AfficheMesuresP2);
    connect(receiveMeasurement_, &ReceiveMeasurement::logLine, this, [this](const QString& l) { log(l.toStdString()); });
    receiveMeasurement_->hooks.choices = [this] { return receiveChoices(); };
}

TfrmMain::~TfrmMain() {
    abandonStartUp();
    if (handlersAttached_) FormDestroy();
    CloseLoadingHint();
}

void TfrmMain::log(const std::string& line) { ScanMemo1->Lines().Add(QString::fromStdString(line)); }
void TfrmMain::log2(const std::string& line) { ScanMemo2->Lines().Add(QString::fromStdString(line)); }

void TfrmMain::fatalStop(const std::string& message) {
    // The window's steps on this thread (handed over from the start-up's thread when it runs
    // this), the box released in between.
    using vortle::rx::WindowRelay;
    WindowRelay::run([&] {
        resize(0, 0);
        hide();
        handlersAttached_ = false;
        services_.messages->show(message, platform::MessageKind::Error);
        stopBusThread();
    });
    // The box is released here: no handler runs after a fatal start-up.
    releaseBox();
    WindowRelay::run([&] {
        CloseLoadingHint();
        emit startupEnded(QString::fromStdString(message));
    });
}

void TfrmMain::releaseBox() {
    if (hw_) ScannerStartup(*hw_, st_.Box, *services_.messages, {}).Shutdown();
}

void TfrmMain::StartUp(std::function<void(StartResult)> done) {
    if (!services_.ftdi) {
        services_.messages->show("Driver FTDI or DLL not found", platform::MessageKind::Warning);
        fatalStop("No USB device");
        done(StartResult::Quit);
        return;
    }
    hw_ = std::make_unique<vortle::box::BoxHardware>(*services_.ftdi, messages_, *services_.clock,
                                                     hw::I2cProfile::TwoPhase());
    // The box part: its memo lines and steps on this thread (handed over from the start-up's).
    auto bringUp = [this] {
        ScannerStartup startup(*hw_, st_.Box, messages_, [this](const std::string& s) {
            vortle::rx::WindowRelay::run([&] {
                log(s);
                if (controls::StartupProgress* p = startupThread_.progress()) p->showLogLine(s);
            });
        });
        startup.setStepPassed([this] { vortle::rx::WindowRelay::run([this] { startupThread_.stepPassed(); }); });
        return startup.Run();
    };
    if (!services_.busThread) {
        const StartupOutcome out = bringUp();
        done(out.kind == StartupOutcome::Kind::Ready ? attachToBox(out) : quitStartUp(out));
        return;
    }
    // The box brought up on a thread of its own, and let go there again when the start-up quits.
    // The progress display is modal and the window is not shown before the end: no operator's
    // handler runs between the start-up's steps. Closing the display asks for the quit, which
    // comes once the start-up has ended.
    startDone_ = std::move(done);
    auto outcome = std::make_shared<StartupOutcome>();
    startupThread_.Start(
        services_.mainThreadCalls ? *services_.mainThreadCalls : vortle::MainThreadCalls::instance(),
        std::make_unique<controls::StartupProgress>(QStringLiteral("Scan&Vortle"), ScannerStartup::kSteps,
                                                    [this] { emit quitAsked(); }),
        [this, outcome, bringUp] {
            *outcome = bringUp();
            if (outcome->kind != StartupOutcome::Kind::Ready) quitStartUp(*outcome);
        },
        [this, outcome](std::exception_ptr failure) {
            std::function<void(StartResult)> done = std::move(startDone_);
            startDone_ = nullptr;
            if (failure) std::rethrow_exception(failure);
            const StartResult r =
                outcome->kind == StartupOutcome::Kind::Ready ? attachToBox(*outcome) : StartResult::Quit;
            if (done) done(r);
        });
}

TfrmMain::StartResult TfrmMain::FormCreate() {
    StartResult result = StartResult::Quit;
    StartUp([&result](StartResult r) { result = r; });
    startupThread_.Wait();
    return result;
}

void TfrmMain::abandonStartUp() {
    startDone_ = nullptr;
    startupThread_.Wait();
}

void TfrmMain::showOutcome(const StartupOutcome& out) {
    outcome_ = out;
    const ScannerNaming& n = out.Naming;
    if (n.NimName) ScanNimNameTxt->setText(QString::fromStdString(*n.NimName));
    if (n.BoxName) MiniVortlexNameTxt->setText(QString::fromStdString(*n.BoxName));
    if (out.SynthesiserName)
        sweepPanel_->ScanPanelDebug->ScanSyntheziserName->setText(QString::fromStdString(*out.SynthesiserName));
    // The EEPROM log, unless it was hidden itself (its panel shows it with the ppm mode).
    if (out.EepromUserSize && !calibrationPanel_->scanMemo3->isHidden())
        calibrationPanel_->scanMemo3->Lines().Add("eeprom user Size: " + QString::number(*out.EepromUserSize));
}

TfrmMain::StartResult TfrmMain::quitStartUp(const StartupOutcome& out) {
    using vortle::rx::WindowRelay;
    WindowRelay::run([&] { showOutcome(out); });
    switch (out.kind) {
    case StartupOutcome::Kind::Fatal:
        fatalStop(out.Message);
        break;
    case StartupOutcome::Kind::Incompatible:
        WindowRelay::run([&] {
            handlersAttached_ = false;
            services_.messages->show(out.Message, platform::MessageKind::Error);
        });
        releaseBox();
        WindowRelay::run([&] {
            close();
            emit startupEnded(QString::fromStdString(out.Message));
        });
        break;
    case StartupOutcome::Kind::NoBox:
        WindowRelay::run([&] {
            services_.messages->show(out.Message, platform::MessageKind::Information);
            QCoreApplication::quit();
            emit startupEnded(QString::fromStdString(out.Message));
        });
        break;
    case StartupOutcome::Kind::Ready:
        break;
    }
    return StartResult::Quit;
}

TfrmMain::StartResult TfrmMain::attachToBox(const StartupOutcome& out) {
    showOutcome(out);
    if (out.GencfgRead) PanelDebug->GENCFGtxt->setText(QString::asprintf(" $%x", out.Gencfg));
    ShowMessageHint(out.Notice);
    receive_ = new ReceivePanel(*hw_, *services_.clock,
                                {st_.Box.NimState, {st_.Box.BoxModel.Pro2, st_.Box.BoxModel.S}}, st_.CalibrationPPM,
                                {ScanMemo1, PanelDebug->Memo2, naming_->Memo1}, this);
    receiveSlot_->addWidget(receive_);
    receiveSlot_->setCurrentWidget(receive_);
    receive_->AllowScanLnbControls(out.Naming.ScanRgLNBEnabled, out.Naming.ScanRg22kHzEnabled);
    placeDemodSettings();
    presets_->setReceivePanel(receive_);
    switches_->setDemod(&hw_->demod);
    PanelDebug->setDemod(&hw_->demod, st_.Box.NimState);
    receiveMeasurement_->setHardware(hw_.get());
    stream_->setChannels(&hw_->ft);
    {
        // What the receive tuning asks of the stream intake, the service analysis and the player.
        ReceiveTuning& t = receive_->tuning();
        t.ButtonGetPidSwitched = [this] { naming_->SetAutoPid(receive_->controlValues().autoPidTag); };
        t.BlankStationNames = [this] { naming_->BlankNames(); };
        t.ResetBlockAlignment = [this] {
            const ReceiveState& rs = receive_->receiveState();
            stream_->SymbolRateEntered(rs.ReceiveSymbolRate);
            if (rs.AnalysisRingBlocks) stream_->ring().SetTargetCount(rs.AnalysisRingBlocks);
            naming_->RequestReset();
        };
    }
    sweepPanel_->Attach(*hw_, st_.Box.NimState);
    bus_ = std::make_unique<vortle::BusWorker>(
        services_.mainThreadCalls ? *services_.mainThreadCalls : vortle::MainThreadCalls::instance(), services_.busThread);
    bus_->start(false);
    sweepPanel_->SetBus(bus_.get());
    switches_->SetBus(bus_.get());
    PanelDebug->SetBus(bus_.get());
    calibrationPanel_->Attach(std::make_unique<FtdiUserAreaStore>(hw_->ft),
                              [this](std::uint32_t word) -> std::optional<std::uint16_t> {
                                  if (hw_->ft.ReadFTEEWord(word) != 0) return std::nullopt;
                                  return hw_->ft.eeWord();
                              });
    calibrationPanel_->SetBus(bus_.get());
    amplifiers_->Attach(*hw_, st_.Box.NimState, bus_.get());
    if (out.Amplifiers) amplifiers_->Show(*out.Amplifiers);
    connect(receiveMeasurement_, &ReceiveMeasurement::amplifierReadoutsWanted, amplifiers_,
            &AmplifierReadouts::ReadLNAregisters);
    wireReceivePath();
    emit boxReady(st_.Box.NimState);
    return StartResult::Run;
}

ReceiveChoices TfrmMain::receiveChoices() const {
    ReceiveChoices r;
    r.dvbModeItem = st_.DvbModeItem;
    r.scanSymbolRateKs = st_.ScanSymbolRate / 1000;
    r.french = settings_.French();
    if (receive_) {
        const ReceiveControls& c = receive_->controlValues();
        const ReceiveState& rs = receive_->receiveState();
        r.dvbModeItem = c.dvbModeItem;
        r.fecSQPSKItem = c.fecItem;
        r.searchAlgoItem = c.algoItem;
        r.select2ModItem = c.selectModeItem;
        r.agc2RefBar = c.agc2Ref;
        r.freqMise = rs.FreqMise > 0 ? static_cast<std::uint32_t>(rs.FreqMise) : 0;
        r.receiveSymbolRateHz = rs.ReceiveSymbolRateHz;
        r.lnbOffsetKHz = rs.ReceiveLNBOffset;
        r.offsetSignMinus = c.minusSign;
        r.autoPllCorrQPSK = c.autoPllCorrQPSK;
        r.speedAsked = c.speedAsked;
        r.debugVisible = c.debugVisible;
    }
    if (const int ref = sweepPanel_->ScanPanelDebug->Agc2RefInForce(); ref > 0) r.scanAgc2RefBar = ref;
    return r;
}

void TfrmMain::wireReceivePath() {
    ReceiveMeasurement& m = *receiveMeasurement_;
    ReceiveTuning& t = receive_->tuning();
    m.shareTuningState(receive_->controlValues(), receive_->receiveState());

    // Sweep -> receive path.
    connect(sweepPanel_, &SweepPanel::receiveStationRequested, this, &TfrmMain::ReceiveStationP2);
    t.SweepHoldsTuner = [p = sweepPanel_](int fplugItem) { return p->HoldsSharedTuner(fplugItem); };
    connect(sweepPanel_, &SweepPanel::singlePathSetUp, receive_, [r = receive_] {
        r->ScanRFinputPath1Rg->hide();
        r->ScanRFinputPath2Rg->hide();
        r->controlValues().scanLnbItem = 0;
        r->AllowScanLnbControls(false, std::nullopt);
    });
    connect(sweepPanel_, &SweepPanel::playerStopRequested, this, &TfrmMain::VLC_btnStopClick);
    // Measurement loop -> sweep and memos.
    connect(&m, &ReceiveMeasurement::stationFound, sweepPanel_,
            [this](int n, std::int64_t f, std::uint32_t sr) {
                sweepPanel_->ReceivePathLocked(n, f > 0 ? static_cast<std::uint32_t>(f) : 0, sr);
            });
    connect(&m, &ReceiveMeasurement::debugLine, PanelDebug->Memo2,
            [this](const QString& l) { PanelDebug->Memo2->Lines().Add(l); });
    connect(&m, &ReceiveMeasurement::puncturesRead, receive_,
            [this](const QString& t) { receive_->label(ReceiveLabel::PRVITtxt)->setText(t); });
    m.hooks.delineatorReadouts = [this] { PanelDebug->AfficheDelineatorStatusP2(); };
    m.hooks.delineatorReads = [this] { return PanelDebug->delineatorReads(); };
    m.hooks.delineatorShown = [this](const hw::regfields::RegisterBytes& b) { PanelDebug->showDelineatorStatus(b); };
    // The tick reads on the bus thread while there is one.
    m.hooks.busWorker = [this] { return bus_.get(); };
    // The carrier-loop exponents and PLL corrections move the receive panel's bars. The exponents
    // are chosen within the tuning handlers' own work, in its place; the presets a tick's DVB-S2
    // MODCOD asks for follow the tunings (on the bus thread while it runs).
    ReceiveDemod& settings = receive_->demodSettings();
    connect(&m, &ReceiveMeasurement::carrierLoopExponentsChosen, receive_,
            [&settings](int a, int b, int qpsk) { settings.CarrierLoopExponentsChosen(a, b, qpsk); });
    connect(&m, &ReceiveMeasurement::pllCorrectionPresets, receive_, [&t](const vortle::display::CarrierLoopPresets& p) {
        t.SettingChanged([p](ReceiveDemod& d) { d.PllCorrectionPresets(p); });
    });
    connect(PanelDebug, &DebugPanel::s2LoopsRead, receive_,
            [&settings](const S2LoopReadback& r) { settings.S2LoopsRead(r); });
    connect(PanelDebug, &DebugPanel::s2LoopBarMoved, receive_, &ReceivePanel::S2LoopBarMoved);
    // A cold-start lock shows the warm marker.
    connect(&m, &ReceiveMeasurement::coldWarmShown, receive_, &ReceivePanel::ShowControlValues);
    // The tick's debug read-outs on the debug panel.
    connect(&m, &ReceiveMeasurement::debugStatusRead, PanelDebug, [this](const QString& timing, const QString& ts) {
        PanelDebug->TimingstatusTxt->setText(timing);
        PanelDebug->TSstatusTxt->setText(ts);
    });
    connect(&m, &ReceiveMeasurement::timingLockRead, PanelDebug,
            [this](int v) { PanelDebug->TimingLockTxt->setText(QString::number(v)); });
    connect(&m, &ReceiveMeasurement::agcDebugRead, PanelDebug, [this](const QString& gain, const QString& unit) {
        PanelDebug->StGainAGC1->setText(gain);
        PanelDebug->StAGC2Unit->setText(unit);
    });
    // After the carrier deviation: the carrier limits and the derotator's set-up read again, in
    // turn with the tunings (a tick's refresh is dropped while a tuning job is still pending).
    connect(&m, &ReceiveMeasurement::derotatorReadoutsWanted, receive_, [&t] {
        if (t.tuningJobPending()) return;
        t.SettingChanged([](ReceiveDemod& d) {
            if (d.AfficheCarrierDeviationLimitP2) d.AfficheCarrierDeviationLimitP2();
            d.afficheDerotatorConfigP2();
        });
    });
    // The receive path's settings make their register work here: the search state read in its order.
    settings.AfficheDemodModeP2 = [this] {
        const SwitchPanel::InPlace here(*switches_);
        switches_->AfficheDemodModeP2();
    };
    // The debug view and the sweep's speed box, as the receive path reads them.
    ReceiveControls& rc = receive_->controlValues();
    rc.debugVisible = st_.DebugViewOn;
    connect(switches_->DebugViewChk, &controls::TzcCheckBox::OnClick, receive_,
            [&rc, box = switches_->DebugViewChk] { rc.debugVisible = box->Checked(); });
    if (controls::TzcCheckBox* speed = sweepPanel_->speed_asked_chk) {
        rc.speedAsked = speed->Checked();
        connect(speed, &controls::TzcCheckBox::OnClick, receive_, [&rc, speed] { rc.speedAsked = speed->Checked(); });
    }
    connect(&m, &ReceiveMeasurement::stationLine, sweepPanel_,
            [this](const QString& l) { sweepPanel_->scanMemo4->Lines().Add(l); });
    connect(&m, &ReceiveMeasurement::reSearchWanted, this, [this] { receive_->tuning().reSearchDecided(); });
    // The tuning's search again runs on the bus thread; a retune forgets the tick's reading not yet
    // shown.
    t.busWorker = [this] { return bus_.get(); };
    t.ForgetPendingReading = [&m] { m.ForgetPendingReading(); };
    // The stream of the station being received arrives: its margin and standard in its record.
    connect(&m, &ReceiveMeasurement::stationDetected, sweepPanel_, [this](int n, int report, const QString& mode) {
        if (n < 1 || n > kStationButtons) return;
        StationInfo& r = sweepPanel_->table()[n];
        r.Report = report;
        r.DVBmode = mode.toStdString();
    });
    // The readouts of panels not shown are skipped.
    m.hooks.sweepPanelsShown = [this] { return !StationLinesLogged(st_); };
    // A calibration switched off or back on retunes the receive path with the calibration in force.
    connect(calibrationPanel_, &CalibrationPanel::receivePathRetuneRequested, this,
            [this] { receive_->tuning().FrequencyEntered(); });

    // Receive tuning -> player, measurement loop and scan path.
    t.VLC_btnStopClick = [this] { VLC_btnStopClick(); };
    t.Activate_modcod_FullP2 = [&m] { m.Activate_modcod_FullP2(); };
    t.OptimiseParametresP2 = [&m] { m.OptimiseParametresP2(); };
    t.AfficheSymbolrateDeviationAndCarrierWidthP2 = [&m] { m.AfficheSymbolrateDeviationAndCarrierWidthP2(); };
    // The same, and the search state's display, as steps of a retune made on the bus thread.
    t.Activate_modcod_FullP2Step = [&m] { return m.ModcodFullStep(); };
    t.AfficheSymbolrateDeviationAndCarrierWidthP2Step = [&m] { return m.SymbolrateDeviationAndCarrierWidthStep(); };
    t.AfficheCarrierDeviationLimitP2Step = [&m] { return m.CarrierDeviationLimitStep(); };
    t.AfficheDemodModeP2Step = [this]() -> vortle::rx::BusStep {
        return [s = switches_](vortle::box::BoxHardware* hw) -> vortle::rx::BusStepDone {
            std::uint8_t code = 0;
            if (!hw || !hw::GetDemodSearchState(hw->demod, code, hw->demod.PathOffset)) return {false, {}};
            return {true, [s, code](bool) { s->ShowDemodModeP2(code); }};
        };
    };
    ScanPathPanel& p1 = *sweepPanel_->ScanPanelDebug;
    t.SetScanSymbolRate = [&p1](std::uint32_t rate, const std::string& text) { p1.SetScanSymbolRate(rate, text); };
    // The receive path's low-rate switch posts the scan path's register work in its order with
    // its own.
    t.ScanmskSymbolRateChange = [&p1](std::function<void()> after) { p1.ScanmskSymbolRateChange(std::move(after)); };
    t.ScanAGCmodeRgClickP1 = [&p1] { p1.ScanAGCmodeRgClickP1(); };
    t.readScanDMDCFGMDbtnClick = [&p1] { p1.readScanDMDCFGMDbtnClick(); };
    t.scanDebugVisible = [this] { return st_.DebugViewOn; };
    t.AfficheDemodAndMasterClockP1 = [&p1] { return p1.AfficheDemodAndMasterClockP1(); };
    // The sweep's read-out of the scan tuner's frequency, made with the step's register work: the
    // tuner's read-back over the values in force now, its display kept for this thread.
    sweepPanel_->AfficheScanTunerFrequency = [this]() -> std::function<void()> {
        const TunerLnb::Board board{st_.Box.NimState, {st_.Box.BoxModel.Pro2, st_.Box.BoxModel.S}};
        SweepSession* s = sweepPanel_->session();
        const std::int32_t preOffset = s ? s->Centre().TunerPreOffset : 0;
        const std::int32_t width = s ? static_cast<std::int32_t>(s->Sweep().Geometry.ScanWidth) : 0;
        return [this, hw = hw_.get(), board, ppm = st_.CalibrationPPM, preOffset, width,
                before = receive_->receiveState()] {
            auto view = std::make_shared<KeptReceiveView>();
            ReceiveControls controls;
            ReceiveState read = before;
            TunerLnb lnb(hw->demod, hw->tuners, hw->i2c, board, ppm, controls, read, *view);
            lnb.ScanTunerPreOffsetKHz = [preOffset] { return preOffset; };
            lnb.ScanWidthKHz = [width] { return width; };
            lnb.AfficheTunerFrequency();
            ShownAfter::Later([this, view, before, read] {
                view->ShowOn(*receive_, ScanMemo1);
                // The frequencies it read back, where it read them.
                ReceiveState& rs = receive_->receiveState();
                if (read.ScanTunerFrequency != before.ScanTunerFrequency) rs.ScanTunerFrequency = read.ScanTunerFrequency;
                if (read.ReceiveTunerFreqRead != before.ReceiveTunerFreqRead)
                    rs.ReceiveTunerFreqRead = read.ReceiveTunerFreqRead;
            });
        };
    };
    receive_->focusUdpSwitch = [this] { switches_->UDPOnOff->setFocus(); };
    wireScanPath();
    ReceiveDvbMode& d = receive_->dvbMode();
    d.SetLDPCmodeP2 = [&m] { m.SetLDPCmodeP2(); };
    d.StopLDPCmodeP2 = [&m] { m.StopLDPCmodeP2(); };
    d.SetErrorTypeControlP2 = [&m] { m.SetErrorTypeControlP2(); };
    d.DvbS2ErrorDisplays = [&m](int events) { m.DvbS2ErrorDisplays(events); };
    d.DvbSErrorDisplays = [&m] { m.DvbSErrorDisplays(); };
    d.ShowLdpcErrorCount = [&m] { m.ShowLdpcErrorCount(); };
    d.OptimiseParametresP2 = [&m] { m.OptimiseParametresP2(); };
    // The same within a job on the bus thread: the counters' choices and the standard read taken
    // when it is handed over, the job's own DVB mode read when each call is made.
    d.BusCalls = [&m]() -> std::function<void(ReceiveDvbMode&, const ReceiveControls&)> {
        std::shared_ptr<ReceiveMeasurement::CountersInJob> job = m.CountersForJob();
        return [job](ReceiveDvbMode& d, const ReceiveControls& c) {
            d.SetLDPCmodeP2 = [job] { job->SetLDPCmodeP2(); };
            d.StopLDPCmodeP2 = [job] { job->StopLDPCmodeP2(); };
            d.SetErrorTypeControlP2 = [job, &c] { job->SetErrorTypeControlP2(c.dvbModeItem); };
            d.DvbS2ErrorDisplays = [job, &c](int events) { job->DvbS2ErrorDisplays(events, c.dvbModeItem); };
            d.DvbSErrorDisplays = [job, &c] { job->DvbSErrorDisplays(c.dvbModeItem); };
            d.ShowLdpcErrorCount = [job] { job->ShowLdpcErrorCount(); };
        };
    };
    receive_->demodSettings().AfficheCarrierDeviationLimitP2 = [&m] { m.AfficheCarrierDeviationLimitP2(); };
    TunerLnb& lnb = receive_->tunerLnb();
    lnb.clearGraphic2 = [this] { sweepPanel_->clearGraphic2(); };
    lnb.ScanTunerPreOffsetKHz = [this] {
        SweepSession* s = sweepPanel_->session();
        return s ? s->Centre().TunerPreOffset : 0;
    };
    lnb.ScanWidthKHz = [this] {
        const BandSweep* s = sweepPanel_->sweep();
        return s ? static_cast<std::int32_t>(s->Geometry.ScanWidth) : 0;
    };
}

void TfrmMain::wireScanPath() {
    ScanPathPanel& p1 = *sweepPanel_->ScanPanelDebug;
    ReceiveControls& c = receive_->controlValues();
    p1.debugVisible = [this] { return st_.DebugViewOn; };
    p1.expertMode = [this] { return switches_->ExpertOn(); };
    p1.streamReceived = [this] { return receiveMeasurement_->lampOn(ReceiveLamp::BytesReceived); };
    p1.derotatorTraceVisible = [this] { return PanelDerotatorTraces->isVisible(); };
    p1.placeScanSetupPanels = [this](int item) { placeScanSetupPanels(item); };
    // The receive path's LNB voltage group stays enabled in this window.
    p1.loadTestStation = [this] { LoadScanSetupTestStation(settings_, *receive_, true); };
    p1.tunerBandwidthMax = sweepPanel_->tunerBandwidthMax = [this] { return receive_->ScanTBarBandWidth->maximum(); };
    p1.setTunerBandwidth = sweepPanel_->setTunerBandwidth = [this](int v) { receive_->ScanTBarBandWidth->setValue(v); };
    p1.baseBandGain = [&c] { return c.scanGainBar; };
    p1.pushPull = [&c] { return c.scanPushPull; };
    p1.minSymbolRateHz = [this] { return receive_->receiveState().MinSymbolRateHz; };
    // The path's search state read in the scan path's turn: in place while its work is (on this
    // thread or within its bus work), else posted after the work it posted.
    p1.AfficheDemodModeP1 = [this, &p1] {
        if (ShownAfter::Gathering() || !p1.HeldInPlace()) return switches_->AfficheDemodModeP1();
        const SwitchPanel::InPlace here(*switches_);
        switches_->AfficheDemodModeP1();
    };
    p1.tunerBandwidthAndGain = [this, &p1] {
        const auto work = [](TunerLnb& lnb) {
            lnb.getBandWidth();
            lnb.setBandWidth();
            lnb.setBaseBandGain();
        };
        if (p1.HeldInPlace() || ShownAfter::Gathering()) return work(receive_->tunerLnb());
        receive_->tuning().TunerSettingChanged(work);
    };
    connect(&p1, &ScanPathPanel::agc1Level, ScanMeterAGC1,
            [this](double db) { ScanMeterAGC1->setValue(static_cast<int>(std::nearbyint(db))); });
    connect(&p1, &ScanPathPanel::agc2Level, ScanMeterAGC2,
            [this](double db) { ScanMeterAGC2->setValue(static_cast<int>(std::nearbyint(db))); });
}

void TfrmMain::ReceiveStationP2(const StationRequest& request) {
    if (!receive_) return;
    if (request.FromButton) {
        ReceiveControls& c = receive_->controlValues();
        c.fplugItem = c.scanFplugItem;
        receive_->tunerLnb().FplugChoiceRgClick();
    }
    const std::string lnbOffset = request.LnbOffsetText.toStdString();
    receive_->DetectStation(request.FrequencyText.toUInt(), request.SymbolRateText.toUInt(), &lnbOffset);
}

void TfrmMain::VLC_btnStopClick() {
    if (player_) player_->VLC_btnStopClick();
}

void TfrmMain::ShowMessageHint(const std::string& text) {
    auto* hint = new QLabel(QString::fromStdString(text), nullptr, Qt::ToolTip);
    hint->setAttribute(Qt::WA_DeleteOnClose);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 2);
    hint->setFont(f);
    hint->setStyleSheet("background: white; color: black;");
    hint->setWordWrap(true);
    hint->setMaximumWidth(width());
    hint->adjustSize();
    hint->move(x() + (width() - hint->width()) / 3, y() + (height() - hint->height()) / 2);
    hint->show();
    hint->repaint();
    LoadingHint = hint;
}

void TfrmMain::CloseLoadingHint() {
    if (LoadingHint) {
        LoadingHint->close();
        LoadingHint = nullptr;
    }
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (handlersAttached_ && !st_.FirstShowDone && hw_) FormShow();
}

ReceivePathDefaults::Hooks TfrmMain::receivePathHooks() {
    ReceiveMeasurement& m = *receiveMeasurement_;
    ReceivePathDefaults::Hooks h;
    // The window's own work of the defaults is shown through ShownAfter: at once here, kept for
    // this thread when the defaults run on the bus thread.
    const auto shown = [](std::function<void()> show) { return [show] { ShownAfter::Later(show); }; };
    h.InitLed = shown([this, &m] {
        for (ReceiveLamp l : {ReceiveLamp::TimingLock, ReceiveLamp::CarLock, ReceiveLamp::LockDefinitif, ReceiveLamp::Fec,
                              ReceiveLamp::ViterbiOuLdpc, ReceiveLamp::TsOk})
            m.setLamp(l, false);
        calibrationPanel_->scanledPPM_OK->setTag(0);
    });
    h.EnableFplugChoice = shown([this] { receive_->FplugChoiceRg->setEnabled(true); });
    h.SetErrorTypeControlP2 = [&m] { m.SetErrorTypeControlP2(); };
    h.ResetMeasurementState = shown([this, &m] {
        ReceiveLockState& ls = m.lockState();
        ls.TargetDeviation = 0;
        ls.CNEstimate = 0;
        ls.CNNeeded = 0;
        ls.ModcodIndex = 0;
        ls.FrameType = 0;
        ls.CarrierOffsetP2 = 0;
        ls.FoundFrequency = 0;
        ls.FoundSymbolRate = 0;
        m.RequestBitrateReset();
        naming_->RequestReset();
    });
    // The defaults' register work is made here, in its order: the switches' too.
    h.SetTScroise = [this] {
        const SwitchPanel::InPlace here(*switches_);
        switches_->SetTScroise();
    };
    h.GetTimingLockDetectLevelP2 = [this] {
        const SwitchPanel::InPlace here(*switches_);
        switches_->GetTimingLockDetectLevelP2();
    };
    h.AfficheDemodModeP2 = [this] {
        const SwitchPanel::InPlace here(*switches_);
        switches_->AfficheDemodModeP2();
    };
    h.btnConfigureFreq1Click = [this] { presets_->btnConfigureFreq1Click(); };
    h.TabloBtnStationCreate = shown([this] { naming_->TabloBtnStationCreate(); });
    h.ShowBufferSize = [this](const std::string& t) {
        ShownAfter::Later([this, t] { NbBufferTxt->setText(QString::fromStdString(t)); });
    };
    h.Show = [this](ReceiveLabel l, const std::string& t) {
        ShownAfter::Later([this, l, t] { receive_->label(l)->setText(QString::fromStdString(t)); });
    };
    h.ShowOwn = [this](FirstShowLabel l, const std::string& t) {
        ShownAfter::Later([this, l, t] { firstShowLabels_[static_cast<std::size_t>(l)]->setText(QString::fromStdString(t)); });
    };
    h.debugVisible = [this] { return st_.DebugViewOn; };
    h.logDebug = [this](const std::string& l) { ShownAfter::Later([this, l] { log2(l); }); };
    return h;
}

ReceivePathDefaults TfrmMain::receivePathDefaults() {
    return ReceivePathDefaults({hw_->demod, st_, receive_->controlValues(), receive_->receiveState(),
                                receive_->demodSettings(), receive_->tuning(), receive_->dvbMode(), receive_->tunerLnb()},
                               receivePathHooks());
}

void TfrmMain::InitInterfaceP2() { receivePathDefaults().InitInterfaceP2(); }

std::function<void(ReceiveTuning&)> TfrmMain::firstShowSetUp(std::optional<bool> lowSR) {
    // Read here when the job is handed over: the DVB-mode handler's calls into the error counters,
    // the switches' register work as their controls stand, the first preset, the box's type and
    // board, and the window's own halves of the defaults.
    ReceiveDvbMode& dvb = receive_->dvbMode();
    auto bind = dvb.BusCalls ? dvb.BusCalls() : nullptr;
    const bool optimise = static_cast<bool>(dvb.OptimiseParametresP2);
    ReceivePathDefaults::Hooks h = receivePathHooks();
    h.SetTScroise = switches_->SetTScroiseWork();
    h.GetTimingLockDetectLevelP2 = switches_->GetTimingLockDetectLevelP2Work();
    h.debugVisible = [debug = st_.DebugViewOn] { return debug; };
    const std::optional<PresetPanel::FreqPreset> preset1 = presets_->freqPreset(1);
    auto state = std::make_shared<ScannerState>(st_);
    return [this, bind, optimise, h, preset1, state, lowSR](ReceiveTuning& t) {
        // On the copy of the receive path: its DVB-mode handler, the error counters' choice and
        // the search state's read as the copy's own calls, the preset tuned on it.
        const ReceiveTuning::Path p = t.path();
        ReceiveDvbMode d(p.demod, p.c, p.st, p.view, p.settings, t);
        if (bind) bind(d, p.c);
        if (optimise) d.OptimiseParametresP2 = t.OptimiseParametresP2;
        ReceivePathDefaults::Hooks hooks = h;
        hooks.SetErrorTypeControlP2 = [&d] {
            if (d.SetErrorTypeControlP2) d.SetErrorTypeControlP2();
        };
        hooks.AfficheDemodModeP2 = [&p] {
            if (p.settings.AfficheDemodModeP2) p.settings.AfficheDemodModeP2();
        };
        hooks.btnConfigureFreq1Click = [&t, &preset1] {
            if (preset1) PresetPanel::ApplyFreqPreset(*preset1, t);
        };
        ReceivePathDefaults defaults({p.demod, *state, p.c, p.st, p.settings, t, d, t.tunerLnb()}, std::move(hooks));
        defaults.InitModeMinivortleP2Rest(lowSR);
        defaults.InitInterfaceP2();
        Scan_InitInterfaceP1();
        ShownAfter::Later([this] { firstShowEnd(); });
    };
}

void TfrmMain::initInterfaceColor() {
    const auto paint = [](QWidget* w, gdi::TColor c) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, gdi::ToQColor(c));
        w->setPalette(p);
        w->setAutoFillBackground(true);
    };
    // The window and its panels; the receive path's settings; the value read-outs; the player.
    paint(this, 0xD8E9EC);
    paint(receive_->PanelDemodSettings, 0xDCDC5B);
    for (int l = 0; l < static_cast<int>(ReceiveLabel::Count); ++l)
        paint(receive_->label(static_cast<ReceiveLabel>(l)), 0x00FF00);
    paint(MediaPlayerPanel, 0xC0C0C0);
}

void TfrmMain::ShowTransparentForm() {
    if (!TransparentForm) return;
    QWidget* video = player_->Panel_video;
    TransparentForm->ShowOver(QRect(video->mapToGlobal(QPoint(0, 0)), video->size()));
    connect(TransparentForm, &TTransparentForm::clicked, this, &TfrmMain::videoPanelClicked, Qt::UniqueConnection);
}

void TfrmMain::Scan_InitInterfaceP1() {
    // Made within the first showing's set-up: the calibration record read where it runs (on the
    // bus thread while it runs), the rest shown here through ShownAfter, in its order.
    ShownAfter::Later([this] {
        log2("nb channels spectrum3 : " + std::to_string(kSpectrumChannels[2]));
        st_.ScanSymbolRate = 66000;
        for (int n = 1; n <= 6; ++n) st_.ScanWidthPreset[static_cast<std::size_t>(n - 1)] = settings_.ScanWidthN(n).kHz;
        // The views the settings choose, each box followed by its handler.
        DerotatorViewChk->setChecked(settings_.Ticked("VortlexOptions", "DerotatorView"));
        DerotatorViewChkClick();
        presets_->SRFreqPresetsChk->setChecked(settings_.Ticked("VortlexOptions", "PresetsView"));
        presets_->SRFreqPresetsChkClick();
        presets_->SRhelpChk->setChecked(settings_.Ticked("VortlexOptions", "RHelpView"));
        presets_->SRhelpChkClick();
        presets_->ShowSettingsCaptions();
        log(std::string(20, 'x'));
    });

    // Calibration: the box's record wins over the setting.
    vortle::calibration::FtdiUserArea area(hw_->ft);
    const auto record = vortle::calibration::ReadEEpromAndDecodPPM(
        area, vortle::calibration::ScannerRecordTexts(), false,
        [this](const std::string& s) { ShownAfter::Later([this, s] { log(s); }); });
    ShownAfter::Later([this, record] {
        const std::string setting = settings_.Value("NIMcalibration", "Calibration_ppm");
        const auto say = [this](const std::string& s) { log(s); };
        vortle::settings::BadValues bad(say);
        const auto choice = vortle::calibration::ChooseCalibration(
            record, setting, "error reading Calibration ppm in Scan&Vortle.ini", say);
        vortle::calibration::SayRefusedSetting(choice, setting, settings_.File(bad));
        st_.CalibrationPPM = choice.ppm;
        st_.SavedPPM = choice.ppm;
        calibration_ppmTxt->setText(QString::fromStdString(choice.display));
        log(format2("Calibration ppm: %.2f", choice.ppm));

        // Sweep step and samples per sweep.
        st_.ScanStep = 2;
        if (const auto read = settings_.StepRead()) {
            st_.ScanStep = settings_.Step().value_or(2);
            log("scan step: " + std::to_string(*read));
            // Any other number than 1 or 2 sweeps every second channel.
            const std::string text = settings_.Value("ScanStep", "Step");
            if (const auto whole = vortle::settings::ParseWholeNumber(text); whole && *whole != st_.ScanStep)
                settings_.File(bad).Say("Step", text, "sweep step (1 or 2)", vortle::settings::Used(std::to_string(st_.ScanStep)));
        } else {
            log("error reading scanstep in Scan&Vortle.ini");
            settings_.File(bad).Say("Step", settings_.Value("ScanStep", "Step"), "whole number", vortle::settings::Used("2"));
        }
        ScanPixelStepTxt->setText(QString::number(st_.ScanStep));
        const int channels = kSpectrumChannels[0] + kSpectrumChannels[1] + kSpectrumChannels[2];
        st_.SamplesPerSweep = static_cast<int>(std::nearbyint(static_cast<double>(channels) / st_.ScanStep));
        ScanNbEchantillonsTxt->setText(QString::number(st_.SamplesPerSweep));
        log2("nb of channels   spectrum1: " + std::to_string(kSpectrumChannels[0]) + "  spectrum2: " +
             std::to_string(kSpectrumChannels[1]) + "   spectrum3: " + std::to_string(kSpectrumChannels[2]) + "  ");
        log2("nb echantillons: " + std::to_string(st_.SamplesPerSweep));
        const double graphChannels = sweepPanel_->ScanGraphic2->picture().width() / st_.PixelScale;
        log2("nb echantillons 2eme méthode: " +
             std::to_string(static_cast<int>(std::nearbyint(graphChannels / st_.ScanStep))));
    });
}

void TfrmMain::FormShow() {
    st_.FirstShowDone = true;
    initInterfaceColor();
    if (st_.DebugViewOn && sweepPanel_->speed_asked_chk) sweepPanel_->speed_asked_chk->setChecked(true);
    st_.PixelScale = 1.0;
    // The settings file is read before the receive path's defaults, whose first preset it holds.
    // What cannot be read is said in the log.
    settings_ = ScannerSettings::Read(services_.executablePath.empty()
                                          ? std::string(".")
                                          : QFileInfo(QString::fromStdString(services_.executablePath))
                                                .absolutePath()
                                                .toStdString(),
                                      [this](const std::string& line) { log(line); });
    // The place the settings ask for, wholly on the screen that holds most of the window there,
    // title bar included; the window takes its place for good once the first showing has laid it
    // out (firstShowRest: without a bus thread, before FormShow returns).
    placeAsked_ = QPoint(settings_.XPosition().value_or(x()), settings_.YPosition().value_or(y()));
    if (!st_.Destroyed) controls::PlaceWindow(*this, placeAsked_);
    // The receive path's defaults: their first steps (the lamps, the LNB supply, the low-symbol-
    // rate switch's scan-path half with that path's handlers) posted in their order, then the rest
    // with the interface's read-backs and the calibration record as one job on the bus thread (a
    // retune), shown here once made; then the rest of the showing, from there. Without a running
    // bus thread all of it is made here, now. The sweep steps, and the operator's retunes, wait
    // for the showing's own.
    sweepPanel_->HoldSteps(true);
    ReceiveTuning& tuning = receive_->tuning();
    tuning.HoldRetunes(true);
    receivePathDefaults().InitModeMinivortleP2Start(busWorker(), [this](std::optional<bool> lowSR) {
        ReceiveTuning& t = receive_->tuning();
        const ReceiveTuning::AheadOfQueued own(t);
        t.ChoiceChanged(
            [this, lowSR] {
                receivePathDefaults().InitModeMinivortleP2Rest(lowSR);
                InitInterfaceP2();
                Scan_InitInterfaceP1();
                firstShowEnd();
            },
            [this, lowSR] { return firstShowSetUp(lowSR); });
    });
}

void TfrmMain::firstShowEnd() {
    // The sweep's set-up (on the bus thread, in its order), then the rest once it is shown. Its
    // receive-path settings go ahead of the operator's asked meanwhile, as the showing's own.
    const ReceiveTuning::AheadOfQueued first(receive_->tuning());
    sweepPanel_->InitSweep(settings_, [this] { firstShowRest(); });
}

void TfrmMain::placeAsSettingsAsk() {
    const std::optional<vortle::settings::WindowRoom> room = controls::RoomToPlace(*this, placeAsked_);
    const vortle::ScreenPoint at = vortle::settings::PlaceWindowOnMonitor({placeAsked_.x(), placeAsked_.y()}, room);
    vortle::settings::BadValues bad([this](const std::string& line) { log(line); });
    const vortle::settings::FileValues file = settings_.File(bad);
    vortle::settings::SayWindowCoordinate(file, "Xposition", settings_.Value("Position", "Xposition"), true, at.x, room);
    vortle::settings::SayWindowCoordinate(file, "YPosition", settings_.Value("Position", "YPosition"), false, at.y, room);
    // There for good: the frame's corner, kept once the window manager has framed the window.
    controls::PlaceWindow(*this, QPoint(at.x, at.y));
}

void TfrmMain::firstShowRest() {
    // The first showing's own tunings go ahead of the operator's asked while its set-up ran; those
    // are handed over once these are asked.
    struct Release {
        ReceiveTuning& t;
        ~Release() { t.HoldRetunes(false); }
    } release{receive_->tuning()};
    // Laid out with the interface's values and the sweep's settings: wholly on the screen again.
    if (!st_.Destroyed) placeAsSettingsAsk();
    const ReceiveTuning::AheadOfQueued first(receive_->tuning());
    ScanTimerScan->stop();
    ScanPauseBtn->setCaption("START");
    const std::string mode = settings_.DvbMode();
    st_.DvbModeItem = mode == "DVBS" ? 0 : mode == "DVBS2" ? 1 : mode == "Auto" ? 2 : st_.DvbModeItem;
    receive_->dvbMode().SelectDvbMode(st_.DvbModeItem);
    // The scan path's mode register read back (on the bus thread, in its turn, while it runs).
    sweepPanel_->ScanPanelDebug->readScanDMDCFGMDbtnClick();
    st_.UdpOutputOn = settings_.UdpOn();
    // The UDP output, the station buttons and the Auto PID switch before the test station is tuned.
    if (!setUpStreamOutput()) return;
    st_.CurrentStation = 9;
    st_.BeaconPending = true;
    // The test station of the settings onto the receive path, then tuned: its tuner and LNB
    // settings and the symbol-rate entry as one retune (on the bus thread while it runs, shown
    // once made; the window is shown meanwhile).
    ReceiveControls& c = receive_->controlValues();
    std::function<void(TunerLnb&)> stationSettings;
    if (ReceivePath::ApplyTestStation(settings_.Test(), c, c.lnbEnabled))
        stationSettings = [dual = hw::ProfileOf(st_.Box.NimState).dualPath, fplug = c.fplugItem, volts = c.lnbItem,
                           tone = c.toneItem](TunerLnb& lnb) {
            // The supply after the plug: on the two-LNB boards the plug's choice shows the supply
            // stored for it, which the station's then replaces.
            lnb.ChooseInputs(false, fplug, volts, tone);
            if (dual) lnb.getBandWidth();
        };
    receive_->tuning().SymbolRateEnteredAfter(std::move(stationSettings));
    switches_->ExpertOnOffswitch();
    receiveMeasurement_->RequestBitrateReset();
    AfficheMesuresTmr->start();
    // Its wait on the bus thread, in turn after the tuning: the window is not held for it.
    stream_->StartGetTSThread([this](std::function<bool()> waits, std::function<void(bool)> then) {
        return vortle::BusWorker::PostWaits(busWorker(), std::move(waits), std::move(then));
    });
    CloseLoadingHint();
    sweepPanel_->HoldSteps(false);
}

void TfrmMain::FormDestroy() {
    // A start-up under way ends first: the box is never let go half brought up.
    abandonStartUp();
    if (st_.Destroyed) return;
    st_.Destroyed = true;
    ScanTimerScan->stop();
    ScanPauseBtn->setCaption("START");
    ScanTimerArretDetection->stop();
    AfficheMesuresTmr->stop();
    // The player and the stream thread end before the box goes down.
    naming_->TmrAnalyseDVB->stop();
    // They end side by side, none sitting out another's wait: the stream thread is asked to end
    // (a wait of its control under way on the bus thread ends with it) and the bus thread to end
    // after the job under way, while the player stops (the library stops its own threads); then
    // both are waited for.
    stream_->EndGetTSThreadSoon();
    if (bus_) bus_->RequestStop();
    if (player_->HasPlayer()) player_->VLC_btnStopClick();
    // No sweep sample nor tick reading is read once the box goes down (one under way ends first,
    // queued ones are dropped, results not yet used are not). The bus thread ends before the
    // stream thread: the stream thread's waits after a release or a hold run there, and a
    // replacement of the stream thread under way there ends with its new thread made.
    stopBusThread();
    stream_->StopGetTSThread();
    releaseBox();
}

void TfrmMain::stopBusThread() {
    if (!bus_) return;
    sweepPanel_->SetBus(nullptr);
    bus_->Stop();
}

void TfrmMain::wireStream() {
    ReceiveLockState& ls = receiveMeasurement_->lockState();
    vortle::MainThreadCalls& calls =
        services_.mainThreadCalls ? *services_.mainThreadCalls : vortle::MainThreadCalls::instance();
    stream_ = std::make_unique<StreamIntake>(StreamIntakeContext{
        services_.clock ? *services_.clock : platform::systemClock(), *services_.messages, calls, ls.TSThreadReleased,
        ls.StreamWanted, ls.StandardFlag, nullptr, [this](const std::string& l) { log(l); },
        std::filesystem::current_path().string(), services_.localAddresses, [this] {
            if (switches_) switches_->RecordingFailed();
        }});
    naming_ = new ServiceNaming(stream_->ring(), st_, this);
    stream_->setAnalysisTimer(naming_->TmrAnalyseDVB);
    player_ = new ScannerPlayer(services_.clock ? *services_.clock : platform::systemClock(), ScanMemo1, ScanMemo2, this);
    UDPaddressTxt = new QLabel(" **** NO UDP ****", this);
    UDPaddressTxt->setObjectName("UDPaddressTxt");
    VoirBufferDVBtableBtn = FormButton(this, "voir buffer DVB table");
    VoirBufferDVBtableBtn->setObjectName("VoirBufferDVBtableBtn");
    MemoBuffer = new controls::TzcMemo(this);
    MemoBuffer->setObjectName("MemoBuffer");
    MemoBuffer->hide();
    mediaSlot_->addWidget(player_->panel());
    auto* row = new QHBoxLayout;
    row->addWidget(naming_->panel(), 3);
    auto* side = new QVBoxLayout;
    side->addWidget(UDPaddressTxt);
    side->addWidget(VoirBufferDVBtableBtn);
    ResartGetTSbtn = FormButton(this, "ResartGetTS");
    ResartGetTSbtn->setObjectName("ResartGetTSbtn");
    side->addWidget(ResartGetTSbtn);
    connect(ResartGetTSbtn, &controls::TzGradBtn::OnClick, this, [this] { stream_->StopOldStartNewGetTSbtnClick(bus_.get()); });
    side->addWidget(MemoBuffer);
    row->addLayout(side);
    streamSlot_->addWidget(player_->readouts());
    streamSlot_->addLayout(row);
    streamSlot_->addStretch(1);
    connect(VoirBufferDVBtableBtn, &controls::TzGradBtn::OnClick, this, &TfrmMain::VoirBufferDVBtableBtnClick);

    ServiceNaming::Hooks& nh = naming_->hooks;
    nh.streamThreadOn = [&ls] { return ls.TSThreadReleased.load(); };
    nh.streamLocked = [&ls] { return ls.StreamWanted.load(); };
    nh.fecLocked = [this] { return receiveMeasurement_->lampOn(ReceiveLamp::ViterbiOuLdpc); };
    nh.foundSymbolRate = [&ls] { return ls.FoundSymbolRateText; };
    nh.sweepPanelsShown = [this] { return !StationLinesLogged(st_); };
    nh.french = [this] { return settings_.French(); };
    connect(naming_, &ServiceNaming::stationNamed, this,
            [this](int n, const QString& name, const QString& buttonText, const QString& labelText) {
                sweepPanel_->StationNamed(n, name.toStdString(), buttonText, labelText);
            });
    connect(naming_, &ServiceNaming::stationLine, this, [this](const QString& l) {
        if (sweepPanel_->scanMemo4) sweepPanel_->scanMemo4->Lines().Add(l);
    });
    connect(naming_, &ServiceNaming::autoPidChanged, this, [this](bool on) {
        if (receive_) receive_->controlValues().autoPidTag = on;
    });

    ReceiveMeasurement::Hooks& mh = receiveMeasurement_->hooks;
    mh.releaseStreamThread = [this](const vortle::stream::StreamThreadControl::WaitApart& apart) {
        return stream_->RelanceGetTS(apart);
    };
    mh.holdStreamThread = [this] { return stream_->PauseGetTS(); };
    mh.streamByteTotal = [this] {
        return static_cast<std::uint32_t>(stream_->intake().TotalBytesReceived.load());
    };
    mh.playerPlaying = [this] { return player_->Playing(); };
    // The record and UDP switches arm the stream thread; the player answers the UDP switch.
    SwitchPanel::Hooks& sh = switches_->hooks;
    sh.recordRequested = [this](bool on) { stream_->SetRecordRequested(on); };
    sh.udpSendEnabled = [this](bool on) { stream_->SetUdpSendEnabled(on); };
    sh.playerExists = [this] { return player_->HasPlayer(); };
    sh.playerStop = [this] { player_->VLC_btnStopClick(); };
    sh.playerPlaying = [this] { return player_->Playing(); };
    sh.sleepMs = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    connect(receiveMeasurement_, &ReceiveMeasurement::playerStartWanted, player_, &ScannerPlayer::VLC_btnPlayClick);
    connect(receiveMeasurement_, &ReceiveMeasurement::playerStopWanted, player_, &ScannerPlayer::VLC_btnStopClick);
    connect(naming_, &ServiceNaming::videoCaptionChanged, player_, &ScannerPlayer::SetVideoCaption);
    connect(naming_, &ServiceNaming::programChosen, player_, &ScannerPlayer::PlayProgram);
    connect(naming_, &ServiceNaming::programsCleared, player_, &ScannerPlayer::ForgetProgram);
    connect(receiveMeasurement_, &ReceiveMeasurement::playerStatisticsWanted, player_,
            &ScannerPlayer::MeasurementReadouts);
    connect(receiveMeasurement_, &ReceiveMeasurement::playerReadoutsCleared, player_, &ScannerPlayer::ClearReadouts);
    connect(receiveMeasurement_, &ReceiveMeasurement::playerReadoutsCleared, naming_,
            &ServiceNaming::ClearStreamReadouts);
    player_->hooks.chooseFile = [this]() -> std::optional<std::string> {
        const QString f = QFileDialog::getOpenFileName(this);
        return f.isEmpty() ? std::nullopt : std::optional<std::string>(QFile::encodeName(f).toStdString());
    };
    player_->hooks.focusUdpSwitch = [this] { switches_->UDPOnOff->setFocus(); };
    sh.fileButtonsEnabled = [this](bool on) { player_->EnableFileButtons(on); };
    sh.playerControlsDisabled = [this] { player_->EnableSoundAndPicture(false); };
    // The stream reset looks at the receive path's lamp states and drives its LDPC decoder.
    StreamIntake::ResetHooks& rh = stream_->resetHooks;
    ReceiveMeasurement* m = receiveMeasurement_;
    rh.lamps = [&ls] { return StreamLampsOf(ls.Lamps); };
    rh.dvbModeItem = [this] { return receive_ ? receive_->controlValues().dvbModeItem : st_.DvbModeItem; };
    rh.demodReadsDvbS = [&ls] { return ls.DemodReads(vortle::session::Standard::DvbS); };
    rh.StopLDPCmodeP2 = [m] { m->StopLDPCmodeP2(); };
    rh.SetLDPCmodeP2 = [m] { m->SetLDPCmodeP2(); };
    rh.lightBytesReceived = [m] { m->setLamp(ReceiveLamp::BytesReceived, true); };
    // The extra panel (equaliser, I/Q) starts hidden; Ctrl+A shows it.
    mh.extraPanelShown = [m] { return m->ExtraReadouts->isVisibleTo(m->panel()); };
    views_ = new ScannerViews({this, player_, ScanMemo1, instruments_, m->PanelDerotator, DerotatorViewChk,
                               presets_->OscarPanel, m->ExtraReadouts, PanelDebug, [this] { return st_.PixelScale; },
                               [this] {
                                   if (ScanPathPanel* p1 = sweepPanel_->ScanPanelDebug) p1->scanSetuprg->setItemIndex(0);
                               }});
}

bool TfrmMain::setUpStreamOutput() {
    const std::string folder =
        services_.executablePath.empty()
            ? std::string(".")
            : QFileInfo(QString::fromStdString(services_.executablePath)).absolutePath().toStdString();
    // A group or a port the sockets cannot take was said when the settings were read: the built-in
    // one is used, by the output and the player alike.
    const std::string address = settings_.UdpGroup();
    const std::string port = settings_.UdpPort();
    UDPaddressTxt->setText(
        QString::fromStdString(stream_->InitTS_UDP(settings_.Value("UDP", "Conf_LocalIP"), address, port)));
    // The UDP switch starts off; the setting switches it on.
    if (st_.UdpOutputOn) switches_->UDPswitch();
    naming_->BasculeAutoPID();
    player_->SetUdpSource(address, port);
    player_->SetPhotoFolder(folder);
    // The player's picture and sound settings (an unreadable one leaves its control).
    if (const auto a = settings_.AspectRatioItem()) player_->AspectRatioRg->setItemIndex(*a);
    player_->AudioLevelBar->setValue(settings_.Volume());
    // Without the player library (or one of its entry points) the program ends.
    if (!services_.loadPlayerLibrary) return true;
    const auto show = [this](const std::string& m) { services_.messages->show(m, platform::MessageKind::Error); };
    if (!player_->VLC_LibraryInit(services_.loadPlayerLibrary, show)) {
        btnExitClick();
        return false;
    }
    // The player has no sound to give on a machine without a sound output: said once, in the log.
    controls::SayMissingSoundOutput(services_.soundOutputs.get(), "the player",
                                    [this](const std::string& line) { log(line); });
    return true;
}

void TfrmMain::VoirBufferDVBtableBtnClick() {
    MemoBuffer->Lines().Clear();
    MemoBuffer->show();
    for (const std::string& l : RingListing(stream_->ring())) MemoBuffer->Lines().Add(QString::fromStdString(l));
}

void TfrmMain::EcritSyntheFreq1255Mhz() { writeTestSynthesiser(&ScannerStartup::EcritSyntheFreq1255Mhz); }

void TfrmMain::EcritSyntheFreq1337Mhz() { writeTestSynthesiser(&ScannerStartup::EcritSyntheFreq1337Mhz); }

void TfrmMain::writeTestSynthesiser(bool (ScannerStartup::*write)()) {
    if (!hw_ || !receive_) return;
    ScannerStartup startup(*hw_, st_.Box, *services_.messages, [this](const std::string& s) { log(s); });
    if (!startup.HasTestSynthesiser()) return;
    (startup.*write)();
    receive_->tunerLnb().getBaseBandGain();
}

void TfrmMain::btnExitClick() {
    // The window goes at once: the shut-down (the player, the threads and the box's lines ended)
    // follows with nothing left frozen on the screen.
    hide();
    FormDestroy();
    close();
    QCoreApplication::quit();
}

}  // namespace scanner
