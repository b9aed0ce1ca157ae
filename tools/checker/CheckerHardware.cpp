/*
 * Builds the checker's STV0910 register list once, and wires a CheckerHardware whose members are
 * built in declaration order, each from the one before it.
 */
#include "tools/checker/CheckerHardware.h"

#include <stdexcept>

namespace checker {

const hw::RegisterSequence& CheckerSTV0910Sequence() {
    // Built on the first call only; a result from ApplySequenceDelta that tests true throws
    // logic_error, so the three changed values must match the default list.
    static const hw::RegisterSequence s = [] {
        hw::RegisterSequence list = hw::DefaultRegisterSequence(hw::DemodChip::STV0910);
        const hw::SequenceDelta delta{{{0xF253, 0x18}, {0xFA86, 0x1E}, {0xF453, 0x18}}, {}};
        if (hw::ApplySequenceDelta(list, delta)) throw std::logic_error("checker register list does not match its base list");
        return list;
    }();
    return s;
}

CheckerHardware::CheckerHardware(platform::FtdiLibrary& library, platform::MessageSink& sink, platform::Clock& clock)
    : ft(library, sink), i2c(ft, clock, hw::I2cProfile::TwoPhase()), bus(i2c), demod(bus), tuners(demod) {}

}  // namespace checker
