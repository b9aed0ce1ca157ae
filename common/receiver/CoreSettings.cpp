// The full initialisation's steps that reach the chips and the receiver's state, applied by the core
// through its typed operations: a receiver with no window applies its settings as one with a window
// does. A window only shows the values afterwards (its side runs after the core's in each step).
#include <filesystem>

#include "common/calibration/CalibrationReader.h"
#include "common/display/NumberText.h"
#include "common/receiver/ConstellationCore.h"
#include "common/receiver/ExpertCore.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/ReceiverCore.h"
#include "common/receiver/TuningCore.h"
#include "common/receiver/settings/ReceiverFullInitialisation.h"

namespace vortle::rx {

namespace {

using settings::ReceiverSettings;

class CoreSettingsSteps final : public settings::FullInitialisationWindow {
public:
    explicit CoreSettingsSteps(ReceiverCore& core) : core_(core), st_(core.state()) {}

    // The first-rate flag raised and the roll-off reset before the settings apply.
    void ApplyResets(const ReceiverSettings&) override {
        core_.measurement().RestartLongTermRate();
        st_.RollOffFactor = settings::kRollOffAtInitialisation;
    }

    void ShowPlayerBatch(const ReceiverSettings& s) override { st_.Totalbuffers = s.batch.blocks; }

    void ApplyPanelAndPlayerOptions(const ReceiverSettings& s) override {
        core_.measurement().setRefreshModcod(s.fecRefresh);
        core_.tuning().setDxMode(s.dxMode);
        core_.measurement().chooseRefreshTiming(s.refresh.item);
    }

    // The tuning requests read the calibration from the shared state.
    void ShowCalibration(const ReceiverSettings& s) override { st_.CalibrationPpm = s.calibration.ppm; }

    // The TS cross switch: its box changed (its handler runs on a change), then its register.
    void ApplyTsCrossSwitch(const ReceiverSettings& s) override {
        core_.expert().controls().change("TScroiseBtn", s.tsCrossOn);
        core_.expert().SetTScroise();
    }

    // Each box that changes runs the symbol-rate request, in this order.
    void ApplyPllCorrection(const ReceiverSettings& s) override {
        for (int which : {3, 2, 0, 1}) core_.tuning().setAutoPll(which, s.pllCorrection);
    }

    void ApplySRScanMode(const ReceiverSettings& s) override { core_.tuning().setWideScan(s.wideSRScan); }
    void ApplySRSearchMode(const ReceiverSettings& s) override { core_.tuning().chooseSrSearchMode(s.srSearchItem); }

    // The group's handler runs once, whether the item changed or not.
    void ApplyTsErrorBit(const ReceiverSettings& s) override {
        if (!s.tsErrorBitItem) return;
        ExpertCore& x = core_.expert();
        x.controls().show("RgTSerrorBit", *s.tsErrorBitItem);
        step(x.StepOf(&ExpertCore::setTsErrorBit));
    }

    void ApplyExpertSwitch(const ReceiverSettings& s) override { core_.expert().setExpertOn(s.expertOn); }

    // The FEC mode back to automatic.
    void SelectFecModeAuto(const ReceiverSettings&) override {
        TuningCore& t = core_.tuning();
        t.chooseFecMode(-1);
        t.chooseFecMode(1);
        t.chooseFecMode(0);
    }

    void SelectDvbMode(const ReceiverSettings& s) override {
        for (int item : s.dvbModeSelection) core_.tuning().chooseDvbMode(item);
    }

    void ApplyExternalAutoAndLnbGroup(const ReceiverSettings& s) override {
        st_.Stations.setAutoApplyMessages(s.externalAuto);
        if (s.enableLnbGroup) core_.tuning().setLnbEnabled(true);
    }

    // The display requests (flags only, raised and never lowered here: the start-up starts the
    // displays), the constellation's points emptied, the derotator trace set up again at its next draw, a new tuning announced, the
    // timing-lock level read.
    void ResetConstellationAndTimingLevel(const ReceiverSettings& s) override {
        if (s.externalDisplay) {
            if (s.oled) st_.OledOn = true;
            if (s.digole) {
                st_.DigoleOn = true;
                st_.DigoleSetting = core_.setting("Digole");
            }
        }
        core_.constellation().clearRing();
        st_.DerotTraceReady = false;
        st_.NewTuningFlag = true;
        step(core_.expert().StepOf(&ExpertCore::GetTimingLockDetectLevel));
    }

    void ApplyBasebandGain(const ReceiverSettings& s) override {
        if (!s.basebandGain) return;
        const settings::BasebandGain& g = *s.basebandGain;
        core_.measurement().setAutoGain(g.automatic, Change::IfNew, true);
        if (g.automatic) return;
        ExpertCore& x = core_.expert();
        if (g.trackBarPosition) x.controls().change("TbarBaseBandGain", *g.trackBarPosition);
        if (g.tuner != hw::TunerKind::None) step(x.StepOf(&ExpertCore::writeBaseBandGain));
        if (g.thenSetTScroise) x.SetTScroise();
    }

