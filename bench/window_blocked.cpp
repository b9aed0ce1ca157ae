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
// The scanner's receive-path measurement tick (AfficheMesuresP2, every 200 ms) reads path 2 on the
// scanner's bus thread and shows the reading on the window's. Its window is started on the box
// with its test station on the default carrier (which its first showing tunes), and ticked by
// hand, each tick measured as the handlers above: until the lock is found (the tick that finds it
// also releases the stream thread), then locked, then after a tuning where no carrier is until
// the lock is lost (the stream thread held again), then with no lock. What the tick's decisions
// ask of other concerns in their turn (the search again after a lost lock, posted to the bus
// thread) counts as the window's when they use the bus there. The tuning to the carrier-less
// frequency (DetectStation, as a station of the sweep is received) is measured once as a handler.
// The window's own USB traffic (round trips on any channel, control requests, EEPROM
// accesses) is counted beside it.
//
// The scanner's sweep step with the debug view shown and "speed" unticked (the path-1 read-outs in
// place of the settling wait) is measured next in the same window, as a handler (AfficheScan).
// Last, with the debug view still shown (no lock), the measurement timer's tick as its timer makes
// it (the receive-path tick and the debug panel's read-outs), as a handler.
//
// The key figures come last, on one line, as name=value.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "scanner/DebugPanel.h"
#include "scanner/ReceiveTuning.h"
#include "scanner/ScannerStartup.h"
#include "scanner/SweepPanel.h"
#include "scanner/SweepSession.h"
#include "scanner/TfrmMain.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"

#include "WindowShare.h"
#include "tests/support/ThreadUsbTally.h"

using bench::add;
using bench::BusFigure;
using bench::divide;
using bench::measureOnce;
using bench::SimRig;
using bench::Split;
using bench::Tally;

// The scanner's window on a rig's box (through `ftdi`), with its bus thread; its settings in
// `folder`, their test station the default carrier (1255000 kHz, no LNB offset, 1500 kS/s).
static std::unique_ptr<scanner::TfrmMain> scannerWindow(SimRig& r, platform::FtdiLibrary& ftdi,
                                                        vortle::MainThreadCalls& calls,
                                                        const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Scan&Vortle.ini")
        << "[TestStation]\nTestFrequency=01255000\nTestOffset=00000000\nTestSymbolRate=01500\nTestFplug=A\n";
    scanner::ScannerServices s;
    s.ftdi = &ftdi;
    s.clock = &r.clock;
    s.messages = &r.messages;
    s.executablePath = (folder / "ScanAndVortle").string();
    s.mainThreadCalls = &calls;
    s.busThread = true;
    return std::make_unique<scanner::TfrmMain>(s);
}

