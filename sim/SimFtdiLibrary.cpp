/*
 * Serves the FTDI device-layer calls from a shared SimBox and keeps one program's handles and
 * device-information list. Open claims a channel and records the new handle together with the
 * box's plug epoch. The other handle calls, except Close, go through enter, which runs the box's
 * schedule, looks the handle up, fails for an unplugged box or an epoch mismatch, and applies any
 * injected status before the box does the work. This instance's mutex guards handles_ and
 * infoList_, and the EEPROM calls hold the box's recursive mutex.
 */
#include "sim/SimFtdiLibrary.h"

#include <algorithm>
#include <cstring>

namespace sim {

using platform::FT_HANDLE;
using platform::FT_STATUS;

namespace {

constexpr std::uint32_t kDeviceType2232H = 6;
constexpr std::uint32_t kUsbId = 0x04036010;
constexpr std::uint32_t kFlagHighSpeed = 2;
// Longest sleep of a stream read between two looks at the channel (a bridge's latency timer).
constexpr std::int64_t kLongestStreamWait = 16000;

// Copies text into a fixed field: at most size bytes, NUL-terminated only when shorter.
void copyField(char* dst, std::size_t size, const std::string& text) {
    // Zeroing the whole field first leaves NUL padding after a shorter text; a 20-byte text in a
    // 16-byte field fills all 16 bytes with no terminator.
    std::memset(dst, 0, size);
    std::memcpy(dst, text.data(), std::min(size, text.size()));
}

}  // namespace

SimFtdiLibrary::SimFtdiLibrary(std::shared_ptr<SimBox> box) : box_(std::move(box)) {}

void SimFtdiLibrary::catchUpStream(int channel) {
    // Lags shorter than the box's millisecond frame are left alone (the box's clock moves on by
    // itself when it is the machine's); what the wait does not catch up with passes with the
    // stream paused.
    const std::int64_t lag = box_->streamLagMicros(channel);
    // lag is in microseconds: 999 returns at once, and 2500 sleeps 2500 microseconds on the box's
    // pace clock.
    if (lag < 1000) return;
    box_->paceClock().sleepMicros(lag);
    box_->pauseStreamLag(channel);
}

std::string SimFtdiLibrary::Describe() { return "FTDI back-end: simulated box (" + box_->scenario().origin() + ")"; }

// Hands the channel of each recorded handle back to the box through release, including handles
// whose epoch no longer matches.
SimFtdiLibrary::~SimFtdiLibrary() {
    // The process ends: the system closes what it left open.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [h, o] : handles_) box_->release(o.channel, this);
}

int SimFtdiLibrary::channelOf(FT_HANDLE handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handles_.find(handle);
    return it == handles_.end() ? -1 : it->second.channel;
}

FT_STATUS SimFtdiLibrary::enter(const char* op, FT_HANDLE handle, int& channel) {
    // The schedule runs first so that whatever the box has scheduled for now takes effect before
    // the handle is judged.
    box_->checkSchedule();
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) return platform::FT_INVALID_HANDLE;
    channel = it->second.channel;
    // A handle whose recorded epoch differs from the box's current one fails even while the box is
    // plugged; injection is reached only past this check.
    if (!box_->plugged() || it->second.epoch != box_->plugEpoch()) return platform::FT_IO_ERROR;
    return box_->injected(op, channel);
}

