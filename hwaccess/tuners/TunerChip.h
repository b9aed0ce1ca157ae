// The chips behind the demodulator's I2C repeater, one class per chip: the four tuners (STV6110,
// STV6111, STV6120, STB6100) behind TunerChip, and the variable-gain amplifier. Addresses are the
// chips' 8-bit write addresses; frequencies in kHz, bandwidths in MHz.
#pragma once

#include <cstdint>

#include "hwaccess/nim/NimProfile.h"

namespace hw {

// A chip that answers behind the repeater.
class RepeaterChip {
public:
    virtual ~RepeaterChip() = default;
    // First of registers 0-3 read other than 0xFF, read the way this chip is reached; 0xFF when
    // none is.
    virtual std::uint8_t Detect(std::uint8_t address) = 0;
};

class TunerChip : public RepeaterChip {
public:
    virtual TunerKind Kind() const = 0;
    // Start values.
    virtual bool Init(std::uint8_t tuner) = 0;
    // Synthesiser programmed with its calibration; actualKHz receives the frequency it gives.
    virtual bool WriteFrequency(std::uint8_t tuner, std::uint32_t freqKHz, std::uint32_t& actualKHz) = 0;
    // Baseband low-pass filter; setMHz receives the bandwidth set.
    virtual bool WriteBandWidth(std::uint8_t tuner, std::uint8_t mhz, std::uint8_t& setMHz) = 0;
    virtual bool ReadBandWidth(std::uint8_t tuner, std::uint8_t& mhz) = 0;
    // The synthesiser's frequency from its registers (99999 until computed).
    virtual bool ReadFrequency(std::uint8_t tuner, std::uint32_t& freqKHz) = 0;
};

}  // namespace hw
