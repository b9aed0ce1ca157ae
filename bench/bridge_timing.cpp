// What the bus costs through the libftdi1 back-end on the USB-level emulation of the bridge (the
// FT2232H with its 512-byte packets, its latency timer at 1 ms, its command processor clocking
// the I2C bus at the configured clock, and its FIFO; the simulated box's chips behind it, built-in
// scenario "default"): per register read, per 16-bit read, per tuner register read, per
// constellation batch (16 I/Q samples, one by one and as one batch), per measurement tick of the
// receiver's window and per sweep step of the scanner: the I2C transfers, the host's writes to
// channel A, the bulk-in transfers that read their replies (the chip's status-only packets while
// it clocks included), the chips' waits, the I2C clocking time, the clocking floor (the clocking
// time and the waits: no box is faster) and the bus time: what the chip takes for the operation
// with a host that answers at once, the clocking floor and, per write, a 125 us microframe for the
// commands and one for the last reply. The emulation spends its own time on each USB transfer (a
// socket exchange with the emulated device, printed below): the measured time carries it, the bus
// time does not; a slow host also reads fewer, fuller transfers than a prompt one. Then the stream on channel B: how late a 1316-byte block reaches its reader at rates
// from 0.25 to 20 Mbit/s (the transfers follow the rate), and the highest rate held without
// losing a byte while the main thread is busy.
//
//   bench_bridge_timing [operations] [stream seconds]      (default 50 and 3; 60 s: the minute)
//
// Targets: tick_bus_ms <= 50, constellation_bus_ms <= constellation_clock_floor_ms + 2,
// sweep_step_ms <= 20, block_latency_ms (95th percentile at 0.5 Mbit/s) <= 60.
//
// Runs under umockdev's preload library (it re-executes itself so); the key figures come last,
// on one line, as name=value.
#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "BenchReceiver.h"
#include "BusTally.h"
#include "common/box/BoxHardware.h"
#include "hwaccess/D2XXUnit2devices.h"
#include "hwaccess/D2xxI2C.h"
#include "hwaccess/I2cTransactions.h"
#include "hwaccess/regmaps/Registers.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "receiver/Measurement.h"
#include "receiver/StreamIntake.h"
#include "receiver/TfrmMain.h"
#include "scanner/ScannerStartup.h"
#include "scanner/SweepSession.h"
#include "sim/I2cBus.h"
#include "sim/Scenario.h"
#include "sim/SimBox.h"
#include "sim/scenarios/Builtin.h"
#include "sim/usb/CountingSource.h"
#include "sim/usb/EmulatedUsb.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::FT_OK;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// One high-speed USB microframe.
constexpr double kMicroframeMs = 0.125;

// An operation's figures (per operation).
struct Figure {
    std::string name;
    std::string key;          // name=value key prefix
    double transactions = 0;  // I2C transfers (STOPs on the bus)
    double writes = 0;        // host writes to channel A
    double roundTrips = 0;    // bulk-in transfers on this emulation
    double waitsMs = 0;       // the chips' waits
    double clockingMs = 0;    // the chip clocking the I2C bus
    double measuredMs = -1;   // wall time here
    double clockFloorMs() const { return clockingMs + waitsMs; }
    double busMs() const { return clockFloorMs() + writes * 2 * kMicroframeMs; }
};

void printHeader() {
    std::printf("%-26s %7s %7s %7s %8s %9s %9s %9s %9s\n", "per operation", "I2C", "writes", "bulk-in", "waits",
                "clocking", "clock", "bus", "measured");
    std::printf("%-26s %7s %7s %7s %8s %9s %9s %9s %9s\n", "", "transf.", "", "", "ms", "ms", "floor ms", "ms", "ms");
}

void printRow(const Figure& f) {
    std::printf("%-26s %7.1f %7.1f %7.1f %8.2f %9.2f %9.2f %9.2f %9.2f\n", f.name.c_str(), f.transactions, f.writes,
                f.roundTrips, f.waitsMs, f.clockingMs, f.clockFloorMs(), f.busMs(), f.measuredMs);
}

