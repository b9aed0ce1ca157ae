// The register transactions on one I2C bus: demodulator register reads (1 to 4 registers) and
// writes with their retry rules, tuner and amplifier registers through the demodulator's
// repeater, block reads of the tuners that answer from their first register, and the display
// writes. Each holds the engine's bus lock for
// its whole length; a tuner access holds it from the repeater's opening to its closing, so no
// other thread's traffic comes between them. Each stops at once when the box stops answering.
// The engine's profile decides how the data bytes are clocked.
//
// Each transaction is queued whole and costs one USB round trip when every byte is acknowledged
// (see D2xxI2C); a tuner access costs three (the repeater's opening, whose acknowledges and wait
// come before any tuner traffic; the tuner transfer, whose retries need the repeater open; the
// closing), a display byte write two (its wait after the address). RunDemodTransfers puts a whole
// list of demodulator transactions into one round trip.
#pragma once

#include <cstdint>
#include <span>

#include "hwaccess/ChipBus.h"
#include "hwaccess/D2xxI2C.h"

namespace hw {

class I2cTransactions : public ChipBus {
public:
    // The demodulator's repeater register and the unit's repeater byte (bit 7 = tuner bus on).
    static constexpr std::uint16_t kRepeaterRegister = 0xF12A;
    static constexpr std::uint8_t kRepeaterByte = repeater::kClosed;

    // Retry limits.
    static constexpr int kReadAttempts = 26;
    static constexpr int kReadTries = 26;
    static constexpr int kWriteAttempts = 13;
    static constexpr int kTries = 11;
    static constexpr int kTunerAttempts = 11;

    explicit I2cTransactions(D2xxI2C& engine) : e_(engine) {}

    D2xxI2C& engine() { return e_; }

    bool ReadDemodRegister(std::uint8_t demod, std::uint16_t reg, std::uint8_t& value) override;
    bool ReadDemodRegister16(std::uint8_t demod, std::uint16_t reg, std::uint16_t& value) override;
    bool ReadDemodRegister24(std::uint8_t demod, std::uint16_t reg, std::uint8_t& v1, std::uint8_t& v2,
                             std::uint8_t& v3) override;
    bool ReadDemodRegister32(std::uint8_t demod, std::uint16_t reg, std::uint32_t& value) override;
    bool WriteDemodRegister(std::uint8_t demod, std::uint16_t reg, std::uint8_t value) override;
    // The transfers in order, queued together (as many as the command buffer holds per round
    // trip). When a byte of one is refused, that one runs again with its retry rules from the
    // refused byte on, and the ones after it (sent before the refusal was known) are queued anew,
    // unless it failed and the batch stops there.
    bool RunDemodTransfers(std::span<DemodTransfer> transfers,
                           AfterFailure after = AfterFailure::RunTheRest) override;

    bool WriteTunerRegister(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg, std::uint8_t value) override;
    // A data byte read "as the demodulator's" follows the profile (eight-bit read with
    // acknowledge, or whole-byte read tried up to 11 times); otherwise it is a whole-byte read.
    bool ReadTunerRegister(const RepeaterRead& via, std::uint8_t tuner, std::uint8_t reg,
                           std::uint8_t& value) override;
    bool ReadTunerBlock(const RepeaterRead& via, std::uint8_t tuner, std::uint8_t* values, int count) override;

    bool WriteI2CByte(std::uint8_t device, std::uint8_t value) override;
    bool WriteI2CByte2(std::uint8_t device, std::uint8_t control, std::uint8_t data) override;

    bool PulseNIMReset() override { return e_.PulseNIMReset(); }
    bool WaitMicroseconds(std::int64_t us) override { return e_.WaitMicroseconds(us); }

private:
    enum class DataRead { EightBit, WholeByte };
    // Runs body (the transaction's retry rules on the bus primitives) queued: speculatively, then,
    // when a byte was refused, in replay and live from the refused byte on. Caller holds the lock.
    template <class Body>
    bool transact(Body body);
    // One transfer of a batch, on the primitives.
    bool transferBody(DemodTransfer& t);
    bool readDemodRegisterBody(std::uint8_t demod, std::uint16_t reg, std::uint8_t& value);
    // Up to `tries` calls of step until it succeeds; stops early when the box is lost.
    template <class Step>
    bool tryStep(int tries, Step step);
    bool startAndAddress(std::uint8_t address);
    // The register write inside a transaction that the caller holds.
    bool writeDemod(std::uint8_t demod, std::uint16_t reg, std::uint8_t value);
    // Reads `count` consecutive registers from reg into out (one to four bytes).
    bool readDemodBlock(std::uint8_t demod, std::uint16_t reg, std::uint8_t* out, int count);
    bool readDataByte(DataRead how, std::uint8_t& out);
    bool writeDisplay(std::uint8_t device, const std::uint8_t* bytes, int count, bool waitAfterAddress);
    bool writeDisplayBody(std::uint8_t device, const std::uint8_t* bytes, int count, bool waitAfterAddress);

    D2xxI2C& e_;
};

}  // namespace hw
