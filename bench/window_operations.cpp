// How long the window's thread is kept on the USB bus by what still runs there: the operator's
// operations (a preset tune, a tuning request, a symbol rate, the DVB mode, a code rate, the
// carrier-loop and derotator algorithms, a request with the carrier loop not on "native", the LNB
// supply, the search boxes, the offset search, the reconfigure button, "ReInit", the start-up and
// the window's first showing), the search again of a lost lock and the watchdog's cold reset, the
// one-off work of a first lock, the stream's restart button, the recovery of a lost box and the NIM
// reset. The receiver's window runs on the simulated box (built-in scenario "default",
// offscreen, virtual time) with its bus thread and stream thread; each operation is measured as
// the window-blocked benchmark measures a handler (bus thread held while it runs), then the
// measurement ticks that follow it are run the same way until the lock settles: the window's
// share of the tick that finds the lock is the first lock's one-off work, and any window share of
// the other ticks is shown beside it. Blocked time = round trips x 1 ms + waits. The start-up
// brings the box up on a thread of its own: its row counts the window's thread's own round trips
// and waits, and the whole start-up's bus time (every thread) and wall time are given too.
//
//   bench_window_operations [ticks after each operation]      (default 30)
//
// The key figures come last, on one line, as name=value.
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "BenchReceiver.h"
#include "WindowShare.h"
#include "common/box/BoxLink.h"
#include "common/receiver/ReceiverCore.h"
#include "common/receiver/TuningCore.h"
#include "common/session/LockMonitor.h"
#include "controls/RadioGroup.h"
#include "receiver/DemodDetection.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Measurement.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StartupShutdown.h"
#include "receiver/StreamIntake.h"
#include "receiver/TfrmMain.h"
#include "receiver/Tuning.h"
#include "tests/support/ThreadUsbTally.h"

namespace {

struct Row {
    std::string name, key;
    bench::Split op;                   // the operation itself
    int lockTick = 0;                  // the tick that found the lock (0: none)
    bench::BusFigure lockFound;        // the window's share of that tick
    bench::BusFigure otherTicks;       // the window's share of the other ticks after it
    std::vector<std::string> nonzero;  // ticks with a window share: "tick:trips+waits"
    std::string trace;                 // per tick: '.' no definitive lock, 'L' locked
};

}  // namespace

