// The band sweep on path 1, one sample per tick: move the derotator one step, let the AGC settle,
// read the AGC2 mean, run the edge detector, merge each carrier found into the station table,
// keep the bar of the sample, and at the end of the band update the table and (when asked)
// analyse the sweep for the crystal error. Free of widgets; the window draws what a tick returns
// and hands the stations to lock to the receive path.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Clock.h"
#include "scanner/ScanPath.h"
#include "scanner/StationTable.h"
#include "scanner/SweepDetector.h"
#include "scanner/SweepGeometry.h"

namespace scanner {

class BandSweep {
public:
    BandSweep(ScanPathAccess& path, platform::Clock& clock) : path_(path), clock_(clock) {}

    // ---- set by the window ----
    SweepGeometry Geometry;
    int NimType = 5;
    int Agc2Offset = 616;  // AGC2 value of an empty bar
    int MaxBar = 255;
    int Threshold = 40;
    bool RoundSR = false;
    bool FineStepWait = false;  // 6 ms of settling instead of 10
    bool SettleWait = true;     // false while the debug read-outs take the settling time
    // The debug read-outs of path 1, run in place of the settling wait (SettleWait false).
    std::function<void()> ReadOuts;
    bool AnalyseScanAsked = false;
    int DetectLine = 47;
    std::uint32_t ScanTunerFrequency = 0;  // kHz, path 1's tuner as programmed
    std::uint32_t LNBOffset = 0;           // kHz
    double CalibrationPPM = 0;
    bool BeaconPending = true;

    // ---- state ----
    std::uint32_t SweepPosition = 0;
    std::uint16_t PowerAGC2 = 0;
    std::int32_t CFRHzWanted = 0;
    // The derotator offset (kHz) as read back from path 1 at the last sample whose read succeeded.
    std::int32_t CarrierOffsetP1 = 0;
    std::uint32_t BarValue = 0;
    std::uint32_t SweepMax = 0, SweepMin = 255;
    std::uint8_t NbDetected = 0;
    std::array<std::uint32_t, 272> BarLevels{};  // index 1..channels (+ one step)
    // Where each channel's bar was measured: kHz from the band's start, at the offset the
    // derotator took for its sample.
    std::array<double, 272> BarkHz{};
    EdgeDetector Detector;
    StationTable Stations;
    std::optional<DetectedCarrier> LastCarrier;

    // A sample read later than this after its derotator move began is not taken: restarted at
    // the sample's offset, path 1 may by then have taken a carrier near it and moved its
    // derotator there, so that the offset read back and the AGC2 level are that carrier's (a
    // station that is not there, at a symbol rate from the sample's place to the carrier's). At
    // the sweep's symbol rates the path takes hundreds of milliseconds to take a carrier; a step
    // on time (the move, the settling wait or the debug read-outs, the reads) takes a few tens.
    static constexpr std::int64_t kLatestReadMicros = 100000;

    struct Tick {
        std::uint32_t Position = 0;           // sweep position of the sample
        // The sample was read too late (kLatestReadMicros) and nothing of it was taken: the next
        // step reads the same place again.
        bool Late = false;
        std::uint32_t SampleFreq = 0;         // kHz
        std::int32_t CarrierOffsetkHz = 0;    // derotator offset of the sample, as read back
        bool CarrierOffsetRead = false;       // false: the read failed and the last one stands
        bool DerotatorMoved = false;
        bool PowerRead = false;
        bool ZeroPower = false;               // the AGC2 mean read 0
        EdgeDetector::Event Event = EdgeDetector::Event::None;
        std::optional<DetectedCarrier> Carrier;
        std::optional<StationTable::MergeResult> Merge;
        std::uint32_t Bar = 0;
        std::vector<BarCell> Cells;
        bool EndOfSweep = false;
        std::optional<StationTable::EndResult> End;
        std::uint32_t EndMax = 0, EndMin = 0;  // extremes of the finished sweep
        std::uint8_t EndDetected = 0;          // carriers the finished sweep detected
        std::optional<ScanAnalysis> Analysis;
    };

    // What a step reads from path 1.
    struct Sample {
        std::int32_t WantedHz = 0;         // the derotator offset asked for
        bool DerotatorMoved = false;
        bool CarrierOffsetRead = false;
        std::int32_t CarrierOffsetkHz = 0;  // as read back
        bool PowerRead = false;
        std::uint32_t Mean = 0;             // the AGC2 mean
        // The reads ended within kLatestReadMicros of the move's start, on the clock the bus
        // waits on (a thread held up by a busy machine reads later than it asked to).
        bool InTime = true;
    };

    // Back to the first sample: derotator one step before the band, empty bars, detector reset.
    void Restart();
    // One sample of the sweep: ReadSample at NextOffsetHz (the settling wait, or the debug
    // read-outs in its place), then Apply.
    Tick Step();
    // The derotator offset of the next sample (Hz).
    std::int32_t NextOffsetHz() const;
    // The bus part of a step, on any thread: the derotator to wantedHz, `settle`, the offset and
    // the AGC2 mean read back, and whether they were read in time. Changes nothing of the sweep.
    Sample ReadSample(std::int32_t wantedHz, const std::function<void()>& settle) const;
    // The settling wait a step makes (6 or 10 ms), on the sweep's clock; any thread.
    std::function<void()> SettleWaitFn() const;
    // The rest of the step from what was read: detection, bars, end of the band. A sample not
    // read in time changes nothing (a Late tick).
    Tick Apply(const Sample& s);
    // Sample frequency for a derotator offset read back (kHz): tuner + offset + LNB offset -
    // correction.
    std::uint32_t SampleFrequency(std::int32_t carrierOffsetkHz) const;

private:
    ScanPathAccess& path_;
    platform::Clock& clock_;
    double takenHz_ = 0;  // the offset the derotator took at the last move that succeeded
};

}  // namespace scanner
