// How well the scanner's sweep finds a known band, measured on what the program runs: the
// scanner's own window (offscreen) over the simulated box in virtual time, started as the program
// starts, with its settings file (the defaults, or a width preset and step written there as an
// operator would), its band geometry and its sweep timer: one step every ScanTimerScan interval,
// each step's settling wait on the same clock. Every carrier the window's sweep reports is taken
// as it shows it (its step read on the window's bus thread, as the program has it), matched to the true carriers of the band, and printed per carrier: how many
// sweeps found it, the centre error in kHz and in samples of the sweep, the symbol-rate error;
// then the false detections; the key figures last, on one line per run, as name=value.
//   bench_scan_accuracy [scenario-file|-] [sweeps]
// Defaults: the built-in band below ("-"), 10 sweeps per run. Runs: the settings' defaults (6000 kHz,
// step 2, scan preset 1 at 10496500 kHz, LNB offset -9750000 kHz), the same band with the fine
// step (1) and a 20000 kHz width preset over the same centre.
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "WindowShare.h"
#include "common/BusWorker.h"
#include "common/Threads.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "scanner/ScannerServices.h"
#include "scanner/SweepAccuracy.h"
#include "scanner/SweepPanel.h"
#include "scanner/TfrmMain.h"
#include "sim/Scenario.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "sim/signal/SignalDemodulator.h"

namespace {

// The built-in box (a MiniVortlex Pro, NIM type 5) with a band of its own around scan preset 1
// (10496500 kHz, 746500 kHz at the NIM input with the LNB offset of 9750000 kHz): inside its
// 6000 kHz (743500..749500 kHz at the input) six carriers of 1000 down to 66 kS/s; outside it,
// inside 20000 kHz, two of 4000 and 2000 kS/s. Frequencies at the NIM input.
std::string builtinBand() {
    const std::string& box = sim::Scenario::builtinText("default");
    return box.substr(0, box.find("[signal]")) + R"([signal]
crystal_ppm = 0
seed = 7

[carrier sr4000]
frequency_khz = 740500
symbol_rate_ks = 4000
standard = dvbs2
modcod = 4
cn_db = 10
level_dbm = -48

[carrier sr1000]
frequency_khz = 744500
symbol_rate_ks = 1000
standard = dvbs2
modcod = 4
cn_db = 10
level_dbm = -52

[carrier sr500]
frequency_khz = 745600
symbol_rate_ks = 500
standard = dvbs
code_rate = 2/3
cn_db = 12
level_dbm = -52

[carrier sr333]
frequency_khz = 746400
symbol_rate_ks = 333
standard = dvbs2
modcod = 4
cn_db = 11
level_dbm = -55

[carrier sr250]
frequency_khz = 747200
symbol_rate_ks = 250
standard = dvbs
code_rate = 1/2
cn_db = 10
level_dbm = -55

[carrier sr125]
frequency_khz = 748000
symbol_rate_ks = 125
standard = dvbs
code_rate = 1/2
cn_db = 12
level_dbm = -58

[carrier sr66]
frequency_khz = 748700
symbol_rate_ks = 66
standard = dvbs
code_rate = 1/2
cn_db = 12
level_dbm = -58

[carrier sr2000]
frequency_khz = 751500
symbol_rate_ks = 2000
standard = dvbs2
modcod = 4
cn_db = 11
level_dbm = -50
)";
}

struct Run {
    std::string key;       // prefix of its key figures
    std::string settings;  // what the run writes in the program's settings file (empty: defaults)
};

struct RunFigures {
    std::string key;
    int carriers = 0, foundAlways = 0, foundSome = 0;
    double falsePerSweep = 0;
    double worstCentreKHz = 0, worstCentreSamples = 0, worstSrPercent = 0;
    bool ran = false;
};

std::string scenarioWithState(std::string body, const std::filesystem::path& state) {
    const auto at = body.find("[box]");
    const std::string head = "[box]\nstate_folder = " + state.string() + "\n";
    return at == std::string::npos ? head + body : body.substr(0, at) + head + body.substr(at + 5);
}

