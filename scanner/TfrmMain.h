// The scanner's main window. Its start-up and shut-down on the box, the settings file and the
// receive-path set-up are plain classes (ScannerStartup, ScannerSettings, ReceivePath); the window
// holds the controls they fill and publishes what happened as typed signals.
#pragma once

#include <QStackedLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

#include "common/BusWorker.h"
#include <optional>
#include <string>

#include "common/box/BoxHardware.h"
#include "common/receiver/WindowRelay.h"
#include "controls/StartupThread.h"
#include "controls/zGradBtn.h"
#include "controls/zcCheckBox.h"
#include "controls/zcMemo.h"
#include "scanner/ReceivePanel.h"
#include "scanner/ReceiveMeasurement.h"
#include "scanner/AmplifierReadouts.h"
#include "scanner/CalibrationPanel.h"
#include "scanner/Player.h"
#include "scanner/ServiceNaming.h"
#include "scanner/StreamIntake.h"
#include "scanner/ScanPath.h"
#include "scanner/ScanPathPanel.h"
#include "scanner/ScannerServices.h"
#include "common/scanner/ScannerSettings.h"
#include "scanner/ScannerStartup.h"
#include "scanner/ScannerState.h"
#include "scanner/SweepPanel.h"
#include "controls/zcCenterSpinBtn.h"
#include "controls/zcDinMeter.h"
#include "scanner/DebugPanel.h"
#include "scanner/DerotatorTrace.h"
#include "scanner/PresetPanel.h"
#include "scanner/TransparentForm.h"

namespace scanner {

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    enum class StartResult { Run, Quit };

