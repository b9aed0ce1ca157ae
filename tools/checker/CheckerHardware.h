// The checker's hardware access: channels A (I2C/GPIO) and B (stream) of the box, the two-phase
// I2C engine on channel A, the demodulator and tuner access on its bus, and the checker's own
// STV0910 start values.
#pragma once

#include <cstdint>

#include "hwaccess/D2XXUnit2devices.h"
#include "hwaccess/D2xxI2C.h"
#include "hwaccess/I2cTransactions.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/regmaps/DefaultRegisterSequences.h"
#include "hwaccess/tuners/TunerOps.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/ftdi/FtdiLibrary.h"

namespace checker {

// Clock divisor stored before the bus set-up.
constexpr std::uint16_t kI2cDivisor = 149;

// The STV0910 list as the checker writes it: the default list with three values changed.
const hw::RegisterSequence& CheckerSTV0910Sequence();

class CheckerHardware {
public:
    CheckerHardware(platform::FtdiLibrary& library, platform::MessageSink& sink, platform::Clock& clock);
    CheckerHardware(const CheckerHardware&) = delete;
    CheckerHardware& operator=(const CheckerHardware&) = delete;

    hw::D2XXUnit2devices ft;
    hw::D2xxI2C i2c;
    hw::I2cTransactions bus;
    hw::StvDemod demod;
    hw::TunerOps tuners;

    bool isOpen(hw::Channel ch) const { return i2c.channelOpen(ch); }
    void setOpen(hw::Channel ch, bool open) { i2c.setChannelOpen(ch, open); }

    // Each stops at the first failed write.
    bool InitSTV0903Registers() { return hw::InitSTV0903Registers(bus, demod.DemodAddress); }
    bool InitSTV0913Registers() { return hw::InitSTV0913Registers(bus, demod.DemodAddress); }
    bool InitSTV0910RegistersChecker() {
        return hw::WriteRegisterSequence(bus, demod.DemodAddress, CheckerSTV0910Sequence());
    }
    // The chip's default list, the checker's own for the STV0910.
    bool InitRegistersChecker(hw::DemodChip chip) {
        return chip == hw::DemodChip::STV0910 ? InitSTV0910RegistersChecker()
                                              : hw::WriteRegisterSequence(bus, demod.DemodAddress,
                                                                          hw::DefaultRegisterSequence(chip));
    }
};

}  // namespace checker
