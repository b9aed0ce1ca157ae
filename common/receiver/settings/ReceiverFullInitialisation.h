// The receiver's full initialisation, in its order, as a list of named steps. The steps that read
// and convert the settings are done here; each step that applies its values calls one operation of
// FullInitialisationWindow twice: first on the side that reaches the chips and the receiver's state
// (the receiver core's), then on the side that shows the values (a window; none in a test or a
// receiver without one). The operations do nothing until a side supplies them:
//     fullInit.Run(context, coreSteps, window);
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/calibration/CalibrationReader.h"
#include "common/settings/BadValues.h"
#include "common/settings/MemoLog.h"
#include "common/settings/ProfileFile.h"
#include "common/receiver/settings/ReceiverSettings.h"
#include "common/settings/SettingsStore.h"

namespace vortle::settings {

// What the window knows when it runs a full initialisation.
struct FullInitialisationContext {
    std::filesystem::path programFolder;  // folder of the running executable
    std::string settingsFileName{kDefaultSettingsFileName};  // fixed at start-up from the command line
    hw::NimType nimType = hw::NimType::None;
    BoardKind board;
    int runningInstances = 1;   // receivers running, this one included
    int monitorCount = 1;
    bool debugPanelVisible = false;  // PanelDebug
    TuningFieldsFound fields;        // the tuning fields as the run finds them
};

// One side of a full initialisation. Each operation applies the values it needs from the settings;
// none of them does anything here. The core's side drives the chips and the state; a window's side
// only puts the values into its widgets, and a widget it sets runs no handler that writes a chip.
class FullInitialisationWindow {
public:
    virtual ~FullInitialisationWindow() = default;
    // Version text "1010r", web error count 0 (NbWebErrTxt "0"), display format 0, pending station
    // message dropped, KaffichageTxt 0, first-rate flag raised, analysis tick counter 0, roll-off
    // 0.35.
    virtual void ApplyResets(const ReceiverSettings&) {}
    virtual void ShowPlayerBatch(const ReceiverSettings&) {}        // NbBufferTxt, batch size
    virtual void ShowCallSign(const ReceiverSettings&) {}           // ILSegmentCALL
    virtual void ApplyEnglishCaptions(const ReceiverSettings&) {}   // LangueChangeGB
    virtual void ShowStationFieldsAndPresetCaptions(const ReceiverSettings&) {}
    // QO100PanelOnOff, VLCHardwareAccelerator, FECrefresh, DXmode, RefreshTime.
    virtual void ApplyPanelAndPlayerOptions(const ReceiverSettings&) {}
    virtual void ShowCalibration(const ReceiverSettings&) {}        // calibration_ppmTxt
    virtual void ApplyTsCrossSwitch(const ReceiverSettings&) {}     // TScroiseBtn, SetTScroise
    virtual void ApplyPllCorrection(const ReceiverSettings&) {}
    virtual void ApplySRScanMode(const ReceiverSettings&) {}        // WideSRScan
    virtual void ApplySRSearchMode(const ReceiverSettings&) {}      // RgSRfix
    virtual void ApplyWebSwitch(const ReceiverSettings&) {}         // WebOnOffBtn, ChoixImage, XMLClick when on
    virtual void ApplyRecordSwitch(const ReceiverSettings&) {}      // RecordOnOffBtn, imgRecordClick
    virtual void ApplyTsErrorBit(const ReceiverSettings&) {}        // RgTSerrorBit, RgTSerrorBitClick (item 0 or 1 only)
    virtual void ApplyExpertSwitch(const ReceiverSettings&) {}      // ExpertOnOff
    virtual void ApplyDualScreen(const ReceiverSettings&) {}        // dual-screen layout flag
    // The room the window has for its position (WindowRoom), on the monitor PlaceWindow then
    // chooses, as the window is laid out now; nothing on a side with no window.
    virtual std::optional<WindowRoom> PositionRoom() { return std::nullopt; }
    // Monitor choice and position; again once the window is laid out, where its place is final.
    virtual void PlaceWindow(const ReceiverSettings&) {}
    virtual void ApplyVideoMode(const ReceiverSettings&) {}         // RgAffichage (readable 1..5 only)
    virtual void SelectFecModeAuto(const ReceiverSettings&) {}      // SelectModRg -1, 1, 0
    virtual void SelectDvbMode(const ReceiverSettings&) {}          // DVBmodeRg items in turn (known modes only)
    virtual void ApplyExternalAutoAndLnbGroup(const ReceiverSettings&) {}  // AutoMsgConfigChk, RgLNB
    // Constellation ring cleared, setOscilloScale, tuning announcement flag,
    // GetTimingLockDetectLevel.
    virtual void ResetConstellationAndTimingLevel(const ReceiverSettings&) {}
    virtual void ApplyBasebandGain(const ReceiverSettings&) {}      // CboxBBgain, TbarBaseBandGain, tuner handler
    virtual void DisableAutoBasebandGain(const ReceiverSettings&) {}  // NIM types 2, 5, 6
    virtual void ApplySymbolRate(const ReceiverSettings&) {}        // mskSymbolRate, LowSRcheck, LowSRonoff
    // DVBmodeRgClick, then the demodulator set-up read back into the expert panel.
    virtual void ReadDemodulatorSetupBack(const ReceiverSettings&) {}
    // The offset bar only shows the pre-offset here and writes no bytes: nothing to forget.
    virtual void ForgetCarrierOffsetBytes(const ReceiverSettings&) {}
    virtual void ShowMasterClock(const ReceiverSettings&) {}        // MasterClockTxt
    virtual void ApplyRfInput(const ReceiverSettings&) {}           // FplugChoiceRgClick (Pro, Pro2)
    // The 20 ms microsecond wait of the demodulator unit; whatever it reports, the steps after it
    // run.
    virtual void Wait20ms() {}
    virtual void TunePreset1(const ReceiverSettings&) {}            // btnConfigureFreq1Click
    virtual void ReadTunerSetupBack(const ReceiverSettings&) {}     // tuner gain and bandwidth, getDerotatorSetup
    virtual void ApplyCaptureErrorTypeAndLayout(const ReceiverSettings&) {}  // setVitesseCapture, SetErrorTypeControl, SetAffichage
    virtual void ClearChosenPids(const ReceiverSettings&) {}        // 65535 / 65535, mskPidChange
    virtual void CloseMeasurementLog(const ReceiverSettings&) {}    // when open: end line, flush, close
    virtual void ApplyMeasurementLogSwitch(const ReceiverSettings&) {}  // SaveOnOffBtn, XMLClick
};

class ReceiverFullInitialisation {
public:
    // eeprom: the box's user area (nothing: no record, nothing logged); log: the log memo.
    ReceiverFullInitialisation(calibration::UserAreaSource* eeprom, MemoLog log);

