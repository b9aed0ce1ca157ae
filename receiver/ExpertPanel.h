// Expert panel: AGC, I/Q, equaliser, stream-output, carrier-loop, search, MODCOD, tuner and
// amplifier controls. The controls the start-up sets are here; the operations are filled by the
// expert-panel work.
#pragma once

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regfields/RegisterDump.h"
#include "hwaccess/regfields/RegisterField.h"
#include "receiver/ExpertCarrierPanel.h"
#include "receiver/ExpertFecPanel.h"
#include "receiver/ExpertTunerPanel.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

class TfrmMain;

class ExpertPanel {
public:
    ExpertPanel(TfrmMain& frm, QWidget* panel) : frm_(frm) {
        TBarBandWidth = makeTrackBar(panel, "TBarBandWidth", 0, 31);
        TbarBaseBandGain = makeTrackBar(panel, "TbarBaseBandGain", 0, 8);
        PushPull = makeCheck(panel, "PushPull", "+1.2dB");
        AGC1RefBar = makeTrackBar(panel, "AGC1RefBar", 0, 255);
        Read_LNA_btn = makeButton(panel, "Read_LNA_btn", "Read LNA");
        Read_LNA_btn->setEnabled(false);
        ExpertOnOff = makeSwitch(panel, "ExpertOnOff");
        ExpertOnOff->showPicture("BoutonOrangeOut");
        for (const char* n : {"TSCFGHtxt", "TSCFGMtxt", "TSCFGLtxt", "TSCFG4txt", "TSSYNCtxt", "TSDIVNtxt", "TSStatemTxt"})
            TsTexts[n] = makeLabel(panel, n);
        buildAgcIqPanel(panel);
        carrier_ = std::make_unique<ExpertCarrierPanel>(frm, panel);
        tuner_ = std::make_unique<ExpertTunerPanel>(frm, panel);
        fec_ = std::make_unique<ExpertFecPanel>(frm, panel);
        QObject::connect(Read_LNA_btn, &controls::TzGradBtn::OnClick, [this] { ReadLNAregisters(); });
    }
    ~ExpertPanel();

    QSlider* TBarBandWidth;
    QSlider* TbarBaseBandGain;
    controls::TzcCheckBox* PushPull;
    QSlider* AGC1RefBar;
    controls::TzGradBtn* Read_LNA_btn;
    TImageSwitch* ExpertOnOff;
    // The I/Q, equaliser and stream-output group (the window places it as a unit).
    QGroupBox* IqEqualizerPanel = nullptr;
    std::map<std::string, QLabel*> TsTexts;  // stream-output read-backs by control name

    // The expert mode switch.
    bool ExpertOn() const { return ExpertOnOff->On(); }
    // The baseband gain bar (its own handler writes the gain).
    int BaseBandGain() const { return TbarBaseBandGain->value(); }
    // The baseband gain read back from the tuner, in dB, as shown.
    QString BaseBandGainText() const { return BaseBandGainTxt->text(); }
    void SetBaseBandGain(int position) {
        if (position != TbarBaseBandGain->value()) TbarBaseBandGain->setValue(position);
    }
    // The tuner's bandwidth bar for a symbol rate, and the fitted tuner set to it.
    void BandWidthForSymbolRate(std::uint32_t symbolRateKs, hw::NimType nimState);

    // ---- AGC, I/Q, equaliser and stream outputs ----
    QSlider* AGC1betaBar = nullptr;
    QSlider* AGC2coefBar = nullptr;
    QSlider* AGC2RefBar = nullptr;
    QLabel *AGC1RefTxt = nullptr, *AGC1betaTxt = nullptr, *AGC2coefTxt = nullptr, *AGC2RefTxt = nullptr;
    controls::TRadioGroup* RgAGC1Speed = nullptr;
    controls::TRadioGroup* rgAGC2ref = nullptr;
    controls::TRadioGroup* RgDCoffsetComp = nullptr;
    controls::TRadioGroup* RgIQImbComp = nullptr;
    controls::TRadioGroup* RgQuadComp = nullptr;
    controls::TRadioGroup* IQmode = nullptr;
    controls::TRadioGroup* RgEquaCfg = nullptr;
    controls::TRadioGroup* RgTSerrorBit = nullptr;
    controls::TzcCheckBox* TScroiseBtn = nullptr;
    QLabel *AGC1CFGtxt = nullptr, *DemodTxt = nullptr, *EtatIQswapTxt = nullptr, *FECMtxt = nullptr,
           *TSGENERALtxt = nullptr, *StNoise = nullptr;
    controls::TzGradBtn* DumpBtn = nullptr;
    QProgressBar* DumpProgress = nullptr;

    // The AGC2 reference last read back (87 until read) and the constellation scale it gives.
    int Agc2RefReadBack() const { return agc2RefReadBack_; }
    double ConstellScale = 1.2;

