// Shared helpers of the stream intake tests: a device layer whose stream channel delivers scripted
// chunks, a thread stand-in that runs synchronised calls inline, a window stand-in that records
// what it is told, and transport-stream bytes with distinct payloads.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/stream/IntakeHost.h"
#include "common/stream/TsBlock.h"
#include "platform/ftdi/FtdiLibrary.h"

namespace streamtest {

using platform::FT_HANDLE;
using platform::FT_OK;
using platform::FT_STATUS;
using Bytes = std::vector<std::uint8_t>;

// Each read takes at most the bytes asked for from the front chunk; an empty script reads 0 bytes.
// The queue status reports the bytes still scripted (or `queueOverride`).
class ScriptedStreamLibrary final : public platform::FtdiLibrary {
public:
    std::vector<std::uint32_t> readRequests;  // bytes asked for, per read
    std::map<std::string, FT_STATUS> status;  // per call name; FT_OK when absent
    // Failures left per call name: after that many, the call's status is FT_OK again (absent:
    // the status holds for ever).
    std::map<std::string, int> failuresLeft;
    std::vector<std::string> calls;
    long long queueOverride = -1;
    std::mutex mutex;  // the scripted chunks and the logs may be touched by a stream thread

private:
    // The scripted chunks, and their bytes counted as they come and go (a queue of many one-byte
    // chunks is asked for its size at every read).
    std::deque<Bytes> chunks;
    std::size_t scripted = 0;

public:
    // Whether every scripted byte has been read.
    bool drained() {
        std::lock_guard<std::mutex> lock(mutex);
        return chunks.empty();
    }

    void deliver(const Bytes& b) {
        std::lock_guard<std::mutex> lock(mutex);
        chunks.push_back(b);
        scripted += b.size();
    }
    // The call log, for a test that reads it while a stream thread runs.
    std::vector<std::string> callLog() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    FT_STATUS st(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(name);
        auto it = status.find(name);
        if (it == status.end()) return FT_OK;
        const FT_STATUS s = it->second;
        auto left = failuresLeft.find(name);
        if (left != failuresLeft.end() && --left->second <= 0) {
            status.erase(it);
            failuresLeft.erase(left);
        }
        return s;
    }
    // The call fails with s the next n times (0: for ever).
    void failNext(const std::string& name, FT_STATUS s, int n = 0) {
        std::lock_guard<std::mutex> lock(mutex);
        status[name] = s;
        if (n > 0) failuresLeft[name] = n;
        else failuresLeft.erase(name);
    }

    FT_STATUS ListDevicesCount(std::uint32_t* c) override { *c = 2; return FT_OK; }
    FT_STATUS ListDeviceByIndex(std::uint32_t, platform::ListField, char* buf, std::size_t n) override {
        if (n) buf[0] = '\0';
        return FT_OK;
    }
    FT_STATUS CreateDeviceInfoList(std::uint32_t* c) override { *c = 2; return FT_OK; }
    FT_STATUS GetDeviceInfoDetail(std::uint32_t, platform::FT_DEVICE_LIST_INFO_NODE*) override { return FT_OK; }
    FT_STATUS Open(std::uint32_t index, FT_HANDLE* h) override { *h = 0x100 + index; return FT_OK; }
    FT_STATUS Close(FT_HANDLE) override { return FT_OK; }
    FT_STATUS ResetDevice(FT_HANDLE) override { return FT_OK; }
    FT_STATUS Purge(FT_HANDLE, std::uint32_t mask) override { return st(mask == platform::FT_PURGE_RX ? "PurgeRx" : "PurgeTx"); }
    FT_STATUS SetTimeouts(FT_HANDLE, std::uint32_t, std::uint32_t) override { return st("SetTimeouts"); }
    FT_STATUS SetLatencyTimer(FT_HANDLE, std::uint8_t) override { return FT_OK; }
    FT_STATUS SetBitMode(FT_HANDLE, std::uint8_t, std::uint8_t) override { return FT_OK; }
    FT_STATUS SetUSBParameters(FT_HANDLE, std::uint32_t, std::uint32_t) override { return FT_OK; }
    FT_STATUS Read(FT_HANDLE, void* buf, std::uint32_t n, std::uint32_t* got) override {
        *got = 0;
        // A failed read takes nothing from the channel.
        if (const FT_STATUS s = st("Read"); s != FT_OK) return s;
        std::unique_lock<std::mutex> lock(mutex);
        readRequests.push_back(n);
        if (!chunks.empty()) {
            Bytes& front = chunks.front();
            const std::uint32_t k = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(front.size()));
            std::copy(front.begin(), front.begin() + k, static_cast<std::uint8_t*>(buf));
            front.erase(front.begin(), front.begin() + k);
            if (front.empty()) chunks.pop_front();
            scripted -= k;
            *got = k;
        }
        return FT_OK;
    }
    FT_STATUS Write(FT_HANDLE, const void*, std::uint32_t n, std::uint32_t* w) override { *w = n; return FT_OK; }
    FT_STATUS GetQueueStatus(FT_HANDLE, std::uint32_t* rx) override {
        std::unique_lock<std::mutex> lock(mutex);
        *rx = queueOverride >= 0 ? static_cast<std::uint32_t>(queueOverride) : static_cast<std::uint32_t>(scripted);
        lock.unlock();
        return st("GetQueueStatus");
    }
    FT_STATUS StopInTask(FT_HANDLE) override { return st("StopInTask"); }
    FT_STATUS RestartInTask(FT_HANDLE) override { return st("RestartInTask"); }
    FT_STATUS GetDriverVersion(FT_HANDLE, std::uint32_t* v) override { *v = 0; return FT_OK; }
    FT_STATUS GetLibraryVersion(std::uint32_t* v) override { *v = 0; return FT_OK; }
    FT_STATUS EE_UASize(FT_HANDLE, std::uint32_t* s) override { *s = 0; return FT_OK; }
    FT_STATUS EE_UARead(FT_HANDLE, std::uint8_t*, std::uint32_t, std::uint32_t* r) override { *r = 0; return FT_OK; }
    FT_STATUS EE_UAWrite(FT_HANDLE, const std::uint8_t*, std::uint32_t) override { return FT_OK; }
    FT_STATUS ReadEE(FT_HANDLE, std::uint32_t, std::uint16_t* v) override { *v = 0; return FT_OK; }
};

