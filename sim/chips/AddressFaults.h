// Address-level fault injection around any simulated chip: the chip's address bytes (read or
// write) are refused a chosen number of times, and every address byte offered to the chip is
// counted. A refused address byte does not reach the chip, as if it were busy.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/I2cSlave.h"

namespace sim {

class AddressFaults final : public I2cSlave {
public:
    // address: the chip's 8-bit write address.
    AddressFaults(std::unique_ptr<I2cSlave> chip, std::uint8_t address);

    I2cSlave& chip() { return *chip_; }

    // The next n address bytes of the chip are refused (-1: all, until cleared).
    void nackAddress(int n = -1) { nackLeft_ = n; }
    void clearNack() { nackLeft_ = 0; }
    // Address bytes offered to the chip (its address with either R/W bit), and how many of
    // them were refused here.
    int addressCount() const { return offered_; }
    int refusedCount() const { return refused_; }
    void resetCounts() { offered_ = refused_ = 0; }

    // I2cSlave
    bool addressed(std::uint8_t addressByte) override;
    bool writeByte(std::uint8_t value) override;
    std::uint8_t readByte() override { return chip_->readByte(); }
    void masterAck(bool ack) override { chip_->masterAck(ack); }
    void stop() override { chip_->stop(); }
    bool repeaterOpen() const override { return chip_->repeaterOpen(); }

private:
    std::unique_ptr<I2cSlave> chip_;
    std::uint8_t address_;
    int nackLeft_ = 0;
    int offered_ = 0;
    int refused_ = 0;
    bool selected_ = false;
};

}  // namespace sim
