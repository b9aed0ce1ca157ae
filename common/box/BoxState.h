// What the programs know about the connected box: its model, the chosen USB channels and the NIM
// that detection found (type, demodulator address, path offset, crystal, limits). A plain struct,
// free of widgets; each program's own state contains it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hwaccess/nim/NimProfile.h"

namespace vortle::box {

// The box model, decided at start-up from the channel-A description, the EEPROM user-area size
// and the GPIO straps. More than one flag can be set (V2Class with V2Plus, for instance).
struct BoxModelFlags {
    bool V2Class = false;
    bool Plain = false;
    bool Pro = false;
    bool Pro2 = false;
    bool Express = false;
    bool V1 = false;
    bool V2 = false;
    bool V2Plus = false;
    bool S = false;

    bool any() const { return V2Class || Plain || Pro || Pro2 || Express || V1 || V2 || V2Plus || S; }
    friend bool operator==(const BoxModelFlags&, const BoxModelFlags&) = default;
};

struct BoxState {
    // ---- channels ----
    bool ChannelsReleased = false;
    bool ChannelAChosen = false;
    BoxModelFlags BoxModel;
    std::uint32_t ChannelAIndex = 0;
    std::uint32_t ChannelBIndex = 0;
    std::uint64_t ChannelAHandle = 0;
    std::uint64_t ChannelBHandle = 0;
    std::string FirstDescription;
    std::string SerialA;
    std::string SerialB;
    std::uint32_t DeviceCount = 0;
    std::uint32_t UserAreaSize = 0;
    // The GPIO straps as the box model read them (the low byte only when the decision needed it).
    std::uint8_t GpioHigh = 0xFF;
    std::optional<std::uint8_t> GpioLow;

    // ---- NIM (set by detection, kept until the next detection) ----
    hw::NimType NimState = hw::NimType::None;
    std::uint8_t DemodAddress = 0xD0;
    std::uint16_t PathOffset = 0;
    std::uint32_t CrystalHz = 0;
    std::uint32_t TunerLowLimit = 0;   // kHz
    std::uint32_t TunerHighLimit = 0;  // kHz
    std::uint32_t MinSymbolRate = 65000;  // S/s
    int BandWidthMax = -1;  // maximum of TBarBandWidth; -1 = leave the control as it is
};

}  // namespace vortle::box