void printValues(const Figure& f) {
    const char* k = f.key.c_str();
    std::printf("%s_writes=%.1f\n%s_round_trips=%.1f\n%s_waits_ms=%.2f\n%s_clocking_ms=%.2f\n%s_clock_floor_ms=%.2f\n"
                "%s_bus_ms=%.2f\n%s_measured_ms=%.2f\n",
                k, f.writes, k, f.roundTrips, k, f.waitsMs, k, f.clockingMs, k, f.clockFloorMs(), k, f.busMs(), k,
                f.measuredMs);
}

// The box of the built-in scenario on the emulated bus, in a state folder of its own, and a
// tally of the waits made on this thread.
struct Rig {
    std::string state;
    std::shared_ptr<sim::SimBox> box;
    std::unique_ptr<sim::usb::EmulatedUsb> usb;
    std::unique_ptr<bench::TallyClock> clock;
    Rig() {
        state = (std::filesystem::temp_directory_path() / ("vortle-bench-bridge-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(state);
        std::string scenario = *sim::builtinScenarioText("default");
        scenario.erase(scenario.find("[box]"), 5);  // its keys join the state folder's section
        const std::string text = "[box]\nstate_folder = " + state + "\n" + scenario;
        box = std::make_shared<sim::SimBox>(sim::Scenario::parse(text, "default"), platform::systemClock());
        usb = std::make_unique<sim::usb::EmulatedUsb>();
        usb->plug(box);
        clock = std::make_unique<bench::TallyClock>(platform::systemClock(),
                                                    [b = box.get()] { return b->mpsse(0).traffic().writes; });
    }
};

// Runs `op` n times: per operation, the I2C transfers (STOPs on the bus), the host's writes, the
// bulk-in transfers, the waits, the clocking time and the wall time.
Figure measure(const std::string& name, const std::string& key, int n, Rig& rig, const std::function<bool()>& op) {
    const std::uint64_t stops = rig.box->nimBus().stopCount();
    const std::int64_t clocked = rig.box->mpsse(0).clockingNanos();
    const std::uint64_t writes = rig.box->mpsse(0).traffic().writes;
    rig.usb->resetCounters();
    rig.clock->reset();
    const auto t = Clock::now();
    int ok = 0;
    for (int i = 0; i < n; ++i) ok += op() ? 1 : 0;
    Figure f;
    f.measuredMs = msSince(t) / n;
    f.clockingMs = static_cast<double>(rig.box->mpsse(0).clockingNanos() - clocked) / 1e6 / n;
    f.writes = static_cast<double>(rig.box->mpsse(0).traffic().writes - writes) / n;
    f.name = name;
    f.key = key;
    f.roundTrips = static_cast<double>(rig.usb->counters().bulkIn) / n;
    f.transactions = static_cast<double>(rig.box->nimBus().stopCount() - stops) / n;
    f.waitsMs = static_cast<double>(rig.clock->waitedMicros()) / 1000.0 / n;
    if (ok != n) std::printf("  (%s: %d of %d failed)\n", name.c_str(), n - ok, n);
    return f;
}

// Channel B at `rate` bytes/s for `seconds` while the main thread is busy: bytes lost (in the
// bridge's FIFO, or missing or out of order at the reader).
std::uint64_t streamLoss(double rate, double seconds, std::uint64_t* received) {
    Rig rig;
    auto lib = platform::createLibFtdiLibrary();
    platform::FT_HANDLE h = 0;
    std::uint32_t count = 0;
    lib->ListDevicesCount(&count);
    if (lib->Open(1, &h) != FT_OK) return ~0ull;
    lib->SetTimeouts(h, 100, 100);
    lib->Purge(h, platform::FT_PURGE_RX | platform::FT_PURGE_TX);
    rig.box->setStreamSource(0, std::make_shared<sim::usb::CountingSource>(rate));
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> got{0}, wrong{0};
    std::thread reader([&] {
        std::vector<std::uint8_t> block(1316 * 8);
        std::uint64_t at = 0;
        while (!stop) {
            std::uint32_t n = 0;
            if (lib->Read(h, block.data(), static_cast<std::uint32_t>(block.size()), &n) != FT_OK) break;
            for (std::uint32_t i = 0; i < n; ++i, ++at)
                if (block[i] != sim::usb::CountingSource::byteAt(at)) ++wrong;
            got += n;
        }
    });
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    volatile std::uint64_t spin = 0;
    while (Clock::now() < end) spin = spin + 1;
    stop = true;
    reader.join();
    lib->Close(h);
    *received = got;
    return rig.usb->bridge(0).fifoLost() + (wrong > 0 ? 1 : 0);
}

// How late 1316-byte blocks reach a reader of channel B at `rate` bytes/s, as the receiver's stream
// thread reads them (read time-out 100 ms): the age of each block's last byte when the read hands
// it over, after the first half second. Also whether a byte was lost.
struct Latency {
    double meanMs = -1, p95Ms = -1, maxMs = -1;
    std::size_t blocks = 0;
    bool lost = false;
};

Latency blockLatency(double rate, double seconds) {
    Rig rig;
    auto lib = platform::createLibFtdiLibrary();
    platform::FT_HANDLE h = 0;
    std::uint32_t count = 0;
    lib->ListDevicesCount(&count);
    Latency out;
    if (lib->Open(1, &h) != FT_OK) return out;
    lib->SetTimeouts(h, 100, 100);
    lib->Purge(h, platform::FT_PURGE_RX | platform::FT_PURGE_TX);
    auto source = std::make_shared<sim::usb::CountingSource>(rate);
    rig.box->setStreamSource(0, source);
    std::vector<double> ages;
    std::vector<std::uint8_t> block(1316);
    std::uint64_t at = 0;
    bool wrong = false;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        std::uint32_t n = 0;
        if (lib->Read(h, block.data(), static_cast<std::uint32_t>(block.size()), &n) != FT_OK) break;
        const std::int64_t now = platform::systemClock().nowMicros();
        for (std::uint32_t i = 0; i < n; ++i, ++at)
            if (block[i] != sim::usb::CountingSource::byteAt(at)) wrong = true;
        if (n == block.size() && msSince(start) > 500)
            ages.push_back(static_cast<double>(now - source->dueMicros(at - 1)) / 1000.0);
    }
    lib->Close(h);
    out.lost = wrong || rig.usb->bridge(0).fifoLost() > 0;
    out.blocks = ages.size();
    if (ages.empty()) return out;
    std::sort(ages.begin(), ages.end());
    double sum = 0;
    for (double a : ages) sum += a;
    out.meanMs = sum / static_cast<double>(ages.size());
    out.p95Ms = ages[std::min(ages.size() - 1, ages.size() * 95 / 100)];
    out.maxMs = ages.back();
    return out;
}

// The engine's operations, on the receiver's bus and the scanner's.
void engineFigures(int n, std::vector<Figure>& figures, double& roundTripMs) {
    Rig rig;
    auto lib = platform::createLibFtdiLibrary();
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ft(*lib, sink);
    hw::D2xxI2C three(ft, *rig.clock, hw::I2cProfile::ThreePhase());
    hw::I2cTransactions tx(three);
    ft.GetFTDeviceCount();
    if (ft.OpenFTDeviceA(0) != FT_OK) {
        std::fprintf(stderr, "channel A did not open on the emulated bridge\n");
        std::exit(1);
    }
    three.setChannelOpen(hw::Channel::A, true);
    three.setClockDivisor(149);
    if (!three.InitI2CMaster()) {
        std::fprintf(stderr, "the I2C master did not start on the emulated bridge\n");
        std::exit(1);
    }
    // One USB round trip on this emulation: a pin read and its reply.
    {
        const auto t = Clock::now();
        for (int i = 0; i < n; ++i) {
            std::uint8_t v = 0;
            three.ReadGPIOLow(v);
        }
        roundTripMs = msSince(t) / n;
    }
    constexpr std::uint8_t demod = 0xD2;
    constexpr std::uint16_t p2 = 0x200;
    std::uint8_t v = 0;
    std::uint16_t w = 0;
    figures.push_back(measure("register read", "register_read", n, rig,
                              [&] { return tx.ReadDemodRegister(demod, hw::reg::MID, v); }));
    figures.push_back(measure("16-bit read", "read16", n, rig,
                              [&] { return tx.ReadDemodRegister16(demod, hw::reg::AGCIQIN1, w); }));
    figures.push_back(measure("tuner register read", "tuner_read", std::max(1, n / 4), rig,
                              [&] { return tx.ReadTunerRegister(hw::RepeaterRead{0xD2, hw::repeater::kOpen, 0xD2, hw::repeater::kClosed, true}, 0xC0, 0, v); }));
    // The start-up's probe of an address where no demodulator answers (the default box's is at
    // 0xD2): every START-and-address try of every attempt refused.
    figures.push_back(measure("probe of an absent address", "probe_absent", 1, rig,
                              [&] { return !tx.ReadDemodRegister(0xD0, hw::reg::MID, v); }));
    // The constellation sampler: 16 symbols, each the I and Q registers of the receive path.
    figures.push_back(measure("constellation, one by one", "constellation_single", std::max(1, n / 8), rig, [&] {
        bool ok = true;
        for (int k = 0; k < 16; ++k) {
            std::uint8_t i = 0, q = 0;
            ok = tx.ReadDemodRegister(demod, hw::reg::ISYMB - p2, i) && ok;
            ok = tx.ReadDemodRegister(demod, hw::reg::QSYMB - p2, q) && ok;
        }
        return ok;
    }));
    std::vector<hw::DemodTransfer> samples;
    for (int k = 0; k < 16; ++k) {
        samples.push_back(hw::DemodTransfer::Read(demod, hw::reg::ISYMB - p2));
        samples.push_back(hw::DemodTransfer::Read(demod, hw::reg::QSYMB - p2));
    }
    figures.push_back(measure("constellation batch", "constellation", std::max(1, n / 2), rig,
                              [&] { return tx.RunDemodTransfers(samples); }));
}

// The receiver's window on the emulated bridge: tuned to the default carrier, one measurement
// tick at a time every 200 ms; the figures of the ticks once the lock is definitive.
bool tickFigures(int n, std::vector<Figure>& figures) {
    Rig rig;
    auto lib = platform::createLibFtdiLibrary();
    platform::RecordingMessageSink messages;
    bench::NoOtherReceivers processes;
    receiver::TfrmMain frm(bench::receiverServices(*lib, *rig.clock, messages, processes), {});
    if (frm.FormCreate() != receiver::TfrmMain::StartResult::Running || !frm.hardware()) {
        std::printf("the receiver did not start on the emulated bridge: no measurement tick\n");
        return false;
    }
    frm.stream().StartGetTSThread();
    if (!bench::tuneToDefaultCarrier(*frm.hardware())) {
        std::printf("the receiver could not tune on the emulated bridge: no measurement tick\n");
        return false;
    }
    receiver::Measurement& m = frm.measurement();
    const int interval = frm.tmrUpdate->interval();
    auto tickAndRest = [&] {
        const auto t = Clock::now();
        m.AfficheMesures();
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(std::max(0.0, interval - msSince(t))));
        return true;
    };
    for (int i = 0; i < 40 && m.LedLockDefinitif->Tag() != 1; ++i) tickAndRest();
    const bool locked = m.LedLockDefinitif->Tag() == 1;
    Figure f = measure(locked ? "measurement tick, locked" : "measurement tick, unlocked", "tick",
                                 std::max(1, n / 5), rig, [&] {
                                     m.AfficheMesures();
                                     return true;
                                 });
    figures.push_back(f);
    return true;
}

