// What the bus costs through the libftdi1 back-end on the USB-level emulation of the bridge (the
// FT2232H with its 512-byte packets, its latency timer at 1 ms, its command processor and its
// FIFO; the simulated box's chips behind it, built-in scenario "default"): time and USB round
// trips per register read, per 16-bit read, per measurement tick of the receiver's window, per
// constellation sample and per sweep step of the scanner, each beside its floor (one USB round
// trip per I2C transaction), then the highest stream rate that channel B holds without losing a
// byte while the main thread is busy.
//
//   bench_bridge_timing [operations] [stream seconds]      (default 50 and 3; 60 s: the minute)
//
// Runs under umockdev's preload library (it re-executes itself so); the key figures come last as
// name=value.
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

#include "hwaccess/D2XXUnit2devices.h"
#include "hwaccess/D2xxI2C.h"
#include "hwaccess/I2cTransactions.h"
#include "hwaccess/regmaps/Registers.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/ProcessList.h"
#include "receiver/Measurement.h"
#include "receiver/TfrmMain.h"
#include "sim/I2cBus.h"
#include "sim/Scenario.h"
#include "sim/SimBox.h"
#include "sim/usb/CountingSource.h"
#include "sim/scenarios/Builtin.h"
#include "sim/usb/EmulatedUsb.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::FT_OK;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// I2C transactions on a bus since its log was cleared: each ends with a STOP.
long transactions(const sim::I2cBus& bus) {
    long n = 0;
    for (const sim::I2cEvent& e : bus.log())
        if (e.kind == sim::I2cEvent::Kind::Stop) ++n;
    return n;
}

struct Figure {
    std::string name;
    double ms = 0;          // per operation
    double roundTrips = 0;  // USB round trips per operation
    double floorMs = 0;     // one round trip per I2C transaction
    double transactions = 0;
};

