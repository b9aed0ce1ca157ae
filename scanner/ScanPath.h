// Path 1 of the dual-path demodulator as the band sweep and the carrier detection see it: move the
// derotator to an offset from the tuner frequency, read the mean of the AGC2 integrator. The sweep
// logic takes this seam, so that it can be driven by a scripted path in tests.
#pragma once

#include <cstdint>

#include "hwaccess/StvDemod.h"

namespace scanner {

class ScanPathAccess {
public:
    virtual ~ScanPathAccess() = default;
    // Carrier derotator of path 1 to offsetHz from the tuner frequency; false when a transfer fails.
    virtual bool SetDerotatorOffset(std::int32_t offsetHz) = 0;
    // Mean of `samples` readings of AGC2I1:AGC2I0 of path 1 (samples >= 1); false at the first
    // failed read.
    virtual bool ReadAgc2Mean(int samples, std::uint32_t& mean) = 0;
};

// The seam over the demodulator unit at its current address.
class DemodScanPath final : public ScanPathAccess {
public:
    // The offset is converted with the unit's STV0910 master clock in force at each call.
    explicit DemodScanPath(hw::StvDemod& demod) : demod_(demod) {}
    bool SetDerotatorOffset(std::int32_t offsetHz) override;
    bool ReadAgc2Mean(int samples, std::uint32_t& mean) override;

    // CFRINIT word of an offset: offset x 65536 / master clock, rounded, as a signed 16-bit value
    // (offsets beyond the derotator's range end at its limits).
    static std::uint16_t DerotatorWord(std::int32_t offsetHz, std::uint32_t masterClockHz);

private:
    hw::StvDemod& demod_;
};

}  // namespace scanner
