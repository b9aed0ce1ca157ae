#include "hwaccess/I2cTransactions.h"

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

bool I2cTransactions::readDataByte(DataRead how, std::uint8_t& out) {
    // The only (so the last) byte of the read: not acknowledged, so that the chip lets go of SDA
    // and the STOP that follows is seen. The whole-byte read leaves the slot to the STOP.
    if (how == DataRead::EightBit) return e_.I2CReadByte(out, false);
    return tryStep(kReadTries, [&] { return e_.I2CReadByteAndAck(out); });
}

// ---- Demodulator registers ----

bool I2cTransactions::ReadDemodRegister(std::uint8_t demod, std::uint16_t reg, std::uint8_t& value) {
    D2xxI2C::BusTransaction tx(e_);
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
    D2xxI2C::BusTransaction tx(e_);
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
    const bool ok = readDemodBlock(demod, reg, b, 2);
    value = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    return ok;
}

bool I2cTransactions::ReadDemodRegister24(std::uint8_t demod, std::uint16_t reg, std::uint8_t& v1, std::uint8_t& v2,
                                          std::uint8_t& v3) {
    std::uint8_t b[3] = {};
    const bool ok = readDemodBlock(demod, reg, b, 3);
    v1 = b[0];
    v2 = b[1];
    v3 = b[2];
    return ok;
}

bool I2cTransactions::ReadDemodRegister32(std::uint8_t demod, std::uint16_t reg, std::uint32_t& value) {
    std::uint8_t b[4] = {};
    const bool ok = readDemodBlock(demod, reg, b, 4);
    value = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    return ok;
}

bool I2cTransactions::WriteDemodRegister(std::uint8_t demod, std::uint16_t reg, std::uint8_t value) {
    D2xxI2C::BusTransaction tx(e_);
    return writeDemod(demod, reg, value);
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
    if (!writeDemod(demod, kRepeaterRegister, kRepeaterOn)) return false;
    if (!e_.WaitMicroseconds(1000)) return false;
    bool ok = false;
    for (int attempt = 0; attempt < kTunerAttempts && !ok && !e_.transactionAborted(); ++attempt) {
        const bool a = tryStep(kTries, [&] { return startAndAddress(tuner); });
        const bool r = tryStep(kTries, [&] { return e_.I2CWriteByteAck(reg); });
        const bool v = tryStep(kTries, [&] { return e_.I2CWriteByteAck(value); });
        const bool stopped = e_.I2CStop();
        e_.FlushMPSSECommands();
        ok = a && r && v && stopped;
    }
    // A box that stopped answering is not asked to close the repeater as well.
    if (e_.transactionAborted()) return false;
    if (!writeDemod(demod, kRepeaterRegister, kRepeaterOff)) return false;
    if (!e_.WaitMicroseconds(100)) return false;
    return ok;
}

bool I2cTransactions::ReadTunerRegister(const RepeaterRead& via, std::uint8_t tuner, std::uint8_t reg,
                                        std::uint8_t& value) {
    const DataRead how = via.byteAsDemodulator && e_.profile().eightBitRead ? DataRead::EightBit : DataRead::WholeByte;
    D2xxI2C::BusTransaction tx(e_);
    if (!writeDemod(via.openAt, kRepeaterRegister, via.openByte)) return false;
    if (!e_.WaitMicroseconds(100)) return false;
    bool ok = false;
    for (int attempt = 0; attempt < kTunerAttempts && !ok && !e_.transactionAborted(); ++attempt) {
        bool good = tryStep(kTries, [&] { return startAndAddress(tuner); });
        if (good) good = tryStep(kTries, [&] { return e_.I2CWriteByteAck(reg); });
        e_.I2CStop();
        e_.FlushMPSSECommands();
        if (good) {
            good = tryStep(kTries, [&] { return startAndAddress(tuner | 0x01); });
            std::uint8_t b = 0;
            if (good) {
                // With the whole-byte read the STOP clocks the acknowledge slot.
                good = how == DataRead::EightBit ? e_.I2CReadByte(b, false)
                                                 : tryStep(kTries, [&] { return e_.I2CReadByteAndAck(b); });
                if (good) value = b;
            }
            e_.I2CStop();
            e_.FlushMPSSECommands();
        }
        ok = good;
    }
    if (e_.transactionAborted()) return false;
    if (!writeDemod(via.closeAt, kRepeaterRegister, via.closeByte)) return false;
    if (!e_.WaitMicroseconds(100)) return false;
    return ok;
}

bool I2cTransactions::ReadTunerBlock(const RepeaterRead& via, std::uint8_t tuner, std::uint8_t* values, int count) {
    D2xxI2C::BusTransaction tx(e_);
    if (!writeDemod(via.openAt, kRepeaterRegister, via.openByte)) return false;
    if (!e_.WaitMicroseconds(100)) return false;
    bool ok = false;
    for (int attempt = 0; attempt < kTunerAttempts && !ok && !e_.transactionAborted(); ++attempt) {
        // No register number: the read starts at register 0.
        bool good = tryStep(kTries, [&] { return startAndAddress(tuner | 0x01); });
        for (int i = 0; good && i < count; ++i) {
            std::uint8_t b = 0;
            good = tryStep(kTries, [&] { return e_.I2CReadByteAndAck(b); });
            if (good) values[i] = b;
            // The master's acknowledge; the last byte is not acknowledged.
            e_.I2CClockBitsOut(1, static_cast<std::uint8_t>(i + 1 < count ? 0x00 : 0x80));
            e_.FlushMPSSECommands();
        }
        e_.I2CStop();
        e_.FlushMPSSECommands();
        ok = good && !e_.transactionAborted();
    }
    if (e_.transactionAborted()) return false;
    if (!writeDemod(via.closeAt, kRepeaterRegister, via.closeByte)) return false;
    if (!e_.WaitMicroseconds(100)) return false;
    return ok;
}

// ---- Displays ----

bool I2cTransactions::writeDisplay(std::uint8_t device, const std::uint8_t* bytes, int count, bool waitAfterAddress) {
    D2xxI2C::BusTransaction tx(e_);
    e_.ClearMPSSEQueue();
    const std::uint8_t address = device & 0xFE;
    for (int attempt = 0; attempt < kWriteAttempts && !e_.transactionAborted(); ++attempt) {
        const bool addressed = tryStep(kTries, [&] {
            const bool ok = startAndAddress(address);
            if (waitAfterAddress) e_.WaitMicroseconds(10);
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
