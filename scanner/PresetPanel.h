// The presets of the scanner's window: QO-100 and configurable sweep presets for the scan path,
// configurable frequency and symbol-rate presets, quick symbol rates and the OSCAR-100 channel
// grid for the receive path. Each preset fills the entry fields and runs the entry operation
// that the operator would trigger.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "controls/RadioGroup.h"
#include "scanner/Presets.h"
#include "common/scanner/ScannerSettings.h"
#include "scanner/ScannerState.h"

namespace scanner {

class SweepPanel;
class ReceivePanel;
struct ReceiveControls;
class ReceiveTuning;
class TunerLnb;

class PresetPanel : public QFrame {
    Q_OBJECT
public:
    struct Wiring {
        const ScannerSettings* settings = nullptr;
        ScannerState* state = nullptr;
        SweepPanel* sweep = nullptr;
        controls::TRadioGroup* ScanFreqModeRg = nullptr;
        // Whether the debug panel shows (keeps the presets visible, shows "mauvais SR").
        std::function<bool()> debugVisible;
        std::function<bool()> scanDebugVisible;
        std::function<void(const std::string&)> debugLog;
    };
    explicit PresetPanel(const Wiring& w, QWidget* parent = nullptr);

    // The receive path exists once the box is up.
    void setReceivePanel(ReceivePanel* receive) { receive_ = receive; }

    // ---- handlers ----
    void QO100PresetClick(int index);  // QO100_fullBtnClick .. QO100_RB2BtnClick (0 .. 5)
    void QO100_fullBtnClick() { QO100PresetClick(0); }
    void QO100_mixedBtnClick() { QO100PresetClick(1); }
    void QO100_simplexBtnClick() { QO100PresetClick(2); }
    void QO100_RBTVBtnClick() { QO100PresetClick(3); }
    void QO100_RB1BtnClick() { QO100PresetClick(4); }
    void QO100_RB2BtnClick() { QO100PresetClick(5); }
    void btnConfigureScanFreqClick(int n);  // btnConfigureScanFreq1Click .. 6
    void btnConfigureFreqClick(int n);      // btnConfigureFreq1Click .. 8
    void btnConfigureFreq1Click() { btnConfigureFreqClick(1); }
    // What frequency preset n asks of the receive path, read here from the settings and the
    // controls; made on a receive path's tuning (this window's, or a job's copy of it on the bus
    // thread, its displays kept there).
    struct FreqPreset {
        std::optional<OffsetShown> offset;  // the preset's LNB offset (none: kept, or not set)
        std::optional<long long> frequencyKHz;
        bool doppler = false;
        InputItems inputs;
    };
    std::optional<FreqPreset> freqPreset(int n) const;
    static void ApplyFreqPreset(const FreqPreset& p, ReceiveTuning& t);
    void btnConfigureSRClick(int n);        // btnConfigureSR1Click .. 8
    void QuickSymbolRateClick(int kS);      // SR66BtnClick .. SR2000BtnClick
    void SR66BtnClick() { QuickSymbolRateClick(66); }
    void SR125BtnClick() { QuickSymbolRateClick(125); }
    void SR250BtnClick() { QuickSymbolRateClick(250); }
    void SR333BtnClick() { QuickSymbolRateClick(333); }
    void SR500BtnClick() { QuickSymbolRateClick(500); }
    void SR1000BtnClick() { QuickSymbolRateClick(1000); }
    void SR2000BtnClick() { QuickSymbolRateClick(2000); }
    // The pressed OSCAR-100 button is the one given (the one that has the focus).
    void btnConfigureFreqOscarClick(QPushButton* pressed);
    void btnConfigureSROscarClick(QPushButton* pressed);
    void SRFreqPresetsChkClick();
    void SRhelpChkClick();
    // The captions the settings give the scan, receive and symbol-rate presets (scanFreqNText,
    // FreqNText, SRNText): each whole, on as many lines as it needs where it is wider than the
    // widest built-in caption.
    void ShowSettingsCaptions();
    void QO100modeBtnClick() {}
    void QO100modeBtn2Click();

    // ---- controls ----
    QFrame* scanQO100_Panel = nullptr;
    std::array<QPushButton*, 6> QO100Btn{};  // QO100_fullBtn .. QO100_RB2Btn
    std::array<QPushButton*, 6> ScanFreqBtn{};
    QFrame* PanelVortlexPresets = nullptr;
    std::array<QPushButton*, 8> FreqBtn{};
    std::array<QPushButton*, 8> SRBtn{};
    QCheckBox* KeepItcheckbox = nullptr;
    QFrame* PanelSRchange = nullptr;
    std::array<QPushButton*, 6> QuickSRBtn{};  // "66" .. "1000"
    QCheckBox* SRFreqPresetsChk = nullptr;
    QCheckBox* SRhelpChk = nullptr;
    QPushButton* OscarBtn = nullptr;  // opens the OSCAR-100 grid
    QFrame* OscarPanel = nullptr;     // separate panel, title "OSCAR-100"
    std::array<QPushButton*, 75> OscarFreqBtn{};  // F1 .. F75
    std::array<QPushButton*, 10> OscarSRBtn{};    // SR0 .. SR9

private:
    // The scan path's inputs of a preset (then, when asked, the bandwidth read back) in turn with the
    // receive path's work; `after` once they are shown.
    void scanInputs(const std::string& fplug, const std::string& volts, const std::string& tone, bool readBandWidth,
                    std::function<void()> after);
    // The frequency into the entry field, then tuned and the bandwidth read back (an OSCAR-100 button).
    void applyReceiveFrequency(long long kHz);
    void applyReceiveSymbolRate(const std::string& text);
    std::string value(const char* section, const std::string& key) const;
    // The caption of a preset button from the settings' key.
    void showCaption(QPushButton* b, const char* section, const std::string& key) const;
    // A frequency and an LNB offset of the settings (ScannerSettings::FrequencyKHz, OffsetKHz).
    std::optional<std::int32_t> frequency(const char* section, const std::string& key) const;
    std::optional<std::int32_t> offset(const char* section, const std::string& key) const;

    Wiring w_;
    ReceivePanel* receive_ = nullptr;
};

}  // namespace scanner
