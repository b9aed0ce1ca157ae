/*
 * Lists the FTDI bridges known to sysfs and turns them into log lines. ListFtdiBridges reads each
 * device folder's attribute files, keeps vendor 0403 entries that have a bus and device number,
 * builds the device node path and checks read-write access. DescribeFtdiBridges formats the list
 * and, when any bridge cannot be opened, appends the udev commands.
 */
#include "tools/checker/UsbAccess.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace checker {

const char* const kUdevRule =
    "SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"0403\", MODE=\"0660\", GROUP=\"plugdev\", TAG+=\"uaccess\"";

namespace {

// Only the first line is read, with trailing newline, carriage return and spaces removed; a
// missing file gives an empty string, which callers treat as absent.
std::string readAttribute(const std::filesystem::path& dir, const char* name) {
    std::ifstream in(dir / name);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

std::vector<UsbBridge> ListFtdiBridges(const std::string& sysfsRoot, const std::string& devRoot) {
    std::vector<UsbBridge> out;
    std::error_code ec;
    // The error_code form makes a missing or unreadable root give an empty list instead of
    // throwing.
    std::filesystem::directory_iterator it(sysfsRoot, ec);
    if (ec) return out;
    for (const auto& entry : it) {
        const auto dir = entry.path();
        if (readAttribute(dir, "idVendor") != "0403") continue;
        const std::string busnum = readAttribute(dir, "busnum");
        const std::string devnum = readAttribute(dir, "devnum");
        // Entries without a bus or device number are skipped.
        if (busnum.empty() || devnum.empty()) continue;
        UsbBridge b;
        b.name = dir.filename().string();
        b.product = readAttribute(dir, "product");
        b.serial = readAttribute(dir, "serial");
        char node[64];
        // Both numbers are zero-padded to three digits: busnum "1" and devnum "4" give "/001/004".
        std::snprintf(node, sizeof node, "/%03d/%03d", std::atoi(busnum.c_str()), std::atoi(devnum.c_str()));
        b.node = devRoot + node;
        b.accessible = ::access(b.node.c_str(), R_OK | W_OK) == 0;
        out.push_back(std::move(b));
    }
    // Sorted by sysfs name as strings, so "1-10" comes before "1-2".
    std::sort(out.begin(), out.end(), [](const UsbBridge& a, const UsbBridge& b) { return a.name < b.name; });
    return out;
}

std::vector<std::string> DescribeFtdiBridges(const std::vector<UsbBridge>& bridges) {
    std::vector<std::string> lines;
    bool denied = false;
    lines.push_back("FTDI USB bridges on the bus: " + std::to_string(bridges.size()));
    for (const UsbBridge& b : bridges) {
        std::string line = "USB " + b.name + " (" + b.node + "): " + (b.product.empty() ? "?" : b.product);
        if (!b.serial.empty()) line += ", serial " + b.serial;
        line += b.accessible ? ", access OK" : ", no access";
        lines.push_back(line);
        // One bridge without access is enough for the instructions, which are added once.
        denied = denied || !b.accessible;
    }
    if (denied) {
        lines.push_back("Permission error: this user may not open the USB bridge. Install this udev rule:");
        lines.push_back(std::string("echo '") + kUdevRule + "' | sudo tee /etc/udev/rules.d/99-minivortle.rules");
        lines.push_back("sudo udevadm control --reload-rules && sudo udevadm trigger");
        lines.push_back("(and add the user to the group plugdev)");
    }
    return lines;
}

}  // namespace checker
