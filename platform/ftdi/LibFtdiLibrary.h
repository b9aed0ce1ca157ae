// Pieces of the libftdi1 back-end that do not need a bridge on the bus: the EEPROM user-area
// layout and its checked write, the status bytes of the bridge's bulk-in packets and the
// bounded byte queue of a stream channel. createLibFtdiLibrary() (FtdiLibrary.h) builds the
// back-end itself.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ftdi/Eeprom.h"
#include "platform/ftdi/FtdiLibrary.h"

namespace platform::libftdi {

// Driver version word reported by GetDriverVersion (bytes 2, 1, 0: major, minor, build). Under
// libusb the bridge's kernel driver is the kernel's own USB device file system (usbfs), so the
// word is the running kernel's release ("6.1.0-18-amd64" gives 0x060100); 0 when unreadable.
std::uint32_t driverVersionWord(const std::string& kernelRelease);
// The running kernel's release (uname).
std::string kernelRelease();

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

// The size of a stream channel's bulk-in transfers, following the stream's rate. Above about one
// packet per latency period the bridge sends only full packets, so a transfer ends only when full:
// 16 KiB at 0.5 Mbit/s would hold a block back for a quarter of a second. Transfers are therefore
// sized to fill in about targetMicros at the rate measured over the latest completions (whole
// packets, at least one, at most maxBytes). A growing rate gets larger transfers from the next one
// on; smaller ones follow a rate taken over half the window at least, and when the transfers in
// flight are twice that size or more and would each hold their bytes back for more than twice the
// target, they are to be replaced by smaller ones. With no stream at all the transfers are the
// largest: a stream may start at any rate, and the first transfer of a slow one is late once.
class TransferSizer {
public:
    static constexpr std::int64_t kDefaultTargetMicros = 25000;
    // Completions older than this no longer count for the rate.
    static constexpr std::int64_t kWindowMicros = 100000;
    // A rate is taken only over at least this span (completions reaped together say nothing).
    static constexpr std::int64_t kMinSpanMicros = 2000;

    TransferSizer(std::size_t packetSize, std::size_t maxBytes, std::int64_t targetMicros = kDefaultTargetMicros);
    // The size of the transfers issued from now on.
    std::size_t bytes() const { return bytes_; }
    // A transfer came back at nowMicros with `payload` bytes (status bytes not counted). True
    // when the transfers in flight should be ended (and drained() called).
    bool completed(std::int64_t nowMicros, std::size_t payload);
    // The transfers in flight were ended (or will be): the next ones are of the current size.
    void drained() { issued_ = bytes_; }
    // A transfer of the current size was issued.
    void issued() { issued_ = std::max(issued_, bytes_); }
    // After a pause or a purge: the rate is measured afresh (the size stays).
    void restart() {
        history_.clear();
        historyBytes_ = 0;
        lastPayloadAt_ = -1;
    }

private:
    std::size_t packetSize_;
    std::size_t maxBytes_;
    std::int64_t targetMicros_;
    std::size_t bytes_;
    std::size_t issued_ = 0;  // the largest size issued since the last drain
    struct Completion {
        std::int64_t at;
        std::size_t payload;
    };
    std::deque<Completion> history_;  // the latest completions, oldest first
    std::size_t historyBytes_ = 0;    // their payload
    std::int64_t lastPayloadAt_ = -1; // the latest completion that brought some (-1: none yet)
};

// The receive side of a stream channel: a reader thread moves the payload of bulk-in transfers
// into a bounded queue, from which reads take it. A full queue makes the reader wait (the
// bridge's own buffer then holds what comes); nothing already queued is dropped except by
// clear(). Every wait here is bounded.
//
// With a Drain, the transfer function may keep several transfers in flight (each call hands
// back the next one that completed): whenever the reader stops issuing transfers (pause, hold,
// a queue without room for all of them, stop) it calls the Drain, which ends those still in
// flight and hands back what they had received; that goes into the queue, in order.
//
// With a Resize as well, the transfers follow the stream's rate (TransferSizer): the reader tells
// the transfer function the size of the transfers to issue from then on and, when the rate has
// fallen far below what those in flight were sized for, to replace them (new ones first, so that
// the bridge is never left without a transfer; the old ones come back in their turn with what
// they had received; up to twice inFlight transfers are out for a moment).
class StreamReader {
public:
    enum class TransferResult { Ok, Failed, Lost };
    // One bulk-in transfer into buf (size bytes, status bytes included); *got = bytes received.
    // It must end within its own bounded time-out; a time-out with data counts as Ok.
    using Transfer = std::function<TransferResult(std::uint8_t* buf, std::size_t size, std::size_t* got)>;
    // Ends the transfers in flight; one entry per transfer (status bytes included), in order.
    using Drain = std::function<std::vector<std::vector<std::uint8_t>>()>;
    // The size (bytes, whole packets) of the transfers to issue from now on; with replace, the
    // transfers in flight are to be replaced by ones of that size (and handed back in order).
    using Resize = std::function<void(std::size_t bytes, bool replace)>;

    static constexpr std::size_t kDefaultCapacity = 4u << 20;
    static constexpr std::size_t kDefaultTransferBytes = 16384;  // a multiple of 64 and 512
    static constexpr int kFailureLimit = 25;  // failed transfers in a row: the bridge is gone

    // transferBytes: the largest transfer (the only size without a Resize).
    StreamReader(Transfer transfer, std::size_t packetSize, std::size_t capacity = kDefaultCapacity,
                 std::size_t transferBytes = kDefaultTransferBytes, Drain drain = {}, std::size_t inFlight = 1,
                 Resize resize = {});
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
    // The size of the transfers being issued.
    std::size_t transferBytes() const;
    bool lost() const;
    // True while the reader issues transfers (so that it would notice a bridge going away):
    // running, neither paused nor held, and with room in the queue.
    bool transferring() const;

private:
    void loop();
    // Room the queue must have before another transfer is taken (caller holds mutex_).
    bool roomForTransfers() const;
    // Ends the transfers in flight and queues what they brought (caller holds the lock).
    void drainInFlight(std::unique_lock<std::mutex>& lock);

    // Takes a completed transfer's payload into the rate (caller holds the lock) and resizes the
    // transfers to it.
    void follow(std::size_t payload);

    Transfer transfer_;
    Drain drain_;
    Resize resize_;
    TransferSizer sizer_;
    std::size_t inFlight_ = 1;
    bool transfersOut_ = false;  // transfers may be in flight (a Drain is owed)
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
