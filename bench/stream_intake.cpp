// Throughput of the stream intake: a generated transport stream read from an in-memory channel B,
// assembled into blocks and handed to the analysis ring, a recording file (in a temporary folder)
// and the UDP output (to 127.0.0.1 only), as fast as it goes. Prints bytes per second, the time
// per block and the ratio to a plain memory copy of the same bytes, and checks that every block
// the intake counted reached the recording; the key figures are the last line, as name=value
// pairs.
//
// Usage: bench_stream_intake [megabytes]   (default 64)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/stream/BlockSinks.h"
#include "common/stream/StreamIntake.h"
#include "hwaccess/D2XXUnit2devices.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "sim/stream/TsGenerator.h"

using namespace vortle::stream;
using platform::FT_HANDLE;
using platform::FT_OK;
using platform::FT_STATUS;

namespace {

// Channel B over a buffer of whole blocks, read round and round until `limit` bytes were served.
class MemoryChannel final : public platform::FtdiLibrary {
public:
    MemoryChannel(const std::vector<std::uint8_t>& data, std::uint64_t limit) : data_(data), limit_(limit) {}
    // True once a read found nothing left.
    bool exhausted() const { return exhausted_; }
    std::uint64_t served() const { return served_; }

    FT_STATUS Read(FT_HANDLE, void* buf, std::uint32_t n, std::uint32_t* got) override {
        const std::uint64_t left = limit_ - served_;
        if (left == 0) exhausted_ = true;
        std::uint32_t k = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, left));
        auto* out = static_cast<std::uint8_t*>(buf);
        std::uint32_t done = 0;
        while (done < k) {
            const std::size_t take = std::min<std::size_t>(k - done, data_.size() - pos_);
            std::memcpy(out + done, &data_[pos_], take);
            done += static_cast<std::uint32_t>(take);
            pos_ = (pos_ + take) % data_.size();
        }
        served_ += k;
        *got = k;
        return FT_OK;
    }
    FT_STATUS GetQueueStatus(FT_HANDLE, std::uint32_t* rx) override {
        *rx = served_ >= limit_ ? 0 : 1316;
        return FT_OK;
    }
    FT_STATUS ListDevicesCount(std::uint32_t* c) override { *c = 2; return FT_OK; }
    FT_STATUS ListDeviceByIndex(std::uint32_t, platform::ListField, char* b, std::size_t n) override {
        if (n) b[0] = 0;
        return FT_OK;
    }
    FT_STATUS CreateDeviceInfoList(std::uint32_t* c) override { *c = 2; return FT_OK; }
    FT_STATUS GetDeviceInfoDetail(std::uint32_t, platform::FT_DEVICE_LIST_INFO_NODE*) override { return FT_OK; }
    FT_STATUS Open(std::uint32_t i, FT_HANDLE* h) override { *h = 0x100 + i; return FT_OK; }
    FT_STATUS Close(FT_HANDLE) override { return FT_OK; }
    FT_STATUS ResetDevice(FT_HANDLE) override { return FT_OK; }
    FT_STATUS Purge(FT_HANDLE, std::uint32_t) override { return FT_OK; }
    FT_STATUS SetTimeouts(FT_HANDLE, std::uint32_t, std::uint32_t) override { return FT_OK; }
    FT_STATUS SetLatencyTimer(FT_HANDLE, std::uint8_t) override { return FT_OK; }
    FT_STATUS SetBitMode(FT_HANDLE, std::uint8_t, std::uint8_t) override { return FT_OK; }
    FT_STATUS SetUSBParameters(FT_HANDLE, std::uint32_t, std::uint32_t) override { return FT_OK; }
    FT_STATUS Write(FT_HANDLE, const void*, std::uint32_t n, std::uint32_t* w) override { *w = n; return FT_OK; }
    FT_STATUS StopInTask(FT_HANDLE) override { return FT_OK; }
    FT_STATUS RestartInTask(FT_HANDLE) override { return FT_OK; }
    FT_STATUS GetDriverVersion(FT_HANDLE, std::uint32_t* v) override { *v = 0; return FT_OK; }
    FT_STATUS GetLibraryVersion(std::uint32_t* v) override { *v = 0; return FT_OK; }
    FT_STATUS EE_UASize(FT_HANDLE, std::uint32_t* s) override { *s = 0; return FT_OK; }
    FT_STATUS EE_UARead(FT_HANDLE, std::uint8_t*, std::uint32_t, std::uint32_t* r) override { *r = 0; return FT_OK; }
    FT_STATUS EE_UAWrite(FT_HANDLE, const std::uint8_t*, std::uint32_t) override { return FT_OK; }
    FT_STATUS ReadEE(FT_HANDLE, std::uint32_t, std::uint16_t* v) override { *v = 0; return FT_OK; }

private:
    const std::vector<std::uint8_t>& data_;
    std::uint64_t limit_;
    std::uint64_t served_ = 0;
    std::size_t pos_ = 0;
    bool exhausted_ = false;
};

// Single-threaded stand-in for the stream thread and the main thread: ends when the channel is
// exhausted and empties the analysis ring whenever it is full, as the analysis would.
class BenchHost final : public IntakeHost {
public:
    BenchHost(const MemoryChannel& channel, AnalysisRing& ring) : channel_(channel), ring_(ring) {}
    bool StopRequested() const override { return channel_.exhausted(); }
    bool HoldPoint() override {
        if (ring_.Count() > ring_.TargetCount()) ring_.Reset();
        return StopRequested();
    }
    void RunOnMainThread(const std::function<void()>& fn) override { fn(); }

private:
    const MemoryChannel& channel_;
    AnalysisRing& ring_;
};

