/*
 * Gathers the receiver's box work: identifying the box and its channels, bringing up the
 * demodulator, tuner and amplifier chips, recovering a lost link, and switching outputs off and
 * releasing channels on shut-down. A ChannelSelection or NimBringUp is built fresh from the
 * hardware and the shared ReceiverState for each call. Results go into ReceiverState, into panel_
 * text sent by publish(), and into the expert, measurement and tuning cores, which the start-up
 * sequence drives in a fixed order. Calls that touch the hardware do nothing, or report failure,
 * when no hardware was given.
 */
#include "common/receiver/BoxCore.h"

#include <algorithm>
#include <cstdio>

#include "common/box/BoxLink.h"
#include "common/box/NimBringUp.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/CoreLog.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/ReceiverState.h"
#include "common/receiver/TuningCore.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/nim/NimProfile.h"
#include "platform/ProcessList.h"

namespace vortle::rx {

// Hardware, process list and link may be null; the cores are held by reference and must outlive
// this object.
BoxCore::BoxCore(ReceiverState& state, box::BoxHardware* hardware, const CoreLog& log,
                 const platform::ProcessList* processes, box::BoxLink* link, ExpertCore& expert,
                 MeasurementCore& measurement, TuningCore& tuning)
    : state_(state), hw_(hardware), log_(log), processes_(processes), boxLink_(link), expert_(expert),
      measurement_(measurement), tuning_(tuning) {}
BoxCore::~BoxCore() = default;

// ---- identification and channels ----

std::optional<box::ChannelSelection> BoxCore::selection() {
    box::BoxHardware* hw = hw_;
    // Without hardware there is no selection, and each wrapper below returns its failure value:
    // false, NoDevice or empty flags.
    if (!hw) return std::nullopt;
    return box::ChannelSelection(*hw, state_, [this](const std::string& s) { log_.log(s); });
}

bool BoxCore::CheckLibrary() {
    auto sel = selection();
    return sel && sel->CheckLibrary();
}

box::ChannelSelection::Listing BoxCore::ListDevices() {
    auto sel = selection();
    return sel ? sel->ListDevices() : box::ChannelSelection::Listing::NoDevice;
}

bool BoxCore::OpenA() {
    auto sel = selection();
    return sel && sel->OpenA();
}

bool BoxCore::OpenB() {
    auto sel = selection();
    return sel && sel->OpenB();
}

bool BoxCore::InitI2C() {
    auto sel = selection();
    return sel && sel->InitI2C();
}

void BoxCore::CheckMpsseQueue() {
    if (auto sel = selection()) sel->CheckMpsseQueue();
}

box::BoxModelFlags BoxCore::ReadBoxModel() {
    auto sel = selection();
    if (!sel) return {};
    // With debug shown, the GPIO high byte goes to the panel as "$" and two hex digits; e.g. 0x3A
    // gives "$3A".
    return sel->ReadBoxModel([this](std::uint8_t high) {
        if (!log_.debugShown()) return;
        char buf[8];
        std::snprintf(buf, sizeof buf, "$%.2X", high);
        panel_.gpioHigh = buf;
        publish();
    });
}

int BoxCore::CountInstances() {
    const platform::ProcessList* list = processes_;
    // Without a process list this instance counts as the only one.
    const int n = list ? box::CountRunningInstances(list->processNames(), kReceiverExecutableName) : 1;
    state_.InstanceCount = n;
    return n;
}

box::NimReport BoxCore::ReportNim() {
    ReceiverState& st = state_;
    box::NimReport r = box::MakeNimReport(st.NimState, st.BoxModel);
    if (r.LogLine) log_.log(*r.LogLine);
    if (r.NimName) {
        st.NimName = *r.NimName;
        panel_.nimName = *r.NimName;
        publish();
    }
    // An incompatible board stops here, after the log line and NIM name but before the box name,
    // V1 flag, LNB and tone settings.
    if (r.HardwareIncompatible) return r;
    if (r.BoxName) {
        panel_.boxName = *r.BoxName;
        publish();
    }
    if (r.SetV1) st.BoxModel.V1 = true;
    if (r.RgLNBEnabled) tuning_.setLnbEnabled(*r.RgLNBEnabled);
    if (r.Rg22kHzEnabled) tuning_.setToneEnabled(*r.Rg22kHzEnabled);
    return r;
}

std::string BoxCore::RefusalCause() {
    const ReceiverState& st = state_;
    const std::string cause =
        box::UserAreaRefusalCause(st, box::BoxModelRule::Receiver, [&st](const box::BoxModelFlags& f) {
            return !box::MakeNimReport(st.NimState, f).HardwareIncompatible;
        });
    if (!cause.empty()) log_.log(cause);
    return cause;
}

// ---- the chips ----

box::NimBringUp BoxCore::bringUp() {
    // hw_ is dereferenced without a test; every caller tests it first.
    box::BoxHardware& hw = *hw_;
    return box::NimBringUp(hw.demod, hw.tuners, state_, [this](const std::string& s) { log_.log(s); });
}

bool BoxCore::DetectDemodulateur() {
    if (!hw_) return false;
    const bool found = bringUp().DetectDemodulateur();
    // Read after detection; a negative maximum leaves the slider's range as it was, while e.g. 40
    // gives 0..40.
    const int max = state_.BandWidthMax;
    if (max >= 0) expert_.controls().setRange("TBarBandWidth", 0, max);
    return found;
}

void BoxCore::InitDemod() {
    if (hw_) bringUp().InitDemod();
}

void BoxCore::detectsynthetiseur() {
    if (hw_) bringUp().detectsynthetiseur();
}

void BoxCore::detectLNA() {
    if (hw_) bringUp().detectLNA();
}

void BoxCore::InitTuner(bool atStartup) {
    if (!hw_) return;
    ExpertCore& x = expert_;
    ExpertControls& c = x.controls();
    const hw::NimProfile& nim = hw::ProfileOf(state_.NimState);
    // The gain bar is set only for profiles that have a tuner.
    if (nim.hasTuner()) {
        c.setRange("TbarBaseBandGain", nim.baseBandGainBar.min, nim.baseBandGainBar.max);
        c.change("TbarBaseBandGain", nim.baseBandGainBar.position);
    }
    if (nim.pushPullChecked) c.show("PushPull", 1);
    if (!nim.pushPullCaption.empty()) c.setCaption("PushPull", std::string(nim.pushPullCaption));
    // The chips are initialised after the controls are set.
    bringUp().InitTunerChips();
    if (nim.probesAmplifier) {
        detectLNA();
        // The amplifier detection may have changed the type.
        const hw::NimProfile& now = hw::ProfileOf(state_.NimState);
        // The new name is shown only at start-up.
        const auto name = now.Wording(hw::Program::Receiver).nameAfterTuners;
        if (atStartup && name) {
            state_.NimName = std::string(*name);
            panel_.nimName = state_.NimName;
            publish();
        }
        // The amplifier registers are set up and read at start-up, and only when the profile
        // counts amplifiers.
        if (atStartup && now.amplifierCount > 0) {
            x.VGLNAinitBtnClick();
            c.setEnabled("Read_LNA_btn", true);
            x.ReadLNAregisters();
        }
    }
    if (atStartup) {
        const hw::NimProfile& now = hw::ProfileOf(state_.NimState);
        // A zero AGC1 reference leaves the bar and the oscilloscope scale as they are.
        if (now.agc1Reference != 0) {
            c.change("AGC1RefBar", now.agc1Reference);
            measurement_.setOscilloScale(now.oscilloScaleChecked);
        }
    }
}

void BoxCore::tunerGainAndBandwidth(bool atStartup) {
    ExpertCore& x = expert_;
    const hw::NimProfile& nim = hw::ProfileOf(state_.NimState);
    // The dual-path boards choose their RF input.
    if (atStartup && nim.dualPath && nim.hasTuner()) tuning_.setRfInputEnabled(true);
    // A tuner that routes the inputs sets its routing first (at start-up).
    if (atStartup && nim.routesInputs) {
        // The RF input path is written before the LNA and band path.
        x.setSTV6120RFinputPath();
        x.setSTV6120LNAandBandPath();
    }
    // Gain and bandwidth are written on every call, not only at start-up.
    x.writeBaseBandGain();
    x.writeBandWidth();
}

void BoxCore::StartupChipSequence() {
    if (!hw_) return;
    MeasurementCore& m = measurement_;
    TuningCore& t = tuning_;
    InitDemod();
    log_.log(box::Line70x());
    detectsynthetiseur();
    InitTuner(true);
    m.InitLed();
    // Boards other than V1 select input 1 and then input 0, ending on input 0.
    if (!state_.BoxModel.V1) {
        t.chooseRfInput(1);
        t.chooseRfInput(0);
    }
    // Supply 0 is chosen before the LNB voltage is applied.
    t.chooseLnbSupply(0);
    t.setVoltageLNBClick();
    searchAndLoopSettings(true);
}

// Only the start-up keeps the FEC choices the expert panel already has and sets the constellation
// speed before showing it.
void BoxCore::searchAndLoopSettings(bool atStartup) {
    ExpertCore& x = expert_;
    MeasurementCore& m = measurement_;
    TuningCore& t = tuning_;
    // The search settings come before gain and bandwidth, and the loop and stream settings after
    // them, in this order.
    t.LowSRonoff();
    t.chooseSearchAlgorithm(2);
    t.ChangeAlgoRecherche();
    tunerGainAndBandwidth(atStartup);
    x.setSTV0903AGC1PushPull();
    if (!atStartup) t.getSTV0903FECvalues();
    x.setSTV0903AGC1REf();
    x.setSTV0903AGC2Ref();
    x.getSTV0903AGC2Coef();
    x.getSTV0903AGC1betaAndPWM();
    x.GetSFRInit();
    x.GetSFRUp();
    x.GetSFRLow();
    x.GetCFRInc();
    // Part of this sequence, so a chip reset also restores the stream output.
    InitSTV0903TS();
    m.SetErrorTypeControl();
    x.getIQCompensationState();
    x.AfficheEqualCfg();
    m.SetConstellModeAndPointOfMeasure();
    if (atStartup) m.SetConstellSpeed();
    m.AfficheConstellSpeed();
}

void BoxCore::InitSTV0903TS() {
    if (!hw_) return;
    box::NimBringUp::ReadBackFunction show;
    // Register read-backs are shown only with debug shown; otherwise the callback stays empty. The
    // format gives e.g. "$A" for 0x0A.
    if (log_.debugShown()) {
        show = [this](const char* name, std::uint8_t v) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "$%X", v);
            expert_.controls().showText(name, buf);
        };
    }
    bringUp().InitSTV0903TS(show);
}