    void DisableAutoBasebandGain(const ReceiverSettings&) override {
        core_.measurement().setAutoGain(false, Change::IfNew, true);
        core_.measurement().setAutoGainEnabled(false);
    }

    void ApplySymbolRate(const ReceiverSettings& s) override {
        if (!s.symbolRate) return;
        TuningCore& t = core_.tuning();
        t.showSymbolRate(s.symbolRate->fieldText);
        t.setLowSymbolRate(s.symbolRate->lowSymbolRate);
        t.LowSRonoff();
    }

    // The DVB mode applied, then the demodulator's set-up read back into the expert panel.
    void ReadDemodulatorSetupBack(const ReceiverSettings&) override {
        ExpertCore& x = core_.expert();
        core_.tuning().DVBmodeRgClick();
        using E = ExpertCore;
        for (auto read : {&E::getViterbiConfig, &E::getSTV0903AGC1betaAndPWM, &E::getSTV0903AGC1Ref,
                          &E::getSTV0903AGC2Coef, &E::getAGC1Speed, &E::getIQCompensationState})
            step(x.StepOf(read));
        step(core_.measurement().IQmodeStep());
        for (auto read : {&E::GetSFRInit, &E::GetSFRUp, &E::GetSFRLow, &E::GetCFRInc, &E::GetKDIV78, &E::GetVTH78})
            step(x.StepOf(read));
    }

    void ShowMasterClock(const ReceiverSettings& s) override {
        const box::BoxHardware* hw = core_.hardware();
        if (!hw) return;
        const std::uint32_t hz = s.dualMasterClock ? hw->demod.MasterClockDual : hw->demod.MasterClock;
        core_.expert().controls().showText("MasterClockTxt", display::FormatThousands(hz, 0) + " Hz");
    }

    void ApplyRfInput(const ReceiverSettings&) override { core_.tuning().FplugChoiceRgClick(); }

    // Whether the high-resolution counter served or not, the steps after the wait run: the rest of
    // the receiver expects the preset tuned and the read-backs done.
    void Wait20ms() override {
        if (!core_.hardware()) {
            core_.clock().waitMicroseconds(20000);
            return;
        }
        step([](box::BoxHardware* hw) -> BusStepDone {
            if (hw) hw->i2c.WaitMicroseconds(20000);
            return {true, {}};
        });
    }

    void TunePreset1(const ReceiverSettings&) override { core_.tuning().applyFrequencyPreset(1); }

    void ReadTunerSetupBack(const ReceiverSettings&) override {
        ExpertCore& x = core_.expert();
        x.getBaseBandGainOfNim();
        step(x.StepOf(&ExpertCore::getBandWidthOfNim));
        step(x.StepOf(&ExpertCore::getDerotatorSetup));
    }

    void ApplyCaptureErrorTypeAndLayout(const ReceiverSettings&) override { core_.measurement().SetErrorTypeControl(); }

    // No programme chosen.
    void ClearChosenPids(const ReceiverSettings&) override { core_.measurement().chooseProgramPids(0xFFFF, 0xFFFF); }

private:
    // Chip work in its turn: a step of the full initialisation's job when it gathers its steps (a
    // bus thread runs), else made now.
    void step(BusStep s) { core_.tuning().busStep(std::move(s)); }

    ReceiverCore& core_;
    ReceiverState& st_;
};

}  // namespace

void ReceiverCore::RunFullInitialisation(settings::FullInitialisationWindow* window,
                                         const std::filesystem::path& programFolder) {
    settings::FullInitialisationContext ctx;
    ctx.programFolder = programFolder.empty() ? std::filesystem::path(state_.ProgramDirectory) : programFolder;
    // A name that is not one plain file name is refused by the reader (logged, default file read).
    ctx.settingsFileName = state_.SettingsFileName;
    ctx.nimType = state_.NimState;
    ctx.board.v2Class = state_.BoxModel.V2Class;
    ctx.board.v1 = state_.BoxModel.V1;
    ctx.board.pro = state_.BoxModel.Pro;
    ctx.board.pro2 = state_.BoxModel.Pro2;
    ctx.runningInstances = state_.InstanceCount;
    ctx.monitorCount = state_.MonitorCount;
    ctx.debugPanelVisible = debugShown();
    ctx.fields = {tuning().panel().frequencyText, tuning().panel().symbolRateText};
    CoreSettingsSteps steps(*this);
    settings::FullInitialisationWindow none;
    // With a bus thread, everything the settings ask of the chips is one job there, in order.
    const TuningCore::HandlerSteps gathered(tuning());
    fullInit_->Run(ctx, steps, window ? *window : none);
    // A record read ahead serves this run only.
    if (eeprom_) eeprom_->forget();
}

void ReceiverCore::FullInitialisationInTurn(settings::FullInitialisationWindow* window,
                                            const std::filesystem::path& programFolder, std::function<void()> shown) {
    tuning().stepInTurn([this, window, programFolder, shown = std::move(shown)](box::BoxHardware*) -> BusStepDone {
        if (eeprom_) eeprom_->readAhead();
        return {true, [this, window, programFolder, shown](bool) {
                    RunFullInitialisation(window, programFolder);
                    if (shown) shown();
                }};
    });
}

}  // namespace vortle::rx
