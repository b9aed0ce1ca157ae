// The receive path (path 2 of the dual-path demodulator, the one path of a single-path chip) as the
// first showing of the window sets it up: the stream output and its reset pulse, and the test
// station of the settings.
#pragma once

#include <cstdint>
#include <string>

#include "hwaccess/StvDemod.h"
#include "scanner/ReceiveControls.h"
#include "common/scanner/ScannerSettings.h"
#include "scanner/ScannerState.h"

namespace scanner {

// The stream buffer of the receive path: 6 blocks of 1316 bytes.
inline constexpr int kStreamBufferBytes = 6 * 1316;

class ReceivePath {
public:
    ReceivePath(hw::StvDemod& demod, ScannerState& state) : demod_(demod), st_(state) {}

    // TSCFGM 0, TSCFGH 0x80 (0x82 with the error bit), TSSTATEM 0xB0 on the receive path, each
    // only after the previous write succeeded; then the reset pulse and 50 ms. False at the first
    // failure.
    bool InitSTV0903TSP2(bool errorBit);
    // TSCFGH of the receive path read, then written with bit 0 cleared, set and cleared.
    bool ResetSTV0903HardwareP2();
    // The test station onto the receive path's controls: the offset and its sign when readable;
    // with an unreadable frequency the rest is skipped (the offset already taken stays) and false
    // is returned. The LNB voltage is taken only while that choice is enabled.
    static bool ApplyTestStation(const ScannerSettings::TestStation& t, ReceiveControls& c, bool lnbEnabled);

private:
    // Path-1 addresses on the receive path (the demodulator's path offset).
    std::uint16_t at(std::uint16_t reg) const { return static_cast<std::uint16_t>(reg - demod_.PathOffset); }
    bool write(std::uint16_t reg, std::uint8_t v) { return demod_.WriteSTVRegister(at(reg), v); }
    bool read(std::uint16_t reg, std::uint8_t& v) { return demod_.ReadSTVRegister(at(reg), v); }

    hw::StvDemod& demod_;
    ScannerState& st_;
};

}  // namespace scanner
