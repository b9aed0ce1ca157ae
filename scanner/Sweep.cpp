/*
 * Runs the band sweep one sample at a time. Step builds the wait that lets the AGC settle, or uses
 * ReadOuts in its place. ReadSample moves the derotator and reads back the offset and the AGC2
 * mean through the path, and changes no sweep state. Apply alone folds that sample into the
 * detector, the station table, the bars and the sweep's extremes, and at the band's end it closes
 * the sweep and sets up the next one. Restart puts everything back to before the first sample.
 */
#include "scanner/Sweep.h"

#include <algorithm>
#include <cmath>

namespace scanner {

namespace {
std::int64_t roundHalfEven(double v) { return static_cast<std::int64_t>(std::nearbyint(v)); }
}  // namespace

void BandSweep::Restart() {
    // Starts one step below the band, so the first NextOffsetHz lands on the band's start. For
    // example, OffsetStartkHz -3000 and StepkHz 45 give -3,045,000 Hz, and the next offset is
    // -3,000,000 Hz.
    CFRHzWanted = Geometry.CfrBeforeStartHz();
    SweepPosition = 0;
    NbDetected = 0;
    Stations.NbMatched = 0;
    Detector.Reset();
    BarLevels.fill(0);
    BarkHz.fill(0);
    SweepMax = 0;
    // Min starts at 255 and max at 0, so the first bar of a sweep that is at or under 255 sets
    // both extremes.
    SweepMin = 255;
}

// Adds the LNB offset and takes away the crystal correction rounded to whole kHz. Tuner 1,000,000
// kHz, 3 ppm, offset -3000 and LNB 9,750,000 give 10,746,997 kHz.
std::uint32_t BandSweep::SampleFrequency(std::int32_t offsetkHz) const {
    const std::int64_t f = static_cast<std::int64_t>(ScanTunerFrequency) + offsetkHz + LNBOffset -
                           roundHalfEven(ScanTunerFrequency * CalibrationPPM / 1e6);
    return static_cast<std::uint32_t>(f);
}

std::int32_t BandSweep::NextOffsetHz() const {
    // CFRHzWanted only advances in Apply when the derotator moved, so a failed move asks for the
    // same offset again.
    return static_cast<std::int32_t>(roundHalfEven(Geometry.StepkHz * 1000)) + CFRHzWanted;
}

std::function<void()> BandSweep::SettleWaitFn() const {
    // The wait is fixed when the function is built, so changing FineStepWait later does not alter
    // a wait already handed out.
    return [&clock = clock_, us = FineStepWait ? 6000 : 10000] { clock.waitMicroseconds(us); };
}

BandSweep::Sample BandSweep::ReadSample(std::int32_t wantedHz, const std::function<void()>& settle) const {
    Sample s;
    s.WantedHz = wantedHz;
    // From before the move: the path restarts within it, so the time from here bounds how long
    // the path had to search before the reads.
    const std::int64_t start = clock_.nowMicros();
    s.DerotatorMoved = path_.SetDerotatorOffset(wantedHz);
    if (settle) settle();
    // The offset the derotator took: the word holds the asked one only to a register step.
    s.CarrierOffsetRead = path_.ReadCarrierOffset(s.CarrierOffsetkHz);
    s.PowerRead = path_.ReadAgc2Mean(5, s.Mean);
    // The time measured includes the move, the settle function and both reads.
    s.InTime = clock_.nowMicros() - start <= kLatestReadMicros;
    return s;
}

BandSweep::Tick BandSweep::Step() {
    std::function<void()> settle = SettleWaitFn();
    // If ReadOuts is empty, ReadSample skips the settle call and there is no wait at all.
    if (!SettleWait) settle = ReadOuts;
    return Apply(ReadSample(NextOffsetHz(), settle));
}

BandSweep::Tick BandSweep::Apply(const Sample& s) {
    Tick t;
    t.Position = SweepPosition;
    // Neither the position nor CFRHzWanted moves, so the next Step reads the same place again.
    if (!s.InTime) {
        t.Late = true;
        return t;
    }
    if (s.DerotatorMoved) {
        CFRHzWanted = s.WantedHz;
        takenHz_ = path_.DerotatorTakesHz(s.WantedHz);
        t.DerotatorMoved = true;
    }
    t.CarrierOffsetRead = s.CarrierOffsetRead;
    // On a failed read, the last offset read stands, and the sample frequency is computed from it.
    if (t.CarrierOffsetRead) CarrierOffsetP1 = s.CarrierOffsetkHz;
    t.CarrierOffsetkHz = CarrierOffsetP1;
    t.SampleFreq = SampleFrequency(CarrierOffsetP1);

    if (s.PowerRead) {
        // Means above 16 bits are held at 0xFFFF. A failed read leaves the previous level, which
        // is fed to the detector again.
        PowerAGC2 = static_cast<std::uint16_t>(std::min<std::uint32_t>(s.Mean, 0xFFFF));
        t.PowerRead = true;
    }
    t.ZeroPower = PowerAGC2 == 0;

    DetectorSettings ds;
    ds.Threshold = Threshold;
    ds.RoundSR = RoundSR;
    ds.ScanStep = Geometry.ScanStep;
    ds.StepkHz = Geometry.StepkHz;
    ds.StepkHzInt = Geometry.StepkHzInt;
    const EdgeDetector::Result r = Detector.Feed(SweepPosition, PowerAGC2, t.SampleFreq, ds);
    t.Event = r.event;
    if (r.carrier) {
        t.Carrier = r.carrier;
        LastCarrier = r.carrier;
        // Only carriers that are wide enough are counted and merged into the station table.
        if (r.carrier->Counted) {
            ++NbDetected;
            t.Merge = Stations.Merge(NbDetected, r.carrier->FreqSupposed, r.carrier->SRRetained, Geometry.ScanStep,
                                     Geometry.StepkHzInt, BeaconPending);
        }
    }

    BarValue = BarHeight(NimType, Agc2Offset, PowerAGC2, BarValue, MaxBar);
    SweepMax = std::max(SweepMax, BarValue);
    SweepMin = std::min(SweepMin, BarValue);
    t.Bar = BarValue;
    t.Cells = BarCells(SweepPosition, Geometry.ScanStep, kSpectrumChannelCount);
    // Gives kHz from the band's start. With TunerPreOffset 0 and ScanWidth 6000, the first taken
    // offset of -3,000,000 Hz gives 0.
    const double barkHz = Geometry.TunerPreOffset + takenHz_ / 1000.0 + Geometry.ScanWidth / 2;
    for (const BarCell& c : t.Cells)
        if (c.Index >= 1 && static_cast<std::size_t>(c.Index) < BarLevels.size()) {
            BarLevels[static_cast<std::size_t>(c.Index)] = BarValue;
            BarkHz[static_cast<std::size_t>(c.Index)] = barkHz;
        }

    SweepPosition += static_cast<std::uint32_t>(Geometry.ScanStep);
    // With 267 channels and a step of 2, the last sample is at position 266. The position then
    // becomes 268 and the sweep ends.
    if (SweepPosition > static_cast<std::uint32_t>(Geometry.Channels())) {
        t.EndOfSweep = true;
        t.End = Stations.EndOfSweep();
        t.EndDetected = NbDetected;
        SweepPosition = 0;
        t.EndMax = SweepMax;
        t.EndMin = SweepMin;
        SweepMax = 0;
        SweepMin = 255;
        if (AnalyseScanAsked) {
            ScanAnalysisInput in;
            in.BarLevels = BarLevels.data();
            in.ChannelkHz = BarkHz.data();
            // The count is capped at 271, since index 0 of the 272-entry array is unused.
            in.Channels = std::min<int>(Geometry.Channels(), static_cast<int>(BarLevels.size()) - 1);
            in.DetectLine = DetectLine;
            in.StepkHz = Geometry.StepkHz;
            in.ScanStep = Geometry.ScanStep;
            in.ScanWidth = Geometry.ScanWidth;
            in.StartIF = Geometry.StartIF;
            in.LNBOffset = LNBOffset;
            in.ScanTunerFrequency = ScanTunerFrequency;
            in.CalibrationPPM = CalibrationPPM;
            t.Analysis = AnalyseScan(in);
        }
        // The bars are not cleared here: the next sweep overwrites them, and only Restart empties
        // them.
        Detector.Reset();
        CFRHzWanted = Geometry.CfrBeforeStartHz();
        Stations.NbMatched = 0;
        NbDetected = 0;
    }
    return t;
}

}  // namespace scanner
