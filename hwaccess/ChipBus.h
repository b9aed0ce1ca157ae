// The register transactions on the NIM's I2C bus, as the chip operations see them. The MPSSE
// engine implements it on channel A; tests of chip operations may implement it over a scripted
// register file.
#pragma once

#include <cstdint>

namespace hw {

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

    // Tuner and amplifier registers through the demodulator's repeater (8-bit register numbers).
    virtual bool WriteTunerRegister(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg,
                                    std::uint8_t value) = 0;
    // Through the repeater of the demodulator at 0xD2.
    virtual bool ReadSTV6120Register(std::uint8_t tuner, std::uint8_t reg, std::uint8_t& value) = 0;
    virtual bool ReadTunerRegisterVia(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg,
                                      std::uint8_t& value) = 0;
    virtual bool ReadSTV6110Register(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg,
                                     std::uint8_t& value) = 0;
    // Registers 0 to 11 through the repeater of the demodulator at 0xD4.
    virtual bool ReadSTB6100Registers(std::uint8_t tuner, std::uint8_t (&buf)[12]) = 0;

    // Display writes on the NIM bus.
    virtual bool WriteI2CByte(std::uint8_t device, std::uint8_t value) = 0;
    virtual bool WriteI2CByte2(std::uint8_t device, std::uint8_t control, std::uint8_t data) = 0;

    // NIM reset pulse (high GPIO bit 0 low for 10 ms); true.
    virtual bool PulseNIMReset() = 0;
    // The microsecond wait; false when the high-resolution clock did not serve it.
    virtual bool WaitMicroseconds(std::int64_t us) = 0;
};

}  // namespace hw
