/*
 * Simulates a demodulator as an I2C register slave. A write transaction sends two pointer bytes,
 * high first, then data bytes that are stored at the auto-incrementing pointer, logged and passed
 * to registerWritten, while reads return registerRead at the pointer. The register and power-on
 * arrays span all 65536 pointer values, so any 16-bit pointer indexes them.
 */
#include "sim/chips/SimDemodulator.h"

#include <algorithm>

#include "hwaccess/regmaps/DefaultRegisterSequences.h"

namespace sim {

SimDemodulator::SimDemodulator(std::uint8_t address, std::uint8_t identity, std::optional<hw::DemodChip> chip)
    : regs_(0x10000, 0), address_(static_cast<std::uint8_t>(address & 0xFE)), powerOn_(0x10000, 0) {
    if (chip)
        for (const hw::RegisterWrite& w : hw::DefaultRegisterSequence(*chip)) setPowerOnValue(w.Address, w.Value);
    setPowerOnValue(kIdentityRegister, identity);
}

bool SimDemodulator::addressed(std::uint8_t addressByte) {
    // A chip held in reset does not answer.
    selected_ = !resetAsserted_ && (addressByte & 0xFE) == address_;
    if (!selected_) return false;
    reading_ = (addressByte & 0x01) != 0;
    pointerBytes_ = 0;
    // The check uses the pointer left by an earlier write or read, because a read transaction
    // sends no pointer bytes of its own.
    if (reading_ && std::find(readFaults_.begin(), readFaults_.end(), pointer_) != readFaults_.end()) {
        selected_ = false;
        return false;
    }
    return true;
}

void SimDemodulator::failReadsOf(std::uint16_t r, bool fail) {
    std::erase(readFaults_, r);
    if (fail) readFaults_.push_back(r);
}

bool SimDemodulator::writeByte(std::uint8_t value) {
    if (!selected_ || reading_) return false;
    if (pointerBytes_ == 0) {
        pointer_ = static_cast<std::uint16_t>((pointer_ & 0x00FF) | value << 8);
        pointerBytes_ = 1;
        return true;
    }
    if (pointerBytes_ == 1) {
        pointer_ = static_cast<std::uint16_t>((pointer_ & 0xFF00) | value);
        pointerBytes_ = 2;
        return true;
    }
    // Example: with accepted_ at 10, failWriteAt(3) sets failAt_ to 13, so the data byte arriving
    // while accepted_ is 12 is refused; a negative failTimes_ is never decremented and refuses it
    // every time.
    if (failAt_ != 0 && accepted_ + 1 == failAt_ && failTimes_ != 0) {
        if (failTimes_ > 0) --failTimes_;
        return false;  // refused: nothing stored, the pointer stays
    }
    const std::uint16_t r = pointer_++;
    ++accepted_;
    // A write to the identity register is still logged and passed to the hook, but the stored
    // value stays.
    if (r != kIdentityRegister) regs_[r] = value;
    log_.push_back({r, value});
    registerWritten(r, value);
    return true;
}

std::uint8_t SimDemodulator::readByte() {
    if (!selected_ || !reading_) return 0xFF;
    return registerRead(pointer_++);
}

void SimDemodulator::stop() {
    selected_ = false;
    reading_ = false;
    pointerBytes_ = 0;
}

void SimDemodulator::setPowerOnValue(std::uint16_t r, std::uint8_t value) {
    powerOn_[r] = value;
    regs_[r] = value;
}

void SimDemodulator::powerOn() {
    regs_ = powerOn_;
    pointer_ = 0;
    stop();
}

void SimDemodulator::nimReset(bool asserted) {
    if (resetAsserted_ && !asserted) {
        ++resets_;
        powerOn();
    }
    resetAsserted_ = asserted;
}

void SimDemodulator::failWriteAt(int k, int times) {
    failAt_ = k >= 1 ? accepted_ + k : 0;
    failTimes_ = times;
}

}  // namespace sim
