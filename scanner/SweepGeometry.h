// How the band sweep covers the band: its width, step, the kHz per sample, the derotator offsets
// of the first and last sample, and the settings that follow from the width (width ladder, the
// "Width" group item, the "Low SR" rule, the tuner bandwidth, the AGC coefficients). Plain
// arithmetic, free of widgets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/scanner/ScannerSettings.h"

namespace scanner {

// Channels of the three bar spectra at the design size.
inline constexpr int kSpectrumChannelCount[3] = {96, 96, 75};
inline constexpr int kScanGraphWidth = 267;  // design width of the scan graph, one pixel per channel
inline constexpr int kScanGraphHeight = 128;

inline constexpr std::uint32_t kMinScanWidth = kMinSweepWidth;
inline constexpr std::uint32_t kMaxScanWidth = kMaxSweepWidth;

struct SweepGeometry {
    std::uint32_t ScanWidth = 6000;  // kHz
    int ScanStep = 2;                // channels per sample
    double PixelScale = 1.0;
    int GraphWidth = kScanGraphWidth;  // pixels
    double StepkHz = 0;
    std::int32_t StepkHzInt = 0;
    std::int32_t TunerPreOffset = 0;  // kHz
    std::uint32_t CentreIF = 0;
    std::uint32_t StartIF = 0;
    std::uint32_t EndIF = 0;
    std::int32_t OffsetStartkHz = 0;
    std::int32_t OffsetEndkHz = 0;

    // Round(graph width / PixelScale).
    int Channels() const;
    // Channels / ScanStep, rounded.
    int Samples() const;
    // StepkHz = ScanStep x ScanWidth / graph width x PixelScale, and its rounded value.
    void ComputeStep();
    // StartIF/EndIF around CentreIF, the derotator offsets of the band edges (-+Round(W / 2) -
    // TunerPreOffset).
    void ComputeBand();
    // The derotator offset (Hz) one sample before the band start: the next sweep tick lands on
    // the first sample.
    std::int32_t CfrBeforeStartHz() const;
};

// The band's centre, start and end as the dish sees them, "%.0n kHz": with the offset sign "-"
// X + LNB offset - c, with "+" |X - LNB offset - c|, for X = CentreIF, StartIF, EndIF and c the
// crystal correction of the centre, Round(CentreIF x ppm / 10^6).
struct BandLabelTexts {
    std::string Centre, Start, End;
};
BandLabelTexts BandLabelsWithOffset(const SweepGeometry& g, std::uint32_t lnbOffsetKHz, bool offsetMinus,
                                    double calibrationPpm);

// The frequency of a sample as the scan read-out shows it (kHz): for the dual-path NIM types
// CentreIF + the offset read back + LNB offset - TunerPreOffset - c; for the others StartIF + offset +
// LNB offset + TunerPreOffset + ScanWidth div 2 - c; c the crystal correction of the scan tuner's
// frequency, Round(tuner x ppm / 10^6).
std::int64_t ScanFrequencyShown(const SweepGeometry& g, int nimType, std::int32_t carrierOffsetKHz,
                                std::uint32_t lnbOffsetKHz, std::uint32_t scanTunerKHz, double calibrationPpm);

std::uint32_t ClampScanWidth(std::uint32_t kHz);
// The width ladders of the up and down spin buttons; 'wideTuners' for the dual-path NIM types (the
// ones that may go past 30000 kHz by 5000 kHz steps).
std::uint32_t ScanWidthUp(std::uint32_t w, bool wideTuners);
std::uint32_t ScanWidthDown(std::uint32_t w);
// Item of the "Width" group for a width (8 for 250 kHz and below, 0 above 32000 kHz).
int ScanWidthGroupItem(std::uint32_t w);

// "Low SR" after a width preset: button 1 follows its own rule; the other presets and the ladder
// tick it up to 500 kHz.
bool LowSrForPreset1(std::uint32_t w, int scanStep);
bool LowSrForOtherPresets(std::uint32_t w);

// Tuner bandwidth bar position for a width; 'dualPathTypes' for NIM types 5 to 7.
int TunerBandwidthPosition(std::uint32_t w, bool dualPathTypes, int barMax);

// AGC2 coefficient and reference of the "A" AGC mode (NIM types 5 to 7) for a width in MHz.
struct Agc2Setting {
    int Coef = 0;
    int Ref = 0;
};
Agc2Setting Agc2ForWidth(double widthMHz, bool lowSr);

}  // namespace scanner
