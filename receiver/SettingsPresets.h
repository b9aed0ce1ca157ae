// Settings file and full initialisation, presets and the QO-100 panel, memories and station
// messages, reference-crystal calibration.
//
// The full initialisation reads the settings file (its steps and conversions live in
// vortle::settings::ReceiverFullInitialisation); the receiver core applies each step's values to
// the chips and the state, then this concern shows them in the window's widgets (a widget set here
// runs no handler that writes a chip). The settings store it fills is what the other concerns read
// (Setting(key), or settingsStore().Snapshot() from another thread).
#pragma once

#include <QLabel>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/calibration/CalibrationReader.h"
#include "common/receiver/settings/ReceiverFullInitialisation.h"
#include "controls/instruments/Indicators.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "receiver/Core.h"
#include "receiver/ReceiverHardware.h"
#include "receiver/Stations.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

class Tuning;
class Measurement;
class Playback;
class ExpertPanel;
class Layout;
class Reports;
class Stations;
class ServiceTables;
class StreamIntake;

// What the settings side works with.
struct SettingsPresetsContext {
    ReceiverCore& core;
    ReceiverState& state;
    ReceiverHardware* hardware = nullptr;
    platform::Clock& clock;
    platform::MessageSink& messages;
    QWidget* window = nullptr;  // placed by the settings' position
    std::function<void(const std::string&)> log;
    std::function<bool()> debugShown;  // the debug panel is shown
};

// The other concerns whose operations and controls the settings steps use (set when the window is
// put together, before any handler runs).
struct SettingsPresetsPeers {
    Tuning* tuning = nullptr;
    Measurement* measurement = nullptr;
    Playback* playback = nullptr;
    ExpertPanel* expert = nullptr;
    Layout* layout = nullptr;
    Reports* reports = nullptr;
    Stations* stations = nullptr;
    ServiceTables* serviceTables = nullptr;
    StreamIntake* stream = nullptr;
};

class SettingsPresets : private vortle::settings::FullInitialisationWindow, public StationSettings {
public:
    SettingsPresets(SettingsPresetsContext context, QWidget* panel);
    void SetPeers(const SettingsPresetsPeers& peers) { peers_ = peers; }
    // The QO-100 panel shown or hidden; its buttons' marks stay as they are.
    void ToggleOscarPanel() override;
    void HideOscarPanel() override;
    // No QO-100 symbol-rate button marked.
    void UnmarkQo100SrButtons() override { markQo100SrButtons(0); }
    ~SettingsPresets() override;

    // ---- controls ----
    controls::TzGradBtn* zGradBtn2;  // "ReInit": runs FullInitialisation
    QLabel* calibration_ppmTxt;      // "%2.2f (e)" from the box, "%2.2f (i)" from the setting
    instruments::TSegmentDisplay* ILSegmentCALL;  // the station's call sign, one cell per character
    controls::TzcCheckBox* AutoMsgConfigChk;  // "auto": station set-ups applied without the operator
    std::array<controls::TzGradBtn*, 8> FreqBtn{};  // Freq1Btn .. Freq8Btn
    std::array<controls::TzGradBtn*, 8> SRBtn{};    // SR1Btn .. SR8Btn
    QFrame* OscarPanel2;                            // the QO-100 panel (Tag: oscarPanelTag)
    std::array<controls::TzGradBtn*, 9> QO100SRBtn{};  // QO100SR1Btn .. QO100SR9Btn
    controls::TzGradBtn* QO100SR1Btn;               // = QO100SRBtn[0]
    int oscarPanelTag = 0;                          // 1 while the panel is shown

    // ---- the settings store ----
    // The text of a setting as the last full initialisation left it ("" before the first one).
    std::string Setting(const std::string& key) const;
    // For readers on other threads: take a snapshot.
    vortle::settings::SettingsStore& settingsStore() { return ctx_.core.fullInitialisation().store(); }
    // The converted values of the last full initialisation (main thread only).
    const vortle::settings::ReceiverSettings& Values() const { return ctx_.core.fullInitialisation().settings(); }
    // Names of the steps the last full initialisation carried out.
    const std::vector<std::string>& stepsRun() const { return ctx_.core.fullInitialisation().stepsRun(); }

    // The folder the settings files are looked up in: the program's folder unless one was
    // injected (tests).
    void setProgramFolder(std::filesystem::path folder) { programFolder_ = std::move(folder); }
    std::filesystem::path programFolder() const override;

    // Layout area chosen by the window placement (the chosen monitor), for the layout.
    struct LayoutArea {
        int width = 0;
        int height = 0;
        int monitor = 0;
    } layoutArea;

