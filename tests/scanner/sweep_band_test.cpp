// The sweep over the simulated box's band: every carrier of a known band is found, with its
// centre and symbol rate within the sweep's resolution, and an empty band gives nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/MessageSink.h"
#include "scanner/ScannerStartup.h"
#include "scanner/SweepAccuracy.h"
#include "scanner/SweepSession.h"
#include "sim/Scenario.h"
#include "sim/signal/SignalDemodulator.h"
#include "tests/box/BoxTestSupport.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct SweptBox : boxtest::SimulatedBox {
    platform::RecordingMessageSink messages;
    vortle::box::BoxState bs;
    vortle::box::BoxHardware hw;
    std::vector<std::string> log;
    std::unique_ptr<scanner::SweepSession> session;

    explicit SweptBox(const std::string& scenario)
        : SimulatedBox(scenario), hw(*ftdi, messages, clock, hw::I2cProfile::TwoPhase()) {}

    // `sweepClock`: the clock the sweep waits on (the box's when none).
    bool start(const scanner::SweepPlan& plan, platform::Clock* sweepClock = nullptr) {
        if (scanner::ScannerStartup(hw, bs, messages, {}).Run().kind != scanner::StartupOutcome::Kind::Ready)
            return false;
        session = std::make_unique<scanner::SweepSession>(hw, bs.NimState, sweepClock ? *sweepClock : clock,
                                                          [this](const std::string& s) { log.push_back(s); });
        return session->Prepare(plan);
    }
    std::vector<std::vector<scanner::DetectedCarrier>> sweeps(int n) {
        std::vector<std::vector<scanner::DetectedCarrier>> out;
        for (int i = 0; i < n; ++i) {
            std::vector<scanner::DetectedCarrier> one;
            for (int guard = 0; guard < 1000; ++guard) {
                const auto t = session->Sweep().Step();
                if (t.Carrier && t.Carrier->Counted) one.push_back(*t.Carrier);
                if (t.EndOfSweep) break;
            }
            out.push_back(one);
        }
        return out;
    }
};

const std::string kAccuracyScenario = std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/scan-accuracy.scenario";

}  // namespace

TEST(SweepBand, FindsEveryCarrierOfTheBand) {
    for (int step : {1, 2}) {
        SCOPED_TRACE("step " + std::to_string(step));
        SweptBox b(readFile(kAccuracyScenario));
        scanner::SweepPlan plan;
        plan.CentreKHz = 10495000;
        plan.WidthKHz = 8000;
        plan.ScanStep = step;
        ASSERT_TRUE(b.start(plan));
        const scanner::SweepGeometry& g = b.session->Sweep().Geometry;

        std::vector<scanner::KnownCarrier> known;
        for (const sim::Carrier& c : dynamic_cast<sim::SignalDemodulator*>(b.box->chip("demod"))->carriers())
            known.push_back({c.name, static_cast<std::uint32_t>(c.frequencyKHz + 9750000), c.symbolRate / 1000});
        ASSERT_EQ(known.size(), 6u);
        const auto acc = scanner::ScoreSweeps(known, b.sweeps(3), g.StepkHz);
        for (const auto& c : acc.Carriers) {
            SCOPED_TRACE(c.Carrier.Name);
            EXPECT_EQ(c.Sweeps, 3);
            EXPECT_LE(std::fabs(c.WorstCentreError), std::max(1.5 * g.StepkHz, c.Carrier.SymbolRateKs / 10.0));
            EXPECT_LE(std::fabs(c.WorstSymbolRateError), 0.2 * c.Carrier.SymbolRateKs + 2 * g.StepkHz);
        }
        EXPECT_TRUE(acc.FalseDetections.empty());
        // The beacon was recognised and every carrier holds a station.
        EXPECT_FALSE(b.session->Sweep().BeaconPending);
        int stations = 0;
        for (int k = 1; k <= 8; ++k) stations += b.session->Sweep().Stations[k].Free() ? 0 : 1;
        EXPECT_EQ(stations, 6);
    }
}

