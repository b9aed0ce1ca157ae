// The receive path's panel: frequency, LNB offset and symbol-rate entries, the search buttons, the
// DVB mode and code-rate choices, the search algorithm, the tuner gain and bandwidth bars and the
// LNB controls of both paths, with the labels the receive path fills. It owns the receive path's
// logic (ReceiveTuning, ReceiveDemod, ReceiveDvbMode, TunerLnb), shows their control values and
// hands the operator's changes to them.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/box/BoxHardware.h"
#include "controls/RadioGroup.h"
#include "controls/zGradBtn.h"
#include "controls/zcCheckBox.h"
#include "platform/Clock.h"
#include "scanner/ReceiveControls.h"
#include "scanner/ReceiveDemod.h"
#include "scanner/ReceiveDvbMode.h"
#include "scanner/ReceiveTuning.h"
#include "scanner/TunerLnb.h"

namespace controls {
class TzcMemo;
}

namespace scanner {

class ReceivePanel : public QFrame, private ReceiveView {
    Q_OBJECT
public:
    struct Memos {
        controls::TzcMemo* scan = nullptr;      // ScanMemo1
        controls::TzcMemo* debug = nullptr;     // Memo2
        controls::TzcMemo* programs = nullptr;  // Memo1
    };
    ReceivePanel(vortle::box::BoxHardware& hw, platform::Clock& clock, const TunerLnb::Board& board,
                 const double& ppm, Memos memos, QWidget* parent = nullptr);
    ~ReceivePanel() override;

    ReceiveControls& controlValues() { return c_; }
    ReceiveState& receiveState() { return st_; }
    ReceiveTuning& tuning() { return *tuning_; }
    ReceiveDemod& demodSettings() { return *demod_; }
    ReceiveDvbMode& dvbMode() { return *dvbMode_; }
    TunerLnb& tunerLnb() { return *tunerLnb_; }

    // A station (or any carrier) received on path 2; the sweep's station buttons call it.
    void DetectStation(std::uint32_t frequencyKHz, std::uint32_t symbolRateKs,
                       const std::string* lnbOffsetText = nullptr) {
        tuning_->DetectStation(frequencyKHz, symbolRateKs, lnbOffsetText);
    }
    QLabel* label(ReceiveLabel l) const { return labels_[static_cast<std::size_t>(l)]; }
    // The scan path's LNB supply and 22 kHz groups as the board the start-up named allows (unset:
    // as they are).
    void AllowScanLnbControls(std::optional<bool> supply, std::optional<bool> tone);

    // The controls shown again from their values (changed by another concern).
    void ShowControlValues() { Refresh(); }
    // A DVB-S2 carrier-loop bar of the debug panel moved by the operator: modulation `index`
    // (0 QPSK .. 3 32APSK) of ACLC2 or (beta) BCLC2 takes the mantissa and exponent, then the
    // carrier-loop panel is written.
    void S2LoopBarMoved(int index, bool beta, int m, int e);
    // Enter (13) in the frequency or offset field, or in the symbol-rate field: the entry is
    // applied, then the focus goes to the UDP switch.
    void mskFrequencyKeyPressP2(int key);
    void mskSymbolRateKeyPressP2(int key);
    // Gives the focus to the UDP output switch (on the switch panel).
    std::function<void()> focusUdpSwitch;

