// The sweep concern of the scanner's window: the scan-path centre and width, the three bar
// spectra and the scan graph, the detection controls, the eight station buttons with their
// labels and detection boxes, and the lock wait. The sweep itself is a BandSweep over path 1;
// the receive path is asked to lock a station through receiveStationRequested.
#pragma once

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "common/BusWorker.h"
#include "common/box/BoxHardware.h"
#include "controls/RadioGroup.h"
#include "controls/zGradBtn.h"
#include "controls/zMovePanel.h"
#include "controls/zcCheckBox.h"
#include "controls/SizedTexts.h"
#include "controls/zcMemo.h"
#include "controls/zcSpectrum.h"
#include "platform/Clock.h"
#include "scanner/ScanGraph.h"
#include "common/scanner/ScannerSettings.h"
#include "scanner/ScannerState.h"
#include "scanner/SweepAccess.h"
#include "scanner/SweepSession.h"

namespace scanner {

class ScanPathPanel;
class ScanPathTuning;
class ShownAfter;

// What the receive path is asked to tune for a station (its frequency, LNB offset and symbol
// rate fields, as the station table holds them).
struct StationRequest {
    int Station = 9;
    QString FrequencyText;   // "%.8d"
    QString LnbOffsetText;   // the scan path's LNB offset field
    bool OffsetMinus = true; // the scan path's offset sign
    QString SymbolRateText;  // "%.5d"
    bool FromButton = false; // a station button (the receive path then takes the scan path's input)
};

class SweepPanel : public QFrame, public SweepAccess {
    Q_OBJECT
public:
    struct Wiring {
        ScannerState* state = nullptr;
        platform::Clock* clock = nullptr;
        QTimer* ScanTimerScan = nullptr;
        QTimer* ScanTimerArretDetection = nullptr;
        QTimer* AfficheMesuresTmr = nullptr;
        controls::TzGradBtn* ScanPauseBtn = nullptr;
        controls::TzcMemo* ScanMemo1 = nullptr;
    };
    SweepPanel(const Wiring& w, QWidget* parent = nullptr);
    ~SweepPanel() override;

    // Path 1 of the box that the start-up brought up.
    void Attach(vortle::box::BoxHardware& hw, hw::NimType nimType);
    // First showing: the settings' scan widths, step, scan preset 1 and detection ticks; the
    // table cleared, the sweep set to width 1 and left stopped.
    // `after` once its band changes are shown (at once without a bus thread).
    void InitSweep(const ScannerSettings& settings, std::function<void()> after = {});
    // While held (the window's first showing's set-up under way on the bus thread), a step asked
    // is made once released: the sweep follows the set-up.
    void HoldSteps(bool held);

    BandSweep* sweep() override { return session_ ? &session_->Sweep() : nullptr; }
    // Path 1 as the sweep tunes it (null before Attach).
    SweepSession* session() override { return session_.get(); }
    const StationInfo& station(int k) const { return stations()[k]; }
    StationTable& table() { return stations(); }
    std::int32_t DeviationAsked() const { return deviationAsked_; }
    // Tick (ms) at which the running lock wait started.
    std::int64_t LockWaitStartMs() const { return lockWaitStartMs_; }

    // A sweep runs on the tuner that the receive path, tuned through that F plug, also programs
    // (the single-path NIMs' one tuner and path, the dual-tuner board's tuner of plug A): the sweep
    // holds it until it is stopped.
    bool HoldsSharedTuner(int receiveFplugItem) const;

    // The bus thread the sweep's steps and the path's handlers make their register work on (null:
    // at once, on this thread).
    void SetBus(vortle::BusWorker* bus);
    // Kind of the sweep's jobs on the bus thread.
    static constexpr vortle::BusWorker::Kind kSweepStep = 1;

