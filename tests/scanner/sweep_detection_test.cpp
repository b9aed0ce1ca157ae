// The sweep's carrier detection, free of the box: the edge detector on scripted AGC2 samples, the
// symbol-rate rounding, the bar cells of the spectra, the sweep geometry and the crystal analysis.
#include <gtest/gtest.h>

#include <vector>

#include "scanner/SweepDetector.h"
#include "scanner/SweepGeometry.h"

namespace {

using scanner::EdgeDetector;

// Feeds a sweep of AGC2 values, sample i at frequency 1000000 + i x step kHz; returns the carriers.
std::vector<scanner::DetectedCarrier> feed(EdgeDetector& d, const std::vector<std::uint16_t>& agc, double stepkHz,
                                           int scanStep = 1, std::vector<EdgeDetector::Event>* events = nullptr) {
    scanner::DetectorSettings s;
    s.ScanStep = scanStep;
    s.StepkHz = stepkHz;
    s.StepkHzInt = static_cast<std::int32_t>(stepkHz + 0.5);
    std::vector<scanner::DetectedCarrier> out;
    for (std::size_t i = 0; i < agc.size(); ++i) {
        const auto r = d.Feed(static_cast<std::uint32_t>(i) * static_cast<std::uint32_t>(scanStep), agc[i],
                              1000000 + static_cast<std::uint32_t>(i * stepkHz), s);
        if (events) events->push_back(r.event);
        if (r.carrier) out.push_back(*r.carrier);
    }
    return out;
}

std::vector<std::uint16_t> band(int flat, int dip, int after, std::uint16_t high = 1000, std::uint16_t low = 100) {
    std::vector<std::uint16_t> v(static_cast<std::size_t>(flat), high);
    v.insert(v.end(), static_cast<std::size_t>(dip), low);
    v.insert(v.end(), static_cast<std::size_t>(after), high);
    return v;
}

}  // namespace

TEST(SweepDetection, SymbolRateRounding) {
    struct Case {
        std::uint32_t computed;
        int step;
        std::uint32_t supposed;
    };
    const Case cases[] = {{27001, 1, 30000}, {27000, 1, 27500}, {22001, 2, 27500}, {18001, 1, 22000},
                          {17000, 1, 4000},  {3500, 2, 4000},   {3001, 1, 4000},   {3000, 1, 2000},
                          {1800, 1, 1500},   {1201, 1, 1500},   {1200, 1, 1000},   {801, 2, 1000},
                          {421, 1, 500},     {420, 1, 333},     {288, 1, 333},     {287, 1, 250},
                          {191, 1, 250},     {190, 1, 125},     {121, 1, 125},     {120, 1, 66},
                          {120, 2, 125},     {95, 2, 125},      {95, 1, 66},       {94, 2, 66}};
    for (const Case& c : cases)
        EXPECT_EQ(scanner::SupposedSymbolRate(c.computed, c.step), c.supposed) << c.computed << " step " << c.step;
}

TEST(SweepDetection, ADipIsOneCarrierWithItsWidthAndCentre) {
    EdgeDetector d;
    std::vector<EdgeDetector::Event> ev;
    // 20 kHz per sample; the dip covers samples 12..31 (20 samples, 400 kHz).
    const auto found = feed(d, band(12, 20, 15), 20, 1, &ev);
    ASSERT_EQ(found.size(), 1u);
    const auto& c = found[0];
    EXPECT_EQ(c.RisingEdgeFreq, 1000240u);   // first sample inside
    EXPECT_EQ(c.FallingEdgeFreq, 1000640u);  // first sample out
    EXPECT_EQ(c.SRComputed, 380u);           // one sample taken off for the late edge
    EXPECT_EQ(c.SRSupposed, 333u);
    EXPECT_EQ(c.SRRetained, 380u);
    EXPECT_EQ(c.FreqSupposed, 1000440u);
    EXPECT_TRUE(c.Counted);
    EXPECT_EQ(ev[0], EdgeDetector::Event::FirstSample);
    EXPECT_EQ(ev[12], EdgeDetector::Event::Rising);
    EXPECT_EQ(ev[32], EdgeDetector::Event::Falling);
    EXPECT_FALSE(d.InCarrier);

    // "round SR" keeps the standard rate.
    EdgeDetector r;
    scanner::DetectorSettings s;
    s.ScanStep = 1;
    s.StepkHz = 20;
    s.StepkHzInt = 20;
    s.RoundSR = true;
    const auto v = band(12, 20, 15);
    std::optional<scanner::DetectedCarrier> got;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (auto res = r.Feed(static_cast<std::uint32_t>(i), v[i], 1000000 + static_cast<std::uint32_t>(i) * 20, s); res.carrier)
            got = res.carrier;
    ASSERT_TRUE(got);
    EXPECT_EQ(got->SRRetained, 333u);
}

