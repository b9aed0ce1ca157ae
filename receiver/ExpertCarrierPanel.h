// The carrier-loop, timing and search registers of the expert panel: loop coefficients (mantissa
// and exponent bars), the carrier and timing loop set-up, the frame delineator, the LDPC decoder
// settings of the most used code rates and the demodulator's search configuration.
#pragma once

#include <QLabel>
#include <QSlider>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "controls/RadioGroup.h"
#include "controls/zcCheckBox.h"
#include "hwaccess/regfields/RegisterField.h"

class QWidget;

namespace receiver {

class TfrmMain;

class ExpertCarrierPanel {
public:
    ExpertCarrierPanel(TfrmMain& frm, QWidget* panel);
    ~ExpertCarrierPanel();

    // The field rows of the panel (checked against the maps).
    static std::span<const hw::regfields::Field> Fields();

    void ChangeDerotatorConfig();
    void SetDVBS2LoopCoefs();
    void AfficheDerotatorConfig();
    void getDerotatorSetup();
    void rgDerot1OnOFFClick();
    void rgDerot2OnOFFClick();
    void CFR2CFR1betaRgClick();
    void SetCFRInc();
    void GetCFRInc();
    void GetSFRInit();
    void GetSFRUp();
    void GetSFRLow();
    void SetTimingLockDetectLevel();
    void GetTimingLockDetectLevel();
    void SetKDIV78();
    void SetVTH78();
    void GetKDIV78();
    void GetVTH78();
    void SetCorrelMant();
    void readDMDCFGMDbtnClick();
    void DMDCFGMDbitClick();
    void AfficheCarrierDeviationLimit();
    // One of the eight LDPC bars (index in the order of the LDPC rows).
    void LdpcBarChange(int index);

    // Controls by the names the rows give them (bars, boxes, groups, texts), for wiring and tests.
    QSlider* bar(std::string_view name) const;
    controls::TzcCheckBox* box(std::string_view name) const;
    controls::TRadioGroup* group(std::string_view name) const;
    QLabel* text(std::string_view name) const;

    QSlider* TrackBarCFRINC = nullptr;
    QLabel *CFRIncTxt = nullptr, *CFRinc_Txt = nullptr, *SFRinitTxt = nullptr, *SFRUpTxt = nullptr,
           *SFRLowTxt = nullptr, *CFRupTxt = nullptr, *CFRlowTxt = nullptr;
    QWidget* readDMDCFGMDbtn = nullptr;
    // Read-backs the tuning shows while the debug panel is up, and the loop bars it moves.
    QLabel *DMDCFGMDtxt = nullptr, *SYNTCTRLtxt = nullptr, *MasterClockTxt = nullptr, *TMGCFGtxt = nullptr,
           *TMGCFG3txt = nullptr;
    controls::TRadioGroup* SRminiTuningRg = nullptr;  // display only: the timing loop's minimum rate
    QSlider *TrackBarACLCe = nullptr, *TrackBarBCLCe = nullptr, *TBarPllcorrQPSK = nullptr;
    // The panel itself (the window places it as a unit).
    QWidget* DebugCarrierPanel = nullptr;
    // The delineator display of the measurement side, run after the DVB-S2 loop registers are
    // written so that the panel shows what the chip took.
    std::function<void()> ShowDelineatorStatus;

private:
    hw::regfields::FieldSet* fields();
    void log(const std::string& line);
    bool debugVisible() const;
    bool dualPath() const;
    void writeLogged(std::string_view reg, const std::string& failure);
    void switchDerotatorLoop(const char* configRegister, int item);
    void showSymbolRateWindow(const char* high, QLabel* text);

    TfrmMain& frm_;
    std::unique_ptr<hw::regfields::FieldSet> fields_;
    struct Control;
    std::vector<std::unique_ptr<Control>> controls_;
    controls::TRadioGroup *rgLoop1_ = nullptr, *rgLoop2_ = nullptr, *cfr2cfr1Beta_ = nullptr;
    QLabel *cfr2cfr1Txt_ = nullptr, *tmgRiseTxt_ = nullptr, *tmgFallTxt_ = nullptr, *kdiv78Txt_ = nullptr,
           *vth78Txt_ = nullptr;
    QSlider *thRiseBar_ = nullptr, *thFallBar_ = nullptr, *kdiv78Bar_ = nullptr, *vth78Bar_ = nullptr;
};

}  // namespace receiver