    // ---- handlers ----
    // One step of the sweep: its sample read on the bus thread (the path's debug read-outs in
    // place of the settling wait while they take the settling time), then detected and drawn here.
    void AfficheScan();
    // The width changes, the centre entry and the scan mode: the sweep stopped here, the register
    // work on the bus thread in its turn after the steps and work posted before it (in place
    // while the path's work is), then the sweep takes the new band, its displays shown and the
    // sweep started again here. Steps posted before are shown before, on the band they swept.
    // ScanWidth1BtnClick .. ScanWidth6BtnClick; `after` once the band change is shown.
    void ScanWidthBtnClick(int n, std::function<void()> after = {});
    void scanWidthUp();
    void ScanWidthDown();
    // `after` once its work is shown (whether the band could be taken or not).
    void SetScanWidthPosition(std::function<void()> after = {});
    void FineStepBtnClick();
    // Path 1 programmed for the sweep: the bars as last set, the AGC2 reference, the demodulator
    // set-up, the scan tuner on the centre and the AGC settings of the width.
    // `after` once its work is shown.
    void ScanModeRgClick(bool ScanAuDebut, std::function<void()> after = {});
    // `after` once its work is shown (whether the band could be taken or not).
    void ScanmskFrequencyChangeP1(std::function<void()> after = {});
    // The width the sweep is asked to cover: the band's once the work asked is in.
    std::uint32_t ScanWidthAsked() const { return widthAsked_; }
    // The width the next change of centre or width prepares (the band takes it then).
    void AskScanWidth(std::uint32_t kHz) { widthAsked_ = kHz; }
    // Enter (13) in the centre or offset field applies the centre.
    void ScanmskFrequencyKeyPressP1(int key);
    void OffsetSignBtnClickP1();
    // The LNB offset's sign: kept here, shown on ScanOffsetSignBtn.
    void SetOffsetSign(bool minus);
    bool OffsetMinus() const { return offsetMinus_; }
    // The calibration panel of the ppm mode takes the room of the detection settings and the
    // detection log while it shows there (the panel floats on its place; the operator may drag
    // it elsewhere).
    void SetCalibrationRoom(controls::TzMovePanel* panel);
    // The room to the calibration panel (shown with it), or back to the detection settings.
    void GiveRoomToCalibration(bool calibration);
    void InitTabloStations();
    void EffaceStations() override;
    void DetectStation(int n);
    void ArretDetection();
    void scanStationBtn2Click(int n);  // scanStation1Btn2Click .. scanStation8Btn2Click
    void ScanDetectionChk2Click(int n);
    void ScanDetectAllClick();
    void ScanDetectThresholdBarChange();
    void DetectLineTrackBarChange();
    // The counter panel, when shown: ScanOrder 1..9, the sweep positions and running flags of
    // records 1..8.
    void AfficherPanelCompteur();
    void clearGraphic2() override;
    void ScanSpectrumPositionBarChange();
    void ScanAGC2offsetBarChange();

    // ---- hooks for the other concerns ----
    // The service analysis named the station on the receive path (1..8, or 9 for none of the
    // table): it is detected and keeps the first eight characters of the name, a table station's
    // button and label show the texts given (the label stays where the sweep put it), the lock
    // wait ends and, with "priority" ticked, the measurement loop stops.
    void StationNamed(int n, const std::string& name, const QString& buttonText, const QString& labelText);
    // The receive path locked the station: the frequency and symbol rate it found.
    void ReceivePathLocked(int n, std::uint32_t freqFoundKHz, std::uint32_t srFoundKs);