// Runs on the calling thread: synchronised calls run inline.
class InlineHost final : public vortle::stream::IntakeHost {
public:
    bool stop = false;
    bool StopRequested() const override { return stop; }
    bool HoldPoint() override { return stop; }
    void RunOnMainThread(const std::function<void()>& fn) override { fn(); }
};

class RecordingEvents final : public vortle::stream::IntakeEvents {
public:
    std::vector<std::string> log;  // "timer on", "timer off", "lost io", "lost"
    std::vector<vortle::stream::ChannelInterruption> interruptions;
    std::vector<std::uint64_t> droppedBytes;  // each report of bytes dropped before the consumers
    std::vector<vortle::stream::ChannelInterruption> returns;  // the stream back after a loss
    void ApplyAnalysisTimer(bool enable) override { log.push_back(enable ? "timer on" : "timer off"); }
    void StreamLost(bool ioError) override { log.push_back(ioError ? "lost io" : "lost"); }
    void StreamInterrupted(const vortle::stream::ChannelInterruption& i) override { interruptions.push_back(i); }
    void StreamBytesDropped(std::uint64_t bytes) override { droppedBytes.push_back(bytes); }
    void StreamReturned(const vortle::stream::ChannelInterruption& i) override { returns.push_back(i); }
};

// Packets with sync bytes, PIDs cycling through `pids` and payload bytes that never equal 0x47,
// each depending on the seed and its position.
inline Bytes MakeStream(std::size_t packets, std::uint8_t seed = 1,
                        const std::vector<std::uint16_t>& pids = {0x100, 0x101, 8191, 8190}) {
    Bytes out(packets * vortle::stream::kTsPacketSize);
    for (std::size_t p = 0; p < packets; ++p) {
        std::uint8_t* pk = &out[p * vortle::stream::kTsPacketSize];
        const std::uint16_t pid = pids[p % pids.size()];
        pk[0] = 0x47;
        pk[1] = static_cast<std::uint8_t>(pid >> 8);
        pk[2] = static_cast<std::uint8_t>(pid & 0xFF);
        for (std::size_t i = 3; i < vortle::stream::kTsPacketSize; ++i) {
            std::uint8_t v = static_cast<std::uint8_t>((p * 31 + i * 7 + seed * 13) & 0xFF);
            pk[i] = v == 0x47 ? 0x48 : v;
        }
    }
    return out;
}

inline Bytes Slice(const Bytes& b, std::size_t from, std::size_t to) { return Bytes(b.begin() + from, b.begin() + to); }
inline Bytes Filler(std::size_t n, std::uint8_t v = 0x11) { return Bytes(n, v); }
inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vortle-stream-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string path_;
};

inline Bytes ReadFile(const std::string& path) {
    Bytes out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

}  // namespace streamtest
