/*
 * Runs an I2C bus at pin level: the master's line changes become SCL and SDA edges, which edgeScl
 * and edgeSda hand to one Port per attached slave. Each Port is a small bit decoder that shifts in
 * bits on rising SCL, calls the slave's addressed, writeByte, readByte and masterAck at byte
 * boundaries, and sets pullLow, which sda() combines into the wire level. A separate monitor
 * decodes the same edges into the transaction log, whatever the slaves do. Connected functions are
 * polled on every edge, and a Port whose connection changed is reset to idle before it sees that
 * edge.
 */
#include "sim/I2cBus.h"

#include <algorithm>
#include <cstdio>

namespace sim {

// One slave's view of the bus: its own decoder, so that a slave behind a gate starts from idle
// when it is connected.
struct I2cBus::Port {
    // Idle waits for a START; Ignore, entered after a NACK, likewise waits for the next START or
    // STOP.
    enum class Mode { Idle, Receive, Transmit, Ignore };
    enum class Phase { Bits, Ack };

    I2cSlave* slave = nullptr;
    std::function<bool()> connected;
    bool wasConnected = true;
    bool connectedNow = true;  // snapshot for the event being dispatched

    Mode mode = Mode::Idle;
    Phase phase = Phase::Bits;
    bool addressPhase = false;
    bool readRequest = false;
    int bits = 0;
    std::uint8_t shift = 0;
    std::uint8_t txByte = 0;
    bool ack = false;
    // Set once the ninth rising edge has passed, so the following falling edge ends the
    // acknowledge bit.
    bool ackClocked = false;
    bool pullLow = false;

