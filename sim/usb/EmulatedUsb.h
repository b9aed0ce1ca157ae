// The kernel's USB device interface (usbfs) emulated under the real libusb, with the simulated
// box's bridges on it as USB-level FT2232H chips (UsbBridge): sysfs entries and device files come
// from a umockdev testbed, and every ioctl libusb makes on a device file (asynchronous URBs
// submitted, reaped and discarded, interface claims, capabilities) is answered here. The
// libftdi1 back-end then runs unchanged over it and meets the packets, the latency timer, the
// EEPROM and the FIFO as a real bridge gives them.
//
// The process must run with umockdev's preload library (LD_PRELOAD); runUnderPreload() arranges
// that from main(). One EmulatedUsb per process at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sim/SimBox.h"
#include "sim/usb/UsbBridge.h"

namespace sim::usb {

class EmulatedUsb {
public:
    struct Counters {
        std::uint64_t control = 0;  // control transfers (vendor and standard requests)
        std::uint64_t bulkOut = 0;  // bulk OUT transfers
        std::uint64_t bulkIn = 0;   // bulk IN transfers handed back to the host
        std::uint64_t roundTrips() const { return control + bulkOut + bulkIn; }
    };

    // Throws std::runtime_error when the preload library is missing.
    EmulatedUsb();
    ~EmulatedUsb();
    EmulatedUsb(const EmulatedUsb&) = delete;
    EmulatedUsb& operator=(const EmulatedUsb&) = delete;

    // Plugs in every bridge of the box (bus 1, one device each, in the box's order); returns the
    // index of its first bridge here.
    int plug(std::shared_ptr<SimBox> box, std::size_t fifoBytes = UsbBridge::kDefaultFifoBytes);
    // The box is pulled out: its devices leave the bus, transfers in flight end with "no device".
    void unplug(int bridge);
    UsbBridge& bridge(int index);
    // The device file of a bridge, as the host names it ("/dev/bus/usb/001/002").
    std::string deviceNode(int index) const;
    // The device file's mode bits in the testbed (a bridge the user has no permission on: 0600
    // and a user other than its owner).
    void setDeviceMode(int index, unsigned mode);
    // The testbed's root folder (the emulated /sys and /dev live below it).
    std::string rootDir() const;

    // For tests: while held, the bulk IN transfers of a bridge get no packet (as from a bridge that
    // sends nothing), and one the host discards is acknowledged but not given back (as by a host
    // controller slow to give back a cancelled transfer). Released, the held discards end
    // (cancelled, with nothing received) and the transfers are served again.
    void holdInTransfers(int bridge, bool hold);

    Counters counters() const;
    void resetCounters();

    // True when umockdev's preload library is loaded into this process.
    static bool preloaded();
    // Called before anything else runs (main() or a static initializer): when the preload is
    // missing, runs the program again, with the same arguments, with it (after the sanitizer
    // runtime, when the program has one); returns only when it is there or cannot be had (then
    // the emulated tests skip themselves).
    static void runUnderPreload();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim::usb
