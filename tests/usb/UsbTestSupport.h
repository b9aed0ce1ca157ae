// Helpers of the tests that run the libftdi1 back-end over the USB-level emulation of the bridge:
// the program runs under umockdev's preload (re-executed so before any test), the simulated box on
// the system clock behind emulated FT2232H chips, and the hardware access over the real back-end.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hwaccess/D2XXUnit2devices.h"
#include "hwaccess/D2xxI2C.h"
#include "hwaccess/I2cTransactions.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/ftdi/FtdiLibrary.h"
#include "sim/Scenario.h"
#include "sim/SimBox.h"
#include "sim/usb/EmulatedUsb.h"
#include "tests/box/BoxTestSupport.h"

namespace usbtest {

// Before main(): the program again under the preload when it is not there.
inline const bool kUnderPreload = [] {
    sim::usb::EmulatedUsb::runUnderPreload();
    return sim::usb::EmulatedUsb::preloaded();
}();

#define USBTEST_NEED_EMULATION()                                                                           \
    if (!sim::usb::EmulatedUsb::preloaded())                                                                \
    GTEST_SKIP() << "umockdev's preload library is not available (Debian package umockdev): no emulated USB"

// A simulated box (on the system clock: libusb waits in real time) plugged into the emulated USB
// bus, and the libftdi1 back-end in front of it.
struct EmulatedBox {
    std::shared_ptr<sim::SimBox> box;
    std::unique_ptr<sim::usb::EmulatedUsb> usb;
    std::unique_ptr<platform::FtdiLibrary> lib;

    explicit EmulatedBox(const std::string& scenario, const std::string& state = boxtest::freshFolder("vortle-usb-"),
                         std::size_t fifoBytes = sim::usb::UsbBridge::kDefaultFifoBytes) {
        const std::string text = "[box]\nstate_folder = " + state + "\n" + withoutBoxHeader(scenario);
        box = std::make_shared<sim::SimBox>(sim::Scenario::parse(text, "<test>"), platform::systemClock());
        usb = std::make_unique<sim::usb::EmulatedUsb>();
        usb->plug(box, fifoBytes);
        lib = platform::createLibFtdiLibrary();
    }
    ~EmulatedBox() {
        lib.reset();  // the back-end closes its channels while the bridges still answer
        usb.reset();
    }

private:
    static std::string withoutBoxHeader(const std::string& s) {
        const auto pos = s.find("[box]");
        return pos == std::string::npos ? s : s.substr(0, pos) + s.substr(pos + 5);
    }
};

// The hardware access of the receiver over an EmulatedBox: channel A open, the bus set up.
struct EmulatedBus {
    platform::RecordingMessageSink sink;
    hw::D2XXUnit2devices ft;
    hw::D2xxI2C i2c;
    hw::I2cTransactions tx;

    EmulatedBus(EmulatedBox& b, const hw::I2cProfile& profile = hw::I2cProfile::ThreePhase())
        : ft(*b.lib, sink), i2c(ft, platform::systemClock(), profile), tx(i2c) {
        EXPECT_EQ(ft.GetFTDeviceCount(), platform::FT_OK);
        EXPECT_EQ(ft.OpenFTDeviceA(0), platform::FT_OK);
        i2c.setChannelOpen(hw::Channel::A, true);
        i2c.setClockDivisor(149);
        EXPECT_TRUE(i2c.InitI2CMaster());
    }
};

}  // namespace usbtest
