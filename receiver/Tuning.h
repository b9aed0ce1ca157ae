// Tuning request, LNB control, symbol rate and carrier search, DVB mode selection: the controls of
// the receiver's window that ask for a frequency, a symbol rate and a standard, and the handlers
// that program the tuner and start the demodulator's search. The arithmetic and register
// sequences are those of common/tuning; this class reads the controls, calls them and shows what
// they decided.
//
// The decisions of a tuning request and of the carrier search are the tuning session's
// (common/session); the lock state is the lock monitor's. Displays of other concerns are reached
// through their operations; controls not on the window yet are empty operations.
#pragma once

#include <QCheckBox>
#include <QObject>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/session/TuningSession.h"
#include "hwaccess/nim/NimProfile.h"
#include "common/receiver/MeasurementCore.h"
#include "receiver/ReceiverHardware.h"
#include "receiver/Core.h"
#include "receiver/StartupShutdown.h"
#include "receiver/TuningEdit.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

class ExpertPanel;
class ServiceTables;
class Stations;
class Layout;
class Playback;
class SettingsPresets;
class TuningSearchHooks;
class TuningFieldFilter;

// What the tuning handlers need of the window: the shared state, the hardware access (null
// without a box), the log, the lock logic and two panel states.
struct TuningContext {
    ReceiverCore& core;
    ReceiverState& state;
    ReceiverHardware* hardware = nullptr;
    const vortle::session::LockMonitor* lock = nullptr;
    std::function<void(const std::string&)> log;
    std::function<bool()> debugShown;          // the debug panel is shown
    std::function<bool()> decodingPanelShown;  // the decoding panel is shown
};

// The other concerns whose operations the tuning handlers call (set when the window is put
// together, before any handler runs).
struct TuningPeers {
    Playback* playback = nullptr;
    ExpertPanel* expert = nullptr;
    Layout* layout = nullptr;
    SettingsPresets* settings = nullptr;
    vortle::stream::IntakeState* intake = nullptr;
    ServiceTables* serviceTables = nullptr;
    Stations* stations = nullptr;
};

class Tuning {
public:
    Tuning(TuningContext context, QWidget* panel);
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
    // A signal whose symbol rate asks the tuner for 32 MHz of bandwidth or more (round(SR x 2.25)
    // kHz): the carrier search then sets the equaliser up, FFECFG to 0x41, VITSCALE to 0x82 (shown
    // in VITSCALEtxt) and VAVSRVIT to 0; each failed write logs "raté".
    static bool WideBandSignal(std::uint32_t symbolRateKs);
    void WideBandSearchStep();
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
    rx::TuningChoicesForMeasurement measurementChoices() const;
    // The carrier position the first definitive lock found (kHz).
    void ShowDeviationTarget(std::int32_t kHz);
    // The "warm" marker (a cold-start lock shows it; a new tuning hides it).
    void ShowColdWarm(bool shown);
    // "TS" chosen for the 22 kHz tone: the tone output follows the stream thread.
    void StreamThreadTone(bool running);

    // The LNB offset's sign ("-": IF = frequency - offset), on the sign button and in the state.
    void SetOffsetSign(bool minus);
    // Collaborators set when the window is put together.
    void SetReconfigButton(QWidget* b) { reconfigButton_ = b; }
    void SetPeers(const TuningPeers& peers) {
        peers_ = peers;
        pending_.expert = peers.expert;
        pending_.serviceTables = peers.serviceTables;
        pending_.stations = peers.stations;
    }
    vortle::session::TuningSession& session() { return *session_; }

    // Symbol-rate entries so far (the derotator trace stays hidden for the first four in expert
    // mode).
    int SymbolRateChanges() const { return symbolRateChanges_; }

private:
    friend class TuningSearchHooks;
    // Operations of other concerns that these handlers call and that those concerns do not
    // offer yet; each does nothing until its concern has it.
    struct PendingPeerOperations {
        ExpertPanel* expert = nullptr;
        ReceiverCore* core = nullptr;
        void readDMDCFGMDbtnClick();
        void AfficheDerotatorConfig();
        void setSTV0903FECvalues();
        void ClearStationMessageFields();
        // Controls of the expert and debug panels not on the window yet.
        void SelectDCOffsetComp(int item);
        void ClearProgramTexts();  // provider and programme received
        bool SymbolRateScanChosen() const;  // RgSRfix item 1 'scan'
        void ShowDMDCFGMD(const QString& text);
        void ShowMasterClock(const QString& text);
        void ShowTMGCFG(const QString& text);
        void ShowTMGCFG3(const QString& text);
        void ShowSYNTCTRL(const QString& text);
        void ShowPRVIT(const QString& text);
        void SetSymbolRateMinimumItems(const QStringList& items);
        void SelectSymbolRateMinimum(int item);
        void ShowStreamResetAndScanChoice();  // ResetTSbtn and RgSRfix shown
        void SetAgc2Ref(int position);
        void SetCarrierLoopBars(int aclc, int bclc, int pllQpsk);
        void SetAmplifierInputs(bool lnaB, bool lnaC, int rfPath1, int rfPath2);
        ServiceTables* serviceTables = nullptr;
        Stations* stations = nullptr;
    } pending_;

    bool debug() const;
    hw::NimType nim() const;
    double ppm() const;
    const hw::NimProfile& profile() const;
    bool dualPath() const { return profile().dualPath; }
    bool s2Shown() const;
    std::uint32_t masterClock() const;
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
    // The search inputs from the state and the controls.
    vortle::tuning::SearchInputs searchInputs() const;
    void connectHandlers();

    void log(const std::string& line) const { ctx_.log(line); }
    rx::MeasurementCore& measurement() const { return ctx_.core.measurement(); }
    Playback& playback() const { return *peers_.playback; }
    ExpertPanel& expert() const { return *peers_.expert; }
    Layout& layout() const { return *peers_.layout; }
    SettingsPresets& settings() const { return *peers_.settings; }

    TuningContext ctx_;
    ReceiverState& st_;
    TuningPeers peers_;
    std::unique_ptr<TuningSearchHooks> hooks_;
    // Receiver of the handler connections and the fields' event filter: both go with this
    // object, so no handler runs on a destroyed one while the window deletes its widgets.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<TuningFieldFilter> fieldFilter_;
    int symbolRateChanges_ = 0;
    int rememberedStreamSourceItem_ = 0;
    std::unique_ptr<vortle::session::TuningSession> session_;
    QWidget* reconfigButton_ = nullptr;
    // Captions of the LNB groups (they name the input on dual-LNB boards).
    std::string lnbCaption_ = "LNB volt";
    std::string toneCaption_ = "22kHz";
};

}  // namespace receiver
