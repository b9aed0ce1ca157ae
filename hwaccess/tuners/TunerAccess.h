// How the tuner and amplifier chips are reached: through the demodulator's I2C repeater, with the
// register read that fits the chip, bounded calibration polls and the waits between transfers.
// The chip classes share one of these.
#pragma once

#include <cstdint>

#include "hwaccess/StvDemod.h"

namespace hw {

// Fixed addresses some chips are always reached at.
namespace tunerbus {
inline constexpr std::uint8_t kDemodSTV0910 = 0xD2;      // the STV6120 sits behind it
inline constexpr std::uint8_t kDemodSTB6100 = 0xD4;      // the STB6100 sits behind it
inline constexpr std::uint8_t kDemodDualSTV6111 = 0xD6;  // the two STV6111 sit behind it
inline constexpr std::uint8_t kSTV6120Address = 0xC0;
inline constexpr std::uint32_t kNoFrequency = 99999;  // frequency readers before a value is computed
}  // namespace tunerbus

class TunerAccess {
public:
    // The register read: the STV6110 read at the demodulator's address, the STV6120 read behind
    // the STV0910, or the repeater read at the demodulator's address.
    enum class Path { STV6110, STV6120, Via };

    // Reads per calibration poll before giving up (not an error).
    static constexpr int kCalibrationReads = 10;

    explicit TunerAccess(StvDemod& demod) : demod_(demod), bus_(demod.bus()) {}

    StvDemod& demod() { return demod_; }
    ChipBus& bus() { return bus_; }

    bool readReg(Path path, std::uint8_t tuner, std::uint8_t reg, std::uint8_t& value);
    bool write(std::uint8_t tuner, std::uint8_t reg, std::uint8_t value);  // via DemodAddress
    bool writeAt(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg, std::uint8_t value);
    bool waitUs(std::int64_t us) { return bus_.WaitMicroseconds(us); }
    bool waitMs(std::int64_t ms) { return bus_.WaitMicroseconds(ms * 1000); }
    // Reads the register until the bits of mask are clear, at most kCalibrationReads times, with
    // intervalUs before each read. A bit that never clears is not an error.
    bool pollClear(Path path, std::uint8_t tuner, std::uint8_t reg, std::uint8_t mask, std::int64_t intervalUs);
    // First of registers 0-3 that reads as something other than 0xFF; 0xFF when none does.
    std::uint8_t probe(Path path, std::uint8_t tuner);
    // Registers 0.. written in order, 1 ms apart, then 10 ms.
    bool initTable(std::uint8_t tuner, const std::uint8_t* values, int count);
    bool dump(Path path, std::uint8_t tuner, std::uint8_t* regs, int count);

private:
    StvDemod& demod_;
    ChipBus& bus_;
};

}  // namespace hw