    struct Step {
        const char* name;
        void (ReceiverFullInitialisation::*run)();
    };
    // Every step in the order a full initialisation runs them.
    static std::span<const Step> Steps();

    // steps: the side that applies the values (the chips, the state), view: the side that shows
    // them; each step runs on steps first, then on view.
    void Run(const FullInitialisationContext& context, FullInitialisationWindow& steps, FullInitialisationWindow& view);
    // With one side only.
    void Run(const FullInitialisationContext& context, FullInitialisationWindow& window);

    // Names of the steps the last run carried out (steps whose condition did not hold are left out).
    const std::vector<std::string>& stepsRun() const { return stepsRun_; }

    // The settings store: safe to read from any thread (take a Snapshot for several values).
    SettingsStore& store() { return store_; }
    const SettingsStore& store() const { return store_; }
    // The typed values of the last run; main thread only (a run replaces them).
    const ReceiverSettings& settings() const { return s_; }

private:
    void ResetRunState();
    void ReadSettingsFile();
    void ConvertPlayerBatch();
    void ConvertCallSignStep();
    void ApplyEnglishCaptions();
    void ShowStationFieldsAndPresetCaptions();
    void ApplyPanelAndPlayerOptions();
    void ObtainCalibration();
    void ConvertSignalQualityThresholds();
    void ApplyTsCrossSwitch();
    void ApplyPllCorrection();
    void ApplySRScanMode();
    void ApplySRSearchMode();
    void ApplyWebSwitch();
    void ApplyRecordSwitch();
    void ApplyTsErrorBit();
    void ApplyExpertSwitch();
    void ConvertWindowPosition();
    void ApplyDualScreen();
    void PlaceWindow();
    void ApplyVideoMode();
    void SelectFecModeAuto();
    void SelectDvbMode();
    void ApplyExternalAutoAndLnbGroup();
    void RequestDisplays();
    void ReadProgramsAndUdp();
    void ResetConstellationAndTimingLevel();
    void ApplyBasebandGain();
    void DisableAutoBasebandGain();
    void ApplySymbolRate();
    void ReadDemodulatorSetupBack();
    void ForgetCarrierOffsetBytes();
    void ShowMasterClock();
    void ApplyRfInput();
    void Wait20ms();
    void TunePreset1();
    void ReadTunerSetupBack();
    void ApplyCaptureErrorTypeAndLayout();
    void PlaceWindowAsLaidOut();
    void ClearChosenPids();
    void CloseMeasurementLog();
    void ApplyMeasurementLogSwitch();
    void LogEnd();

    void Log(const std::string& line) const { LogTo(log_, line); }
    void Skip();  // the running step's condition did not hold
    void Apply(void (FullInitialisationWindow::*operation)(const ReceiverSettings&));
    std::string Value(std::string_view key) const { return store_.Text(key); }
    std::filesystem::path LocateSettingsFile(std::string_view name) const;
    // Reads a settings file found by LocateSettingsFile; one that is there but cannot be read is
    // said (once per full initialisation) and gives the built-in values.
    ProfileFile ReadSettings(const std::filesystem::path& path);
    // The typed readings of the named settings file's values, which say what they cannot read.
    FileValues NamedFile() { return FileValues(bad_, settingsFile_, &namedSpellings_); }

    calibration::UserAreaSource* eeprom_;
    MemoLog log_;
    SettingsStore store_;
    ReceiverSettings s_;
    // Kept from run to run: an unreadable position keeps the place taken last; dual screen is never
    // lowered.
    int lastX_ = 0, lastY_ = 0;
    ScreenPoint askedPosition_;  // this run's, as the settings ask it
    bool dualScreenRaised_ = false;
    // What cannot be read is said once per full initialisation.
    BadValues bad_;
    std::string settingsFile_{kDefaultSettingsFileName};  // the named file, as the log names it
    KeySpellings namedSpellings_, sharedSpellings_;       // the keys as the files spell them

    // Valid during Run only.
    const FullInitialisationContext* ctx_ = nullptr;
    FullInitialisationWindow* steps_ = nullptr;
    FullInitialisationWindow* view_ = nullptr;
    bool skipped_ = false;
    std::vector<std::string> stepsRun_;
};

}  // namespace vortle::settings
