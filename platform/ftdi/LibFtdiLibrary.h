// Pieces of the libftdi1 back-end that do not need a bridge on the bus: the EEPROM user-area
// layout and its checked write, the status bytes of the bridge's bulk-in packets and the
// bounded byte queue of a stream channel. createLibFtdiLibrary() (FtdiLibrary.h) builds the
// back-end itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ftdi/FtdiLibrary.h"

namespace platform::libftdi {

// Driver version word reported by GetDriverVersion. Bytes 2, 1, 0 read major, minor, build.
// The receivers warn "FTDI USB driver too old!" when byte 2 is below 2 and byte 1 below 12; there
// is no vendor kernel driver under libusb, so the back-end reports the smallest word that passes
// that check: byte 2 = 0, byte 1 = 12 (0x0C), byte 0 = 0, shown as "0.c.0".
constexpr std::uint32_t kDriverVersionWord = 0x00000C00;

// Vendor and product ids of the multi-interface bridges the back-end lists.
constexpr std::uint16_t kFtdiVendorId = 0x0403;
constexpr std::uint16_t kProductIdDual = 0x6010;  // FT2232C/D, FT2232H
constexpr std::uint16_t kProductIdQuad = 0x6011;  // FT4232H

// Device types as the device list reports them.
constexpr std::uint32_t kDeviceType2232C = 4;
constexpr std::uint32_t kDeviceType2232H = 6;
constexpr std::uint32_t kDeviceType4232H = 7;
constexpr std::uint32_t kDeviceTypeUnknown = 3;
// Maps the bridge's release number (bcdDevice) to a device type.
std::uint32_t deviceTypeFromRelease(std::uint16_t bcdDevice);

// ---- EEPROM -------------------------------------------------------------------------------
// The bridge's EEPROM is a little-endian word array. Words 0x07..0x09 (bytes 0x0E..0x13) point to
// the manufacturer, product and serial string descriptors (byte offset, masked with size - 1,
// and byte length). The last word holds the checksum of all the words before it. The user area
// is what lies between the end of the strings and the checksum word.

// First byte that the user area may use even when the strings are absent: the configuration
// header of the dual and quad bridges ends here.
constexpr std::size_t kEepromHeaderEnd = 0x1A;

// Checksum of words 0 .. size/2 - 2 of an EEPROM image of `size` bytes (size even, >= 4).
std::uint16_t eepromChecksum(const std::uint8_t* image, std::size_t size);
// True when the last word of the image holds the checksum of the words before it.
bool eepromChecksumValid(const std::uint8_t* image, std::size_t size);

struct UserArea {
    std::size_t start = 0;  // first byte
    std::size_t end = 0;    // one past the last byte (= the checksum word's offset at most)
    std::size_t size() const { return end > start ? end - start : 0; }
};

// Locates the user area of an image of chipSize bytes (64, 128 or 256; anything else, such as
// the -1 of a blank EEPROM, gives FT_EEPROM_NOT_PROGRAMMED). An image whose strings run into the
// checksum word has an empty user area.
FT_STATUS locateUserArea(const std::uint8_t* image, int chipSize, UserArea* area);

// Word access to the EEPROM of an open bridge (and a fake one in tests).
class EepromWordAccess {
public:
    virtual ~EepromWordAccess() = default;
    virtual FT_STATUS readWord(std::uint32_t wordAddress, std::uint16_t* value) = 0;
    virtual FT_STATUS writeWord(std::uint32_t wordAddress, std::uint16_t value) = 0;
};

// Copies len bytes of the user area of `image` (its current contents, chipSize bytes) into
// buf: at most the user area's size; *bytesRead is the number copied.
FT_STATUS readUserArea(const std::vector<std::uint8_t>& image, int chipSize, std::uint8_t* buf,
                       std::uint32_t len, std::uint32_t* bytesRead);

// Writes data (len bytes) to the start of the user area. `image` is the EEPROM as it stands
// (chipSize bytes). Only words whose contents change are written, the user-area words first and
// the checksum word last; the whole EEPROM is then read back. Results:
//   FT_INVALID_PARAMETER      len larger than the user area (nothing written)
//   FT_EEPROM_NOT_PROGRAMMED  no valid image (blank, bad size or bad checksum; nothing written)
//   FT_EEPROM_WRITE_FAILED    a word write failed, or the read-back differs from what was meant:
//                             a changed byte outside the user area, or a user-area or checksum
//                             byte that did not take
//   FT_EEPROM_READ_FAILED     the read-back itself failed
FT_STATUS writeUserArea(EepromWordAccess& eeprom, const std::vector<std::uint8_t>& image, int chipSize,
                        const std::uint8_t* data, std::uint32_t len);

// ---- Stream channels ----------------------------------------------------------------------
// Every packet (packetSize bytes, the last one possibly short) of a bulk-in transfer from the
// bridge begins with two modem-status bytes. Copies the payload of the n bytes at `in` to `out`
// (room for n bytes) and returns its length.
std::size_t stripStatusBytes(const std::uint8_t* in, std::size_t n, std::size_t packetSize, std::uint8_t* out);

// Fixed-capacity FIFO of bytes. Not thread-safe: the channel guards it.
class ByteRing {
public:
    explicit ByteRing(std::size_t capacity) : buf_(capacity) {}
    std::size_t capacity() const { return buf_.size(); }
    std::size_t size() const { return size_; }
    std::size_t freeSpace() const { return buf_.size() - size_; }
    // Appends what fits; returns the bytes taken.
    std::size_t push(const std::uint8_t* data, std::size_t n);
    // Removes up to n bytes into out; returns the bytes removed.
    std::size_t pop(std::uint8_t* out, std::size_t n);
    void clear() { head_ = 0; size_ = 0; }

private:
    std::vector<std::uint8_t> buf_;
    std::size_t head_ = 0;  // index of the oldest byte
    std::size_t size_ = 0;
};

// The receive side of a stream channel: a reader thread moves the payload of bulk-in transfers
// into a bounded queue, from which reads take it. A full queue makes the reader wait (the
// bridge's own buffer then holds what comes); nothing already queued is dropped except by
// clear(). Every wait here is bounded.
class StreamReader {
public:
    enum class TransferResult { Ok, Failed, Lost };
    // One bulk-in transfer into buf (size bytes, status bytes included); *got = bytes received.
    // It must end within its own bounded time-out; a time-out with data counts as Ok.
    using Transfer = std::function<TransferResult(std::uint8_t* buf, std::size_t size, std::size_t* got)>;

