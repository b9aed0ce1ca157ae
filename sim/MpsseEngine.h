// The MPSSE command interpreter of one bridge's channel A: GPIO pins of the low and high byte,
// the data-shifting commands clocking the pin-level I2C bus (TCK = low bit 0 = SCL, TDI = low
// bit 1 = SDA out, TDO = low bit 2 = SDA in; bits 1 and 2 are joined on the board), and the
// settings commands. Commands may straddle writes; an unknown opcode is answered with 0xFA and the
// opcode (at once). Other replies wait until a send-immediate (0x87) or until the latency timer
// has run out.
//
// Understood: the data-shifting opcodes of the chip's command table (0x10-0x13, 0x18-0x1B, 0x20,
// 0x22, 0x24, 0x26, 0x28, 0x2A, 0x2C, 0x2E, 0x31, 0x33, 0x34, 0x36, 0x39, 0x3B, 0x3C, 0x3E: bit 0 out
// on the falling edge, bit 1 bits instead of bytes, bit 2 in on the falling edge, bit 3 LSB first,
// bit 4 out, bit 5 in) and 0x25 / 0x27, which the two-phase buses send; the TMS commands 0x4A,
// 0x4B, 0x6A, 0x6B, 0x6E, 0x6F, 0x80-0x83 pins, 0x84/0x85 loopback, 0x86 divisor, 0x87, 0x8A/0x8B,
// 0x8C/0x8D, 0x8E/0x8F clocks without data, 0x96/0x97. Everything else, the waits on GPIO
// (0x88, 0x89, 0x94, 0x95, 0x9C, 0x9D) and drive-zero (0x9E) included, is a bad opcode here.
//
// Timing. Commands act on the pins as they are written (the pin order is what matters to the
// chips). Untimed (the simulated FTDI library), replies are there at once. Timed (the USB-level
// bridge), the processor works through the commands in order at the chip's pace: each clocking
// command takes its bits at the configured clock, 60 MHz (12 MHz with divide-by-5) / ((1 +
// divisor) x 2), each bit 1.5 times longer with three-phase clocking; pin, settings and reply
// commands take no time of their own. A reply byte is in the chip's buffer once its last bit is
// clocked, and a send-immediate releases what the buffer holds when the processor reaches it;
// sending the buffer up is then the bridge's business (packets, latency timer).
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "sim/I2cBus.h"

namespace sim {

enum class GpioPort { Low = 0, High = 1 };

class MpsseEngine {
public:
    // Called when the level of a pin byte changes (only output pins change on their own).
    using PinObserver = std::function<void(GpioPort port, std::uint8_t oldLevels, std::uint8_t newLevels)>;

    explicit MpsseEngine(I2cBus& bus);

    // Input levels of the pins while they are inputs (the board's straps and pull-ups).
    void setInputLevels(std::uint8_t low, std::uint8_t high);

    // Interprets command bytes written at time nowMicros.
    void write(const std::uint8_t* data, std::size_t n, std::int64_t nowMicros);
    // Moves replies whose latency has run out to the host side; returns the bytes readable.
    std::size_t available(std::int64_t nowMicros);
    std::size_t read(std::uint8_t* out, std::size_t n, std::int64_t nowMicros);

    void setLatencyMs(std::uint8_t ms) { latencyMs_ = ms; }

    // Timed: replies are clocked at the chip's pace (see above); read() and available() then give
    // the bytes clocked by the time asked.
    void setTimed(bool timed) { timed_ = timed; }
    bool timed() const { return timed_; }
    // Timed: reply bytes clocked by nowMicros (in the chip's buffer, not yet read).
    std::size_t clocked(std::int64_t nowMicros) const;
    // Timed: true when a send-immediate processed by nowMicros releases the buffer's first byte.
    bool released(std::int64_t nowMicros) const;
    // Timed: when the buffer next changes in a way the bridge acts on: a send-immediate reached,
    // or `fullPacket` bytes clocked. INT64_MAX when nothing is on its way.
    std::int64_t nextReplyMicros(std::int64_t nowMicros, std::size_t fullPacket) const;
    // The time the processor will have worked through everything written so far.
    std::int64_t busyUntilMicros() const { return (busyUntilNs_ + 999) / 1000; }
    // Time spent clocking bits on the bus, since the start or resetTraffic().
    std::int64_t clockingNanos() const { return clockingNs_.load(); }
    // One bit's duration at the configured clock.
    double bitNanos() const;
    void purgeRx();  // drops replies (waiting and readable)
    void purgeTx();  // drops an incomplete command
    // Leaves MPSSE mode or enters it afresh: incomplete command dropped; pins keep their state.
    void resetCommandState();
    // Power cycle: everything back to power-on (all pins inputs, settings cleared).
    void powerOn();

