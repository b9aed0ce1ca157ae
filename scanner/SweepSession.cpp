/*
 * Turns a SweepPlan into a tuned, programmed scan path and a sweep geometry, then hands both to
 * the BandSweep. Program does the register work and returns a Prepared value without touching the
 * sweep. Take copies that value into the sweep on the thread that owns it, and Prepare runs the
 * two in order. programmed_ keeps the centre Program last tuned, so a plan with Retune off reuses
 * it. PassStart builds the bus work that puts the tuner back before each pass.
 */
#include "scanner/SweepSession.h"

#include <cmath>
#include <cstdio>

namespace scanner {

// The precision on an integer zero-pads to at least eight digits, so 9750000 becomes "09750000".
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

bool SweepSession::Prepare(const SweepPlan& plan) { return Take(Program(plan, sweep_.Geometry)); }

SweepSession::Prepared SweepSession::Program(const SweepPlan& plan, SweepGeometry base) {
    Prepared p;
    p.WidthKHz = plan.WidthKHz;
    p.CalibrationPPM = plan.CalibrationPPM;
    p.Geometry = base;
    ScanCentre c = programmed_;
    // The tuner is written only when the plan asks for it or nothing has been tuned yet. If tuning
    // fails, p returns with Tuned false and programmed_ unchanged.
    if (plan.Retune || programmed_.TunerFreqSet == 0) {
        const auto r = tuning_.TuneCentre(FrequencyField(plan.CentreKHz), FrequencyField(plan.LnbOffsetKHz),
                                          plan.OffsetMinus, plan.CalibrationPPM, c);
        if (r != ScanPathTuning::CentreResult::Tuned) return p;
        programmed_ = c;
    }
    p.Tuned = true;
    p.Centre = c;

    SweepGeometry& g = p.Geometry;
    g.ScanWidth = ClampScanWidth(plan.WidthKHz);
    // Any step other than 1, including 0 or 3, becomes 2.
    g.ScanStep = plan.ScanStep == 1 ? 1 : 2;
    g.PixelScale = plan.PixelScale;
    g.TunerPreOffset = c.TunerPreOffset;
    g.CentreIF = c.CentreIF;
    const hw::NimProfile& prof = hw::ProfileOf(nim_);
    // The band edges are CentreIF plus or minus half the width. For example, CentreIF 1000000 with
    // width 6000 gives 997000 to 1003000.
    const std::uint32_t start = g.CentreIF - g.ScanWidth / 2, end = g.CentreIF + g.ScanWidth / 2;
    if (start < prof.tunerLowLimitKHz || end > prof.tunerHighLimitKHz) {
        // The logged centre has the calibration taken off. At 1000000 kHz and 2 ppm the correction
        // is 2, so the log shows 999998.
        const auto corr = static_cast<std::int64_t>(std::nearbyint(g.CentreIF * plan.CalibrationPPM / 1e6));
        if (log_)
            log_("Bad start frequency: " + std::to_string(start) + "center freq: " +
                 std::to_string(static_cast<std::int64_t>(g.CentreIF) - corr) + "scan width: " +
                 std::to_string(g.ScanWidth / 2));
        return p;
    }
    g.ComputeBand();
    g.ComputeStep();

    p.LowSr = plan.LowSr.value_or(LowSrForPreset1(g.ScanWidth, g.ScanStep));
    if (plan.ProgramPath) {
        tuning_.SetScanSymbolRate(p.LowSr ? 33 : 66);
        tuning_.ProgramForSweep(p.LowSr);
    }
    // The width is passed in MHz, so 6000 kHz becomes 6.0.
    p.Agc2 = Agc2ForWidth(g.ScanWidth / 1000.0, p.LowSr);
    if (plan.WriteAgc2) {
        tuning_.SetAgc2Coef(static_cast<std::uint8_t>(p.Agc2.Coef));
        tuning_.SetAgc2Ref(static_cast<std::uint8_t>(p.Agc2.Ref));
    }
    p.Ready = true;
    return p;
}

std::function<void()> SweepSession::PassStart(bool lowSr) {
    const hw::NimProfile& nim = hw::ProfileOf(nim_);
    // centre_ is set only by Take, so no work is returned before a band has been taken.
    if (centre_.TunerFreqAsked == 0) return {};
    if (nim.dualPath) {
        // The dual-tuner board: the receive path may have taken the sweep's tuner (that of plug A)
        // while the sweep was stopped; the sweep's own path stayed as it was.
        if (!nim.receiveTakesSweepTuner(0) && !nim.receiveTakesSweepTuner(1)) return {};
        // The closure holds a pointer to tuning_, so the session must outlive it. The asked
        // frequency is captured now, not when the closure runs.
        return [t = &tuning_, asked = centre_.TunerFreqAsked] {
            std::uint32_t set = 0;
            t->WriteScanTuner(asked, set);
        };
    }
    return [t = &tuning_, asked = centre_.TunerFreqAsked, lowSr] {
        t->SetScanSymbolRate(t->ScanSymbolRateKs());
        t->ProgramForSweep(lowSr);
        std::uint32_t set = 0;
        t->WriteScanTuner(asked, set);
    };
}

bool SweepSession::Take(const Prepared& p) {
    SweepGeometry& g = sweep_.Geometry;
    // The asked width is stored even when tuning failed.
    g.ScanWidth = p.WidthKHz;
    if (!p.Tuned) return false;
    centre_ = p.Centre;
    g.ScanWidth = p.Geometry.ScanWidth;
    g.ScanStep = p.Geometry.ScanStep;
    g.PixelScale = p.Geometry.PixelScale;
    g.TunerPreOffset = p.Geometry.TunerPreOffset;
    g.CentreIF = p.Geometry.CentreIF;
    // When tuned but not Ready, only the centre and the band's place are kept, and the sweep is
    // not restarted.
    if (!p.Ready) return false;
    g = p.Geometry;
    lowSr_ = p.LowSr;
    agc2Ref_ = p.Agc2.Ref;
    agc2Coef_ = p.Agc2.Coef;
    sweep_.NimType = hw::NimNumber(nim_);
    sweep_.Agc2Offset = 616;
    sweep_.ScanTunerFrequency = p.Centre.TunerFreqSet;
    sweep_.LNBOffset = p.Centre.LNBOffset;
    sweep_.CalibrationPPM = p.CalibrationPPM;
    // The fine-step wait applies only to a step of 1.
    sweep_.FineStepWait = g.ScanStep == 1;
    sweep_.Restart();
    return true;
}

}  // namespace scanner