    // Releases SDA; used on STOP, on a connection change and on power cycle.
    void idle() {
        mode = Mode::Idle;
        phase = Phase::Bits;
        pullLow = false;
        bits = 0;
    }
    void start() {
        mode = Mode::Receive;
        phase = Phase::Bits;
        addressPhase = true;
        bits = 0;
        shift = 0;
        pullLow = false;
    }
    // Fetches the next byte and puts its bit 7 on SDA at once; called on the falling edge that
    // ends an ack, so the bit is settled before the next rising edge.
    void load() {
        txByte = slave->readByte();
        mode = Mode::Transmit;
        phase = Phase::Bits;
        bits = 0;
        pullLow = (txByte & 0x80) == 0;
    }
    // Receive samples data bits, the ninth edge only marking the ack as clocked; Transmit samples
    // the master's ack on its ninth edge (SDA low means ACK) and tells the slave either way.
    void rise(bool sda) {
        switch (mode) {
        case Mode::Receive:
            if (phase == Phase::Bits) {
                if (bits < 8) {
                    shift = static_cast<std::uint8_t>((shift << 1) | (sda ? 1 : 0));
                    ++bits;
                }
            } else {
                ackClocked = true;
            }
            break;
        case Mode::Transmit:
            if (phase == Phase::Ack) {
                ack = !sda;
                ackClocked = true;
                slave->masterAck(ack);
            }
            break;
        default:
            break;
        }
    }
    // The port changes SDA only here, after SCL falls, so its output never moves while SCL is high
    // and cannot fake a START or STOP.
    void fall() {
        switch (mode) {
        case Mode::Receive:
            if (phase == Phase::Bits) {
                if (bits == 8) {
                    if (addressPhase) {
                        // Bit 0 of the address byte is R/W, e.g. 0xD3 asks to read and 0xD2 to
                        // write.
                        readRequest = (shift & 1) != 0;
                        ack = slave->addressed(shift);
                    } else {
                        ack = slave->writeByte(shift);
                    }
                    phase = Phase::Ack;
                    ackClocked = false;
                    pullLow = ack;
                }
            } else if (ackClocked) {
                pullLow = false;
                if (!ack) {
                    mode = Mode::Ignore;
                } else if (addressPhase && readRequest) {
                    load();
                } else {
                    addressPhase = false;
                    phase = Phase::Bits;
                    bits = 0;
                    shift = 0;
                }
            }
            break;
        case Mode::Transmit:
            if (phase == Phase::Bits) {
                // bits counts bits already sent; after the fall ending bit k, bit 7-k goes out,
                // e.g. for 0xA5 the first fall puts out bit 6, a 0, so SDA is pulled low.
                ++bits;
                if (bits < 8) {
                    pullLow = ((txByte >> (7 - bits)) & 1) == 0;
                } else {
                    // After eight bits the slave releases SDA for the master's ack.
                    pullLow = false;
                    phase = Phase::Ack;
                    ackClocked = false;
                }
            } else if (ackClocked) {
                // On ACK the next byte is loaded right away; on NACK the read ends and SDA stays
                // released.
                if (ack) {
                    load();
                } else {
                    pullLow = false;
                    mode = Mode::Ignore;
                }
            }
            break;
        default:
            break;
        }
    }
};

std::string toString(const I2cEvent& event) {
    char buf[16];
    switch (event.kind) {
    case I2cEvent::Kind::Start:
        return "S";
    case I2cEvent::Kind::Stop:
        return "P";
    case I2cEvent::Kind::Address:
        std::snprintf(buf, sizeof buf, "@%02X%c", event.value, event.ack ? '+' : '-');
        return buf;
    case I2cEvent::Kind::Byte:
        std::snprintf(buf, sizeof buf, "%02X%c", event.value, event.ack ? '+' : '-');
        return buf;
    }
    return "?";
}

I2cBus::I2cBus() = default;
I2cBus::~I2cBus() = default;

void I2cBus::attach(I2cSlave* slave, std::function<bool()> connected) {
    if (!slave) return;
    auto port = std::make_unique<Port>();
    port->slave = slave;
    port->connected = std::move(connected);
    // Without a connected function the slave counts as always connected; the current state is
    // recorded so the first edge does not reset it.
    port->wasConnected = !port->connected || port->connected();
    ports_.push_back(std::move(port));
}

// Removing the Port also drops any low level it was putting on SDA.
void I2cBus::detach(I2cSlave* slave) {
    ports_.erase(std::remove_if(ports_.begin(), ports_.end(), [&](const auto& p) { return p->slave == slave; }),
                 ports_.end());
}

bool I2cBus::isConnected(Port& port) {
    const bool c = !port.connected || port.connected();
    if (c != port.wasConnected) {
        port.idle();  // cut off or newly joined: starts from idle
        port.wasConnected = c;
    }
    return c;
}

// A driven master wins outright (push-pull); released, the line is high unless a connected port
// pulls it low, checked here by calling connected directly without isConnected's reset.
bool I2cBus::sda() const {
    if (masterSdaDriven_) return masterSda_;
    for (const auto& p : ports_) {
        if (!p->pullLow) continue;
        if (p->connected && !p->connected()) continue;
        return false;
    }
    return true;
}

// With SCL falling first, a changed SDA lands in the low phase and is plain data; with SCL rising,
// SDA settles before the edge, so only an SDA change with SCL held high makes a START or STOP.
void I2cBus::setMasterLines(bool scl, bool sda, bool sdaDriven) {
    if (scl == masterScl_) {
        setMasterSda(sda, sdaDriven);
    } else if (!scl) {
        setMasterScl(false);
        setMasterSda(sda, sdaDriven);
    } else {
        setMasterSda(sda, sdaDriven);
        setMasterScl(true);
    }
}

void I2cBus::setMasterScl(bool level) {
    if (level == masterScl_) return;
    masterScl_ = level;
    edgeScl(level);
}

// A release is stored as level high; the edge is judged on the wire level before and after, so a
// slave pulling low can hide the master's change.
void I2cBus::setMasterSda(bool level, bool driven) {
    if (!driven) level = true;
    if (level == masterSda_ && driven == masterSdaDriven_) return;
    const bool before = sda();
    masterSda_ = level;
    masterSdaDriven_ = driven;
    const bool after = sda();
    if (before != after && masterScl_) edgeSda(after);
}

void I2cBus::edgeScl(bool rising) {
    // Connections are checked once per edge, so a port whose gate changed is reset before it sees
    // the edge.
    for (auto& p : ports_) p->connectedNow = isConnected(*p);
    if (rising) {
        // Sampled once before dispatch; rise() changes no pullLow, so the monitor and every port
        // see the same level.
        const bool level = sda();
        monitorRise();
        for (auto& p : ports_)
            if (p->connectedNow) p->rise(level);
    } else {
        for (auto& p : ports_)
            if (p->connectedNow) p->fall();
    }
}

void I2cBus::edgeSda(bool rising) {
    for (auto& p : ports_) p->connectedNow = isConnected(*p);
    // Every connected port restarts address decoding, whatever it was in the middle of.
    if (!rising) {  // START (or repeated START)
        logEvent({I2cEvent::Kind::Start, 0, false});
        monActive_ = true;
        monBits_ = 0;
        monShift_ = 0;
        monFirst_ = true;
        for (auto& p : ports_)
            if (p->connectedNow) p->start();
    } else {  // STOP
        // Counted even with logging off; only connected ports go idle and have their slaves'
        // stop() called.
        ++stops_;
        logEvent({I2cEvent::Kind::Stop, 0, false});
        monActive_ = false;
        for (auto& p : ports_) {
            if (!p->connectedNow) continue;
            p->idle();
            p->slave->stop();
        }
    }
}

// Eight rising edges make the byte and the ninth gives its ack (SDA low means acknowledged); the
// first byte after a START is logged as the address.
void I2cBus::monitorRise() {
    if (!monActive_) return;
    const bool level = sda();
    if (monBits_ < 8) {
        monShift_ = static_cast<std::uint8_t>((monShift_ << 1) | (level ? 1 : 0));
        ++monBits_;
        return;
    }
    logEvent({monFirst_ ? I2cEvent::Kind::Address : I2cEvent::Kind::Byte, monShift_, !level});
    monFirst_ = false;
    monBits_ = 0;
    monShift_ = 0;
}

void I2cBus::setLogLimit(std::size_t events) {
    // At least two entries are kept; lowering the limit drops the oldest entries at once.
    logLimit_ = std::max<std::size_t>(events, 2);
    if (log_.size() > logLimit_) log_.erase(log_.begin(), log_.end() - static_cast<std::ptrdiff_t>(logLimit_));
}

void I2cBus::logEvent(const I2cEvent& e) {
    if (!logging_) return;
    // When full, the older half goes in one erase, e.g. at the default 65536 the log falls to
    // 32768 and grows again, instead of shifting the vector on every event.
    if (log_.size() >= logLimit_) log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(log_.size() / 2));
    log_.push_back(e);
}

std::string I2cBus::logText() const {
    std::string out;
    for (const auto& e : log_) {
        if (!out.empty()) out += ' ';
        out += toString(e);
    }
    return out;
}

// Ports lose their decoding state but their slaves get no stop(); the monitor waits for the next
// START.
void I2cBus::resetSlaves() {
    for (auto& p : ports_) p->idle();
    monActive_ = false;
    monBits_ = 0;
}

}  // namespace sim