    // ---- controls ----
    QLineEdit* ScanmskFrequency = nullptr;
    QLineEdit* ScanMskLNBOffset = nullptr;
    controls::TzGradBtn* ScanOffsetSignBtn = nullptr;
    QLabel* ScanCenterTunerFreqTxt = nullptr;
    QLabel* ScanFrequenceScanTxt = nullptr;
    QLabel* ScanDeviationDemandeeTxt = nullptr;
    QLabel* ScanDeviationCibleFoundTxt = nullptr;
    // The derotator offset path 1 took at the last sample ("????" when it could not be read), and
    // the frequency under the scan tuner there.
    QLabel* ScanDeviationTrouv_eTxt = nullptr;
    QLabel* ScanTrueFreqtxt = nullptr;
    // The band's centre, start and end with the LNB offset.
    QLabel* ScanCenterFreqWithOffsetTxt = nullptr;
    QLabel* ScanFreqStartWithOffsetTxt = nullptr;
    QLabel* ScanFreqEndWithOffsetTxt = nullptr;
    // The scan centre as the crystal test takes it.
    QLabel* FreqTestPPMtxt = nullptr;
    std::array<controls::TzGradBtn*, 6> ScanWidthBtn{};
    controls::TzGradBtn* ScanWidthUpBtn = nullptr;
    controls::TzGradBtn* ScanWidthDownBtn = nullptr;
    controls::TzGradBtn* FineStepBtn = nullptr;
    QLabel* ScanScanWidthTxt1 = nullptr;
    QLabel* ScanStepTxt = nullptr;
    controls::TRadioGroup* ScanFreqScanWidthRg = nullptr;
    controls::TzcCheckBox* LowSRcheck = nullptr;
    std::array<controls::TzcSpectrum*, 3> ScanzcSpectrum{};
    // Over the spectra, shown in their place on a NIM whose AGC2 makes no bar.
    QLabel* ScanNoSpectrumTxt = nullptr;
    QWidget* scan_pointeur = nullptr;
    // The scan graph's panel, which the operator may drag elsewhere: the sweep draws on the graph
    // while the panel is shown.
    QFrame* ScanGraphicPanel = nullptr;
    ScanGraph* ScanGraphic2 = nullptr;
    controls::TRadioGroup* ScanRgStyle = nullptr;
    controls::TRadioGroup* ScanRgPresentationMode = nullptr;
    controls::TzGradBtn* ScanClearBtn = nullptr;
    QSlider* ScanSpectrumPositionBar = nullptr;  // the AGC2 reference as seen from the spectrum
    QLabel* ScanSpectrumPositionBarValueTxt = nullptr;
    QSlider* ScanAGC2offsetBar = nullptr;  // AGC2 level of an empty bar (hidden)
    QLabel* ScanAGC2offsetBarValueTxt = nullptr;
    QLabel* ScanY2freqtxt = nullptr;
    QLabel* ScanY2freqMaxTxt = nullptr;
    QLabel* ScanY2freqMinTxt = nullptr;
    QLabel* ScanNbTraceTxt = nullptr;
    QLabel* ScanNumPixelsTxt = nullptr;
    QSlider* ScanDetectThresholdBar = nullptr;
    QLabel* ScanDetectSignalThresholdTxt = nullptr;
    QSlider* ScanDetectLineTrackBar = nullptr;
    QLabel* NumLigneTxt = nullptr;
    controls::TzcCheckBox* RoundSRchk = nullptr;
    controls::TzcCheckBox* speed_asked_chk = nullptr;
    controls::TzcCheckBox* scanDetectAllChk = nullptr;
    controls::TzcCheckBox* DetectNextChk = nullptr;
    controls::TzcCheckBox* SR125limitChk = nullptr;
    controls::TzcCheckBox* StopAfficheMesuresChk = nullptr;
    controls::TRadioGroup* MaxLockWaitRg = nullptr;
    // The station buttons and their detection boxes (shown in expert mode), a panel the operator
    // may drag elsewhere; the other station panel stays hidden there.
    QFrame* scanStationsPanel1 = nullptr;
    QFrame* scanStationsPanel2 = nullptr;
    std::array<controls::TCaptionButton*, 8> scanStationBtn2{};
    // The labels above the spectra: a click on one is a click on its station button.
    std::array<QLabel*, 8> BtcallTxt{};
    QWidget* EffaceStationsBtn = nullptr;  // "CLEAR": empties the station table
    std::array<controls::TzcCheckBox*, 8> ScanDetectionChk2{};
    QLabel* NbstationsTxt = nullptr;
    QLabel* NbdecalTxt = nullptr;
    QLabel* CompteurTxt = nullptr;
    QLabel* NbRectficationTxt = nullptr;
    // The debug counter panel (hidden until the debug view shows it).
    QFrame* PanelCompteur = nullptr;
    QLabel* scanNumTxt = nullptr;
    std::array<QLabel*, 9> NumboutonPourfreq{};  // ScanOrder[1..9]
    std::array<QLabel*, 8> positionBtn{};        // ScanPosition of records 1..8
    std::array<QLabel*, 8> runningPourfreq{};    // Running of records 1..8, 0 or 1
    controls::TzcMemo* scanMemo4 = nullptr;
    // The controls of path 1, shown with the debug view.
    ScanPathPanel* ScanPanelDebug = nullptr;
    controls::TRadioGroup* ScanAGCmodeRg = nullptr;  // "AGC": "A", "S" (AGC settings by width)

