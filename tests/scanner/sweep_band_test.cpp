// The sweep over the simulated box's band: every carrier of a known band is found, with its
// centre and symbol rate within the sweep's resolution, and an empty band gives nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/MessageSink.h"
#include "scanner/ScannerStartup.h"
#include "scanner/SweepAccuracy.h"
#include "scanner/SweepSession.h"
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

    bool start(const scanner::SweepPlan& plan) {
        if (scanner::ScannerStartup(hw, bs, messages, {}).Run().kind != scanner::StartupOutcome::Kind::Ready)
            return false;
        session = std::make_unique<scanner::SweepSession>(hw, bs.NimState, clock,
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
