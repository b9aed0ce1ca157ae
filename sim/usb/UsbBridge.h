// One FT2232H of the simulated box as the USB bus sees it: its descriptors, the vendor requests
// that libftdi1 sends (reset and purges, latency timer, bit mode, modem status, pins, EEPROM words),
// bulk OUT into channel A's MPSSE processor, and bulk IN packets as the chip sends them:
//   - every packet (at most 512 bytes on a high-speed bus) starts with two modem-status bytes;
//   - channel A's MPSSE processor takes the commands at the chip's pace (sim/MpsseEngine.h: each
//     clocking command takes its bits at the configured clock), and a reply byte is waiting only
//     once it has been clocked;
//   - a full packet goes as soon as 510 bytes are waiting; a shorter one (which ends the host's
//     transfer) when MPSSE replies were released by "send immediate" (0x87) and the processor
//     has reached it, or when the latency timer runs out, and then with only the status bytes
//     when nothing is waiting (the first read after a quiet spell gets such a packet at once);
//   - channel B is a FIFO in front of the box's stream: a bounded buffer that takes what the
//     stream brings while no transfer of the host is waiting, and loses what does not fit.
// The chips behind (I2C bus, demodulator, tuners, displays, signal, stream) are the SimBox's, so
// the same scenarios run through the simulated FTDI library or through this bridge.
//
// Not thread-safe: the USB emulation calls it under its own lock (the box locks itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "sim/SimBox.h"

namespace sim::usb {

// A bulk-in transfer of the host waiting for packets.
struct InTransfer {
    std::uint8_t* buf = nullptr;
    std::size_t capacity = 0;
    std::size_t filled = 0;
    bool complete = false;
};

class UsbBridge {
public:
    static constexpr std::size_t kPacketSize = 512;
    static constexpr std::size_t kPacketPayload = kPacketSize - 2;
    // The chip's receive buffer per channel.
    static constexpr std::size_t kDefaultFifoBytes = 4096;
    static constexpr std::uint8_t kModemStatus = 0x32;
    static constexpr std::uint8_t kLineStatus = 0x60;

    UsbBridge(std::shared_ptr<SimBox> box, int bridge, std::size_t fifoBytes = kDefaultFifoBytes);

    SimBox& box() { return *box_; }
    int bridge() const { return bridge_; }

    // Device descriptor followed by the configuration descriptor (two interfaces, bulk endpoints
    // 0x81/0x02 and 0x83/0x04 of 512 bytes), as sysfs keeps them.
    std::vector<std::uint8_t> descriptors() const;
    // The strings the chip reports: from its EEPROM, or its built-in defaults when the EEPROM's
    // checksum does not hold (then channel B is no FIFO either and brings nothing).
    std::string manufacturer() const;
    std::string product() const;
    std::string serial() const;
    bool configured() const;

    // A control transfer: setup (8 bytes) and its data stage (`data`, length wLength). Returns the
    // bytes of an IN data stage (0 for OUT), or -1 for a stall.
    int control(const std::uint8_t* setup, std::uint8_t* data);
    // Bulk OUT to an interface (0 = A, 1 = B).
    void bulkOut(int iface, const std::uint8_t* data, std::size_t n, std::int64_t nowMicros);
    // Puts into the waiting transfers of an interface (oldest first) what the chip sends up to
    // now; marks those that end.
    void serviceIn(int iface, std::deque<InTransfer*>& waiting, std::int64_t nowMicros);
    // When serviceIn may next have something to send for an interface with transfers waiting.
    std::int64_t nextEventMicros(int iface, std::int64_t nowMicros) const;

    // Bytes of the stream lost because channel B's buffer was full.
    std::uint64_t fifoLost() const { return box_->streamQueue(bridge_).dropped(); }
    std::size_t fifoBytes() const { return fifoBytes_; }
    std::uint8_t latencyMs(int iface) const { return latencyMs_[iface]; }

private:
    int channel(int iface) const { return 2 * bridge_ + iface; }
    std::string eepromString(std::size_t pointer) const;
    // Appends one packet (status bytes and up to kPacketPayload bytes from src) to t.
    void putPacket(int iface, InTransfer& t, const std::uint8_t* src, std::size_t n, std::int64_t nowMicros);
    void serviceMpsse(std::deque<InTransfer*>& waiting, std::int64_t nowMicros);
    void serviceFifo(std::deque<InTransfer*>& waiting, std::int64_t nowMicros);
    bool latencyRanOut(int iface, std::int64_t nowMicros) const;

    std::shared_ptr<SimBox> box_;
    int bridge_;
    std::size_t fifoBytes_;
    std::uint8_t latencyMs_[2] = {16, 16};
    std::int64_t lastPacketMicros_[2] = {0, 0};
};

}  // namespace sim::usb