    explicit TfrmMain(const ScannerServices& services, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Finds and brings up the box, then attaches the window's panels to it; `done` gets the result
    // (Quit: the start-up ended, its message shown). With a bus thread the box is brought up on a
    // thread of its own while this thread runs its events and shows the start-up's progress: what
    // the start-up shows on the way (memo lines, message boxes) is handed to this thread in its
    // order, the rest of the start-up and `done` come later from this thread's calls. Without one
    // all of it is made here before the return.
    void StartUp(std::function<void(StartResult)> done);
    // The same, waited for: this thread serves the start-up's calls until it has ended.
    StartResult FormCreate();
    // Whether a start-up is under way (its end not yet taken) and its progress display meanwhile.
    bool startingUp() const { return startupThread_.underWay(); }
    controls::StartupProgress* startupProgress() const { return startupThread_.progress(); }
    // The first showing: receive-path defaults, the settings file, the test station.
    void FormShow();
    // Shut-down of the box; runs once (the destructor runs it when nothing else did).
    void FormDestroy();
    void btnExitClick();
    // Stops the media player (the stream side fills it in).
    void VLC_btnStopClick();
    // A station of the sweep to receive on path 2: the station's fields into the receive path's
    // entries, then its symbol-rate handler re-tunes (a station button first gives the receive
    // path the scan path's input).
    void ReceiveStationP2(const StationRequest& request);
    // Lists the analysis ring in MemoBuffer.
    void VoirBufferDVBtableBtnClick();
    // Test operations that no control calls: the receive path's STV6120 synthesiser (NIM types 5
    // and 6) to 1255 or 1337 MHz, logged in ScanMemo1, then its base-band gain read back.
    void EcritSyntheFreq1255Mhz();
    void EcritSyntheFreq1337Mhz();
    // The overlay window the program made after this one (null: none).
    void setTransparentForm(TTransparentForm* form) { TransparentForm = form; }
    TTransparentForm* transparentForm() const { return TransparentForm; }
    // The overlay over the video panel, shown; its clicks become videoPanelClicked.
    void ShowTransparentForm();

    ScannerState& state() { return st_; }
    const ScannerSettings& settings() const { return settings_; }
    // Path 1 for the sweep; valid after a successful start-up.
    ScanPathAccess* scanPath() { return sweepPanel_->session() ? &sweepPanel_->session()->Path() : nullptr; }
    const std::optional<StartupOutcome>& startup() const { return outcome_; }
    QWidget* loadingHint() const { return LoadingHint; }
    // The receive path (path 2); valid after a successful start-up.
    ReceivePanel* receivePanel() { return receive_; }
    // The box once it is up (null before and after a failed start-up).
    vortle::box::BoxHardware* hardware() { return hw_.get(); }
    // The receive path's measurement loop and its panel.
    ReceiveMeasurement* receiveMeasurement() { return receiveMeasurement_; }
    SweepPanel* sweepPanel() const { return sweepPanel_; }
    CalibrationPanel* calibrationPanel() const { return calibrationPanel_; }
    // The NIM's amplifiers (type 6): their registers in the debug view, the overload mark.
    AmplifierReadouts* amplifiers() const { return amplifiers_; }
    PresetPanel* presetPanel() const { return presets_; }
    SwitchPanel* switchPanel() const { return switches_; }
    DebugPanel* debugPanel() const { return PanelDebug; }
    // The bus thread (while the box is up; null before).
    vortle::BusWorker* busWorker() const { return bus_.get(); }
    // The window's panels, each a unit laid out on its own (the fit test walks them).
    QList<QWidget*> panels() const;
    // The debug view's own window (shown while the debug view is on) and its panels: the scan
    // path's debug panel, the debug read-backs and the receive path's demodulator settings.
    QWidget* debugView() const { return debugView_; }
    QList<QWidget*> debugPanels() const;

    // ---- derotator traces ----
    DerotatorTrace& receiveTrace() { return traceP2_; }
    DerotatorTrace& scanTrace() { return traceP1_; }
    void dessineTraceDerotP2();
    // The sweep draws the scan path's trace with the offset it found (CarrierOffsetP1, kHz).
    void DessineTraceDerotP1(std::int32_t carrierOffsetP1KHz);
    void initTraceDerotBtnClick();
    // With the debug view: the stream intake's block-alignment counters, the analysis ring's
    // packets, the packets without payload and the byte total in packets.
    void showStreamCounters();
    void DerotatorViewChkClick();
    void CopyFreqBtnClickP2();
    void CorrectLNBFreqBtnClick();
    // The scan path's AGC1 reference one step down or up (P1_AGC1REF, read back into
    // ScanAGC1RefTxt), and the AGC2 reference one step through ScanSpectrumPositionBar.
    void scanAGC1refUpDownClick(bool up);
    void scanAGC2refUpDownClick(bool up);
    // The form's key events, seen before its controls: Ctrl+Q shows or hides the OSCAR-100 grid
    // over the video panel. True when the key was used.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The stream intake, the service analysis and the media player.
    StreamIntake& stream() { return *stream_; }
    ServiceNaming* serviceNaming() const { return naming_; }
    ScannerPlayer* player() const { return player_; }
    // The information and licence panels, the large video view and the form's keys.
    ScannerViews* views() const { return views_; }

    // ---- controls ----
    controls::TzcMemo* ScanMemo1 = nullptr;
    controls::TzcMemo* ScanMemo2 = nullptr;
    QLabel* ScanNimNameTxt = nullptr;
    QLabel* MiniVortlexNameTxt = nullptr;
    QLabel* calibration_ppmTxt = nullptr;
    QLabel* NbBufferTxt = nullptr;
    QLabel* UDPaddressTxt = nullptr;
    controls::TzGradBtn* VoirBufferDVBtableBtn = nullptr;
    controls::TzGradBtn* ResartGetTSbtn = nullptr;
    controls::TzcMemo* MemoBuffer = nullptr;
    QLabel* ScanNbEchantillonsTxt = nullptr;
    QLabel* ScanPixelStepTxt = nullptr;
    controls::TzGradBtn* ScanPauseBtn = nullptr;
    controls::TzGradBtn* ScanBtnQuitter = nullptr;
    QTimer* ScanTimerScan = nullptr;
    QTimer* ScanTimerArretDetection = nullptr;
    QTimer* AfficheMesuresTmr = nullptr;
    controls::TzcDinMeter* ScanMeterAGC1 = nullptr;
    controls::TzcDinMeter* ScanMeterAGC2 = nullptr;
    controls::TzcCenterSpinBtn* ScanUpDownWidth = nullptr;
    controls::TzcCenterSpinBtn* Scan_stepUpdown = nullptr;
    QFrame* PanelDerotatorTraces = nullptr;  // ImageTrace and ScanImageTrace
    // The scan set-up's frequency-and-width panel: floats over the window where the set-up puts
    // it (hidden until "generic" is chosen in expert mode).
    QFrame* ScanPanelScanFreqAndWidth = nullptr;
    // The scan set-up's panels shown as the state says and placed for the item chosen.
    void placeScanSetupPanels(int item);
    DerotatorTraceView* ImageTrace = nullptr;
    DerotatorTraceView* ScanImageTrace = nullptr;
    controls::TzcCheckBox* DerotatorViewChk = nullptr;
    controls::TzGradBtn* initTraceDerotBtn = nullptr;
    controls::TzcCenterSpinBtn* scanAGC1refUpDown = nullptr;
    controls::TzcCenterSpinBtn* scanAGC2refUpDown = nullptr;
    QLabel* ScanAGC1RefTxt = nullptr;
    // Where the media player's video panel goes; shares its place with the derotator traces.
    QFrame* MediaPlayerPanel = nullptr;

signals:
    void boxReady(hw::NimType nimState);
    void startupEnded(const QString& message);
    // The operator closed the start-up's progress display: the program is to end once the
    // start-up is over.
    void quitAsked();
    // A click on the overlay window: the video view's toggle.
    void videoPanelClicked();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void log(const std::string& line);
    void log2(const std::string& line);
    void ShowMessageHint(const std::string& text);
    void CloseLoadingHint();
    void InitInterfaceP2();
    void initInterfaceColor();
    ReceivePathDefaults::Hooks receivePathHooks();
    ReceivePathDefaults receivePathDefaults();
    // The first showing's set-up made on the bus thread, on the copy of the receive path a retune
    // job works on (read here when the job is handed over); then firstShowEnd, shown here.
    std::function<void(ReceiveTuning&)> firstShowSetUp(std::optional<bool> lowSR);
    // The rest of the first showing once its set-up is shown: the sweep's set-up, then
    // firstShowRest once that is shown.
    void firstShowEnd();
    // The DVB mode, the stream output and the test station's tuning; the operator's retunes held
    // meanwhile handed over after them.
    void firstShowRest();
    // The window, as the first showing has laid it out, at the place nearest to placeAsked_ where
    // all of its frame lies on the screen; a coordinate of the settings it does not take as it
    // stands is said with the one it takes.
    void placeAsSettingsAsk();
    void Scan_InitInterfaceP1();
    // The window hidden, the message shown, the box released, the start-up's end told. On the
    // start-up's thread its window steps are handed to this thread.
    void fatalStop(const std::string& message);
    // The box's lines off and its channels closed.
    void releaseBox();
    // The names and read-backs of the start-up shown.
    void showOutcome(const StartupOutcome& out);
    // A start-up that did not bring the box up ends the program (its message shown, the box let
    // go); on the start-up's thread, the window's steps handed over to this thread. Quit.
    StartResult quitStartUp(const StartupOutcome& out);
    // The window's part of a start-up that brought the box up: the outcome shown, the receive
    // panel made and every panel attached to the box, the bus thread started.
    StartResult attachToBox(const StartupOutcome& out);
    // A start-up under way waited for, its `done` not called (the window is going).
    void abandonStartUp();
    void writeTestSynthesiser(bool (ScannerStartup::*write)());
    // The receive path, the measurement loop and the sweep calling each other.
    void wireReceivePath();
    // The scan path's controls wired to the receive path, the switches and the presets.
    void wireScanPath();
    ReceiveChoices receiveChoices() const;
    // The stream intake, the service analysis and the player wired to the other concerns.
    void wireStream();
    // False when the program ends (the player library could not be bound).
    bool setUpStreamOutput();

    ScannerServices services_;
    // The message boxes of the box and its start-up: shown on this thread when the start-up's
    // thread hands over.
    vortle::rx::RelayedMessages messages_;
    ScannerState st_;
    ScannerSettings settings_;
    // Where the settings ask for the window's frame (its top-left corner; the window's own place
    // for a coordinate that does not read): the window goes there when it is shown, and once more
    // when its first showing has laid it out (it grows as the interface fills).
    QPoint placeAsked_;
    std::unique_ptr<vortle::box::BoxHardware> hw_;
    // The bus thread of the sweep (while the box is up); stopped before the box goes down.
    std::unique_ptr<vortle::BusWorker> bus_;
    void stopBusThread();
    std::optional<StartupOutcome> outcome_;
    controls::StartupThread startupThread_;
    std::function<void(StartResult)> startDone_;
    QPointer<QWidget> LoadingHint;
    QPointer<TTransparentForm> TransparentForm;
    // Read-backs of the first showing shown on the debug panel.
    std::array<QLabel*, static_cast<std::size_t>(FirstShowLabel::Count)> firstShowLabels_{};
    ReceivePanel* receive_ = nullptr;
    SweepPanel* sweepPanel_ = nullptr;
    CalibrationPanel* calibrationPanel_ = nullptr;
    AmplifierReadouts* amplifiers_ = nullptr;
    bool handlersAttached_ = true;
    ReceiveMeasurement* receiveMeasurement_ = nullptr;
    void arrangePanels();
    void buildScanFreqAndWidthPanel();
    // The ppm panel in the ppm mode in the sweep's room for it (the detection settings and log
    // give way), with the debug view in the view's first column; hidden, its room given back.
    void placePpmPanel(CalibrationPanel::PpmPanelAt at);
    // The receive path's demodulator settings join the debug view once the receive panel exists.
    void placeDemodSettings();
    // The debug view switched on or off (DebugViewChk).
    void showDebugView(bool on);
    // Sizes and places the debug view where it covers none of the main window's controls.
    void placeDebugView();
    // The main window moved or grown: wholly on the screen again, and the debug view out of its
    // way (once the events of the change are handled).
    void mainWindowChanged();
    bool mainWindowChangePending_ = false;
    bool mainWindowResized_ = false;  // among the pending changes
    PresetPanel* presets_ = nullptr;
    SwitchPanel* switches_ = nullptr;
    DebugPanel* PanelDebug = nullptr;
    QWidget* debugView_ = nullptr;
    QScrollArea* debugScroll_ = nullptr;
    QVBoxLayout* debugColumns_[2] = {nullptr, nullptr};
    QFrame* statusStrip_ = nullptr;
    QFrame* instruments_ = nullptr;
    QFrame* memos_ = nullptr;
    QStackedLayout* receiveSlot_ = nullptr;  // the pages below the sweep: receive, measurements, stream, logs
    QVBoxLayout* streamSlot_ = nullptr;
    QVBoxLayout* mediaSlot_ = nullptr;  // holds the player's video panel
    QVBoxLayout* tracesColumn_ = nullptr;  // the traces, then the receive trace's width choice
    DerotatorTrace traceP2_{DerotatorTrace::Path::Receive, 364, 130};
    DerotatorTrace traceP1_{DerotatorTrace::Path::Scan, 364, 130};
    std::unique_ptr<StreamIntake> stream_;
    ServiceNaming* naming_ = nullptr;
    ScannerPlayer* player_ = nullptr;
    ScannerViews* views_ = nullptr;
};

}  // namespace scanner
