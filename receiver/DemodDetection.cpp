#include "receiver/DemodDetection.h"

#include <algorithm>
#include <cstdio>

#include "receiver/BoxIdentification.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/SettingsPresets.h"
#include "receiver/TfrmMain.h"
#include "receiver/Tuning.h"

namespace receiver {

namespace {
QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

DemodDetection::DemodDetection(TfrmMain& frm, QWidget* panel) : frm_(frm) {
    ResetNIM = makeButton(panel, "ResetNIM", "Reset NIM");
    zGradBtn3 = makeButton(panel, "zGradBtn3", "reset TS");
    QObject::connect(ResetNIM, &controls::TzGradBtn::OnClick, [this] { ResetNIMClick(); });
    QObject::connect(zGradBtn3, &controls::TzGradBtn::OnClick, [this] { ResetSTV0903Hardware(); });
}

NimBringUp DemodDetection::bringUp() {
    ReceiverHardware& hw = *frm_.hardware();
    return NimBringUp(hw.demod, hw.tuners, frm_.state(), [this](const std::string& s) { frm_.log(s); });
}

bool DemodDetection::DetectDemodulateur() {
    if (!frm_.hardware()) return false;
    const bool found = bringUp().DetectDemodulateur();
    const int max = frm_.state().BandWidthMax;
    if (max >= 0) frm_.expert().TBarBandWidth->setMaximum(max);
    return found;
}

void DemodDetection::InitDemod() {
    if (frm_.hardware()) bringUp().InitDemod();
}

void DemodDetection::detectsynthetiseur() {
    if (frm_.hardware()) bringUp().detectsynthetiseur();
}

void DemodDetection::detectLNA() {
    if (frm_.hardware()) bringUp().detectLNA();
}

void DemodDetection::InitTuner(bool atStartup) {
    if (!frm_.hardware()) return;
    ExpertPanel& x = frm_.expert();
    Measurement& m = frm_.measurement();
    auto gainBar = [&](int min, int max, int pos) {
        x.TbarBaseBandGain->setRange(min, max);
        x.TbarBaseBandGain->setValue(pos);
    };
    const hw::NimProfile& nim = hw::ProfileOf(frm_.state().NimState);
    if (nim.hasTuner()) gainBar(nim.baseBandGainBar.min, nim.baseBandGainBar.max, nim.baseBandGainBar.position);
    if (nim.pushPullChecked) x.PushPull->setChecked(true);
    if (!nim.pushPullCaption.empty()) x.PushPull->setCaption(Text(nim.pushPullCaption));
    bringUp().InitTunerChips();
    if (nim.probesAmplifier) {
        detectLNA();
        // The amplifier detection may have changed the type.
        const hw::NimProfile& now = hw::ProfileOf(frm_.state().NimState);
        const auto name = now.Wording(hw::Program::Receiver).nameAfterTuners;
        if (atStartup && name) frm_.box().NimNameTxt->setText(Text(*name));
        if (atStartup && now.amplifierCount > 0) {
            x.VGLNAinitBtnClick();
            x.Read_LNA_btn->setEnabled(true);
            x.ReadLNAregisters();
        }
    }
    if (atStartup) {
        const hw::NimProfile& now = hw::ProfileOf(frm_.state().NimState);
        if (now.agc1Reference != 0) {
            x.AGC1RefBar->setValue(now.agc1Reference);
            m.CBoxOscilloScale->setChecked(now.oscilloScaleChecked);
        }
    }
}

void DemodDetection::tunerGainAndBandwidth(bool atStartup) {
    ExpertPanel& x = frm_.expert();
    const hw::NimProfile& nim = hw::ProfileOf(frm_.state().NimState);
    // The dual-path boards choose their RF input.
    if (atStartup && nim.dualPath && nim.hasTuner()) frm_.tuning().FplugChoiceRg->setEnabled(true);
    switch (nim.tunerKind()) {
    case hw::TunerKind::STV6110:
        x.setSTV6110BaseBandGain();
        x.setSTV6110BandWidth();
        break;
    case hw::TunerKind::STB6100:
        x.setSTB6100BaseBandGain();
        x.setSTB6100BandWidth();
        break;
    case hw::TunerKind::STV6111:
        x.setSTV6111BaseBandGain();
        x.setSTV6111BandWidth();
        break;
    case hw::TunerKind::STV6120:
        if (atStartup) {
            x.setSTV6120RFinputPath();
            x.setSTV6120LNAandBandPath();
        }
        x.setSTV6120BaseBandGain();
        x.setSTV6120BandWidth();
        break;
    case hw::TunerKind::None:
        break;
    }
}

void DemodDetection::StartupChipSequence() {
    if (!frm_.hardware()) return;
    Measurement& m = frm_.measurement();
    Tuning& t = frm_.tuning();
    InitDemod();
    frm_.log(Line70x());
    detectsynthetiseur();
    InitTuner(true);
    m.InitLed();
    if (!frm_.state().BoxModel.V1) {
        t.FplugChoiceRg->setItemIndex(1);
        t.FplugChoiceRg->setItemIndex(0);
    }
    t.RgLNB->setItemIndex(0);
    t.setVoltageLNBClick();
    searchAndLoopSettings(true);
}

// The search algorithm, tuner gain and bandwidth, loop and stream settings brought up and shown,
// alike at start-up and after a NIM reset. Only the start-up keeps the FEC choices the expert panel
// already has and sets the constellation speed before showing it.
void DemodDetection::searchAndLoopSettings(bool atStartup) {
    ExpertPanel& x = frm_.expert();
    Measurement& m = frm_.measurement();
    Tuning& t = frm_.tuning();
    t.LowSRonoff();
    t.AlgoDeRecherche->setItemIndex(2);
    t.ChangeAlgoRecherche();
    tunerGainAndBandwidth(atStartup);
    x.setSTV0903AGC1PushPull();
    if (!atStartup) x.getSTV0903FECvalues();
    x.setSTV0903AGC1REf();
    x.setSTV0903AGC2Ref();
    x.getSTV0903AGC2Coef();
    x.getSTV0903AGC1betaAndPWM();
    x.GetSFRInit();
    x.GetSFRUp();
    x.GetSFRLow();
    x.GetCFRInc();
    InitSTV0903TS();
    m.SetErrorTypeControl();
    x.getIQCompensationState();
    x.AfficheEqualCfg();
    m.SetConstellModeAndPointOfMeasure();
    if (atStartup) m.SetConstellSpeed();
    m.AfficheConstellSpeed();
}

void DemodDetection::InitSTV0903TS() {
    if (!frm_.hardware()) return;
    NimBringUp::ReadBackFunction show;
    if (frm_.debugPanelVisible()) {
        show = [this](const char* name, std::uint8_t v) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "$%X", v);
            if (QLabel* l = frm_.expert().TsTexts[name]) l->setText(buf);
        };
    }
    bringUp().InitSTV0903TS(show);
}

