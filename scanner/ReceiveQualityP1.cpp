/*
 * Reads path 1's carrier offset, derotator limits and symbol rate, and turns them into scan-path
 * texts. Limits and symbol rate each split into a const read half and a text half, which the
 * Affiche methods chain. AfficheCarrierDeviationP1 stores the offset in CarrierOffsetP1, and
 * ShowCarrierLimits compares it with the kept extremes. So the extremes follow the last offset
 * read.
 */
#include "scanner/ReceiveQualityP1.h"

#include <cmath>

#include "common/display/ReceptionDisplay.h"
#include "hwaccess/demod/DemodFormulas.h"
#include "hwaccess/demod/DemodStatus.h"
#include "scanner/ReceiveQuality.h"
#include "scanner/ScannerRegisterAccess.h"

namespace scanner {

namespace vd = vortle::display;

bool ReadCarrierOffsetP1(hw::StvDemod& demod, hw::NimType nimType, std::int32_t& offsetKHz) {
    std::int32_t offset = 0;
    if (!GetCarrierOffsetP(demod, nimType, offset, 0)) return false;
    offsetKHz = vd::CarrierDeviationKHz(offset, nimType);
    return true;
}

ScanPathReadouts::CarrierDeviation ScanPathReadouts::DeviationTexts(std::optional<std::int32_t> offsetKHz,
                                                                    std::int64_t scanTunerFrequencyKHz, double ppm) {
    CarrierDeviation r;
    // The deviation text is made before the check, so a failed read still returns its failure text
    // while read stays false.
    r.deviationText = vd::DeviationFoundText(offsetKHz);
    if (!offsetKHz) return r;
    r.read = true;
    // The calibration is tuner kHz x ppm / 1e6, rounded: 10000000 kHz at 2.5 ppm gives 25, so the
    // true frequency is offset + tuner - 25.
    const auto correction =
        static_cast<std::int64_t>(std::nearbyint(static_cast<double>(scanTunerFrequencyKHz) * ppm / 1000000.0));
    r.trueFrequencyText = vd::KHzText(*offsetKHz + scanTunerFrequencyKHz - correction);
    return r;
}

ScanPathReadouts::CarrierDeviation ScanPathReadouts::AfficheCarrierDeviationP1(hw::NimType nimType,
                                                                               std::int64_t scanTunerFrequencyKHz,
                                                                               double ppm) {
    std::int32_t offset = 0;
    // After a failed read, CarrierOffsetP1 keeps its previous value.
    if (!ReadCarrierOffsetP1(demod_, nimType, offset)) return DeviationTexts(std::nullopt, scanTunerFrequencyKHz, ppm);
    CarrierOffsetP1 = offset;
    return DeviationTexts(offset, scanTunerFrequencyKHz, ppm);
}

ScanPathReadouts::CarrierLimits ScanPathReadouts::AfficheCarrierDeviationLimitP1(hw::NimType nimType) {
    return ShowCarrierLimits(ReadCarrierLimits(nimType));
}

ScanPathReadouts::CarrierLimitWords ScanPathReadouts::ReadCarrierLimits(hw::NimType nimType) const {
    CarrierLimitWords w;
    if (!hw::GetCarrierLimits(demod_, w.up, w.low, 0)) return w;
    w.read = true;
    w.clock = hw::ClockForNim(nimType, demod_.MasterClock, demod_.MasterClockDual);
    return w;
}

ScanPathReadouts::CarrierLimits ScanPathReadouts::ShowCarrierLimits(const CarrierLimitWords& w) {
    CarrierLimits r;
    // The extremes are updated even when the limit registers cannot be read, and a text comes only
    // with a new extreme.
    if (CarrierOffsetP1 < MinDeviationP1) {
        MinDeviationP1 = CarrierOffsetP1;
        r.minDeviationText = std::to_string(MinDeviationP1);
    }
    if (CarrierOffsetP1 > MaxDeviationP1) {
        MaxDeviationP1 = CarrierOffsetP1;
        r.maxDeviationText = std::to_string(MaxDeviationP1);
    }
    if (!w.read) return r;
    r.read = true;
    r.upText = CarrierLimitText(w.up, w.clock);
    r.lowText = CarrierLimitText(w.low, w.clock);
    // The kHz limits change only after a successful read, so a failure leaves the last values in
    // place.
    CFRUpkHzP1 = CarrierLimitKHz(w.up, w.clock);
    CFRLowkHzP1 = CarrierLimitKHz(w.low, w.clock);
    return r;
}

ScanPathReadouts::SymbolRate ScanPathReadouts::AfficheSymbolrateDeviationAndCarrierWidthP1() {
    return SymbolRateTexts(ReadSymbolRate());
}

ScanPathReadouts::SymbolRateWords ScanPathReadouts::ReadSymbolRate() const {
    SymbolRateWords w;
    std::uint8_t b3 = 0, b2 = 0, b1 = 0, b0 = 0;
    w.read = GetSymbolRateP1(demod_, w.rate, w.deviation, b3, b2, b1, b0);
    return w;
}

ScanPathReadouts::SymbolRate ScanPathReadouts::SymbolRateTexts(const SymbolRateWords& w) {
    SymbolRate r;
    // On failure the texts stay empty and read stays false.
    if (!w.read) return r;
    r.read = true;
    const vd::SymbolRateTexts t = vd::SymbolRateDisplay(w.rate, w.deviation, 0.35);
    r.measured = t.measured;
    r.found = t.found;
    r.width = t.width;
    r.deviation = t.deviation;
    return r;
}

}  // namespace scanner