void BoxCore::ResetSTV0903Hardware() {
    if (!hw_) return;
    // The stream output's reset pulses made in their turn on the bus thread when one runs (at once
    // without one), from the detected chip's values as they stand now.
    tuning_.stepInTurn([state = box::BoxState(state_)](box::BoxHardware* hw) mutable -> BusStepDone {
        // The step captures a copy of the box state made at the call, and gets the hardware when
        // it runs; with none it does nothing. Its NimBringUp has no log function.
        if (!hw) return {};
        box::NimBringUp(hw->demod, hw->tuners, state, {}).ResetSTV0903Hardware();
        return {};
    });
}

bool BoxCore::resetNimChips() {
    box::BoxHardware* hw = hw_;
    if (!hw) return false;
    // 5 ms before and 10 ms after the reset pulse; a failed wait returns false, leaving the chips
    // un-brought-up.
    if (!hw->i2c.WaitMicroseconds(5000)) return false;
    hw->demod.PulseNIMResetSTV();
    if (!hw->i2c.WaitMicroseconds(10000)) return false;
    // Detection and the demodulator's default sequence, then the tuner and its start values.
    DetectDemodulateur();
    InitDemod();
    log_.log(box::Line70x());
    detectsynthetiseur();
    InitTuner(false);
    // Search, gain, loop and stream settings as at start-up, the FEC choices applied.
    searchAndLoopSettings(false);
    return true;
}