TEST(SweepDetection, FlatNoisyBandAndSmallDipsFindNothing) {
    EdgeDetector d;
    std::vector<std::uint16_t> v;
    for (int i = 0; i < 267; ++i) v.push_back(static_cast<std::uint16_t>(1000 + (i * 37) % 41 - 20));  // +-2 %
    EXPECT_TRUE(feed(d, v, 22.5).empty());
    EdgeDetector e;
    EXPECT_TRUE(feed(e, band(12, 10, 12, 1000, 800), 22.5).empty());  // 20 % is below T = 40/128
}

TEST(SweepDetection, AZeroWindowYieldsNoEdgeAndTheSweepGoesOn) {
    EdgeDetector d;
    std::vector<EdgeDetector::Event> ev;
    // A box that reads 0 for a while, then a normal band with a carrier.
    std::vector<std::uint16_t> v(15, 0);
    const auto rest = band(12, 20, 15);
    v.insert(v.end(), rest.begin(), rest.end());
    const auto found = feed(d, v, 20, 1, &ev);
    for (int i = 1; i < 10; ++i) EXPECT_EQ(ev[static_cast<std::size_t>(i)], EdgeDetector::Event::ZeroMean) << i;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].SRComputed, 380u);
}

TEST(SweepDetection, AFallingEdgeNotAfterTheRisingOneIsRejected) {
    scanner::DetectorSettings s;
    s.ScanStep = 1;
    s.StepkHz = 20;
    s.StepkHzInt = 20;
    struct Case {
        const char* what;
        std::uint32_t risingFreq, fallingFreq;
    };
    // Sample frequencies that go backwards (a retuned path) or stand still, and an edge pair
    // of 60 kS/s or less.
    const Case cases[] = {{"backwards", 1000500, 1000100}, {"same point", 1000500, 1000500}, {"narrow", 1000500, 1000560}};
    for (const Case& c : cases) {
        EdgeDetector d;
        std::uint32_t pos = 0;
        for (int i = 0; i < 10; ++i) d.Feed(pos++, 1000, 1000000, s);
        ASSERT_EQ(d.Feed(pos++, 100, c.risingFreq, s).event, EdgeDetector::Event::Rising) << c.what;
        d.Feed(pos++, 100, c.risingFreq, s);
        const auto r = d.Feed(pos++, 1000, c.fallingFreq, s);
        EXPECT_EQ(r.event, EdgeDetector::Event::Rejected) << c.what;
        EXPECT_FALSE(r.carrier) << c.what;
        EXPECT_FALSE(d.InCarrier) << c.what;
        EXPECT_FALSE(d.RearmWindow) << c.what;
    }
}

TEST(SweepDetection, ACarrierNarrowerThanTwoSamplesIsNotCounted) {
    // 45 kHz per sample (step 2): the edges' distance less one sample must reach 2 x 45 - 1.
    scanner::DetectorSettings s;
    s.ScanStep = 2;
    s.StepkHz = 45;
    s.StepkHzInt = 45;
    struct Case {
        std::uint32_t width, computed;
        bool counted;
    };
    const Case cases[] = {{130, 85, false}, {134, 89, true}, {135, 90, true}};
    for (const Case& c : cases) {
        EdgeDetector d;
        std::uint32_t pos = 0;
        for (int i = 0; i < 10; ++i) d.Feed(pos += 2, 1000, 1000000, s);
        d.Feed(pos += 2, 100, 1000000, s);
        d.Feed(pos += 2, 100, 1000000 + c.width / 2, s);
        const auto r = d.Feed(pos += 2, 1000, 1000000 + c.width, s);
        ASSERT_TRUE(r.carrier) << c.width;
        EXPECT_EQ(r.carrier->SRComputed, c.computed);
        EXPECT_EQ(r.carrier->Counted, c.counted) << c.width;
    }
}

