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
    r.deviationText = vd::DeviationFoundText(offsetKHz);
    if (!offsetKHz) return r;
    r.read = true;
    const auto correction =
        static_cast<std::int64_t>(std::nearbyint(static_cast<double>(scanTunerFrequencyKHz) * ppm / 1000000.0));
    r.trueFrequencyText = vd::KHzText(*offsetKHz + scanTunerFrequencyKHz - correction);
    return r;
}

ScanPathReadouts::CarrierDeviation ScanPathReadouts::AfficheCarrierDeviationP1(hw::NimType nimType,
                                                                               std::int64_t scanTunerFrequencyKHz,
                                                                               double ppm) {
    std::int32_t offset = 0;
    if (!ReadCarrierOffsetP1(demod_, nimType, offset)) return DeviationTexts(std::nullopt, scanTunerFrequencyKHz, ppm);
    CarrierOffsetP1 = offset;
    return DeviationTexts(offset, scanTunerFrequencyKHz, ppm);
}

ScanPathReadouts::CarrierLimits ScanPathReadouts::AfficheCarrierDeviationLimitP1(hw::NimType nimType) {
    CarrierLimits r;
    if (CarrierOffsetP1 < MinDeviationP1) {
        MinDeviationP1 = CarrierOffsetP1;
        r.minDeviationText = std::to_string(MinDeviationP1);
    }
    if (CarrierOffsetP1 > MaxDeviationP1) {
        MaxDeviationP1 = CarrierOffsetP1;
        r.maxDeviationText = std::to_string(MaxDeviationP1);
    }
    std::int16_t up = 0, low = 0;
    if (!hw::GetCarrierLimits(demod_, up, low, 0)) return r;
    r.read = true;
    const std::uint32_t clock = hw::ClockForNim(nimType, demod_.MasterClock, demod_.MasterClockDual);
    r.upText = CarrierLimitText(up, clock);
    r.lowText = CarrierLimitText(low, clock);
    CFRUpkHzP1 = CarrierLimitKHz(up, clock);
    CFRLowkHzP1 = CarrierLimitKHz(low, clock);
    return r;
}

ScanPathReadouts::SymbolRate ScanPathReadouts::AfficheSymbolrateDeviationAndCarrierWidthP1() {
    SymbolRate r;
    std::uint32_t s = 0;
    std::int32_t d = 0;
    std::uint8_t b3 = 0, b2 = 0, b1 = 0, b0 = 0;
    if (!GetSymbolRateP1(demod_, s, d, b3, b2, b1, b0)) return r;
    r.read = true;
    const vd::SymbolRateTexts t = vd::SymbolRateDisplay(s, d, 0.35);
    r.measured = t.measured;
    r.found = t.found;
    r.width = t.width;
    r.deviation = t.deviation;
    return r;
}

}  // namespace scanner
