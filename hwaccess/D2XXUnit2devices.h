// The FTDI channel wrapper: the only place that calls the FTDI device layer. Every operation
// calls one library function with the handle of its channel and one of the object's buffers,
// reports a failure through ShowFTStatus with a fixed label, and returns the library's status
// (0 = success) or, for reads and writes, the number of bytes moved.
//
// Channels A and B are the NIM bridge's I2C/GPIO and stream channels; C and D are the second
// bridge of a four-channel box (external I2C bus and second stream).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/MessageSink.h"
#include "platform/ftdi/FtdiLibrary.h"

namespace hw {

using platform::FT_HANDLE;
using platform::FT_STATUS;

enum class Channel : int { A = 0, B = 1, C = 2, D = 3 };
constexpr int kChannelCount = 4;

// The FTDI device-list entry as the hardware access hands it out.
struct FT_Device_Info_Node {
    std::uint32_t Flags = 0;
    std::uint32_t DeviceType = 0;
    std::uint32_t ID = 0;
    std::uint32_t LocID = 0;
    char SerialNumber[16] = {};
    char Description[64] = {};
    FT_HANDLE DeviceHandle = 0;
};

// Text shown for an FTDI status, appended to the operation's label.
std::string FTStatusText(FT_STATUS status);

class D2XXUnit2devices {
public:
    // MPSSE commands of channel A (or C): room for the queued transactions of one round trip
    // (a register read is about 150 bytes of commands).
    static constexpr std::uint32_t kCommandBufferSize = 8192;
    static constexpr std::uint32_t kReadBufferSize = 1024;   // channels A and C
    static constexpr std::uint32_t kStreamBlockSize = 1316;  // channels B and D
    static constexpr std::uint32_t kUserAreaBufferSize = 152;
    static constexpr std::uint32_t kUserAreaReadSize = 150;

    D2XXUnit2devices(platform::FtdiLibrary& library, platform::MessageSink& sink);

    // Error display: ShowFTStatus is silent while it is off. On at start.
    void setErrorDisplay(bool on) { errorDisplay_.store(on); }
    bool errorDisplay() const { return errorDisplay_.load(); }
    // Shows label + status text as an error message, unless the status is 0 or display is off.
    // detail: what the back-end knows of the cause beyond the status; shown on a line of its own
    // after the label and status text.
    void ShowFTStatus(const std::string& label, FT_STATUS status, const std::string& detail = {});

    // Device list.
    FT_STATUS GetFTDeviceCount();
    FT_STATUS GetFTDeviceSerialNo(std::uint32_t index);
    FT_STATUS GetFTDeviceDescription(std::uint32_t index);
    FT_STATUS GetFTDeviceDescriptionNoReport(std::uint32_t index);
    FT_STATUS CreateFTDeviceInfoList();
    FT_STATUS GetFTDeviceInfoDetail(std::uint32_t index);
    FT_STATUS GetFTDriverVersion(std::uint32_t* version);
    FT_STATUS GetFTLibraryVersion(std::uint32_t* version);

    // Any channel.
    FT_STATUS OpenFTDevice(Channel ch, std::uint32_t index);
    FT_STATUS CloseFTDevice(Channel ch);
    FT_STATUS ResetFTDevice(Channel ch);
    FT_STATUS PurgeFTRx(Channel ch);
    FT_STATUS PurgeFTTx(Channel ch);
    FT_STATUS SetFTTimeouts(Channel ch, std::uint32_t readMs, std::uint32_t writeMs);
    FT_STATUS GetFTQueueStatus(Channel ch);
    FT_STATUS SetFTLatencyTimer(Channel ch, std::uint8_t ms);
    FT_STATUS SetFTBitMode(Channel ch, std::uint8_t mask, std::uint8_t mode);
    FT_STATUS SetFTUSBParameters(Channel ch, std::uint32_t inSize, std::uint32_t outSize);
    FT_STATUS StopFTInTask(Channel ch);
    FT_STATUS RestartFTInTask(Channel ch);
    // Reads at most n bytes (clamped to the channel's read buffer) into the channel's read buffer;
    // returns the bytes read as the library counts them (never more than asked for or than the
    // buffer holds). The read's status is kept as the channel's last read status.
    std::uint32_t ReadFTBuffer(Channel ch, std::uint32_t n);
    // Writes n bytes (clamped to the buffer) of data; returns the bytes written.
    std::uint32_t WriteFTBuffer(Channel ch, const std::uint8_t* data, std::uint32_t n);

