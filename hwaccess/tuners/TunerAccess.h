// How the tuner and amplifier chips are reached: through the demodulator's I2C repeater, with the
// register read that fits the chip, bounded calibration polls and the waits between transfers.
// The chip classes share one of these.
#pragma once

#include <cstdint>

#include "hwaccess/StvDemod.h"
#include "hwaccess/tuners/TunerChip.h"

namespace hw {

// Fixed addresses some chips are always reached at, and the reads that reach them.
namespace tunerbus {
inline constexpr std::uint8_t kDemodSTV6110 = 0xD0;      // the STV6110 read opens this repeater
inline constexpr std::uint8_t kDemodSTV0910 = 0xD2;      // the STV6120 sits behind it
inline constexpr std::uint8_t kDemodSTB6100 = 0xD4;      // the STB6100 sits behind it
inline constexpr std::uint8_t kDemodDualSTV6111 = 0xD6;  // the two STV6111 sit behind it
inline constexpr std::uint8_t kSTV6120Address = 0xC0;
inline constexpr std::uint32_t kNoFrequency = kNoTunerFrequency;

// The STV6110 read: the repeater of the demodulator at 0xD0 opened with 0xC8, that of the
// demodulator given closed with 0x48.
constexpr RepeaterRead Stv6110Read(std::uint8_t demod) {
    return {kDemodSTV6110, repeater::kOpenAlt, demod, repeater::kClosedAlt, false};
}
// The STV6120 read: through the demodulator at 0xD2, the data byte read as the bus reads
// demodulator bytes.
constexpr RepeaterRead Stv6120Read() {
    return {kDemodSTV0910, repeater::kOpen, kDemodSTV0910, repeater::kClosed, true};
}
// The repeater read through the demodulator given.
constexpr RepeaterRead ReadVia(std::uint8_t demod) { return {demod, repeater::kOpen, demod, repeater::kClosed, false}; }
// The STB6100's block read through the demodulator at 0xD4.
constexpr RepeaterRead Stb6100Block() {
    return {kDemodSTB6100, repeater::kOpenAlt, kDemodSTB6100, repeater::kClosedAlt, false};
}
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

    // The read a path stands for, at the current demodulator.
    RepeaterRead route(Path path) const;
    bool readReg(Path path, std::uint8_t tuner, std::uint8_t reg, std::uint8_t& value);
    // The STB6100's block of 12 registers.
    bool readBlock(std::uint8_t tuner, std::uint8_t (&regs)[12]);
    bool write(std::uint8_t tuner, std::uint8_t reg, std::uint8_t value);  // via DemodAddress
    bool writeAt(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg, std::uint8_t value);
    bool waitUs(std::int64_t us) { return bus_.WaitMicroseconds(us); }
    bool waitMs(std::int64_t ms) { return bus_.WaitMicroseconds(ms * 1000); }
    // Whether each poll waits before its read or after it.
    enum class PollOrder { WaitFirst, ReadFirst };
    // Reads the register until the bits of mask are clear, at most kCalibrationReads times, with
    // intervalUs between the reads. A bit that never clears is not an error.
    bool pollClear(Path path, std::uint8_t tuner, std::uint8_t reg, std::uint8_t mask, std::int64_t intervalUs,
                   PollOrder order = PollOrder::WaitFirst);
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