TEST(SweepDetection, BarCellsStayInsideTheSpectra) {
    struct Case {
        std::uint32_t pos;
        int step;
        std::vector<scanner::BarCell> cells;
    };
    const Case cases[] = {
        {0, 2, {{0, 1, 1}, {0, 2, 2}}},
        {94, 2, {{0, 95, 95}, {0, 96, 96}}},
        {95, 1, {{0, 96, 96}}},
        {96, 2, {{1, 1, 97}, {1, 2, 98}}},
        {192, 1, {{2, 1, 193}}},
        {266, 2, {{2, 75, 267}}},  // the step's second bar would be channel 76 of 75
        {267, 1, {}},
    };
    for (const Case& c : cases) {
        const auto got = scanner::BarCells(c.pos, c.step, scanner::kSpectrumChannelCount);
        ASSERT_EQ(got.size(), c.cells.size()) << c.pos;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Spectrum, c.cells[i].Spectrum) << c.pos;
            EXPECT_EQ(got[i].Channel, c.cells[i].Channel) << c.pos;
            EXPECT_EQ(got[i].Index, c.cells[i].Index) << c.pos;
        }
    }
}

TEST(SweepDetection, BarHeightByNimType) {
    EXPECT_EQ(scanner::BarHeight(5, 616, 100, 7, 255), 255u);  // (616 - 100) / 2 held at the maximum
    EXPECT_EQ(scanner::BarHeight(7, 616, 416, 7, 255), 100u);
    EXPECT_EQ(scanner::BarHeight(6, 616, 700, 7, 255), 0u);
    EXPECT_EQ(scanner::BarHeight(1, 2000, 1200, 7, 255), 100u);
    EXPECT_EQ(scanner::BarHeight(4, 2000, 2100, 7, 255), 1u);
    EXPECT_EQ(scanner::BarHeight(2, 2000, 1200, 7, 255), 7u);  // other types keep the last bar
}

TEST(SweepGeometry, WidthsLaddersAndSteps) {
    EXPECT_EQ(scanner::ClampScanWidth(100), 250u);
    EXPECT_EQ(scanner::ClampScanWidth(70000), 60000u);
    EXPECT_EQ(scanner::ScanWidthGroupItem(250), 8);
    EXPECT_EQ(scanner::ScanWidthGroupItem(6000), 3);
    EXPECT_EQ(scanner::ScanWidthGroupItem(60000), 0);
    EXPECT_TRUE(scanner::LowSrForOtherPresets(250));
    EXPECT_FALSE(scanner::LowSrForOtherPresets(501));
    EXPECT_TRUE(scanner::LowSrForPreset1(6000, 1));
    EXPECT_FALSE(scanner::LowSrForPreset1(6000, 2));

    struct Ladder {
        std::uint32_t from;
        bool up;
        std::uint32_t to;
    };
    const Ladder ladder[] = {{55500, true, 60000}, {60000, true, 60000}, {30000, true, 35000}, {25000, true, 27500},
                             {750, true, 1000},    {500, false, 250},    {750, false, 500},    {250, false, 250},
                             {31000, false, 26000}};
    for (const Ladder& l : ladder)
        EXPECT_EQ(l.up ? scanner::ScanWidthUp(l.from, true) : scanner::ScanWidthDown(l.from), l.to) << l.from;
    EXPECT_EQ(scanner::ScanWidthUp(30000, false), 60000u);  // the single-path tuners jump to the top

    scanner::SweepGeometry g;
    g.ScanWidth = 6000;
    g.ScanStep = 2;
    g.CentreIF = 746500;
    g.TunerPreOffset = 3;
    g.ComputeStep();
    g.ComputeBand();
    EXPECT_EQ(g.Samples(), 134);
    EXPECT_NEAR(g.StepkHz, 44.94, 0.01);
    EXPECT_EQ(g.StepkHzInt, 45);
    EXPECT_EQ(g.StartIF, 743500u);
    EXPECT_EQ(g.EndIF, 749500u);
    EXPECT_EQ(g.OffsetStartkHz, -3003);
    EXPECT_EQ(g.OffsetEndkHz, 2997);
    EXPECT_EQ(g.CfrBeforeStartHz(), -3003000 - 44944);
}

