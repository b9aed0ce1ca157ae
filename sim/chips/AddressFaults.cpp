/*
 * Wraps a chip so that its address bytes can be refused a set number of times, counting each one
 * offered.
 */
#include "sim/chips/AddressFaults.h"

namespace sim {

AddressFaults::AddressFaults(std::unique_ptr<I2cSlave> chip, std::uint8_t address)
    : chip_(std::move(chip)), address_(static_cast<std::uint8_t>(address & 0xFE)) {}

bool AddressFaults::addressed(std::uint8_t addressByte) {
    selected_ = false;
    if ((addressByte & 0xFE) == address_) {
        ++offered_;
        if (nackLeft_ != 0) {
            // A count of -1 is never decremented, so every address byte is refused until cleared.
            if (nackLeft_ > 0) --nackLeft_;
            ++refused_;
            // The chip forgets an earlier selection, as it would on seeing another address.
            chip_->addressed(static_cast<std::uint8_t>(address_ ^ 0x02));
            return false;
        }
    }
    selected_ = chip_->addressed(addressByte);
    return selected_;
}

bool AddressFaults::writeByte(std::uint8_t value) { return selected_ && chip_->writeByte(value); }

}  // namespace sim