FT_STATUS SimFtdiLibrary::ListDevicesCount(std::uint32_t* count) {
    box_->checkSchedule();
    // Injection is consulted before the argument check, so an injected status wins over a null
    // count.
    if (FT_STATUS s = box_->injected("ListDevicesCount", -1)) return s;
    if (!count) return platform::FT_INVALID_PARAMETER;
    *count = box_->plugged() ? static_cast<std::uint32_t>(box_->channelCount()) : 0;
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::ListDeviceByIndex(std::uint32_t index, platform::ListField field, char* buf,
                                            std::size_t bufSize) {
    box_->checkSchedule();
    if (FT_STATUS s = box_->injected("ListDeviceByIndex", static_cast<int>(index))) return s;
    if (!buf || bufSize == 0) return platform::FT_INVALID_PARAMETER;
    if (!box_->plugged() || index >= static_cast<std::uint32_t>(box_->channelCount()))
        return platform::FT_DEVICE_NOT_FOUND;
    const int ch = static_cast<int>(index);
    copyField(buf, bufSize, field == platform::ListField::SerialNumber ? box_->serial(ch) : box_->description(ch));
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::CreateDeviceInfoList(std::uint32_t* count) {
    box_->checkSchedule();
    if (FT_STATUS s = box_->injected("CreateDeviceInfoList", -1)) return s;
    std::lock_guard<std::mutex> lock(mutex_);
    // Rebuilt on each call, and GetDeviceInfoDetail reads only this snapshot; while unplugged the
    // list is empty.
    infoList_.clear();
    if (box_->plugged()) {
        for (int ch = 0; ch < box_->channelCount(); ++ch) {
            platform::FT_DEVICE_LIST_INFO_NODE node;
            // FT_FLAGS_OPENED follows the box's own record of the channel, not this instance's
            // handles.
            node.Flags = kFlagHighSpeed | (box_->isOpen(ch) ? platform::FT_FLAGS_OPENED : 0);
            node.DeviceType = kDeviceType2232H;
            node.ID = kUsbId;
            // Location IDs follow the channel index: channel 0 gives 0x2100 and channel 1 gives
            // 0x2101.
            node.LocID = 0x2100u + static_cast<std::uint32_t>(ch);
            copyField(node.SerialNumber, sizeof node.SerialNumber, box_->serial(ch));
            copyField(node.Description, sizeof node.Description, box_->description(ch));
            // Only this instance's handles with the current epoch fill ftHandle; if several match,
            // the one last in map order wins.
            for (const auto& [h, o] : handles_)
                if (o.channel == ch && o.epoch == box_->plugEpoch()) node.ftHandle = h;
            infoList_.push_back(node);
        }
    }
    if (count) *count = static_cast<std::uint32_t>(infoList_.size());
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::GetDeviceInfoDetail(std::uint32_t index, platform::FT_DEVICE_LIST_INFO_NODE* info) {
    box_->checkSchedule();
    if (FT_STATUS s = box_->injected("GetDeviceInfoDetail", static_cast<int>(index))) return s;
    if (!info) return platform::FT_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(mutex_);
    // The index is checked against the snapshot, not the box, so this fails before any
    // CreateDeviceInfoList.
    if (index >= infoList_.size()) return platform::FT_DEVICE_NOT_FOUND;
    *info = infoList_[index];
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::Open(std::uint32_t index, FT_HANDLE* handle) {
    box_->checkSchedule();
    // Cleared before anything can fail so that every failing path leaves the caller a zero handle.
    if (handle) *handle = 0;
    if (FT_STATUS s = box_->injected("Open", static_cast<int>(index))) return s;
    if (!handle) return platform::FT_INVALID_PARAMETER;
    if (!box_->plugged() || index >= static_cast<std::uint32_t>(box_->channelCount()))
        return platform::FT_DEVICE_NOT_FOUND;
    std::lock_guard<std::mutex> lock(mutex_);
    const int ch = static_cast<int>(index);
    if (!box_->claim(ch, this)) return platform::FT_DEVICE_NOT_OPENED;  // used by this or another program
    const FT_HANDLE h = box_->nextHandleValue();
    // The epoch recorded here is what enter and Close compare against later.
    handles_[h] = {ch, box_->plugEpoch()};
    *handle = h;
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::Close(FT_HANDLE handle) {
    box_->checkSchedule();
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) return platform::FT_INVALID_HANDLE;
    const int ch = it->second.channel;
    // A stale handle is dropped without release and without consulting injection.
    if (!box_->plugged() || it->second.epoch != box_->plugEpoch()) {
        handles_.erase(it);  // the device is gone; the handle is freed all the same
        return platform::FT_IO_ERROR;
    }
    // An injected failure leaves the handle recorded and the channel claimed, so Close can be
    // called again.
    if (FT_STATUS s = box_->injected("Close", ch)) return s;
    box_->release(ch, this);
    handles_.erase(it);
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::ResetDevice(FT_HANDLE handle) {
    int ch = -1;
    if (FT_STATUS s = enter("ResetDevice", handle, ch)) return s;
    box_->resetChannel(ch);
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::Purge(FT_HANDLE handle, std::uint32_t mask) {
    int ch = -1;
    if (FT_STATUS s = enter("Purge", handle, ch)) return s;
    box_->purge(ch, mask);
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) {
    int ch = -1;
    if (FT_STATUS s = enter("SetTimeouts", handle, ch)) return s;
    box_->setTimeouts(ch, readMs, writeMs);
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::SetLatencyTimer(FT_HANDLE handle, std::uint8_t ms) {
    int ch = -1;
    if (FT_STATUS s = enter("SetLatencyTimer", handle, ch)) return s;
    box_->setLatency(ch, ms);
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) {
    int ch = -1;
    if (FT_STATUS s = enter("SetBitMode", handle, ch)) return s;
    box_->setBitMode(ch, mask, mode);
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::SetUSBParameters(FT_HANDLE handle, std::uint32_t inSize, std::uint32_t outSize) {
    int ch = -1;
    if (FT_STATUS s = enter("SetUSBParameters", handle, ch)) return s;
    box_->setUsbParameters(ch, inSize, outSize);
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::Read(FT_HANDLE handle, void* buf, std::uint32_t n, std::uint32_t* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    int ch = -1;
    if (FT_STATUS s = enter("Read", handle, ch)) return s;
    // Checked only after enter, so a bad handle or an unplug is reported ahead of a null buffer.
    if (!bytesRead || (!buf && n > 0)) return platform::FT_INVALID_PARAMETER;
    auto* out = static_cast<std::uint8_t*>(buf);
    platform::Clock& clock = box_->clock();
    // A 500 ms read timeout puts the deadline 500000 microseconds ahead; a timeout of 0 still
    // reads once.
    const std::int64_t deadline = clock.nowMicros() + static_cast<std::int64_t>(box_->settings(ch).readTimeoutMs) * 1000;
    // Captured once so that an epoch change during the wait is caught even if the box is plugged
    // again.
    const std::uint64_t epoch = box_->plugEpoch();
    std::uint32_t got = 0;
    for (;;) {
        catchUpStream(ch);
        // Each pass asks the box only for the bytes still missing and appends them at out + got.
        got += box_->readNow(ch, out + got, n - got);
        if (got >= n) break;
        const std::int64_t now = clock.nowMicros();
        // A timeout is not an error: the call returns FT_OK with however many bytes arrived,
        // possibly 0.
        if (now >= deadline) break;
        // Wait for more, holding no lock: until the stream's source will have produced the bytes
        // still missing (whole milliseconds, as a bridge's reply comes on its frame), at most
        // kLongestStreamWait so that an unplug or a change of source is seen; in steps of 1 ms
        // when the channel cannot tell.
        std::int64_t step = box_->streamWaitMicros(ch, n - got);
        // A negative step such as kUnknown becomes 1 ms; kNotSoon is cut to 16 ms by the min
        // below.
        if (step < 0) step = 1000;
        // Rounded up to whole milliseconds within 1 to 16 ms: 2300 becomes 3000, 200 becomes 1000
        // and 40000 becomes 16000.
        step = std::clamp<std::int64_t>((std::min(step, kLongestStreamWait) + 999) / 1000 * 1000, 1000, kLongestStreamWait);
        // Never sleeps past the deadline; with 400 microseconds left, the sleep is cut to 400.
        clock.sleepMicros(std::min<std::int64_t>(deadline - now, step));
        box_->checkSchedule();
        // An unplug or epoch change during the wait ends the read with FT_IO_ERROR, still
        // reporting the bytes already copied into buf.
        if (!box_->plugged() || box_->plugEpoch() != epoch) {
            *bytesRead = got;
            return platform::FT_IO_ERROR;
        }
    }
    *bytesRead = got;
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::Write(FT_HANDLE handle, const void* buf, std::uint32_t n, std::uint32_t* bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    int ch = -1;
    if (FT_STATUS s = enter("Write", handle, ch)) return s;
    if (!bytesWritten || (!buf && n > 0)) return platform::FT_INVALID_PARAMETER;
    *bytesWritten = box_->write(ch, static_cast<const std::uint8_t*>(buf), n);
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::GetQueueStatus(FT_HANDLE handle, std::uint32_t* rxBytes) {
    int ch = -1;
    if (FT_STATUS s = enter("GetQueueStatus", handle, ch)) return s;
    if (!rxBytes) return platform::FT_INVALID_PARAMETER;
    // Brought up to date first so that the count includes what the stream has produced up to the
    // box's current time.
    catchUpStream(ch);
    *rxBytes = box_->queueStatus(ch);
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::StopInTask(FT_HANDLE handle) {
    int ch = -1;
    if (FT_STATUS s = enter("StopInTask", handle, ch)) return s;
    box_->setInTaskStopped(ch, true);
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::RestartInTask(FT_HANDLE handle) {
    int ch = -1;
    if (FT_STATUS s = enter("RestartInTask", handle, ch)) return s;
    box_->setInTaskStopped(ch, false);
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::GetDriverVersion(FT_HANDLE handle, std::uint32_t* version) {
    int ch = -1;
    if (FT_STATUS s = enter("GetDriverVersion", handle, ch)) return s;
    if (!version) return platform::FT_INVALID_PARAMETER;
    *version = box_->profile().driverVersion;
    return platform::FT_OK;
}

// Needs no handle and, unlike the other calls, does not run the box's schedule first.
FT_STATUS SimFtdiLibrary::GetLibraryVersion(std::uint32_t* version) {
    if (FT_STATUS s = box_->injected("GetLibraryVersion", -1)) return s;
    if (!version) return platform::FT_INVALID_PARAMETER;
    *version = box_->profile().libraryVersion;
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::EE_UASize(FT_HANDLE handle, std::uint32_t* size) {
    int ch = -1;
    if (FT_STATUS s = enter("EE_UASize", handle, ch)) return s;
    if (!size) return platform::FT_INVALID_PARAMETER;
    // Channel pairs share one EEPROM: channels 0 and 1 use eeprom(0), channels 2 and 3 use
    // eeprom(1).
    std::lock_guard<std::recursive_mutex> lock(box_->mutex());
    *size = box_->eeprom(ch / 2).userAreaSize();
    return platform::FT_OK;
}

FT_STATUS SimFtdiLibrary::EE_UARead(FT_HANDLE handle, std::uint8_t* buf, std::uint32_t len, std::uint32_t* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    int ch = -1;
    if (FT_STATUS s = enter("EE_UARead", handle, ch)) return s;
    if (!bytesRead) return platform::FT_INVALID_PARAMETER;
    std::lock_guard<std::recursive_mutex> lock(box_->mutex());
    // The EEPROM's status is returned as is; any checks on buf and len are left to it.
    return box_->eeprom(ch / 2).readUserArea(buf, len, bytesRead);
}

FT_STATUS SimFtdiLibrary::EE_UAWrite(FT_HANDLE handle, const std::uint8_t* buf, std::uint32_t len) {
    int ch = -1;
    if (FT_STATUS s = enter("EE_UAWrite", handle, ch)) return s;
    std::lock_guard<std::recursive_mutex> lock(box_->mutex());
    return box_->eeprom(ch / 2).writeUserArea(buf, len);
}

FT_STATUS SimFtdiLibrary::ReadEE(FT_HANDLE handle, std::uint32_t wordOffset, std::uint16_t* value) {
    int ch = -1;
    if (FT_STATUS s = enter("ReadEE", handle, ch)) return s;
    std::lock_guard<std::recursive_mutex> lock(box_->mutex());
    return box_->eeprom(ch / 2).readWord(wordOffset, value);
}

}  // namespace sim