void DemodDetection::ResetSTV0903Hardware() {
    if (frm_.hardware()) bringUp().ResetSTV0903Hardware();
}

void DemodDetection::ResetNIMClick() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    ReceiverState& st = frm_.state();
    ExpertPanel& x = frm_.expert();
    Measurement& m = frm_.measurement();
    SettingsPresets& s = frm_.settings();

    // 1. Threads stopped before the chips are touched; their references are cleared with them.
    if (frm_.ConstellThread) {
        frm_.ConstellThread->Terminate();
        frm_.ConstellThread->Resume();
        frm_.ConstellThread->WaitFor();
        frm_.ConstellThread.reset();
    }
    if (frm_.GetTSThread) {
        frm_.GetTSThread->Terminate();
        frm_.clock().waitMicroseconds(500000);
        frm_.GetTSThread->Resume();
        frm_.GetTSThread->WaitFor();
        frm_.GetTSThread.reset();
        st.TSThreadRunning = false;
    }
    // 2.
    TfrmMain::enable(frm_.tmrUpdate);
    if (!hw->i2c.WaitMicroseconds(5000)) return;
    hw->demod.PulseNIMResetSTV();
    if (!hw->i2c.WaitMicroseconds(10000)) return;
    // 3.
    DetectDemodulateur();
    InitDemod();
    frm_.log(Line70x());
    detectsynthetiseur();
    // 4.
    InitTuner(false);
    // 5-6.
    searchAndLoopSettings(false);
    // 7.
    st.SymbolRate = 4000000;
    m.AfficheDemodMode();
    s.FullInitialisation();
    s.btnConfigureSR3Click();
    s.btnConfigureF3Click();
    s.btnConfigureSR1Click();
    s.btnConfigureF1Click();
    // 8.
    if (m.ConstellOnOffButton->On()) {
        frm_.ConstellThread = std::make_unique<TConstellThread>(frm_.mainThreadCalls());
        frm_.ConstellThread->start(false);
    }
    frm_.playback().ApplyApplicationVolume();
    TfrmMain::enable(frm_.tmrUpdate);
    x.ExpertOnOff->setSwitch(true, "BoutonOrangeIn", "BoutonOrangeOut");
    frm_.layout().SetAffichage();
    frm_.update();
    // 9.
    const std::uint32_t target = (st.SymbolRate / 1000) / 4;
    st.AnalysisRingTarget = static_cast<std::uint16_t>(std::min<std::uint32_t>(target, 9360));
}

}  // namespace receiver