    void setSTV0903AGC1PushPull();
    void setSTV0903AGC1REf();
    void getSTV0903AGC1Ref();
    void setSTV0903AGC2Ref();
    void getSTV0903AGC2Ref();
    void getSTV0903AGC2Coef();
    void getSTV0903AGC1betaAndPWM();
    void setSTV0903AGC1betaAndPwm();
    void setSTV0903AGC2Coef();
    void RgAGC1SpeedClick();
    void getAGC1Speed();
    void rgAGC2refClick();
    void RgIQAmplitudeCompClick();
    void RgIQQuadratureCompClick();
    void RgDCoffsetCompClick();
    void SetIQswapMode();
    void getIQswapState();
    void getViterbiConfig();
    void SetEqualCfg();
    void RgTSerrorBitClick();
    // Starts the register dump; it reads in steps and writes its two files when done.
    void DumpAllRegisters();
    bool DumpRunning() const;
    // One step of a running dump (its timer runs it; the last step writes the files).
    void dumpStep();
    // The carrier-loop, timing and search registers.
    ExpertCarrierPanel& carrier() { return *carrier_; }
    void GetSFRInit() { carrier_->GetSFRInit(); }
    void GetSFRUp() { carrier_->GetSFRUp(); }
    void GetSFRLow() { carrier_->GetSFRLow(); }
    void GetCFRInc() { carrier_->GetCFRInc(); }
    void getIQCompensationState();
    void AfficheEqualCfg();
    // The tuner, amplifier and search-mode controls.
    ExpertTunerPanel& tuner() { return *tuner_; }
    // The MODCOD filter and FEC values.
    ExpertFecPanel& fec() { return *fec_; }
    void getSTV0903FECvalues() { fec_->getSTV0903FECvalues(); }
    void SetTScroise();
    void VGLNAinitBtnClick() { tuner_->VGLNAinitBtnClick(); }
    void ReadLNAregisters() { tuner_->ReadLNAregisters(); }
    void setSTV6110BaseBandGain();
    void setSTV6110BandWidth();
    void setSTB6100BaseBandGain();
    void setSTB6100BandWidth();
    void setSTV6111BaseBandGain();
    void setSTV6111BandWidth();
    void setSTV6120RFinputPath() { tuner_->setSTV6120RFinputPath(); }
    void setSTV6120LNAandBandPath() { tuner_->setSTV6120LNAandBandPath(); }
    void setSTV6120BaseBandGain();
    void setSTV6120BandWidth();
    void getSTV6110BaseBandGain();
    void getSTB6100BaseBandGain();
    void getSTV6111BaseBandGain();
    void getSTV6120BaseBandGain();
    void getSTV6110BandWidth();
    void getSTB6100BandWidth();
    void getSTV6111BandWidth();
    void getSTV6120BandWidth();
    // Dispatchers by NIM type (the gain and bandwidth bars' handlers).
    void setBaseBandGain();
    void setBandWidth();
    QLabel* BaseBandGainTxt = nullptr;
    QLabel* BandWidthTxt = nullptr;
    // The last tuner bandwidth in MHz.
    int LastTunerBandwidth() const { return lastBandwidth_; }
    // The fitted tuner's baseband gain read back, by NIM type.
    void getBaseBandGainOfNim(hw::NimType nimState);
    void getBandWidthOfNim(hw::NimType nimState);

    // The field rows of the AGC, I/Q and stream-output controls (checked against the maps).
    static std::span<const hw::regfields::Field> AgcIqFields();

private:
    void buildAgcIqPanel(QWidget* panel);
    // The field set following the fitted chip and the receive path; null without hardware.
    hw::regfields::FieldSet* fields();
    void log(const std::string& line);
    bool debugVisible() const;
    void finishDump();
    // The fitted tuner's registers in the register text, while the debug panel is shown.
    void showTunerRegisters();

    TfrmMain& frm_;
    std::unique_ptr<hw::regfields::FieldSet> fields_;
    std::unique_ptr<ExpertCarrierPanel> carrier_;
    std::unique_ptr<ExpertTunerPanel> tuner_;
    std::unique_ptr<ExpertFecPanel> fec_;
    std::vector<std::unique_ptr<hw::regfields::FieldControl>> bindings_;
    std::vector<std::pair<std::string_view, hw::regfields::FieldControl*>> pendingBindings_;
    int agc2RefReadBack_ = 87;
    std::uint8_t lastBandwidth_ = 0;
    enum class Tuner { STV6110, STB6100, STV6111, STV6120 };
    void setGain(Tuner t);
    void getGain(Tuner t);
    void setBw(Tuner t);
    void getBw(Tuner t);
    std::unique_ptr<hw::regfields::DemodDump> dump_;
    QTimer* dumpTimer_ = nullptr;
};

}  // namespace receiver