    // The named operations of channels A to D.
    FT_STATUS OpenFTDeviceA(std::uint32_t i) { return OpenFTDevice(Channel::A, i); }
    FT_STATUS OpenFTDeviceB(std::uint32_t i) { return OpenFTDevice(Channel::B, i); }
    FT_STATUS OpenFTDeviceC(std::uint32_t i) { return OpenFTDevice(Channel::C, i); }
    FT_STATUS OpenFTDeviceD(std::uint32_t i) { return OpenFTDevice(Channel::D, i); }
    FT_STATUS CloseFTDeviceA() { return CloseFTDevice(Channel::A); }
    FT_STATUS CloseFTDeviceB() { return CloseFTDevice(Channel::B); }
    FT_STATUS CloseFTDeviceC() { return CloseFTDevice(Channel::C); }
    FT_STATUS CloseFTDeviceD() { return CloseFTDevice(Channel::D); }
    std::uint32_t ReadFTBufferA(std::uint32_t n) { return ReadFTBuffer(Channel::A, n); }
    std::uint32_t ReadFTBufferB(std::uint32_t n) { return ReadFTBuffer(Channel::B, n); }
    std::uint32_t ReadFTBufferC(std::uint32_t n) { return ReadFTBuffer(Channel::C, n); }
    std::uint32_t ReadFTBufferD(std::uint32_t n) { return ReadFTBuffer(Channel::D, n); }
    // Writes n bytes of the command buffer of channel A (or C); stores the last I/O status.
    std::uint32_t WriteFTBufferA(std::uint32_t n) { return WriteFTBuffer(Channel::A, commandBuffer(Channel::A), n); }
    std::uint32_t WriteFTBufferC(std::uint32_t n) { return WriteFTBuffer(Channel::C, commandBuffer(Channel::C), n); }
    FT_STATUS ResetFTDeviceA() { return ResetFTDevice(Channel::A); }
    FT_STATUS ResetFTDeviceB() { return ResetFTDevice(Channel::B); }
    FT_STATUS ResetFTDeviceC() { return ResetFTDevice(Channel::C); }
    FT_STATUS PurgeFTRxA() { return PurgeFTRx(Channel::A); }
    FT_STATUS PurgeFTRxB() { return PurgeFTRx(Channel::B); }
    FT_STATUS PurgeFTRxC() { return PurgeFTRx(Channel::C); }
    FT_STATUS PurgeFTTxA() { return PurgeFTTx(Channel::A); }
    FT_STATUS PurgeFTTxB() { return PurgeFTTx(Channel::B); }
    FT_STATUS PurgeFTTxC() { return PurgeFTTx(Channel::C); }
    FT_STATUS SetFTTimeoutsA(std::uint32_t r, std::uint32_t w) { return SetFTTimeouts(Channel::A, r, w); }
    FT_STATUS SetFTTimeoutsB(std::uint32_t r, std::uint32_t w) { return SetFTTimeouts(Channel::B, r, w); }
    FT_STATUS SetFTTimeoutsC(std::uint32_t r, std::uint32_t w) { return SetFTTimeouts(Channel::C, r, w); }
    FT_STATUS GetFTQueueStatusA() { return GetFTQueueStatus(Channel::A); }
    FT_STATUS GetFTQueueStatusB() { return GetFTQueueStatus(Channel::B); }
    FT_STATUS GetFTQueueStatusC() { return GetFTQueueStatus(Channel::C); }
    FT_STATUS GetFTQueueStatusD() { return GetFTQueueStatus(Channel::D); }
    FT_STATUS StopFTInTaskB() { return StopFTInTask(Channel::B); }
    FT_STATUS RestartFTInTaskB() { return RestartFTInTask(Channel::B); }
    FT_STATUS SetFTLatencyTimerA(std::uint8_t ms) { return SetFTLatencyTimer(Channel::A, ms); }
    FT_STATUS SetFTLatencyTimerC(std::uint8_t ms) { return SetFTLatencyTimer(Channel::C, ms); }
    FT_STATUS SetFTBitModeA(std::uint8_t mask, std::uint8_t mode) { return SetFTBitMode(Channel::A, mask, mode); }
    FT_STATUS SetFTBitModeC(std::uint8_t mask, std::uint8_t mode) { return SetFTBitMode(Channel::C, mask, mode); }
    FT_STATUS SetFTUSBParametersA(std::uint32_t i, std::uint32_t o) { return SetFTUSBParameters(Channel::A, i, o); }
    FT_STATUS SetFTUSBParametersC(std::uint32_t i, std::uint32_t o) { return SetFTUSBParameters(Channel::C, i, o); }

