// The objects of the hardware access that reach one box, created once per window over the injected
// FTDI library, message sink and clock: the channel wrapper, the I2C engine of the NIM bus (the
// receiver's three-phase profile unless a program names its own), its register transactions, the
// demodulator unit, the tuner operations and the front-panel display drivers.
#pragma once

#include "hwaccess/D2XXUnit2devices.h"
#include "hwaccess/D2xxI2C.h"
#include "hwaccess/I2cTransactions.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/displays/Digole.h"
#include "hwaccess/displays/Ssd1306.h"
#include "hwaccess/tuners/TunerOps.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/ftdi/FtdiLibrary.h"

namespace vortle::box {

struct BoxHardware {
    BoxHardware(platform::FtdiLibrary& library, platform::MessageSink& sink, platform::Clock& clock,
                const hw::I2cProfile& profile = hw::I2cProfile::ThreePhase())
        : ft(library, sink),
          i2c(ft, clock, profile),
          bus(i2c),
          demod(bus),
          tuners(demod),
          oled(bus, 0x78),
          digole(bus) {}

    hw::D2XXUnit2devices ft;
    hw::D2xxI2C i2c;
    hw::I2cTransactions bus;
    hw::StvDemod demod;
    hw::TunerOps tuners;
    hw::Ssd1306 oled;
    hw::DigoleDisplay digole;
};

}  // namespace vortle::box
