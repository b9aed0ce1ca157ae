/*
 * Drives an I2C bus and GPIO pins through an FTDI MPSSE engine on one channel. Command bytes are
 * built in the channel's command buffer, flushed through the channel wrapper, and reply bytes are
 * polled back. An I2cProfile chooses the channel, the clock-in opcodes, pin values, direction
 * masks and messages. Each bus primitive either runs live, or between BeginSpeculation and
 * FinishSpeculation records a Step with a reply slot so that many bytes go out in one Exchange.
 * BeginReplay then hands back recorded results until a call differs. BusTransaction holds the bus
 * lock and resets abort and mode for each caller.
 */
#include "hwaccess/D2xxI2C.h"

#include <algorithm>
#include <cstring>

namespace hw {

namespace {

// MPSSE opcodes queued into the command stream. The set-low and set-high commands are each
// followed by a value byte and a direction byte, as queueLow shows.
constexpr std::uint8_t kSetLow = 0x80;
constexpr std::uint8_t kReadLow = 0x81;
constexpr std::uint8_t kSetHigh = 0x82;
constexpr std::uint8_t kReadHigh = 0x83;
constexpr std::uint8_t kClockBytesOut = 0x11;
constexpr std::uint8_t kClockBitsOut = 0x13;
constexpr std::uint8_t kSendImmediate = 0x87;
constexpr std::uint8_t kDivideBy5Off = 0x8A;
constexpr std::uint8_t kAdaptiveOff = 0x97;
constexpr std::uint8_t kClockDivisor = 0x86;
constexpr std::uint8_t kLoopbackOff = 0x85;
// SyncMPSSE sends these unknown opcodes and waits for the engine's answer to kBadCommand2:
// kBadCommandEcho followed by kBadCommand2.
constexpr std::uint8_t kBadCommand1 = 0xAA;
constexpr std::uint8_t kBadCommand2 = 0xAB;
constexpr std::uint8_t kBadCommandEcho = 0xFA;

// Bit masks within lowState_, the low pin byte: bit 0 is SCL and bit 1 is SDA.
constexpr std::uint8_t kScl = 0x01;
constexpr std::uint8_t kSda = 0x02;

// Keeps the channel wrapper's error boxes closed while the box is known to be lost, so that one
// lost box shows one message, not one per poll or per transaction.
class QuietWhile {
public:
    // restore_ is set only when quieting was asked for and display was on. A nested QuietWhile, or
    // display that was already off, is therefore left unchanged on destruction.
    QuietWhile(D2XXUnit2devices& ft, bool quiet) : ft_(ft), restore_(quiet && ft.errorDisplay()) {
        if (restore_) ft_.setErrorDisplay(false);
    }
    ~QuietWhile() {
        if (restore_) ft_.setErrorDisplay(true);
    }

private:
    D2XXUnit2devices& ft_;
    bool restore_;
};

}  // namespace

// The defaults in I2cProfile's declaration are the three-phase profile.
I2cProfile I2cProfile::ThreePhase() { return I2cProfile{}; }

// Only the clock-in opcodes, the data-clocking byte and the two read flags change; every other
// field keeps its default.
I2cProfile I2cProfile::TwoPhase() {
    I2cProfile p;
    p.name = "two-phase";
    p.dataClocking = 0x8D;
    p.clockInBytes = 0x25;
    p.clockInBits = 0x27;
    p.clockInAlwaysEndsWithBits = false;
    p.eightBitRead = false;
    return p;
}

// Built on TwoPhase. It changes the high-byte initial value and the reset pulse values, and sets
// the messages shown when a byte is written while the bus is closed.
I2cProfile I2cProfile::TesterNim() {
    I2cProfile p = TwoPhase();
    p.name = "tester NIM bus";
    p.initHighValue = 0x0F;
    p.resetPulseLow = 0x0E;
    p.resetPulseHigh = 0x0F;
    p.msgClockOutFailed = "pb scanoutA";
    p.msgClockInFailed = "pb scanInA";
    return p;
}

// Moves the engine to channel C with its own pin values and direction masks, and turns on START
// timing derived from the clock divisor.
I2cProfile I2cProfile::TesterExternal() {
    I2cProfile p = TwoPhase();
    p.name = "tester external bus";
    p.channel = Channel::C;
    p.initLowValue = 0x13;
    p.initLowDirection = 0x03;
    p.initHighValue = 0x0F;
    p.initHighDirection = 0x0F;
    p.dirDrive = 0x13;
    p.dirReleaseAll = 0x10;
    p.dirReadRelease = 0x01;
    p.dirReadDrive = 0x03;
    p.startTimingFromDivisor = true;
    p.highDirection = 0xFF;
    p.msgClockOutFailed = "pb scanoutC";
    p.msgClockInFailed = "pb scanInC";
    return p;
}

// bridge_ points at the engine's own ownBridge_. The other constructor points it at a caller's
// I2cBridgeState, which must then outlive the engine.
D2xxI2C::D2xxI2C(D2XXUnit2devices& ft, platform::Clock& clock, I2cProfile profile)
    : ft_(ft), clock_(clock), profile_(std::move(profile)), bridge_(&ownBridge_) {}

D2xxI2C::D2xxI2C(D2XXUnit2devices& ft, platform::Clock& clock, I2cProfile profile, I2cBridgeState& shared)
    : ft_(ft), clock_(clock), profile_(std::move(profile)), bridge_(&shared) {}

// The open flag is cleared even when no close was issued, so it always ends false.
void D2xxI2C::CloseChannelIfOpen(Channel ch) {
    if (channelOpen(ch)) ft_.CloseFTDevice(ch);
    setChannelOpen(ch, false);
}

// ---- Command queue ----

void D2xxI2C::QueueMPSSEByte(std::uint8_t b) {
    // A speculative run keeps room for the send-immediate that ends its exchange.
    if (queueLength_ >= (speculating() ? kQueueSize - 1 : kQueueSize)) {
        // The byte is dropped and only the flag is raised. FlushMPSSECommands and Exchange act on
        // the flag, so callers need not check every queued byte.
        queueOverflow_ = true;
        return;
    }
    ft_.commandBuffer(profile_.channel)[queueLength_++] = b;
}

// While speculating, only the uncommitted tail is dropped, so bytes already committed for the next
// exchange survive.
void D2xxI2C::ClearMPSSEQueue() {
    if (speculating()) {
        dropUncommitted();
        return;
    }
    queueLength_ = 0;
    queueOverflow_ = false;
}

// mark_ is the end of the committed part of the queue. Speculation cuts back to it; a live run
// empties the queue and clears the overflow flag.
void D2xxI2C::dropUncommitted() {
    if (speculating()) {
        queueLength_ = std::min(queueLength_, mark_);
    } else {
        queueLength_ = 0;
        queueOverflow_ = false;
    }
}

std::uint32_t D2xxI2C::writeQueued(std::uint32_t n) {
    // While lost_ is set, the wrapper's failure boxes stay closed for this write.
    QuietWhile quiet(ft_, lost_);
    return ft_.WriteFTBuffer(profile_.channel, ft_.commandBuffer(profile_.channel), n);
}

// Partial writes are retried, and the unsent rest is moved to the front because writeQueued always
// writes from the buffer's start. For example, with 300 bytes queued and 200 written, the
// remaining 100 move to the front and go out next. The result is below n only when a write moved
// nothing.
std::uint32_t D2xxI2C::sendQueued(std::uint32_t n) {
    n = std::min(n, queueLength_);
    std::uint8_t* buf = ft_.commandBuffer(profile_.channel);
    std::uint32_t sent = 0;
    while (sent < n) {
        const std::uint32_t w = writeQueued(n - sent);
        if (w == 0) break;
        sent += w;
        // What left is gone from the queue; the rest moves to the front for the next write.
        std::memmove(buf, buf + w, queueLength_ - w);
        queueLength_ -= w;
    }
    return sent;
}

bool D2xxI2C::FlushMPSSECommands(std::uint32_t n) {
    if (speculating()) {
        // Everything queued leaves with the exchange.
        commitQueued();
        return !specFailed_;
    }
    // An overflowed queue is never sent in part: all of it is discarded and the transaction is
    // marked aborted.
    if (queueOverflow_) {
        ClearMPSSEQueue();
        aborted_ = true;
        return false;
    }
    n = std::min(n, queueLength_);
    // A short write is an I/O failure, not a timeout, so failIO shows nothing itself; the wrapper
    // has already reported the failed call.
    if (sendQueued(n) < n) {
        failIO(false);
        return false;
    }
    return true;
}

// Returns false without touching count when the status query fails.
bool D2xxI2C::queueStatus(std::uint32_t& count) {
    QuietWhile quiet(ft_, lost_);
    if (ft_.GetFTQueueStatus(profile_.channel) != platform::FT_OK) return false;
    count = ft_.queueCount(profile_.channel);
    return true;
}

std::uint32_t D2xxI2C::readChannel(std::uint32_t n) {
    QuietWhile quiet(ft_, lost_);
    return ft_.ReadFTBuffer(profile_.channel, std::min(n, ft_.readBufferSize(profile_.channel)));
}

// Returns false when a status query or read fails. Returns true once the queue is empty, or when
// the deadline passes with bytes still waiting.
bool D2xxI2C::discardWaiting() {
    std::uint32_t count = 0;
    // Bounded: a channel that keeps producing cannot hold us here longer than a reply wait.
    const std::int64_t deadline = clock_.nowMicros() + kReplyTimeoutMicros;
    while (true) {
        if (!queueStatus(count)) return false;
        if (count == 0 || clock_.nowMicros() >= deadline) return true;
        if (readChannel(count) == 0) return false;
    }
}

// Every failure sets aborted_. Only the first failure after a reply sets lost_, and only a timeout
// shows a message, so a lost box gives one message. A timeout also sets drainPending_, so late
// replies are discarded when the next transaction starts.
void D2xxI2C::failIO(bool timedOut) {
    aborted_ = true;
    if (timedOut) drainPending_ = true;
    if (!lost_) {
        lost_ = true;
        // A failed channel call has already been reported by the wrapper; a silent engine has not.
        if (timedOut) {
            ft_.sink().show(std::string("No reply from the box on channel ") +
                                static_cast<char>('A' + static_cast<int>(profile_.channel)) +
                                " (I2C): the transfer was abandoned.",
                            platform::MessageKind::Error);
        }
    }
}

// Any complete reply clears lost_, so the next failure is reported again.
void D2xxI2C::replyArrived() { lost_ = false; }

void D2xxI2C::drainStaleReplies() {
    // Drains only after a timeout and only on an open bus. The flag is cleared before draining, so
    // a failed drain is not retried.
    if (!drainPending_ || !busOpen()) return;
    drainPending_ = false;
    discardWaiting();
}

// Bytes needed for nBits: m = nBits - 1, rounded up to whole bytes, at least 1. So 8 and 9 bits
// need one byte and 10 bits need two; 0 or 1 bit needs one. reply_ keeps at most two bytes, with
// 0xFF where none arrived.
bool D2xxI2C::ReadMPSSEReply(int nBits) {
    const int m = std::max(nBits, 1) - 1;
    const std::uint32_t need = std::max(1, m / 8 + (m % 8 > 0 ? 1 : 0));
    reply_ = {0xFF, 0xFF};
    std::vector<std::uint8_t> got(need, 0xFF);
    if (!CollectReplies(got.data(), need)) return false;
    reply_ = {got[0], need > 1 ? got[1] : std::uint8_t{0xFF}};
    return true;
}

// Polls the queue status until need bytes are in, sleeping kPollMicros after each empty poll. The
// deadline applies only while nothing is waiting. Bytes beyond need are read and thrown away, so
// collected can exceed need. A failed status query or read counts as an I/O failure; an expired
// deadline counts as a timeout.
bool D2xxI2C::CollectReplies(std::uint8_t* out, std::uint32_t need) {
    const std::int64_t deadline = clock_.nowMicros() + kReplyTimeoutMicros;
    std::uint32_t collected = 0;
    while (collected < need) {
        std::uint32_t waiting = 0;
        if (!queueStatus(waiting)) {
            failIO(false);
            return false;
        }
        if (waiting == 0) {
            if (clock_.nowMicros() >= deadline) {
                failIO(true);
                return false;
            }
            clock_.sleepMicros(kPollMicros);
            continue;
        }
        // Everything waiting is read, in pieces no larger than the read buffer; only the first
        // `need` bytes are kept.
        while (waiting > 0) {
            const std::uint32_t got = readChannel(waiting);
            if (got == 0) {
                failIO(false);
                return false;
            }
            const std::uint8_t* in = ft_.readBuffer(profile_.channel);
            for (std::uint32_t i = 0; i < got && collected + i < need; ++i) out[collected + i] = in[i];
            collected += got;
            // Subtracts at most waiting, so the count cannot wrap if a read returns more than was
            // waiting.
            waiting -= std::min(waiting, got);
        }
    }
    replyArrived();
    return true;
}

// Realigns the command stream with the engine's replies. Old replies are discarded, kBadCommand1
// is re-sent until anything answers, those answers are discarded, then kBadCommand2 is sent once
// and the input is scanned for its echo pair. One deadline covers the whole sync, and failures
// here do not call failIO.
bool D2xxI2C::SyncMPSSE() {
    const Channel ch = profile_.channel;
    std::uint32_t waiting = 0;
    if (!discardWaiting()) return false;

    const std::int64_t deadline = clock_.nowMicros() + kReplyTimeoutMicros;
    // Each probe starts from an empty queue, so nothing queued earlier leaves with it.
    auto sendOne = [&](std::uint8_t b) {
        ClearMPSSEQueue();
        QueueMPSSEByte(b);
        return FlushMPSSECommands();
    };

    // 0xAA until the engine answers (re-sent after every empty poll).
    if (!sendOne(kBadCommand1)) return false;
    while (true) {
        if (!queueStatus(waiting)) return false;
        if (waiting > 0) break;
        if (clock_.nowMicros() >= deadline) return false;
        clock_.sleepMicros(kPollMicros);
        if (!sendOne(kBadCommand1)) return false;
    }
    if (!discardWaiting()) return false;

    // 0xAB once; the answers to the repeated 0xAA may still be on their way, so we read until
    // 0xFA 0xAB shows up or the bound passes.
    if (!sendOne(kBadCommand2)) return false;
    std::uint8_t previous = 0;
    bool havePrevious = false;
    while (true) {
        if (!queueStatus(waiting)) return false;
        if (waiting == 0) {
            if (clock_.nowMicros() >= deadline) return false;
            clock_.sleepMicros(kPollMicros);
            continue;
        }
        while (waiting > 0) {
            const std::uint32_t got = readChannel(waiting);
            if (got == 0) return false;
            const std::uint8_t* in = ft_.readBuffer(ch);
            for (std::uint32_t i = 0; i < got; ++i) {
                // The echo pair may be split across two reads, which is why previous carries over
                // from one read to the next.
                if (havePrevious && previous == kBadCommandEcho && in[i] == kBadCommand2) {
                    replyArrived();
                    return true;
                }
                previous = in[i];
                havePrevious = true;
            }
            waiting -= std::min(waiting, got);
        }
    }
}

// ---- Set-up ----

bool D2xxI2C::InitI2CMaster() {
    const Channel ch = profile_.channel;
    // Both flags are cleared so set-up starts as for a fresh box. Only a latency failure gets an
    // extra plain message; the wrapper reports the other failed calls itself. The bit mode is
    // reset before MPSSE is selected, and sync must succeed before any command is queued.
    lost_ = false;
    drainPending_ = false;
    ft_.ResetFTDevice(ch);
    ft_.PurgeFTTx(ch);
    ft_.PurgeFTRx(ch);
    ft_.SetFTTimeouts(ch, 0, 1000);
    ft_.SetFTUSBParameters(ch, 64, 64);
    if (ft_.SetFTLatencyTimer(ch, 1) != platform::FT_OK)
        ft_.sink().show("set latency failed", platform::MessageKind::Plain);
    ft_.SetFTBitMode(ch, 0, platform::FT_BITMODE_RESET);
    ft_.SetFTBitMode(ch, 0, platform::FT_BITMODE_MPSSE);
    if (!SyncMPSSE()) return false;

    ClearMPSSEQueue();
    QueueMPSSEByte(kDivideBy5Off);
    QueueMPSSEByte(kAdaptiveOff);
    QueueMPSSEByte(profile_.dataClocking);
    // lowState_ takes the initial pin value, and every later queueLow starts from it.
    lowState_ = profile_.initLowValue;
    QueueMPSSEByte(kSetLow);
    QueueMPSSEByte(lowState_);
    QueueMPSSEByte(profile_.initLowDirection);
    QueueMPSSEByte(kSetHigh);
    QueueMPSSEByte(profile_.initHighValue);
    QueueMPSSEByte(profile_.initHighDirection);
    const std::uint16_t divisor = clockDivisor();
    QueueMPSSEByte(kClockDivisor);
    // The divisor goes out low byte first: 0x012C is queued as 0x2C, then 0x01.
    QueueMPSSEByte(static_cast<std::uint8_t>(divisor & 0xFF));
    QueueMPSSEByte(static_cast<std::uint8_t>(divisor >> 8));
    QueueMPSSEByte(kLoopbackOff);
    const bool ok = FlushMPSSECommands();
    // aborted_ is cleared whatever the flush gave; the flush result is returned instead.
    aborted_ = false;
    return ok;
}

// ---- Bus primitives ----

void D2xxI2C::queueLow(std::uint8_t direction) {
    // Three bytes per call: opcode, current lowState_ and the given direction. Repeating a call
    // holds that pin state for longer on the wire.
    QueueMPSSEByte(kSetLow);
    QueueMPSSEByte(lowState_);
    QueueMPSSEByte(direction);
}

bool D2xxI2C::I2CStart() {
    if (!busOpen() || speculationDead()) return false;
    if (const Step* s = replayed(Step::Kind::Start)) return s->result;
    dropUncommitted();
    // Each count is the number of queueLow repeats for that phase. With divisor timing, d = 290
    // gives high = 11, sdaLow = 21 and sclLow = 21.
    int high = 4, sdaLow = 4, sclLow = 1;
    if (profile_.startTimingFromDivisor) {
        const int d = clockDivisor();
        high = d / 29 + 1;
        sdaLow = d / 14 + 1;
        sclLow = d / 14 + 1;
    }
    // START: both lines high, then SDA falls while SCL is high, then both go low.
    lowState_ |= kScl | kSda;
    for (int i = 0; i < high; ++i) queueLow(profile_.dirDrive);
    lowState_ &= static_cast<std::uint8_t>(~kSda);
    for (int i = 0; i < sdaLow; ++i) queueLow(profile_.dirDrive);
    lowState_ &= static_cast<std::uint8_t>(~(kScl | kSda));
    for (int i = 0; i < sclLow; ++i) queueLow(profile_.dirDrive);
    // Nothing has left yet: a wait here would change nothing on the wire.
    commitQueued();
    // Recorded only while speculating, so a later replay can return the same result.
    note({Step::Kind::Start});
    return true;
}

bool D2xxI2C::I2CStop() {
    if (!busOpen() || speculationDead()) return false;
    if (const Step* s = replayed(Step::Kind::Stop)) return s->result;
    dropUncommitted();
    // STOP: SCL high with SDA low, then SDA rises while SCL is high, then dirReleaseAll releases
    // the pins.
    lowState_ = static_cast<std::uint8_t>((lowState_ | kScl) & ~kSda);
    for (int i = 0; i < 4; ++i) queueLow(profile_.dirDrive);
    lowState_ |= kSda;
    for (int i = 0; i < 4; ++i) queueLow(profile_.dirDrive);
    queueLow(profile_.dirReleaseAll);
    commitQueued();
    note({Step::Kind::Stop});
    return true;
}

// Only runs of up to 8 bits are recorded and replayed, keyed by data[0] and n. For n = 12: whole =
// 1 queues the bytes command with length 0,0 and data[0]; rest = 4 queues the bits command with 3
// and data[1]. data must hold (n + 7) / 8 bytes.
bool D2xxI2C::I2CClockBitsOut(int n, const std::uint8_t* data) {
    if (!busOpen() || n < 1 || speculationDead()) return false;
    // The bits of one byte are what the transactions clock this way (an acknowledge bit).
    if (n <= 8) {
        if (const Step* s = replayed(Step::Kind::BitsOut, data[0], n)) return s->result;
        if (speculating()) note({Step::Kind::BitsOut, data[0], n});
    }
    const int whole = n / 8;
    if (whole > 0) {
        QueueMPSSEByte(kClockBytesOut);
        QueueMPSSEByte(static_cast<std::uint8_t>((whole - 1) & 0xFF));
        QueueMPSSEByte(static_cast<std::uint8_t>(((whole - 1) >> 8) & 0xFF));
        for (int i = 0; i < whole; ++i) QueueMPSSEByte(data[i]);
    }
    const int rest = n % 8;
    if (rest > 0) {
        QueueMPSSEByte(kClockBitsOut);
        QueueMPSSEByte(static_cast<std::uint8_t>(rest - 1));
        QueueMPSSEByte(data[whole]);
    }
    return true;
}

// Length fields hold count minus one. n = 1 queues one bit with length 0. For n = 8, whole = 0 and
// rest = 7 queue eight bits. For n = 9, one byte is queued, plus a bits command with length 0 only
// when the profile's clockInAlwaysEndsWithBits is set.
bool D2xxI2C::I2CClockBitsIn(int n) {
    if (!busOpen() || n < 1) return false;
    if (n == 1) {
        QueueMPSSEByte(profile_.clockInBits);
        QueueMPSSEByte(0x00);
        return true;
    }
    const int whole = (n - 1) / 8;
    const int rest = (n - 1) % 8;
    if (whole > 0) {
        QueueMPSSEByte(profile_.clockInBytes);
        QueueMPSSEByte(static_cast<std::uint8_t>((whole - 1) & 0xFF));
        QueueMPSSEByte(static_cast<std::uint8_t>(((whole - 1) >> 8) & 0xFF));
    }
    if (rest > 0 || profile_.clockInAlwaysEndsWithBits) {
        QueueMPSSEByte(profile_.clockInBits);
        QueueMPSSEByte(static_cast<std::uint8_t>(rest));
    }
    return true;
}

// While speculating, Exchange appends one send-immediate for the whole batch, so none is queued
// per step.
void D2xxI2C::queueSendImmediate() {
    if (!speculating()) QueueMPSSEByte(kSendImmediate);
}

bool D2xxI2C::I2CWriteByteAck(std::uint8_t b) {
    if (!busOpen()) {
        // With nothing to clock there is no reply to wait for.
        if (!profile_.msgClockOutFailed.empty()) ft_.sink().show(profile_.msgClockOutFailed, platform::MessageKind::Plain);
        if (!profile_.msgClockInFailed.empty()) ft_.sink().show(profile_.msgClockInFailed, platform::MessageKind::Plain);
        return false;
    }
    if (speculationDead()) return false;
    if (const Step* s = replayed(Step::Kind::Write, b)) return s->result;
    // The byte, SDA released, the acknowledge bit in.
    QueueMPSSEByte(kClockBytesOut);
    QueueMPSSEByte(0x00);
    QueueMPSSEByte(0x00);
    QueueMPSSEByte(b);
    queueLow(profile_.dirReadRelease);
    // SDA is released so the slave can drive it, and one bit is clocked in. Bit 0 of that reply is
    // the acknowledge, low meaning acknowledged.
    I2CClockBitsIn(1);
    // The commands are committed and the step takes the next reply index. true is only
    // provisional: Exchange sets the real result from the reply.
    if (speculating()) {
        commitQueued();
        note({Step::Kind::Write, b, 0, static_cast<std::int32_t>(pendingReplies_++)});
        // Queued after the commit, so it stays in the uncommitted tail that the next START or STOP
        // drops.
        queueLow(profile_.dirReadDrive);
        return true;
    }
    queueSendImmediate();
    if (!FlushMPSSECommands()) return false;
    if (!ReadMPSSEReply(1)) return false;
    // SDA is driven again with the next flush, or this is dropped by a START or STOP.
    queueLow(profile_.dirReadDrive);
    return (reply_[0] & 0x01) == 0;
}

// Queues: release SDA, clock eight bits in, send immediately (live only), drive SDA, then clock
// out one acknowledge bit from the top bit (0x00 acknowledges, 0x80 does not), and release SDA
// again. On replay the ack choice must match the recorded byte.
bool D2xxI2C::I2CReadByte(std::uint8_t& out, bool ack) {
    if (!busOpen() || speculationDead()) return false;
    if (const Step* s = replayed(Step::Kind::Read, ack ? 1 : 0)) {
        // out is written only when the recorded step succeeded.
        if (s->result) out = s->data;
        return s->result;
    }
    queueLow(profile_.dirReadRelease);
    I2CClockBitsIn(8);
    queueSendImmediate();
    queueLow(profile_.dirReadDrive);
    const std::uint8_t bit = static_cast<std::uint8_t>(ack ? 0x00 : 0x80);
    QueueMPSSEByte(kClockBitsOut);
    QueueMPSSEByte(0x00);
    QueueMPSSEByte(bit);
    queueLow(profile_.dirReadRelease);
    if (speculating()) {
        commitQueued();
        note({Step::Kind::Read, static_cast<std::uint8_t>(ack ? 1 : 0), 0, static_cast<std::int32_t>(pendingReplies_++),
              &out});
        queueLow(profile_.dirReadDrive);
        return true;
    }
    // The acknowledge bit goes out in the same flush, before the data reply is read.
    if (!FlushMPSSECommands()) return false;
    if (!ReadMPSSEReply(8)) return false;
    out = reply_[0];
    queueLow(profile_.dirReadDrive);
    return true;
}

bool D2xxI2C::I2CReadByteAndAck(std::uint8_t& out) {
    if (!busOpen() || speculationDead()) return false;
    if (const Step* s = replayed(Step::Kind::ReadWhole)) {
        if (s->result) out = s->data;
        return s->result;
    }
    // ReadMPSSEReply(9) still asks for one byte, by the rounding in ReadMPSSEReply.
    queueLow(profile_.dirReadRelease);
    // One whole byte: 8 clocks; the acknowledge slot is the caller's.
    QueueMPSSEByte(profile_.clockInBytes);
    QueueMPSSEByte(0x00);
    QueueMPSSEByte(0x00);
    if (speculating()) {
        commitQueued();
        note({Step::Kind::ReadWhole, 0, 0, static_cast<std::int32_t>(pendingReplies_++), &out});
        queueLow(profile_.dirReadDrive);
        return true;
    }
    queueSendImmediate();
    if (!FlushMPSSECommands()) return false;
    if (!ReadMPSSEReply(9)) return false;
    out = reply_[0];
    queueLow(profile_.dirReadDrive);
    return true;
}

// ---- GPIO ----

bool D2xxI2C::PulseNIMReset() {
    // The bus lock is taken before the open check, so the check and both writes run under it.
    BusTransaction tx(*this);
    if (!busOpen()) return false;
    ClearMPSSEQueue();
    QueueMPSSEByte(kSetHigh);
    QueueMPSSEByte(profile_.resetPulseLow);
    QueueMPSSEByte(profile_.highDirection);
    bool ok = FlushMPSSECommands();
    // The reset line stays at resetPulseLow for 10000 µs between the two writes.
    WaitMicroseconds(10000);
    // The line goes high again even when the first write failed: never leave the NIM in reset.
    ClearMPSSEQueue();
    QueueMPSSEByte(kSetHigh);
    QueueMPSSEByte(profile_.resetPulseHigh);
    QueueMPSSEByte(profile_.highDirection);
    // The second flush is evaluated first so it always runs; ok is false when either flush failed.
    ok = FlushMPSSECommands() && ok;
    return ok;
}

// One pin byte: empty queue, read opcode, send immediately, flush, then a one-byte reply.
bool D2xxI2C::readGPIO(std::uint8_t opcode, std::uint8_t& value) {
    if (!busOpen()) return false;
    ClearMPSSEQueue();
    QueueMPSSEByte(opcode);
    // The bridge answers a pin read at once; the reply wait covers the time it takes.
    queueSendImmediate();
    if (!FlushMPSSECommands()) return false;
    if (!ReadMPSSEReply(8)) return false;
    value = reply_[0];
    return true;
}

bool D2xxI2C::ReadGPIOHigh(std::uint8_t& value) {
    BusTransaction tx(*this);
    return readGPIO(kReadHigh, value);
}

bool D2xxI2C::ReadGPIOLow(std::uint8_t& value) {
    BusTransaction tx(*this);
    return readGPIO(kReadLow, value);
}

bool D2xxI2C::SetGPIOHighBits(std::uint8_t value, bool flag1, bool flag2) {
    BusTransaction tx(*this);
    std::uint8_t current = 0;
    if (!readGPIO(kReadHigh, current)) return false;
    std::uint8_t keep = 0xFF;
    // With neither flag, value is written whole. flag1 takes bits 5 and 6 from value and flag2
    // bits 4 and 7; all other bits keep their current level. For current 0xFF, value 0x00 and
    // flag1 set, out is 0x9F.
    if (flag1) keep &= 0x9F;
    if (flag2) keep &= 0x6F;
    const std::uint8_t out =
        (flag1 || flag2) ? static_cast<std::uint8_t>((current & keep) | (value & ~keep)) : value;
    ClearMPSSEQueue();
    QueueMPSSEByte(kSetHigh);
    QueueMPSSEByte(out);
    QueueMPSSEByte(profile_.highDirection);
    const bool ok = FlushMPSSECommands();
    WaitMicroseconds(10000);
    return ok;
}

bool D2xxI2C::SetGPIOLowNibble(std::uint8_t value) {
    BusTransaction tx(*this);
    if (!busOpen()) return false;
    ClearMPSSEQueue();
    // The lower nibble of lowState_, which holds SCL and SDA, is kept and the upper nibble comes
    // from value. lowState_ 0x03 with value 0xA5 gives 0xA3.
    lowState_ = static_cast<std::uint8_t>((lowState_ & 0x0F) | (value & 0xF0));
    queueLow(profile_.dirDrive);
    const bool ok = FlushMPSSECommands();
    WaitMicroseconds(20000);
    return ok;
}

// A live run just waits. A speculative run first exchanges what is queued so the chip sees it
// before the wait, then records the wait. exchanged_ then moves past the wait, so later steps
// count from it.
bool D2xxI2C::TransactionWait(std::int64_t us) {
    if (speculationDead()) return false;
    if (const Step* s = replayed(Step::Kind::Wait, 0, us)) return s->result;
    if (!speculating()) return clock_.waitMicroseconds(us);
    // The wait is for a chip: what is queued goes out (and is answered) first.
    if (!Exchange()) return false;
    Step st{Step::Kind::Wait};
    st.count = us;
    st.result = clock_.waitMicroseconds(us);
    note(st);
    exchanged_ = steps_.size();
    return st.result;
}

// ---- Queued transactions ----

void D2xxI2C::note(Step step) {
    // Records nothing in Live or Replay mode.
    if (speculating()) steps_.push_back(step);
}

const D2xxI2C::Step* D2xxI2C::replayed(Step::Kind kind, std::uint8_t byte, std::int64_t count) {
    // A step matches only on kind, byte and count together, in recorded order. The returned
    // pointer stays valid only until steps_ changes.
    if (mode_ != Mode::Replay) return nullptr;
    if (cursor_ < replayEnd_) {
        const Step& s = steps_[cursor_];
        if (s.kind == kind && s.byte == byte && s.count == count) {
            ++cursor_;
            return &s;
        }
    }
    // The run leaves what the speculative run did: from here on it is live. That run ended with
    // its STOP (or before a wait): SCL goes low with SDA high, the state between two bytes, so a
    // retried data byte is clocked as in a live run, to an idle bus that no START has opened; a
    // START drops this again.
    mode_ = Mode::Live;
    lowState_ = static_cast<std::uint8_t>((lowState_ | kSda) & ~kScl);
    queueLow(profile_.dirDrive);
    return nullptr;
}

void D2xxI2C::BeginSpeculation() {
    // Mode is set to Live first so ClearMPSSEQueue empties the whole queue rather than cutting it
    // to mark_. The lowState_ snapshot is what an overflow rolls back to.
    mode_ = Mode::Live;
    ClearMPSSEQueue();
    mode_ = Mode::Speculate;
    steps_.clear();
    exchanged_ = 0;
    mark_ = 0;
    pendingReplies_ = 0;
    specFailed_ = false;
    exchangedLowState_ = lowState_;
}

// Cuts the queue back to mark_ and saves up to 16 tail bytes. It then appends a send-immediate
// when replies are due, sends, and collects one byte per pending reply. The replies go to the
// steps since the last exchange, and the saved tail is queued again. On failure every one of those
// steps gets result false.
bool D2xxI2C::Exchange() {
    if (!speculating()) return true;
    if (specFailed_) return false;
    if (queueOverflow_) {
        // Nothing of it has left: the steps since the last exchange never happened.
        queueLength_ = 0;
        queueOverflow_ = false;
        steps_.resize(exchanged_);
        pendingReplies_ = 0;
        lowState_ = exchangedLowState_;
        specFailed_ = true;
        return false;
    }
    // Only committed commands leave (a trailing re-drive of SDA would be dropped by the next
    // START or STOP, and waits for the next flush otherwise).
    const std::uint32_t tail = queueLength_ - std::min(queueLength_, mark_);
    std::uint8_t* buf = ft_.commandBuffer(profile_.channel);
    std::uint8_t tailBytes[16] = {};
    const std::uint32_t keep = std::min<std::uint32_t>(tail, sizeof tailBytes);
    std::memcpy(tailBytes, buf + mark_, keep);
    queueLength_ = mark_;
    const std::uint32_t expected = pendingReplies_;
    if (expected > 0) QueueMPSSEByte(kSendImmediate);
    const std::uint32_t n = queueLength_;
    bool ok = sendQueued(n) == n;
    if (!ok) failIO(false);
    replies_.assign(expected, 0xFF);
    if (ok && expected > 0) ok = CollectReplies(replies_.data(), expected);
    if (ok) replyArrived();
    queueLength_ = 0;
    mark_ = 0;
    pendingReplies_ = 0;
    for (std::size_t i = exchanged_; i < steps_.size(); ++i) {
        Step& s = steps_[i];
        if (!ok) {
            s.result = false;
            continue;
        }
        if (s.reply < 0) continue;
        const std::uint8_t r = replies_[static_cast<std::size_t>(s.reply)];
        // A write's reply carries its acknowledge in bit 0, and a refused byte fails the whole
        // speculation. A read's reply byte becomes the step's data.
        if (s.kind == Step::Kind::Write) {
            s.result = (r & 0x01) == 0;
            if (!s.result) specFailed_ = true;
        } else {
            s.data = r;
        }
        // Clearing the reply index keeps a later exchange from reading a slot for this step again.
        s.reply = -1;
    }
    exchanged_ = steps_.size();
    if (!ok) specFailed_ = true;
    // The uncommitted tail stays queued, as a live run keeps it for its next flush.
    for (std::uint32_t i = 0; i < keep; ++i) QueueMPSSEByte(tailBytes[i]);
    // The new snapshot is what the next overflow rolls back to.
    exchangedLowState_ = lowState_;
    return !specFailed_;
}

// Sends what is left, returns to Live, then empties the whole queue.
bool D2xxI2C::FinishSpeculation() {
    const bool ok = Exchange();
    mode_ = Mode::Live;
    ClearMPSSEQueue();
    return ok;
}

// Read results reach the callers' variables only when the whole speculation succeeded.
bool D2xxI2C::EndSpeculation() {
    const bool ok = FinishSpeculation();
    if (ok) CommitReads(0, steps_.size());
    return ok;
}

// False when any step in the range has not been answered yet or any write in it was refused.
bool D2xxI2C::StepsAcknowledged(std::size_t from, std::size_t to) const {
    if (to > exchanged_) return false;  // not all of them have been answered
    for (std::size_t i = from; i < to; ++i)
        if (steps_[i].kind == Step::Kind::Write && !steps_[i].result) return false;
    return true;
}

void D2xxI2C::CommitReads(std::size_t from, std::size_t to) {
    // The range is clipped to the answered steps. Only successful reads that have an out pointer
    // are copied, so those variables must still exist.
    to = std::min(to, exchanged_);
    for (std::size_t i = from; i < to; ++i) {
        const Step& s = steps_[i];
        if ((s.kind == Step::Kind::Read || s.kind == Step::Kind::ReadWhole) && s.out && s.result) *s.out = s.data;
    }
}

// The queue can only get shorter. Overflow is cleared, and the recorded steps and pin state go
// back to the saved point.
void D2xxI2C::Rewind(const SpeculationPoint& p) {
    queueLength_ = std::min(queueLength_, p.queueLength);
    queueOverflow_ = false;
    mark_ = p.mark;
    pendingReplies_ = p.replies;
    steps_.resize(std::min(steps_.size(), p.steps));
    lowState_ = p.lowState;
}

// The replay range is clipped to answered steps and the queue is emptied. Calls then take recorded
// results until one differs.
void D2xxI2C::BeginReplay(std::size_t from, std::size_t to) {
    mode_ = Mode::Replay;
    cursor_ = from;
    replayEnd_ = std::min(to, exchanged_);
    queueLength_ = 0;
    queueOverflow_ = false;
}

// ---- Bus lock ----

D2xxI2C::BusTransaction::BusTransaction(D2xxI2C& engine) : engine_(engine), lock_(engine.busLock_) {
    // Each transaction starts, with the lock held, with aborted_ cleared and live mode set, then
    // discards any replies left by a timeout.
    engine_.aborted_ = false;
    engine_.mode_ = Mode::Live;
    engine_.drainStaleReplies();
}

// Puts the mode back to Live so that a replay or speculation left open does not carry over to the
// next caller. The lock member is released after this body runs.
D2xxI2C::BusTransaction::~BusTransaction() { engine_.mode_ = Mode::Live; }

}  // namespace hw
