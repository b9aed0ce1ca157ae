#include "scanner/ScanPath.h"

#include <algorithm>
#include <cmath>

#include "hwaccess/regmaps/Registers.h"

namespace scanner {

std::uint16_t DemodScanPath::DerotatorWord(std::int32_t offsetHz, std::uint32_t masterClockHz) {
    if (masterClockHz == 0) return 0;
    const double w = std::nearbyint(static_cast<double>(offsetHz) * 65536.0 / masterClockHz);
    const auto v = static_cast<std::int32_t>(std::clamp(w, -32768.0, 32767.0));
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu);
}

bool DemodScanPath::SetDerotatorOffset(std::int32_t offsetHz) {
    const std::uint16_t w = DerotatorWord(offsetHz, demod_.MasterClockDual);
    return demod_.WriteSTVRegister(hw::reg::CFRINIT1, static_cast<std::uint8_t>(w >> 8)) &&
           demod_.WriteSTVRegister(hw::reg::CFRINIT0, static_cast<std::uint8_t>(w & 0xFF));
}

bool DemodScanPath::ReadAgc2Mean(int samples, std::uint32_t& mean) {
    samples = std::max(samples, 1);
    std::uint64_t sum = 0;
    for (int i = 0; i < samples; ++i) {
        std::uint8_t hi = 0, lo = 0;
        if (!demod_.ReadSTVRegister(hw::reg::AGC2I1, hi) || !demod_.ReadSTVRegister(static_cast<std::uint16_t>(hw::reg::AGC2I1 + 1), lo)) return false;
        sum += static_cast<std::uint32_t>(hi) * 256u + lo;
    }
    mean = static_cast<std::uint32_t>(sum / static_cast<std::uint64_t>(samples));
    return true;
}

}  // namespace scanner
