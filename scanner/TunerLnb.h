// The tuner and LNB controls of both demodulator paths: base-band gain and bandwidth of the tuner
// fitted, the dual STV6120's RF inputs and amplifier outputs, the frequencies the tuners
// synthesised, register dumps, and the LNB supply, 22 kHz tone and F-plug choice of each path.
// Every operation looks at the NIM type first and calls the routine of the chip fitted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/tuning/LnbControl.h"
#include "hwaccess/D2xxI2C.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/tuners/TunerOps.h"
#include "scanner/ReceiveControls.h"

namespace scanner {

// Bandwidth in MHz of a bar position: 2p + 10 (2p + 12 on the STV6111).
constexpr int BandwidthOfBar(int position, bool stv6111) { return position * 2 + (stv6111 ? 12 : 10); }

class TunerLnb {
public:
    struct Board {
        hw::NimType nimType = hw::NimType::None;
        vortle::tuning::LnbBoardFlags lnb;  // Pro2 or S: two LNB outputs
    };
    TunerLnb(hw::StvDemod& demod, hw::TunerOps& tuners, hw::D2xxI2C& gpio, const Board& board, const double& ppm,
             ReceiveControls& c, ReceiveState& st, ReceiveView& view)
        : demod_(demod), tuners_(tuners), gpio_(gpio), board_(board), ppm_(ppm), c_(c), st_(st), view_(view) {}

    // Operations of the sweep that these handlers call.
    std::function<void()> clearGraphic2;
    // The scan path's tuner pre-offset (kHz) and sweep width (kHz) the displays use.
    std::function<std::int32_t()> ScanTunerPreOffsetKHz;
    std::function<std::int32_t()> ScanWidthKHz;

    // ---- gain and bandwidth ----
    void setBaseBandGain();
    void getBaseBandGain();
    void setBandWidth();
    void getBandWidth();
    // The receive tuner's bandwidth from TBarBandWidth: STV6120 tuner 1 (NIM types 5 and 6), the
    // STV6111 of the chosen F plug (type 7); other types nothing.
    void setReceiveBandWidth();

    // ---- STV6120 paths (NIM types 5 and 6) ----
    void setSTV6120LNAandBandPath();
    void setSTV6120RFinputPath();
    void getSTV6120LNAbandPath();

    // ---- F plug, LNB supply, 22 kHz ----
    void FplugChoiceRgClick() { fplug(false); }
    void scanFplugChoiceRgClick() { fplug(true); }
    void setVoltageLNBClick() { voltage(false); }
    void setScanVoltageLNBClick() { voltage(true); }
    void Switch22kHzOnOffClick() { tone(false); }
    void SwitchScan22kHzOnOffClick() { tone(true); }

    // ---- displays ----
    // The frequency display of the tuner the NIM carries (the receive entry's step).
    void AfficheTunerFrequency();
    // The sweep's debug read-out of the tuner by NIM type: 1 and 4 STV6110, 2 STV6111, 5 and 6
    // both STV6120 synthesisers, 7 the STV6111 at 0xC0; other types nothing.
    void AfficheScanTunerFrequency();
    void AfficheSTV6110Frequency();
    void AfficheSTB6100Frequency();
    void AfficheSTV6111Frequency();
    void AfficheSTV6111AFrequency();
    void AfficheSTV6120Frequency1and2();
    // The register dump of the tuner the NIM carries.
    void AfficheContenuTuner();

private:
    bool stv6120() const;
    bool stv6111() const;
    void fplug(bool scan);
    void voltage(bool scan);
    void tone(bool scan);
    void showFrequency(std::uint32_t f, std::int64_t asked);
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
