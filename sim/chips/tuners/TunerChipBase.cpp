/*
 * Runs the register-pointer bus protocol and the self-clearing calibration bits for every
 * tuner-bus chip. A write with a calibration mask bit set arms a countdown of calibrationReads_
 * reads of that register. The read that reaches zero still returns the bit set, clears it
 * afterwards and calls calibrationDone. With 3 reads, the first three reads show the bit and the
 * fourth shows it cleared.
 */
#include "sim/chips/tuners/TunerChipBase.h"

namespace sim {

TunerChipBase::TunerChipBase(std::uint8_t address, std::vector<std::uint8_t> powerOn)
    : regs_(powerOn), address_(static_cast<std::uint8_t>(address & 0xFE)), powerOn_(std::move(powerOn)) {}

void TunerChipBase::powerOn() {
    regs_ = powerOn_;
    for (CalBit& c : calBits_) c.remaining = 0;
    pointer_ = 0;
    selected_ = false;
    reads_ = writes_ = 0;
}

void TunerChipBase::addCalibrationBit(int reg, std::uint8_t mask) {
    calBits_.push_back({reg, mask, 0});
}

bool TunerChipBase::addressed(std::uint8_t addressByte) {
    selected_ = (addressByte & 0xFE) == address_;
    if (!selected_) return false;
    reading_ = (addressByte & 1) != 0;
    expectPointer_ = !reading_;
    // The pointer is reset before the first byte of each read transaction.
    if (reading_ && readsFromZero_) pointer_ = 0;
    return true;
}

bool TunerChipBase::writeByte(std::uint8_t value) {
    if (!selected_ || reading_) return false;
    if (expectPointer_) {
        pointer_ = value;
        expectPointer_ = false;
        return true;
    }
    const int reg = pointer_++;
    // The pointer still advances, so the rest of the transaction is dropped too.
    if (reg >= registerCount()) return true;  // beyond the register file: acknowledged, dropped
    regs_[static_cast<std::size_t>(reg)] = value;
    ++writes_;
    registerWritten(reg, value);
    for (CalBit& c : calBits_) {
        if (c.reg != reg) continue;
        // Writing the register with the bit clear cancels a pending calibration, and writing it
        // with the bit set restarts the count.
        c.remaining = (value & c.mask) ? calibrationReads_ : 0;
        // With zero reads configured, the calibration ends within the write itself unless the bits
        // are stuck.
        if ((value & c.mask) && calibrationReads_ <= 0 && !stuck_) {
            regs_[static_cast<std::size_t>(reg)] &= static_cast<std::uint8_t>(~c.mask);
            calibrationDone(reg, c.mask);
        }
    }
    return true;
}

std::uint8_t TunerChipBase::readByte() {
    const int reg = pointer_++;
    // The pointer advances even for a failed read; unselected, writing or out-of-range reads
    // return 0xFF.
    if (!selected_ || !reading_ || reg >= registerCount()) return 0xFF;
    ++reads_;
    // The value is captured before the bit is cleared, so the final counted read still shows it
    // set.
    const std::uint8_t value = regs_[static_cast<std::size_t>(reg)];
    for (CalBit& c : calBits_) {
        // A stuck chip freezes the countdown, so the bit stays set until a write clears it.
        if (c.reg != reg || c.remaining == 0 || stuck_) continue;
        if (--c.remaining == 0) {
            regs_[static_cast<std::size_t>(reg)] &= static_cast<std::uint8_t>(~c.mask);
            calibrationDone(reg, c.mask);
        }
    }
    return value;
}

void TunerChipBase::stop() { selected_ = false; }

}  // namespace sim
