#include "scanner/SweepSession.h"

#include <cmath>
#include <cstdio>

namespace scanner {

std::string FrequencyField(std::int64_t kHz) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.8lld", static_cast<long long>(kHz));
    return buf;
}

SweepSession::SweepSession(vortle::box::BoxHardware& hw, hw::NimType nimType, platform::Clock& clock, Log log)
    : nim_(nimType),
      log_(std::move(log)),
      path_(hw.demod, &clock, log_, nimType),
      tuning_(hw.demod, hw.tuners, nimType, log_),
      sweep_(path_, clock) {}

bool SweepSession::Prepare(const SweepPlan& plan) {
    ScanCentre c = centre_;
    const auto r = tuning_.TuneCentre(FrequencyField(plan.CentreKHz), FrequencyField(plan.LnbOffsetKHz),
                                      plan.OffsetMinus, plan.CalibrationPPM, c);
    if (r != ScanPathTuning::CentreResult::Tuned) return false;
    centre_ = c;

    SweepGeometry& g = sweep_.Geometry;
    g.ScanWidth = ClampScanWidth(plan.WidthKHz);
    g.ScanStep = plan.ScanStep == 1 ? 1 : 2;
    g.PixelScale = plan.PixelScale;
    g.TunerPreOffset = c.TunerPreOffset;
    g.CentreIF = c.CentreIF;
    const hw::NimProfile& prof = hw::ProfileOf(nim_);
    const std::uint32_t start = g.CentreIF - g.ScanWidth / 2, end = g.CentreIF + g.ScanWidth / 2;
    if (start < prof.tunerLowLimitKHz || end > prof.tunerHighLimitKHz) {
        const auto corr = static_cast<std::int64_t>(std::nearbyint(g.CentreIF * plan.CalibrationPPM / 1e6));
        if (log_)
            log_("Bad start frequency: " + std::to_string(start) + "center freq: " +
                 std::to_string(static_cast<std::int64_t>(g.CentreIF) - corr) + "scan width: " +
                 std::to_string(g.ScanWidth / 2));
        return false;
    }
    g.ComputeBand();
    g.ComputeStep();

    lowSr_ = plan.LowSr.value_or(LowSrForPreset1(g.ScanWidth, g.ScanStep));
    tuning_.SetScanSymbolRate(lowSr_ ? 33 : 66);
    tuning_.ProgramForSweep(lowSr_);
    const Agc2Setting a = Agc2ForWidth(g.ScanWidth / 1000.0, lowSr_);
    agc2Ref_ = a.Ref;
    agc2Coef_ = a.Coef;
    if (plan.WriteAgc2) {
        tuning_.SetAgc2Coef(static_cast<std::uint8_t>(a.Coef));
        tuning_.SetAgc2Ref(static_cast<std::uint8_t>(a.Ref));
    }

    sweep_.NimType = hw::NimNumber(nim_);
    sweep_.Agc2Offset = 616;
    sweep_.ScanTunerFrequency = c.TunerFreqSet;
    sweep_.LNBOffset = c.LNBOffset;
    sweep_.CalibrationPPM = plan.CalibrationPPM;
    sweep_.FineStepWait = g.ScanStep == 1;
    sweep_.Restart();
    return true;
}

}  // namespace scanner
