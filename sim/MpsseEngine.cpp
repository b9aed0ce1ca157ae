#include "sim/MpsseEngine.h"

#include <algorithm>

namespace sim {

namespace {
constexpr std::uint8_t kBadCommandEcho = 0xFA;

// The data-shifting opcodes the chip's command table documents (MSB and LSB first, bytes and
// bits, out, in and both, on either edge), and 0x25 / 0x27 (whole bytes and bits in on the
// falling edge), which the two-phase buses of boxes in the field send and the chip takes.
bool knownShift(std::uint8_t op) {
    switch (op) {
        case 0x10: case 0x11: case 0x12: case 0x13:
        case 0x18: case 0x19: case 0x1A: case 0x1B:
        case 0x20: case 0x22: case 0x24: case 0x26:
        case 0x25: case 0x27:
        case 0x28: case 0x2A: case 0x2C: case 0x2E:
        case 0x31: case 0x33: case 0x34: case 0x36:
        case 0x39: case 0x3B: case 0x3C: case 0x3E:
            return true;
        default:
            return false;
    }
}
}  // namespace

MpsseEngine::MpsseEngine(I2cBus& bus) : bus_(bus) { applyBus(); }

void MpsseEngine::setInputLevels(std::uint8_t low, std::uint8_t high) {
    const std::uint8_t oldLow = levels(GpioPort::Low), oldHigh = levels(GpioPort::High);
    inputs_[0] = low;
    inputs_[1] = high;
    notify(oldLow, oldHigh);
}

std::uint8_t MpsseEngine::levels(GpioPort port) const {
    const int i = static_cast<int>(port);
    std::uint8_t v = static_cast<std::uint8_t>((latch_[i] & dir_[i]) | (inputs_[i] & ~dir_[i]));
    if (port == GpioPort::Low) {
        // SCL on bit 0; SDA out (bit 1) and SDA in (bit 2) are one wire on the board.
        v = static_cast<std::uint8_t>(v & ~0x07);
        if (bus_.scl()) v |= 0x01;
        if (bus_.sda()) v |= 0x06;
    }
    return v;
}

void MpsseEngine::notify(std::uint8_t oldLow, std::uint8_t oldHigh) {
    if (!observer_) return;
    const std::uint8_t newLow = levels(GpioPort::Low), newHigh = levels(GpioPort::High);
    if (newLow != oldLow) observer_(GpioPort::Low, oldLow, newLow);
    if (newHigh != oldHigh) observer_(GpioPort::High, oldHigh, newHigh);
}

void MpsseEngine::applyBus() {
    const bool scl = (dir_[0] & 0x01) ? (latch_[0] & 0x01) != 0 : true;
    bus_.setMasterLines(scl, (latch_[0] & 0x02) != 0, (dir_[0] & 0x02) != 0);
}

void MpsseEngine::setPins(GpioPort port, std::uint8_t value, std::uint8_t direction) {
    const std::uint8_t oldLow = levels(GpioPort::Low), oldHigh = levels(GpioPort::High);
    const int i = static_cast<int>(port);
    latch_[i] = value;
    dir_[i] = direction;
    if (port == GpioPort::Low) applyBus();
    notify(oldLow, oldHigh);
}

void MpsseEngine::toggleClock() {
    latch_[0] ^= 0x01;
    if (dir_[0] & 0x01) bus_.setMasterScl((latch_[0] & 0x01) != 0);
}

void MpsseEngine::setDataOut(bool bit, bool tms) {
    if (tms) {
        latch_[0] = static_cast<std::uint8_t>(bit ? (latch_[0] | 0x08) : (latch_[0] & ~0x08));
        return;
    }
    latch_[0] = static_cast<std::uint8_t>(bit ? (latch_[0] | 0x02) : (latch_[0] & ~0x02));
    if (dir_[0] & 0x02) bus_.setMasterSda(bit, true);
}

bool MpsseEngine::sampleIn() const {
    if (loopback_) return (latch_[0] & 0x02) != 0;
    return bus_.sda();
}

void MpsseEngine::reply(std::uint8_t b) {
    if (mute_) return;
    if (timed_) {
        timedReplies_.push_back({b, busyUntilNs_, kNever});
        return;
    }
    if (waiting_.empty()) waitingSince_ = now_;
    waiting_.push_back(b);
}

void MpsseEngine::sendNow() {
    if (timed_) {
        for (auto it = timedReplies_.rbegin(); it != timedReplies_.rend() && it->releaseNs == kNever; ++it)
            it->releaseNs = busyUntilNs_;
        return;
    }
    readable_.insert(readable_.end(), waiting_.begin(), waiting_.end());
    waiting_.clear();
}

double MpsseEngine::bitNanos() const {
    const double base = divideBy5_ ? 12e6 : 60e6;
    const double hz = base / ((1.0 + divisor_) * 2.0);
    return (threePhase_ ? 1.5 : 1.0) * 1e9 / hz;
}

// Clocks bits on TCK. The bit fields of the opcode: 0x01 data out on the falling edge (else
// rising), 0x04 data in on the falling edge (else rising), 0x08 LSB first, 0x10 data out, 0x20
// data in. A bit launched on an edge changes after the clock edge; a bit launched on the other
// edge is set before the clock moves. Data in on a rising edge is sampled just after it, on a
// falling edge just before it.
void MpsseEngine::clockSequence(std::uint8_t opcode, std::uint32_t bits, const std::uint8_t* out, bool wantIn,
                                bool tms) {
    const bool outNeg = opcode & 0x01;
    const bool inNeg = opcode & 0x04;
    const bool lsbFirst = (opcode & 0x08) || tms;
    const bool doOut = (opcode & 0x10) || tms;
    const bool doIn = (opcode & 0x20) && wantIn;
    const double bitNs = bitNanos();
    const std::int64_t startNs = busyUntilNs_;
    std::uint8_t acc = 0;
    std::uint32_t accBits = 0;
    for (std::uint32_t i = 0; i < bits; ++i) {
        bool outBit = false;
        if (doOut) {
            const std::uint8_t byte = out[tms ? 0 : i / 8];
            const std::uint32_t k = tms ? i : i % 8;
            outBit = lsbFirst ? ((byte >> k) & 1) != 0 : ((byte >> (7 - k)) & 1) != 0;
        }
        const bool firstRising = (latch_[0] & 0x01) == 0;
        const bool launchFirst = doOut && (outNeg ? !firstRising : firstRising);
        const bool sampleFirst = doIn && (inNeg ? !firstRising : firstRising);
        bool inBit = false;

        if (doOut && !launchFirst) setDataOut(outBit, tms);
        if (sampleFirst && !firstRising) inBit = sampleIn();
        toggleClock();
        if (sampleFirst && firstRising) inBit = sampleIn();
        if (launchFirst) setDataOut(outBit, tms);
        if (doIn && !sampleFirst && firstRising) inBit = sampleIn();  // second edge falls
        toggleClock();
        if (doIn && !sampleFirst && !firstRising) inBit = sampleIn();  // second edge rises
        busyUntilNs_ = startNs + static_cast<std::int64_t>(bitNs * (i + 1) + 0.5);

        if (doIn) {
            if (lsbFirst)
                acc = static_cast<std::uint8_t>((acc >> 1) | (inBit ? 0x80 : 0));
            else
                acc = static_cast<std::uint8_t>((acc << 1) | (inBit ? 1 : 0));
            if (++accBits == 8) {
                reply(acc);
                acc = 0;
                accBits = 0;
            }
        }
    }
    if (doIn && accBits > 0) reply(acc);
    clockingNs_ += busyUntilNs_ - startNs;
}

std::size_t MpsseEngine::execute(const std::uint8_t* p, std::size_t n) {
    const std::uint8_t op = p[0];
    auto bad = [&]() -> std::size_t {
        if (bad_.size() >= kBadOpcodesKept) bad_.erase(bad_.begin());
        bad_.push_back(op);
        reply(kBadCommandEcho);
        reply(op);
        sendNow();
        return 1;
    };
    if (op & 0x80) {
        switch (op) {
        case 0x80:
        case 0x82:
            if (n < 3) return 0;
            setPins(op == 0x80 ? GpioPort::Low : GpioPort::High, p[1], p[2]);
            return 3;
        case 0x81:
            reply(levels(GpioPort::Low));
            return 1;
        case 0x83:
            reply(levels(GpioPort::High));
            return 1;
        case 0x84:
            loopback_ = true;
            return 1;
        case 0x85:
            loopback_ = false;
            return 1;
        case 0x86:
            if (n < 3) return 0;
            divisor_ = static_cast<std::uint16_t>(p[1] | (p[2] << 8));
            return 3;
        case 0x87:
            sendNow();
            return 1;
        case 0x8A:
            divideBy5_ = false;
            return 1;
        case 0x8B:
            divideBy5_ = true;
            return 1;
        case 0x8C:
            threePhase_ = true;
            return 1;
        case 0x8D:
            threePhase_ = false;
            return 1;
        case 0x8E:  // clock (n + 1) bits, no data
            if (n < 2) return 0;
            clockSequence(0, (p[1] & 0x07) + 1u, nullptr, false, false);
            return 2;
        case 0x8F:  // clock (n + 1) bytes, no data
            if (n < 3) return 0;
            clockSequence(0, 8u * ((p[1] | (p[2] << 8)) + 1u), nullptr, false, false);
            return 3;
        case 0x96:
            adaptive_ = true;
            return 1;
        case 0x97:
            adaptive_ = false;
            return 1;
        default:
            return bad();
        }
    }
    if (op >= 0x40) {
        // TMS commands: bits of one byte out on TMS (LSB first), its bit 7 held on TDI.
        if (op != 0x4A && op != 0x4B && op != 0x6A && op != 0x6B && op != 0x6E && op != 0x6F) return bad();
        if (n < 3) return 0;
        setDataOut((p[2] & 0x80) != 0, false);
        clockSequence(op, (p[1] & 0x07) + 1u, p + 2, (op & 0x20) != 0, true);
        return 3;
    }
    if (!knownShift(op)) return bad();
    const bool bitMode = op & 0x02;
    const bool doOut = op & 0x10;
    const bool doIn = op & 0x20;
    if (bitMode) {
        const std::size_t need = doOut ? 3 : 2;
        if (n < need) return 0;
        clockSequence(op, (p[1] & 0x07) + 1u, doOut ? p + 2 : nullptr, doIn, false);
        return need;
    }
    if (n < 3) return 0;
    const std::size_t count = static_cast<std::size_t>(p[1] | (p[2] << 8)) + 1;
    const std::size_t need = 3 + (doOut ? count : 0);
    if (n < need) return 0;
    clockSequence(op, static_cast<std::uint32_t>(8 * count), doOut ? p + 3 : nullptr, doIn, false);
    return need;
}

void MpsseEngine::write(const std::uint8_t* data, std::size_t n, std::int64_t nowMicros) {
    available(nowMicros);  // replies of earlier writes whose latency ran out go first
    ++writes_;
    now_ = nowMicros;
    // An idle processor starts on the new commands now; a busy one when it is through the others.
    busyUntilNs_ = std::max(busyUntilNs_, nowMicros * 1000);
    partial_.insert(partial_.end(), data, data + n);
    std::size_t pos = 0;
    while (pos < partial_.size()) {
        const std::size_t used = execute(partial_.data() + pos, partial_.size() - pos);
        if (used == 0) break;  // the rest of this command comes with a later write
        pos += used;
    }
    partial_.erase(partial_.begin(), partial_.begin() + static_cast<std::ptrdiff_t>(pos));
}

std::size_t MpsseEngine::available(std::int64_t nowMicros) {
    if (timed_) return clocked(nowMicros);
    if (!waiting_.empty() && nowMicros - waitingSince_ >= static_cast<std::int64_t>(latencyMs_) * 1000) sendNow();
    return readable_.size();
}

std::size_t MpsseEngine::read(std::uint8_t* out, std::size_t n, std::int64_t nowMicros) {
    std::size_t k = 0;
    if (timed_) {
        const std::size_t ready = std::min(n, clocked(nowMicros));
        for (; k < ready; ++k) {
            out[k] = timedReplies_.front().byte;
            timedReplies_.pop_front();
        }
    } else {
        available(nowMicros);
        while (k < n && !readable_.empty()) {
            out[k++] = readable_.front();
            readable_.pop_front();
        }
    }
    if (k > 0) ++reads_;
    return k;
}

std::size_t MpsseEngine::clocked(std::int64_t nowMicros) const {
    const std::int64_t nowNs = nowMicros * 1000;
    // Replies are clocked in order: the ones ready form the front of the queue.
    std::size_t k = 0;
    while (k < timedReplies_.size() && timedReplies_[k].readyNs <= nowNs) ++k;
    return k;
}

bool MpsseEngine::released(std::int64_t nowMicros) const {
    return !timedReplies_.empty() && timedReplies_.front().releaseNs <= nowMicros * 1000;
}

std::int64_t MpsseEngine::nextReplyMicros(std::int64_t nowMicros, std::size_t fullPacket) const {
    const std::int64_t nowNs = nowMicros * 1000;
    std::int64_t next = kNever;
    if (!timedReplies_.empty() && timedReplies_.front().releaseNs != kNever && timedReplies_.front().releaseNs > nowNs)
        next = timedReplies_.front().releaseNs;
    if (fullPacket > 0 && timedReplies_.size() >= fullPacket && timedReplies_[fullPacket - 1].readyNs > nowNs)
        next = std::min(next, timedReplies_[fullPacket - 1].readyNs);
    return next == kNever ? kNever : (next + 999) / 1000;
}

void MpsseEngine::purgeRx() {
    waiting_.clear();
    readable_.clear();
    timedReplies_.clear();
}

void MpsseEngine::purgeTx() { partial_.clear(); }

void MpsseEngine::resetCommandState() { partial_.clear(); }

void MpsseEngine::powerOn() {
    const std::uint8_t oldLow = levels(GpioPort::Low), oldHigh = levels(GpioPort::High);
    latch_[0] = latch_[1] = 0;
    dir_[0] = dir_[1] = 0;
    divisor_ = 0;
    divideBy5_ = true;
    threePhase_ = false;
    adaptive_ = false;
    loopback_ = false;
    latencyMs_ = 16;
    partial_.clear();
    purgeRx();
    busyUntilNs_ = 0;
    bad_.clear();
    applyBus();
    notify(oldLow, oldHigh);
}

}  // namespace sim
