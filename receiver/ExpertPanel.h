// Expert panel: AGC, I/Q, equaliser, stream-output, carrier-loop, search, MODCOD, tuner and
// amplifier controls. The controls the start-up sets are here; the operations are filled by the
// expert-panel work.
#pragma once

#include <QLabel>
#include <QSlider>

#include <cstdint>
#include <map>
#include <string>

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
    }

    QSlider* TBarBandWidth;
    QSlider* TbarBaseBandGain;
    controls::TzcCheckBox* PushPull;
    QSlider* AGC1RefBar;
    controls::TzGradBtn* Read_LNA_btn;
    TImageSwitch* ExpertOnOff;
    std::map<std::string, QLabel*> TsTexts;  // stream-output read-backs by control name

    // The expert mode switch.
    bool ExpertOn() const { return ExpertOnOff->On(); }
    // The baseband gain bar (its own handler writes the gain).
    int BaseBandGain() const { return TbarBaseBandGain->value(); }
    void SetBaseBandGain(int position) {
        if (position != TbarBaseBandGain->value()) TbarBaseBandGain->setValue(position);
    }
    // The tuner's bandwidth bar for a symbol rate, and the fitted tuner set to it.
    void BandWidthForSymbolRate(std::uint32_t symbolRateKs, int nimState);

    // Filled by the expert-panel work (each does nothing yet).
    void setSTV0903AGC1PushPull() {}
    void setSTV0903AGC1REf() {}
    void setSTV0903AGC2Ref() {}
    void getSTV0903AGC2Coef() {}
    void getSTV0903AGC1betaAndPWM() {}
    void setSTV0903AGC1betaAndPwm() {}
    void setSTV0903AGC2Coef() {}
    void RgAGC1SpeedClick() {}
    void RgDCoffsetCompClick() {}
    void GetSFRInit() {}
    void GetSFRUp() {}
    void GetSFRLow() {}
    void GetCFRInc() {}
    void getIQCompensationState() {}
    void AfficheEqualCfg() {}
    void getSTV0903FECvalues() {}
    void SetTScroise() {}
    void VGLNAinitBtnClick() {}
    void ReadLNAregisters() {}
    void setSTV6110BaseBandGain() {}
    void setSTV6110BandWidth() {}
    void setSTB6100BaseBandGain() {}
    void setSTB6100BandWidth() {}
    void setSTV6111BaseBandGain() {}
    void setSTV6111BandWidth() {}
    void setSTV6120RFinputPath() {}
    void setSTV6120LNAandBandPath() {}
    void setSTV6120BaseBandGain() {}
    void setSTV6120BandWidth() {}
    void getSTV6110BaseBandGain() {}
    void getSTB6100BaseBandGain() {}
    void getSTV6111BaseBandGain() {}
    void getSTV6120BaseBandGain() {}
    // The fitted tuner's baseband gain read back, by NIM type.
    void getBaseBandGainOfNim(int nimState);

private:
    [[maybe_unused]] TfrmMain& frm_;
};

}  // namespace receiver
