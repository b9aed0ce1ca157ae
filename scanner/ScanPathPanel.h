// The controls of path 1 (the scanning path): the AGC mode that suits the sweep width, AGC1 and
// AGC2, the attenuator, the carrier loops, the DMDCFGMD and CARCFG bits, the search algorithm, the
// derotator and symbol-rate registers, the scan symbol rate, the deviation extremes and the scan
// set-up. The register work is ScanPathTuning's; this panel shows what the chip holds after each
// write. It sits in the sweep panel and is shown with the debug view.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/BusWorker.h"
#include "controls/RadioGroup.h"
#include "controls/zcMemo.h"
#include "hwaccess/nim/NimProfile.h"
#include "scanner/CountedHold.h"
#include "scanner/ReceiveControls.h"
#include "scanner/ReceiveQualityP1.h"
#include "common/scanner/ScannerSettings.h"
#include "scanner/ScannerState.h"
#include "scanner/SweepAccess.h"

namespace scanner {

class ScanPathTuning;
class ShownAfter;

// Tuner bandwidth bar position for a scan symbol rate (kS/s): the first step n (0..barMax) with
// Round(SR x 1.8) < n x 2000 + 10000 (12000 for NIM type 2); barMax when none.
int ScanSymbolRateBandwidthPosition(std::int64_t rateKs, int nimType, int barMax);

// The test station of the settings for the QO-100 scan set-up, into the receive path's entries:
// TestOffset (sign and eight digits), TestFrequency, TestFplug ("B" item 1), TestLNBvoltage when
// the LNB voltage group is enabled ("18" item 2, "13" item 1), Test_22kHz ("TS" item 2, "On"
// item 1) and TestSymbolRate (five digits). A value that does not convert is skipped.
void ApplyScanSetupTestStation(const ScannerSettings& settings, ReceiveControls& c, bool lnbEnabled);

class ReceivePanel;
// The same onto the receive panel, followed by its F plug, LNB voltage and 22 kHz handlers, the
// tuner bandwidth read-back and the symbol-rate entry, which re-tunes.
void LoadScanSetupTestStation(const ScannerSettings& settings, ReceivePanel& receive, bool lnbEnabled);

class ScanPathPanel : public QFrame {
    Q_OBJECT
public:
    struct Wiring {
        ScannerState* state = nullptr;
        SweepAccess* sweep = nullptr;  // the sweep's session, the graph and the stations
        // The sweep's controls the scan set-up reads and sets.
        controls::TRadioGroup* ScanAGCmodeRg = nullptr;
        QCheckBox* LowSRcheck = nullptr;
        QSlider* ScanSpectrumPositionBar = nullptr;
        QSlider* ScanAGC2offsetBar = nullptr;
        QFrame* scanStationsPanel1 = nullptr;
        QFrame* scanStationsPanel2 = nullptr;
        controls::TzcMemo* ScanMemo1 = nullptr;
    };
    ScanPathPanel(const Wiring& w, QWidget* parent = nullptr);

    // The box is up and the sweep has its path.
    void Attach(hw::NimType nimType);
    // The bus thread the handlers' register work is made on, in its turn after the work posted
    // before it (null: in place, on this thread).
    void SetBus(vortle::BusWorker* bus) { bus_ = bus; }
    // While one is held, the handlers make their register work in place: within register work
    // the window's thread makes itself, in its order.
    // Whether one is held.
    bool HeldInPlace() const { return inPlace_ > 0; }
    class InPlace : CountedHold<int> {
    public:
        explicit InPlace(ScanPathPanel& o) : CountedHold(o.inPlace_) {}
    };