    // The tuner bandwidth bar of the scan path (ScanTBarBandWidth, on the receive panel): its
    // maximum and its setter, whose change writes the tuner. Unset, the width leaves it alone.
    std::function<int()> tunerBandwidthMax;
    std::function<void(int)> setTunerBandwidth;
    // The scan tuner's frequency read back by NIM type (the sweep's debug read-out): called here,
    // it gives the register work to make with the step's (any thread), which leaves what it shows
    // with ShownAfter.
    std::function<std::function<void()>()> AfficheScanTunerFrequency;
    // The tuner bandwidth that suits the sweep width.
    void AdaptTunerBandwidth();
    // Whether "Freq mode" is on "scan" (unset: it is): the width changes do nothing otherwise.
    std::function<bool()> scanFreqMode;

signals:
    void receiveStationRequested(const scanner::StationRequest& request);
    void playerStopRequested();
    void samplesPerSweepChanged(int samples);
    // The first showing's set-up of a single-path NIM: its one path has no input choice and no
    // LNB supply of its own for the sweep.
    void singlePathSetUp();
    void scanAnalysed(const scanner::ScanAnalysis& analysis);
    void sweepEnded(int stationsSeen);
    // The station table was cleared (the receive path's margin read-out goes with it).
    void stationsCleared();
    // One sweep step read the derotator back (CarrierOffsetP1, kHz).
    void sampled(std::int32_t carrierOffsetKHz);
    // One sweep step found a carrier (counted or not), as its read-outs show it.
    void carrierDetected(const scanner::DetectedCarrier& carrier);

protected:
    // Leaving the centre or offset field applies it, as Enter does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* sweepSettings_ = nullptr;
    QGridLayout* settingsRoom_ = nullptr;
    const StationTable& stations() const;
    StationTable& stations();
    void log1(const std::string& s);
    void log4(const std::string& s);
    // lowSrRule: 0 leave, 1 preset 1, 2 other presets, 3 position; `after` as prepare's.
    void applyWidth(std::uint32_t w, int lowSrRule, std::function<void()> after = {});
    // The sweep prepared for the fields' centre and the width asked: the register work on the
    // bus thread in its turn (in place while the path's work is), then, here, the band taken,
    // its displays and `then`, when it can be swept. Nothing when a field does not read (logged).
    // `after` last in any case.
    // retune: the scan tuner tuned to the fields' centre first (else the band around the centre
    // last tuned).
    void prepare(std::function<void()> then = {}, std::function<void()> after = {}, bool retune = true);
    // The new band taken: the AGC settings of the band and its labels shown, then `then`.
    void shownPrepared(const std::function<void()>& then);
    // The bus the sweep's own work goes to (null: made in place).
    vortle::BusWorker* busHere() const;
    // The record's button and label; a record the sweep has just made logs where its label goes.
    void showStation(int k, bool created = false);
    void hideStation(int k);
    // The label of station k above the spectrum shows `text`, sized to it: the strip that holds
    // the labels has no layout to do that.
    void showCallText(int k, const QString& text);
    // The label of station k at the left the sweep gave it, or as far right as the strip has room
    // for its whole text.
    void placeCallText(int k);
    void startLockWait();
    // The debug read-outs' register work (any thread), what they show left with ShownAfter.
    void debugReadOuts(ScanPathTuning& tuning, std::uint32_t scanTunerFrequency, const std::function<void()>& tunerRead);
    void showBandLabels();
    // Whether the scan graph is shown (the sweep draws on it then).
    bool graphShown() const { return !ScanGraphicPanel->isHidden() && !ScanGraphic2->isHidden(); }
    // What a step shows once its sample is in.
    // readAfter: the path panel's read-outs after the sample, read with it.
    void showStep(const BandSweep::Tick& t, const ShownAfter& readAfter);

    Wiring w_;
    std::unique_ptr<SweepSession> session_;
    vortle::BusWorker* bus_ = nullptr;
    bool stepsHeld_ = false, stepAsked_ = false;
    StationTable idleTable_;  // before the box is attached
    hw::NimType nimType_ = hw::NimType::None;
    bool fineTag_ = false;
    std::uint32_t widthAsked_ = SweepGeometry{}.ScanWidth;
    std::int32_t deviationAsked_ = 0;
    bool offsetMinus_ = true;  // the button starts on "-"
    std::int64_t lockWaitStartMs_ = 0;
    std::array<int, 8> callLeft_{};  // left of each station's label where its carrier lies
    std::string dvbMode_ = "Auto";
};

}  // namespace scanner