TEST(SweepGeometry, AgcAndTunerBandwidthByWidth) {
    EXPECT_EQ(scanner::Agc2ForWidth(60, false).Ref, 23);
    EXPECT_EQ(scanner::Agc2ForWidth(6, false).Ref, 56);
    EXPECT_EQ(scanner::Agc2ForWidth(6, true).Coef, 5);
    EXPECT_EQ(scanner::Agc2ForWidth(0.5, true).Coef, 6);
    EXPECT_EQ(scanner::Agc2ForWidth(0.5, false).Ref, 59);
    EXPECT_EQ(scanner::TunerBandwidthPosition(6000, true, 31), 0);
    EXPECT_EQ(scanner::TunerBandwidthPosition(6000, false, 31), 3);  // 12 x 1.35 / 2 - 5
    EXPECT_EQ(scanner::TunerBandwidthPosition(3000, false, 31), 0);
    EXPECT_EQ(scanner::TunerBandwidthPosition(4500, false, 31), 1);
    EXPECT_EQ(scanner::TunerBandwidthPosition(20000, true, 31), 8);   // 20 x 1.35 / 2 - 5 = 8.5, to even
    EXPECT_EQ(scanner::TunerBandwidthPosition(60000, true, 10), 10);  // held at the bar's maximum
}

TEST(SweepAnalysis, SignalCentreAndCrystalError) {
    std::vector<std::uint32_t> bars(268, 10);
    for (int i = 100; i <= 140; ++i) bars[static_cast<std::size_t>(i)] = 200;
    scanner::ScanAnalysisInput in;
    in.BarLevels = bars.data();
    in.Channels = 267;
    in.DetectLine = 47;
    in.ScanStep = 1;
    in.StepkHz = 250.0 / 267;  // the 250 kHz sweep of the calibration
    in.ScanWidth = 250;
    in.StartIF = 742375;
    in.LNBOffset = 9750000;
    in.ScanTunerFrequency = 742500;
    const auto r = scanner::AnalyseScan(in);
    ASSERT_TRUE(r.Analysed);
    EXPECT_EQ(r.Count, 41);
    const double c = 250.0 / 267;
    // Channel i holds the sample of position i - 1: the run is the samples 99 to 139.
    EXPECT_DOUBLE_EQ(r.Start, 99 * c);
    EXPECT_DOUBLE_EQ(r.End, 139 * c);
    EXPECT_NEAR(r.OffsetkHz, 119 * c - 125, 1e-9);
    EXPECT_NEAR(r.MeasuredPPM, r.OffsetkHz / 0.7425, 1e-9);
    EXPECT_EQ(r.Lines.front(), "**** Analyse scan *****");
    EXPECT_EQ(r.Lines[1], "freq début: " + std::to_string(742375 + 9750000 + 93));  // Round(99 x c) = 93
    EXPECT_EQ(r.Lines[2], "freq fin: " + std::to_string(742375 + 9750000 + 130));   // Round(139 x c) = 130

    // With a step of two channels each sample fills two: samples 98 to 138 fill channels 99 to 140.
    std::vector<std::uint32_t> paired(268, 10);
    for (int i = 99; i <= 140; ++i) paired[static_cast<std::size_t>(i)] = 200;
    scanner::ScanAnalysisInput in2 = in;
    in2.BarLevels = paired.data();
    in2.ScanStep = 2;
    in2.StepkHz = 2 * c;
    const auto r2 = scanner::AnalyseScan(in2);
    ASSERT_TRUE(r2.Analysed);
    EXPECT_DOUBLE_EQ(r2.Start, 98 * c);
    EXPECT_DOUBLE_EQ(r2.End, 138 * c);

    // A run that reaches the last channel never ends; all above the line is not analysed.
    std::vector<std::uint32_t> tail(268, 10);
    for (int i = 200; i <= 267; ++i) tail[static_cast<std::size_t>(i)] = 200;
    in.BarLevels = tail.data();
    const auto t = scanner::AnalyseScan(in);
    EXPECT_TRUE(t.Analysed);
    EXPECT_EQ(t.End, 0);
    std::vector<std::uint32_t> full(268, 200);
    in.BarLevels = full.data();
    EXPECT_FALSE(scanner::AnalyseScan(in).Analysed);
    std::vector<std::uint32_t> none(268, 0);
    in.BarLevels = none.data();
    EXPECT_FALSE(scanner::AnalyseScan(in).Analysed);
}

