// Tuning request, LNB control, symbol rate and carrier search, DVB mode selection: the controls of
// the receiver's window that ask for a frequency, a symbol rate and a standard, and the handlers
// that program the tuner and start the demodulator's search. The arithmetic and register
// sequences are those of common/tuning; this class reads the controls, calls them and shows what
// they decided.
//
// Controls of other concerns that these handlers read or set (the lock LEDs, the demodulator
// state text, the expert panel's bars and groups, ...) are found by their object names when the
// handler runs: a control that is not on the window yet is left alone.
#pragma once

#include <QCheckBox>
#include <QObject>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "hwaccess/nim/NimProfile.h"
#include "receiver/Measurement.h"
#include "receiver/StartupShutdown.h"
#include "receiver/TuningEdit.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

class TfrmMain;
class TuningSearchHooks;
class TuningFieldFilter;

class Tuning {
public:
    Tuning(TfrmMain& frm, QWidget* panel);
    ~Tuning();

    // ---- tuning request and LNB control ----
    TTuningEdit* mskFrequency;
    TTuningEdit* MskLNBOffset;
    controls::TzGradBtn* OffsetSignBtn;
    controls::TzGradBtn* CopyFreqBtn;
    controls::TzGradBtn* CorrectLNBFreqBtn;
    controls::TzcCheckBox* DopplerCheckbox;
    controls::TzcCheckBox* KeepItcheckbox;
    controls::TRadioGroup* RgLNB;
    controls::TRadioGroup* Rg22kHz;
    controls::TRadioGroup* FplugChoiceRg;
    QLabel* FrequenceIFDemandeeTxt;
    QLabel* FreqWithLNBAsked;
    QSlider* OffsetFreqBar;
    QLabel* FreqOffsetTxt;
    QLabel* DeviationCibleTxt;
    QLabel* LNAgainTxt;
    QLabel* ColdWarmTxt;

    // ---- symbol rate and carrier search ----
    TTuningEdit* mskSymbolRate;
    controls::TzcCheckBox* WideSRScan;
    controls::TzcCheckBox* Autopllcorr8PSK;
    controls::TzcCheckBox* AutopllcorrAPSK;
    controls::TzcCheckBox* AutoPllCorrQPSK2;
    controls::TzcCheckBox* autoPllCorrQPSK;
    controls::TzcCheckBox* LowSRcheck;
    controls::TzcCheckBox* DXmodeChk;
    controls::TzGradBtn* Button3;
    controls::TzGradBtn* Onesearch;
    QCheckBox* WarmScanCheck;
    controls::TzGradBtn* ResetColdBtn;
    controls::TRadioGroup* AlgoDeRecherche;
    controls::TRadioGroup* RgDerotAlgo;
    controls::TRadioGroup* RgAlgo;
    controls::TRadioGroup* Rgloop1;
    controls::TRadioGroup* rgLoop2;
    controls::TRadioGroup* SRmaxTuningRange;
    controls::TRadioGroup* FreqScanWidthRg;
    QLabel* nbSSCTxt;
    QLabel* NbOneSearchTxt;
    QLabel* offsetparametreTxt;
    QLabel* verifCFRinit1Txt;
    QLabel* verifCFRinit0Txt;
    QLabel* DMDCFG2txt;

    // ---- DVB mode, modulation and code rate ----
    controls::TRadioGroup* DVBmodeRg;
    controls::TRadioGroup* SelectModRg;
    controls::TRadioGroup* Select2ModRgOld;
    controls::TRadioGroup* ModulationRg;
    controls::TRadioGroup* FrameRg;
    controls::TRadioGroup* PilotsRg;
    controls::TRadioGroup* FecSQPSKrg;
    controls::TRadioGroup* FecS2QPSKrg;
    controls::TRadioGroup* Fec8PSKrg;
    controls::TRadioGroup* FEC16APSKrg;
    controls::TRadioGroup* FEC32APSKrg;
    QFrame* AllFECPanel;
    QFrame* ManualFECPanel;
    controls::TzcCheckBox* ISSCheckBox;
    // chkQPSK, chk8PSK, chk16APSK, chk32APSK
    std::array<controls::TzcCheckBox*, 4> ModulationBoxes{};
    // Cbox14 ... Cbox910 in rate order 1/4, 1/3, 2/5, 1/2, 3/5, 2/3, 3/4, 4/5, 5/6, 6/7, 7/8, 8/9, 9/10
    std::array<controls::TzcCheckBox*, 13> CodeRateBoxes{};