class NoEvents final : public IntakeEvents {
public:
    void ApplyAnalysisTimer(bool) override {}
    void StreamLost(bool) override { ++losses; }
    int losses = 0;
};

// A bound datagram socket on 127.0.0.1 that nobody reads: the kernel drops what does not fit.
int LoopbackSink(int& port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 64;
    const std::uint64_t blocks = std::max<std::uint64_t>(1, megabytes * 1000000 / kTSBlockSize);
    const std::uint64_t total = blocks * kTSBlockSize;

    // 8 MB of generated stream (a whole number of blocks), read round and round.
    sim::TsGenerator generator(sim::TsServiceConfig{}, 2000000);
    std::vector<std::uint8_t> data(6080 * kTSBlockSize);
    generator.read(0, data.data(), data.size());

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vortle-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    MemoryChannel channel(data, total);
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ftdi(channel, sink);
    ftdi.OpenFTDeviceB(1);
    platform::VirtualClock clock;
    IntakeState state;
    state.SymbolRateKs = 2000;
    state.DvbMode = kDvbModeS2;
    AnalysisRing ring;
    ring.SetCapture(true);
    Recorder recorder(dir.string(), ReceiverRecordingPrefix("BENCH"));
    recorder.SetRecordArmed(true);
    int port = 0;
    const int sinkFd = LoopbackSink(port);
    UdpOutput udp;
    const UdpInitResult init = udp.InitTS_UDP(UdpProfile::Receiver(), "", "230.0.0.1", port,
                                              [] { return std::vector<std::string>{}; }, {});
    udp.SetOutputOn(true);
    PidCounter pids;
    NoEvents events;
    PidCountSink pidSink(pids, state);
    AnalysisRingSink ringSink(ring, state, StreamProfile::Receiver());
    RecorderSink recorderSink(recorder);
    UdpSink udpSink(udp, state);
    StreamIntake intake(ftdi, clock, sink, state, StreamProfile::Receiver(), {&pidSink, &ringSink, &recorderSink, &udpSink},
                        &events);
    BenchHost host(channel, ring);

    intake.Begin(host);
    const auto t0 = std::chrono::steady_clock::now();
    while (!host.StopRequested()) intake.Turn(host);
    recorder.Close();  // the file's last bytes count too
    const auto t1 = std::chrono::steady_clock::now();
    intake.End(host);
    // The output's sender hands over what is still queued; its counts are final after that.
    udp.Disconnect();

    // The plain copy: the same bytes, block by block, from the stream buffer into one block.
    std::vector<std::uint8_t> dest(kTSBlockSize);
    volatile std::uint8_t keep = 0;
    const auto c0 = std::chrono::steady_clock::now();
    for (std::uint64_t b = 0, pos = 0; b < blocks; ++b) {
        std::memcpy(dest.data(), &data[pos], kTSBlockSize);
        keep = keep + dest[b % kTSBlockSize];
        pos = (pos + kTSBlockSize) % data.size();
    }
    const auto c1 = std::chrono::steady_clock::now();

    const double intakeRate = static_cast<double>(state.TotalBytesReceived.load()) / Seconds(t0, t1);
    const double copyRate = static_cast<double>(total) / Seconds(c0, c1);
    const std::uint64_t recorded = std::filesystem::file_size(recorder.CurrentFile());

    std::printf("stream intake: %llu bytes in %.3f s through assembler, ring, recorder and UDP (127.0.0.1:%d%s)\n",
                static_cast<unsigned long long>(state.TotalBytesReceived.load()), Seconds(t0, t1), port,
                init.connected ? "" : ", not connected");
    std::printf("  intake      %12.0f bytes/s\n", intakeRate);
    std::printf("  memory copy %12.0f bytes/s\n", copyRate);
    std::printf("  ratio       %12.4f (intake / copy)\n", intakeRate / copyRate);
    std::printf("  datagrams %llu, recorded %llu bytes, sync errors %u, incomplete %u, short reads %u\n",
                static_cast<unsigned long long>(udp.Sent()), static_cast<unsigned long long>(recorded),
                state.SyncErrorCount.load(), state.IncompleteBlockCount.load(), state.ShortReadCount.load());

    ::close(sinkFd);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    const bool ok = state.TotalBytesReceived.load() == total && recorded == total;
    if (!ok)
        std::printf("  MISMATCH: %llu bytes served, %llu counted, %llu recorded\n", static_cast<unsigned long long>(total),
                    static_cast<unsigned long long>(state.TotalBytesReceived.load()),
                    static_cast<unsigned long long>(recorded));
    std::printf("intake_mb_per_s=%.1f intake_us_per_block=%.3f intake_to_copy_ratio=%.4f datagrams_dropped=%llu "
                "delivered_all=%d\n",
                intakeRate / 1e6, 1e6 * Seconds(t0, t1) / static_cast<double>(blocks), intakeRate / copyRate,
                static_cast<unsigned long long>(udp.Dropped()), ok ? 1 : 0);
    return ok ? 0 : 1;
}