// ---- shut-down ----

// ---- a lost box ----

bool BoxCore::RecoverLink() {
    box::BoxLink* link = boxLink_;
    // Without a link there is nothing to recover, and true is returned.
    if (!link) return true;
    // Where it is made is the window's to say first: the link is not read while work elsewhere
    // holds the core.
    if (recovery.elsewhere && recovery.elsewhere()) return false;
    if (!link->Lost()) return true;
    // A nested call made while recovering returns false without touching the link.
    if (recovering_) return false;  // the bring-up below may tune, which comes back here
    recovering_ = true;
    const RecoveryHooks& h = recovery;
    // No thread reads a channel while it is closed and opened again.
    if (h.stopStreamThread) h.stopStreamThread();
    bool back = false;
    // Only a channel B fault takes the short path.
    if (link->Fault() == box::LinkFault::ChannelB) {
        // Channel A and the chips answered all along: channel B alone is opened again.
        back = link->ReopenChannelB();
        if (back && h.channelBack) h.channelBack();
        // The stream thread restarts whether or not channel B reopened.
        if (h.startStreamThread) h.startStreamThread();
    } else {
        back = link->Reopen();
        if (back) {
            if (h.channelBack) h.channelBack();
            // The box came back from power-on: its chips are detected and brought up as at
            // start-up, and a held stream thread waits for the lock.
            DetectDemodulateur();
            StartupChipSequence();
            if (h.startStreamThread) h.startStreamThread();
        }
    }
    // Cleared on each path once set, so later losses can be recovered.
    recovering_ = false;
    return back;
}

