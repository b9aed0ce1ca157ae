// The Linux side of USB access: the bridges the system sees and the permission error.
#include "tests/checker/CheckerTestSupport.h"

#include <filesystem>
#include <fstream>

#include "tools/checker/UsbAccess.h"

using namespace checkertest;

namespace {

// Writes one sysfs-style attribute file holding the value and a trailing newline, replacing any
// earlier content.
void writeAttr(const std::filesystem::path& dir, const char* name, const std::string& value) {
    std::ofstream(dir / name) << value << "\n";
}

// A sysfs folder with two FTDI bridges (only the first has a device node) and a mouse.
struct UsbFixture {
    std::filesystem::path root, sys, dev;
    // Builds a fake tree under a fresh folder: sys has one folder per USB device with its
    // attribute files, and dev has the device nodes as dev/<bus>/<devnum>. The old tree is removed
    // first so that leftovers from an earlier run cannot add devices.
    UsbFixture() {
        root = std::filesystem::path(freshFolder() + "-usb");
        std::filesystem::remove_all(root);
        sys = root / "sys";
        dev = root / "dev";
        // A null product leaves the product file out, and the bridge list then shows it as "?".
        auto device = [&](const char* name, const char* vendor, const char* bus, const char* num, const char* product) {
            const auto d = sys / name;
            std::filesystem::create_directories(d);
            writeAttr(d, "idVendor", vendor);
            writeAttr(d, "busnum", bus);
            writeAttr(d, "devnum", num);
            if (product) writeAttr(d, "product", product);
        };
        // Bus 1 and device 4 match dev/001/004, the only node made below, so this is the reachable
        // bridge. Vendor 0403 is the one the udev rule in the test matches.
        device("1-2", "0403", "1", "4", "MiniVortlex_Pro_TS2");
        writeAttr(sys / "1-2", "serial", "VX1234");
        // Device 7 on bus 1 has no node under dev/001, so this bridge is listed as having no
        // access.
        device("1-3", "0403", "1", "7", nullptr);
        device("2-1", "046d", "2", "3", "Mouse");
        // The node path pads the bus and device numbers to three digits: busnum "1" and devnum "4"
        // give 001/004.
        std::filesystem::create_directories(dev / "001");
        std::ofstream(dev / "001" / "004") << "";
    }
    ~UsbFixture() {
        // Uses the error_code overload so that a failed removal cannot throw from the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

}  // namespace

TEST(CheckerUsb, BridgesAreListedAndAnUnreachableOneGetsTheUdevRule) {
    UsbFixture f;
    const auto bridges = checker::ListFtdiBridges(f.sys.string(), f.dev.string());
    // Two, not three: the mouse's vendor 046d keeps it off the list.
    ASSERT_EQ(bridges.size(), 2u);
    EXPECT_EQ(bridges[0].product, "MiniVortlex_Pro_TS2");
    EXPECT_EQ(bridges[0].serial, "VX1234");
    EXPECT_EQ(bridges[0].node, (f.dev / "001" / "004").string());
    EXPECT_TRUE(bridges[0].accessible);
    EXPECT_FALSE(bridges[1].accessible);
    const auto lines = checker::DescribeFtdiBridges(bridges);
    // The permission line and the udev rule come after the per-bridge lines only because at least
    // one bridge cannot be reached.
    EXPECT_TRUE(InOrder(lines, {"FTDI USB bridges on the bus: 2",
                                "USB 1-2 (" + bridges[0].node + "): MiniVortlex_Pro_TS2, serial VX1234, access OK",
                                "USB 1-3 (" + bridges[1].node + "): ?, no access",
                                "Permission error: this user may not open the USB bridge. Install this udev rule:",
                                "echo 'SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"0403\", MODE=\"0660\", GROUP=\"plugdev\", "
                                "TAG+=\"uaccess\"' | sudo tee /etc/udev/rules.d/99-minivortle.rules"}));
    // All reachable: no permission lines.
    EXPECT_EQ(checker::DescribeFtdiBridges({bridges[0]}).size(), 2u);
    // A sysfs root that does not exist gives an empty list, not an error.
    EXPECT_TRUE(checker::ListFtdiBridges((f.root / "absent").string(), f.dev.string()).empty());
}

TEST(CheckerUsb, EmptyDeviceListEndsTheProgramAfterExplainingTheAccess) {
    UsbFixture f;
    std::string scenario = defaultScenario();
    // Adding 5 skips the length of "[box]", so the unplug setting goes right under that header and
    // the box has no device from time 0.
    scenario.insert(scenario.find("[box]") + 5, "\nunplug_at_ms = 0\n");
    // The hook points the checker's USB diagnosis at the fixture tree, so the memo lines come from
    // these fake bridges.
    Checker c(scenario, {{"Test card", 2, true}}, {}, [&](checker::CheckerServices& s) {
        s.usbSysfsRoot = f.sys.string();
        s.usbDevRoot = f.dev.string();
    });
    c.clock.advance(1000);
    c.frm->TestUSBcard();
    // Only "No USB device" goes to the screen. The bridge count and the permission advice go to
    // the memo, ahead of that message.
    EXPECT_EQ(c.texts(), (std::vector<std::string>{"No USB device"}));
    EXPECT_EQ(c.ended, 1);
    EXPECT_FALSE(c.frm->mayShow());
    const auto memo = c.memo();
    EXPECT_TRUE(InOrder(memo, {"FTDI USB bridges on the bus: 2",
                               "Permission error: this user may not open the USB bridge. Install this udev rule:",
                               "No USB device"}));
}

TEST(CheckerUsb, MissingLibraryGivesOneMessageAndLeadsToNoDevice) {
    // The library-version query fails with status 18 and the device count with status 2. Together
    // they should give one library message and then the no-device end.
    std::string scenario = defaultScenario() +
                           "\n[fault]\nop = GetLibraryVersion\nchannel = any\nstatus = 18\n"
                           "\n[fault]\nop = ListDevicesCount\nchannel = any\nstatus = 2\n";
    Checker c(scenario);
    c.frm->TestUSBcard();
    EXPECT_EQ(c.texts(), (std::vector<std::string>{"Driver FTDI or DLL not found", "No USB device"}));
    EXPECT_EQ(c.lamp("Led1"), checker::StatusLamp::State::Red);
    EXPECT_EQ(c.ended, 1);
    // Both calls fail, but the no-device message must still be logged only once.
    EXPECT_EQ(count(c.memo(), "No USB device"), 1);
}
