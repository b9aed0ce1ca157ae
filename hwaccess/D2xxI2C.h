// The MPSSE I2C master and GPIO lines of one FTDI channel.
//
// One engine drives one bus: the NIM bus on channel A of the receiver, scanner and checker, and
// in the tester also the external bus on channel C (a second instance sharing the clock divisor
// and the channel flags through an I2cBridgeState). What differs between the buses and builds is
// an I2cProfile: the data clocking, the clock-in opcodes, the line directions, the START timing,
// the GPIO values of the set-up and of the NIM reset pulse, and how a demodulator data byte is
// read.
//
// Commands are gathered in the channel's command buffer (the command queue) and leave in one USB
// write per flush. Every wait for a reply is bounded by kReplyTimeoutMicros on the injected clock:
// a box that stops answering fails the transaction in progress; the first loss shows one message
// and further losses stay quiet until the box answers again.
//
// Queued transactions. Run live, each written byte costs a USB round trip for its acknowledge.
// A transaction (or several with no decision between them) is therefore first run speculatively:
// the bus primitives queue exactly the commands of a live run in which every byte is
// acknowledged (without the send-immediate of each byte), note every call as a Step, and
// Exchange() sends the whole queue with one send-immediate at its end and takes all replies at
// once: one USB write and one read. When every acknowledge came, the transaction is done and the
// bus saw the bytes of a live run. When a byte was refused, the transaction runs again in replay:
// the calls that match the noted steps take their noted results without touching the bus, up to
// the first call that differs (the next try of the refused byte); from there the run is live, byte
// by byte, with the retry rules of the transaction. The speculative run ended with the attempt's
// STOP, so a retried data byte goes to an idle bus that no START has opened (no chip takes it,
// as a chip that refused a byte takes nothing more until the next START), and a retried address
// starts with its START as always. A wait inside a transaction is for a chip, so what is queued
// goes out (and its acknowledges come back) before the wait begins.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "hwaccess/D2XXUnit2devices.h"
#include "platform/Clock.h"

namespace hw {

struct I2cProfile {
    const char* name = "three-phase";
    // The bridge channel the bus runs on (A for the NIM bus, C for the tester's external bus).
    Channel channel = Channel::A;

    // Set-up bytes after the synchronisation: data clocking (0x8C three-phase on, 0x8D off),
    // the low byte (value, direction) and the high byte (value, direction).
    std::uint8_t dataClocking = 0x8C;
    std::uint8_t initLowValue = 0x03;
    std::uint8_t initLowDirection = 0x33;
    std::uint8_t initHighValue = 0x6F;
    std::uint8_t initHighDirection = 0xF1;

    // Low-byte directions: both lines driven (START, STOP, SDA driven for data), both released at
    // the end of STOP, SDA released to read a bit or byte, SDA driven again after it.
    std::uint8_t dirDrive = 0x33;
    std::uint8_t dirReleaseAll = 0x30;
    std::uint8_t dirReadRelease = 0x31;
    std::uint8_t dirReadDrive = 0x33;

    // START: false = lines high 4 times, SDA low 4 times, SCL low once; true = repetitions from
    // the clock divisor: (d / 29) + 1, (d / 14) + 1 and (d / 14) + 1.
    bool startTimingFromDivisor = false;

    // Clock-in opcodes for whole bytes and for bits (rising edge 0x20 / 0x22, falling 0x25 / 0x27).
    std::uint8_t clockInBytes = 0x20;
    std::uint8_t clockInBits = 0x22;
    // A clock-in of n > 1 bits ends with a bit command for (n - 1) mod 8 even when that is 0
    // (n = 9 gives 9 clocks). Without it n = 9 gives the whole byte only (8 clocks).
    bool clockInAlwaysEndsWithBits = true;

    // Demodulator data bytes: true = eight-bit read followed by the master's 0 acknowledge bit;
    // false = whole-byte read whose acknowledge slot is clocked by the STOP (or by an explicit
    // 0 bit between the bytes of a multi-byte read).
    bool eightBitRead = true;

    // High GPIO byte: direction of every write, and the values of the NIM reset pulse.
    std::uint8_t highDirection = 0xF1;
    std::uint8_t resetPulseLow = 0x6E;
    std::uint8_t resetPulseHigh = 0x6F;

    // Plain messages shown when a byte is written on a closed bus (empty: silent).
    std::string msgClockOutFailed;
    std::string msgClockInFailed;