// The box of the built-in scenario on the emulated bus, in a state folder of its own.
struct Rig {
    std::string state;
    std::shared_ptr<sim::SimBox> box;
    std::unique_ptr<sim::usb::EmulatedUsb> usb;
    explicit Rig(const std::string& extra = {}) {
        state = (std::filesystem::temp_directory_path() / ("vortle-bench-bridge-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(state);
        std::string scenario = *sim::builtinScenarioText("default");
        scenario.erase(scenario.find("[box]"), 5);  // its keys join the state folder's section
        const std::string text = "[box]\nstate_folder = " + state + "\n" + scenario + extra;
        box = std::make_shared<sim::SimBox>(sim::Scenario::parse(text, "default"), platform::systemClock());
        usb = std::make_unique<sim::usb::EmulatedUsb>();
        usb->plug(box);
    }
};

// Measures `op` n times: wall time, USB round trips and I2C transactions per operation.
Figure measure(const std::string& name, int n, Rig& rig, double roundTripMs, const std::function<bool()>& op) {
    rig.box->nimBus().clearLog();
    rig.usb->resetCounters();
    const auto t = Clock::now();
    int ok = 0;
    for (int i = 0; i < n; ++i) ok += op() ? 1 : 0;
    Figure f;
    f.name = name;
    f.ms = msSince(t) / n;
    f.roundTrips = static_cast<double>(rig.usb->counters().roundTrips()) / n;
    f.transactions = static_cast<double>(transactions(rig.box->nimBus())) / n;
    f.floorMs = f.transactions * roundTripMs;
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

class NoOtherReceivers final : public platform::ProcessList {
public:
    std::vector<std::string> processNames() const override { return {"MiniVortle"}; }
};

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
    {
        Rig rig;
        auto lib = platform::createLibFtdiLibrary();
        platform::RecordingMessageSink sink;
        hw::D2XXUnit2devices ft(*lib, sink);
        hw::D2xxI2C three(ft, platform::systemClock(), hw::I2cProfile::ThreePhase());
        hw::I2cTransactions tx(three);
        ft.GetFTDeviceCount();
        if (ft.OpenFTDeviceA(0) != FT_OK) {
            std::fprintf(stderr, "channel A did not open on the emulated bridge\n");
            return 1;
        }
        three.setChannelOpen(hw::Channel::A, true);
        three.setClockDivisor(149);
        if (!three.InitI2CMaster()) {
            std::fprintf(stderr, "the I2C master did not start on the emulated bridge\n");
            return 1;
        }
        // One USB round trip: a pin read and its reply.
        {
            const auto t = Clock::now();
            for (int i = 0; i < n; ++i) {
                std::uint8_t v = 0;
                three.ReadGPIOLow(v);
            }
            // ReadGPIOLow waits 1 ms for the reply before reading it.
            roundTripMs = std::max(0.0, msSince(t) / n - 1.0);
        }
        constexpr std::uint8_t demod = 0xD2;
        constexpr std::uint16_t p2 = 0x200;
        std::uint8_t v = 0;
        std::uint16_t w = 0;
        figures.push_back(measure("register read", n, rig, roundTripMs,
                                  [&] { return tx.ReadDemodRegister(demod, hw::reg::MID, v); }));
        figures.push_back(measure("16-bit read", n, rig, roundTripMs,
                                  [&] { return tx.ReadDemodRegister16(demod, hw::reg::AGCIQIN1, w); }));
        // The constellation sampler: 16 symbols, each the I and Q registers of the receive path.
        figures.push_back(measure("constellation sample", std::max(1, n / 8), rig, roundTripMs, [&] {
            bool ok = true;
            for (int k = 0; k < 16; ++k) {
                std::uint8_t i = 0, q = 0;
                ok = tx.ReadDemodRegister(demod, hw::reg::ISYMB - p2, i) && ok;
                ok = tx.ReadDemodRegister(demod, hw::reg::QSYMB - p2, q) && ok;
            }
            return ok;
        }));
        // A sweep step of the scanner's path 1: halt, the carrier frequency, restart after 2 ms,
        // then the AGC power read under the sweep.
        hw::D2xxI2C two(ft, platform::systemClock(), hw::I2cProfile::TwoPhase());
        hw::I2cTransactions tx2(two);
        two.setChannelOpen(hw::Channel::A, true);
        figures.push_back(measure("sweep step", std::max(1, n / 4), rig, roundTripMs, [&] {
            bool ok = tx2.WriteDemodRegister(demod, 0xF416, 0x1C);
            ok = tx2.WriteDemodRegister(demod, 0xF448, 0x12) && ok;
            ok = tx2.WriteDemodRegister(demod, 0xF449, 0x34) && ok;
            two.WaitMicroseconds(2000);
            ok = tx2.WriteDemodRegister(demod, 0xF416, 0x18) && ok;
            ok = tx2.ReadDemodRegister16(demod, hw::reg::AGCIQIN1, w) && ok;
            return ok;
        }));
    }
    {
        // The receiver's window on the emulated bridge: one measurement tick at a time.
        Rig rig;
        auto lib = platform::createLibFtdiLibrary();
        platform::RecordingMessageSink messages;
        NoOtherReceivers processes;
        receiver::ReceiverServices s;
        s.ftdi = lib.get();
        s.clock = &platform::systemClock();
        s.messages = &messages;
        s.processes = &processes;
        s.localAddresses = [] { return std::vector<std::string>{"192.0.2.1"}; };
        s.loadPlayerLibrary = [](vortle::VlcLibrary&) { return false; };
        receiver::TfrmMain frm(s, {});
        if (frm.FormCreate() == receiver::TfrmMain::StartResult::Running) {
            receiver::Measurement& m = frm.measurement();
            figures.push_back(measure("measurement tick", std::max(1, n / 10), rig, roundTripMs, [&] {
                m.AfficheMesures();
                return true;
            }));
        } else {
            std::printf("the receiver did not start on the emulated bridge: no measurement tick\n");
        }
    }

    std::printf("latency timer 1 ms; one USB round trip (pin read and reply): %.3f ms\n\n", roundTripMs);
    std::printf("%-22s %10s %12s %10s %12s\n", "operation", "ms", "round trips", "I2C", "floor ms");
    for (const Figure& f : figures)
        std::printf("%-22s %10.3f %12.1f %10.1f %12.3f\n", f.name.c_str(), f.ms, f.roundTrips, f.transactions, f.floorMs);

    // The stream: rates doubled until bytes are lost (channel B's FIFO, 16 transfers in flight).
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
    for (const Figure& f : figures) {
        std::string key = f.name;
        std::replace(key.begin(), key.end(), ' ', '_');
        std::replace(key.begin(), key.end(), '-', '_');
        std::printf("%s_ms=%.3f\n%s_round_trips=%.1f\n%s_floor_ms=%.3f\n", key.c_str(), f.ms, key.c_str(), f.roundTrips,
                    key.c_str(), f.floorMs);
    }
    std::printf("usb_round_trip_ms=%.3f\n", roundTripMs);
    std::printf("stream_highest_rate_held_MBps=%.1f\n", held / 1e6);
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("vortle-bench-bridge-" + std::to_string(::getpid())),
                                ec);
    return 0;
}
