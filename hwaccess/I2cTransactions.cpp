#include "hwaccess/I2cTransactions.h"

#include <vector>

namespace hw {

namespace {
constexpr std::uint8_t kRepeaterOn = repeater::kOpen;
constexpr std::uint8_t kRepeaterOff = repeater::kClosed;
constexpr std::uint8_t hi(std::uint16_t r) { return static_cast<std::uint8_t>(r >> 8); }
constexpr std::uint8_t lo(std::uint16_t r) { return static_cast<std::uint8_t>(r & 0xFF); }
}  // namespace

template <class Step>
bool I2cTransactions::tryStep(int tries, Step step) {
    for (int i = 0; i < tries; ++i) {
        if (e_.transactionAborted()) return false;
        if (step()) return true;
    }
    return false;
}

bool I2cTransactions::startAndAddress(std::uint8_t address) {
    const bool started = e_.I2CStart();
    const bool acked = e_.I2CWriteByteAck(address);
    return started && acked;
}

template <class Body>
bool I2cTransactions::transact(Body body) {
    e_.BeginSpeculation();
    bool ok = body();
    if (e_.EndSpeculation() || e_.transactionAborted()) return ok && !e_.transactionAborted();
    e_.BeginReplay(0, e_.SpeculatedSteps());
    ok = body();
    e_.EndReplay();
    return ok;
}

bool I2cTransactions::readDataByte(DataRead how, std::uint8_t& out) {
    // The only (so the last) byte of the read: not acknowledged, so that the chip lets go of SDA
    // and the STOP that follows is seen. The whole-byte read leaves the slot to the STOP.
    if (how == DataRead::EightBit) return e_.I2CReadByte(out, false);
    return tryStep(kReadTries, [&] { return e_.I2CReadByteAndAck(out); });
}

// ---- Demodulator registers ----

bool I2cTransactions::ReadDemodRegister(std::uint8_t demod, std::uint16_t reg, std::uint8_t& value) {
    D2xxI2C::BusTransaction tx(e_);
    return transact([&] { return readDemodRegisterBody(demod, reg, value); });
}

bool I2cTransactions::readDemodRegisterBody(std::uint8_t demod, std::uint16_t reg, std::uint8_t& value) {
    const DataRead how = e_.profile().eightBitRead ? DataRead::EightBit : DataRead::WholeByte;
    bool ok = false;
    for (int attempt = 0; attempt < kReadAttempts && !ok && !e_.transactionAborted(); ++attempt) {
        e_.ClearMPSSEQueue();
        bool good = tryStep(kReadTries, [&] { return startAndAddress(demod); });
        if (good) good = tryStep(kReadTries, [&] { return e_.I2CWriteByteAck(hi(reg)); });
        if (good) good = tryStep(kReadTries, [&] { return e_.I2CWriteByteAck(lo(reg)); });
        // Repeated START, no STOP before it.
        const bool restarted = e_.I2CStart();
        if (good) good = tryStep(kReadTries, [&] { return e_.I2CWriteByteAck(demod | 0x01); });
        value = 0;
        if (good) good = readDataByte(how, value);
        if (restarted) e_.I2CStop();
        e_.FlushMPSSECommands();
        ok = good;
    }
    return ok;
}

bool I2cTransactions::readDemodBlock(std::uint8_t demod, std::uint16_t reg, std::uint8_t* out, int count) {
    const bool eightBit = e_.profile().eightBitRead;
    bool ok = false;
    for (int attempt = 0; attempt < kReadAttempts && !ok && !e_.transactionAborted(); ++attempt) {
        e_.ClearMPSSEQueue();
        bool good = tryStep(kReadTries, [&] { return startAndAddress(demod); });
        if (good) good = tryStep(kReadTries, [&] { return e_.I2CWriteByteAck(hi(reg)); });
        if (good) good = tryStep(kReadTries, [&] { return e_.I2CWriteByteAck(lo(reg)); });
        // STOP, then a fresh START for the read part.
        e_.I2CStop();
        e_.FlushMPSSECommands();
        const bool started = e_.I2CStart();
        if (good) good = tryStep(kReadTries, [&] { return e_.I2CWriteByteAck(demod | 0x01); });
        // The data bytes are clocked in every attempt, each acknowledged by the master but the
        // last (the chip would otherwise drive the next byte's first bit and hide the STOP).
        for (int i = 0; i < count && !e_.transactionAborted(); ++i) {
            const bool last = i == count - 1;
            bool got;
            if (eightBit) {
                got = e_.I2CReadByte(out[i], !last);
            } else {
                got = tryStep(kReadTries, [&] { return e_.I2CReadByteAndAck(out[i]); });
                // The master's acknowledge bit of its own: 0 for more, 1 after the last byte (the
                // STOP would otherwise clock a 0 into the last slot).
                e_.I2CClockBitsOut(1, static_cast<std::uint8_t>(last ? 0x80 : 0x00));
                e_.FlushMPSSECommands();
            }
            good = good && got;
        }
        if (started) e_.I2CStop();
        e_.FlushMPSSECommands();
        ok = good && !e_.transactionAborted();
    }
    return ok;
}

bool I2cTransactions::ReadDemodRegister16(std::uint8_t demod, std::uint16_t reg, std::uint16_t& value) {
    std::uint8_t b[2] = {};
    D2xxI2C::BusTransaction tx(e_);
    const bool ok = transact([&] { return readDemodBlock(demod, reg, b, 2); });
    value = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    return ok;
}

bool I2cTransactions::ReadDemodRegister24(std::uint8_t demod, std::uint16_t reg, std::uint8_t& v1, std::uint8_t& v2,
                                          std::uint8_t& v3) {
    std::uint8_t b[3] = {};
    D2xxI2C::BusTransaction tx(e_);
    const bool ok = transact([&] { return readDemodBlock(demod, reg, b, 3); });
    v1 = b[0];
    v2 = b[1];
    v3 = b[2];
    return ok;
}

bool I2cTransactions::ReadDemodRegister32(std::uint8_t demod, std::uint16_t reg, std::uint32_t& value) {
    std::uint8_t b[4] = {};
    D2xxI2C::BusTransaction tx(e_);
    const bool ok = transact([&] { return readDemodBlock(demod, reg, b, 4); });
    value = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    return ok;
}

bool I2cTransactions::WriteDemodRegister(std::uint8_t demod, std::uint16_t reg, std::uint8_t value) {
    D2xxI2C::BusTransaction tx(e_);
    return transact([&] { return writeDemod(demod, reg, value); });
}

bool I2cTransactions::transferBody(DemodTransfer& t) {
    if (t.kind == DemodTransfer::Kind::Write) return writeDemod(t.demod, t.reg, t.bytes[0]);
    if (t.count == 1) return readDemodRegisterBody(t.demod, t.reg, t.bytes[0]);
    if (t.count < 1 || t.count > 4) return false;
    return readDemodBlock(t.demod, t.reg, t.bytes.data(), t.count);
}

bool I2cTransactions::RunDemodTransfers(std::span<DemodTransfer> transfers, AfterFailure after) {
    D2xxI2C::BusTransaction tx(e_);
    for (DemodTransfer& t : transfers) t.ok = false;
    std::vector<std::size_t> starts;  // where each queued transfer's steps begin, and the end
    std::size_t next = 0;
    while (next < transfers.size() && !e_.transactionAborted()) {
        e_.BeginSpeculation();
        starts.clear();
        std::size_t end = next;
        for (; end < transfers.size(); ++end) {
            const D2xxI2C::SpeculationPoint point = e_.Point();
            starts.push_back(e_.SpeculatedSteps());
            transfers[end].ok = transferBody(transfers[end]);
            if (e_.QueueOverflowed()) {
                if (end > next) {
                    // It goes with the next round trip.
                    e_.Rewind(point);
                    starts.pop_back();
                } else {
                    // Alone too large to queue: its exchange fails and it runs live.
                    ++end;
                }
                break;
            }
        }
        starts.push_back(e_.SpeculatedSteps());
        e_.FinishSpeculation();
        if (e_.transactionAborted()) break;
        // The transfers before the first refused byte are done.
        std::size_t k = next;
        for (; k < end && e_.StepsAcknowledged(starts[k - next], starts[k - next + 1]); ++k)
            e_.CommitReads(starts[k - next], starts[k - next + 1]);
        if (k == end) {
            next = end;
            continue;
        }
        e_.BeginReplay(starts[k - next], starts[k - next + 1]);
        transfers[k].ok = transferBody(transfers[k]);
        e_.EndReplay();
        if (!transfers[k].ok && after == AfterFailure::Stop) break;
        next = k + 1;
    }
    bool all = true;
    for (DemodTransfer& t : transfers) {
        if (e_.transactionAborted()) t.ok = false;
        all = all && t.ok;
    }
    return all;
}

bool I2cTransactions::writeDemod(std::uint8_t demod, std::uint16_t reg, std::uint8_t value) {
    e_.ClearMPSSEQueue();
    bool ok = false;
    for (int attempt = 0; attempt < kWriteAttempts && !ok && !e_.transactionAborted(); ++attempt) {
        // Every byte is clocked out whatever the earlier steps gave.
        const bool a = tryStep(kTries, [&] { return startAndAddress(demod); });
        const bool h = tryStep(kTries, [&] { return e_.I2CWriteByteAck(hi(reg)); });
        const bool l = tryStep(kTries, [&] { return e_.I2CWriteByteAck(lo(reg)); });
        const bool v = tryStep(kTries, [&] { return e_.I2CWriteByteAck(value); });
        const bool stopped = e_.I2CStop();
        e_.FlushMPSSECommands();
        ok = a && h && l && v && stopped;
    }
    return ok;
}

// ---- Through the repeater ----

bool I2cTransactions::WriteTunerRegister(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg,
                                         std::uint8_t value) {
    // Repeater on, tuner transfer, repeater off: one transaction, so that no other caller's
    // traffic (which may close the repeater) comes between them.
    D2xxI2C::BusTransaction tx(e_);
    return transact([&] {
        // The wait sends the opening first: no tuner traffic unless it was acknowledged.
        if (!writeDemod(demod, kRepeaterRegister, kRepeaterOn)) return false;
        if (!e_.TransactionWait(1000)) return false;
        bool ok = false;
        for (int attempt = 0; attempt < kTunerAttempts && !ok && !e_.transactionAborted(); ++attempt) {
            const bool a = tryStep(kTries, [&] { return startAndAddress(tuner); });
            const bool r = tryStep(kTries, [&] { return e_.I2CWriteByteAck(reg); });
            const bool v = tryStep(kTries, [&] { return e_.I2CWriteByteAck(value); });
            const bool stopped = e_.I2CStop();
            e_.FlushMPSSECommands();
            ok = a && r && v && stopped;
        }
        // The tuner's acknowledges come before the closing: a retry needs the repeater open.
        if (!e_.Exchange()) return false;
        // A box that stopped answering is not asked to close the repeater as well.
        if (e_.transactionAborted()) return false;
        if (!writeDemod(demod, kRepeaterRegister, kRepeaterOff)) return false;
        if (!e_.TransactionWait(100)) return false;
        return ok;
    });
}

bool I2cTransactions::ReadTunerRegister(const RepeaterRead& via, std::uint8_t tuner, std::uint8_t reg,
                                        std::uint8_t& value) {
    const DataRead how = via.byteAsDemodulator && e_.profile().eightBitRead ? DataRead::EightBit : DataRead::WholeByte;
    D2xxI2C::BusTransaction tx(e_);
    return transact([&] {
        if (!writeDemod(via.openAt, kRepeaterRegister, via.openByte)) return false;
        if (!e_.TransactionWait(100)) return false;
        bool ok = false;
        for (int attempt = 0; attempt < kTunerAttempts && !ok && !e_.transactionAborted(); ++attempt) {
            bool good = tryStep(kTries, [&] { return startAndAddress(tuner); });
            if (good) good = tryStep(kTries, [&] { return e_.I2CWriteByteAck(reg); });
            e_.I2CStop();
            e_.FlushMPSSECommands();
            if (good) {
                good = tryStep(kTries, [&] { return startAndAddress(tuner | 0x01); });
                // The out byte is written only when the byte came. With the whole-byte read the
                // STOP clocks the acknowledge slot.
                if (good)
                    good = how == DataRead::EightBit ? e_.I2CReadByte(value, false)
                                                     : tryStep(kTries, [&] { return e_.I2CReadByteAndAck(value); });
                e_.I2CStop();
                e_.FlushMPSSECommands();
            }
            ok = good;
        }
        if (!e_.Exchange()) return false;
        if (e_.transactionAborted()) return false;
        if (!writeDemod(via.closeAt, kRepeaterRegister, via.closeByte)) return false;
        if (!e_.TransactionWait(100)) return false;
        return ok;
    });
}

bool I2cTransactions::ReadTunerBlock(const RepeaterRead& via, std::uint8_t tuner, std::uint8_t* values, int count) {
    D2xxI2C::BusTransaction tx(e_);
    return transact([&] {
        if (!writeDemod(via.openAt, kRepeaterRegister, via.openByte)) return false;
        if (!e_.TransactionWait(100)) return false;
        bool ok = false;
        for (int attempt = 0; attempt < kTunerAttempts && !ok && !e_.transactionAborted(); ++attempt) {
            // No register number: the read starts at register 0.
            bool good = tryStep(kTries, [&] { return startAndAddress(tuner | 0x01); });
            for (int i = 0; good && i < count; ++i) {
                // Each byte is written only when it came.
                good = tryStep(kTries, [&] { return e_.I2CReadByteAndAck(values[i]); });
                // The master's acknowledge; the last byte is not acknowledged.
                e_.I2CClockBitsOut(1, static_cast<std::uint8_t>(i + 1 < count ? 0x00 : 0x80));
                e_.FlushMPSSECommands();
            }
            e_.I2CStop();
            e_.FlushMPSSECommands();
            ok = good && !e_.transactionAborted();
        }
        if (!e_.Exchange()) return false;
        if (e_.transactionAborted()) return false;
        if (!writeDemod(via.closeAt, kRepeaterRegister, via.closeByte)) return false;
        if (!e_.TransactionWait(100)) return false;
        return ok;
    });
}

// ---- Displays ----

bool I2cTransactions::writeDisplay(std::uint8_t device, const std::uint8_t* bytes, int count, bool waitAfterAddress) {
    D2xxI2C::BusTransaction tx(e_);
    return transact([&] { return writeDisplayBody(device, bytes, count, waitAfterAddress); });
}

bool I2cTransactions::writeDisplayBody(std::uint8_t device, const std::uint8_t* bytes, int count,
                                       bool waitAfterAddress) {
    e_.ClearMPSSEQueue();
    const std::uint8_t address = device & 0xFE;
    for (int attempt = 0; attempt < kWriteAttempts && !e_.transactionAborted(); ++attempt) {
        const bool addressed = tryStep(kTries, [&] {
            const bool ok = startAndAddress(address);
            if (waitAfterAddress) e_.TransactionWait(10);
            return ok;
        });
        // A step that is never acknowledged ends the write at once, without STOP.
        if (!addressed) return false;
        for (int i = 0; i < count; ++i)
            if (!tryStep(kTries, [&] { return e_.I2CWriteByteAck(bytes[i]); })) return false;
        const bool stopped = e_.I2CStop();
        e_.FlushMPSSECommands();
        if (stopped && !e_.transactionAborted()) return true;
    }
    return false;
}

bool I2cTransactions::WriteI2CByte(std::uint8_t device, std::uint8_t value) {
    return writeDisplay(device, &value, 1, true);
}

bool I2cTransactions::WriteI2CByte2(std::uint8_t device, std::uint8_t control, std::uint8_t data) {
    const std::uint8_t bytes[2] = {control, data};
    return writeDisplay(device, bytes, 2, false);
}

}  // namespace hw
