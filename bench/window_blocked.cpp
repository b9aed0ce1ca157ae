// How long the window's thread is kept on the USB bus by a measurement tick, a constellation sample
// and a sweep step, with the bus thread running: the receiver's window and the scanner's sweep on
// the simulated box (built-in scenario "default", offscreen, virtual time). While the window's
// thread runs a handler the bus thread is held, so every USB round trip and chip wait counted
// during the handler was made by the window's thread; the bus thread then does its job, and the
// window's thread takes the result while the bus thread is held again, so what it does on the bus
// with the result (the decisions made from a reading) counts as blocked too. Blocked time = round
// trips x 1 ms (the bridge's latency timer) + waits, as in the other bus benchmarks; the bus
// thread's own time is printed beside it.
//
//   bench_window_blocked [count]      (default 40)
//
// The measurement tick is measured twice: with no panel shown, then with the debug and extra
// panels shown (their read-outs read each tick).
//
// The key figures come last, on one line, as name=value.
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

#include "BenchReceiver.h"
#include "BusTally.h"
#include "common/BusWorker.h"
#include "common/box/BoxHardware.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/StreamIntake.h"
#include "receiver/TfrmMain.h"
#include "scanner/ScannerStartup.h"
#include "scanner/SweepSession.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"

#include "WindowShare.h"

using bench::add;
using bench::divide;
using bench::measureOnce;
using bench::SimRig;
using bench::Split;
using bench::Tally;

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const auto state = std::filesystem::temp_directory_path() / ("vortle-bench-blocked-" + std::to_string(::getpid()));
    std::filesystem::create_directories(state);
    ::setenv("VORTLE_SIM_STATE", state.c_str(), 1);
    QApplication app(argc, argv);
    vortle::MainThreadCalls& calls = vortle::MainThreadCalls::instance();

    Split tick, tickPanels, sample, step;
    int rc = 0;
    // The receiver: measurement ticks and constellation samples.
    {
        SimRig r;
        bench::NoOtherReceivers processes;
        receiver::ReceiverServices services = bench::receiverServices(r.sim, r.clock, r.messages, processes);
        services.mainThreadCalls = &calls;
        services.busThread = true;
        receiver::TfrmMain frm(services, {});
        if (frm.FormCreate() != receiver::TfrmMain::StartResult::Running || !frm.hardware() || !frm.ConstellThread ||
            !bench::tuneToDefaultCarrier(*frm.hardware())) {
            std::fprintf(stderr, "the receiver did not start and tune on the simulated box\n");
            rc = 1;
        } else {
            Tally t{*r.box, r.clock, r.virtualClock};
            receiver::Measurement& m = frm.measurement();
            receiver::TConstellThread* bus = frm.ConstellThread.get();
            for (int i = 0; i < n; ++i) {
                const Split k = measureOnce(t, bus, receiver::TConstellThread::MeasurementTick, calls,
                                            [&] { m.AfficheMesures(); });
                add(tick.window, k.window);
                add(tick.bus, k.bus);
                const Split c = measureOnce(t, bus, receiver::TConstellThread::ConstellationSample, calls,
                                            [&] { frm.layout().rempli_16val_TabloConstellations(); });
                add(sample.window, c.window);
                add(sample.bus, c.bus);
                r.virtualClock.advance(frm.tmrUpdate->interval() * 1000LL);
            }
            // The same ticks with the debug and extra panels shown.
            frm.core().panels.debug = frm.core().panels.extra = true;
            for (int i = 0; i < n; ++i) {
                const Split k = measureOnce(t, bus, receiver::TConstellThread::MeasurementTick, calls,
                                            [&] { m.AfficheMesures(); });
                add(tickPanels.window, k.window);
                add(tickPanels.bus, k.bus);
                r.virtualClock.advance(frm.tmrUpdate->interval() * 1000LL);
            }
            frm.core().panels.debug = frm.core().panels.extra = false;
            for (Split* s : {&tick, &tickPanels, &sample}) {
                divide(s->window, n);
                divide(s->bus, n);
            }
        }
    }
    // The scanner's sweep: a step's sample posted to a bus thread as the sweep panel does it.
    if (rc == 0) {
        SimRig r;
        vortle::box::BoxState bs;
        vortle::box::BoxHardware hw(r.sim, r.messages, r.clock, hw::I2cProfile::TwoPhase());
        scanner::SweepPlan plan;
        plan.CentreKHz = 10495000;
        plan.LnbOffsetKHz = 9750000;
        plan.WidthKHz = 8000;
        plan.ScanStep = 1;
        if (scanner::ScannerStartup(hw, bs, r.messages, {}).Run().kind != scanner::StartupOutcome::Kind::Ready) {
            std::fprintf(stderr, "the scanner did not start on the simulated box\n");
            rc = 1;
        } else {
            scanner::SweepSession session(hw, bs.NimState, r.clock, [](const std::string&) {});
            if (!session.Prepare(plan)) {
                std::fprintf(stderr, "the scanner cannot sweep on the simulated box\n");
                rc = 1;
            } else {
                vortle::BusWorker worker(calls);
                worker.start(false);
                scanner::BandSweep& sw = session.Sweep();
                Tally t{*r.box, r.clock, r.virtualClock};
                for (int i = 0; i < n; ++i) {
                    const Split s = measureOnce(t, &worker, 1, calls, [&] {
                        worker.Post<scanner::BandSweep::Sample>(
                            1, [&sw, next = sw.NextOffsetHz(), settle = sw.SettleWaitFn()] { return sw.ReadSample(next, settle); },
                            [&sw](const scanner::BandSweep::Sample& s) { sw.Apply(s); });
                    });
                    add(step.window, s.window);
                    add(step.bus, s.bus);
                }
                worker.Stop();
                divide(step.window, n);
                divide(step.bus, n);
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(state, ec);
    if (rc != 0) return rc;

    std::printf("per handler: window's thread (round trips, waits ms, blocked ms) | bus thread (round trips, waits ms, bus ms)\n");
    auto row = [](const char* name, const Split& s) {
        std::printf("%-22s %6.1f %7.2f %8.2f | %6.1f %7.2f %8.2f\n", name, s.window.roundTrips, s.window.waitsMs,
                    s.window.busMs(), s.bus.roundTrips, s.bus.waitsMs, s.bus.busMs());
    };
    row("measurement tick", tick);
    row("tick, panels shown", tickPanels);
    row("constellation sample", sample);
    row("sweep step", step);
    const double worst =
        std::max({tick.window.busMs(), tickPanels.window.busMs(), sample.window.busMs(), step.window.busMs()});
    std::printf("tick_window_blocked_ms=%.2f tick_panels_window_blocked_ms=%.2f constellation_window_blocked_ms=%.2f "
                "sweep_window_blocked_ms=%.2f window_blocked_ms=%.2f\n",
                tick.window.busMs(), tickPanels.window.busMs(), sample.window.busMs(), step.window.busMs(), worst);
    return 0;
}