    // ---- handlers ----
    // Start-up, "ReInit" and the NIM reset.
    void FullInitialisation();
    // The same with its core part made on the calling thread, one that holds the core (the
    // start-up's, the NIM reset's): each step's values and what follows the last step shown on
    // the window's thread, handed there by `hand` (which returns once the step ran there).
    void FullInitialisationHandedOver(const std::function<void(const std::function<void()>&)>& hand,
                                      const std::filesystem::path& programFolder);
    void FullInitialisationShown();
    // Frequency preset n (1..8) and symbol-rate preset n (1..8).
    void btnConfigureFreqClick(int n);
    void btnConfigureSRClick(int n);
    void btnConfigureFreq1Click() { btnConfigureFreqClick(1); }
    void btnConfigureFreq3Click() { btnConfigureFreqClick(3); }
    void btnConfigureF1Click() { btnConfigureFreqClick(1); }
    void btnConfigureF3Click() { btnConfigureFreqClick(3); }
    void btnConfigureSR1Click() { btnConfigureSRClick(1); }
    void btnConfigureSR3Click() { btnConfigureSRClick(3); }
    // QO-100 symbol-rate preset of the focused button (the last one pressed when none has the
    // focus).
    void btnConfigureSROscarClick();

    // The QO-100 digits, the memories and the station messages (the window's Stations concern).
    void btnConfigureFreqHOscarClick();
    void btnConfigureFreqLOscarClick();
    void Oscar100BtnClick();
    void CloseOscar100BtnClick();
    void disableQO100FrqBtn();
    void enableQO100FrqBtn();
    void StationList();
    void SetUDPClientmulticast();
    void DropPendingStationMessage();

    // Operations of other concerns that the full initialisation and the presets call; each passes
    // the step on to its concern or to the core.
    void ResetWebReportCounters();              // version text "1010r", web error count, NbWebErrTxt "0"
    void ResetLayoutCounters();                 // display format (zoom state) 0, KaffichageTxt "0"
    void LangueChangeGB();                      // English caption set (the layout's)
    void ShowStationFields(const vortle::settings::ReceiverSettings&);  // Station_IDTxt, DirAntenne,
                                                // GainAntenne, GainPreampli, VilleTxt, LocatorTxt
    void XMLClick();                            // starts or stops the report thread
    void SelectVideoMode(int zoomItem, int displayFormat);  // RgAffichage item, display format
    void setVitesseCapture();

private:
    // The window's side of the full initialisation's steps.
    void ApplyResets(const vortle::settings::ReceiverSettings&) override;
    void ShowPlayerBatch(const vortle::settings::ReceiverSettings&) override;
    void ShowCallSign(const vortle::settings::ReceiverSettings&) override;
    void ApplyEnglishCaptions(const vortle::settings::ReceiverSettings&) override;
    void ShowStationFieldsAndPresetCaptions(const vortle::settings::ReceiverSettings&) override;
    void ApplyPanelAndPlayerOptions(const vortle::settings::ReceiverSettings&) override;
    void ShowCalibration(const vortle::settings::ReceiverSettings&) override;
    void ApplyWebSwitch(const vortle::settings::ReceiverSettings&) override;
    void ApplyRecordSwitch(const vortle::settings::ReceiverSettings&) override;
    std::optional<vortle::settings::WindowRoom> PositionRoom() override;
    void PlaceWindow(const vortle::settings::ReceiverSettings&) override;
    void ApplyVideoMode(const vortle::settings::ReceiverSettings&) override;
    void ResetConstellationAndTimingLevel(const vortle::settings::ReceiverSettings&) override;
    void ApplyCaptureErrorTypeAndLayout(const vortle::settings::ReceiverSettings&) override;
    void ClearChosenPids(const vortle::settings::ReceiverSettings&) override;
    void CloseMeasurementLog(const vortle::settings::ReceiverSettings&) override;
    void ApplyMeasurementLogSwitch(const vortle::settings::ReceiverSettings&) override;

    void markQo100SrButtons(int selected);
    // The monitor the window's position is taken from: with one monitor the screen; with more the
    // one nearest to the window (the largest overlap; without any, the nearest centre). Its index
    // among the screens; -1 without screens.
    int positionMonitor() const;
    // "maxi" outside the expert layout: the window stands at its monitor's corner, and its
    // position is the place it returns to.
    bool placedByZoom() const;

    bool debugShown() const { return ctx_.debugShown && ctx_.debugShown(); }

    SettingsPresetsContext ctx_;
    SettingsPresetsPeers peers_;
    std::optional<std::filesystem::path> programFolder_;
    int lastQo100Sr_ = 1;  // the QO-100 symbol-rate button last pressed
    vortle::rx::ChoiceListeners shown_;  // the automatic-message box shows the state
};

}  // namespace receiver
