// The scanner's start-up and shut-down on the box, free of widgets: the channels, the two-phase
// I2C bus, the box model and the hardware gate, the demodulator with both paths, the tuners and
// the amplifiers. Memo lines go to the log function; the window shows the outcome.
#pragma once

#include <cstdint>
#include <string>

#include "common/box/BoxHardware.h"
#include "common/box/BoxLogic.h"
#include "common/box/BoxState.h"
#include "platform/MessageSink.h"
#include "scanner/ScannerBoard.h"

namespace scanner {

// The I2C clock divisor of the scanner's bus.
inline constexpr std::uint16_t kI2CClockDivisor = 149;
// GENCFG of the STV0910 with both paths running.
inline constexpr std::uint8_t kGencfgDualPath = 0x1F;

struct StartupOutcome {
    enum class Kind {
        Ready,         // both paths brought up
        Fatal,         // Message names the fatal step (window hidden, message box, end)
        Incompatible,  // "Hardware incompatible, we quit": closes at once
        NoBox,         // NimState 0 at the end: "no MiniVortlex detected!"
    };
    Kind kind = Kind::Fatal;
    std::string Message;
    ScannerNaming Naming;
    std::string Notice;            // the loading notice as shown
    std::uint8_t Gencfg = 0;       // read back after the dual-path set-up
    bool GencfgRead = false;
};

class ScannerStartup {
public:
    ScannerStartup(vortle::box::BoxHardware& hw, vortle::box::BoxState& state, platform::MessageSink& messages,
                   vortle::box::LogFunction log)
        : hw_(hw), st_(state), messages_(messages), log_(std::move(log)) {}

    // The start-up in its order; stops at the first fatal step.
    StartupOutcome Run();
    // Both paths of the STV0910 (types 5 to 7): defaults, then GENCFG 0x1F; GENCFG read back.
    void InitDemodP1P2(StartupOutcome& out);
    // LNB lines off (and on the boards with a second LNB output the upper low-GPIO nibble), then
    // the channels closed. Every step is bounded and does nothing on a channel that never opened.
    void Shutdown();

private:
    void log(const std::string& s) {
        if (log_) log_(s);
    }
    vortle::box::BoxModelFlags readBoxModel();

    vortle::box::BoxHardware& hw_;
    vortle::box::BoxState& st_;
    platform::MessageSink& messages_;
    vortle::box::LogFunction log_;
};

}  // namespace scanner