// The bars measured at one place (channels of one derotator word) are one measurement: a lone
// channel of a word over the line starts no run. The centre is the mean of the places of the run
// weighted by the bars' height over the line, off the derotator's grid.
TEST(SweepAnalysis, RunsAndCentreAreTakenOnThePlacesOfTheBars) {
    // 267 channels, the derotator's word changing every two or three channels (2.06 kHz).
    std::vector<std::uint32_t> bars(268, 44);
    std::vector<double> kHz(268, 0);
    for (int i = 1; i <= 267; ++i) kHz[static_cast<std::size_t>(i)] = 2.06 * ((i - 1) * 10 / 22);
    // Channel 10 alone over the line; its word's other channel under it.
    ASSERT_EQ(kHz[10], kHz[11]);
    bars[10] = 49;
    // A carrier over the words of channels 100 to 140, its edges rising unevenly.
    for (int i = 100; i <= 140; ++i) bars[static_cast<std::size_t>(i)] = 255;
    auto word = [&](int i, std::uint32_t v) {
        for (int k = 1; k <= 267; ++k)
            if (kHz[static_cast<std::size_t>(k)] == kHz[static_cast<std::size_t>(i)]) bars[static_cast<std::size_t>(k)] = v;
    };
    word(100, 151);  // the first word: 104 over the line
    word(140, 99);   // the last one: 52 over it
    scanner::ScanAnalysisInput in;
    in.BarLevels = bars.data();
    in.ChannelkHz = kHz.data();
    in.Channels = 267;
    in.DetectLine = 47;
    in.ScanStep = 1;
    in.StepkHz = 250.0 / 267;
    in.ScanWidth = 250;
    in.ScanTunerFrequency = 745000;
    const auto r = scanner::AnalyseScan(in);
    ASSERT_TRUE(r.Analysed);
    EXPECT_EQ(r.Start, kHz[100]);
    EXPECT_EQ(r.End, kHz[140]);
    double sum = 0, weight = 0;
    const int firstWord = 99 * 10 / 22, lastWord = 139 * 10 / 22;  // the words of channels 100 and 140
    for (int n = firstWord; n <= lastWord; ++n) {
        const double w = n == firstWord ? 104 : n == lastWord ? 52 : 208;
        sum += 2.06 * n * w;
        weight += w;
    }
    EXPECT_NEAR(r.OffsetkHz, sum / weight - 125, 1e-6);
    EXPECT_NE(r.OffsetkHz, (r.Start + r.End) / 2 - 125);
}

TEST(SweepAnalysis, TwoGoodAnalysesInARowEnableTheWrite) {
    scanner::PpmLamp lamp;
    lamp.Update(3.0);
    EXPECT_FALSE(lamp.LampOn);
    lamp.Update(0.4);
    EXPECT_TRUE(lamp.LampOn);
    EXPECT_FALSE(lamp.WriteEnabled);
    lamp.Update(-0.9);
    EXPECT_TRUE(lamp.WriteEnabled);
    lamp.Update(1.0);
    EXPECT_FALSE(lamp.LampOn);
    EXPECT_FALSE(lamp.WriteEnabled);
}
