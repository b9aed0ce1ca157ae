// An FTDI library over another that counts the USB traffic one thread makes: its writes, its reads
// that brought bytes back (each ends a round trip), its queue-status queries (on the bridge's
// command channel a bulk-in transfer, waiting up to the latency timer), its EEPROM accesses and its
// channels' control requests (open, close, reset, purge, set-up). Everything else is passed through.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/ftdi/FtdiLibrary.h"

namespace testsupport {

using platform::FT_HANDLE;
using platform::FT_STATUS;

// Every call goes on to inner_; counting happens only for calls made on thread_. The counters are
// atomic, so another thread can read them while the counted one works.
class ThreadUsbTally final : public platform::FtdiLibrary {
public:
    // thread: the one counted (by default the one making the tally).
    explicit ThreadUsbTally(platform::FtdiLibrary& inner, std::thread::id thread = std::this_thread::get_id())
        : inner_(inner), thread_(thread) {}

    std::uint64_t writes() const { return writes_; }
    std::uint64_t roundTrips() const { return reads_; }
    std::uint64_t queueQueries() const { return queueQueries_; }
    // The EEPROM's accesses (each one or more control transfers on the bus).
    std::uint64_t eepromAccesses() const { return eeprom_; }
    // The channels' control requests: opened, closed, reset, purged, set up.
    std::uint64_t controlRequests() const { return control_; }
    // Each counter is loaded on its own, so while the counted thread runs the sum can mix moments.
    std::uint64_t transfers() const { return writes_ + reads_ + queueQueries_ + eeprom_ + control_; }
    // Each counter is zeroed separately, not as one step, so a call on the counted thread
    // meanwhile may land on either side.
    void reset() {
        control_ = 0;
        queueQueries_ = 0;
        writes_ = 0;
        reads_ = 0;
        eeprom_ = 0;
    }

    // Device listing and info queries are passed through uncounted.
    FT_STATUS ListDevicesCount(std::uint32_t* count) override { return inner_.ListDevicesCount(count); }
    FT_STATUS ListDeviceByIndex(std::uint32_t index, platform::ListField field, char* buf, std::size_t size) override {
        return inner_.ListDeviceByIndex(index, field, buf, size);
    }
    FT_STATUS CreateDeviceInfoList(std::uint32_t* count) override { return inner_.CreateDeviceInfoList(count); }
    FT_STATUS GetDeviceInfoDetail(std::uint32_t index, platform::FT_DEVICE_LIST_INFO_NODE* info) override {
        return inner_.GetDeviceInfoDetail(index, info);
    }
    // Control requests are counted before forwarding, so a call the inner library fails is still
    // counted.
    FT_STATUS Open(std::uint32_t index, FT_HANDLE* handle) override {
        countControl();
        return inner_.Open(index, handle);
    }
    FT_STATUS Close(FT_HANDLE handle) override {
        countControl();
        return inner_.Close(handle);
    }
    FT_STATUS ResetDevice(FT_HANDLE handle) override {
        countControl();
        return inner_.ResetDevice(handle);
    }
    FT_STATUS Purge(FT_HANDLE handle, std::uint32_t mask) override {
        countControl();
        return inner_.Purge(handle, mask);
    }
    FT_STATUS SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) override {
        countControl();
        return inner_.SetTimeouts(handle, readMs, writeMs);
    }
    FT_STATUS SetLatencyTimer(FT_HANDLE handle, std::uint8_t ms) override {
        countControl();
        return inner_.SetLatencyTimer(handle, ms);
    }
    FT_STATUS SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) override {
        countControl();
        return inner_.SetBitMode(handle, mask, mode);
    }
    FT_STATUS SetUSBParameters(FT_HANDLE handle, std::uint32_t inSize, std::uint32_t outSize) override {
        countControl();
        return inner_.SetUSBParameters(handle, inSize, outSize);
    }
    // Counted after the inner call, and only when bytes came back: reads returning 0, 0 and 64
    // bytes count one round trip. A null bytesRead is never counted.
    FT_STATUS Read(FT_HANDLE handle, void* buf, std::uint32_t n, std::uint32_t* bytesRead) override {
        const FT_STATUS st = inner_.Read(handle, buf, n, bytesRead);
        if (std::this_thread::get_id() == thread_ && bytesRead && *bytesRead > 0) ++reads_;
        return st;
    }
    // Each write on the counted thread counts once, whatever its size or status.
    FT_STATUS Write(FT_HANDLE handle, const void* buf, std::uint32_t n, std::uint32_t* bytesWritten) override {
        if (std::this_thread::get_id() == thread_) ++writes_;
        return inner_.Write(handle, buf, n, bytesWritten);
    }
    // Each status query counts, even one that finds nothing queued.
    FT_STATUS GetQueueStatus(FT_HANDLE handle, std::uint32_t* rxBytes) override {
        if (std::this_thread::get_id() == thread_) ++queueQueries_;
        return inner_.GetQueueStatus(handle, rxBytes);
    }
    // Stopping and restarting the in-task count as control requests, like open and purge.
    FT_STATUS StopInTask(FT_HANDLE handle) override {
        countControl();
        return inner_.StopInTask(handle);
    }
    FT_STATUS RestartInTask(FT_HANDLE handle) override {
        countControl();
        return inner_.RestartInTask(handle);
    }
    // Version queries pass through uncounted.
    FT_STATUS GetDriverVersion(FT_HANDLE handle, std::uint32_t* version) override {
        return inner_.GetDriverVersion(handle, version);
    }
    FT_STATUS GetLibraryVersion(std::uint32_t* version) override { return inner_.GetLibraryVersion(version); }
    // Each EEPROM call counts once, whatever its length or status.
    FT_STATUS EE_UASize(FT_HANDLE handle, std::uint32_t* size) override {
        countEeprom();
        return inner_.EE_UASize(handle, size);
    }
    FT_STATUS EE_UARead(FT_HANDLE handle, std::uint8_t* buf, std::uint32_t len, std::uint32_t* bytesRead) override {
        countEeprom();
        return inner_.EE_UARead(handle, buf, len, bytesRead);
    }
    FT_STATUS EE_UAWrite(FT_HANDLE handle, const std::uint8_t* buf, std::uint32_t len) override {
        countEeprom();
        return inner_.EE_UAWrite(handle, buf, len);
    }
    FT_STATUS ReadEE(FT_HANDLE handle, std::uint32_t wordOffset, std::uint16_t* value) override {
        countEeprom();
        return inner_.ReadEE(handle, wordOffset, value);
    }
    // Error details and the description pass through uncounted.
    std::string LastErrorDetail() override { return inner_.LastErrorDetail(); }
    std::string Describe() override { return inner_.Describe(); }

private:
    platform::FtdiLibrary& inner_;
    // Fixed at construction; by default the thread that made the tally.
    const std::thread::id thread_;
    std::atomic<std::uint64_t> writes_{0};
    std::atomic<std::uint64_t> reads_{0};
    std::atomic<std::uint64_t> queueQueries_{0};
    std::atomic<std::uint64_t> eeprom_{0};
    std::atomic<std::uint64_t> control_{0};
    // Both helpers ignore calls from any other thread than thread_.
    void countEeprom() {
        if (std::this_thread::get_id() == thread_) ++eeprom_;
    }
    void countControl() {
        if (std::this_thread::get_id() == thread_) ++control_;
    }
};

}  // namespace testsupport
