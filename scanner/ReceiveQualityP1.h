// The carrier and symbol-rate readouts of path 1 (the scan path), twins of the receive path's:
// the sweep and the scan-path controls call them and show the texts they return on their own
// labels. A readout whose registers cannot be read returns no values and changes no state (the
// carrier deviation returns its failure text "????").
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "hwaccess/StvDemod.h"
#include "hwaccess/nim/NimProfile.h"

namespace scanner {

// The derotator offset of path 1 as the chip holds it, in kHz with the sign of the NIM type
// (negated for types 2, 5, 6, 7); false when the registers cannot be read.
bool ReadCarrierOffsetP1(hw::StvDemod& demod, hw::NimType nimType, std::int32_t& offsetKHz);

class ScanPathReadouts {
public:
    explicit ScanPathReadouts(hw::StvDemod& demod) : demod_(demod) {}

    struct CarrierDeviation {
        bool read = false;
        std::string deviationText;      // ScanDeviationTrouv_eTxt: "<offset> kHz" or "????"
        std::string trueFrequencyText;  // ScanTrueFreqtxt: offset + tuner - calibration + " kHz"
    };
    // The carrier offset of path 1 (negated for NIM types 2, 5, 6, 7) kept in CarrierOffsetP1, and
    // the frequency of the carrier under the scan tuner.
    CarrierDeviation AfficheCarrierDeviationP1(hw::NimType nimType, std::int64_t scanTunerFrequencyKHz, double ppm);
    // The texts of an offset read (none: the read failed) for a scan tuner frequency and a
    // calibration.
    static CarrierDeviation DeviationTexts(std::optional<std::int32_t> offsetKHz, std::int64_t scanTunerFrequencyKHz,
                                           double ppm);

    struct CarrierLimits {
        bool read = false;
        std::optional<std::string> minDeviationText;  // scan_MinDeviationTxt, when a new minimum
        std::optional<std::string> maxDeviationText;  // scan_MaxDeviationTxt, when a new maximum
        std::string upText, lowText;                  // ScanCFRupTxt, ScanCFRlowTxt
    };
    // The extremes of CarrierOffsetP1 first, then CFRUP and CFRLOW of path 1 with the master
    // clock of the NIM type, kept in kHz in CFRUpkHzP1 and CFRLowkHzP1.
    CarrierLimits AfficheCarrierDeviationLimitP1(hw::NimType nimType);
    // The same in two halves: the registers read (any thread; changes nothing here), then the
    // extremes and the texts from what was read.
    struct CarrierLimitWords {
        bool read = false;
        std::int16_t up = 0, low = 0;
        std::uint32_t clock = 0;
    };
    CarrierLimitWords ReadCarrierLimits(hw::NimType nimType) const;
    CarrierLimits ShowCarrierLimits(const CarrierLimitWords& w);

    struct SymbolRate {
        bool read = false;
        std::string measured, found, width, deviation;  // ScanstSRlu, ScanSRtrouveTxt, ScanCarrierWidthTxt,
                                                        // ScanstDeviationSymbolrate
    };
    SymbolRate AfficheSymbolrateDeviationAndCarrierWidthP1();
    // The same in two halves: the registers read (any thread), then the texts.
    struct SymbolRateWords {
        bool read = false;
        std::uint32_t rate = 0;
        std::int32_t deviation = 0;
    };
    SymbolRateWords ReadSymbolRate() const;
    static SymbolRate SymbolRateTexts(const SymbolRateWords& w);

    // The extremes start again at the derotator's limits (the sweep geometry does this).
    void ResetDeviationExtremes(std::int32_t minKHz, std::int32_t maxKHz) {
        MinDeviationP1 = minKHz;
        MaxDeviationP1 = maxKHz;
    }

    std::int32_t CarrierOffsetP1 = 0;  // kHz
    std::int32_t MinDeviationP1 = 0, MaxDeviationP1 = 0;
    std::int64_t CFRUpkHzP1 = 0, CFRLowkHzP1 = 0;

private:
    hw::StvDemod& demod_;
};

}  // namespace scanner
