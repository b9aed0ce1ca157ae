/*
 * Turns an asked frequency, LNB offset, symbol rate and ppm calibration into the tuner frequency
 * to program, and turns a found carrier back into IF and frequency texts. PlanTuning is the main
 * path: it computes the IF, applies a narrow-signal pre-offset held at the tuner's low limit, adds
 * the calibration, and checks the result against the NIM's limits. The deviation helpers convert
 * between the asked IF, the tuner's actual frequency and the search offsets. TunerForNim and
 * ProgramTuner choose the NIM's tuner by plug item and write the frequency through TunerOps. The
 * sums use saturating 64-bit arithmetic and are clamped where an int32 is returned.
 */
#include "common/tuning/FrequencyPlan.h"

#include <cmath>
#include <limits>

#include "common/settings/Numbers.h"
#include "common/tuning/TuningMath.h"
#include "hwaccess/tuners/TunerOps.h"

namespace vortle::tuning {

std::optional<std::uint32_t> ParseKHz(std::string_view text) {
    // Decimal only: the whole-number reader also takes "$" and "0x" forms.
    for (char c : text)
        if (c == '$' || c == 'x' || c == 'X') return std::nullopt;
    const auto v = settings::ParseWholeNumber(text);
    if (!v || *v < 0) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

std::uint64_t IntermediateFrequency(std::uint32_t frequencyKHz, std::uint32_t lnbOffsetKHz, bool minusSign) {
    const std::uint64_t f = frequencyKHz, o = lnbOffsetKHz;
    // With the minus sign the result is the distance between the two values: 11000000 with 9750000
    // gives 1250000, and 3800000 with 5150000 gives 1350000.
    if (minusSign) return f > o ? f - o : o - f;
    return f + o;
}

TunerLimits TunerLimitsForNim(hw::NimType nimType) {
    const hw::NimProfile& p = hw::ProfileOf(nimType);
    return {p.tunerLowLimitKHz, p.tunerHighLimitKHz};
}

bool IsNarrowSignal(std::int64_t tunerFrequencyKHz, std::uint32_t symbolRateKs) {
    // Below 900000 kHz, signals up to 4000 kS/s count as narrow; from 900000 kHz, only up to 2400
    // kS/s.
    return tunerFrequencyKHz < 900000 ? symbolRateKs <= 4000 : symbolRateKs <= 2400;
}

std::int64_t CalibrationCorrection(std::int64_t frequencyKHz, double ppm) {
    // 1200000 kHz at 10 ppm gives a correction of 12 kHz; a negative ppm lowers the frequency.
    return RoundToInt64(static_cast<long double>(frequencyKHz) * ppm / 1000000.0L);
}

namespace {

std::string KHzText(std::int64_t v) { return std::to_string(v) + "kHz"; }

std::string BadFrequency(std::int64_t f) { return "Bad frequency: " + std::to_string(f); }

}  // namespace

TuningPlan PlanTuning(const TuningInput& in, const ProgramVariant& variant) {
    TuningPlan p;
    p.ifAsked = IntermediateFrequency(in.frequencyAsked, in.lnbOffset, in.minusSign);
    std::int64_t tf = static_cast<std::int64_t>(p.ifAsked);
    const std::int64_t low = in.limits.low;
    const std::int64_t sr = in.symbolRateKs;

    // The narrow test uses the IF before any pre-offset or calibration.
    p.narrow = IsNarrowSignal(tf, in.symbolRateKs);
    if (p.narrow) {
        // The factor is in Hz per kS/s: at 1000 kS/s the default 500 gives pre = -500000 Hz, a
        // step of -500 kHz.
        int factor = 500;
        const bool tiers = hw::ProfileOf(in.nimType).narrowPreOffsetTiers;
        if (tiers && variant.preOffsetTier1500 && sr <= 100) factor = 1500;
        else if (tiers && sr <= 250) factor = 800;
        std::int64_t pre = -factor * sr;
        p.offsetBarPosition = sr == 0 ? 0 : -factor;
        // This refusal returns before the calibration and the final range check.
        if (tf < low) {
            // Already below the tuner's range: moving it further down cannot help, and pulling
            // it up to the limit would tune somewhere the operator did not ask for.
            p.refused = true;
            p.refusal = BadFrequency(tf);
            p.tunerFrequency = tf;
            p.preOffsetHz = static_cast<std::int32_t>(pre);
            p.freqOffsetText = KHzText(RoundToInt64(pre / 1000.0L));
            return p;
        }
        const std::int64_t step = RoundToInt64(pre / 1000.0L);
        // Only a downward step moves tf; a zero symbol rate gives a zero step and leaves tf
        // unchanged.
        if (step < 0) {
            if (tf + step >= low) {
                tf += step;
            } else {
                // When the full step would pass the low limit, tf stops at low and pre shrinks to
                // match: 200 kHz above low gives pre = -200000 Hz.
                pre = (low - tf) * 1000;
                tf = low;
            }
        }
        p.preOffsetHz = static_cast<std::int32_t>(pre);
        p.freqOffsetText = KHzText(RoundToInt64(pre / 1000.0L));
    } else {
        p.offsetBarPosition = 0;
        p.preOffsetHz = 0;
        p.freqOffsetText = "000kHz";
    }

    // A calibration too large for the arithmetic saturates, and the range check below refuses it.
    tf = SaturatingAdd(tf, CalibrationCorrection(tf, in.ppm));
    p.tunerFrequency = tf;
    // The range check runs on the calibrated frequency, so a plan that passed the pre-offset step
    // can still be refused here.
    if (tf < 0 || tf < low || tf > static_cast<std::int64_t>(in.limits.high)) {
        p.refused = true;
        p.refusal = BadFrequency(tf);
    }
    return p;
}

std::int32_t DeviationAfterTuning(std::uint64_t ifAsked, double ppm, std::int64_t tunerActualKHz) {
    const auto ifk = static_cast<std::int64_t>(ifAsked);
    // This computes (IF + calibration) - actual: IF 1200000 at 10 ppm with the tuner at 1199500
    // gives 512 kHz.
    return ClampToInt32(SaturatingSub(SaturatingAdd(ifk, CalibrationCorrection(ifk, ppm)), tunerActualKHz));
}

SearchDeviation DeviationForSearch(std::uint64_t ifAsked, std::int64_t tunerActualKHz, double ppm, hw::NimType nimType) {
    const auto ifk = static_cast<std::int64_t>(ifAsked);
    std::int64_t d = SaturatingSub(ifk, tunerActualKHz);
    // The offset is negated on NIMs whose profile says so, before both returned values are derived
    // from it.
    if (hw::ProfileOf(nimType).carrierOffsetNegated()) d = SaturatingSub(0, d);
    const std::int64_t r = CalibrationCorrection(ifk, ppm);
    // The first value is -d - r and the second is d - r: IF 1200000, tuner 1199500 and 0 ppm give
    // -500 and 500.
    return {ClampToInt32(SaturatingSub(SaturatingSub(0, d), r)), ClampToInt32(SaturatingSub(d, r))};
}

// Integer division truncates toward zero, so -1500 Hz reads "-1kHz", while PlanTuning's texts
// round.
std::string PreOffsetSearchText(std::int32_t preOffsetHz) { return KHzText(preOffsetHz / 1000); }

std::int64_t FoundIntermediateFrequency(std::int32_t carrierDeviationKHz, std::uint32_t tunerReadKHz,
                                        std::uint64_t ifAsked, double ppm) {
    const auto ifk = static_cast<std::int64_t>(ifAsked);
    // This undoes DeviationAfterTuning: deviation plus the tuner's read-back frequency, minus the
    // calibration of the asked IF.
    return SaturatingSub(static_cast<std::int64_t>(carrierDeviationKHz) + tunerReadKHz, CalibrationCorrection(ifk, ppm));
}

std::optional<std::string> CopiedFrequencyText(std::int64_t foundIF, std::uint32_t lnbOffset, bool minusSign) {
    // A result below zero gives no text; otherwise it is formatted by FormatZeroPadded with width
    // 8.
    const std::int64_t f = minusSign ? SaturatingAdd(foundIF, lnbOffset) : SaturatingSub(foundIF, lnbOffset);
    if (f < 0) return std::nullopt;
    return settings::FormatZeroPadded(f, 8);
}

AdaptedOffset AdaptOffset(std::uint32_t frequencyAsked, std::int64_t foundIF) {
    // The flag is true when the asked frequency is at or above the found IF, and the text always
    // carries the magnitude: asked 1250000 with found 1251000 gives false and 1000.
    const std::int64_t d = SaturatingSub(static_cast<std::int64_t>(frequencyAsked), foundIF);
    if (d >= 0) return {true, settings::FormatZeroPadded(d, 8)};
    return {false, settings::FormatZeroPadded(SaturatingSub(0, d), 8)};
}

std::optional<int> LnaGainEstimate(hw::NimType nimType, std::int64_t f) {
    auto step = [f](int top, int span, std::int64_t base, std::int64_t width) {
        // A straight line in frequency: with top 30, span 10, base 950000 and width 1200000, f =
        // 1550000 gives 30 - 5 = 25.
        return top - static_cast<int>(RoundToInt64(static_cast<long double>(span) * (f - base) / width));
    };
    const auto& line = hw::ProfileOf(nimType).lnaGain;
    // A NIM whose profile has no gain line gives no estimate.
    if (!line) return std::nullopt;
    return step(line->top, line->span, line->baseKHz, line->widthKHz);
}

TunerChoice TunerForNim(hw::NimType nimType, int fplugItem) {
    const hw::NimProfile& p = hw::ProfileOf(nimType);
    // A NIM without a tuner gets the default choice, which ProgramTuner then skips.
    if (!p.hasTuner()) return {};
    const std::size_t plug = p.tunerOfPlug(fplugItem);
    // The log lines always come from the receiver's wording, whichever program calls this.
    const hw::NimWording& w = p.Wording(hw::Program::Receiver);
    return {p.tuners[plug].kind, p.tuners[plug].address, std::string(w.tunerWrittenLines[plug]),
            std::string(w.tunerWriteFailedLines[plug])};
}

TunerWriteResult ProgramTuner(hw::TunerOps& ops, hw::NimType nimType, int fplugItem, std::uint32_t frequencyKHz) {
    const TunerChoice c = TunerForNim(nimType, fplugItem);
    TunerWriteResult r;
    hw::TunerChip* tuner = ops.TunerOf(nimType);
    // When the NIM has no tuner kind or TunerOps has no chip for it, the result stays not
    // attempted, with no log line.
    if (c.kind == hw::TunerKind::None || !tuner) return r;
    r.attempted = true;
    // WriteFrequency fills actualKHz, which DeviationAfterTuning and DeviationForSearch take as
    // the tuner's actual frequency.
    r.ok = tuner->WriteFrequency(c.address, frequencyKHz, r.actualKHz);
    r.logLine = r.ok ? c.okLine : c.failLine;
    return r;
}

}  // namespace vortle::tuning