bool BoxCore::held() const {
    const ReceiverState& st = state_;
    // Held only with hardware, at least one device and channels not yet released.
    return hw_ && st.DeviceCount >= 1 && !st.ChannelsReleased;
}

void BoxCore::switchOutputsOff() {
    box::BoxHardware* hw = hw_;
    if (!hw || !held()) return;
    ReceiverState& st = state_;
    hw::SetTSLeds(hw->i2c, false, false);
    hw->i2c.SetGPIOHighBits(0x00, false, true);
    // Only Pro2 and S boards clear the low nibble, and with it both LNB states are recorded off.
    if (st.BoxModel.Pro2 || st.BoxModel.S) {
        hw->i2c.SetGPIOLowNibble(0x00);
        st.LnbState1 = false;
        st.LnbState2 = false;
    }
}

void BoxCore::releaseChannels(bool waitAfterPulse) {
    box::BoxHardware* hw = hw_;
    if (!hw) return;
    // With debug shown the chips are not reset, and their registers keep their values.
    if (!log_.debugShown()) {
        hw->demod.PulseNIMResetSTV();
        if (waitAfterPulse) hw->i2c.WaitMicroseconds(10000);
    }
    hw->ft.PurgeFTRxA();
    hw->ft.PurgeFTRxB();
    hw->ft.PurgeFTTxA();
    hw->ft.PurgeFTTxB();
    hw->i2c.CloseChannelAIfOpen();
    hw->i2c.CloseChannelBIfOpen();
    // After this held() is false, so switchOutputsOff does nothing.
    state_.ChannelsReleased = true;
}

}  // namespace vortle::rx
