// A tuner-bus chip with an 8-bit register pointer: a write transaction sets the pointer with its
// first byte and writes the following bytes from there (auto-increment); a read transaction reads
// from the pointer (or, for chips that do so, always from register 0). Calibration bits set by a
// write clear themselves after a few reads of their register, unless they are made to stick.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/I2cSlave.h"

namespace sim {

class TunerChipBase : public I2cSlave {
public:
    TunerChipBase(std::uint8_t address, std::vector<std::uint8_t> powerOn);

    // I2cSlave
    bool addressed(std::uint8_t addressByte) override;
    bool writeByte(std::uint8_t value) override;
    std::uint8_t readByte() override;
    void stop() override;

    std::uint8_t address() const { return address_; }
    int registerCount() const { return static_cast<int>(regs_.size()); }
    // Direct access for tests and the signal model (no side effects).
    std::uint8_t reg(int index) const { return regs_.at(static_cast<std::size_t>(index)); }
    void setReg(int index, std::uint8_t value) { regs_.at(static_cast<std::size_t>(index)) = value; }
    const std::vector<std::uint8_t>& registers() const { return regs_; }
    // Back to the power-on values.
    void powerOn();

    // Reads of a register for which a freshly started calibration bit still reads as set.
    void setCalibrationReads(int reads) { calibrationReads_ = reads; }
    // Stuck calibration: the bits never clear.
    void setCalibrationStuck(bool stuck) { stuck_ = stuck; }
    // Number of register reads and writes since power-on (for tests of bus traffic).
    int readCount() const { return reads_; }
    int writeCount() const { return writes_; }

protected:
    // Declares a self-clearing calibration bit.
    void addCalibrationBit(int reg, std::uint8_t mask);
    // Reads restart at register 0 in every read transaction.
    void setReadsFromZero(bool on) { readsFromZero_ = on; }
    // Hooks: after a register was written by the bus; after a calibration bit cleared itself.
    virtual void registerWritten(int /*reg*/, std::uint8_t /*value*/) {}
    virtual void calibrationDone(int /*reg*/, std::uint8_t /*mask*/) {}

    std::vector<std::uint8_t> regs_;

private:
    struct CalBit {
        int reg;
        std::uint8_t mask;
        int remaining;  // reads still showing the bit set; 0 = idle
    };

    std::uint8_t address_;
    std::vector<std::uint8_t> powerOn_;
    std::vector<CalBit> calBits_;
    int calibrationReads_ = 3;
    bool stuck_ = false;
    bool selected_ = false;
    bool reading_ = false;
    bool expectPointer_ = false;
    bool readsFromZero_ = false;
    int pointer_ = 0;
    int reads_ = 0;
    int writes_ = 0;
};

}  // namespace sim