    // mute: commands still act on the pins but nothing is answered.
    void setMute(bool mute) { mute_ = mute; }
    bool mute() const { return mute_; }

    // Pin state. Output latch and direction (1 = output) as last written; levels as the pins are.
    std::uint8_t lowLatch() const { return latch_[0]; }
    std::uint8_t lowDirection() const { return dir_[0]; }
    std::uint8_t highLatch() const { return latch_[1]; }
    std::uint8_t highDirection() const { return dir_[1]; }
    std::uint8_t lowLevels() const { return levels(GpioPort::Low); }
    std::uint8_t highLevels() const { return levels(GpioPort::High); }
    std::uint8_t levels(GpioPort port) const;
    void setPinObserver(PinObserver observer) { observer_ = std::move(observer); }

    // Settings as last commanded.
    std::uint16_t divisor() const { return divisor_; }
    bool divideBy5() const { return divideBy5_; }
    bool threePhase() const { return threePhase_; }
    bool adaptive() const { return adaptive_; }
    bool loopback() const { return loopback_; }
    // Opcodes answered as bad, in order (the newest kBadOpcodesKept).
    static constexpr std::size_t kBadOpcodesKept = 256;
    const std::vector<std::uint8_t>& badOpcodes() const { return bad_; }

    // The host's traffic on the channel: writes taken, and reads that took reply bytes (each
    // such read ends a USB round trip).
    struct Traffic {
        std::uint64_t writes = 0;
        std::uint64_t reads = 0;
    };
    Traffic traffic() const { return {writes_.load(), reads_.load()}; }
    void resetTraffic() {
        writes_ = 0;
        reads_ = 0;
        clockingNs_ = 0;
    }

private:
    std::size_t execute(const std::uint8_t* p, std::size_t n);  // 0 = incomplete
    void setPins(GpioPort port, std::uint8_t value, std::uint8_t direction);
    void applyBus();
    // Clocks bits; with wantIn, each byte read (and a last partial one) becomes a reply as it ends.
    void clockSequence(std::uint8_t opcode, std::uint32_t bits, const std::uint8_t* out, bool wantIn, bool tms);
    void toggleClock();
    bool sampleIn() const;
    void setDataOut(bool bit, bool tms);
    void reply(std::uint8_t b);
    void sendNow();
    void notify(std::uint8_t oldLow, std::uint8_t oldHigh);

    I2cBus& bus_;
    std::uint8_t latch_[2] = {0, 0};
    std::uint8_t dir_[2] = {0, 0};
    std::uint8_t inputs_[2] = {0xFF, 0xFF};
    std::uint16_t divisor_ = 0;
    bool divideBy5_ = true;
    bool threePhase_ = false;
    bool adaptive_ = false;
    bool loopback_ = false;
    bool mute_ = false;
    std::uint8_t latencyMs_ = 16;
    std::vector<std::uint8_t> partial_;
    std::deque<std::uint8_t> waiting_;   // replies not yet sent to the host
    std::int64_t waitingSince_ = 0;
    std::deque<std::uint8_t> readable_;  // replies the host can read
    std::int64_t now_ = 0;
    // Timed: the replies in order, with when each is clocked and when a send-immediate released it.
    struct TimedReply {
        std::uint8_t byte;
        std::int64_t readyNs;
        std::int64_t releaseNs;
    };
    static constexpr std::int64_t kNever = INT64_MAX;
    bool timed_ = false;
    std::deque<TimedReply> timedReplies_;
    std::int64_t busyUntilNs_ = 0;  // the processor's own time: where it is in the commands
    std::atomic<std::int64_t> clockingNs_{0};
    std::vector<std::uint8_t> bad_;
    std::atomic<std::uint64_t> writes_{0};
    std::atomic<std::uint64_t> reads_{0};
    PinObserver observer_;
};

}  // namespace sim
