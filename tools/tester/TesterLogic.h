// Decisions of the tester that need no window: which role a listed device may take, and which box
// model the NIM bridge's name, straps and EEPROM user area describe.
#pragma once

#include <cstdint>
#include <string>

namespace tester {

// A device may take a role when the serial stored for the partner role is empty or agrees with
// its own in all but the last character.
bool PairingHolds(const std::string& partnerSerial, const std::string& serial);

// The rule of the role table that a description selects, given which channels are open.
enum class RoleRule {
    None,
    NimI2C,      // channel A of a NIM bridge
    Stream,      // channel B of a NIM bridge
    ProNimI2C,   // channel A of the Pro's NIM bridge
    ProTs2,      // channel B of the Pro's NIM bridge (second stream)
    ProExtI2C,   // channel A of the Pro's second bridge (external bus)
    ProTs1,      // channel B of the Pro's second bridge (first stream)
};
RoleRule RoleRuleFor(const std::string& description, bool channelAOpen, bool channelBOpen, bool channelCOpen,
                     bool channelDOpen);

// Model items of the "Hardware detected" list.
enum HardwareModel : int {
    ModelSharpSamsung = 0,
    ModelEardatek = 1,
    ModelSerit = 2,
    ModelV2 = 3,
    ModelV2Plus = 4,
    ModelExpress = 5,
    ModelPro = 6,
    ModelPro2 = 7,
    ModelS = 8,
    ModelUnknown = 9,
};

struct BoxModelFlags {
    bool oldBridgeName = false;  // "USB <-> NIM tuner..."
    bool proName = false;        // "MiniVortlex_Pro..."
    bool expressName = false;    // "MiniVortlex-Express..."
    bool classicName = false;    // "MiniVortlex" + two characters
    bool proPin = false;         // high GPIO bit 2 low
    bool v2Pin = false;          // bit 2 high, bit 3 low
    bool V2 = false;
    bool V2Plus = false;
    bool Pro = false;
    bool Pro2 = false;
    bool S = false;
};

struct BoxModelDecision {
    BoxModelFlags flags;
    int model = -1;            // item to select, -1: none
    bool readLowIO = false;    // the low GPIO byte decides Pro2 / S
    std::string quitMessage;   // non-empty: shown, then the program ends
};

// From the last description read at start-up, the high GPIO byte of channel A and the user-area size.
BoxModelDecision DecideBoxModel(const std::string& description, std::uint8_t gpioHigh, std::uint32_t userAreaSize);

// The low GPIO byte's verdict on a Pro (Pro2) or classic-name box (S): true when the model changed.
bool ApplyLowIO(BoxModelFlags& flags, std::uint8_t gpioLow, int& model);

}  // namespace tester
