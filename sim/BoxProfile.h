// The box profile: what the scenario's [box], [bridge] and [fault] sections say about the USB side
// of the simulated box (bridges, channel descriptions and serials, EEPROM, GPIO input levels,
// versions, state folder, injected statuses).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ftdi/FtdiLibrary.h"
#include "sim/Scenario.h"

namespace sim {

struct BridgeProfile {
    // Channel descriptions and serials as the device list shows them.
    std::string descriptionA, descriptionB;
    std::string serialA, serialB;
    // EEPROM chip: 128 (93C46), 256 (93C56) or 512 (93C66) bytes. Its image is the one libftdi1's
    // builder makes for the strings; the user area follows from the chip and the strings
    // (platform/ftdi/Eeprom.h): the upper half of a 93C66 (256 bytes, the newer boards), the few
    // bytes after the strings on the smaller chips.
    std::uint32_t eepromBytes = 512;
    // The chip the image was built for (byte 0x18 names it), when one image file was flashed onto
    // a part of another size: 256 or 512; 0 = the part fitted. The image is cut to the part (or
    // the part's rest left erased).
    std::uint32_t imageChipBytes = 0;
    std::string manufacturer = "Vortlex";
    // User-area contents while no state file exists (the rest as the chip leaves it).
    std::vector<std::uint8_t> userAreaInit;
    // Levels of the MPSSE channel's GPIO pins while they are inputs: high byte bits 1-3 tell the
    // box model, low byte bits 6 and 7 the Pro2/S variants; bit 0 of the high byte (NIM reset)
    // is pulled high.
    std::uint8_t gpioHighInputs = 0xFF;
    std::uint8_t gpioLowInputs = 0xFF;
    // Channels held by another program: FT_Open refuses them.
    bool heldA = false, heldB = false;
};

// The USB strings the bridge's EEPROM carries: the product string (channel A's description without
// its " A") and the serial (channel A's serial without its letter).
std::string productOf(const BridgeProfile& b);
std::string serialOf(const BridgeProfile& b);
// The bridge's EEPROM image as libftdi1's builder makes it. Strings too long for the chip are
// shortened until they fit (the simulated device list still shows them whole).
std::vector<std::uint8_t> eepromImage(const BridgeProfile& b);
// Size of the bridge's EEPROM user area.
std::uint32_t userAreaBytes(const BridgeProfile& b);

// A status injected on chosen calls: calls of operation op (an FtdiLibrary method name such as
// "Read", "Open", "EE_UARead"; a leading "FT_" is ignored; case-insensitive) on the given channel
// (-1 = any; 0 = A, 1 = B, 2 = C, ...) are counted; calls number after+1 .. after+times return
// status instead of doing anything (times 0 = every call from then on).
struct FaultRule {
    std::string op;
    int channel = -1;
    platform::FT_STATUS status = platform::FT_IO_ERROR;
    std::uint32_t after = 0;
    std::uint32_t times = 1;
};

struct BoxProfile {
    std::string name;
    std::string model;                        // the preset the bridges started from, if any
    std::uint32_t driverVersion = 0x00021224;  // bytes 2, 1, 0: 2.12.36
    std::uint32_t libraryVersion = 0x00030219; // 3.2.19
    std::string stateFolder;                  // resolved absolute (or as given) folder
    std::size_t streamQueueBytes = 262144;
    std::int64_t unplugAtMs = -1;  // scheduled unplug (box time since creation), -1 = none
    std::int64_t replugAtMs = -1;
    std::vector<BridgeProfile> bridges;
    std::vector<FaultRule> faults;

    // Reads the profile; throws ScenarioError (with file and line) on bad values.
    static BoxProfile fromScenario(const Scenario& scenario);
    // Bridges of a preset model: "v1", "v2", "s", "express", "v2plus", "pro", "pro2"; empty when
    // the name is unknown.
    static std::vector<BridgeProfile> preset(const std::string& model);
    static std::vector<std::string> presetNames();
};

// The state folder when the scenario names none: $VORTLE_SIM_STATE, else
// $HOME/.local/state/minivortle-sim.
std::string defaultStateFolder();

// The FTDI calls a [fault] can make fail, as the simulated library names them (a scenario may
// write them in any case, with or without "FT_").
const std::vector<std::string>& faultableOps();
bool isFaultableOp(const std::string& op);

// Latest box time, in ms, that a scenario may schedule something at (about eleven days).
constexpr std::int64_t kMaxScheduleMs = 1000000000;

}  // namespace sim
