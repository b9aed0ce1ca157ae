// What one measurement tick of the receiver's window costs on the USB bridge: the window runs on
// the simulated box (built-in scenario "default", offscreen, virtual time), tunes to the default
// carrier and ticks through the search, the lock and the locked stream. For every tick it prints
// the I2C transactions on the NIM bus, the USB writes and reads of the main thread (each read is a
// round trip: it waits for the bridge to send the answer), and the bus time those round trips take
// at the bridge's 1 ms latency timer.
//
//   bench_measurement_tick [ticks]      (default 40)
#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "hwaccess/demod/DemodConfig.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/ProcessList.h"
#include "platform/ftdi/FtdiLibrary.h"
#include "receiver/Measurement.h"
#include "receiver/StreamIntake.h"
#include "receiver/TfrmMain.h"
#include "sim/I2cBus.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"

namespace {

using platform::FT_HANDLE;
using platform::FT_STATUS;

// Forwards every call to the simulated library and counts the main thread's reads and writes (the
// stream thread's reads of channel B are not the tick's).
class CountingFtdi final : public platform::FtdiLibrary {
public:
    explicit CountingFtdi(platform::FtdiLibrary& inner) : in_(inner), main_(std::this_thread::get_id()) {}

    long writes = 0;
    long reads = 0;
    void clear() { writes = reads = 0; }

    FT_STATUS ListDevicesCount(std::uint32_t* c) override { return in_.ListDevicesCount(c); }
    FT_STATUS ListDeviceByIndex(std::uint32_t i, platform::ListField f, char* b, std::size_t n) override {
        return in_.ListDeviceByIndex(i, f, b, n);
    }
    FT_STATUS CreateDeviceInfoList(std::uint32_t* c) override { return in_.CreateDeviceInfoList(c); }
    FT_STATUS GetDeviceInfoDetail(std::uint32_t i, platform::FT_DEVICE_LIST_INFO_NODE* d) override {
        return in_.GetDeviceInfoDetail(i, d);
    }
    FT_STATUS Open(std::uint32_t i, FT_HANDLE* h) override { return in_.Open(i, h); }
    FT_STATUS Close(FT_HANDLE h) override { return in_.Close(h); }
    FT_STATUS ResetDevice(FT_HANDLE h) override { return in_.ResetDevice(h); }
    FT_STATUS Purge(FT_HANDLE h, std::uint32_t m) override { return in_.Purge(h, m); }
    FT_STATUS SetTimeouts(FT_HANDLE h, std::uint32_t r, std::uint32_t w) override { return in_.SetTimeouts(h, r, w); }
    FT_STATUS SetLatencyTimer(FT_HANDLE h, std::uint8_t ms) override { return in_.SetLatencyTimer(h, ms); }
    FT_STATUS SetBitMode(FT_HANDLE h, std::uint8_t m, std::uint8_t mode) override { return in_.SetBitMode(h, m, mode); }
    FT_STATUS SetUSBParameters(FT_HANDLE h, std::uint32_t i, std::uint32_t o) override {
        return in_.SetUSBParameters(h, i, o);
    }
    FT_STATUS Read(FT_HANDLE h, void* b, std::uint32_t n, std::uint32_t* got) override {
        if (std::this_thread::get_id() == main_) ++reads;
        return in_.Read(h, b, n, got);
    }
    FT_STATUS Write(FT_HANDLE h, const void* b, std::uint32_t n, std::uint32_t* done) override {
        if (std::this_thread::get_id() == main_) ++writes;
        return in_.Write(h, b, n, done);
    }
    FT_STATUS GetQueueStatus(FT_HANDLE h, std::uint32_t* rx) override { return in_.GetQueueStatus(h, rx); }
    FT_STATUS StopInTask(FT_HANDLE h) override { return in_.StopInTask(h); }
    FT_STATUS RestartInTask(FT_HANDLE h) override { return in_.RestartInTask(h); }
    FT_STATUS GetDriverVersion(FT_HANDLE h, std::uint32_t* v) override { return in_.GetDriverVersion(h, v); }
    FT_STATUS GetLibraryVersion(std::uint32_t* v) override { return in_.GetLibraryVersion(v); }
    FT_STATUS EE_UASize(FT_HANDLE h, std::uint32_t* s) override { return in_.EE_UASize(h, s); }
    FT_STATUS EE_UARead(FT_HANDLE h, std::uint8_t* b, std::uint32_t n, std::uint32_t* got) override {
        return in_.EE_UARead(h, b, n, got);
    }
    FT_STATUS EE_UAWrite(FT_HANDLE h, const std::uint8_t* b, std::uint32_t n) override { return in_.EE_UAWrite(h, b, n); }
    FT_STATUS ReadEE(FT_HANDLE h, std::uint32_t w, std::uint16_t* v) override { return in_.ReadEE(h, w, v); }

private:
    platform::FtdiLibrary& in_;
    std::thread::id main_;
};

class NoOtherReceivers final : public platform::ProcessList {
public:
    std::vector<std::string> processNames() const override { return {"MiniVortle"}; }
};

// I2C transactions since the log was cleared: each ends with a STOP.
long transactions(const sim::I2cBus& bus) {
    long n = 0;
    for (const sim::I2cEvent& e : bus.log())
        if (e.kind == sim::I2cEvent::Kind::Stop) ++n;
    return n;
}

// Tuning and cold-start search of the receive path (STV0910 path 2, STV6120) for the scenario's
// default carrier, straight through the window's hardware objects.
bool tuneToDefaultCarrier(receiver::ReceiverHardware& hw) {
    constexpr std::uint32_t ifKHz = 1255000, srKs = 1500;
    constexpr std::uint16_t p2 = 0x200;
    hw::StvDemod& d = hw.demod;
    std::uint32_t actual = 0, sfr = 0;
    if (!hw.tuners.WriteSTV6120Frequency(0xC0, ifKHz - srKs / 2, actual)) return false;
    if (!d.WriteSTVRegister(0xF414 - p2, 0x59) || !hw::SetSymbolRateP2(d, srKs, 5, sfr)) return false;
    const std::int64_t delta = static_cast<std::int64_t>(actual) - ifKHz;
    const auto init =
        static_cast<std::int32_t>(-std::nearbyint(static_cast<double>(delta * 65536 * 1000) / d.MasterClockDual));
    const std::int32_t up = init >= 0 ? 2 * init : 0, low = init < 0 ? 2 * init : 0;
    const std::pair<std::uint16_t, std::int32_t> writes[] = {{0xF448, init >> 8}, {0xF449, init}, {0xF438, 0x46},
                                                             {0xF442, up >> 8},   {0xF443, up},   {0xF446, low >> 8},
                                                             {0xF447, low}};
    for (const auto& [reg, v] : writes)
        if (!d.WriteSTVRegister(static_cast<std::uint16_t>(reg - p2), static_cast<std::uint8_t>(v))) return false;
    return hw::SetDemodSearchAlgo(d, 0x15, p2);
}

}  // namespace

