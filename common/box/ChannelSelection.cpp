/*
 * Runs the FTDI part of start-up against the shared BoxHardware and BoxState. ListDevices walks
 * each reported device and picks channels A and B from their descriptions under the wording's
 * ChannelRule. Each pick must also pass SerialsPair against the other channel's stored serial.
 * Each chosen channel is opened, and its index, handle and serial go into the state, together with
 * the first usable description. Opening a channel sets its open flag in the I2C unit, and that
 * flag steers the later choices in the loop; after a successful listing, InitI2C, CheckMpsseQueue
 * and ReadBoxModel prepare the bus and read the box model.
 */
#include "common/box/ChannelSelection.h"

#include <cstring>

namespace vortle::box {

using hw::Channel;
using platform::FT_OK;

bool ChannelSelection::CheckLibrary() {
    std::uint32_t version = 0;
    // A non-OK status returns false without logging anything.
    if (hw_.ft.GetFTLibraryVersion(&version) != FT_OK) return false;
    log("DLL version: " + VersionText(version));
    return true;
}

bool ChannelSelection::OpenA() {
    const bool ok = hw_.ft.OpenFTDeviceA(st_.ChannelAIndex) == FT_OK;
    // The I2C unit's open flag is what ListDevices consults to decide whether channel B still
    // needs opening and when channel A's handle is looked up.
    if (ok) hw_.i2c.setChannelOpen(Channel::A, true);
    return ok;
}

bool ChannelSelection::OpenB() {
    const bool ok = hw_.ft.OpenFTDeviceB(st_.ChannelBIndex) == FT_OK;
    if (ok) hw_.i2c.setChannelOpen(Channel::B, true);
    return ok;
}

ChannelSelection::Listing ChannelSelection::ListDevices() {
    auto& ft = hw_.ft;
    // A failed count query and a count of zero are treated alike, and DeviceCount is reset so no
    // stale count remains in the state.
    if (ft.GetFTDeviceCount() != FT_OK || ft.deviceCount() == 0) {
        st_.DeviceCount = 0;
        return Listing::NoDevice;
    }
    const std::uint32_t count = ft.deviceCount();
    st_.DeviceCount = count;
    // The error display is left switched off from here on. Failures in the loop are reported once
    // after it, through lastFailure and lastFailureDetail.
    ft.setErrorDisplay(false);
    log("we have found " + std::to_string(count) + " device(s)");

    // The info list is rebuilt before each lookup. Any failed step gives handle 0, which the
    // callers log as "we will not use it".
    auto infoHandle = [&](std::uint32_t i) -> std::uint64_t {
        if (ft.CreateFTDeviceInfoList() != FT_OK) return 0;
        if (ft.GetFTDeviceInfoDetail(i) != FT_OK) return 0;
        return ft.deviceInfo().DeviceHandle;
    };

    bool knownBox = false;  // some description is that of a channel A
    // Cleared so that lastFailure after the loop reflects only this scan.
    ft.clearLastFailure();
    const ChannelRule rule = wording_.channels;
    for (std::uint32_t i = 0; i < count; ++i) {
        log(Repeat('.', wording_.deviceRuleDots));
        log("device " + std::to_string(i) + ":");
        // A serial that cannot be read is no serial: it must not pair with an earlier device's.
        std::string serial;
        if (ft.GetFTDeviceSerialNo(i) == FT_OK) serial = ft.deviceString();
        // A device whose description cannot be read is skipped entirely and logged with a
        // one-based number, so i = 0 appears as 1.
        if (ft.GetFTDeviceDescription(i) != FT_OK) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "Device N\xC2\xB0 %d is not available", static_cast<int>(i + 1));
            log(buf);
            continue;
        }
        const std::string description = ft.deviceString();
        log("device named: " + description);