    // What the other concerns offer (each may stay unset).
    std::function<bool()> debugVisible;            // PanelDebug shown
    std::function<bool()> expertMode;              // ExpertOnOff's state
    std::function<bool()> streamReceived;          // LedBytesReceived lit
    std::function<bool()> derotatorTraceVisible;   // the scan path's derotator trace shown
    // The set-up chose an item: its panels shown as the state now says, and placed.
    std::function<void(int)> placeScanSetupPanels;
    std::function<void()> loadTestStation;         // the settings' test station onto the receive path
    std::function<int()> tunerBandwidthMax;        // ScanTBarBandWidth's maximum
    std::function<void(int)> setTunerBandwidth;    // ScanTBarBandWidth (its change writes the tuner)
    std::function<int()> baseBandGain;             // ScanTBarBaseBandGain
    std::function<bool()> pushPull;                // ScanPushPull ticked
    std::function<std::uint32_t()> minSymbolRateHz;  // the NIM's minimum in force
    std::function<void()> AfficheDemodModeP1;      // the path's search state shown
    // The tuner bandwidth read back, both bandwidths and the base-band gain written again.
    std::function<void()> tunerBandwidthAndGain;

    // Set by a width change; makes ScanAGCmodeRgClickP1 clear the graph.
    bool WidthChangedFlag = false;
    // Last derotator offset (kHz) written by SetCFRkHzwantedP1.
    std::int32_t CFRwantedkHz = 0;
    // Last positions of the bars, restored when path 1 is programmed for the sweep.
    int SpectrumPosVal = 56, AGC2OffsetVal = 2000, AGC1RefVal = 0, AGC2CoefVal = 0;

    // The path's demodulator at the interface set-up: search algorithm "Warm start", AGC1 beta 0,
    // both loops, the attenuator, the AGC read-backs, AGC1 reference 255 with beta 0, the AGC1
    // integrator and the derotator cleared.
    void InitScanPathP1();
    // The end of the interface set-up: DMDCFGMD, DMDCFG2, CARCFG and CARFREQ read back, the DC
    // offset compensation on.
    // `after` once its read-backs are shown.
    void FinishInterfaceP1(std::function<void()> after = {});

    // ---- handlers ----
    void ScanAGCmodeRgClickP1();
    void readScanDMDCFGMDbtnClick();
    void ScanDMDCFGMDbitClickP1();
    void ScanCARCFGbitClickP1();
    void AfficheDerotatorConfigP1();
    void AfficheDerotCarrierOffsetInitP1();
    void SetCFRAllzeroP1();
    void SetCFRIncP1();
    void GetCFRIncP1();
    // The three words of the symbol-rate search window.
    void GetSFRinfoP1();
    // Shown with the debug view: DEMOD of path 1 and the master clock in force. Its bus half
    // (none when not shown), false when the read failed (the low-rate switch then ends).
    std::function<bool()> AfficheDemodAndMasterClockP1();
    void setAGC1RefP1();
    void getAGC1RefP1();
    void setAGC1value0P1();
    void setAGC1betaAndPwmP1();
    void getAGC1betaAndPWMP1();
    void setSTV0903AGC1betaTo0P1();
    void AfficheAGC1levelSTV0903P1();
    void AfficheAGC1STV0903P1();
    void AfficheAttenuatorlevelSTV0903P1();
    // AGC2 level of path 1 with its gain; the mean of eight integrator readings.
    void AfficheAGC2P1();
    void AfficheMoyenneAGC2modeStopP1();
    // The mean of five AGC2 integrator readings 100 us apart, as the sweep reads it, into the
    // sweep's PowerAGC2 and ScanStAGC2Unit; a failed read changes nothing.
    void AfficheMoyenneAGC2P1();
    void ShowMeanAgc2(std::uint32_t mean);
    // The derotator start moved to CFRwantedkHz from the tuner frequency.
    void SetCFRkHzwantedP1(std::int32_t wantedKHz);
    void ChangeAttenuatorP1();
    void setAGC2coefP1();
    void getAGC2coefP1();
    void setAGC2RefP1();
    void getAGC2RefP1();
    void ChangeAlgoRechercheP1();
    void AfficheRegistreAlgoRechercheP1();
    void scanRgDCoffsetCompClickP1();
    void ScanRgDerotAlgoClickP1();
    void ScanRgAlgoClickP1();
    void rgDerot1OnOFFClickP1();
    void rgDerot2OnOFFClickP1();
    void ResetSTV0903HardwareP1();
    // Enter (13) applies the scan symbol rate.
    void ScanmskSymbolRateKeyPress(int key);
    // `after` once its work is shown (the tuner's bandwidth and the derotator's configuration
    // asked by then), or at once when the entry is not taken.
    void ScanmskSymbolRateChange(std::function<void()> after = {});
    // The scan symbol rate in S/s and its entry text, set by the receive path's low-rate switch.
    void SetScanSymbolRate(std::uint32_t rateSps, const std::string& text);
    void AfficheCarrierDeviationLimitP1();
    void AfficheSymbolrateDeviationAndCarrierWidthP1();
    void razDeviationMinMaxBtnClick();
    void scanSetuprgClick();
    // The sweep read the derotator back (kHz); shown, the panel follows with the deviation limits
    // and the derotator's configuration.
    void CarrierOffsetRead(std::int32_t carrierOffsetKHz);
    // The same for a sweep step whose bus work read them already (ReadAfterSample): shown from
    // what was read.
    void CarrierOffsetShown(std::int32_t carrierOffsetKHz, const ShownAfter& read);