    // ---- controls ----
    QFrame* PanelDemodSettings = nullptr;  // demodulator settings and read-backs (debug view)
    QLineEdit* mskFrequency = nullptr;
    QLineEdit* MskLNBOffset = nullptr;
    QLineEdit* mskSymbolRate = nullptr;
    controls::TzGradBtn* OffsetSignBtn = nullptr;
    controls::TzGradBtn* Button2 = nullptr;   // "search"
    controls::TzGradBtn* Onesearch = nullptr;
    controls::TzGradBtn* ResetColdBtn = nullptr;
    controls::TzcCheckBox* RoundSRchk = nullptr;
    controls::TzcCheckBox* WideSRScan = nullptr;
    controls::TzcCheckBox* LowSRcheck = nullptr;
    controls::TzcCheckBox* DopplerCheckbox = nullptr;
    // "warm": shown while a warm start is in force.
    QLabel* ColdWarmTxt = nullptr;
    // The tuner's pre-offset for narrow signals, in Hz per kS/s (0, -500 or -800).
    QSlider* OffsetFreqBar = nullptr;
    // The symbol-rate ranges of DMDCFGMD (the search start writes the item chosen) and of TMGCFG
    // (read back); on the demodulator settings.
    controls::TRadioGroup* RgTuningRange = nullptr;
    controls::TRadioGroup* SRminiTuningRg = nullptr;
    controls::TRadioGroup* Select2ModRg = nullptr;
    controls::TRadioGroup* DVBmodeRg = nullptr;
    controls::TRadioGroup* FecSQPSKrg = nullptr;
    controls::TRadioGroup* AlgoDeRechercheP2 = nullptr;
    controls::TRadioGroup* RgLNB = nullptr;
    controls::TRadioGroup* scanRgLNB = nullptr;
    controls::TRadioGroup* Rg22kHz = nullptr;
    controls::TRadioGroup* scanRg22kHz = nullptr;
    controls::TRadioGroup* FplugChoiceRg = nullptr;
    controls::TRadioGroup* scanFplugChoiceRg = nullptr;
    QSlider* TbarBaseBandGain = nullptr;
    QSlider* ScanTBarBaseBandGain = nullptr;
    QSlider* TBarBandWidth = nullptr;
    QSlider* ScanTBarBandWidth = nullptr;
    // Re-applies the base-band gain (its state is not read).
    controls::TzcCheckBox* CboxBBgain = nullptr;
    // The dual STV6120's routing (on the demodulator settings): the RF input of each tuner, the
    // path enables, the LNA outputs, and the synthesiser and shut-down bits the code sets.
    controls::TRadioGroup* ScanRFinputPath1Rg = nullptr;
    controls::TRadioGroup* ScanRFinputPath2Rg = nullptr;
    controls::TzcCheckBox* ScanPath1 = nullptr;
    controls::TzcCheckBox* ScanPath2 = nullptr;
    controls::TzcCheckBox* ScanLNAAonoff = nullptr;
    controls::TzcCheckBox* ScanLNABonoff = nullptr;
    controls::TzcCheckBox* ScanLNAConoff = nullptr;
    controls::TzcCheckBox* ScanLNADonOff = nullptr;
    controls::TzcCheckBox* ScanSYN1 = nullptr;
    controls::TzcCheckBox* ScanSYN2 = nullptr;
    controls::TzcCheckBox* ScanSD1off = nullptr;
    controls::TzcCheckBox* ScanSD2off = nullptr;
    // The STB6100's "+1dB" gain option as read back (hidden).
    controls::TzcCheckBox* ScanPushPull = nullptr;
    // Half-width of the receive path's derotator trace; shown under the traces.
    controls::TRadioGroup* FreqScanWidthRg = nullptr;
    // Demodulator settings.
    std::array<controls::TzcCheckBox*, 8> DMDCFGMDchk{};  // DMDCFGMDchk0 .. DMDCFGMDchk7
    controls::TzGradBtn* readDMDCFGMDbtn = nullptr;
    controls::TRadioGroup* RgSRfix = nullptr;
    QSlider* TrackBarCarFreqExp = nullptr;
    QSlider* TrackBarCarFreqBeta = nullptr;
    controls::TzcCheckBox* bit7 = nullptr;
    controls::TzcCheckBox* bit6 = nullptr;
    // CARCFG bits 2..0: read back and written with the carrier-loop panel, no handler of their own.
    controls::TzcCheckBox* bit2 = nullptr;
    controls::TzcCheckBox* bit1 = nullptr;
    controls::TzcCheckBox* bit0 = nullptr;
    QSlider* TBarPllcorrQPSK = nullptr;
    QSlider* TBarPllcorrQPSK2 = nullptr;
    QSlider* TBarPllcorr8PSK = nullptr;
    QSlider* TBarPllcorr16APSK = nullptr;
    QSlider* TBarPllcorr32APSK = nullptr;
    controls::TzcCheckBox* autoPllCorrQPSK = nullptr;  // "auto"
    QSlider* TrackBarACLCm = nullptr;
    QSlider* TrackBarACLCe = nullptr;
    QSlider* TrackBarBCLCm = nullptr;
    QSlider* TrackBarBCLCe = nullptr;
    QSlider* TrackBarRTCalpha = nullptr;
    QSlider* TrackBarRTCbeta = nullptr;
    controls::TRadioGroup* Rgloop1 = nullptr;
    controls::TRadioGroup* rgLoop2 = nullptr;
    controls::TRadioGroup* RgDerotAlgo = nullptr;
    controls::TRadioGroup* RgAlgo = nullptr;
    QSlider* AGC1RefBar = nullptr;
    QSlider* AGC1betaBar = nullptr;
    controls::TRadioGroup* RgAGC1Speed = nullptr;
    QSlider* AGC2coefBar = nullptr;
    QSlider* AGC2RefBar = nullptr;
    controls::TRadioGroup* rgAGC2ref = nullptr;
    controls::TRadioGroup* RgDCoffsetComp = nullptr;
    controls::TRadioGroup* RgIQImbComp = nullptr;
    controls::TRadioGroup* RgQuadComp = nullptr;
    controls::TRadioGroup* RgTSerrorBit = nullptr;
    controls::TRadioGroup* RgEquaCfg = nullptr;

signals:
    // The operator asked for a station by hand (frequency or symbol rate entered).
    void tuningRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ReceiveView
    void LogScan(const std::string& line) override;
    void LogDebug(const std::string& line) override;
    void LogPrograms(const std::string& line) override;
    void Show(ReceiveLabel label, const std::string& text) override;
    void Refresh() override;
    void MessageBox(const std::string& text) override;

    void build();
    void buildDemodSettings(class QGridLayout* grid, int& row);
    void buildTunerPaths(class QGridLayout* grid, int& row);
    void connectTunerPaths();
    // The tuner-path controls' blockers and values.
    void refreshTunerPaths(std::vector<std::unique_ptr<class QSignalBlocker>>& blockers);
    void connectHandlers();
    // A demodulator setting's handler, made in turn with the tunings (ReceiveTuning::SettingChanged).
    void setting(void (ReceiveDemod::*handler)());
    void tunerSetting(void (TunerLnb::*handler)());
    void connectDemodSettings();
    void refreshDemodSettings();
    // The entry fields into the control values, then the frequency or symbol-rate request.
    void applyEntry(bool frequency);
    void focusUdpAfterEnter();
    bool enterFocusMove_ = false;  // the focus leaves an entry already applied by Enter

    ReceiveControls c_;
    ReceiveState st_;
    Memos memos_;
    std::unique_ptr<ReceiveDemod> demod_;
    std::unique_ptr<TunerLnb> tunerLnb_;
    std::unique_ptr<ReceiveTuning> tuning_;
    std::unique_ptr<ReceiveDvbMode> dvbMode_;
    std::array<QLabel*, static_cast<std::size_t>(ReceiveLabel::Count)> labels_{};
};

}  // namespace scanner