    // The receiver's bus.
    static I2cProfile ThreePhase();
    // The scanner's and the checker's bus.
    static I2cProfile TwoPhase();
    // The tester's NIM bus on channel A and its external bus on channel C.
    static I2cProfile TesterNim();
    static I2cProfile TesterExternal();
};

// What the engines of one box share: the open flags of the four channels (set by the window when
// FT_Open succeeded) and the one clock-divisor word.
struct I2cBridgeState {
    std::array<std::atomic<bool>, kChannelCount> open{};
    std::atomic<std::uint16_t> clockDivisor{0};
};

class D2xxI2C {
public:
    // Bound of every wait for a reply of the MPSSE engine.
    static constexpr std::int64_t kReplyTimeoutMicros = 250000;
    // Pause between two polls of the receive queue.
    static constexpr std::int64_t kPollMicros = 50;
    // The queue is the channel's command buffer: room for a few dozen queued transactions.
    static constexpr std::uint32_t kQueueSize = D2XXUnit2devices::kCommandBufferSize;

    // An engine with bridge state of its own.
    D2xxI2C(D2XXUnit2devices& ft, platform::Clock& clock, I2cProfile profile);
    // An engine sharing the channel flags and clock divisor with other engines of the box.
    D2xxI2C(D2XXUnit2devices& ft, platform::Clock& clock, I2cProfile profile, I2cBridgeState& shared);
    D2xxI2C(const D2xxI2C&) = delete;
    D2xxI2C& operator=(const D2xxI2C&) = delete;

    const I2cProfile& profile() const { return profile_; }
    D2XXUnit2devices& ft() { return ft_; }
    platform::Clock& clock() { return clock_; }
    I2cBridgeState& bridge() { return *bridge_; }

    // Channel open flags (set by whoever opened the channel).
    void setChannelOpen(Channel ch, bool open) { bridge_->open[static_cast<int>(ch)].store(open); }
    bool channelOpen(Channel ch) const { return bridge_->open[static_cast<int>(ch)].load(); }
    bool busOpen() const { return channelOpen(profile_.channel); }
    // Closes the channel when its flag is set; clears the flag.
    void CloseChannelIfOpen(Channel ch);
    void CloseChannelAIfOpen() { CloseChannelIfOpen(Channel::A); }
    void CloseChannelBIfOpen() { CloseChannelIfOpen(Channel::B); }

    // Clock divisor sent by the set-up (and read by a divisor-timed START).
    void setClockDivisor(std::uint16_t d) { bridge_->clockDivisor.store(d); }
    std::uint16_t clockDivisor() const { return bridge_->clockDivisor.load(); }

    // The value last driven on the low GPIO byte (bit 0 SCL, bit 1 SDA, bits 4-7 GPIO lines).
    std::uint8_t lowByteState() const { return lowState_; }
    // Clears bits of that value; the next command that drives the low byte carries the change.
    void clearLowByteBits(std::uint8_t mask) { lowState_ = static_cast<std::uint8_t>(lowState_ & ~mask); }
    // The last reply handed over by ReadMPSSEReply (first two bytes collected).
    const std::array<std::uint8_t, 2>& reply() const { return reply_; }

    // ---- Command queue ----
    // Appends b; a byte that does not fit marks the queue overflowed and the next flush drops the
    // whole queue and fails (a truncated command stream would desynchronise the engine).
    void QueueMPSSEByte(std::uint8_t b);
    std::uint32_t queueLength() const { return queueLength_; }
    // Drops whatever is queued and not yet flushed.
    void ClearMPSSEQueue();
    // Writes the first n queued bytes; the queue keeps what was not written (a partial write is
    // never re-sent from the start). True when all n bytes left.
    bool FlushMPSSECommands(std::uint32_t n);
    bool FlushMPSSECommands() { return FlushMPSSECommands(queueLength_); }
    // Collects the reply to a read of nBits bits (at least one byte); false when none arrived
    // within the bound or the channel failed. The first byte collected is reply()[0].
    bool ReadMPSSEReply(int nBits);
    // Collects `need` reply bytes into out (room for need bytes); everything waiting is read, what
    // comes beyond `need` in the same read is dropped. False when they did not all arrive within
    // the bound or the channel failed.
    bool CollectReplies(std::uint8_t* out, std::uint32_t need);
    // Bad-command synchronisation (0xAA, then 0xAB answered by 0xFA 0xAB); bounded.
    bool SyncMPSSE();

