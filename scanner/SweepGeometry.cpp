/*
 * Holds the arithmetic of the sweep's band. SweepGeometry derives its channel count, its step per
 * sample and its band edges and offsets. CfrBeforeStartHz reads OffsetStartkHz and StepkHz, so
 * ComputeStep and ComputeBand must run first. The free functions turn offsets into shown
 * frequencies and band labels, step the scan width up and down, map widths to UI items and tuner
 * bandwidth positions, and pick an AGC2 pair from a table.
 */
#include "scanner/SweepGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "common/display/NumberText.h"
#include "hwaccess/nim/NimProfile.h"

namespace scanner {

std::int64_t ScanFrequencyShown(const SweepGeometry& g, int nimType, std::int32_t carrierOffsetKHz,
                                std::uint32_t lnbOffsetKHz, std::uint32_t scanTunerKHz, double calibrationPpm) {
    const auto c = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(scanTunerKHz) * calibrationPpm / 1e6));
    const std::int64_t common = static_cast<std::int64_t>(carrierOffsetKHz) + lnbOffsetKHz - c;
    const std::optional<hw::NimType> nim = hw::NimTypeFromNumber(nimType);
    // Dual-path NIMs are shown from the centre minus the pre-offset. Other types are shown from
    // the start plus the pre-offset plus half the width.
    if (nim && hw::ProfileOf(*nim).dualPath) return static_cast<std::int64_t>(g.CentreIF) - g.TunerPreOffset + common;
    return static_cast<std::int64_t>(g.StartIF) + g.TunerPreOffset + g.ScanWidth / 2 + common;
}

BandLabelTexts BandLabelsWithOffset(const SweepGeometry& g, std::uint32_t lnbOffsetKHz, bool offsetMinus,
                                    double calibrationPpm) {
    // The correction here is taken on CentreIF, not on the tuner frequency.
    const auto c = static_cast<std::int64_t>(std::nearbyint(g.CentreIF * calibrationPpm / 1e6));
    const auto text = [&](std::uint32_t x) {
        const std::int64_t v = offsetMinus ? static_cast<std::int64_t>(x) + lnbOffsetKHz - c
                                           : std::llabs(static_cast<std::int64_t>(x) - lnbOffsetKHz - c);
        return vortle::display::FormatThousands(static_cast<double>(v), 0) + " kHz";
    };
    return {text(g.CentreIF), text(g.StartIF), text(g.EndIF)};
}

int SweepGeometry::Channels() const {
    // A PixelScale of zero or less is taken as 1. GraphWidth 534 at scale 2 gives 267 channels.
    return static_cast<int>(std::nearbyint(GraphWidth / (PixelScale > 0 ? PixelScale : 1.0)));
}

int SweepGeometry::Samples() const {
    return static_cast<int>(std::nearbyint(static_cast<double>(Channels()) / std::max(ScanStep, 1)));
}

void SweepGeometry::ComputeStep() {
    // Gives kHz per sample. A step of 2, a width of 6000, GraphWidth 534 and scale 2 give 44.94
    // kHz, and StepkHzInt 45.
    StepkHz = static_cast<double>(ScanStep) * ScanWidth / GraphWidth * PixelScale;
    StepkHzInt = static_cast<std::int32_t>(std::nearbyint(StepkHz));
}

void SweepGeometry::ComputeBand() {
    // A centre of 1,000,000 and a width of 6000 give 997,000 to 1,003,000, with offsets from -3000
    // to 3000 shifted by the pre-offset.
    StartIF = CentreIF - ScanWidth / 2;
    EndIF = StartIF + ScanWidth;
    const auto half = static_cast<std::int32_t>(std::nearbyint(ScanWidth / 2.0));
    OffsetStartkHz = -half - TunerPreOffset;
    OffsetEndkHz = half - TunerPreOffset;
}

std::int32_t SweepGeometry::CfrBeforeStartHz() const {
    // With an offset start of -3000 and a step of 44.94 kHz, this gives -3,044,944 Hz.
    return OffsetStartkHz * 1000 - static_cast<std::int32_t>(std::nearbyint(StepkHz * 1000));
}

std::uint32_t ClampScanWidth(std::uint32_t kHz) { return std::clamp(kHz, kMinScanWidth, kMaxScanWidth); }

// A width that fits no listed range jumps to 60000 before the cap at kMaxScanWidth. That covers
// 30000 and up without wide tuners, and 60000 and up with them. For example, 4500 goes to 5000.
std::uint32_t ScanWidthUp(std::uint32_t w, bool wideTuners) {
    std::uint32_t n;
    if (wideTuners && w >= 30000 && w < 60000)
        n = w + 5000;
    else if (w >= 20000 && w < 30000)
        n = w + 2500;
    else if (w >= 10000 && w < 20000)
        n = w + 2000;
    else if (w >= 5000 && w < 10000)
        n = w + 1000;
    else if (w >= 1000 && w < 5000)
        n = w + 500;
    else if (w < 1000)
        n = w + 250;
    else
        n = 60000;
    return std::min(n, kMaxScanWidth);
}

std::uint32_t ScanWidthDown(std::uint32_t w) {
    if (w > 30000) return w - 5000;
    if (w > 20000) return w - 2500;
    if (w > 10000) return w - 2000;
    if (w > 5000) return w - 1000;
    if (w > 1000) return w - 500;
    if (w > 500) return w - 250;
    // Widths of 500 and under go to 250. A width of 5000 steps down to 4500.
    return 250;
}

int ScanWidthGroupItem(std::uint32_t w) {
    if (w <= 250) return 8;
    if (w <= 500) return 7;
    if (w <= 1000) return 6;
    if (w <= 2000) return 5;
    if (w <= 4000) return 4;
    if (w <= 8000) return 3;
    if (w <= 16000) return 2;
    if (w <= 32000) return 1;
    return 0;
}

bool LowSrForPreset1(std::uint32_t w, int scanStep) {
    if (w <= 2000) return true;
    if (w <= 8000) return scanStep == 1;
    return false;
}

bool LowSrForOtherPresets(std::uint32_t w) { return w <= 500; }

int TunerBandwidthPosition(std::uint32_t w, bool dualPathTypes, int barMax) {
    // Non-dual types count twice the width. Dual at 30000 gives 15, unless barMax is under 11;
    // non-dual at 5000 gives 2.
    const double a = dualPathTypes ? static_cast<double>(w) : 2.0 * w;
    if (a > 8000) {
        const auto b = static_cast<int>(std::nearbyint((a / 1000 - 8) / 2));
        if (barMax < b) return barMax;
        return static_cast<int>(std::nearbyint(a / 1000 * 1.35 / 2 - 5));
    }
    return (w > 5000 && !dualPathTypes) ? 1 : 0;
}

Agc2Setting Agc2ForWidth(double m, bool lowSr) {
    struct Row {
        double from;
        Agc2Setting low, other;
    };
    static const Row rows[] = {{50, {4, 21}, {5, 23}}, {40, {4, 23}, {5, 26}}, {32, {4, 26}, {5, 29}},
                               {25, {4, 29}, {5, 32}}, {15, {4, 32}, {5, 38}}, {7, {4, 41}, {5, 56}},
                               {1, {5, 44}, {5, 56}}};
    // Rows are tried from the widest down, and the first whose start is at most m wins. With m =
    // 30, the 25 row gives {4,29} for low rate, else {5,32}. Values under 1 fall through to the
    // last pair.
    for (const Row& r : rows)
        if (m >= r.from) return lowSr ? r.low : r.other;
    return lowSr ? Agc2Setting{6, 44} : Agc2Setting{5, 59};
}

}  // namespace scanner
