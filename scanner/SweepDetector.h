// Carrier detection on the AGC2 readings of the sweep: a carrier lowers the AGC2 integrator, so a
// carrier is a run of samples that starts with a sample lower than the last ten by more than
// T/128 of their mean and ends when a sample rises above the lowest one by as much. The width of
// the run gives the symbol rate. Also the bar heights of the spectra and the analysis of a finished
// sweep that measures the reference-crystal error. Free of widgets and of the hardware.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scanner {

// The standard symbol rate (kS/s) that a width-based estimate stands for.
std::uint32_t SupposedSymbolRate(std::uint32_t computedKs, int scanStep);

struct DetectedCarrier {
    std::uint32_t RisingEdgeFreq = 0;   // kHz
    std::uint32_t FallingEdgeFreq = 0;  // kHz
    std::uint32_t SRComputed = 0;       // kS/s
    std::uint32_t SRSupposed = 0;
    std::uint32_t SRRetained = 0;
    std::uint32_t FreqSupposed = 0;  // kHz
    bool Counted = false;            // wide enough (two samples or more) to be merged
};

struct DetectorSettings {
    int Threshold = 40;  // T, 0..255
    bool RoundSR = false;
    int ScanStep = 2;
    double StepkHz = 45;
    std::int32_t StepkHzInt = 45;
};

class EdgeDetector {
public:
    enum class Event {
        None,
        FirstSample,  // the window was filled with the first sample of a sweep
        ZeroMean,     // a window of zeros: no metric, nothing detected
        Rising,
        Rejected,     // a falling edge too close to (or not after) the rising one
        Falling,      // a carrier: see carrier
    };
    struct Result {
        Event event = Event::None;
        std::optional<DetectedCarrier> carrier;
    };

    // One sample: its place in the sweep (0 starts a sweep), the AGC2 mean and the sample
    // frequency in kHz.
    Result Feed(std::uint32_t sweepPosition, std::uint16_t powerAgc2, std::uint32_t sampleFreqKHz,
                const DetectorSettings& s);
    // End of a sweep, or a cleared graph.
    void Reset() {
        InCarrier = false;
        RearmWindow = false;
    }

    bool InCarrier = false;
    bool RearmWindow = false;
    std::uint32_t RisingEdgeFreq = 0;
    std::uint32_t FallingEdgeFreq = 0;
    std::uint32_t LastMetric = 0;

private:
    void fill(std::uint16_t v) { window_.fill(v); }
    std::array<std::uint16_t, 10> window_{};
};

// Bar height for an AGC2 value: NIM types 5 to 7 take half the distance under the offset, types 1
// and 4 an eighth (1 when not under); other types keep the previous bar. Held to 0..maxBar.
std::uint32_t BarHeight(int nimType, int agc2Offset, std::uint16_t powerAgc2, std::uint32_t previous, int maxBar);

// Where the bar of a sample goes: spectrum (0..2), its channel (1-based) and the index in the
// sweep's bar levels. Channels past a spectrum's last one are never written.
struct BarCell {
    int Spectrum = 0;
    int Channel = 0;
    int Index = 0;
};
std::vector<BarCell> BarCells(std::uint32_t sweepPosition, int scanStep, const int channels[3]);

// Analysis of a finished sweep for the reference-crystal error.
struct ScanAnalysisInput {
    const std::uint32_t* BarLevels = nullptr;  // index 1..Channels
    // Where each channel's bar was measured, kHz from the sweep's start (index 1..Channels); null:
    // at the channel's place in the band.
    const double* ChannelkHz = nullptr;
    int Channels = 267;
    int DetectLine = 47;  // L = 255 - detect line bar position
    double StepkHz = 45;
    int ScanStep = 2;
    std::uint32_t ScanWidth = 6000;
    std::uint32_t StartIF = 0;
    std::uint32_t LNBOffset = 0;
    std::uint32_t ScanTunerFrequency = 0;
    double CalibrationPPM = 0;
};
struct ScanAnalysis {
    std::vector<std::string> Lines;  // the log of the analysis
    bool Analysed = false;           // a signal was found and measured
    int Count = 0;                   // channels above the line
    double Start = 0, End = 0;       // kHz from the sweep start
    std::int64_t WidthkHz = 0;
    double OffsetkHz = 0;            // D: the signal centre minus the band centre
    double MeasuredPPM = 0;
    std::string WidthText, OffsetText, PpmText;
};
ScanAnalysis AnalyseScan(const ScanAnalysisInput& in);

// The OK lamp and the write button after an analysis: two good analyses in a row enable writing.
struct PpmLamp {
    bool LampOn = false;
    bool WriteEnabled = false;
    void Update(double offsetkHz);
};

}  // namespace scanner