    // ---- Set-up ----
    // Channel reset and MPSSE set-up with the profile's clocking and GPIO values.
    bool InitI2CMaster();
    // The scanner's and checker's name for the same set-up (the profile decides the clocking).
    bool InitI2CMasterTwoPhase() { return InitI2CMaster(); }

    // ---- Bus primitives (false and nothing queued while the bus's channel is not open) ----
    bool I2CStart();
    bool I2CStop();
    bool I2CClockBitsOut(int n, const std::uint8_t* data);
    bool I2CClockBitsOut(int n, std::uint8_t data) { return I2CClockBitsOut(n, &data); }
    bool I2CClockBitsIn(int n);
    bool I2CClockBitsInTwoPhase(int n) { return I2CClockBitsIn(n); }
    // Writes b and reads the slave's acknowledge; true when acknowledged.
    bool I2CWriteByteAck(std::uint8_t b);
    bool I2CWriteByteAckTwoPhase(std::uint8_t b) { return I2CWriteByteAck(b); }
    // Eight bits in, then the master's acknowledge bit (0 = acknowledge, more bytes wanted; 1 =
    // not acknowledged, the last byte of a read); true when the byte arrived.
    bool I2CReadByte(std::uint8_t& out, bool ack = true);
    // One whole byte in, acknowledge slot left to the caller; true when the byte arrived.
    bool I2CReadByteAndAck(std::uint8_t& out);

    // ---- GPIO ----
    // NIM reset (high byte bit 0) low for 10 ms; under the bus lock. False when the channel is
    // not open or a write failed.
    bool PulseNIMReset();
    // Pin levels of the high / low GPIO byte; under the bus lock. False when no reply came.
    bool ReadGPIOHigh(std::uint8_t& value);
    bool ReadGPIOLow(std::uint8_t& value);
    // Read-modify-write of the high byte: flag1 takes bits 5 and 6 (stream LEDs) from value,
    // flag2 bits 4 and 7 (LNB supply), both flags bits 4 to 7, neither the whole value. Under the
    // bus lock; nothing is written when the current byte could not be read.
    bool SetGPIOHighBits(std::uint8_t value, bool flag1, bool flag2);
    // Upper nibble of the low byte from value, bits 0-3 kept; under the bus lock.
    bool SetGPIOLowNibble(std::uint8_t value);

    // Wait on the injected clock (it sleeps); false when the high-resolution counter did not serve
    // it. Any thread, no lock.
    bool WaitMicroseconds(std::int64_t us) { return clock_.waitMicroseconds(us); }
    // The same wait inside a transaction (the caller holds the bus lock): in a speculative run,
    // what is queued goes out (and is answered) first, since the wait is for a chip.
    bool TransactionWait(std::int64_t us);

    // ---- Queued transactions (under the bus lock) ----
    // Starts a speculative run with an empty queue and no steps.
    void BeginSpeculation();
    // Speculative run: sends what is queued (one write, one send-immediate at its end) and takes
    // all its replies (one read); false once a byte of the run was refused or the box did not
    // answer, and from then on every primitive of the run fails at once without touching the bus.
    // Live run and replay: nothing to do, true.
    bool Exchange();
    // Ends the speculative run after a last Exchange(); the engine is live again. True when every
    // byte of the run was acknowledged and every reply came: the reads' bytes are then in place.
    bool EndSpeculation();
    // The same without putting any read byte in place (a batch takes those of the transactions
    // that went through with CommitReads).
    bool FinishSpeculation();
    // Steps of the speculative run so far (a batch notes where each transaction's steps begin).
    std::size_t SpeculatedSteps() const { return steps_.size(); }
    // True when every byte among steps [from, to) was acknowledged (after the exchange).
    bool StepsAcknowledged(std::size_t from, std::size_t to) const;
    // Puts the bytes read by steps [from, to) where their reads asked.
    void CommitReads(std::size_t from, std::size_t to);
    // Where a batch stands in a speculative run, to take back a transaction that did not fit.
    struct SpeculationPoint {
        std::uint32_t queueLength = 0, mark = 0, replies = 0;
        std::size_t steps = 0;
        std::uint8_t lowState = 0;
    };
    SpeculationPoint Point() const { return {queueLength_, mark_, pendingReplies_, steps_.size(), lowState_}; }
    // True when the queue of the speculative run outgrew the command buffer.
    bool QueueOverflowed() const { return queueOverflow_; }
    // Takes back everything queued and noted since p (nothing of it has left).
    void Rewind(const SpeculationPoint& p);
    // Replays steps [from, to) of the last speculative run: calls that match them take their
    // results without touching the bus; the first call that does not goes live, as does every
    // call after it. EndReplay() makes the engine live in any case.
    void BeginReplay(std::size_t from, std::size_t to);
    void EndReplay() { mode_ = Mode::Live; }

