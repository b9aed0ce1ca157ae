// The FTDI device layer over a simulated box. One instance is one process's view of the USB
// devices: its handles, its device-information list. Two instances over the same box act as two
// programs (the second cannot open a channel the first holds).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ftdi/FtdiLibrary.h"
#include "sim/SimBox.h"

namespace sim {

class SimFtdiLibrary final : public platform::FtdiLibrary {
public:
    explicit SimFtdiLibrary(std::shared_ptr<SimBox> box);
    ~SimFtdiLibrary() override;

    SimBox& box() { return *box_; }
    std::shared_ptr<SimBox> sharedBox() const { return box_; }

    platform::FT_STATUS ListDevicesCount(std::uint32_t* count) override;
    platform::FT_STATUS ListDeviceByIndex(std::uint32_t index, platform::ListField field, char* buf,
                                          std::size_t bufSize) override;
    platform::FT_STATUS CreateDeviceInfoList(std::uint32_t* count) override;
    platform::FT_STATUS GetDeviceInfoDetail(std::uint32_t index,
                                            platform::FT_DEVICE_LIST_INFO_NODE* info) override;

    platform::FT_STATUS Open(std::uint32_t index, platform::FT_HANDLE* handle) override;
    platform::FT_STATUS Close(platform::FT_HANDLE handle) override;
    platform::FT_STATUS ResetDevice(platform::FT_HANDLE handle) override;
    platform::FT_STATUS Purge(platform::FT_HANDLE handle, std::uint32_t mask) override;
    platform::FT_STATUS SetTimeouts(platform::FT_HANDLE handle, std::uint32_t readMs,
                                    std::uint32_t writeMs) override;
    platform::FT_STATUS SetLatencyTimer(platform::FT_HANDLE handle, std::uint8_t ms) override;
    platform::FT_STATUS SetBitMode(platform::FT_HANDLE handle, std::uint8_t mask,
                                   std::uint8_t mode) override;
    platform::FT_STATUS SetUSBParameters(platform::FT_HANDLE handle, std::uint32_t inSize,
                                         std::uint32_t outSize) override;

    platform::FT_STATUS Read(platform::FT_HANDLE handle, void* buf, std::uint32_t n,
                             std::uint32_t* bytesRead) override;
    platform::FT_STATUS Write(platform::FT_HANDLE handle, const void* buf, std::uint32_t n,
                              std::uint32_t* bytesWritten) override;
    platform::FT_STATUS GetQueueStatus(platform::FT_HANDLE handle, std::uint32_t* rxBytes) override;
    platform::FT_STATUS StopInTask(platform::FT_HANDLE handle) override;
    platform::FT_STATUS RestartInTask(platform::FT_HANDLE handle) override;

    platform::FT_STATUS GetDriverVersion(platform::FT_HANDLE handle, std::uint32_t* version) override;
    platform::FT_STATUS GetLibraryVersion(std::uint32_t* version) override;

    platform::FT_STATUS EE_UASize(platform::FT_HANDLE handle, std::uint32_t* size) override;
    platform::FT_STATUS EE_UARead(platform::FT_HANDLE handle, std::uint8_t* buf, std::uint32_t len,
                                  std::uint32_t* bytesRead) override;
    platform::FT_STATUS EE_UAWrite(platform::FT_HANDLE handle, const std::uint8_t* buf,
                                   std::uint32_t len) override;
    platform::FT_STATUS ReadEE(platform::FT_HANDLE handle, std::uint32_t wordOffset,
                               std::uint16_t* value) override;

    std::string Describe() override;

    // The channel (device-list index) of an open handle of this instance, or -1.
    int channelOf(platform::FT_HANDLE handle) const;

private:
    struct OpenHandle {
        int channel;
        std::uint64_t epoch;
    };
    // Looks the handle up for an operation: FT_OK with the channel, FT_INVALID_HANDLE for an
    // unknown handle, FT_IO_ERROR while unplugged or for a handle from before an unplug, or the
    // injected status.
    platform::FT_STATUS enter(const char* op, platform::FT_HANDLE handle, int& channel);
    // A look at a stream channel (queue status, each step of a read) waits first, holding no
    // lock, for its stream to catch up with the box's clock (see SimBox).
    void catchUpStream(int channel);

    std::shared_ptr<SimBox> box_;
    mutable std::mutex mutex_;
    std::map<platform::FT_HANDLE, OpenHandle> handles_;
    std::vector<platform::FT_DEVICE_LIST_INFO_NODE> infoList_;
};

}  // namespace sim
