// The tuner and LNB controls of both demodulator paths: base-band gain and bandwidth of the tuner
// fitted, the dual STV6120's RF inputs and amplifier outputs, the frequencies the tuners
// synthesised, register dumps, and the LNB supply, 22 kHz tone and F-plug choice of each path.
// The tuner is the one the NIM carries (hw::TunerChip); its scan controls act on the synthesiser
// that serves the scan path, its receive controls on the first one where that is another.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/BusWorker.h"
#include "common/tuning/LnbControl.h"
#include "hwaccess/D2xxI2C.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/tuners/TunerOps.h"
#include "scanner/ReceiveControls.h"

namespace scanner {

class TunerLnb {
public:
    struct Board {
        hw::NimType nimType = hw::NimType::None;
        vortle::tuning::LnbBoardFlags lnb;  // Pro2 or S: two LNB outputs
    };
    TunerLnb(hw::StvDemod& demod, hw::TunerOps& tuners, hw::D2xxI2C& gpio, const Board& board, const double& ppm,
             ReceiveControls& c, ReceiveState& st, ReceiveView& view)
        : demod_(demod), tuners_(tuners), gpio_(gpio), board_(board), ppm_(ppm), c_(c), st_(st), view_(view) {}

    const Board& board() const { return board_; }

    // Operations of the sweep that these handlers call.
    std::function<void()> clearGraphic2;
    // The scan path's tuner pre-offset (kHz) and sweep width (kHz) the displays use.
    std::function<std::int32_t()> ScanTunerPreOffsetKHz;
    std::function<std::int32_t()> ScanWidthKHz;

    // ---- gain and bandwidth ----
    void setBaseBandGain();
    void getBaseBandGain();
    void setBandWidth() { setBandWidth(nullptr); }
    // The same with its register work posted to `bus` in its turn (null, or within bus work under
    // way: made at once); what it read is shown here after, in order.
    void setBandWidth(vortle::BusWorker* bus);
    void getBandWidth();
    // These handlers work on a tuning job's own copy of the controls and state (made on the bus
    // thread and taken into the window when the job is shown): what they read is set at once,
    // not kept for the window's thread (this object is gone by then).
    bool onJobCopy = false;
    // The receive tuner's bandwidth from TBarBandWidth: the receive path's own synthesiser where
    // the tuner has two (STV6120 tuner 1), the tuner of the chosen F plug where the NIM has two
    // tuners; nothing on the others.
    void setReceiveBandWidth();

    // ---- STV6120 paths (the NIMs whose tuner routes the inputs) ----
    void setSTV6120LNAandBandPath();
    void setSTV6120RFinputPath();
    void getSTV6120LNAbandPath();

    // ---- F plug, LNB supply, 22 kHz ----
    void FplugChoiceRgClick() { fplug(false); }
    void scanFplugChoiceRgClick() { fplug(true); }
    void setVoltageLNBClick() { voltage(false); }
    // The same with the supply's write posted to `bus` in its turn (null: made at once); the
    // state takes the supply here at once.
    void setVoltageLNBClick(vortle::BusWorker* bus) { voltage(false, bus); }
    void setScanVoltageLNBClick() { voltage(true); }
    void Switch22kHzOnOffClick() { tone(false); }
    void SwitchScan22kHzOnOffClick() { tone(true); }
    // A path's inputs chosen in their order, each applied by its handler: the F plug (0 A, 1 B)
    // first, whose choice shows the supply and tone stored for that plug on the two-LNB boards;
    // then the LNB supply (0 0 V, 1 13 V, 2 18 V), only while its group is enabled; then the tone
    // (0 OFF, 1 ON).
    void ChooseInputs(bool scan, int fplug, int lnb, int tone);

    // ---- displays ----
    // The frequency display of the tuner the NIM carries (the receive entry's step and the sweep's
    // debug read-out): the scan tuner's frequency read back, and the frequency it was asked for
    // (corrected for the calibration, and for where the sweep puts this chip). A tuner with two
    // synthesisers shows both. A failed read changes nothing.
    void AfficheTunerFrequency();
    // The register dump of the tuner (both tuners where the NIM has two).
    void AfficheContenuTuner();

private:
    const hw::NimProfile& nim() const;
    hw::TunerChip* tuner() const;
    void fplug(bool scan);
    void voltage(bool scan, vortle::BusWorker* bus = nullptr);
    void tone(bool scan);
    void showFrequency(std::uint32_t f, std::int64_t asked);
    // Both bandwidths read back (any thread); what they show left with ShownAfter.
    void readBandWidth(hw::TunerChip& t, int scan);
    // What a read-back shows: at once on a job's copy, else left with ShownAfter.
    void shown(std::function<void()> show, bool logLine = false);
    std::int64_t corrected(std::uint32_t f) const;

    hw::StvDemod& demod_;
    hw::TunerOps& tuners_;
    hw::D2xxI2C& gpio_;
    Board board_;
    const double& ppm_;
    ReceiveControls& c_;
    ReceiveState& st_;
    ReceiveView& view_;
};

}  // namespace scanner
