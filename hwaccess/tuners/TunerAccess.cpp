/*
 * Turns a Path into the repeater read for the current demodulator, and builds every register
 * transfer, poll, probe and table write on StvDemod's bus.
 */
#include "hwaccess/tuners/TunerAccess.h"

namespace hw {

RepeaterRead TunerAccess::route(Path path) const {
    switch (path) {
    case Path::STV6110: return tunerbus::Stv6110Read(demod_.DemodAddress);
    case Path::STV6120: return tunerbus::Stv6120Read();
    case Path::Via: break;
    }
    // Via, and any value outside the enum, falls through to the repeater read of the current
    // demodulator.
    return tunerbus::ReadVia(demod_.DemodAddress);
}

bool TunerAccess::readReg(Path path, std::uint8_t tuner, std::uint8_t reg, std::uint8_t& value) {
    return bus_.ReadTunerRegister(route(path), tuner, reg, value);
}

bool TunerAccess::readBlock(std::uint8_t tuner, std::uint8_t (&regs)[12]) {
    return bus_.ReadTunerBlock(tunerbus::Stb6100Block(), tuner, regs, 12);
}

bool TunerAccess::write(std::uint8_t tuner, std::uint8_t reg, std::uint8_t value) {
    return bus_.WriteTunerRegister(demod_.DemodAddress, tuner, reg, value);
}

bool TunerAccess::writeAt(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg, std::uint8_t value) {
    return bus_.WriteTunerRegister(demod, tuner, reg, value);
}

// Returns false only when a wait or read fails. With WaitFirst and 1000 µs, each of at most 10
// reads follows a 1 ms wait; with ReadFirst the wait comes even after the read that found the bits
// clear.
bool TunerAccess::pollClear(Path path, std::uint8_t tuner, std::uint8_t reg, std::uint8_t mask,
                            std::int64_t intervalUs, PollOrder order) {
    for (int i = 0; i < kCalibrationReads; ++i) {
        if (order == PollOrder::WaitFirst && !waitUs(intervalUs)) return false;
        std::uint8_t v = 0;
        if (!readReg(path, tuner, reg, v)) return false;
        if (order == PollOrder::ReadFirst && !waitUs(intervalUs)) return false;
        if ((v & mask) == 0) break;
    }
    return true;
}

std::uint8_t TunerAccess::probe(Path path, std::uint8_t tuner) {
    for (std::uint8_t reg = 0; reg < 4; ++reg) {
        std::uint8_t v = 0xFF;
        // A failed read counts like 0xFF and moves on to the next register.
        if (readReg(path, tuner, reg, v) && v != 0xFF) return v;
    }
    return 0xFF;
}

bool TunerAccess::initTable(std::uint8_t tuner, const std::uint8_t* values, int count) {
    for (int i = 0; i < count; ++i) {
        // Stops at the first failed write, leaving the later registers as they were.
        if (!write(tuner, static_cast<std::uint8_t>(i), values[i])) return false;
        if (!waitMs(1)) return false;
    }
    return waitMs(10);
}

bool TunerAccess::dump(Path path, std::uint8_t tuner, std::uint8_t* regs, int count) {
    for (int i = 0; i < count; ++i)
        if (!readReg(path, tuner, static_cast<std::uint8_t>(i), regs[i])) return false;
    return true;
}

}  // namespace hw