// The scanner on the emulated bridge: started on the default box's two-phase bus, path 1 swept
// over 8 MHz of the band, one sweep step at a time.
bool sweepFigures(int n, std::vector<Figure>& figures) {
    Rig rig;
    auto lib = platform::createLibFtdiLibrary();
    platform::RecordingMessageSink messages;
    vortle::box::BoxState bs;
    vortle::box::BoxHardware hw(*lib, messages, *rig.clock, hw::I2cProfile::TwoPhase());
    if (scanner::ScannerStartup(hw, bs, messages, {}).Run().kind != scanner::StartupOutcome::Kind::Ready) {
        std::printf("the scanner did not start on the emulated bridge: no sweep step\n");
        return false;
    }
    scanner::SweepSession session(hw, bs.NimState, *rig.clock, [](const std::string&) {});
    scanner::SweepPlan plan;
    plan.CentreKHz = 10495000;
    plan.LnbOffsetKHz = 9750000;
    plan.WidthKHz = 8000;
    plan.ScanStep = 1;
    if (!session.Prepare(plan)) {
        std::printf("the scanner cannot sweep on the emulated bridge: no sweep step\n");
        return false;
    }
    scanner::BandSweep& sweep = session.Sweep();
    figures.push_back(measure("sweep step", "sweep_step", std::max(1, n / 2), rig, [&] {
        sweep.Step();
        return true;
    }));
    return true;
}

