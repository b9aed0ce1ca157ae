// The register transactions on the NIM's I2C bus, as the chip operations see them. The MPSSE
// engine implements it on channel A; tests of chip operations may implement it over a scripted
// register file.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace hw {

// The repeater register's bytes: bit 7 connects the tuner bus. Most boards open and close it
// with the first pair; the STV6110 and STB6100 boards with the second.
namespace repeater {
inline constexpr std::uint8_t kOpen = 0xB8;
inline constexpr std::uint8_t kClosed = 0x38;
inline constexpr std::uint8_t kOpenAlt = 0xC8;
inline constexpr std::uint8_t kClosedAlt = 0x48;
}  // namespace repeater

// How one read on the tuner bus is framed: the demodulator whose repeater is opened for it and
// the byte that opens it, the demodulator whose repeater is closed afterwards and the byte that
// closes it, and how the data byte is clocked in.
struct RepeaterRead {
    std::uint8_t openAt = 0;
    std::uint8_t openByte = repeater::kOpen;
    std::uint8_t closeAt = 0;
    std::uint8_t closeByte = repeater::kClosed;
    // The data byte read as the bus reads demodulator bytes (its profile's choice) rather than
    // always as a whole byte.
    bool byteAsDemodulator = false;
    bool operator==(const RepeaterRead&) const = default;
};

// One demodulator register transaction of a batch: a read of 1 to 4 consecutive registers, or a
// write of one register.
struct DemodTransfer {
    enum class Kind : std::uint8_t { Read, Write };
    Kind kind = Kind::Read;
    std::uint8_t demod = 0;
    std::uint16_t reg = 0;
    std::uint8_t count = 1;                // registers read (1 to 4); 1 for a write
    std::array<std::uint8_t, 4> bytes{};   // read: the values from reg on; write: bytes[0]
    bool ok = false;                       // the transaction's own result, after the batch

    static DemodTransfer Read(std::uint8_t demod, std::uint16_t reg, std::uint8_t count = 1) {
        DemodTransfer t;
        t.demod = demod;
        t.reg = reg;
        t.count = count;
        return t;
    }
    static DemodTransfer Write(std::uint8_t demod, std::uint16_t reg, std::uint8_t value) {
        DemodTransfer t;
        t.kind = Kind::Write;
        t.demod = demod;
        t.reg = reg;
        t.bytes[0] = value;
        return t;
    }
    // The bytes read, first register most significant (as the 16- and 32-bit reads give them).
    std::uint32_t value() const {
        std::uint32_t v = 0;
        for (int i = 0; i < count; ++i) v = v << 8 | bytes[static_cast<std::size_t>(i)];
        return v;
    }
};

// What a batch does after a transfer that failed (with its retries): the transfers after it run
// all the same (independent samples), or none of them runs again (a group read or a write
// sequence that ends at its first failure; on the MPSSE engine the ones queued with it have gone
// out once already).
enum class AfterFailure : std::uint8_t { RunTheRest, Stop };

class ChipBus {
public:
    virtual ~ChipBus() = default;

    // Demodulator registers (16-bit register address, 8-bit write address of the chip).
    virtual bool ReadDemodRegister(std::uint8_t demod, std::uint16_t reg, std::uint8_t& value) = 0;
    // value = first byte * 256 + second byte
    virtual bool ReadDemodRegister16(std::uint8_t demod, std::uint16_t reg, std::uint16_t& value) = 0;
    virtual bool ReadDemodRegister24(std::uint8_t demod, std::uint16_t reg, std::uint8_t& v1,
                                     std::uint8_t& v2, std::uint8_t& v3) = 0;
    // value = b0 << 24 | b1 << 16 | b2 << 8 | b3, b0 from reg
    virtual bool ReadDemodRegister32(std::uint8_t demod, std::uint16_t reg, std::uint32_t& value) = 0;
    virtual bool WriteDemodRegister(std::uint8_t demod, std::uint16_t reg, std::uint8_t value) = 0;

    // Several demodulator transactions with no decision between them (a group of status reads,
    // a list of samples, a write sequence), in order; each one's result in its `ok`. True when
    // all succeeded. On the MPSSE engine they share one USB round trip; here one by one.
    virtual bool RunDemodTransfers(std::span<DemodTransfer> transfers,
                                   AfterFailure after = AfterFailure::RunTheRest) {
        for (DemodTransfer& t : transfers) t.ok = false;
        bool all = true;
        for (DemodTransfer& t : transfers) {
            t.ok = runOne(t);
            all = all && t.ok;
            if (!t.ok && after == AfterFailure::Stop) break;
        }
        return all;
    }

    // Tuner and amplifier registers through a demodulator's repeater (8-bit register numbers).
    virtual bool WriteTunerRegister(std::uint8_t demod, std::uint8_t tuner, std::uint8_t reg,
                                    std::uint8_t value) = 0;
    // One register, read the way `via` frames it.
    virtual bool ReadTunerRegister(const RepeaterRead& via, std::uint8_t tuner, std::uint8_t reg,
                                   std::uint8_t& value) = 0;
    // `count` registers from register 0, read without a register number (the chips that answer
    // a read from their first register); the last byte is not acknowledged.
    virtual bool ReadTunerBlock(const RepeaterRead& via, std::uint8_t tuner, std::uint8_t* values, int count) = 0;

    // Display writes on the NIM bus.
    virtual bool WriteI2CByte(std::uint8_t device, std::uint8_t value) = 0;
    virtual bool WriteI2CByte2(std::uint8_t device, std::uint8_t control, std::uint8_t data) = 0;

    // NIM reset pulse (high GPIO bit 0 low for 10 ms); true.
    virtual bool PulseNIMReset() = 0;
    // The microsecond wait; false when the high-resolution clock did not serve it.
    virtual bool WaitMicroseconds(std::int64_t us) = 0;

protected:
    bool runOne(DemodTransfer& t) {
        auto& b = t.bytes;
        if (t.kind == DemodTransfer::Kind::Write) return WriteDemodRegister(t.demod, t.reg, b[0]);
        switch (t.count) {
        case 1:
            return ReadDemodRegister(t.demod, t.reg, b[0]);
        case 2: {
            std::uint16_t v = 0;
            const bool ok = ReadDemodRegister16(t.demod, t.reg, v);
            b = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 0, 0};
            return ok;
        }
        case 3:
            return ReadDemodRegister24(t.demod, t.reg, b[0], b[1], b[2]);
        case 4: {
            std::uint32_t v = 0;
            const bool ok = ReadDemodRegister32(t.demod, t.reg, v);
            b = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                 static_cast<std::uint8_t>(v)};
            return ok;
        }
        default:
            return false;
        }
    }
};

}  // namespace hw
