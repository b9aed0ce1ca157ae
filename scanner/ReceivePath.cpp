#include "scanner/ReceivePath.h"

#include "hwaccess/regmaps/Registers.h"

namespace scanner {

bool ReceivePath::InitSTV0903TSP2(bool errorBit) {
    if (!write(hw::reg::TSCFGM, 0x00)) return false;
    if (!write(hw::reg::TSCFGH, errorBit ? 0x82 : 0x80)) return false;
    if (!write(hw::reg::TSSTATEM, 0xB0)) return false;
    const bool reset = ResetSTV0903HardwareP2();
    demod_.WaitMicrosecondsSTV(50000);
    return reset;
}

bool ReceivePath::ResetSTV0903HardwareP2() {
    std::uint8_t v = 0;
    if (!read(hw::reg::TSCFGH, v)) return false;
    const auto cleared = static_cast<std::uint8_t>(v & 0xFE);
    return write(hw::reg::TSCFGH, cleared) && write(hw::reg::TSCFGH, static_cast<std::uint8_t>(cleared | 0x01)) &&
           write(hw::reg::TSCFGH, cleared);
}

void ReceivePath::ApplyTestStation(const ScannerSettings::TestStation& t) {
    if (t.OffsetKHz) st_.ReceiveLNBOffset = *t.OffsetKHz;
    if (!t.FrequencyKHz) return;
    st_.ReceiveFrequency = static_cast<std::uint32_t>(*t.FrequencyKHz);
    st_.ReceiveFplug = t.Fplug;
    st_.ReceiveLnbVoltageItem = t.LnbVoltageItem;
    st_.Receive22kHz = t.Tone22kHz;
    if (t.SymbolRateKs) st_.ReceiveSymbolRate = static_cast<std::uint32_t>(*t.SymbolRateKs) * 1000u;
}

}  // namespace scanner