    // ---- the sweep's bus work (any thread; what it read is left to show with ShownAfter) ----
    // The debug read-outs a step makes in place of the settling wait: the attenuator level, the
    // derotator's start and base, the carrier limits, the symbol rate and the AGC1 level.
    void ReadSweepReadOuts(ScanPathTuning& t);
    // After a step's sample, the panel shown: the carrier limits and the derotator's configuration.
    void ReadAfterSample(ScanPathTuning& t);
    // After each derotator move of the sweep: the path's search state (DMDISTATE; "failed1" when
    // it cannot be read).
    void ReadSearchState(ScanPathTuning& t) { searchStateRead(t); }

    ScanPathReadouts* readouts() { return readouts_.get(); }
    // The AGC2 reference last read back from path 1 (0 before any).
    int Agc2RefInForce() const { return agc2Ref_; }

    // ---- controls ----
    QSlider* ScanAGC1refBar = nullptr;
    QLabel* ScanAGC1RefTxt = nullptr;
    QSlider* ScanAGC1betaBar = nullptr;
    QLabel* ScanAGC1betaTxt = nullptr;
    controls::TRadioGroup* ScanRgAGC1Speed = nullptr;
    QPushButton* setAGC1value0Btn = nullptr;
    QLabel* ScanAGC1levelTxt = nullptr;
    QLabel* ScanAGC1dBTxt = nullptr;
    QLabel* ScanStAGC2Unit = nullptr;
    QLabel* ScanAGC2dBTxt = nullptr;
    QSlider* ScanAGC2coefBar = nullptr;
    QLabel* ScanAGC2coefTxt = nullptr;
    QSlider* ScanAGC2RefBar = nullptr;
    QLabel* ScanAGC2RefTxt = nullptr;
    QSlider* ScanTbarAttenuator = nullptr;
    QLabel* ScanAttenuatorTxt = nullptr;
    QLabel* ScanAttenuatorLevelTxt = nullptr;
    QLabel* ScanMaxdBtxt = nullptr;
    controls::TRadioGroup* ScanRgloop1 = nullptr;
    controls::TRadioGroup* ScanRgloop2 = nullptr;
    controls::TRadioGroup* ScanRgDerotAlgo = nullptr;
    controls::TRadioGroup* ScanRgAlgo = nullptr;
    std::array<QCheckBox*, 8> scanDMDCFGMDchk{};  // index = bit
    QPushButton* readScanDMDCFGMDbtn = nullptr;
    QLabel* ScanDMDCFGMDtxt = nullptr;
    std::array<QCheckBox*, 8> Scanbit{};  // index = bit of CARCFG
    QLabel* ScanCARCFGtxt = nullptr;
    QLabel* ScanCAR2CFGtxt = nullptr;
    QLabel* ScanDMDCFG2txt = nullptr;
    QLabel* ScanCARFREQtxt = nullptr;
    QLabel* ScanCARHDRtxt = nullptr;
    QLabel* ScanRTCtxt = nullptr;
    QLabel* ScanSYNTCTRLtxt = nullptr;
    QLabel* ScanCFRICFGtxt = nullptr;
    controls::TRadioGroup* ScanAlgoDeRechercheP1 = nullptr;
    QLabel* ScanDMDISTATEtxt = nullptr;
    controls::TRadioGroup* ScanRgDCoffsetComp = nullptr;
    QPushButton* ResetSTV0903HardwareBtn = nullptr;
    QPushButton* SetCFRAllzeroBtn = nullptr;
    QSlider* ScanTrackBarCFRINC = nullptr;
    QLabel* ScanCFRIncTxt = nullptr;
    QLabel* ScanCFRinitTxt = nullptr;
    QLabel* ScanCFRinitkHzTxt = nullptr;
    QLabel* ScanCFRIbaseTxt = nullptr;
    QLabel* ScanCFRIbasekHzTxt = nullptr;
    QLabel* ScanSFRinitTxt = nullptr;
    QLabel* ScanSFRupTxt = nullptr;
    QLabel* ScanSFRlowTxt = nullptr;
    QLineEdit* ScanmskSymbolRate = nullptr;
    QLabel* ScanstSRlu = nullptr;
    QLabel* ScanSRtrouveTxt = nullptr;
    QLabel* ScanCarrierWidthTxt = nullptr;
    QLabel* ScanstDeviationSymbolrate = nullptr;
    QCheckBox* razDeviationMinMaxChk = nullptr;
    QPushButton* razDeviationMinMaxBtn = nullptr;
    QLabel* scan_MinDeviationTxt = nullptr;
    QLabel* scan_MaxDeviationTxt = nullptr;
    QLabel* ScanCFRupTxt = nullptr;
    QLabel* ScanCFRlowTxt = nullptr;
    // "Read CFRup low": the carrier limits of path 1 read into the two texts above.
    QWidget* ReadCFRbtn = nullptr;
    QLabel* ScanDemodTxt = nullptr;
    QLabel* ScanMasterClockTxt = nullptr;
    QLabel* ScanSyntheziserName = nullptr;
    // The sweep's debug read-out of the scan tuner's frequency.
    QLabel* ScanFreqMiseTxt = nullptr;
    controls::TRadioGroup* scanSetuprg = nullptr;
    QLabel* scanpositionTxt = nullptr;

signals:
    // The AGC1 level in dB, for the AGC1 meter.
    void agc1Level(double db);
    void agc2Level(double db);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScanPathTuning* tuning() const;
    bool shown() const { return isVisible(); }
    void log1(const std::string& s);
    void setBits(std::array<QCheckBox*, 8>& boxes, std::uint8_t v);
    // The register work of a handler: posted to the bus, or in place (see ShownAfter).
    void onBus(std::function<void()> work);
    void loopOnOff(bool second, int item);
    // Bus halves: the registers read (and what they show left with ShownAfter::Later).
    void dmdCfgMdRead(ScanPathTuning& t);
    void derotatorConfigRead(ScanPathTuning& t);
    void derotInitRead(ScanPathTuning& t);
    void cfrIncRead(ScanPathTuning& t);
    void sfrRead(ScanPathTuning& t);
    void agc1RefRead(ScanPathTuning& t);
    void agc1BetaAndPwmRead(ScanPathTuning& t);
    void agc1LevelRead(ScanPathTuning& t, bool rawInHex);
    void attenuatorLevelRead(ScanPathTuning& t);
    void agc2CoefRead(ScanPathTuning& t);
    void agc2RefRead(ScanPathTuning& t);
    void searchStateRead(ScanPathTuning& t);
    void carrierLimitsRead();
    void symbolRateRead();
    static std::uint8_t bitsOf(const std::array<QCheckBox*, 8>& boxes);

    Wiring w_;
    int nimType_ = 0;
    std::unique_ptr<ScanPathReadouts> readouts_;
    bool applying_ = false;  // bits set from a read-back run no handler
    int agc2Ref_ = 0;
    vortle::BusWorker* bus_ = nullptr;
    int inPlace_ = 0;
};

}  // namespace scanner
