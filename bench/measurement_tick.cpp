// What one measurement tick of the receiver's window costs on the USB bridge: the window runs on
// the simulated box (built-in scenario "default", offscreen, virtual time), tunes to the default
// carrier and ticks through the search, the lock and the locked stream. For every tick it prints
// the I2C transfers on the NIM bus, the USB round trips of the I2C channel (a write and the read of
// its replies), the chips' waits of the tick, the bus time at 1 ms per round trip (the bridge's
// latency timer) and the floor: one round trip per stretch of bus traffic between two waits.
//
//   bench_measurement_tick [ticks] [panels]      (default 40; "panels": the debug and extra panels
//                                                 shown, their read-outs read each tick)
//
// The key figures come last, on one line, as name=value: means over the locked ticks after the
// one that found the lock (that one does the lock's one-off work, waits included, and is shown on
// its own row), and over the unlocked ones.
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "BenchReceiver.h"
#include "BusTally.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "receiver/Measurement.h"
#include "receiver/StreamIntake.h"
#include "receiver/TfrmMain.h"
#include "sim/I2cBus.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"

int main(int argc, char** argv) {
    const int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const bool panels = argc > 2 && std::string(argv[2]) == "panels";
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const auto state = std::filesystem::temp_directory_path() / ("vortle-bench-tick-" + std::to_string(::getpid()));
    std::filesystem::create_directories(state);
    ::setenv("VORTLE_SIM_STATE", state.c_str(), 1);
    QApplication app(argc, argv);

    int rc = 0;
    {
        platform::VirtualClock virtualClock;
        auto box = std::make_shared<sim::SimBox>(sim::Scenario::builtin("default"), virtualClock);
        bench::TallyClock clock(virtualClock, [b = box.get()] { return b->mpsse(0).traffic().writes; });
        sim::SimFtdiLibrary sim(box);
        platform::RecordingMessageSink messages;
        bench::NoOtherReceivers processes;
        receiver::TfrmMain frm(bench::receiverServices(sim, clock, messages, processes), {});
        if (frm.FormCreate() != receiver::TfrmMain::StartResult::Running || !frm.hardware()) {
            std::fprintf(stderr, "the receiver did not start on the simulated box\n");
            rc = 1;
        } else {
            frm.stream().StartGetTSThread();
            if (!bench::tuneToDefaultCarrier(*frm.hardware())) {
                std::fprintf(stderr, "tuning failed\n");
                rc = 1;
            }
        }
        if (rc == 0) {
            frm.core().panels.debug = frm.core().panels.extra = panels;
            receiver::Measurement& m = frm.measurement();
            sim::I2cBus& bus = box->nimBus();
            sim::MpsseEngine& mpsse = box->mpsse(0);
            const int interval = frm.tmrUpdate->interval();
            std::printf("measurement tick every %d ms; bus ms = round trips x 1 ms + waits; floor = one round trip\n"
                        "per stretch of bus traffic between waits + waits\n",
                        interval);
            std::printf("%4s  %-10s %-4s  %5s  %6s  %8s  %7s  %8s\n", "tick", "state", "lock", "I2C", "trips", "waits ms",
                        "bus ms", "floor ms");
            // 0: unlocked, 1: locked, 2: the tick that found the lock.
            bench::BusFigure sum[3];
            int count[3] = {};
            bool wasLocked = false;
            for (int t = 1; t <= ticks; ++t) {
                const std::uint64_t stops = bus.stopCount();
                const std::uint64_t reads = mpsse.traffic().reads;
                clock.reset();
                const std::int64_t before = virtualClock.nowMicros();
                m.AfficheMesures();
                bench::BusFigure f;
                f.transactions = static_cast<double>(bus.stopCount() - stops);
                f.roundTrips = static_cast<double>(mpsse.traffic().reads - reads);
                f.waitsMs = static_cast<double>(clock.waitedMicros()) / 1000.0;
                f.stretches = clock.stretches();
                const bool locked = m.LedLockDefinitif->Tag() == 1;
                std::printf("%4d  %-10s %-4s  %5.0f  %6.0f  %8.2f  %7.2f  %8.2f\n", t,
                            m.DemodStateTxt->text().toStdString().c_str(), locked ? "yes" : "no", f.transactions,
                            f.roundTrips, f.waitsMs, f.busMs(), f.floorMs());
                const int kind = !locked ? 0 : wasLocked ? 1 : 2;
                wasLocked = locked;
                bench::BusFigure& s = sum[kind];
                s.transactions += f.transactions;
                s.roundTrips += f.roundTrips;
                s.waitsMs += f.waitsMs;
                s.stretches += f.stretches;
                ++count[kind];
                // The rest of the interval passes between two ticks (the released stream thread's
                // waits move the virtual clock too, so a tick's own duration is not shown).
                const std::int64_t rest = interval * 1000LL - (virtualClock.nowMicros() - before);
                if (rest > 0) virtualClock.advance(rest);
            }
            std::printf("\n");
            bench::printHeader();
            const char* names[3] = {"tick, unlocked", "tick, locked", "tick, lock found"};
            const char* keys[3] = {"tick_unlocked", "tick", "tick_lock_found"};
            for (int k = 0; k < 3; ++k) {
                if (count[k] == 0) continue;
                bench::BusFigure& s = sum[k];
                s.name = names[k];
                s.key = keys[k];
                s.transactions /= count[k];
                s.roundTrips /= count[k];
                s.waitsMs /= count[k];
                s.stretches /= count[k];
                bench::printRow(s);
            }
            std::printf("\n");
            for (int k = 0; k < 3; ++k)
                if (count[k] > 0) bench::printValues(sum[k]);
            // The key figures, on the last line (-1: no tick in that state).
            auto mean = [&](int k, double (bench::BusFigure::*f)() const) { return count[k] ? (sum[k].*f)() : -1.0; };
            std::printf("tick_bus_ms=%.2f tick_floor_ms=%.2f tick_round_trips=%.1f tick_unlocked_bus_ms=%.2f "
                        "tick_unlocked_floor_ms=%.2f\n",
                        mean(1, &bench::BusFigure::busMs), mean(1, &bench::BusFigure::floorMs),
                        count[1] ? sum[1].roundTrips : -1.0, mean(0, &bench::BusFigure::busMs),
                        mean(0, &bench::BusFigure::floorMs));
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(state, ec);
    return rc;
}