int main(int argc, char** argv) {
    const int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const auto state = std::filesystem::temp_directory_path() / ("vortle-bench-tick-" + std::to_string(::getpid()));
    std::filesystem::create_directories(state);
    ::setenv("VORTLE_SIM_STATE", state.c_str(), 1);
    QApplication app(argc, argv);

    int rc = 0;
    {
        platform::VirtualClock clock;
        auto box = std::make_shared<sim::SimBox>(sim::Scenario::builtin("default"), clock);
        sim::SimFtdiLibrary sim(box);
        CountingFtdi counting(sim);
        platform::RecordingMessageSink messages;
        NoOtherReceivers processes;

        receiver::ReceiverServices s;
        s.ftdi = &counting;
        s.clock = &clock;
        s.messages = &messages;
        s.processes = &processes;
        s.localAddresses = [] { return std::vector<std::string>{"192.0.2.1"}; };
        s.loadPlayerLibrary = [](vortle::VlcLibrary&) { return false; };
        receiver::TfrmMain frm(s, {});
        if (frm.FormCreate() != receiver::TfrmMain::StartResult::Running || !frm.hardware()) {
            std::fprintf(stderr, "the receiver did not start on the simulated box\n");
            rc = 1;
        } else {
            frm.stream().StartGetTSThread();
            if (!tuneToDefaultCarrier(*frm.hardware())) {
                std::fprintf(stderr, "tuning failed\n");
                rc = 1;
            }
        }
        if (rc == 0) {
            receiver::Measurement& m = frm.measurement();
            sim::I2cBus& bus = box->nimBus();
            const int interval = frm.tmrUpdate->interval();
            std::printf("measurement tick every %d ms; bus time = USB round trips x 1 ms latency\n", interval);
            std::printf("%4s  %-10s %-4s  %6s  %6s  %6s  %7s\n", "tick", "state", "lock", "I2C", "USB-wr", "USB-rd",
                        "bus ms");
            long sum[2][3] = {};
            int count[2] = {};
            for (int t = 1; t <= ticks; ++t) {
                counting.clear();
                bus.clearLog();
                const std::int64_t before = clock.nowMicros();
                m.AfficheMesures();
                const long i2c = transactions(bus);
                const bool locked = m.LedLockDefinitif->Tag() == 1;
                std::printf("%4d  %-10s %-4s  %6ld  %6ld  %6ld  %7ld\n", t,
                            m.DemodStateTxt->text().toStdString().c_str(), locked ? "yes" : "no", i2c, counting.writes,
                            counting.reads, counting.reads);
                const int k = locked ? 1 : 0;
                sum[k][0] += i2c;
                sum[k][1] += counting.writes;
                sum[k][2] += counting.reads;
                ++count[k];
                // The rest of the interval passes between two ticks (the released stream thread's
                // waits move the virtual clock too, so a tick's own duration is not shown).
                const std::int64_t rest = interval * 1000LL - (clock.nowMicros() - before);
                if (rest > 0) clock.advance(rest);
            }
            for (int k = 0; k < 2; ++k)
                if (count[k] > 0)
                    std::printf("mean per tick %-9s I2C %.1f, USB writes %.1f, USB reads %.1f, bus %.1f ms\n",
                                k ? "(locked)" : "(unlocked)", double(sum[k][0]) / count[k],
                                double(sum[k][1]) / count[k], double(sum[k][2]) / count[k],
                                double(sum[k][2]) / count[k]);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(state, ec);
    return rc;
}