const Figure* find(const std::vector<Figure>& fs, const std::string& key) {
    for (const auto& f : fs)
        if (f.key == key) return &f;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    sim::usb::EmulatedUsb::runUnderPreload();
    if (!sim::usb::EmulatedUsb::preloaded()) {
        std::fprintf(stderr, "umockdev's preload library is missing (Debian package umockdev)\n");
        return 1;
    }
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const double streamSeconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 3.0;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    std::vector<Figure> figures;
    double roundTripMs = 0;
    engineFigures(n, figures, roundTripMs);
    tickFigures(n, figures);
    sweepFigures(n, figures);

    std::printf("latency timer 1 ms; one USB round trip on this emulation (pin read and reply): %.3f ms\n",
                roundTripMs);
    std::printf("clock floor = I2C clocking time + waits; bus = clock floor + 2 microframes (0.25 ms) per write\n\n");
    printHeader();
    for (const Figure& f : figures) printRow(f);

    // How late a block arrives, from the QO-100 rates to the highest the box delivers.
    std::printf("\nblocks on channel B, %.0f s per rate (age of a block's last byte when read):\n", streamSeconds);
    double latencyHalfMbit = -1;
    bool latencyLoss = false;
    for (double mbit : {0.25, 0.5, 1.0, 2.0, 8.0, 20.0}) {
        const Latency l = blockLatency(mbit * 1e6 / 8, streamSeconds);
        std::printf("  %5.2f Mbit/s: %zu blocks, mean %.1f ms, 95%% %.1f ms, max %.1f ms%s\n", mbit, l.blocks, l.meanMs,
                    l.p95Ms, l.maxMs, l.lost ? ", BYTES LOST" : "");
        if (mbit == 0.5) latencyHalfMbit = l.p95Ms;
        latencyLoss = latencyLoss || l.lost;
    }

    // The stream: rates doubled until bytes are lost (channel B's FIFO, several transfers in flight).
    std::printf("\nstream on channel B, %.0f s per rate, main thread busy:\n", streamSeconds);
    double held = 0;
    for (double rate = 1e6; rate <= 32e6; rate *= 2) {
        std::uint64_t received = 0;
        const std::uint64_t lost = streamLoss(rate, streamSeconds, &received);
        std::printf("  %5.1f MB/s: %llu bytes received, %llu lost\n", rate / 1e6,
                    static_cast<unsigned long long>(received), static_cast<unsigned long long>(lost));
        if (lost != 0 || received < rate * streamSeconds * 0.8) break;
        held = rate;
    }

    std::printf("\n");
    for (const Figure& f : figures) printValues(f);
    std::printf("usb_round_trip_ms=%.3f\n", roundTripMs);
    std::printf("stream_highest_rate_held_MBps=%.1f\n", held / 1e6);
    std::printf("stream_latency_bytes_lost=%d\n", latencyLoss ? 1 : 0);
    // The key figures, on the last line.
    auto bus = [&](const char* key) { const auto* f = find(figures, key); return f ? f->busMs() : -1.0; };
    auto floorOf = [&](const char* key) { const auto* f = find(figures, key); return f ? f->clockFloorMs() : -1.0; };
    std::printf("register_read_bus_ms=%.2f tick_bus_ms=%.2f tick_clock_floor_ms=%.2f constellation_bus_ms=%.2f "
                "constellation_clock_floor_ms=%.2f sweep_step_ms=%.2f sweep_step_clock_floor_ms=%.2f "
                "block_latency_ms=%.1f usb_round_trip_ms=%.3f stream_MBps=%.1f\n",
                bus("register_read"), bus("tick"), floorOf("tick"), bus("constellation"), floorOf("constellation"),
                bus("sweep_step"), floorOf("sweep_step"), latencyHalfMbit, roundTripMs, held / 1e6);
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("vortle-bench-bridge-" + std::to_string(::getpid())),
                                ec);
    return 0;
}