RunFigures runOne(const Run& run, const std::string& scenario, int sweeps, const std::filesystem::path& folder) {
    RunFigures out;
    out.key = run.key;
    std::filesystem::create_directories(folder / "state");
    std::ofstream(folder / "Scan&Vortle.ini") << run.settings;

    platform::VirtualClock clock;
    auto box = std::make_shared<sim::SimBox>(sim::Scenario::parse(scenarioWithState(scenario, folder / "state"), "<bench>"),
                                             clock);
    sim::SimFtdiLibrary ftdi(box);
    platform::RecordingMessageSink messages;
    scanner::ScannerServices s;
    s.ftdi = &ftdi;
    s.clock = &clock;
    s.messages = &messages;
    s.executablePath = (folder / "ScanAndVortle").string();
    vortle::MainThreadCalls& calls = vortle::MainThreadCalls::instance();
    s.mainThreadCalls = &calls;
    s.busThread = true;
    auto window = std::make_unique<scanner::TfrmMain>(s);
    scanner::TfrmMain& frm = *window;
    // The window goes first (its bus thread joined while the calls it hands back are served).
    struct Close {
        std::unique_ptr<scanner::TfrmMain>& w;
        vortle::MainThreadCalls& calls;
        ~Close() {
            w.reset();
            calls.serve();
        }
    } close{window, calls};
    if (frm.FormCreate() != scanner::TfrmMain::StartResult::Run || !frm.hardware() || !frm.busWorker()) {
        std::fprintf(stderr, "%s: the scanner did not start on the simulated box\n", run.key.c_str());
        return out;
    }
    vortle::BusWorker& bus = *frm.busWorker();
    // The first showing sets the sweep up from the settings, as the program's does, on the bus
    // thread; its work done and shown.
    frm.show();
    bench::ServeWhile(calls, [&] {
        return bus.Pending(vortle::BusWorker::kAlways) || bus.Pending(scanner::SweepPanel::kSweepStep) ||
               frm.receivePanel()->tuning().tuningJobPending();
    });
    scanner::SweepPanel& panel = *frm.sweepPanel();
    scanner::BandSweep* sw = panel.sweep();
    if (!sw) {
        std::fprintf(stderr, "%s: the scanner has no sweep\n", run.key.c_str());
        return out;
    }
    const scanner::SweepGeometry& g = sw->Geometry;
    const std::int64_t lnb = sw->LNBOffset;

    // The true carriers of the band, as the sweep reports frequencies (with the LNB offset).
    std::vector<scanner::KnownCarrier> known;
    const std::int64_t lo = g.StartIF + lnb, hi = g.EndIF + lnb;
    if (auto* demod = dynamic_cast<sim::SignalDemodulator*>(box->chip("demod")))
        for (const sim::Carrier& c : demod->carriers()) {
            const auto f = static_cast<std::int64_t>(std::llround(c.frequencyKHz)) + lnb;
            if (c.input == 'A' && f >= lo && f <= hi)
                known.push_back({c.name, static_cast<std::uint32_t>(f), c.symbolRate / 1000});
        }

    // The sweep as the program's timer runs it: a step every interval (later when one overran).
    std::vector<std::vector<scanner::DetectedCarrier>> found(1);
    int narrow = 0;
    bool ended = false;
    QObject::connect(&panel, &scanner::SweepPanel::carrierDetected, [&](const scanner::DetectedCarrier& c) {
        if (c.Counted) found.back().push_back(c);
        else ++narrow;
    });
    QObject::connect(&panel, &scanner::SweepPanel::sweepEnded, [&](int) { ended = true; });
    const std::int64_t tickUs = std::max(1, frm.ScanTimerScan->interval()) * 1000LL;
    std::int64_t due = clock.nowMicros();
    const std::int64_t t0 = due;
    const int stepsPerSweep = g.Samples();
    for (int done = 0, guard = 0; done < sweeps && guard < (sweeps + 1) * (stepsPerSweep + 2); ++guard) {
        const std::int64_t start = std::max(due, clock.nowMicros());
        clock.advance(start - clock.nowMicros());
        panel.AfficheScan();
        // The step's sample read on the bus thread and shown here before the next tick.
        bench::ServeWhile(calls, [&] { return bus.Pending(scanner::SweepPanel::kSweepStep); });
        due = start + tickUs;
        if (ended) {
            ended = false;
            if (++done < sweeps) found.emplace_back();
        }
    }
    if (static_cast<int>(found.size()) < sweeps || (!found.empty() && sw->SweepPosition != 0)) {
        std::fprintf(stderr, "%s: the sweeps did not end\n", run.key.c_str());
        return out;
    }
    const double secs = (clock.nowMicros() - t0) / 1e6;
    const scanner::SweepAccuracy acc = scanner::ScoreSweeps(known, found, g.StepkHz);

    std::string written;
    for (char ch : run.settings) written += ch == '\n' ? ' ' : ch;
    std::printf("== %s (settings file: %s)\n", run.key.c_str(), written.empty() ? "none, the defaults" : written.c_str());
    std::printf("band %lld..%lld kHz, width %u kHz, step %d, %.1f kHz per sample, %d samples, %d ms a "
                "step, %d sweeps (%.2f s of box time)\n",
                static_cast<long long>(lo), static_cast<long long>(hi), g.ScanWidth, g.ScanStep,
                g.StepkHz, stepsPerSweep, frm.ScanTimerScan->interval(), sweeps, secs);
    std::printf("%-8s %9s %6s | %5s %9s %9s %8s | %8s %8s %7s\n", "carrier", "centre", "SR", "found", "mean err",
                "worst err", "worst", "mean SR", "worst SR", "SR err");
    std::printf("%-8s %9s %6s | %5s %9s %9s %8s | %8s %8s %7s\n", "", "kHz", "kS/s", "", "kHz", "kHz", "samples",
                "kS/s", "err kS/s", "%");
    out.ran = true;
    out.carriers = static_cast<int>(acc.Carriers.size());
    for (const auto& c : acc.Carriers) {
        char found_[16];
        std::snprintf(found_, sizeof found_, "%d/%d", c.Sweeps, sweeps);
        if (c.Sweeps == 0) {
            std::printf("%-8s %9u %6u | %5s %9s %9s %8s | %8s %8s %7s\n", c.Carrier.Name.c_str(), c.Carrier.FreqKHz,
                        c.Carrier.SymbolRateKs, found_, "-", "-", "-", "-", "-", "-");
            continue;
        }
        ++out.foundSome;
        if (c.Sweeps == sweeps) ++out.foundAlways;
        const double meanErr = c.MeanCentre - c.Carrier.FreqKHz;
        const double worstSamples = c.WorstCentreError / g.StepkHz;
        const double srPercent = 100.0 * c.WorstSymbolRateError / c.Carrier.SymbolRateKs;
        std::printf("%-8s %9u %6u | %5s %+9.1f %+9.1f %+8.2f | %8.1f %+8.1f %+7.1f\n", c.Carrier.Name.c_str(),
                    c.Carrier.FreqKHz, c.Carrier.SymbolRateKs, found_, meanErr, c.WorstCentreError, worstSamples,
                    c.MeanSymbolRate, c.WorstSymbolRateError, srPercent);
        out.worstCentreKHz = std::max(out.worstCentreKHz, std::fabs(c.WorstCentreError));
        out.worstCentreSamples = std::max(out.worstCentreSamples, std::fabs(worstSamples));
        out.worstSrPercent = std::max(out.worstSrPercent, std::fabs(srPercent));
    }
    out.falsePerSweep = sweeps > 0 ? static_cast<double>(acc.FalseDetections.size()) / sweeps : 0;
    std::printf("false detections: %zu in %d sweeps; reports too narrow to be kept: %d\n", acc.FalseDetections.size(),
                sweeps, narrow);
    for (const auto& d : acc.FalseDetections)
        std::printf("  at %u kHz, SR %u kS/s (edges %u..%u kHz)\n", d.FreqSupposed, d.SRComputed, d.RisingEdgeFreq,
                    d.FallingEdgeFreq);
    std::printf("\n");
    frm.ScanTimerScan->stop();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int sweeps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    std::string scenario = builtinBand();
    if (argc > 1 && std::string(argv[1]) != "-") {
        std::ifstream f(argv[1], std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        std::stringstream b;
        b << f.rdbuf();
        scenario = b.str();
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const auto root = std::filesystem::temp_directory_path() / ("vortle-scan-accuracy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    int qargc = 1;
    char name[] = "bench_scan_accuracy";
    char* qargv[] = {name, nullptr};
    QApplication app(qargc, qargv);

    const std::vector<Run> runs = {
        {"w6000_s2", ""},
        {"w6000_s1", "[ScanStep]\nStep=1\n"},
        {"w20000_s2", "[ScanWidthButtons]\nScanWidth1=20000\n"},
    };
    std::vector<RunFigures> figures;
    for (const Run& r : runs) figures.push_back(runOne(r, scenario, sweeps, root / r.key));
    std::error_code ec;
    std::filesystem::remove_all(root, ec);

    int rc = 0;
    for (const RunFigures& f : figures) {
        if (!f.ran) {
            rc = 1;
            continue;
        }
        std::printf("%s_carriers=%d %s_found_every_sweep=%d %s_found=%d %s_false_per_sweep=%.2f "
                    "%s_worst_centre_khz=%.1f %s_worst_centre_samples=%.2f %s_worst_sr_err_pct=%.1f\n",
                    f.key.c_str(), f.carriers, f.key.c_str(), f.foundAlways, f.key.c_str(), f.foundSome, f.key.c_str(),
                    f.falsePerSweep, f.key.c_str(), f.worstCentreKHz, f.key.c_str(), f.worstCentreSamples,
                    f.key.c_str(), f.worstSrPercent);
    }
    return rc;
}
