// A pin-level I2C bus under the MPSSE interpreter. The master (the interpreter) sets the levels it
// lets SCL and SDA have; the bus decodes START and STOP (SDA edges while SCL is high), samples the
// master's bits on rising SCL edges as a slave does, and lets the selected slave drive SDA for its
// acknowledge bits and read data, changing its output only after falling SCL edges. Open drain
// for everything the master does not drive: a released SDA is low when any slave pulls it low.
// The bridge's pins are push-pull, though: while the master drives SDA (direction out) the line
// has the master's level, a slave pulling low included. That is what lets the STOP after an
// acknowledged last read byte through, when the slave already drives a 0 for its next byte.
// No clock stretching.
//
// A slave can be attached behind a gate (a repeater): it sees the bus only while its connected()
// function returns true; while disconnected it neither sees edges nor pulls SDA, and it starts
// again from idle (waiting for a START) when it is reconnected.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/I2cSlave.h"

namespace sim {

// One entry of the bus's transaction log, as the wire showed it.
struct I2cEvent {
    enum class Kind { Start, Address, Byte, Stop };
    Kind kind = Kind::Start;
    std::uint8_t value = 0;  // Address, Byte
    bool ack = false;        // Address, Byte: SDA was low in the ninth clock
    bool operator==(const I2cEvent&) const = default;
};

// "S", "P", "@D2+" (address byte, acknowledged), "12-" (byte, not acknowledged).
std::string toString(const I2cEvent& event);

class I2cBus {
public:
    I2cBus();
    ~I2cBus();
    I2cBus(const I2cBus&) = delete;
    I2cBus& operator=(const I2cBus&) = delete;

    // Attaches a slave (not owned). With a connected function, the slave is on the bus only while
    // it returns true (a chip behind a repeater).
    void attach(I2cSlave* slave, std::function<bool()> connected = {});
    void detach(I2cSlave* slave);

    // The master's side: SCL high or low; SDA driven (to level) or released (sdaDriven false,
    // level ignored). setMasterLines changes both as a master's pin write does: when SCL falls,
    // SCL changes before SDA; otherwise SDA changes before SCL (so a pin write never makes a
    // START or STOP out of a clock edge).
    void setMasterLines(bool scl, bool sda, bool sdaDriven = true);
    void setMasterScl(bool level);
    void setMasterSda(bool level, bool driven = true);
    bool masterScl() const { return masterScl_; }
    bool masterSdaDriven() const { return masterSdaDriven_; }

    // Wire levels.
    bool scl() const { return masterScl_; }
    bool sda() const;

    // Transaction log (on by default). It keeps the newest events only: once it holds the limit,
    // the older half goes, so a box that runs for hours keeps its memory.
    static constexpr std::size_t kDefaultLogLimit = 1u << 16;
    void setLogging(bool on) { logging_ = on; }
    void setLogLimit(std::size_t events);
    const std::vector<I2cEvent>& log() const { return log_; }
    // The log as text, entries joined by blanks, e.g. "S @D2+ F1+ 00+ S @D3+ 20- P".
    std::string logText() const;
    void clearLog() { log_.clear(); }
    // STOP conditions seen since the bus was made (each ends a transfer), log or no log.
    std::uint64_t stopCount() const { return stops_; }

    // Releases every slave's SDA and puts every slave and the monitor back to idle (power cycle).
    void resetSlaves();

private:
    struct Port;
    void edgeScl(bool rising);
    void edgeSda(bool rising);
    bool isConnected(Port& port);
    void monitorRise();

    bool masterScl_ = true;
    bool masterSda_ = true;
    bool masterSdaDriven_ = false;
    bool logging_ = true;
    std::size_t logLimit_ = kDefaultLogLimit;
    std::uint64_t stops_ = 0;
    void logEvent(const I2cEvent& e);
    std::vector<std::unique_ptr<Port>> ports_;
    std::vector<I2cEvent> log_;
    // Bus monitor for the log.
    bool monActive_ = false;
    int monBits_ = 0;
    std::uint8_t monShift_ = 0;
    bool monFirst_ = false;
};

}  // namespace sim