// The scanner's receive panel's DVB-mode and code-rate choices, each made by the operator on the
// locked default carrier (S2, S, Auto, then a code rate with DVB-S), measured as handlers in a
// window of their own: their rows, then their key figures, which open the last line.
static int scannerChoiceRows(vortle::MainThreadCalls& calls, const std::filesystem::path& state) {
    SimRig r;
    testsupport::ThreadUsbTally usb(r.sim);
    auto frm = scannerWindow(r, usb, calls, state / "scanner-choices");
    if (frm->FormCreate() != scanner::TfrmMain::StartResult::Run || !frm->hardware()) {
        std::fprintf(stderr, "the scanner's window did not start on the simulated box\n");
        return 1;
    }
    frm->show();
    // The first showing's set-up and tuning, on the bus thread, done and shown.
    bench::ServeWhile(calls, [&] { return frm->receivePanel()->tuning().tuningJobPending(); });
    frm->AfficheMesuresTmr->stop();
    Tally t{*r.box, r.clock};
    scanner::ReceivePanel& panel = *frm->receivePanel();
    const auto settle = [&] {
        bench::ServeWhile(calls, [&] {
            return frm->busWorker()->Pending(scanner::ReceiveTuning::kRetuneJob) ||
                   frm->busWorker()->Pending(scanner::ReceiveTuning::kTuningJob);
        });
        calls.serve();
    };
    settle();
    Split dvbMode, fec;
    double dvbModeUsb = 0;
    const int modes[] = {1, 0, 2};
    for (const int mode : modes) {
        usb.reset();
        const Split f = measureOnce(t, frm->busWorker(), scanner::ReceiveTuning::kRetuneJob, calls,
                                    [&] { panel.DVBmodeRg->setItemIndex(mode); });
        dvbModeUsb += static_cast<double>(usb.transfers());
        add(dvbMode.window, f.window);
        add(dvbMode.bus, f.bus);
        settle();
    }
    divide(dvbMode.window, 3);
    divide(dvbMode.bus, 3);
    dvbModeUsb /= 3;
    panel.DVBmodeRg->setItemIndex(0);
    settle();
    fec = measureOnce(t, frm->busWorker(), scanner::ReceiveTuning::kRetuneJob, calls,
                      [&] { panel.FecSQPSKrg->setItemIndex(2); });
    settle();
    frm.reset();
    calls.serve();
    std::error_code ec;
    std::filesystem::remove_all(state, ec);
    std::printf("scanner receive panel's choices, per choice: window's thread | bus thread (as above)\n");
    for (const auto& [name, sp] : {std::pair<const char*, const Split*>{"rx DVB-mode choice", &dvbMode},
                                   {"rx code-rate choice", &fec}})
        std::printf("%-22s %6.1f %7.2f %8.2f | %6.1f %7.2f %8.2f\n", name, sp->window.roundTrips, sp->window.waitsMs,
                    sp->window.busMs(), sp->bus.roundTrips, sp->bus.waitsMs, sp->bus.busMs());
    std::printf("rx DVB-mode choice: the window's USB transfers per choice %.1f\n", dvbModeUsb);
    std::printf("scanner_dvb_mode_window_ms=%.2f scanner_code_rate_window_ms=%.2f ", dvbMode.window.busMs(),
                fec.window.busMs());
    return 0;
}

// ---- a change of the sweep's width ----
// The width buttons in turn in the scanner's window (its sweep timer stopped after each), each
// change measured as a handler: the scan tuner on the centre, path 1's set-up, the AGC settings
// and the tuner bandwidth of the width, and what it shows; the window's USB transfers per change
// beside it (its work shown included).
struct SweepWidthFigures {
    Split change;
    double usb = 0;
};
static SweepWidthFigures measureSweepWidth(scanner::TfrmMain& frm, Tally& t, testsupport::ThreadUsbTally& usb,
                                           vortle::MainThreadCalls& calls, int n) {
    SweepWidthFigures f;
    scanner::SweepPanel& sweep = *frm.sweepPanel();
    vortle::BusWorker* bus = frm.busWorker();
    for (int i = 0; i < n; ++i) {
        usb.reset();
        const Split s = measureOnce(t, bus, scanner::SweepPanel::kSweepStep, calls,
                                    [&] { sweep.ScanWidthBtnClick(1 + i % 6); });
        bench::ServeWhile(calls, [&] { return bus->Pending(vortle::BusWorker::kAlways); });
        frm.ScanTimerScan->stop();
        add(f.change.window, s.window);
        add(f.change.bus, s.bus);
        f.usb += static_cast<double>(usb.transfers());
    }
    divide(f.change.window, n);
    divide(f.change.bus, n);
    f.usb /= n;
    return f;
}