    // ---- handlers: tuning request and LNB ----
    void mskFrequencyChange();
    void mskFrequencyPrepareChange();
    // Enter in a frequency field (true when the key was Enter).
    bool mskFrequencyKeyPress(int key);
    void OffsetSignBtnClick();
    void CopyFreqBtnClick();
    void CorrectLNBFreqBtnClick();
    void DopplerCheckboxClick();
    void setVoltageLNBClick();
    void Switch22kHzOnOffClick();
    void FplugChoiceRgClick();

    // ---- handlers: symbol rate and search ----
    void mskSymbolRateChange();
    void mskSymbolRatePrepareChange();
    bool mskSymbolRateKeyPress(int key);
    void StartSearchClick();
    void OnesearchClick();
    void MiniSearchClick();
    void WarmScanCheckClick();
    void ResetColdBtnClick();
    void ChangeAlgoRecherche();
    void RgDerotAlgoClick();
    void RgAlgoClick();
    void LowSRonoff();
    // The derotator start value for an offset in kHz (and the narrow search window).
    void OffsetFrequencyChange(std::int32_t offsetKHz);

    // ---- handlers: DVB mode ----
    void DVBmodeRgClick();
    void SelectModRgClick();
    void Select2ModRgOldClick();
    void ModulationRgClick();
    void FEC_DVBS2_RgClick();
    void FEC_DVBSRgClick();
    void OptimiseParametres();

    // ---- what the lock logic and the measurement displays read or show ----
    Measurement::TuningChoices measurementChoices() const;
    // The carrier position the first definitive lock found (kHz).
    void ShowDeviationTarget(std::int32_t kHz);
    // The "warm" marker (a cold-start lock shows it; a new tuning hides it).
    void ShowColdWarm(bool shown);
    // "TS" chosen for the 22 kHz tone: the tone output follows the stream thread.
    void StreamThreadTone(bool running);

    // Symbol-rate entries so far (the derotator trace stays hidden for the first four in expert
    // mode).
    int SymbolRateChanges() const { return symbolRateChanges_; }

private:
    friend class TuningSearchHooks;
    // Operations of other concerns that these handlers call and that those concerns do not
    // offer yet; each does nothing until its concern has it.
    struct PendingPeerOperations {
        void Activate_modcod_Full() {}
        void AfficheSTV6110Frequency() {}
        void AfficheSTB6100Frequency() {}
        void AfficheSTV6111Frequency() {}
        void AfficheSTV6120Frequency() {}
        void AfficheSTV6120Frequency2() {}
        void AfficheContenuSTV6110() {}
        void AfficheContenuSTB6100() {}
        void AfficheContenuSTV6111() {}
        void AfficheContenuSTV6120() {}
        void readDMDCFGMDbtnClick() {}
        void AfficheDerotatorConfig() {}
        void ResetStreamRateMeasurement() {}
        void setSTV0903FECvalues() {}
        void ClearStationMessageFields() {}
    } pending_;

    bool debug() const;
    int nim() const;
    double ppm() const;
    const hw::NimProfile& profile() const;
    bool dualPath() const { return profile().dualPath; }
    bool s2Shown() const;
    std::uint32_t masterClock() const;
    template <class W>
    W* peer(const char* name) const;
    void setPeerText(const char* name, const QString& text) const;
    void setPeerVisible(const char* name, bool visible) const;
    void selectPeerItem(const char* name, int item) const;
    void setPeerBar(const char* name, int position) const;
    bool lampOn(vortle::session::Lamp l) const;
    void setBothFrequencyColours(gdi::TColor c);
    // The three packet counters of the stream thread that the measurement loop shows.
    void resetPacketCounters();
    void rearmAutoPid();
    void showCodeRate(int item);  // FecSQPSKrg's code-rate display (items 0..6)
    void applyErrorCounterGroups(bool s2);
    void bandwidthToTuner();
    void frontPanelText(int digoleColumn, int digoleRow, const std::string& digole, int oledColumn, int oledPage,
                        int oledFont, const std::string& oled);
    const StartupShutdown::DigoleLayout& digoleColumns() const;
    // Builds the search inputs from the state and controls; syncs the search state in and out.
    template <class F>
    bool runSearch(F&& step);
    void connectHandlers();

    TfrmMain& frm_;
    std::unique_ptr<TuningSearchHooks> hooks_;
    // Receiver of the handler connections and the fields' event filter: both go with this
    // object, so no handler runs on a destroyed one while the window deletes its widgets.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<TuningFieldFilter> fieldFilter_;
    int symbolRateChanges_ = 0;
    int rememberedStreamSourceItem_ = 0;
};

}  // namespace receiver