TEST(SweepBand, AnEmptyBandGivesNoDetection) {
    std::string text = readFile(kAccuracyScenario);
    text = text.substr(0, text.find("[carrier"));
    SweptBox b(text);
    scanner::SweepPlan plan;
    plan.CentreKHz = 10495000;
    plan.WidthKHz = 8000;
    ASSERT_TRUE(b.start(plan));
    std::size_t found = 0;
    for (const auto& s : b.sweeps(10)) found += s.size();
    EXPECT_EQ(found, 0u);
}

TEST(SweepBand, ABandOutsideTheTunerIsNotSwept) {
    SweptBox b(readFile(kAccuracyScenario));
    scanner::SweepPlan plan;
    plan.CentreKHz = 100000;  // 100 MHz with no LNB offset
    plan.LnbOffsetKHz = 0;
    EXPECT_FALSE(b.start(plan));
    ASSERT_FALSE(b.log.empty());
    EXPECT_EQ(b.log.back().rfind("Bad frequency: ", 0), 0u);
}

namespace {

// One carrier of `srKs` on input A at `ifKHz` (the frequency at the NIM input), the crystal off
// by `ppm`.
std::string OneCarrier(double ifKHz, int srKs, double ppm) {
    char s[1024];
    std::snprintf(s, sizeof s,
                  "[box]\nmodel = pro\n[chip demod]\ntype = stv0910-signal\nbus = nim\naddress = 0xD2\n"
                  "[chip tuner]\ntype = stv6120\nbus = nim\naddress = 0xC0\nbehind = demod\n"
                  "[signal]\ncrystal_ppm = %g\nseed = 7\n"
                  "[carrier c]\nfrequency_khz = %.3f\nsymbol_rate_ks = %d\nstandard = dvbs\ncode_rate = 1/2\n"
                  "cn_db = 12\nlevel_dbm = -55\n",
                  ppm, ifKHz, srKs);
    return s;
}

}  // namespace

// Carriers at known offsets from the band's centre, given in channels of the sweep or in kHz, over
// a crystal off by a known amount: the calibration's analysis of the 250 kHz sweep puts the
// carrier where it is (the crystal's error included) within 0.15 kHz (0.2 ppm at 745 MHz), on
// either step; the detection of the normal sweeps within half a sample.
TEST(SweepBand, CarriersAtKnownOffsetsAreFoundWhereTheyAre) {
    struct Case {
        std::uint32_t width;
        int step;
        int srKs;
        double offset;  // from the band's centre
        bool inChannels;
        double ppm;
    };
    const Case cases[] = {
        // The calibration's sweep: a narrow carrier on the centre, beside it and away from it.
        {250, 1, 66, 0, true, 0},     {250, 1, 66, 0, true, 12},   {250, 1, 66, 0, true, -12},
        {250, 1, 66, 0, true, 20},    {250, 1, 66, 0.5, true, 0},  {250, 1, 66, 3.25, true, -12},
        {250, 1, 125, -7.75, true, 0}, {250, 2, 66, 0, true, 12},  {250, 2, 66, -20, false, 0},
        {250, 1, 33, 30, false, 0},
        // Normal sweeps.
        {6000, 2, 500, 0, true, 0},   {6000, 2, 1000, 0.3, true, 0}, {6000, 1, 500, -7.75, true, 0},
        {8000, 1, 250, 40.6, true, 0}, {8000, 2, 2000, -700, false, 0}, {8000, 2, 500, 1000, false, 0},
    };
    constexpr double kCentreIF = 745000;  // 10495000 kHz with the LNB offset
    for (const Case& c : cases) {
        const double channelKHz = c.width / 267.0;
        const double offsetKHz = c.inChannels ? c.offset * channelKHz : c.offset;
        SCOPED_TRACE(std::to_string(c.width) + " kHz, step " + std::to_string(c.step) + ", " +
                     std::to_string(c.srKs) + " kS/s at " + std::to_string(offsetKHz) + " kHz, crystal " +
                     std::to_string(c.ppm) + " ppm");
        SweptBox b(OneCarrier(kCentreIF + offsetKHz, c.srKs, c.ppm));
        scanner::SweepPlan plan;
        plan.CentreKHz = 10495000;
        plan.WidthKHz = c.width;
        plan.ScanStep = c.step;
        ASSERT_TRUE(b.start(plan));
        scanner::BandSweep& sw = b.session->Sweep();
        sw.AnalyseScanAsked = c.width == 250;
        // Where the box sees the carrier: the tuner's oscillator is off with its crystal.
        const double seen = offsetKHz - sw.ScanTunerFrequency * c.ppm / 1e6;
        std::optional<scanner::ScanAnalysis> analysis;
        std::optional<scanner::DetectedCarrier> carrier;
        for (int sweep = 0; sweep < 2; ++sweep)
            for (int guard = 0; guard < 1000; ++guard) {
                const auto t = sw.Step();
                if (t.Carrier && t.Carrier->Counted) carrier = t.Carrier;
                if (t.EndOfSweep) {
                    analysis = t.Analysis;
                    break;
                }
            }
        if (c.width == 250) {
            ASSERT_TRUE(analysis && analysis->Analysed);
            EXPECT_NEAR(analysis->OffsetkHz, seen, 0.15);
            EXPECT_NEAR(analysis->MeasuredPPM, seen / 0.745, 0.2);
        } else {
            ASSERT_TRUE(carrier);
            EXPECT_NEAR(carrier->FreqSupposed - 9750000.0, kCentreIF + seen, 0.5 * sw.Geometry.StepkHz);
        }
    }
}

