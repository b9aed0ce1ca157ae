// Runs N sweeps of the scanner over a scenario of the simulated box (virtual time) and prints, per
// true carrier, the detected centre and symbol rate with their errors, and the false detections;
// then what a sweep step costs on the USB bridge: its I2C transfers, USB round trips and the chips'
// waits, the bus time at 1 ms per round trip and the floor (one round trip per stretch of bus
// traffic between two waits), the key figures last, on one line, as name=value.
//   bench_scan_accuracy [scenario-file|default] [sweeps] [centre-kHz] [width-kHz] [step]
// Defaults: sim/scenarios/scan-accuracy.scenario, 10 sweeps, 10495000 kHz, 8000 kHz, step 1; the
// LNB offset is 9750000 kHz ("-").
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BusTally.h"
#include "common/box/BoxHardware.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "scanner/ScannerStartup.h"
#include "scanner/SweepAccuracy.h"
#include "scanner/SweepSession.h"
#include "sim/Scenario.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "sim/signal/SignalDemodulator.h"

int main(int argc, char** argv) {
    std::string scenario = argc > 1 ? argv[1] : "sim/scenarios/scan-accuracy.scenario";
    const int sweeps = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::uint32_t centre = argc > 3 ? static_cast<std::uint32_t>(std::atol(argv[3])) : 10495000;
    const std::uint32_t width = argc > 4 ? static_cast<std::uint32_t>(std::atol(argv[4])) : 8000;
    const int step = argc > 5 ? std::atoi(argv[5]) : 1;
    const std::int64_t lnb = 9750000;

    const auto state = std::filesystem::temp_directory_path() / "vortle-scan-accuracy";
    std::filesystem::create_directories(state);
    // The scenario with our state folder in its [box] section.
    std::string body = scenario == "default" ? sim::Scenario::builtinText("default") : std::string();
    if (body.empty()) {
        std::FILE* f = std::fopen(scenario.c_str(), "rb");
        if (!f) {
            std::fprintf(stderr, "cannot read %s\n", scenario.c_str());
            return 1;
        }
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) body.append(buf, n);
        std::fclose(f);
    }
    const auto at = body.find("[box]");
    const std::string head = "[box]\nstate_folder = " + state.string() + "\n";
    body = at == std::string::npos ? head + body : body.substr(0, at) + head + body.substr(at + 5);

    platform::VirtualClock virtualClock;
    auto box = std::make_shared<sim::SimBox>(sim::Scenario::parse(body, scenario), virtualClock);
    bench::TallyClock clock(virtualClock, [b = box.get()] { return b->mpsse(0).traffic().writes; });
    sim::SimFtdiLibrary ftdi(box);
    platform::RecordingMessageSink messages;
    vortle::box::BoxState bs;
    vortle::box::BoxHardware hw(ftdi, messages, clock, hw::I2cProfile::TwoPhase());
    if (scanner::ScannerStartup(hw, bs, messages, {}).Run().kind != scanner::StartupOutcome::Kind::Ready) {
        std::fprintf(stderr, "the scanner does not start on this box\n");
        return 1;
    }
    scanner::SweepSession session(hw, bs.NimState, clock, [](const std::string& s) { std::fprintf(stderr, "%s\n", s.c_str()); });
    scanner::SweepPlan plan;
    plan.CentreKHz = centre;
    plan.LnbOffsetKHz = lnb;
    plan.WidthKHz = width;
    plan.ScanStep = step;
    if (!session.Prepare(plan)) {
        std::fprintf(stderr, "the band cannot be swept\n");
        return 1;
    }
    scanner::BandSweep& sw = session.Sweep();
    const scanner::SweepGeometry& g = sw.Geometry;

    std::vector<scanner::KnownCarrier> known;
    auto* demod = dynamic_cast<sim::SignalDemodulator*>(box->chip("demod"));
    const std::uint32_t lo = g.CentreIF + static_cast<std::uint32_t>(lnb) - g.ScanWidth / 2;
    const std::uint32_t hi = lo + g.ScanWidth;
    if (demod)
        for (const sim::Carrier& c : demod->carriers()) {
            const auto f = static_cast<std::uint32_t>(c.frequencyKHz + lnb);
            if (c.input == 'A' && f >= lo && f <= hi) known.push_back({c.name, f, c.symbolRate / 1000});
        }

    std::vector<std::vector<scanner::DetectedCarrier>> found;
    const std::int64_t t0 = clock.nowMicros();
    bench::BusFigure perStep;
    perStep.name = "sweep step";
    perStep.key = "sweep_step";
    int steps = 0;
    for (int s = 0; s < sweeps; ++s) {
        std::vector<scanner::DetectedCarrier> one;
        for (;;) {
            const std::uint64_t stops = box->nimBus().stopCount();
            const std::uint64_t reads = box->mpsse(0).traffic().reads;
            clock.reset();
            const auto t = sw.Step();
            perStep.transactions += static_cast<double>(box->nimBus().stopCount() - stops);
            perStep.roundTrips += static_cast<double>(box->mpsse(0).traffic().reads - reads);
            perStep.waitsMs += static_cast<double>(clock.waitedMicros()) / 1000.0;
            perStep.stretches += clock.stretches();
            ++steps;
            if (t.Carrier && t.Carrier->Counted) one.push_back(*t.Carrier);
            if (t.EndOfSweep) break;
        }
        found.push_back(one);
    }
    const double secs = (clock.nowMicros() - t0) / 1e6;
    const scanner::SweepAccuracy acc = scanner::ScoreSweeps(known, found, g.StepkHz);

    std::printf("band %u..%u kHz, width %u kHz, step %d, %.1f kHz per sample, %d samples, %d sweeps (%.2f s of box time)\n",
                lo, hi, g.ScanWidth, g.ScanStep, g.StepkHz, g.Samples(), sweeps, secs);
    std::printf("%-10s %9s %6s | %6s %11s %9s %8s %9s\n", "carrier", "centre", "SR", "found", "mean centre",
                "worst err", "mean SR", "worst err");
    for (const auto& c : acc.Carriers)
        std::printf("%-10s %9u %6u | %3d/%-2d %11.1f %+9.1f %8.1f %+9.1f\n", c.Carrier.Name.c_str(), c.Carrier.FreqKHz,
                    c.Carrier.SymbolRateKs, c.Sweeps, sweeps, c.MeanCentre, c.WorstCentreError, c.MeanSymbolRate,
                    c.WorstSymbolRateError);
    std::printf("false detections: %zu\n", acc.FalseDetections.size());
    for (const auto& d : acc.FalseDetections) std::printf("  at %u kHz, SR %u kS/s\n", d.FreqSupposed, d.SRComputed);

    // The bus per sweep step (its timer runs every 20 ms).
    perStep.transactions /= steps;
    perStep.roundTrips /= steps;
    perStep.waitsMs /= steps;
    perStep.stretches /= steps;
    std::printf("\n");
    bench::printHeader();
    bench::printRow(perStep);
    std::printf("\n");
    bench::printValues(perStep);
    std::printf("sweep_step_ms=%.2f sweep_step_floor_ms=%.2f sweep_step_round_trips=%.1f sweep_ms=%.0f\n", perStep.busMs(),
                perStep.floorMs(), perStep.roundTrips, perStep.busMs() * g.Samples());
    return 0;
}
