// The register transactions on the NIM's I2C bus, as the chip operations see them. The MPSSE
// engine implements it on channel A; tests of chip operations may implement it over a scripted
// register file.
#pragma once

#include <cstdint>

namespace hw {

// The repeater register's bytes: bit 7 connects the tuner bus. Most boards open and close it
// with the first pair; the STV6110 and STB6100 boards with the second.
namespace repeater {
inline constexpr std::uint8_t kOpen = 0xB8;
inline constexpr std::uint8_t kClosed = 0x38;
inline constexpr std::uint8_t kOpenAlt = 0xC8;
inline constexpr std::uint8_t kClosedAlt = 0x48;
}  // namespace repeater

// How one read on the tuner bus is framed: the demodulator whose repeater is opened for it and
// the byte that opens it, the demodulator whose repeater is closed afterwards and the byte that
// closes it, and how the data byte is clocked in.
struct RepeaterRead {
    std::uint8_t openAt = 0;
    std::uint8_t openByte = repeater::kOpen;
    std::uint8_t closeAt = 0;
    std::uint8_t closeByte = repeater::kClosed;
    // The data byte read as the bus reads demodulator bytes (its profile's choice) rather than
    // always as a whole byte.
    bool byteAsDemodulator = false;
    bool operator==(const RepeaterRead&) const = default;
};

class ChipBus {
public:
    virtual ~ChipBus() = default;

    // Demodulator registers (16-bit register address, 8-bit write address of the chip).
    virtual bool ReadDemodRegister(std::uint8_t demod, std::uint16_t reg, std::uint8_t& value) = 0;
    // value = first byte * 256 + second byte
    virtual bool ReadDemodRegister16(std::uint8_t demod, std::uint16_t reg, std::uint16_t& value) = 0;
    virtual bool ReadDemodRegister24(std::uint8_t demod, std::uint16_t reg, std::uint8_t& v1,
                                     std::uint8_t& v2, std::uint8_t& v3) = 0;
    // value = b0 << 24 | b1 << 16 | b2 << 8 | b3, b0 from reg
    virtual bool ReadDemodRegister32(std::uint8_t demod, std::uint16_t reg, std::uint32_t& value) = 0;
    virtual bool WriteDemodRegister(std::uint8_t demod, std::uint16_t reg, std::uint8_t value) = 0;

    // Tuner and amplifier registers through a demodulator's repeater (8-bit register numbers).
    virtual bool WriteTunerRegister(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg,
                                    std::uint8_t value) = 0;
    // One register, read the way `via` frames it.
    virtual bool ReadTunerRegister(const RepeaterRead& via, std::uint8_t tuner, std::uint8_t reg,
                                   std::uint8_t& value) = 0;
    // `count` registers from register 0, read without a register number (the chips that answer
    // a read from their first register); the last byte is not acknowledged.
    virtual bool ReadTunerBlock(const RepeaterRead& via, std::uint8_t tuner, std::uint8_t* values, int count) = 0;

    // Display writes on the NIM bus.
    virtual bool WriteI2CByte(std::uint8_t device, std::uint8_t value) = 0;
    virtual bool WriteI2CByte2(std::uint8_t device, std::uint8_t control, std::uint8_t data) = 0;

    // NIM reset pulse (high GPIO bit 0 low for 10 ms); true.
    virtual bool PulseNIMReset() = 0;
    // The microsecond wait; false when the high-resolution clock did not serve it.
    virtual bool WaitMicroseconds(std::int64_t us) = 0;
};

}  // namespace hw
