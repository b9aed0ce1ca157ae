// The full initialisation's window side when the core's part runs on a thread of its own (the
// start-up's, the NIM reset's): each step's values are shown by the window's view on the window's
// thread, handed there by `hand` (the core's thread waiting until it ran).
#pragma once

#include <functional>

#include "common/receiver/settings/ReceiverFullInitialisation.h"

namespace receiver {

// Every override hands the same call to the wrapped view through `hand`, so a
// FullInitialisationWindow step called on the core's thread runs on the window's thread while the
// caller waits.
class HandedOverView final : public vortle::settings::FullInitialisationWindow {
public:
    // Runs a step on the window's thread and returns once it ran there.
    using Hand = std::function<void(const std::function<void()>&)>;
    using ReceiverSettings = vortle::settings::ReceiverSettings;

    // The view is held by reference and must outlive this object; `hand` must run the step and
    // return only afterwards.
    HandedOverView(Hand hand, vortle::settings::FullInitialisationWindow& view) : hand_(std::move(hand)), view_(view) {}

    // The lambda captures `v` and `this` by reference, which holds only because `hand` returns
    // after the step ran; a hand that queued the step and returned at once would leave it reading
    // a dead reference.
    void ApplyResets(const ReceiverSettings& v) override { hand([&] { view_.ApplyResets(v); }); }
    void ShowPlayerBatch(const ReceiverSettings& v) override { hand([&] { view_.ShowPlayerBatch(v); }); }
    void ShowCallSign(const ReceiverSettings& v) override { hand([&] { view_.ShowCallSign(v); }); }
    void ApplyEnglishCaptions(const ReceiverSettings& v) override { hand([&] { view_.ApplyEnglishCaptions(v); }); }
    void ShowStationFieldsAndPresetCaptions(const ReceiverSettings& v) override {
        hand([&] { view_.ShowStationFieldsAndPresetCaptions(v); });
    }
    void ApplyPanelAndPlayerOptions(const ReceiverSettings& v) override {
        hand([&] { view_.ApplyPanelAndPlayerOptions(v); });
    }
    void ShowCalibration(const ReceiverSettings& v) override { hand([&] { view_.ShowCalibration(v); }); }
    void ApplyTsCrossSwitch(const ReceiverSettings& v) override { hand([&] { view_.ApplyTsCrossSwitch(v); }); }
    void ApplyPllCorrection(const ReceiverSettings& v) override { hand([&] { view_.ApplyPllCorrection(v); }); }
    void ApplySRScanMode(const ReceiverSettings& v) override { hand([&] { view_.ApplySRScanMode(v); }); }
    void ApplySRSearchMode(const ReceiverSettings& v) override { hand([&] { view_.ApplySRSearchMode(v); }); }
    void ApplyWebSwitch(const ReceiverSettings& v) override { hand([&] { view_.ApplyWebSwitch(v); }); }
    void ApplyRecordSwitch(const ReceiverSettings& v) override { hand([&] { view_.ApplyRecordSwitch(v); }); }
    void ApplyTsErrorBit(const ReceiverSettings& v) override { hand([&] { view_.ApplyTsErrorBit(v); }); }
    void ApplyExpertSwitch(const ReceiverSettings& v) override { hand([&] { view_.ApplyExpertSwitch(v); }); }
    void ApplyDualScreen(const ReceiverSettings& v) override { hand([&] { view_.ApplyDualScreen(v); }); }
    // The only override with a result: it is written into a local on the window's thread and read
    // here once `hand` has returned, so it needs no other synchronisation than that wait.
    std::optional<vortle::settings::WindowRoom> PositionRoom() override {
        std::optional<vortle::settings::WindowRoom> room;
        hand([&] { room = view_.PositionRoom(); });
        return room;
    }
    void PlaceWindow(const ReceiverSettings& v) override { hand([&] { view_.PlaceWindow(v); }); }
    void ApplyVideoMode(const ReceiverSettings& v) override { hand([&] { view_.ApplyVideoMode(v); }); }
    void SelectFecModeAuto(const ReceiverSettings& v) override { hand([&] { view_.SelectFecModeAuto(v); }); }
    void SelectDvbMode(const ReceiverSettings& v) override { hand([&] { view_.SelectDvbMode(v); }); }
    void ApplyExternalAutoAndLnbGroup(const ReceiverSettings& v) override {
        hand([&] { view_.ApplyExternalAutoAndLnbGroup(v); });
    }
    void ResetConstellationAndTimingLevel(const ReceiverSettings& v) override {
        hand([&] { view_.ResetConstellationAndTimingLevel(v); });
    }
    void ApplyBasebandGain(const ReceiverSettings& v) override { hand([&] { view_.ApplyBasebandGain(v); }); }
    void DisableAutoBasebandGain(const ReceiverSettings& v) override {
        hand([&] { view_.DisableAutoBasebandGain(v); });
    }
    void ApplySymbolRate(const ReceiverSettings& v) override { hand([&] { view_.ApplySymbolRate(v); }); }
    void ReadDemodulatorSetupBack(const ReceiverSettings& v) override {
        hand([&] { view_.ReadDemodulatorSetupBack(v); });
    }
    void ForgetCarrierOffsetBytes(const ReceiverSettings& v) override {
        hand([&] { view_.ForgetCarrierOffsetBytes(v); });
    }
    void ShowMasterClock(const ReceiverSettings& v) override { hand([&] { view_.ShowMasterClock(v); }); }
    void ApplyRfInput(const ReceiverSettings& v) override { hand([&] { view_.ApplyRfInput(v); }); }
    void TunePreset1(const ReceiverSettings& v) override { hand([&] { view_.TunePreset1(v); }); }
    void ReadTunerSetupBack(const ReceiverSettings& v) override { hand([&] { view_.ReadTunerSetupBack(v); }); }
    void ApplyCaptureErrorTypeAndLayout(const ReceiverSettings& v) override {
        hand([&] { view_.ApplyCaptureErrorTypeAndLayout(v); });
    }
    void ClearChosenPids(const ReceiverSettings& v) override { hand([&] { view_.ClearChosenPids(v); }); }
    void CloseMeasurementLog(const ReceiverSettings& v) override { hand([&] { view_.CloseMeasurementLog(v); }); }
    void ApplyMeasurementLogSwitch(const ReceiverSettings& v) override {
        hand([&] { view_.ApplyMeasurementLogSwitch(v); });
    }
    // The 20 ms wait itself runs on the window's thread, and the core's thread is blocked for that
    // time as well.
    void Wait20ms() override { hand([&] { view_.Wait20ms(); }); }

private:
    void hand(const std::function<void()>& step) { hand_(step); }
    // Calling an empty std::function throws std::bad_function_call, so every step needs a
    // non-empty Hand.
    Hand hand_;
    vortle::settings::FullInitialisationWindow& view_;
};

}  // namespace receiver
