// A chip on a simulated I2C bus, seen at byte level. The pin-level bus (I2cBus) decodes the
// master's SDA/SCL edges into these calls and drives the acknowledge and data bits the chip
// answers with.
#pragma once

#include <cstdint>

namespace sim {

class I2cSlave {
public:
    virtual ~I2cSlave() = default;
    // After a START or repeated START: the address byte (7-bit address << 1 | R/W). Return true
    // to acknowledge it, which selects this chip until the next START or STOP.
    virtual bool addressed(std::uint8_t addressByte) = 0;
    // A byte the master wrote to the selected chip. Return true to acknowledge.
    virtual bool writeByte(std::uint8_t value) = 0;
    // The next byte the selected chip puts on the bus in a read.
    virtual std::uint8_t readByte() = 0;
    // The master's acknowledge bit after a read byte (true = ACK).
    virtual void masterAck(bool /*ack*/) {}
    // A STOP condition; every chip on the bus (selected or not) is told.
    virtual void stop() {}
    // For a chip with an I2C repeater: true while the repeater connects the bus behind it (the
    // chips whose scenario section says "behind = <this chip's id>" are then reachable).
    virtual bool repeaterOpen() const { return false; }
};

}  // namespace sim
