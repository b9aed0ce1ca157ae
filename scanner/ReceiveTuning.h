// The road of one tuning request on the receive path (path 2): the frequency entry with its LNB
// offset, the symbol-rate entry, the tuner pre-offset for narrow signals, the calibration, the
// tuner limits and write, and the carrier search with its register values by symbol-rate band;
// also the low-symbol-rate switch of both paths and the derotator re-search. The arithmetic and
// the search sequences are the shared tuning session's, run with the scanner's variant.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/session/TuningSession.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/tuners/TunerOps.h"
#include "platform/Clock.h"
#include "scanner/ReceiveControls.h"
#include "scanner/ReceiveDemod.h"
#include "scanner/TunerLnb.h"

namespace scanner {

class ReceiveTuning {
public:
    struct Box {
        hw::NimType nimType = hw::NimType::None;
    };
    ReceiveTuning(hw::StvDemod& demod, hw::TunerOps& tuners, platform::Clock& clock, const Box& box, const double& ppm,
                  ReceiveControls& c, ReceiveState& st, ReceiveView& view, ReceiveDemod& settings, TunerLnb& tunerLnb);

    // Operations of the other concerns that the tuning calls (each may stay unset).
    std::function<void()> VLC_btnStopClick;                             // player
    std::function<void()> Activate_modcod_FullP2;                       // quality
    std::function<void()> OptimiseParametresP2;                         // quality
    std::function<void()> AfficheSymbolrateDeviationAndCarrierWidthP2;  // quality
    std::function<void()> ButtonGetPidSwitched;                         // stream intake
    std::function<void()> ResetBlockAlignment;                          // stream intake's three counters
    // The scan path's symbol rate (S/s) and its entry text, then its handlers.
    std::function<void(std::uint32_t, const std::string&)> SetScanSymbolRate;
    std::function<void()> ScanmskSymbolRateChange;
    std::function<void()> ScanAGCmodeRgClickP1;
    std::function<void()> readScanDMDCFGMDbtnClick;
    // Path 1's debug view: whether it is shown, and its DEMOD and master-clock read-backs (false
    // when the read failed).
    std::function<bool()> scanDebugVisible;
    std::function<bool()> AfficheDemodAndMasterClockP1;

    // Entry handlers.
    void mskFrequencyPrepareChangeP2();
    void mskSymbolRatePrepareChangeP2();
    void mskFrequencyChangeP2();
    void OffsetSignBtnClickP2();
    void mskSymbolRateChangeP2();
    void LowSRonoff();
    // The search.
    void OffsetFrequencyChangeP2(std::int32_t offsetKHz);
    void StartSearchClickP2();
    void OneSearchClickP2();

    // A station of the sweep, or any carrier, received on path 2: the frequency ("%.8d"), the
    // symbol rate ("%.5d") and, when given, the LNB offset text go into the entry fields, then
    // the symbol-rate entry re-tunes.
    void DetectStation(std::uint32_t frequencyKHz, std::uint32_t symbolRateKs, const std::string* lnbOffsetText = nullptr);

private:
    class Hooks;
    vortle::tuning::SearchInputs searchInputs() const;
    void frequencyRequest();

    hw::StvDemod& demod_;
    hw::TunerOps& tuners_;
    platform::Clock& clock_;
    Box box_;
    const double& ppm_;
    ReceiveControls& c_;
    ReceiveState& st_;
    ReceiveView& view_;
    ReceiveDemod& settings_;
    TunerLnb& tunerLnb_;
    vortle::session::TuningSession session_;
};

}  // namespace scanner