// The scanner's start-up before its window is shown (FormCreate with the bus thread: the box
// brought up on the start-up's thread while the window's thread serves its hand-overs, then the
// window's part there): the window's thread's share (its own USB round trips on any channel and
// its waits) and the start-up thread's (the rest of the box's round trips, the waits made off the
// window's thread). Then its first showing (FormShow, run by show()) with the default carrier as
// its test station: the window's thread's share while show() runs with the bus thread held (what
// of the set-up is made there), then in turns the bus thread's (the jobs queued, up to a job that
// holds it again) and the window's thread's (their results shown with the bus thread held, and
// what it does on the bus with them) until all they posted is shown.
namespace {
Split scannerFirstShow(vortle::MainThreadCalls& calls, const std::filesystem::path& state, Split& startUp, int& rc) {
    Split s;
    SimRig r;
    testsupport::ThreadUsbTally usb(r.sim);
    auto frm = scannerWindow(r, usb, calls, state / "scanner-first-show");
    Tally t{*r.box, r.clock};
    scanner::TfrmMain::StartResult started = scanner::TfrmMain::StartResult::Quit;
    usb.reset();
    const BusFigure all = t.of([&] { started = frm->FormCreate(); });
    startUp.window.roundTrips = static_cast<double>(usb.roundTrips());
    startUp.window.waitsMs = all.waitsMs;
    startUp.bus.roundTrips = std::max(0.0, all.roundTrips - startUp.window.roundTrips);
    startUp.bus.waitsMs = static_cast<double>(r.clock.elsewhereMicros()) / 1000.0;
    if (started != scanner::TfrmMain::StartResult::Run || !frm->hardware() || !frm->busWorker()) {
        std::fprintf(stderr, "the scanner's window did not start on the simulated box\n");
        rc = 1;
        return s;
    }
    vortle::BusWorker& bus = *frm->busWorker();
    std::optional<bench::Hold> held(std::in_place, bus);
    held->reached();
    const std::thread::id busThread = *held->thread;
    s.window = t.of([&] { frm->show(); });
    frm->AfficheMesuresTmr->stop();
    for (int turn = 0; turn < 100; ++turn) {
        std::optional<bench::Hold> next(std::in_place, bus);
        const BusFigure b = t.of([&] {
            held->release.set_value();
            next->reached();
        }, busThread);
        held.reset();
        held.swap(next);
        const BusFigure w = t.of([&] { calls.serve(); });
        add(s.bus, b);
        add(s.window, w);
        // Done once a turn finds nothing more to do.
        if (b.roundTrips + b.waitsMs + w.roundTrips + w.waitsMs == 0 && !frm->receivePanel()->tuning().tuningJobPending())
            break;
    }
    held->release.set_value();
    held.reset();
    frm->AfficheMesuresTmr->stop();
    frm.reset();
    calls.serve();
    return s;
}
}  // namespace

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
            Tally t{*r.box, r.clock};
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
                Tally t{*r.box, r.clock};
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
    // The scanner's receive-path measurement tick, read on the scanner's bus thread.
    struct RxPhase {
        Split mean, worst;  // per tick; the costliest tick
        double roundTrips = 0, control = 0, eeprom = 0;  // the window's USB traffic per tick
        int ticks = 0;
    } rxLocking, rxLocked, rxLosing, rxUnlocked;
    // Tuning to a carrier found by the sweep (DetectStation), once.
    Split detectStation;
    Split restartTs;
    double restartTsUsb = 0;
    // The scanner's sweep step with the debug read-outs, in its window; the window's USB transfers
    // per step.
    Split debugStep;
    double debugStepUsb = 0;
    // The measurement timer's tick with the debug view shown (receive-path tick and debug read-outs).
    RxPhase rxDebug;
    SweepWidthFigures sweepWidth;
    if (rc == 0) {
        SimRig r;
        testsupport::ThreadUsbTally usb(r.sim);
        auto frm = scannerWindow(r, usb, calls, state / "scanner");
        if (frm->FormCreate() != scanner::TfrmMain::StartResult::Run || !frm->hardware()) {
            std::fprintf(stderr, "the scanner's window did not start on the simulated box\n");
            rc = 1;
        } else {
            frm->show();  // the first showing tunes the test station
            bench::ServeWhile(calls, [&] { return frm->receivePanel()->tuning().tuningJobPending(); });
            frm->AfficheMesuresTmr->stop();  // ticked by hand on the virtual clock
            scanner::ReceiveMeasurement& m = *frm->receiveMeasurement();
            Tally t{*r.box, r.clock};
            const auto tickOnce = [&](RxPhase& ph) {
                r.virtualClock.advance(frm->AfficheMesuresTmr->interval() * 1000LL);
                calls.serve();
                usb.reset();
                const Split f = measureOnce(t, frm->busWorker(), scanner::ReceiveMeasurement::kTickReadJob, calls,
                                            [&] { m.AfficheMesuresP2(); });
                // The search again a tick asked for, on the bus thread: done before the next tick.
                bench::ServeWhile(calls,
                                  [&] { return frm->busWorker()->Pending(scanner::ReceiveTuning::kTuningJob); });
                if (f.window.busMs() > ph.worst.window.busMs()) ph.worst = f;
                add(ph.mean.window, f.window);
                add(ph.mean.bus, f.bus);
                ph.roundTrips += static_cast<double>(usb.roundTrips());
                ph.control += static_cast<double>(usb.controlRequests());
                ph.eeprom += static_cast<double>(usb.eepromAccesses());
                ++ph.ticks;
            };
            const auto average = [](RxPhase& ph) {
                if (ph.ticks == 0) return;
                divide(ph.mean.window, ph.ticks);
                divide(ph.mean.bus, ph.ticks);
                ph.roundTrips /= ph.ticks;
                ph.control /= ph.ticks;
                ph.eeprom /= ph.ticks;
            };
            const auto locked = [&] { return m.LedLockDefinitif->Tag() == 1; };
            const auto streaming = [&] { return m.LedGetTSthreadON->Tag() == 1; };
            // Until the lock is found and the stream thread released (at most 100 ticks, 20 s).
            while (rxLocking.ticks < 100 && !(locked() && streaming())) tickOnce(rxLocking);
            if (!(locked() && streaming())) {
                std::fprintf(stderr, "the scanner's receive path did not lock the default carrier\n");
                rc = 1;
            } else {
                for (int i = 0; i < n; ++i) tickOnce(rxLocked);
                // The stream thread replaced by the operator (ResartGetTS) with the stream running:
                // the window's thread takes the thread's own steps handed back; the waits and the
                // channel's purge are the bus thread's. Made twice: the window's thread tallied,
                // then the bus thread.
                {
                    const auto restart = [&] {
                        frm->ResartGetTSbtn->Click();
                        bench::ServeWhile(calls, [&] { return frm->busWorker()->Pending(vortle::BusWorker::kAlways); });
                    };
                    usb.reset();
                    restartTs.window = t.of(restart);
                    restartTsUsb = static_cast<double>(usb.transfers());
                    bench::Hold where(*frm->busWorker());
                    where.reached();
                    const std::thread::id busThread = *where.thread;
                    where.release.set_value();
                    restartTs.bus = t.of(restart, busThread);
                    tickOnce(rxLocked);
                }
                // Tuned where no carrier is (1300000 kHz): until the lock is lost and the stream
                // thread held, then with no lock.
                const std::string noOffset = "00000000";
                detectStation = measureOnce(t, frm->busWorker(), scanner::ReceiveTuning::kRetuneJob, calls, [&] {
                    frm->receivePanel()->DetectStation(1300000, 1500, &noOffset);
                });
                while (rxLosing.ticks < 100 && (locked() || streaming())) tickOnce(rxLosing);
                for (int i = 0; i < n; ++i) tickOnce(rxUnlocked);
                if (locked() || streaming()) {
                    std::fprintf(stderr, "the scanner's receive path kept its lock where no carrier is\n");
                    rc = 1;
                }
            }
            for (RxPhase* ph : {&rxLocking, &rxLocked, &rxLosing, &rxUnlocked}) average(*ph);
            // The sweep step with the debug view shown and "speed" unticked: the path-1 read-outs
            // in place of the settling wait, and the scan path's read-outs after the sample.
            frm->switchPanel()->DebugViewChk->setChecked(true);
            QApplication::processEvents();
            frm->ScanTimerScan->stop();
            frm->AfficheMesuresTmr->stop();
            scanner::SweepPanel& sweep = *frm->sweepPanel();
            sweep.speed_asked_chk->setChecked(false);
            calls.serve();
            usb.reset();
            for (int i = 0; i < n; ++i) {
                const Split f = measureOnce(t, frm->busWorker(), scanner::SweepPanel::kSweepStep, calls,
                                            [&] { sweep.AfficheScan(); });
                add(debugStep.window, f.window);
                add(debugStep.bus, f.bus);
            }
            divide(debugStep.window, n);
            divide(debugStep.bus, n);
            debugStepUsb = static_cast<double>(usb.transfers()) / n;
            // The timer's tick with the debug view shown: its jobs posted last are the debug
            // panel's read-outs.
            const auto timerTick = [&] {
                r.virtualClock.advance(frm->AfficheMesuresTmr->interval() * 1000LL);
                calls.serve();
                usb.reset();
                const Split f = measureOnce(t, frm->busWorker(), scanner::DebugPanel::kDebugReadoutsJob, calls, [&] {
                    QMetaObject::invokeMethod(frm->AfficheMesuresTmr, "timeout");
                });
                bench::ServeWhile(calls, [&] {
                    return frm->busWorker()->Pending(scanner::ReceiveTuning::kTuningJob) ||
                           frm->busWorker()->Pending(scanner::ReceiveMeasurement::kTickReadJob);
                });
                add(rxDebug.mean.window, f.window);
                add(rxDebug.mean.bus, f.bus);
                rxDebug.roundTrips += static_cast<double>(usb.roundTrips());
                rxDebug.control += static_cast<double>(usb.controlRequests());
                rxDebug.eeprom += static_cast<double>(usb.eepromAccesses());
                ++rxDebug.ticks;
            };
            for (int i = 0; i < n; ++i) timerTick();
            average(rxDebug);
            sweepWidth = measureSweepWidth(*frm, t, usb, calls, n);
        }
        frm.reset();
        calls.serve();
    }
    Split scannerStartUp;
    const Split firstShow = rc == 0 ? scannerFirstShow(calls, state, scannerStartUp, rc) : Split{};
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
    std::printf("scanner receive-path tick (per tick, and the costliest tick for the window's thread):\n");
    row("rx tick, locking", rxLocking.mean);
    row("  costliest", rxLocking.worst);
    row("rx tick, locked", rxLocked.mean);
    row("rx tick, losing", rxLosing.mean);
    row("  costliest", rxLosing.worst);
    row("rx tick, no lock", rxUnlocked.mean);
    row("rx DetectStation", detectStation);
    row("rx ResartGetTS", restartTs);
    row("sweep step, debug", debugStep);
    row("rx tick, debug shown", rxDebug.mean);
    row("sweep width change", sweepWidth.change);
    row("scanner start-up", scannerStartUp);
    row("scanner first show", firstShow);
    std::printf("sweep step, debug: the window's USB transfers per step %.1f\n", debugStepUsb);
    std::printf("rx ResartGetTS: the window's USB transfers %.1f\n", restartTsUsb);
    std::printf("the scanner window's own USB traffic per tick (ticks; round trips on any channel, control requests, "
                "EEPROM accesses):\n");
    for (const auto& [name, ph] : {std::pair<const char*, const RxPhase*>{"rx tick, locking", &rxLocking},
                                   {"rx tick, locked", &rxLocked},
                                   {"rx tick, losing", &rxLosing},
                                   {"rx tick, no lock", &rxUnlocked},
                                   {"rx tick, debug shown", &rxDebug}})
        std::printf("%-22s %4d %6.1f %6.1f %6.1f\n", name, ph->ticks, ph->roundTrips, ph->control, ph->eeprom);
    if (scannerChoiceRows(calls, state) != 0) return 1;
    const double worst =
        std::max({tick.window.busMs(), tickPanels.window.busMs(), sample.window.busMs(), step.window.busMs()});
    std::printf("tick_window_blocked_ms=%.2f tick_panels_window_blocked_ms=%.2f constellation_window_blocked_ms=%.2f "
                "sweep_window_blocked_ms=%.2f window_blocked_ms=%.2f scanner_rx_tick_window_ms=%.2f "
                "scanner_rx_tick_unlocked_window_ms=%.2f scanner_rx_lock_found_window_ms=%.2f "
                "scanner_rx_lock_lost_window_ms=%.2f scanner_detect_station_window_ms=%.2f "
                "sweep_debug_window_blocked_ms=%.2f scanner_rx_tick_debug_window_ms=%.2f scanner_first_show_window_ms=%.2f "
                "scanner_startup_window_ms=%.2f",
                tick.window.busMs(), tickPanels.window.busMs(), sample.window.busMs(), step.window.busMs(), worst,
                rxLocked.mean.window.busMs(), rxUnlocked.mean.window.busMs(), rxLocking.worst.window.busMs(),
                rxLosing.worst.window.busMs(), detectStation.window.busMs(), debugStep.window.busMs(),
                rxDebug.mean.window.busMs(), firstShow.window.busMs(), scannerStartUp.window.busMs());
    std::printf(" sweep_width_window_ms=%.2f sweep_width_window_usb=%.1f scanner_restart_ts_window_ms=%.2f\n",
                sweepWidth.change.window.busMs(), sweepWidth.usb, restartTs.window.busMs());
    return 0;
}
