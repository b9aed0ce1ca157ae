// The expert panel's AGC, I/Q, equaliser, stream-output, tuner gain and bandwidth controls, the
// register dump and the expert switch, with the carrier-loop, tuner and FEC sub-panels. A view of
// the core's expert side: each control draws the core's control of its name, and the operator's
// change of one goes to the core, which runs what it stands for.
#pragma once

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>

#include <map>
#include <memory>
#include <string>

#include "receiver/Core.h"
#include "receiver/ExpertCarrierPanel.h"
#include "receiver/ExpertControlsView.h"
#include "receiver/ExpertFecPanel.h"
#include "receiver/ExpertTunerPanel.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

class ExpertPanel {
public:
    // lnaGainText: the tuning panel's amplifier gain text, which the tuner side writes too.
    ExpertPanel(ReceiverCore& core, QWidget* panel, QLabel* lnaGainText);
    ~ExpertPanel();

    QSlider* TBarBandWidth;
    QSlider* TbarBaseBandGain;
    controls::TzcCheckBox* PushPull;
    QSlider* AGC1RefBar;
    controls::TzGradBtn* Read_LNA_btn;
    TImageSwitch* ExpertOnOff;
    // The I/Q group (the compensations, the I/Q mode and swap) and the equaliser and stream-output
    // group (with the register dump and the tuner's gain and bandwidth): the window places each as a
    // unit.
    QGroupBox* IqPanel = nullptr;
    QGroupBox* EqualizerTsPanel = nullptr;
    std::map<std::string, QLabel*> TsTexts;  // stream-output read-backs by control name

    // ---- AGC, I/Q, equaliser and stream outputs ----
    QSlider* AGC1betaBar = nullptr;
    QSlider* AGC2coefBar = nullptr;
    QSlider* AGC2RefBar = nullptr;
    QLabel *AGC1RefTxt = nullptr, *AGC1betaTxt = nullptr, *AGC2coefTxt = nullptr, *AGC2RefTxt = nullptr;
    // The captions of the AGC bars and of the tuner's gain and bandwidth bars.
    QLabel *Seuil = nullptr, *StaticText15 = nullptr, *StaticText13 = nullptr, *StaticText14 = nullptr,
           *StaticText37 = nullptr, *StaticText40 = nullptr;
    controls::TRadioGroup* RgAGC1Speed = nullptr;
    controls::TRadioGroup* rgAGC2ref = nullptr;
    controls::TRadioGroup* RgDCoffsetComp = nullptr;
    controls::TRadioGroup* RgIQImbComp = nullptr;
    controls::TRadioGroup* RgQuadComp = nullptr;
    controls::TRadioGroup* IQmode = nullptr;
    controls::TRadioGroup* RgEquaCfg = nullptr;
    controls::TRadioGroup* RgTSerrorBit = nullptr;
    controls::TzcLightOnOff* TScroiseBtn = nullptr;
    QLabel *AGC1CFGtxt = nullptr, *DemodTxt = nullptr, *EtatIQswapTxt = nullptr, *FECMtxt = nullptr,
           *TSGENERALtxt = nullptr;
    controls::TzGradBtn* DumpBtn = nullptr;
    QProgressBar* DumpProgress = nullptr;
    QLabel* BaseBandGainTxt = nullptr;
    QLabel* BandWidthTxt = nullptr;

    // ---- the window's handlers (each hands the operator's input to the core) ----
    void RgAGC1SpeedClick();
    void rgAGC2refClick();
    void RgIQAmplitudeCompClick();
    void RgIQQuadratureCompClick();
    void RgDCoffsetCompClick();
    void DumpAllRegisters();

    // The sub-panels.
    ExpertCarrierPanel& carrier() { return *carrier_; }
    ExpertTunerPanel& tuner() { return *tuner_; }
    ExpertFecPanel& fec() { return *fec_; }
    // The FEC sub-panel is made by the window once the tuning controls it sits in exist.
    void SetFecPanel(std::unique_ptr<ExpertFecPanel> fec) { fec_ = std::move(fec); }
    // The instrument panel's C/N read-out (StNoise): struck out while the AGC2 reference is one the
    // C/N estimates do not know. The window hands it over once the instruments exist.
    void SetNoiseCaption(QLabel* caption);
    // The expert switch shows the core's expert mode.
    void ShowExpertMode(bool on) { ExpertOnOff->setSwitch(on, "BoutonOrangeIn", "BoutonOrangeOut"); }

private:
    void buildAgcIqPanel(QWidget* panel);
    void dumpStep();
    void strikeNoiseCaption();

    ReceiverCore& core_;
    std::unique_ptr<ExpertControlsView> view_;
    std::unique_ptr<ExpertCarrierPanel> carrier_;
    std::unique_ptr<ExpertTunerPanel> tuner_;
    std::unique_ptr<ExpertFecPanel> fec_;
    std::size_t dumpListener_ = 0;
    std::size_t expertListener_ = 0;
    std::size_t strikeListener_ = 0;
    const vortle::rx::ExpertControls& controls_;
    QLabel* noiseCaption_ = nullptr;  // StNoise of the instruments
};

}  // namespace receiver