        // This test passes false as the open flag, so knownBox records a channel-A description
        // even when channel A was already taken by an earlier device.
        if (IsChannelACandidate(description, false, rule)) knownBox = true;
        const bool channelA =
            IsChannelACandidate(description, hw_.i2c.channelOpen(Channel::A), rule) && SerialsPair(serial, st_.SerialB);
        if (channelA) {
            log("For I2C, we can use this device");
            st_.ChannelAIndex = i;
            // ChosenA guards the open, so a later matching device updates ChannelAIndex but is not
            // opened again.
            if (!st_.ChannelAChosen) OpenA();
        }
        // With handleOfEveryDevice, once channel A is open each later device's handle overwrites
        // ChannelAHandle and SerialA. kScannerListing limits this to the channel-A device itself.
        if (hw_.i2c.channelOpen(Channel::A) && (channelA || wording_.handleOfEveryDevice)) {
            const std::uint64_t h = infoHandle(i);
            st_.ChannelAHandle = h;
            if (h != 0) {
                log("OK, we will use it with Handle: " + std::to_string(h));
                if (st_.FirstDescription.empty()) st_.FirstDescription = description;
                st_.SerialA = serial;
                log("Serial number for A: " + serial);
            } else {
                log("we will not use it");
            }
            // This is set even when the handle lookup gave 0, so a zero handle still counts as
            // chosen and the listing returns Ok.
            st_.ChannelAChosen = true;
        }
        // Channel B is opened only while its open flag is clear, but its index, handle and serial
        // are updated for every matching device.
        if (IsChannelBCandidate(description, hw_.i2c.channelOpen(Channel::B), rule) && SerialsPair(serial, st_.SerialA)) {
            log("For TS, we can use this device");
            st_.ChannelBIndex = i;
            if (!hw_.i2c.channelOpen(Channel::B)) OpenB();
            const std::uint64_t h = infoHandle(i);
            st_.ChannelBHandle = h;
            if (h != 0) {
                log("OK, we will use it with Handle: " + std::to_string(h));
                if (st_.FirstDescription.empty()) st_.FirstDescription = description;
                st_.SerialB = serial;
                log("Serial number for  B: " + serial);
            } else {
                log("we will not use it");
            }
        }
        st_.ChannelsReleased = false;
    }
    // Without channel A, one cause is logged, checked in this order: first no known-box
    // description and no back-end detail, then the wrapper's last failure text, and otherwise a
    // generic open failure.
    if (!st_.ChannelAChosen) {
        // The quit message names one cause; the log names the real one.
        const std::string detail = ft.lastFailureDetail();
        if (!knownBox && detail.empty())
            log("no channel A: no device description is that of a known box");
        else if (const std::string failed = ft.lastFailure(); !failed.empty())
            log("no channel A: " + failed);
        else
            log("no channel A: the box's channel A could not be opened");
        // What the back-end knows of the cause (no permission on the bridge, most often) is
        // shown before the quit message.
        if (!detail.empty()) ft.sink().show(detail, platform::MessageKind::Error);
        return Listing::NoChannelA;
    }
    // The driver check runs only on success, after every device was listed.
    CheckDriver();
    return Listing::Ok;
}

void ChannelSelection::CheckDriver() {
    std::uint32_t version = 0;
    const platform::FT_STATUS st = hw_.ft.GetFTDriverVersion(&version);
    log(Repeat('.', 44));
    if (st != FT_OK) {
        // An unanswered query says nothing about the driver's age.
        log("USB driver version: " + VersionText(version) + " (FT_GetDriverVersion failed, status " +
            std::to_string(st) + hw::FTStatusText(st) + ")");
        return;
    }
    log("USB driver version: " + VersionText(version));
    if (DriverTooOld(version)) hw_.ft.sink().show("FTDI USB driver too old!", platform::MessageKind::Warning);
}

bool ChannelSelection::InitI2C() {
    // If InitI2CMaster fails, it gets one retry after a further 200 ms; a second failure returns
    // false without a log line.
    hw_.i2c.setClockDivisor(149);
    hw_.i2c.WaitMicroseconds(200000);
    if (!hw_.i2c.InitI2CMaster()) {
        hw_.i2c.WaitMicroseconds(200000);
        if (!hw_.i2c.InitI2CMaster()) return false;
    }
    log("I2C controler INIT success");
    return true;
}

void ChannelSelection::CheckMpsseQueue() {
    hw_.ft.GetFTQueueStatusA();
    // Bytes left in channel A's queue are logged as an error, but the start-up carries on.
    if (hw_.ft.queueCount(Channel::A) > 0) log("ERROR _ MPSSE should be empty");
    else log("OK MPSSE is empty");
    hw_.i2c.clock().sleepMicros(30000);
    log("Init MPSSE I2C done!");
    if (wording_.ruleAfterQueueCheck) log(Line70x());
}

BoxModelFlags ChannelSelection::ReadBoxModel(const std::function<void(std::uint8_t)>& showGpioHigh,
                                             BoxModelRule rule) {
    BoxModelInput in;
    in.FirstDescription = st_.FirstDescription;
    // A failed size query counts as a user area of 0 bytes for DecideBoxModel.
    in.UserAreaSize = hw_.ft.GetFTUserAreaSize() == FT_OK ? hw_.ft.userAreaCount() : 0;
    st_.UserAreaSize = in.UserAreaSize;
    // The read's result is not checked, so high stays 0xFF if the read does not set it.
    std::uint8_t high = 0xFF;
    hw_.i2c.ReadGPIOHigh(high);
    in.GpioHigh = high;
    st_.GpioHigh = high;
    // GpioLow is cleared here and filled only if DecideBoxModel calls ReadGpioLow. An empty
    // GpioLow afterwards therefore shows that the low byte was not read.
    st_.GpioLow.reset();
    if (showGpioHigh) showGpioHigh(high);
    in.ReadGpioLow = [this] {
        std::uint8_t low = 0xFF;
        hw_.i2c.ReadGPIOLow(low);
        st_.GpioLow = low;
        return low;
    };
    st_.BoxModel = DecideBoxModel(in, log_, rule);
    return st_.BoxModel;
}

}  // namespace vortle::box
