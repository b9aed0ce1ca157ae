/*
 * Wraps the FTDI library calls for up to four channels. Each method looks up the channel's handle,
 * calls the library once and passes the status through report, which records a failure's text
 * under a mutex and shows it through the message sink while error display is on. Device-list
 * lookups write into shared members (deviceCount_, deviceString_, deviceInfo_) that callers read
 * afterwards through accessors, so each lookup overwrites the previous result. Reads and writes
 * clamp their length to the channel's buffer and return a byte count instead of a status. The
 * EEPROM and driver-version calls always use channel A's handle.
 */
#include "hwaccess/D2XXUnit2devices.h"

#include <algorithm>
#include <cstring>

namespace hw {

using namespace platform;

// The text is appended to a label, so most entries begin with " - "; codes 8 and 9 have no dash.
// Any code outside 1 to 17 falls to the default, so status 42 gives " - Unknown error (42)...".
std::string FTStatusText(FT_STATUS status) {
    switch (status) {
        case 1: return " - Invalid handle...";
        case 2: return " - Device not found...";
        case 3: return " - Device not opened...";
        case 4: return " - General IO error...";
        case 5: return " - Insufficient resources...";
        case 6: return " - Invalid parameter...";
        case 7: return " - Invalid baud rate...";
        case 8: return " Device not opened for erase...";
        case 9: return " Device not opened for write...";
        case 10: return " - Failed to write...";
        case 11: return " - EEPROM read failed...";
        case 12: return " - EEPROM write failed...";
        case 13: return " - EEPROM erase failed...";
        case 14: return " - EEPROM not present...";
        case 15: return " - EEPROM not programmed...";
        case 16: return " - Invalid arguments...";
        case 17: return " - Other error ...";
        default: return " - Unknown error (" + std::to_string(status) + ")...";
    }
}

D2XXUnit2devices::D2XXUnit2devices(FtdiLibrary& library, MessageSink& sink) : lib_(library), sink_(sink) {}

// report calls this for each failure it is asked to show. The detail gets its own line only when
// it is non-empty: label "FT_OpenA" with status 2 and no detail shows "FT_OpenA - Device not
// found...".
void D2XXUnit2devices::ShowFTStatus(const std::string& label, FT_STATUS status, const std::string& detail) {
    if (!errorDisplay_.load() || status == FT_OK) return;
    sink_.show(label + FTStatusText(status) + (detail.empty() ? "" : "\n" + detail), MessageKind::Error);
}

// The stream channels B and D read in 1316-byte blocks and A and C in 1024-byte pieces. All four
// read buffers are allocated at the larger size, so either limit fits.
std::uint32_t D2XXUnit2devices::readBufferSize(Channel ch) const {
    return (ch == Channel::B || ch == Channel::D) ? kStreamBlockSize : kReadBufferSize;
}

// deviceCount_ changes only on success, so after a failed call it still holds the previous count.
FT_STATUS D2XXUnit2devices::GetFTDeviceCount() {
    std::uint32_t n = 0;
    FT_STATUS st = lib_.ListDevicesCount(&n);
    if (st == FT_OK) deviceCount_ = n;
    return report("GetFTDeviceCount", st);
}

// The serial number and the description have separate fixed buffers of 16 and 64 chars. Either
// result ends up in deviceString_, which is the only place callers read it.
FT_STATUS D2XXUnit2devices::listLookup(std::uint32_t index, ListField field, bool reportFailure) {
    const bool serial = field == ListField::SerialNumber;
    char* buf = serial ? serial_.data() : description_.data();
    const std::size_t size = serial ? serial_.size() : description_.size();
    FT_STATUS st = lib_.ListDeviceByIndex(index, field, buf, size);
    if (st == FT_OK) {
        // The length is counted up to the buffer size instead of with strlen. A string that fills
        // the buffer with no terminator is therefore cut at 16 or 64 chars and is never read past.
        std::size_t len = 0;
        while (len < size && buf[len] != '\0') ++len;
        deviceString_.assign(buf, len);
    } else {
        // On failure deviceString_ keeps its previous value. With reportFailure false the failure
        // is still recorded for lastFailure but no message is shown.
        report(serial ? "GetFTDeviceSerialNo" : "GetFTDeviceDescription", st, reportFailure);
    }
    return st;
}

FT_STATUS D2XXUnit2devices::GetFTDeviceSerialNo(std::uint32_t index) {
    return listLookup(index, ListField::SerialNumber, true);
}

FT_STATUS D2XXUnit2devices::GetFTDeviceDescription(std::uint32_t index) {
    return listLookup(index, ListField::Description, true);
}

// Differs from GetFTDeviceDescription only in that a failure is recorded but not shown.
FT_STATUS D2XXUnit2devices::GetFTDeviceDescriptionNoReport(std::uint32_t index) {
    return listLookup(index, ListField::Description, false);
}

FT_STATUS D2XXUnit2devices::CreateFTDeviceInfoList() {
    std::uint32_t n = 0;
    FT_STATUS st = lib_.CreateDeviceInfoList(&n);
    if (st == FT_OK) deviceCount_ = n;
    return report("FT_CreateDeviceInfoList", st);
}

// deviceInfo_ is reset first, so after a failure it holds zeroed fields rather than the previous
// device's data.
FT_STATUS D2XXUnit2devices::GetFTDeviceInfoDetail(std::uint32_t index) {
    deviceInfo_ = FT_Device_Info_Node{};
    FT_DEVICE_LIST_INFO_NODE node;
    FT_STATUS st = lib_.GetDeviceInfoDetail(index, &node);
    if (st == FT_OK) {
        deviceInfo_.Flags = node.Flags;
        deviceInfo_.DeviceType = node.DeviceType;
        deviceInfo_.ID = node.ID;
        deviceInfo_.LocID = node.LocID;
        std::memcpy(deviceInfo_.SerialNumber, node.SerialNumber, sizeof node.SerialNumber);
        std::memcpy(deviceInfo_.Description, node.Description, sizeof node.Description);
        deviceInfo_.DeviceHandle = node.ftHandle;
    }
    return report("FT_GetDeviceInfoListDetail", st);
}

FT_STATUS D2XXUnit2devices::GetFTDriverVersion(std::uint32_t* version) {
    // Uses channel A's stored handle, so the result depends on OpenFTDevice(Channel::A) having
    // succeeded before.
    return report("FT_GetDriverVersion", lib_.GetDriverVersion(handles_[0], version));
}

FT_STATUS D2XXUnit2devices::GetFTLibraryVersion(std::uint32_t* version) {
    return report("FT_GetLibraryVersion", lib_.GetLibraryVersion(version));
}

// The handle is stored only on success; a failed open leaves the channel's earlier handle in
// place. The label carries the channel letter, for example "FT_OpenB".
FT_STATUS D2XXUnit2devices::OpenFTDevice(Channel ch, std::uint32_t index) {
    FT_HANDLE h = 0;
    FT_STATUS st = lib_.Open(index, &h);
    if (st == FT_OK) handles_[idx(ch)] = h;
    return report(std::string("FT_Open") + letter(ch), st);
}

// After a successful close the handle is zeroed, so handle(ch) reads 0. A failed close keeps the
// handle.
FT_STATUS D2XXUnit2devices::CloseFTDevice(Channel ch) {
    FT_STATUS st = lib_.Close(handles_[idx(ch)]);
    if (st == FT_OK) handles_[idx(ch)] = 0;
    return report(std::string("FT_Close") + letter(ch), st);
}

FT_STATUS D2XXUnit2devices::ResetFTDevice(Channel ch) {
    return report(std::string("FT_ResetDevice") + letter(ch), lib_.ResetDevice(handles_[idx(ch)]));
}

FT_STATUS D2XXUnit2devices::PurgeFTRx(Channel ch) {
    return report(std::string("FT_Purge RX ") + letter(ch), lib_.Purge(handles_[idx(ch)], FT_PURGE_RX));
}

FT_STATUS D2XXUnit2devices::PurgeFTTx(Channel ch) {
    return report(std::string("FT_Purge TX ") + letter(ch), lib_.Purge(handles_[idx(ch)], FT_PURGE_TX));
}

FT_STATUS D2XXUnit2devices::SetFTTimeouts(Channel ch, std::uint32_t readMs, std::uint32_t writeMs) {
    return report(std::string("FT_SetTimeouts ") + letter(ch), lib_.SetTimeouts(handles_[idx(ch)], readMs, writeMs));
}

FT_STATUS D2XXUnit2devices::GetFTQueueStatus(Channel ch) {
    std::uint32_t n = 0;
    FT_STATUS st = lib_.GetQueueStatus(handles_[idx(ch)], &n);
    // The count is stored atomically, so another thread can read queueCount while this one polls.
    // After a failure the last good count stays.
    if (st == FT_OK) queueCounts_[idx(ch)].store(n);
    return report(std::string("FT_GetQueueStatus ") + letter(ch), st);
}

FT_STATUS D2XXUnit2devices::SetFTLatencyTimer(Channel ch, std::uint8_t ms) {
    return report(std::string("FT_SetLatencyTimer ") + letter(ch), lib_.SetLatencyTimer(handles_[idx(ch)], ms));
}

FT_STATUS D2XXUnit2devices::SetFTBitMode(Channel ch, std::uint8_t mask, std::uint8_t mode) {
    return report(std::string("FT_SetBitMode ") + letter(ch), lib_.SetBitMode(handles_[idx(ch)], mask, mode));
}

FT_STATUS D2XXUnit2devices::SetFTUSBParameters(Channel ch, std::uint32_t inSize, std::uint32_t outSize) {
    return report(std::string("FT_SetUSBParameters ") + letter(ch),
                  lib_.SetUSBParameters(handles_[idx(ch)], inSize, outSize));
}

FT_STATUS D2XXUnit2devices::StopFTInTask(Channel ch) {
    return report(std::string("FT_StopInTask ") + letter(ch), lib_.StopInTask(handles_[idx(ch)]));
}

FT_STATUS D2XXUnit2devices::RestartFTInTask(Channel ch) {
    return report(std::string("FT_RestartInTask ") + letter(ch), lib_.RestartInTask(handles_[idx(ch)]));
}

// The length is clamped twice: the request to the channel's buffer (n = 4000 on channel A asks for
// 1024), and the library's count to what was asked.
std::uint32_t D2XXUnit2devices::ReadFTBuffer(Channel ch, std::uint32_t n) {
    const std::uint32_t want = std::min(n, readBufferSize(ch));
    std::uint32_t got = 0;
    FT_STATUS st = lib_.Read(handles_[idx(ch)], readBuffers_[idx(ch)].data(), want, &got);
    // Kept per channel and atomic, so lastReadStatus can be read from another thread.
    lastReadStatus_[idx(ch)].store(st);
    report(std::string("FT_Read ") + letter(ch), st);
    // The count the library reports, also after a failure, but never more than was asked for:
    // callers copy that many bytes out of the read buffer.
    return std::min(got, want);
}

// The length is clamped to the 8192-byte command buffer, so n = 10000 writes at most 8192. Only
// channel A's status goes to lastIOStatus_; writes on other channels leave it alone.
std::uint32_t D2XXUnit2devices::WriteFTBuffer(Channel ch, const std::uint8_t* data, std::uint32_t n) {
    const std::uint32_t len = std::min(n, kCommandBufferSize);
    std::uint32_t written = 0;
    FT_STATUS st = lib_.Write(handles_[idx(ch)], data, len, &written);
    if (ch == Channel::A) lastIOStatus_ = st;
    report(std::string("FT_Write ") + letter(ch), st);
    return std::min(written, len);
}

FT_STATUS D2XXUnit2devices::ReadFTUserArea() {
    // The library reports the bytes it read into the user-area count, whatever the status; a
    // count it leaves alone stays as it was. It never counts more than the 150 bytes asked for.
    std::uint32_t got = userAreaCount_;
    FT_STATUS st = lib_.EE_UARead(handles_[0], userArea_.data(), kUserAreaReadSize, &got);
    // The count is replaced only when the library changed it, and then clamped to 150. It
    // therefore stays within the 152-byte buffer that WriteFTUserArea sends from.
    if (got != userAreaCount_) userAreaCount_ = std::min(got, kUserAreaReadSize);
    return report("FT_EE_UARead ", st);
}

// On success userAreaCount_ becomes the EEPROM's user-area size, which WriteFTUserArea then uses
// as its length.
FT_STATUS D2XXUnit2devices::GetFTUserAreaSize() {
    std::uint32_t n = 0;
    FT_STATUS st = lib_.EE_UASize(handles_[0], &n);
    if (st == FT_OK) userAreaCount_ = n;
    return report("FT_EE_UASize ", st);
}

FT_STATUS D2XXUnit2devices::WriteFTUserArea() {
    // The refusal happens before any library call, but it is recorded and shown like a library
    // failure with FT_INVALID_PARAMETER.
    if (userAreaCount_ > kUserAreaBufferSize) return report("FT_EE_UAWrite ", FT_INVALID_PARAMETER);
    return report("FT_EE_UAWrite ", lib_.EE_UAWrite(handles_[0], userArea_.data(), userAreaCount_));
}

// Does not go through report, so a failure neither shows a message nor changes lastFailure.
// eeWord_ changes only on success.
FT_STATUS D2XXUnit2devices::ReadFTEEWord(std::uint32_t wordOffset) {
    std::uint16_t w = 0;
    FT_STATUS st = lib_.ReadEE(handles_[0], wordOffset, &w);
    if (st == FT_OK) eeWord_ = w;
    return st;
}

}  // namespace hw
