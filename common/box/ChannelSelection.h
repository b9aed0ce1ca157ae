// The FTDI side of the start-up without a window: the library check, the device listing with the
// choice, pairing and opening of channels A and B, the driver check, the I2C bus set-up and the
// box-model reading. Memo lines go to the log function; message boxes to the wrapper's sink.
#pragma once

#include <cstdint>

#include "common/box/BoxHardware.h"
#include "common/box/BoxLogic.h"
#include "common/box/BoxState.h"

namespace vortle::box {

// How a program lists the devices: the descriptions it takes, the line before each device, where
// it looks the channel-A handle up (for every device once channel A is open, or for the channel-A
// device only), and whether a line of 70 "x" follows the queue check.
struct ListingWording {
    ChannelRule channels = ChannelRule::Receiver;
    int deviceRuleDots = 44;
    bool handleOfEveryDevice = true;
    bool ruleAfterQueueCheck = true;
};
inline constexpr ListingWording kScannerListing{ChannelRule::Scanner, 27, false, false};

class ChannelSelection {
public:
    enum class Listing { Ok, NoDevice, NoChannelA };

    ChannelSelection(BoxHardware& hw, BoxState& state, LogFunction log, const ListingWording& wording = {})
        : hw_(hw), st_(state), log_(std::move(log)), wording_(wording) {}

    // "DLL version: ..." on success; false when the library does not answer.
    bool CheckLibrary();
    // Device count, choice, opening, then (when channel A was chosen) the driver check.
    Listing ListDevices();
    bool OpenA();
    bool OpenB();
    // Driver version line and, for an old driver, the "FTDI USB driver too old!" box.
    void CheckDriver();
    // Clock divisor 149, 200 ms, InitI2CMaster, one retry after another 200 ms.
    bool InitI2C();
    // Queue check lines, 30 ms pause, "Init MPSSE I2C done!".
    void CheckMpsseQueue();
    // The box model from the user-area size and the GPIO straps, read as the program reads it;
    // showGpioHigh receives the high GPIO byte when it is to be shown.
    BoxModelFlags ReadBoxModel(const std::function<void(std::uint8_t)>& showGpioHigh = {},
                               BoxModelRule rule = BoxModelRule::Receiver);

private:
    void log(const std::string& s) {
        if (log_) log_(s);
    }

    BoxHardware& hw_;
    BoxState& st_;
    LogFunction log_;
    ListingWording wording_;
};

}  // namespace vortle::box
