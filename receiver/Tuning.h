// The tuning controls of the receiver's window: the frequency and LNB offset fields with the LNB
// supply, tone and RF input choices, the symbol-rate field with the search controls, and the DVB
// mode with its FEC choice. A view of the core's tuning (common/receiver/TuningCore): the
// operator's input becomes one call of the core; what the core publishes is drawn, and drawing
// runs no handler.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QSlider>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "receiver/Core.h"
#include "receiver/TuningEdit.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

class TuningFieldFilter;
class ExpertControlsView;

class Tuning {
public:
    Tuning(ReceiverCore& core, QWidget* panel);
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
    QLabel* VITSCALEtxt;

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
    QGroupBox* AllFECPanel;  // "All FEC mode"
    QFrame* ManualFECPanel;
    controls::TzcCheckBox* ISSCheckBox;
    // chkQPSK, chk8PSK, chk16APSK, chk32APSK
    std::array<controls::TzcCheckBox*, 4> ModulationBoxes{};
    // Cbox14 ... Cbox910 in rate order 1/4, 1/3, 2/5, 1/2, 3/5, 2/3, 3/4, 4/5, 5/6, 6/7, 7/8, 8/9, 9/10
    std::array<controls::TzcCheckBox*, 13> CodeRateBoxes{};

    // ---- the window's handlers (each hands the operator's input to the core) ----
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
    void mskSymbolRateChange();
    void mskSymbolRatePrepareChange();
    bool mskSymbolRateKeyPress(int key);
    void StartSearchClick();
    void OnesearchClick();
    void WarmScanCheckClick();
    void ResetColdBtnClick();
    void ChangeAlgoRecherche();
    void RgDerotAlgoClick();
    void RgAlgoClick();
    void LowSRonoff();
    void DVBmodeRgClick();
    void SelectModRgClick();
    void Select2ModRgOldClick();
    void ModulationRgClick();
    void FEC_DVBS2_RgClick();
    void FEC_DVBSRgClick();
    void OptimiseParametres();

    // The reconfiguration button the low-rate read-backs show (the start-up's).
    void SetReconfigButton(QWidget* b) { reconfigButton_ = b; }
    // After an entry with the decoding panel shown: the focus goes where the window wants it.
    std::function<void()> focusAfterEntry;

private:
    void connectHandlers();
    void draw(const rx::TuningPanel& p);
    rx::TuningCore& t() { return core_.tuning(); }

    ReceiverCore& core_;
    // Receiver of the handler connections and the fields' event filter: both go with this
    // object, so no handler runs on a destroyed one while the window deletes its widgets.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<TuningFieldFilter> fieldFilter_;
    // The loop switches drawn from (and handed back to) the core's expert controls.
    std::unique_ptr<ExpertControlsView> loopView_;
    QWidget* reconfigButton_ = nullptr;
    // Enter's request made, the focus moves on: the field's exit that this brings is no second
    // request.
    bool movingFocusAfterEntry_ = false;
    std::size_t listener_ = 0;
    // The entry texts last drawn: a field the operator is typing in keeps what is typed until the
    // core sets the fields again.
    int drawnEntries_ = -1;
};

}  // namespace receiver
