/*
 * Sets up the receive path's stream output and its reset pulse, and copies a settings test station
 * into the receive controls. Register accesses go through private helpers that shift path-1
 * addresses by the demodulator's path offset, and each chain of accesses stops at its first
 * failure.
 */
#include "scanner/ReceivePath.h"

#include "common/settings/Numbers.h"
#include "hwaccess/regmaps/Registers.h"

namespace scanner {

bool ReceivePath::InitSTV0903TSP2(bool errorBit) {
    if (!write(hw::reg::TSCFGM, 0x00)) return false;
    if (!write(hw::reg::TSCFGH, errorBit ? 0x82 : 0x80)) return false;
    if (!write(hw::reg::TSSTATEM, 0xB0)) return false;
    // The 50 ms wait runs even after a failed reset, and the reset's result is what gets returned.
    const bool reset = ResetSTV0903HardwareP2();
    demod_.WaitMicrosecondsSTV(50000);
    return reset;
}

bool ReceivePath::ResetSTV0903HardwareP2() {
    std::uint8_t v = 0;
    if (!read(hw::reg::TSCFGH, v)) return false;
    const auto cleared = static_cast<std::uint8_t>(v & 0xFE);
    // Only bit 0 changes, and && ends the clear, set, clear pulse at the first failed write.
    return write(hw::reg::TSCFGH, cleared) && write(hw::reg::TSCFGH, static_cast<std::uint8_t>(cleared | 0x01)) &&
           write(hw::reg::TSCFGH, cleared);
}

bool ReceivePath::ApplyTestStation(const ScannerSettings::TestStation& t, ReceiveControls& c, bool lnbEnabled) {
    // The fields take the numbers as read (a frequency is never negative, an offset shows its
    // magnitude beside its sign).
    using vortle::settings::FormatZeroPadded;
    const auto padded = [](std::int64_t v, int width) { return FormatZeroPadded(v, width); };
    if (t.OffsetKHz) {
        const std::int64_t v = *t.OffsetKHz;
        // A zero offset also sets the minus sign, and -1500 becomes the sign plus 1500 padded to
        // width 8.
        c.minusSign = v <= 0;
        c.offsetText = padded(v < 0 ? -v : v, 8);
    }
    if (!t.FrequencyKHz) return false;
    c.frequencyText = padded(*t.FrequencyKHz, 8);
    c.fplugItem = t.Fplug;
    if (lnbEnabled) c.lnbItem = t.LnbVoltageItem;
    c.toneItem = t.Tone22kHz ? 1 : 0;
    if (t.SymbolRateKs) c.symbolRateText = padded(*t.SymbolRateKs, 5);
    return true;
}

}  // namespace scanner
