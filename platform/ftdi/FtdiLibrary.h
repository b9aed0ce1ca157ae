// The FTDI device layer: the D2XX-shaped interface through which the hardware access reaches
// the USB bridge. Two back-ends implement it: libftdi1 for a real box (LibFtdiLibrary) and the
// simulated box (sim::SimFtdiLibrary). Everything here is free of Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Status codes with the D2XX numbers.
using FT_STATUS = std::uint32_t;
enum FtStatusCode : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_NOT_SUPPORTED = 17,
    FT_OTHER_ERROR = 18,
};

// Opaque handle of an open channel; 0 means none.
using FT_HANDLE = std::uintptr_t;

// Purge masks.
constexpr std::uint32_t FT_PURGE_RX = 1;
constexpr std::uint32_t FT_PURGE_TX = 2;

// Bit modes.
constexpr std::uint8_t FT_BITMODE_RESET = 0x00;
constexpr std::uint8_t FT_BITMODE_MPSSE = 0x02;

// Device-list entry, in the library's field order.
struct FT_DEVICE_LIST_INFO_NODE {
    std::uint32_t Flags = 0;
    std::uint32_t DeviceType = 0;
    std::uint32_t ID = 0;
    std::uint32_t LocID = 0;
    char SerialNumber[16] = {};
    char Description[64] = {};
    FT_HANDLE ftHandle = 0;
};

// Flag bit of FT_DEVICE_LIST_INFO_NODE::Flags: the device is open (in any process).
constexpr std::uint32_t FT_FLAGS_OPENED = 1;

// What a by-index lookup of FT_ListDevices returns.
enum class ListField { SerialNumber, Description };

class FtdiLibrary {
public:
    virtual ~FtdiLibrary() = default;

    // FT_ListDevices with LIST_NUMBER_ONLY.
    virtual FT_STATUS ListDevicesCount(std::uint32_t* count) = 0;
    // FT_ListDevices with LIST_BY_INDEX | OPEN_BY_SERIAL_NUMBER or OPEN_BY_DESCRIPTION.
    // Copies the field into buf: at most bufSize bytes, NUL-terminated only when the text is
    // shorter than bufSize (as the library does for a full-length description).
    virtual FT_STATUS ListDeviceByIndex(std::uint32_t index, ListField field, char* buf,
                                        std::size_t bufSize) = 0;
    virtual FT_STATUS CreateDeviceInfoList(std::uint32_t* count) = 0;
    // DeviceHandle is non-zero only for a channel that this process has open.
    virtual FT_STATUS GetDeviceInfoDetail(std::uint32_t index, FT_DEVICE_LIST_INFO_NODE* info) = 0;

    virtual FT_STATUS Open(std::uint32_t index, FT_HANDLE* handle) = 0;
    virtual FT_STATUS Close(FT_HANDLE handle) = 0;
    virtual FT_STATUS ResetDevice(FT_HANDLE handle) = 0;
    virtual FT_STATUS Purge(FT_HANDLE handle, std::uint32_t mask) = 0;
    virtual FT_STATUS SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) = 0;
    virtual FT_STATUS SetLatencyTimer(FT_HANDLE handle, std::uint8_t ms) = 0;
    virtual FT_STATUS SetBitMode(FT_HANDLE handle, std::uint8_t mask, std::uint8_t mode) = 0;
    virtual FT_STATUS SetUSBParameters(FT_HANDLE handle, std::uint32_t inSize, std::uint32_t outSize) = 0;

    // Returns what arrived within the read time-out; never more than n bytes.
    virtual FT_STATUS Read(FT_HANDLE handle, void* buf, std::uint32_t n, std::uint32_t* bytesRead) = 0;
    virtual FT_STATUS Write(FT_HANDLE handle, const void* buf, std::uint32_t n,
                            std::uint32_t* bytesWritten) = 0;
    virtual FT_STATUS GetQueueStatus(FT_HANDLE handle, std::uint32_t* rxBytes) = 0;
    virtual FT_STATUS StopInTask(FT_HANDLE handle) = 0;
    virtual FT_STATUS RestartInTask(FT_HANDLE handle) = 0;

    // Versions: bytes 2, 1, 0 are major, minor, build.
    virtual FT_STATUS GetDriverVersion(FT_HANDLE handle, std::uint32_t* version) = 0;
    virtual FT_STATUS GetLibraryVersion(std::uint32_t* version) = 0;

    // EEPROM user area and words.
    virtual FT_STATUS EE_UASize(FT_HANDLE handle, std::uint32_t* size) = 0;
    virtual FT_STATUS EE_UARead(FT_HANDLE handle, std::uint8_t* buf, std::uint32_t len,
                                std::uint32_t* bytesRead) = 0;
    virtual FT_STATUS EE_UAWrite(FT_HANDLE handle, const std::uint8_t* buf, std::uint32_t len) = 0;
    virtual FT_STATUS ReadEE(FT_HANDLE handle, std::uint32_t wordOffset, std::uint16_t* value) = 0;

    // What the back-end knows of the cause of the calling thread's last failed call beyond its
    // status (for example that the user has no permission on the bridge's device file); empty
    // when it knows nothing more.
    virtual std::string LastErrorDetail() { return {}; }
    // One line naming the back-end and the versions under it, for the programs' log.
    virtual std::string Describe() { return {}; }
};

// The libftdi1 back-end for a real box.
std::unique_ptr<FtdiLibrary> createLibFtdiLibrary();

}  // namespace platform
