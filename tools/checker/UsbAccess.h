// What the system knows of the FTDI bridges on the USB bus, read from sysfs: each bridge's bus
// position, product string and serial, its device node and whether this user may open it.
// A bridge the user may not open is the usual reason for an empty device list on Linux.
#pragma once

#include <string>
#include <vector>

namespace checker {

struct UsbBridge {
    std::string name;     // sysfs name ("1-2")
    std::string product;  // product string ("MiniVortlex_Pro_TS2"), empty when not given
    std::string serial;
    std::string node;     // "/dev/bus/usb/001/004"
    bool accessible = false;  // read and write allowed on the node
};

// The udev rule that gives the user access to the bridges (as the README gives it).
extern const char* const kUdevRule;

// FTDI bridges (vendor 0403) under sysfsRoot (normally "/sys/bus/usb/devices"); nodes are looked
// up under devRoot ("/dev/bus/usb"). Sorted by sysfs name; empty when the folder is missing.
std::vector<UsbBridge> ListFtdiBridges(const std::string& sysfsRoot, const std::string& devRoot);

// The memo lines that describe the bridges: one per bridge, then, when one of them cannot be
// opened, the permission error with the udev rule.
std::vector<std::string> DescribeFtdiBridges(const std::vector<UsbBridge>& bridges);

}  // namespace checker