    // ---- Bus lock ----
    // Holds the bus lock for one transaction. Inside it, transactionAborted() tells the retry
    // loops that the box stopped answering and the rest of the transaction must not be tried.
    class BusTransaction {
    public:
        explicit BusTransaction(D2xxI2C& engine);
        ~BusTransaction();
        BusTransaction(const BusTransaction&) = delete;
        BusTransaction& operator=(const BusTransaction&) = delete;

    private:
        D2xxI2C& engine_;
        std::unique_lock<std::mutex> lock_;
    };
    bool transactionAborted() const { return aborted_ || (mode_ == Mode::Speculate && specFailed_); }
    // True after a reply was lost, until the box answers again.
    bool boxLost() const { return lost_; }

private:
    enum class Mode { Live, Speculate, Replay };
    // One call of a bus primitive in a speculative run.
    struct Step {
        enum class Kind : std::uint8_t { Start, Stop, Write, Read, ReadWhole, BitsOut, Wait };
        Kind kind = Kind::Start;
        std::uint8_t byte = 0;         // Write: the byte; Read: the master's acknowledge; BitsOut: the bits
        std::int64_t count = 0;        // BitsOut: number of bits; Wait: microseconds
        std::int32_t reply = -1;       // its reply byte in the exchange, -1 for none
        std::uint8_t* out = nullptr;   // Read, ReadWhole: where the byte goes
        bool result = true;            // Write: acknowledged; Wait: what the wait reported
        std::uint8_t data = 0;         // Read, ReadWhole: the byte that came
    };
    bool speculating() const { return mode_ == Mode::Speculate; }
    // A speculative run that already failed: the primitives do nothing more.
    bool speculationDead() const { return mode_ == Mode::Speculate && specFailed_; }
    // Replay: the noted step this call stands for, or nullptr (then the engine is live).
    const Step* replayed(Step::Kind kind, std::uint8_t byte = 0, std::int64_t count = 0);
    void note(Step step);
    // Live: the send-immediate that makes the bridge answer at once. Speculative: nothing (one
    // goes at the end of the exchange).
    void queueSendImmediate();
    // Speculative: what is queued so far leaves with the exchange (a START or STOP that follows
    // no longer drops it).
    void commitQueued() {
        if (speculating()) mark_ = queueLength_;
    }
    // What a START or STOP (or an emptied queue) drops: everything unsent when live, the part
    // after the last committed command while speculating.
    void dropUncommitted();
    std::uint32_t sendQueued(std::uint32_t n);  // writes the first n queued bytes; returns those sent

    bool readGPIO(std::uint8_t opcode, std::uint8_t& value);  // lock held by the caller
    void queueLow(std::uint8_t direction);
    void failIO(bool timedOut);
    void replyArrived();
    void drainStaleReplies();
    // Reads and drops what waits on the channel; false when the status call fails.
    bool discardWaiting();
    bool queueStatus(std::uint32_t& count);
    std::uint32_t writeQueued(std::uint32_t n);
    std::uint32_t readChannel(std::uint32_t n);

    D2XXUnit2devices& ft_;
    platform::Clock& clock_;
    I2cProfile profile_;
    I2cBridgeState ownBridge_;
    I2cBridgeState* bridge_;

    std::uint32_t queueLength_ = 0;
    bool queueOverflow_ = false;
    std::uint8_t lowState_ = 0;
    std::array<std::uint8_t, 2> reply_{};

    Mode mode_ = Mode::Live;
    std::vector<Step> steps_;
    std::size_t exchanged_ = 0;           // steps whose replies are in
    std::uint32_t mark_ = 0;              // committed part of the queue (speculative run)
    std::uint32_t pendingReplies_ = 0;    // reply bytes queued but not yet exchanged
    bool specFailed_ = false;
    std::uint8_t exchangedLowState_ = 0;  // low-byte state after the last exchange
    std::size_t cursor_ = 0, replayEnd_ = 0;
    std::vector<std::uint8_t> replies_;

    std::mutex busLock_;
    bool aborted_ = false;       // this transaction lost the box
    bool lost_ = false;          // a reply was lost and none has arrived since
    bool drainPending_ = false;  // a late reply may still arrive and must not be taken as the next
};

}  // namespace hw