    static constexpr std::size_t kDefaultCapacity = 4u << 20;
    static constexpr std::size_t kDefaultTransferBytes = 16384;  // a multiple of 64 and 512
    static constexpr int kFailureLimit = 25;  // failed transfers in a row: the bridge is gone

    StreamReader(Transfer transfer, std::size_t packetSize, std::size_t capacity = kDefaultCapacity,
                 std::size_t transferBytes = kDefaultTransferBytes);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Starts the thread (nothing when it runs or the bridge is gone); stop() ends it, within one
    // transfer.
    void start();
    void stop();
    bool running() const;

    // The receive task: pause() returns once the reader is outside a transfer (or after 2 s).
    void pause();
    void resume();
    // A pause for purge, reset and mode changes, counted apart from pause(); false when the
    // reader did not come to rest in time (the hold is taken all the same).
    bool hold();
    void release();

    // Waits up to timeoutMs for n bytes, then takes what is there (at most n). FT_IO_ERROR once
    // the bridge is gone and the queue is empty.
    FT_STATUS read(std::uint8_t* out, std::uint32_t n, std::uint32_t timeoutMs, std::uint32_t* bytesRead);
    FT_STATUS queueStatus(std::uint32_t* bytes);
    void clear();
    // Appends bytes (what libftdi1 still held when the channel left MPSSE mode); returns the bytes taken.
    std::size_t append(const std::uint8_t* data, std::size_t n);
    // Empties the queue into a vector.
    std::vector<std::uint8_t> takeAll();
    bool lost() const;
    // True while the reader issues transfers (so that it would notice a bridge going away):
    // running, neither paused nor held, and with room in the queue.
    bool transferring() const;

private:
    void loop();

    Transfer transfer_;
    std::size_t packetSize_;
    std::size_t transferBytes_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    ByteRing queue_;
    std::thread thread_;
    bool running_ = false;
    bool quit_ = false;
    bool paused_ = false;
    int holds_ = 0;
    bool idle_ = true;
    bool lost_ = false;
};

}  // namespace platform::libftdi