int main(int argc, char** argv) {
    const int settle = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const auto state = std::filesystem::temp_directory_path() / ("vortle-bench-ops-" + std::to_string(::getpid()));
    std::filesystem::create_directories(state);
    ::setenv("VORTLE_SIM_STATE", state.c_str(), 1);
    QApplication app(argc, argv);
    vortle::MainThreadCalls& calls = vortle::MainThreadCalls::instance();

    std::vector<Row> rows;
    int rc = 0;
    // The whole start-up on the simulated box: its bus time on every thread at 1 ms per round trip
    // (plus the chips' waits), and the wall time it took here.
    double startupTotalMs = 0, startupWallMs = 0;
    {
        bench::SimRig r;
        bench::NoOtherReceivers processes;
        // The window's thread's own round trips (the start-up's bring-up runs on a thread of its own).
        testsupport::ThreadUsbTally windowUsb(r.sim);
        receiver::ReceiverServices services = bench::receiverServices(windowUsb, r.clock, r.messages, processes);
        services.mainThreadCalls = &calls;
        services.busThread = true;
        // The player's library, which the first showing loads (it quits without it).
        services.loadPlayerLibrary = [](vortle::VlcLibrary& lib) { return lib.load("libvlc.so.5"); };
        receiver::TfrmMain frm(services, {});
        bench::Tally t{*r.box, r.clock};
        Row startup{"start-up (FormCreate)", "startup", {}, 0, {}, {}, {}, {}};
        bool started = false;
        // FormCreate waits for the start-up, serving its calls: the window's share is what this
        // thread did on the bus (its round trips, its waits), the rest the bring-up's thread's.
        const std::uint64_t startReads = r.box->mpsse(0).traffic().reads;
        const std::int64_t startTime = r.virtualClock.nowMicros();
        const auto startWall = std::chrono::steady_clock::now();
        windowUsb.reset();
        startup.op.window = t.of([&] { started = frm.FormCreate() == receiver::TfrmMain::StartResult::Running; });
        startup.op.window.roundTrips = static_cast<double>(windowUsb.roundTrips());
        const double allTrips = static_cast<double>(r.box->mpsse(0).traffic().reads - startReads);
        startup.op.bus.roundTrips = allTrips - startup.op.window.roundTrips;
        const double allWaitsMs = static_cast<double>(r.virtualClock.nowMicros() - startTime) / 1000.0;
        startup.op.bus.waitsMs = allWaitsMs - startup.op.window.waitsMs;
        startupTotalMs = allTrips + allWaitsMs;
        startupWallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startWall).count();
        if (!started || !frm.hardware() || !frm.ConstellThread || !frm.lockMonitor()) {
            std::fprintf(stderr, "the receiver did not start on the simulated box\n");
            rc = 1;
        } else {
            rows.push_back(startup);
            receiver::Measurement& m = frm.measurement();
            receiver::TConstellThread* bus = frm.ConstellThread.get();
            vortle::rx::TuningCore& tuning = frm.core().tuning();
            vortle::session::LockMonitor& lock = *frm.lockMonitor();
            const int interval = frm.tmrUpdate->interval();
            auto locked = [&] { return m.LedLockDefinitif->Tag() == 1; };

            // The operation, then the ticks after it.
            auto measure = [&](const char* name, const char* key, const std::function<void()>& fn) {
                Row row{name, key, {}, 0, {}, {}, {}, {}};
                row.op = bench::measureOnce(t, bus, receiver::TConstellThread::MeasurementTick, calls, fn);
                // A search job's result shown before the ticks (it uses no bus on this thread).
                bench::ServeWhile(calls, [&] { return bus->Pending(receiver::TConstellThread::TuningJob); });
                bool was = locked();
                for (int i = 1; i <= settle; ++i) {
                    const std::int64_t before = r.virtualClock.nowMicros();
                    const bench::Split k = bench::measureOnce(t, bus, receiver::TConstellThread::MeasurementTick, calls,
                                                              [&] { m.AfficheMesures(); });
                    const bool now = locked();
                    if (now && !was && row.lockTick == 0) {
                        row.lockTick = i;
                        row.lockFound = k.window;
                    } else {
                        bench::add(row.otherTicks, k.window);
                    }
                    if (k.window.busMs() > 0) {
                        char text[64];
                        std::snprintf(text, sizeof text, "%d%s:%.0f+%.1f", i, now ? "L" : "", k.window.roundTrips,
                                      k.window.waitsMs);
                        row.nonzero.emplace_back(text);
                    }
                    row.trace += now ? 'L' : '.';
                    was = now;
                    const std::int64_t rest = interval * 1000LL - (r.virtualClock.nowMicros() - before);
                    if (rest > 0) r.virtualClock.advance(rest);
                }
                row.trace += "  " + m.DemodStateTxt->text().toStdString() + " " + m.FecTxt->text().toStdString();
                rows.push_back(row);
            };

            // The window shown the first time (it starts the stream thread).
            measure("first showing", "first_show", [&] { frm.show(); });
            if (!frm.state().WindowShown) {
                std::fprintf(stderr, "the window was not shown\n");
                return 1;
            }
            measure("preset tune (1)", "preset_tune", [&] { tuning.applyFrequencyPreset(1); });
            measure("symbol rate 1000", "symbol_rate", [&] { tuning.setSymbolRate(1000); });
            measure("symbol rate 1500", "symbol_rate_back", [&] { tuning.setSymbolRate(1500); });
            // DVB-S2 on the DVB-S carrier loses the lock (the tick after it searches again); automatic
            // finds it again.
            measure("DVB mode DVB-S2", "dvb_mode", [&] { tuning.chooseDvbMode(vortle::tuning::DvbModeS2); });
            measure("DVB mode auto", "dvb_mode_auto", [&] { tuning.chooseDvbMode(vortle::tuning::DvbModeAuto); });
            measure("search again", "search_again", [&] { lock.events.reSearch(); });
            measure("cold reset", "cold_reset", [&] { lock.events.coldReset(); });
            measure("watchdog reset+search", "watchdog_search", [&] { lock.events.coldResetAndSearch(100); });
            measure("DVB-S code rate 3/4", "code_rate", [&] { tuning.chooseDvbsRate(3); });
            measure("DVB-S code rate all", "code_rate_back", [&] { tuning.chooseDvbsRate(0); });
            using vortle::rx::Change;
            measure("carrier loop CNR>7dB", "carrier_loop", [&] { tuning.chooseCarrierLoopAlgorithm(0, Change::Always); });
            measure("tune, loop not native", "tune_not_native", [&] { tuning.tuneTo(frm.core().state().FrequencyAsked); });
            measure("derotator citroen1", "derotator_algo", [&] { tuning.chooseDerotatorAlgorithm(1, Change::Always); });
            measure("derotator costas", "derotator_algo_back", [&] { tuning.chooseDerotatorAlgorithm(0, Change::Always); });
            measure("LNB supply 13 V", "lnb", [&] { tuning.chooseLnbSupply(1); });
            measure("LNB supply off", "lnb_back", [&] { tuning.chooseLnbSupply(0); });
            const std::uint32_t carrier = frm.core().state().FrequencyAsked;
            measure("tune to no carrier", "tune_empty", [&] { tuning.tuneTo(1235000); });
            measure("tune to the carrier", "tune", [&] { tuning.tuneTo(carrier); });
            measure("tune DVB-S2 333 kS/s", "tune_s2", [&] {
                tuning.tuneTo(1249500);
                tuning.setSymbolRate(333);
            });
            // The one-off work of a DVB-S2 first lock done by the window's thread, on its own.
            measure("MODCOD shown (S2 lock)", "modcod_shown", [&] { frm.core().measurement().AfficheAndOptimiseModCod(); });
            measure("FEC values read back", "fec_read_back", [&] { tuning.getSTV0903FECvalues(); });
            // The expert panels' own operations: a register bar moved, a register read out.
            measure("expert AGC1 reference bar", "expert_bar", [&] { frm.core().expert().operatorChange("AGC1RefBar", 60); });
            measure("expert DMDCFGMD read", "expert_read", [&] { frm.expert().carrier().readDMDCFGMDbtnClick(); });
            measure("preset tune back", "preset_tune_back", [&] {
                tuning.applyFrequencyPreset(1);
                tuning.setSymbolRate(1500);
            });
            // The search boxes, the symbol-rate search mode, the offset search and the reconfigure button.
            measure("Doppler box", "doppler", [&] { tuning.setDoppler(!tuning.panel().doppler); });
            measure("keep-offset box", "keep_offset", [&] { tuning.setKeepOffset(!tuning.panel().keepOffset); });
            measure("SR search mode fixed", "sr_search_mode", [&] { tuning.chooseSrSearchMode(0); });
            measure("offset search -120 kHz", "offset_search", [&] { tuning.OffsetFrequencyChange(-120); });
            measure("reconfigure button", "reconfigure", [&] { frm.startup().btnReconfigureClick(); });
            // The measurement's constellation and error-counter choices, the search algorithm and the
            // warm-scan box, worked as the operator does.
            const auto pick = [](controls::TRadioGroup* g, int item) {
                if (QRadioButton* b = g->Buttons(item)) b->click();
            };
            measure("constellation mode", "constell_mode", [&] { pick(frm.measurement().RgConstellMode, 1); });
            measure("NOS speed", "nos_speed", [&] { pick(frm.measurement().RgNOSspeed, 3); });
            measure("DVB-S error type", "error_type", [&] { pick(frm.measurement().ErrTypeGroupDVBS, 0); });
            measure("event count", "event_count", [&] { pick(frm.measurement().NbrOfEventGrp, 3); });
            measure("search algorithm warm", "search_algo", [&] { pick(frm.tuning().AlgoDeRecherche, 4); });
            measure("warm-scan box", "warm_scan", [&] { frm.tuning().WarmScanCheck->click(); });
            // The settings applied again ("ReInit"): the calibration record, the settings' chip work
            // and the first preset's tuning.
            measure("ReInit", "reinit", [&] { frm.settings().zGradBtn2->Click(); });
            // Work that holds the core on the bus thread: the window's thread takes its window steps
            // until it (and the tuning job it let follow) has ended. Its row counts the window's
            // thread's own round trips and waits, the bus thread's beside them.
            const auto heldWork = [&](const char* name, const char* key, const std::function<void()>& fn) {
                Row row{name, key, {}, 0, {}, {}, {}, {}};
                const std::uint64_t reads = r.box->mpsse(0).traffic().reads;
                const std::int64_t time = r.virtualClock.nowMicros();
                windowUsb.reset();
                row.op.window = t.of([&] {
                    fn();
                    frm.coreHold().Wait();
                    bench::ServeWhile(calls, [&] { return bus->Pending(receiver::TConstellThread::TuningJob); });
                });
                row.op.window.roundTrips = static_cast<double>(windowUsb.roundTrips());
                row.op.bus.roundTrips =
                    static_cast<double>(r.box->mpsse(0).traffic().reads - reads) - row.op.window.roundTrips;
                row.op.bus.waitsMs = static_cast<double>(r.virtualClock.nowMicros() - time) / 1000.0 - row.op.window.waitsMs;
                rows.push_back(row);
            };
            // The stream's restart button: the stream thread replaced, its waits and the channel's purge.
            heldWork("Restart TS button", "restart_ts", [&] { frm.stream().RestartGetTSbtn->OnClick(); });
            // A lost box brought back by a tuning request (its bus died: the box is opened again and
            // its chips brought up as at start-up), one job that the request follows.
            for (int i = 0; i < vortle::box::BoxLink::kFailedReadsForDeadBus; ++i) frm.boxLink()->ChannelARead(false);
            heldWork("lost box recovered", "box_recovery", [&] { tuning.tuneTo(carrier); });
            if (frm.boxLink()->Lost()) {
                std::fprintf(stderr, "the lost box was not recovered\n");
                rc = 1;
            }
            // Last (it ends the stream thread): the NIM reset.
            heldWork("NIM reset", "reset_nim", [&] { frm.detection().ResetNIMClick(); });
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(state, ec);
    if (rc != 0) return rc;

    std::printf("window's thread, at 1 ms per round trip: the operation (round trips, waits ms, blocked ms) | the bus\n"
                "thread's round trips for it | the tick that found the lock (its window share, ms) | window share of\n"
                "the other ticks after it (ms) | ticks with a window share (tick[L: locked]:trips+waits ms)\n");
    std::printf("%-24s %6s %8s %8s | %7s | %4s %8s | %8s | %s\n", "operation", "trips", "waits", "blocked", "bus RT",
                "lock", "ms", "others", "ticks");
    for (const Row& w : rows) {
        std::string ticks;
        for (const std::string& s : w.nonzero) ticks += (ticks.empty() ? "" : " ") + s;
        std::printf("%-24s %6.0f %8.2f %8.2f | %7.0f | %4d %8.2f | %8.2f | %s\n", w.name.c_str(), w.op.window.roundTrips,
                    w.op.window.waitsMs, w.op.window.busMs(), w.op.bus.roundTrips, w.lockTick, w.lockFound.busMs(),
                    w.otherTicks.busMs(), ticks.c_str());
        if (!w.trace.empty()) std::printf("%-24s lock per tick: %s\n", "", w.trace.c_str());
    }
    std::printf("start-up in all: %.2f ms of bus time (every thread), %.2f ms wall time on the simulated box\n",
                startupTotalMs, startupWallMs);
    std::string last;
    for (const Row& w : rows) {
        char kv[160];
        std::snprintf(kv, sizeof kv, "%s%s_window_ms=%.2f", last.empty() ? "" : " ", w.key.c_str(), w.op.window.busMs());
        last += kv;
        if (w.lockTick) {
            std::snprintf(kv, sizeof kv, " %s_first_lock_window_ms=%.2f", w.key.c_str(), w.lockFound.busMs());
            last += kv;
        }
    }
    char total[96];
    std::snprintf(total, sizeof total, " startup_total_ms=%.2f startup_wall_ms=%.2f", startupTotalMs, startupWallMs);
    last += total;
    std::printf("%s\n", last.c_str());
    return 0;
}