namespace {

// The box's clock as a thread on a busy machine meets it: the settling waits of a run of steps
// (`count` of them from step `first` on) end `lateMicros` later than asked, as when the thread is
// let run again only then.
class LaggingClock final : public platform::Clock {
public:
    LaggingClock(platform::VirtualClock& box, int first, int count, std::int64_t lateMicros)
        : box_(box), first_(first), count_(count), late_(lateMicros) {}
    std::int64_t nowMicros() const override { return box_.nowMicros(); }
    void sleepMicros(std::int64_t us) override { box_.sleepMicros(us); }
    bool waitMicroseconds(std::int64_t us) override {
        // The settling wait of a step (the derotator's own wait inside a move is 2 ms).
        if (us >= 6000 && ++settles_ >= first_ && settles_ < first_ + count_) box_.advance(late_);
        return box_.waitMicroseconds(us);
    }

private:
    platform::VirtualClock& box_;
    int first_, count_;
    std::int64_t late_;
    int settles_ = 0;
};

}  // namespace

// A step whose reads come long after its derotator move (its thread held up on a busy machine)
// finds path 1 no longer at the sample: the default box's 66 kS/s carrier at the band's centre has
// been taken, and its offset and level read back. Such a sample is taken again at the next step,
// so that the sweeps find what an idle machine finds, wherever and however long the thread lags
// (a run of late steps over the centre once gave a 1718 kS/s station at 10497381 kHz).
TEST(SweepBand, TheCarriersFoundDoNotDependOnHowLateTheStepsRun) {
    auto sweepWith = [](platform::Clock* lagging, SweptBox& b) {
        scanner::SweepPlan plan;  // the scanner's first band: 10496500 kHz, 6 MHz wide
        EXPECT_TRUE(b.start(plan, lagging));
        std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
        for (const auto& sweep : b.sweeps(3))
            for (const scanner::DetectedCarrier& c : sweep) found.emplace_back(c.FreqSupposed, c.SRRetained);
        return found;
    };
    SweptBox idle(sim::Scenario::builtinText("default"));
    const auto expected = sweepWith(nullptr, idle);
    ASSERT_EQ(expected.size(), 3u);  // the 333 kS/s carrier, once a sweep
    struct Lag {
        int first, count;
        std::int64_t late;
    };
    for (const Lag& l : {Lag{67, 40, 500000}, Lag{60, 50, 450000}, Lag{1, 400, 400000}, Lag{100, 3, 2000000}}) {
        SCOPED_TRACE(std::to_string(l.count) + " steps from step " + std::to_string(l.first) + " on, " +
                     std::to_string(l.late / 1000) + " ms late");
        SweptBox b(sim::Scenario::builtinText("default"));
        LaggingClock lagging(b.clock, l.first, l.count, l.late);
        EXPECT_EQ(sweepWith(&lagging, b), expected);
    }
}