    // EEPROM of channel A's bridge.
    FT_STATUS ReadFTUserArea();   // always asks for 150 bytes
    FT_STATUS GetFTUserAreaSize();
    // Writes userAreaCount() bytes of the user-area buffer; a length above the buffer is refused
    // with FT_INVALID_PARAMETER (nothing beyond the buffer is read).
    FT_STATUS WriteFTUserArea();
    FT_STATUS ReadFTEEWord(std::uint32_t wordOffset);  // silent on failure

    // State the callers read.
    FT_HANDLE handle(Channel ch) const { return handles_[idx(ch)]; }
    const std::string& deviceString() const { return deviceString_; }
    std::uint32_t deviceCount() const { return deviceCount_; }
    const FT_Device_Info_Node& deviceInfo() const { return deviceInfo_; }
    FT_STATUS lastIOStatus() const { return lastIOStatus_; }
    // The last call that failed, with its status text ("FT_Write A FT_IO_ERROR"); "" when none
    // failed since the last clearLastFailure(). Shown beside a message that cannot name the cause.
    std::string lastFailure() const {
        std::lock_guard<std::mutex> lock(failureMutex_);
        return lastFailure_;
    }
    void clearLastFailure() {
        std::lock_guard<std::mutex> lock(failureMutex_);
        lastFailure_.clear();
        lastFailureDetail_.clear();
    }
    // The back-end's own words on the cause of that failure (for example no permission on the
    // bridge's device file); empty when it said nothing more than the status.
    std::string lastFailureDetail() const {
        std::lock_guard<std::mutex> lock(failureMutex_);
        return lastFailureDetail_;
    }
    FT_STATUS lastReadStatus(Channel ch) const { return lastReadStatus_[idx(ch)].load(); }
    std::uint32_t queueCount(Channel ch) const { return queueCounts_[idx(ch)].load(); }
    std::uint8_t* readBuffer(Channel ch) { return readBuffers_[idx(ch)].data(); }
    std::uint8_t* commandBuffer(Channel ch) { return commandBuffers_[idx(ch)].data(); }
    std::uint32_t readBufferSize(Channel ch) const;
    std::array<std::uint8_t, kUserAreaBufferSize>& userAreaBuffer() { return userArea_; }
    std::uint32_t userAreaCount() const { return userAreaCount_; }
    void setUserAreaCount(std::uint32_t n) { userAreaCount_ = n; }
    std::uint16_t eeWord() const { return eeWord_; }
    platform::FtdiLibrary& library() { return lib_; }
    platform::MessageSink& sink() { return sink_; }

private:
    static int idx(Channel ch) { return static_cast<int>(ch); }
    static char letter(Channel ch) { return static_cast<char>('A' + idx(ch)); }
    FT_STATUS report(const std::string& label, FT_STATUS status, bool show = true) {
        if (status != platform::FT_OK) {
            const std::string detail = lib_.LastErrorDetail();
            {
                std::lock_guard<std::mutex> lock(failureMutex_);
                lastFailure_ = label + " status " + std::to_string(status) + FTStatusText(status) +
                               (detail.empty() ? "" : ": " + detail);
                lastFailureDetail_ = detail;
            }
            if (show) ShowFTStatus(label, status, detail);
        }
        return status;
    }
    mutable std::mutex failureMutex_;
    std::string lastFailure_;
    std::string lastFailureDetail_;
    FT_STATUS listLookup(std::uint32_t index, platform::ListField field, bool reportFailure);

    platform::FtdiLibrary& lib_;
    platform::MessageSink& sink_;
    std::atomic<bool> errorDisplay_{true};
    std::array<FT_HANDLE, kChannelCount> handles_{};
    FT_STATUS lastIOStatus_ = 0;
    std::uint32_t deviceCount_ = 0;
    std::string deviceString_;
    std::array<char, 64> description_{};
    std::array<char, 16> serial_{};
    FT_Device_Info_Node deviceInfo_{};
    std::array<std::uint8_t, kUserAreaBufferSize> userArea_{};
    std::uint32_t userAreaCount_ = 0;
    std::uint16_t eeWord_ = 0;
    std::array<std::atomic<std::uint32_t>, kChannelCount> queueCounts_{};
    std::array<std::atomic<FT_STATUS>, kChannelCount> lastReadStatus_{};
    std::array<std::array<std::uint8_t, kCommandBufferSize>, kChannelCount> commandBuffers_{};
    std::array<std::array<std::uint8_t, kStreamBlockSize>, kChannelCount> readBuffers_{};
};

}  // namespace hw
